// Four guest threads at once, for about three seconds: re-initialising,
// setting and waiting on shared Ke events, creating, passing on, waiting on
// and closing event and thread handles, and starting short threads that
// return or terminate themselves. Every call that must succeed does, and the
// process holds no more host handles afterwards than before.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "runtime/core/core_services.h"
#include "runtime/kernel/callpath/kernel_bridge_seams.h"
#include "runtime/kernel/callpath/kernel_thunks.h"
#include "runtime/kernel/objects/kernel_handles.h"
#include "runtime/kernel/objects/kernel_objects.h"
#include "runtime/kernel/sched/kernel_threads.h"
#include "tests/kit/test_guest.h"

enum : guest_addr {
    S_FIRST = 0x121000,  // the run's first creation, inline
    S_WORKER = 0x121010, // one of the four stress threads
    S_SHORT = 0x121020,  // a short thread: returns, or terminates itself
};

enum : uint32_t {
    STRESS_THREADS = 4,
    STRESS_KE_EVENTS = 4,
    STRESS_SLOTS = 8,        // shared event handle slots
    STRESS_THREAD_SLOTS = 4, // shared thread handle slots
    STRESS_SCRATCH = 64,     // per thread: zero timeout, 2 s timeout, handle out
    STRESS_MS = 3000,
    STRESS_WARM_MS = 300,
    // Thread records keep their wake event for the next thread: a few more
    // concurrent threads than in the warm-up may add one each.
    STRESS_HANDLE_SLACK = 16,
};

enum : uint32_t {
    ORD_KE_INIT_EVENT = 108,
    ORD_KE_SET_EVENT = 145,
    ORD_KE_WAIT = 159,
    ORD_NT_CLOSE = 187,
    ORD_NT_CREATE_EVENT = 189,
    ORD_NT_SET_EVENT = 225,
    ORD_NT_WAIT = 233,
    ORD_PS_CREATE_EX = 255,
    ORD_PS_TERMINATE = 258,
};

static TestGuest* s_guest;
static std::mutex s_alloc_lock;
static guest_addr s_ke_events, s_slots, s_thread_slots;
static std::atomic<int> s_stop;
static std::atomic<long> s_ops, s_failures, s_short_runs;
static std::mutex s_failure_lock;
static std::string s_failure_text;

static guest_addr stress_alloc(uint32_t size, uint32_t align)
{
    std::lock_guard<std::mutex> l(s_alloc_lock);
    return s_guest->alloc(size, align);
}

static void stress_fail(const char* what, uint32_t value)
{
    if (s_failures.fetch_add(1) < 8) {
        char line[128];
        snprintf(line, sizeof line, "%s: 0x%08X\n", what, value);
        std::lock_guard<std::mutex> l(s_failure_lock);
        s_failure_text += line;
    }
}

// A kernel export through its thunk, as title code calls it (the slots are
// filled before the threads start).
static uint32_t stress_call(uint32_t ordinal, std::initializer_list<uint32_t> args)
{
    for (auto it = args.end(); it != args.begin();)
        guest_push32(*--it);
    guest_icall(kernel_thunk_address(ordinal - 1), GUEST_RETURN_MARKER);
    s_ops++;
    return guest_cpu()->eax;
}

static std::atomic_ref<uint32_t> stress_word(guest_addr a)
{
    return std::atomic_ref<uint32_t>(*(uint32_t*)guest_ptr(a));
}

// Open host handles of the process. Wine answers GetProcessHandleCount with
// 0, so the handle values are probed there: they are small multiples of 4,
// handed out lowest first.
static DWORD host_handle_count()
{
    DWORD count = 0;
    if (GetProcessHandleCount(GetCurrentProcess(), &count) && count != 0)
        return count;
    DWORD gap = 0;
    for (uintptr_t v = 4; gap < 4096; v += 4) {
        DWORD flags = 0;
        if (GetHandleInformation((HANDLE)v, &flags)) {
            count++;
            gap = 0;
        } else {
            gap++;
        }
    }
    return count;
}

static void s_first() { guest_ret(8); }

static void s_short()
{
    s_short_runs++;
    // With every stack taken it runs inline on its creator, which it must
    // not end.
    if ((guest_arg32(0) & 8) && guest_arg32(1) != GetCurrentThreadId())
        stress_call(ORD_PS_TERMINATE, {0x5E});
    guest_cpu()->eax = 0;
    guest_ret(8);
}

// Takes a handle out of a slot: this thread alone uses or closes it then.
static uint32_t stress_take(guest_addr slot) { return stress_word(slot).exchange(0); }

// Puts a handle into a slot; the one it replaces is closed.
static void stress_put(guest_addr slot, uint32_t handle)
{
    const uint32_t old = stress_word(slot).exchange(handle);
    if (old && stress_call(ORD_NT_CLOSE, {old}) != 0)
        stress_fail("NtClose of a replaced handle", old);
}

static void stress_step(uint32_t r, guest_addr scratch)
{
    const guest_addr zero = scratch, two_s = scratch + 8, out = scratch + 16;
    const guest_addr ke = s_ke_events + 16 * (r >> 8 & (STRESS_KE_EVENTS - 1));
    const guest_addr slot = s_slots + 4 * (r >> 12 & (STRESS_SLOTS - 1));
    const guest_addr thread_slot = s_thread_slots + 4 * (r >> 16 & (STRESS_THREAD_SLOTS - 1));
    switch (r % 8) {
    case 0: // re-initialise while the others set and wait on it
        stress_call(ORD_KE_INIT_EVENT, {ke, r >> 4 & 1, 0});
        break;
    case 1:
        if (stress_call(ORD_KE_SET_EVENT, {ke, 0, 0}) != 1)
            stress_fail("KeSetEvent on a live event", ke);
        break;
    case 2: {
        const uint32_t w = stress_call(ORD_KE_WAIT, {ke, 0, 0, 0, zero});
        if (w != 0 && w != KWAIT_TIMEOUT)
            stress_fail("KeWaitForSingleObject", w);
        break;
    }
    case 3: // notification events: a wait of another thread cannot take the signal
        if (stress_call(ORD_NT_CREATE_EVENT, {out, 0, 0, 0}) != 0 || guest_ld32(out) == 0)
            stress_fail("NtCreateEvent", guest_ld32(out));
        else
            stress_put(slot, guest_ld32(out));
        break;
    case 4: { // an owned handle: set, waited on, then passed on or closed
        const uint32_t h = stress_take(slot);
        if (!h)
            break;
        if (stress_call(ORD_NT_SET_EVENT, {h, 0}) != 0)
            stress_fail("NtSetEvent", h);
        const uint32_t w = stress_call(ORD_NT_WAIT, {h, 0, zero});
        if (w != 0)
            stress_fail("NtWaitForSingleObject on a set event", w);
        if (r & 0x20)
            stress_put(slot, h);
        else if (stress_call(ORD_NT_CLOSE, {h}) != 0)
            stress_fail("NtClose", h);
        break;
    }
    case 5: { // a handle someone else may close meanwhile: any result but a crash
        const uint32_t h = stress_word(slot).load();
        if (h)
            stress_call(ORD_NT_WAIT, {h, 0, zero});
        break;
    }
    case 6: {
        stress_word(out).store(0);
        if (stress_call(ORD_PS_CREATE_EX, {out, 0, 0, 0, 0, r, GetCurrentThreadId(), 0, 0, S_SHORT}) != 0)
            stress_fail("PsCreateSystemThreadEx", r);
        const uint32_t h = guest_ld32(out);
        if (kernel_handle_index(h))
            stress_put(thread_slot, h);
        break;
    }
    case 7: {
        const uint32_t h = stress_take(thread_slot);
        if (!h)
            break;
        const uint32_t w = stress_call(ORD_NT_WAIT, {h, 0, two_s});
        if (w != 0)
            stress_fail("NtWaitForSingleObject on a thread", w);
        if (stress_call(ORD_NT_CLOSE, {h}) != 0)
            stress_fail("NtClose of a thread", h);
        break;
    }
    }
}

static void s_worker()
{
    const uint32_t index = guest_arg32(0);
    const guest_addr scratch = guest_arg32(1);
    uint32_t r = 0x9E3779B9u * (index + 1);
    while (!s_stop.load()) {
        r ^= r << 13, r ^= r >> 17, r ^= r << 5;
        stress_step(r, scratch);
    }
    guest_cpu()->eax = 0;
    guest_ret(8);
}

class KernelStress : public ::testing::Test {
protected:
    void SetUp() override
    {
        s_guest = &g;
        SetEnvironmentVariableA("RECOMP_KERNEL_LOG_BUDGET", "0");
        kernel_thunk_reset_for_test();
        kernel_seams_install(nullptr);
        kthread_seams = KernelThreadSeams{};
        kernel_threads_reset_for_test();
        kernel_handles_reset_for_test();
        kernel_objects_reset_for_test();
        kernel_threads_install();
        kernel_objects_install();
        kernel_seams.guest_alloc = stress_alloc;
        core_services = CoreServices{.kernel_lookup = kernel_thunk_lookup};
        for (uint32_t o : {ORD_KE_INIT_EVENT, ORD_KE_SET_EVENT, ORD_KE_WAIT, ORD_NT_CLOSE, ORD_NT_CREATE_EVENT,
                           ORD_NT_SET_EVENT, ORD_NT_WAIT, ORD_PS_CREATE_EX, ORD_PS_TERMINATE})
            kernel_thunk_slot_fill(o - 1, o);
        dispatch_patch(S_FIRST, s_first);
        dispatch_patch(S_WORKER, s_worker);
        dispatch_patch(S_SHORT, s_short);
        s_ke_events = g.alloc(16 * STRESS_KE_EVENTS);
        s_slots = g.alloc(4 * STRESS_SLOTS);
        s_thread_slots = g.alloc(4 * STRESS_THREAD_SLOTS);
        guest_fill(s_slots, 0, 4 * STRESS_SLOTS);
        guest_fill(s_thread_slots, 0, 4 * STRESS_THREAD_SLOTS);
        for (uint32_t i = 0; i < STRESS_THREADS; i++) {
            scratch_[i] = g.alloc(STRESS_SCRATCH);
            guest_fill(scratch_[i], 0, STRESS_SCRATCH);
            guest_st32(scratch_[i] + 8, (uint32_t)-20000000); // -2 s, relative
            guest_st32(scratch_[i] + 12, 0xFFFFFFFFu);
        }
        s_failures = 0;
        s_failure_text.clear();
    }
    void TearDown() override
    {
        for (guest_addr a : {S_FIRST, S_WORKER, S_SHORT})
            dispatch_patch(a, nullptr);
        kernel_objects_reset_for_test();
        kernel_handles_reset_for_test();
        kernel_seams_install(nullptr);
        kthread_seams = KernelThreadSeams{};
        kernel_thunk_reset_for_test();
        SetEnvironmentVariableA("RECOMP_KERNEL_LOG_BUDGET", nullptr);
        s_guest = nullptr;
    }

    static uint32_t call(uint32_t ordinal, std::initializer_list<uint32_t> args)
    {
        const uint32_t esp = guest_cpu()->esp;
        const uint32_t r = stress_call(ordinal, args);
        EXPECT_EQ(guest_cpu()->esp, esp) << "ordinal " << ordinal;
        return r;
    }

    // The four threads for ms milliseconds, then every slot emptied.
    void run(uint32_t ms)
    {
        s_stop = 0;
        const guest_addr out = g.alloc(4);
        std::vector<HANDLE> workers;
        for (uint32_t i = 0; i < STRESS_THREADS; i++) {
            ASSERT_EQ(call(ORD_PS_CREATE_EX, {out, 0, 0, 0, 0, i, scratch_[i], 0, 0, S_WORKER}), 0u);
            ASSERT_NE(kernel_handle_index(guest_ld32(out)), 0u) << "worker " << i << " has a thread of its own";
            HANDLE h = kernel_handle_to_host(guest_ld32(out));
            HANDLE dup = nullptr;
            ASSERT_TRUE(
                DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &dup, 0, FALSE, DUPLICATE_SAME_ACCESS));
            workers.push_back(dup);
            EXPECT_EQ(call(ORD_NT_CLOSE, {guest_ld32(out)}), 0u);
        }
        Sleep(ms);
        s_stop = 1;
        for (HANDLE h : workers) {
            EXPECT_EQ(WaitForSingleObject(h, 10000), WAIT_OBJECT_0);
            CloseHandle(h);
        }
        for (uint32_t i = 0; i < STRESS_THREAD_SLOTS; i++)
            if (const uint32_t h = stress_take(s_thread_slots + 4 * i)) {
                EXPECT_EQ(call(ORD_NT_WAIT, {h, 0, scratch_[0] + 8}), 0u);
                call(ORD_NT_CLOSE, {h});
            }
        for (uint32_t i = 0; i < STRESS_SLOTS; i++)
            if (const uint32_t h = stress_take(s_slots + 4 * i))
                call(ORD_NT_CLOSE, {h});
        // Short threads' records are released just after their objects signal.
        Sleep(100);
    }

    TestGuest g;
    guest_addr scratch_[STRESS_THREADS];
};

TEST_F(KernelStress, four_threads_create_wait_reinitialise_and_close)
{
    StderrCapture err; // thousands of thread lines; kept open across both counts
    const guest_addr out = g.alloc(4);
    ASSERT_EQ(call(ORD_PS_CREATE_EX, {out, 0, 0, 0, 0, 0, 0, 0, 0, S_FIRST}), 0u); // inline
    for (uint32_t i = 0; i < STRESS_KE_EVENTS; i++)
        ASSERT_EQ(call(ORD_KE_INIT_EVENT, {s_ke_events + 16 * i, 0, 0}), 0u);

    run(STRESS_WARM_MS); // thread records and their events, first-use state
    const DWORD before = host_handle_count();
    s_ops = 0;
    s_short_runs = 0;
    run(STRESS_MS);
    const DWORD after = host_handle_count();
    const std::string lines = err.take();

    printf("[STRESS] %ld kernel calls, %ld short threads, host handles %lu -> %lu\n", s_ops.load(), s_short_runs.load(),
           (unsigned long)before, (unsigned long)after);
    EXPECT_EQ(s_failures.load(), 0) << s_failure_text;
    EXPECT_GT(s_ops.load(), 1000);
    EXPECT_GT(s_short_runs.load(), 10);
    EXPECT_GT(before, 0u);
    EXPECT_NE(lines.find("PsTerminateSystemThread: status=0x0000005E (worker)"), std::string::npos)
        << "short threads ended themselves too";
    EXPECT_LE(after, before + STRESS_HANDLE_SLACK) << "host handles leaked";
    EXPECT_EQ(kernel_ke_shadow_count(), (int32_t)STRESS_KE_EVENTS) << "one entry per Ke event, no thread left";
}
