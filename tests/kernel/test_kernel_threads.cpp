// Guest threads: inline first creation, worker host threads with their own
// guest stack and register record, the inline ninth, safe-point suspension,
// resume tokens, priorities and TLS data placement.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "runtime/core/core_services.h"
#include "runtime/kernel/callpath/kernel_bridge.h"
#include "runtime/kernel/callpath/kernel_bridge_seams.h"
#include "runtime/kernel/callpath/kernel_exports.h"
#include "runtime/kernel/memory/guest_tls.h"
#include "runtime/kernel/memory/xbe_image.h"
#include "runtime/kernel/objects/kernel_handles.h"
#include "runtime/kernel/sched/kernel_threads.h"
#include "tests/kit/xbe_builder.h"
#include "runtime/kernel/callpath/kernel_thunks.h"
#include "tests/kit/test_guest.h"
#include "tests/kernel/kernel_test_util.h"

static TestGuest* g_guest;

static guest_addr test_alloc(uint32_t size, uint32_t align) { return g_guest->alloc(size, align); }

enum : guest_addr {
    R_RECORD = 0x120000, // records its thread and stack, returns ctx1
    R_BLOCK = 0x120010,  // waits for the release event, then records
    R_BUSY = 0x120020,   // simulates a kernel call that a suspension hits
    R_SUSPEND_SELF = 0x120030,
    R_TERMINATE = 0x120040, // ends itself through the PsTerminateSystemThread thunk
};

struct Seen {
    std::atomic<uint32_t> tid{0};
    std::atomic<uint32_t> esp{0};
    std::atomic<uint32_t> ctx1{0}, ctx2{0};
    std::atomic<const void*> cpu{nullptr};
    std::atomic<int> ran{0};
};
static Seen g_seen[16];
static HANDLE g_release, g_inside, g_go;
static std::atomic<int> g_after_busy;

static void record_entry()
{
    const uint32_t ctx1 = guest_arg32(0), ctx2 = guest_arg32(1);
    Seen& s = g_seen[ctx1 & 15];
    s.tid = GetCurrentThreadId();
    s.esp = guest_cpu()->esp;
    s.ctx1 = ctx1;
    s.ctx2 = ctx2;
    s.cpu = guest_cpu();
    s.ran++;
    guest_cpu()->eax = ctx1;
    guest_ret(8);
}

static void r_record() { record_entry(); }

static void r_block()
{
    WaitForSingleObject(g_release, 10000);
    record_entry();
}

static std::atomic<int> g_after_terminate;

static void r_terminate()
{
    const uint32_t ctx1 = guest_arg32(0);
    g_seen[ctx1 & 15].tid = GetCurrentThreadId();
    kernel_thunk_slot_fill(257, 258);
    guest_push32(0x7E570000u | ctx1);
    guest_icall(kernel_thunk_address(257), GUEST_RETURN_MARKER);
    g_after_terminate++; // never reached: the thread ends inside the call
    guest_ret(8);
}

static void r_busy()
{
    kernel_thread_busy_enter();
    SetEvent(g_inside);
    WaitForSingleObject(g_go, 10000);
    kernel_thread_busy_leave(1); // a pending suspension parks here
    g_after_busy = 1;
    guest_ret(8);
}

class KernelThreads : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_guest = &g;
        SetEnvironmentVariableA("RECOMP_KERNEL_LOG_BUDGET", "0");
        kernel_thunk_reset_for_test();
        kernel_seams_install(nullptr);
        kthread_seams = KernelThreadSeams{};
        kernel_threads_reset_for_test();
        kernel_handles_reset_for_test();
        kernel_threads_install();
        kernel_seams.guest_alloc = test_alloc;
        core_services = CoreServices{.kernel_lookup = kernel_thunk_lookup};
        for (Seen& s : g_seen) {
            s.tid = 0, s.esp = 0, s.ran = 0, s.cpu = nullptr;
        }
        g_release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        g_inside = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        g_go = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        g_after_busy = 0;
        g_after_terminate = 0;
        patched_ = {R_RECORD, R_BLOCK, R_BUSY, R_TERMINATE};
        dispatch_patch(R_TERMINATE, r_terminate);
        dispatch_patch(R_RECORD, r_record);
        dispatch_patch(R_BLOCK, r_block);
        dispatch_patch(R_BUSY, r_busy);
    }
    void TearDown() override
    {
        SetEvent(g_release);
        SetEvent(g_go);
        for (HANDLE h : threads_) {
            EXPECT_EQ(WaitForSingleObject(h, 10000), WAIT_OBJECT_0);
            CloseHandle(h);
        }
        for (guest_addr a : patched_)
            dispatch_patch(a, nullptr);
        CloseHandle(g_release);
        CloseHandle(g_inside);
        CloseHandle(g_go);
        kernel_seams_install(nullptr);
        kthread_seams = KernelThreadSeams{};
        kernel_handles_reset_for_test();
        kernel_thunk_reset_for_test();
        SetEnvironmentVariableA("RECOMP_KERNEL_LOG_BUDGET", nullptr);
        g_guest = nullptr;
    }

    static uint32_t call_ordinal(uint32_t ordinal, const std::vector<uint32_t>& args)
    {
        return kernel_test_call_ordinal(ordinal, args);
    }

    // PsCreateSystemThreadEx through its thunk; returns the handle word.
    uint32_t create_ex(guest_addr routine, uint32_t ctx1, uint32_t ctx2 = 0, uint32_t suspended = 0, uint32_t tls = 0)
    {
        const guest_addr out = g.alloc(4);
        EXPECT_EQ(call_ordinal(255, {out, 0, 0, tls, 0, ctx1, ctx2, suspended, 0, routine}), 0u);
        return guest_ld32(out);
    }
    // Keeps a worker's host handle so that the test joins it.
    void keep(uint32_t handle)
    {
        HANDLE dup = nullptr;
        ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), kernel_host_handle_from_guest(handle).get(),
                                    GetCurrentProcess(), &dup, 0, FALSE, DUPLICATE_SAME_ACCESS));
        threads_.push_back(dup);
    }

    TestGuest g;
    std::vector<HANDLE> threads_;
    std::vector<guest_addr> patched_;
};

TEST_F(KernelThreads, first_creation_inline_later_ones_on_their_own_threads)
{
    StderrCapture err;
    const uint32_t esp0 = guest_cpu()->esp;
    EXPECT_EQ(create_ex(R_RECORD, 1, 0x22), 0xBEEF0001u);
    EXPECT_EQ(g_seen[1].ran.load(), 1) << "the routine ran before the creation returned";
    EXPECT_EQ(g_seen[1].tid.load(), GetCurrentThreadId());
    EXPECT_EQ(g_seen[1].ctx2.load(), 0x22u);
    EXPECT_EQ(guest_cpu()->esp, esp0);
    EXPECT_EQ(kthread()->runs_guest_code, 1);

    const uint32_t h = create_ex(R_RECORD, 2, 0x33);
    ASSERT_NE(h, 0xBEEF0001u);
    ASSERT_NE(h, 0u);
    keep(h);
    ASSERT_EQ(WaitForSingleObject(threads_.back(), 10000), WAIT_OBJECT_0);
    EXPECT_EQ(g_seen[2].ran.load(), 1);
    EXPECT_NE(g_seen[2].tid.load(), GetCurrentThreadId());
    EXPECT_NE(g_seen[2].cpu.load(), (const void*)guest_cpu()) << "own register record";
    EXPECT_GE(g_seen[2].esp.load(), TEST_GUEST_HEAP) << "own guest stack from the heap";
    EXPECT_EQ(g_seen[2].ctx2.load(), 0x33u);
    const std::string out = err.take();
    EXPECT_NE(out.find("PsCreateSystemThreadEx #2"), std::string::npos);
    EXPECT_NE(out.find("spawned worker"), std::string::npos);
    EXPECT_NE(out.find("worker thread returned (eax=0x00000002)"), std::string::npos);
}

TEST_F(KernelThreads, unknown_first_routine_still_counts_and_plain_export_placeholder)
{
    StderrCapture err;
    EXPECT_EQ(create_ex(0x12FFF0, 1), 0xBEEF0001u);
    EXPECT_NE(err.take().find("start routine 0x0012FFF0 not found in dispatch!"), std::string::npos);
    EXPECT_EQ(kernel_threads_creation_count(), 1);
    const guest_addr out = g.alloc(4);
    EXPECT_EQ(call_ordinal(254, {out, 0, 0, 0, 3, 0, R_RECORD}), 0u);
    keep(guest_ld32(out));
    ASSERT_EQ(WaitForSingleObject(threads_.back(), 10000), WAIT_OBJECT_0);
    EXPECT_NE(g_seen[3].tid.load(), GetCurrentThreadId()) << "the second creation gets a host thread";

    kernel_threads_reset_for_test();
    EXPECT_EQ(call_ordinal(254, {out, 0, 0, 0, 4, 0, R_RECORD}), 0u);
    EXPECT_EQ(guest_ld32(out), 0xBEEF0002u);
    EXPECT_EQ(g_seen[4].tid.load(), GetCurrentThreadId());
}

TEST_F(KernelThreads, ninth_simultaneous_worker_runs_inline)
{
    StderrCapture err;
    create_ex(R_RECORD, 0); // the first, inline
    for (uint32_t i = 1; i <= 8; i++)
        keep(create_ex(R_BLOCK, i));
    // No stack left: runs here and must not block, so it uses R_RECORD.
    create_ex(R_RECORD, 9);
    EXPECT_EQ(g_seen[9].tid.load(), GetCurrentThreadId());
    EXPECT_NE(err.take().find("out of thread stacks, running worker 0x00120000 inline"), std::string::npos);
    SetEvent(g_release);
    for (HANDLE h : threads_)
        ASSERT_EQ(WaitForSingleObject(h, 10000), WAIT_OBJECT_0);
    for (uint32_t i = 1; i <= 8; i++)
        EXPECT_NE(g_seen[i].tid.load(), GetCurrentThreadId()) << i;
    // Stacks came back: the next creation gets a thread again.
    keep(create_ex(R_RECORD, 10));
    ASSERT_EQ(WaitForSingleObject(threads_.back(), 10000), WAIT_OBJECT_0);
    EXPECT_NE(g_seen[10].tid.load(), GetCurrentThreadId());
}

TEST_F(KernelThreads, create_suspended_waits_for_resume)
{
    create_ex(R_RECORD, 0);
    const uint32_t h = create_ex(R_RECORD, 5, 0, 1);
    keep(h);
    EXPECT_EQ(WaitForSingleObject(threads_.back(), 100), (DWORD)WAIT_TIMEOUT);
    EXPECT_EQ(g_seen[5].ran.load(), 0);
    const guest_addr prev = g.alloc(4);
    EXPECT_EQ(call_ordinal(224, {h, prev}), 0u);
    EXPECT_EQ(guest_ld32(prev), 1u) << "the host thread was suspended once";
    ASSERT_EQ(WaitForSingleObject(threads_.back(), 10000), WAIT_OBJECT_0);
    EXPECT_EQ(g_seen[5].ran.load(), 1);
}

TEST_F(KernelThreads, suspension_inside_a_kernel_call_parks_at_its_end)
{
    create_ex(R_RECORD, 0);
    const uint32_t h = create_ex(R_BUSY, 6);
    keep(h);
    ASSERT_EQ(WaitForSingleObject(g_inside, 10000), WAIT_OBJECT_0);
    const guest_addr prev = g.alloc(4);
    EXPECT_EQ(call_ordinal(231, {h, prev}), 0u) << "returns at once";
    KernelThreadRecord* r = kernel_thread_record_get(GetThreadId(threads_.back()), 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(kernel_thread_record_pending(r), 1);
    SetEvent(g_go);
    for (int i = 0; i < 500 && kernel_thread_record_parked(r) == 0; i++)
        Sleep(2);
    EXPECT_EQ(kernel_thread_record_parked(r), 1);
    Sleep(30);
    EXPECT_EQ(g_after_busy.load(), 0) << "parked until resumed";
    EXPECT_EQ(call_ordinal(224, {h, prev}), 0u);
    EXPECT_EQ(guest_ld32(prev), 1u);
    ASSERT_EQ(WaitForSingleObject(threads_.back(), 10000), WAIT_OBJECT_0);
    EXPECT_EQ(g_after_busy.load(), 1);
}

TEST_F(KernelThreads, pending_suspension_cancelled_by_resume)
{
    create_ex(R_RECORD, 0);
    const uint32_t h = create_ex(R_BUSY, 7);
    keep(h);
    ASSERT_EQ(WaitForSingleObject(g_inside, 10000), WAIT_OBJECT_0);
    EXPECT_EQ(call_ordinal(231, {h, 0}), 0u);
    EXPECT_EQ(call_ordinal(224, {h, 0}), 0u);
    SetEvent(g_go);
    ASSERT_EQ(WaitForSingleObject(threads_.back(), 10000), WAIT_OBJECT_0);
    EXPECT_EQ(g_after_busy.load(), 1);
}

TEST_F(KernelThreads, self_suspension_skipped_when_a_resume_came_first)
{
    StderrCapture err;
    // A resume of a thread that is not suspended leaves a token...
    HANDLE self = nullptr;
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &self, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
    const uint32_t h = (uint32_t)(uintptr_t)self;
    const guest_addr prev = g.alloc(4);
    guest_st32(prev, 77);
    EXPECT_EQ(call_ordinal(224, {h, prev}), 0u);
    EXPECT_EQ(guest_ld32(prev), 0u);
    // ...so the self-suspension returns at once.
    guest_st32(prev, 77);
    EXPECT_EQ(call_ordinal(231, {0xFFFFFFFE, prev}), 0u);
    EXPECT_EQ(guest_ld32(prev), 0u);
    EXPECT_NE(err.take().find("[RESUMETOKEN] self-suspend skipped"), std::string::npos);
    CloseHandle(self);
}

TEST_F(KernelThreads, terminate_on_main_returns_status)
{
    StderrCapture err;
    EXPECT_EQ(call_ordinal(258, {0xC0DE}), 0xC0DEu);
    EXPECT_NE(err.take().find("PsTerminateSystemThread: status=0x0000C0DE (main)"), std::string::npos);
}

TEST_F(KernelThreads, priority_increments)
{
    const guest_addr obj = g.alloc(512);
    const int before = GetThreadPriority(GetCurrentThread());
    EXPECT_EQ(call_ordinal(143, {obj, 15}), 0u);
    EXPECT_EQ(call_ordinal(143, {obj, 0}), 0u);
    EXPECT_EQ(GetThreadPriority(GetCurrentThread()), before) << "0 and 15 change nothing under the default mode";
    EXPECT_EQ(call_ordinal(143, {obj, 1}), (uint32_t)kernel_priority_to_guest(before));
    EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_ABOVE_NORMAL);
    EXPECT_EQ(call_ordinal(124, {obj}), 1u);
    EXPECT_EQ(call_ordinal(143, {obj, (uint32_t)-3}), 1u) << "negative gives normal, previous above normal";
    EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_NORMAL);
    SetThreadPriority(GetCurrentThread(), before);

    static const struct {
        int32_t in, out;
    } map[] = {{-5, 0}, {0, 0}, {1, 1}, {2, 2}, {3, 15}, {14, 15}};
    for (const auto& m : map)
        EXPECT_EQ(kernel_priority_from_increment(m.in), m.out) << m.in;
    EXPECT_EQ(kernel_priority_to_guest(-15), -15);
    EXPECT_EQ(kernel_priority_to_guest(7), 0);
}

TEST_F(KernelThreads, tls_data_placement)
{
    const guest_addr obj = g.alloc(512);
    const guest_addr area = g.alloc(0x20000);
    const uint32_t top = area + 0x20000;
    guest_st32(guest_cpu()->fs_base + 4, 0x1234);
    static const struct {
        guest_addr object;
        uint32_t top, size;
        bool placed;
    } cases[] = {{1, 1, 0x10001, false}, {1, 1, 0x102, false},  {0, 1, 16, false}, {1, 0, 16, false},
                 {1, 1, 0, false},       {1, 1, 0x10000, true}, {1, 1, 0x24, true}};
    for (const auto& c : cases) {
        const guest_addr o = c.object ? obj : 0;
        const uint32_t t = c.top ? top : 0;
        guest_st32(obj + 0x28, 0);
        guest_fill(top - 0x40, 0xEE, 0x40);
        const uint32_t r = kernel_tls_data_place(o, t, c.size);
        if (!c.placed) {
            EXPECT_EQ(r, 0u) << c.size;
            EXPECT_EQ(guest_ld32(obj + 0x28), 0u);
            continue;
        }
        const uint32_t start = (top - c.size) & ~15u;
        EXPECT_EQ(r, start + c.size);
        EXPECT_EQ(guest_ld32(obj + 0x28), start);
        EXPECT_EQ(guest_ld32(guest_cpu()->fs_base + 4), start + c.size);
        EXPECT_EQ(guest_ld8(top - 1), 0);
    }
}

TEST_F(KernelThreads, worker_thread_object_signals_at_end)
{
    create_ex(R_RECORD, 0);
    std::vector<std::pair<guest_addr, void*>> shadows;
    static std::vector<std::pair<guest_addr, void*>>* s_shadows;
    s_shadows = &shadows;
    kthread_seams.ke_shadow_set = [](guest_addr o, void* h) { s_shadows->push_back({o, h}); };
    const uint32_t handle = create_ex(R_RECORD, 8);
    keep(handle);
    ASSERT_EQ(WaitForSingleObject(threads_.back(), 10000), WAIT_OBJECT_0);
    ASSERT_EQ(shadows.size(), 1u);
    const guest_addr obj = shadows[0].first;
    EXPECT_EQ(guest_ld8(obj), 6);
    EXPECT_EQ(guest_ld8(obj + 2), 128);
    EXPECT_EQ(guest_ld32(obj + 4), 1u) << "signalled once ended";
    EXPECT_EQ(guest_ld32(obj + 0x120), 0u);
    EXPECT_EQ(kernel_thread_object_refs(obj), 1) << "the open handle keeps it";
    EXPECT_EQ(kernel_handle_close(handle), 0u);
    EXPECT_EQ(kernel_thread_object_refs(obj), 0) << "free again once the handle is closed";
    CloseHandle((HANDLE)shadows[0].second);
}

// A worker that ends itself inside a kernel call unwinds to its start: its
// exit code is the status, its record is free for a new thread, its stack
// goes back (more terminations than stacks still get threads of their own)
// and its thread object is signalled with the status.
TEST_F(KernelThreads, terminate_on_worker_unwinds_and_frees_everything)
{
    create_ex(R_RECORD, 0);
    static std::vector<guest_addr>* s_objects;
    std::vector<guest_addr> objects;
    s_objects = &objects;
    kthread_seams.ke_shadow_set = [](guest_addr o, void* h) {
        s_objects->push_back(o);
        CloseHandle((HANDLE)h);
    };
    for (uint32_t i = 1; i <= KTHREAD_MAX_STACKS + 2; i++) {
        keep(create_ex(R_TERMINATE, i));
        ASSERT_EQ(WaitForSingleObject(threads_.back(), 10000), WAIT_OBJECT_0) << i;
        DWORD code = 0;
        GetExitCodeThread(threads_.back(), &code);
        EXPECT_EQ(code, 0x7E570000u | i);
        const uint32_t tid = g_seen[i & 15].tid.load();
        EXPECT_NE(tid, GetCurrentThreadId()) << "worker " << i << " has a thread of its own";
        EXPECT_EQ(kernel_thread_record_get(tid, 0), nullptr) << "record released";
        ASSERT_EQ(objects.size(), (size_t)i);
        EXPECT_EQ(guest_ld32(objects.back() + GTHREAD_OBJ_SIGNAL), 1u);
        EXPECT_EQ(guest_ld32(objects.back() + GTHREAD_OBJ_EXIT), 0x7E570000u | i);
    }
    EXPECT_EQ(g_after_terminate.load(), 0);
}

// Each worker builds a guest TLS block of its own; when it ends (returning
// or through PsTerminateSystemThread) the block goes back to the guest heap.
TEST_F(KernelThreads, worker_tls_blocks_go_back_to_the_heap)
{
    XbeSpec spec = xbe_spec_small();
    xbe_set_tls(spec, 0x12100, 0x12200, std::vector<uint8_t>(16, 0xA5), 0);
    const std::vector<uint8_t> image = xbe_build(spec);
    const uint32_t esp = guest_cpu()->esp;
    ASSERT_EQ(xbe_image_place(image.data(), image.size(), TEST_GUEST_RAM_SIZE), XBE_OK);
    guest_cpu()->esp = esp;
    guest_cpu()->fs_base = XBE_MAIN_TIB;
    ASSERT_NE(xbe_layout()->tls_block_size, 0u);

    static std::mutex s_lock;
    static std::vector<guest_addr> s_allocated, s_freed;
    s_allocated.clear();
    s_freed.clear();
    kernel_seams.guest_alloc = [](uint32_t size, uint32_t align) {
        const guest_addr a = g_guest->alloc(size, align);
        std::lock_guard<std::mutex> hold(s_lock);
        if (size == xbe_layout()->tls_block_size + GUEST_TLS_TIB_SIZE + GUEST_TLS_ZERO_SIZE)
            s_allocated.push_back(a); // a TLS block
        return a;
    };
    kernel_seams.guest_free = [](guest_addr a) {
        std::lock_guard<std::mutex> hold(s_lock);
        s_freed.push_back(a);
    };
    create_ex(R_RECORD, 0); // the first creation runs inline on this thread
    for (guest_addr routine : {R_RECORD, R_TERMINATE}) {
        keep(create_ex(routine, 1));
        ASSERT_EQ(WaitForSingleObject(threads_.back(), 10000), WAIT_OBJECT_0);
    }
    std::lock_guard<std::mutex> hold(s_lock);
    ASSERT_EQ(s_allocated.size(), 2u) << "one block per worker";
    std::vector<guest_addr> freed = s_freed;
    std::sort(freed.begin(), freed.end());
    for (guest_addr a : s_allocated)
        EXPECT_TRUE(std::binary_search(freed.begin(), freed.end(), a)) << "block 0x" << std::hex << a;
}
