// Dispatcher objects: the Ke shadow table, title-built events, the Ke and Nt
// exports for events, mutants and semaphores, and the waits.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <thread>

#include "runtime/core/core_services.h"
#include "runtime/kernel/callpath/kernel_bridge.h"
#include "runtime/kernel/callpath/kernel_bridge_seams.h"
#include "runtime/kernel/objects/kernel_handles.h"
#include "runtime/kernel/objects/kernel_objects.h"
#include "runtime/kernel/sched/kernel_threads.h"
#include "runtime/kernel/callpath/kernel_thunks.h"
#include "runtime/kernel/sched/kernel_timers.h"
#include "tests/kit/test_guest.h"

static bool host_handle_open(void* h)
{
    DWORD flags = 0;
    return GetHandleInformation((HANDLE)h, &flags) != 0;
}

class KernelObjects : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetEnvironmentVariableA("RECOMP_KERNEL_LOG_BUDGET", "0");
        SetEnvironmentVariableA("RECOMP_TITLE_KEVENTS", "1");
        kernel_thunk_reset_for_test();
        kernel_seams_install(nullptr);
        kernel_handles_reset_for_test();
        kernel_objects_reset_for_test();
        saved_thread_seams = kthread_seams;
        kernel_objects_install();
        core_services = CoreServices{.kernel_lookup = kernel_thunk_lookup};
    }
    void TearDown() override
    {
        kernel_handles_reset_for_test();
        kernel_objects_reset_for_test();
        kthread_seams = saved_thread_seams;
        kernel_seams_install(nullptr);
        kernel_thunk_reset_for_test();
        SetEnvironmentVariableA("RECOMP_KERNEL_LOG_BUDGET", nullptr);
        SetEnvironmentVariableA("RECOMP_TITLE_KEVENTS", nullptr);
    }

    static uint32_t call_ordinal(uint32_t ordinal, std::initializer_list<uint32_t> args)
    {
        kernel_thunk_slot_fill(ordinal - 1, ordinal);
        return guest_call_indirect(kernel_thunk_address(ordinal - 1), GUEST_CONV_STDCALL, args);
    }

    // A guest 64-bit timeout.
    guest_addr timeout(int64_t value)
    {
        const guest_addr t = g.alloc(8);
        guest_st64(t, (uint64_t)value);
        return t;
    }

    // An event object as the title builds it: type, byte 2 = 4, signal state.
    guest_addr title_event(uint8_t type, uint32_t state)
    {
        const guest_addr e = g.alloc(16);
        g.write_bytes(e, {type, 0, 4, 0});
        g.write32(e + 4, state);
        return e;
    }

    KernelThreadSeams saved_thread_seams{};
    TestGuest g;
};

TEST_F(KernelObjects, initialisers_write_headers_and_second_init_replaces)
{
    const guest_addr ev = g.alloc(16);
    guest_fill(ev, 0xEE, 16);
    EXPECT_EQ(call_ordinal(108, {ev, 5, 7}), 0u);
    EXPECT_EQ(guest_ld32(ev + 0), 0x01100001u) << "type 1, 0, 16, 1";
    EXPECT_EQ(guest_ld32(ev + 4), 1u);
    EXPECT_EQ(guest_ld64(ev + 8), 0u);
    void* first = kernel_ke_shadow_get(ev).get();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(WaitForSingleObject((HANDLE)first, 0), WAIT_OBJECT_0) << "initially set";

    EXPECT_EQ(call_ordinal(108, {ev, 0, 0}), 0u);
    void* second = kernel_ke_shadow_get(ev).get();
    EXPECT_NE(second, first);
    EXPECT_FALSE(host_handle_open(first)) << "the first host event is closed";
    EXPECT_EQ(guest_ld8(ev), 0);
    EXPECT_EQ(guest_ld32(ev + 4), 0u);
    EXPECT_EQ(kernel_ke_shadow_count(), 1);

    const guest_addr m = g.alloc(16);
    EXPECT_EQ(call_ordinal(110, {m, 1}), 0u);
    EXPECT_EQ(guest_ld32(m), 0x01100013u);
    EXPECT_EQ(guest_ld32(m + 4), 1u);
    const guest_addr s = g.alloc(16);
    EXPECT_EQ(call_ordinal(112, {s, 2, 5}), 0u);
    EXPECT_EQ(guest_ld32(s), 0x01100012u);
    EXPECT_EQ(guest_ld32(s + 4), 2u);

    // Semaphore: two waits succeed, the third times out; a release of 1 lets one more through.
    const guest_addr poll = timeout(0);
    EXPECT_EQ(call_ordinal(159, {s, 0, 0, 0, poll}), 0u);
    EXPECT_EQ(call_ordinal(159, {s, 0, 0, 0, poll}), 0u);
    EXPECT_EQ(call_ordinal(159, {s, 0, 0, 0, poll}), KWAIT_TIMEOUT);
    EXPECT_EQ(call_ordinal(132, {s, 0, 1, 0}), 0u);
    EXPECT_EQ(call_ordinal(159, {s, 0, 0, 0, poll}), 0u);

    // Mutant owned by this thread: recursive waits succeed; releases are counted.
    EXPECT_EQ(call_ordinal(159, {m, 0, 0, 0, poll}), 0u);
    EXPECT_EQ(call_ordinal(131, {m, 0, 0, 0}), 0u);
    EXPECT_EQ(call_ordinal(131, {m, 0, 0, 0}), 0u);
    uint32_t other = 0;
    std::thread t([&] { other = kobj_host_wait_one(kernel_ke_shadow_get(m).get(), 0, 1000); });
    t.join();
    EXPECT_EQ(other, 0u) << "released: another thread takes it";
    EXPECT_EQ(call_ordinal(159, {m, 0, 0, 0, poll}), KWAIT_ABANDONED) << "that thread ended holding it";
    EXPECT_EQ(call_ordinal(131, {m, 0, 0, 0}), 0u);

    for (guest_addr o : {ev, m, s})
        kernel_ke_shadow_close(o);
    EXPECT_EQ(kernel_ke_shadow_count(), 0);
}

TEST_F(KernelObjects, ke_event_set_reset_pulse_and_missing_objects)
{
    const guest_addr ev = g.alloc(16);
    call_ordinal(108, {ev, 0, 0}); // notification
    const guest_addr poll = timeout(0);
    EXPECT_EQ(call_ordinal(159, {ev, 0, 0, 0, poll}), KWAIT_TIMEOUT);
    EXPECT_EQ(call_ordinal(145, {ev, 0, 0}), 1u) << "the host's success flag";
    EXPECT_EQ(call_ordinal(159, {ev, 0, 0, 0, poll}), 0u);
    EXPECT_EQ(call_ordinal(159, {ev, 0, 0, 0, poll}), 0u) << "notification stays set";
    EXPECT_EQ(call_ordinal(138, {ev}), 0u);
    EXPECT_EQ(call_ordinal(159, {ev, 0, 0, 0, poll}), KWAIT_TIMEOUT);
    EXPECT_EQ(call_ordinal(146, {ev, 0}), 0u);
    EXPECT_EQ(call_ordinal(159, {ev, 0, 0, 0, poll}), 0u);
    EXPECT_EQ(call_ordinal(123, {ev, 0, 0}), 0u);
    EXPECT_EQ(call_ordinal(159, {ev, 0, 0, 0, poll}), KWAIT_TIMEOUT) << "a pulse leaves it reset";
    kernel_ke_shadow_close(ev);

    // No host object: set returns 0, the others do nothing, a wait fails.
    const guest_addr none = g.alloc(16);
    EXPECT_EQ(call_ordinal(145, {none, 0, 0}), 0u);
    for (uint32_t ordinal : {123u, 131u, 132u, 138u, 146u})
        EXPECT_EQ(call_ordinal(ordinal, {none, 0, 0, 0}), 0u) << ordinal;
    EXPECT_EQ(call_ordinal(159, {0, 0, 0, 0, poll}), KSTATUS_UNSUCCESSFUL);

    // A handle in place of an address: KeSetEvent translates it.
    HANDLE h = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const uint32_t gh = kernel_handle_table_add(h, 0);
    EXPECT_EQ(call_ordinal(145, {gh, 0, 0}), 1u);
    EXPECT_EQ(call_ordinal(159, {gh, 0, 0, 0, poll}), 0u);
    kernel_handle_close(gh);
}

TEST_F(KernelObjects, title_built_events)
{
    // Synchronization event, signalled: a poll succeeds and clears the guest state.
    StderrCapture err;
    const guest_addr sync = title_event(1, 1);
    EXPECT_EQ(call_ordinal(159, {sync, 0, 0, 0, timeout(0)}), 0u);
    EXPECT_EQ(guest_ld32(sync + 4), 0u);
    EXPECT_NE(err.take().find("event 0x" +
                              [&] {
                                  char b[16];
                                  snprintf(b, sizeof b, "%08X", sync);
                                  return std::string(b);
                              }() +
                              " built by the title: host event created (synchronization)"),
              std::string::npos);
    EXPECT_EQ(call_ordinal(159, {sync, 0, 0, 0, timeout(0)}), KWAIT_TIMEOUT);

    // The title writes the state itself; the next wait follows it.
    g.write32(sync + 4, 1);
    EXPECT_EQ(call_ordinal(159, {sync, 0, 0, 0, timeout(0)}), 0u);

    // KeSetEvent returns the previous guest state.
    EXPECT_EQ(call_ordinal(145, {sync, 0, 0}), 0u);
    EXPECT_EQ(guest_ld32(sync + 4), 1u);
    EXPECT_EQ(call_ordinal(145, {sync, 0, 0}), 1u);
    EXPECT_EQ(call_ordinal(138, {sync}), 0u);
    EXPECT_EQ(guest_ld32(sync + 4), 0u);
    EXPECT_EQ(call_ordinal(145, {sync, 0, 0}), 0u);
    EXPECT_EQ(call_ordinal(123, {sync, 0, 0}), 0u);
    EXPECT_EQ(guest_ld32(sync + 4), 0u);

    // Notification event: a satisfied wait leaves it set.
    const guest_addr note = title_event(0, 1);
    EXPECT_EQ(call_ordinal(159, {note, 0, 0, 0, timeout(0)}), 0u);
    EXPECT_EQ(guest_ld32(note + 4), 1u);

    // Not title events: wrong byte 2, type 2, unaligned, low, or mirrored addresses.
    const guest_addr other = g.alloc(16);
    g.write_bytes(other, {1, 0, 16, 0});
    EXPECT_EQ(kernel_title_kevents(other, nullptr).get(), nullptr);
    g.write_bytes(other, {2, 0, 4, 0});
    EXPECT_EQ(kernel_title_kevents(other, nullptr).get(), nullptr);
    EXPECT_EQ(kernel_title_kevents(sync + 2, nullptr).get(), nullptr);
    EXPECT_EQ(kernel_title_kevents(0x8000, nullptr).get(), nullptr);
    EXPECT_EQ(kernel_title_kevents(0x84000000u | sync, nullptr).get(), nullptr);

    // An initialised event is never a title event.
    const guest_addr init = g.alloc(16);
    call_ordinal(108, {init, 1, 0});
    g.write8(init + 2, 4);
    EXPECT_EQ(kernel_title_kevents(init, nullptr).get(), nullptr);
    EXPECT_EQ(kernel_ke_shadow_count(), 3);

    // Switch off: no lazy events.
    kernel_objects_reset_for_test();
    SetEnvironmentVariableA("RECOMP_TITLE_KEVENTS", "0");
    EXPECT_EQ(kernel_title_kevents(title_event(1, 0), nullptr).get(), nullptr);
}

TEST_F(KernelObjects, timeout_conversion)
{
    static const struct {
        int64_t value;
        uint32_t ms;
    } cases[] = {{-5000, 1}, {-10000, 1}, {-25000, 2}, {-1, 1}, {0, 0}, {1, 0}, {-10000000, 1000}};
    for (const auto& c : cases)
        EXPECT_EQ(guest_timeout_to_ms(timeout(c.value)), c.ms) << c.value;
    EXPECT_EQ(guest_timeout_to_ms(0), 0xFFFFFFFFu);
    EXPECT_EQ(guest_timeout_to_ms(timeout(kernel_system_time() - 10000000)), 0u) << "absolute, past: poll";
    const uint32_t ahead = guest_timeout_to_ms(timeout(kernel_system_time() + 50000000));
    EXPECT_GT(ahead, 4000u);
    EXPECT_LE(ahead, 5000u);

    // A finite wait on an unsignalled event times out.
    HANDLE h = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    EXPECT_EQ(kernel_wait_one(h, 0, timeout(-20000)), KWAIT_TIMEOUT);
    CloseHandle(h);
}

TEST_F(KernelObjects, ke_wait_for_several_objects)
{
    const guest_addr poll = timeout(0);
    EXPECT_EQ(call_ordinal(158, {0, g.alloc(4), 1, 0, 0, 0, poll, 0}), KSTATUS_INVALID_PARAMETER);

    // 64 unsignalled events and a signalled 65th: only the first 64 count.
    const guest_addr array = g.alloc(4 * 65);
    guest_addr objects[65];
    for (int i = 0; i < 65; i++) {
        objects[i] = g.alloc(16);
        call_ordinal(108, {objects[i], 0, i == 64 ? 1u : 0u});
        g.write32(array + 4 * i, objects[i]);
    }
    EXPECT_EQ(call_ordinal(158, {65, array, 1, 0, 0, 0, poll, 0}), KWAIT_TIMEOUT);
    call_ordinal(145, {objects[3], 0, 0});
    EXPECT_EQ(call_ordinal(158, {65, array, 1, 0, 0, 0, poll, 0}), 3u) << "wait for any: the index";
    EXPECT_EQ(call_ordinal(158, {2, array, 0, 0, 0, 0, poll, 0}), KWAIT_TIMEOUT) << "wait for all";
    for (guest_addr o : objects)
        kernel_ke_shadow_close(o);

    // Title synchronization events: cleared at the satisfied index (any) or all (all).
    const guest_addr a = title_event(1, 0), b = title_event(1, 1), c = title_event(0, 1);
    const guest_addr list = g.alloc(12);
    g.write_table32(list, {a, b, c});
    EXPECT_EQ(call_ordinal(158, {3, list, 1, 0, 0, 0, poll, 0}), 1u);
    EXPECT_EQ(guest_ld32(b + 4), 0u);
    EXPECT_EQ(guest_ld32(c + 4), 1u);
    g.write32(a + 4, 1);
    g.write32(b + 4, 1);
    EXPECT_EQ(call_ordinal(158, {3, list, 0, 0, 0, 0, poll, 0}), 0u);
    EXPECT_EQ(guest_ld32(a + 4), 0u);
    EXPECT_EQ(guest_ld32(b + 4), 0u);
    EXPECT_EQ(guest_ld32(c + 4), 1u) << "notification events keep their state";
}

TEST_F(KernelObjects, nt_events_mutants_semaphores)
{
    const guest_addr out = g.alloc(8);
    const guest_addr prev = g.alloc(4);
    const guest_addr poll = timeout(0);
    StderrCapture err;
    EXPECT_EQ(call_ordinal(189, {out, 0, 1, 0x100}), 0u) << "low byte of the initial state";
    const uint32_t ev = guest_ld32(out);
    EXPECT_EQ(ev, 0x48000001u);
    EXPECT_NE(err.take().find("  [BRIDGE] NtCreateEvent: handle_ptr="), std::string::npos);
    EXPECT_EQ(call_ordinal(233, {ev, 0, poll}), KWAIT_TIMEOUT);
    g.write32(prev, 9);
    EXPECT_EQ(call_ordinal(225, {ev, prev}), 0u);
    EXPECT_EQ(guest_ld32(prev), 0u);
    EXPECT_EQ(call_ordinal(234, {ev, 0, 0, poll}), 0u);
    EXPECT_EQ(call_ordinal(234, {ev, 0, 0, poll}), KWAIT_TIMEOUT) << "synchronization: auto reset";
    EXPECT_EQ(call_ordinal(225, {ev, 0}), 0u);
    EXPECT_EQ(call_ordinal(186, {ev}), 0u);
    EXPECT_EQ(call_ordinal(233, {ev, 0, poll}), KWAIT_TIMEOUT);
    EXPECT_EQ(call_ordinal(225, {0x48000999u, 0}), KSTATUS_INVALID_HANDLE);
    EXPECT_EQ(call_ordinal(186, {0x48000999u}), KSTATUS_INVALID_HANDLE);

    EXPECT_EQ(call_ordinal(192, {out, 0, 0}), 0u);
    const uint32_t mutant = guest_ld32(out);
    EXPECT_EQ(call_ordinal(221, {mutant, prev}), KSTATUS_MUTANT_NOT_OWNED);
    EXPECT_EQ(call_ordinal(234, {mutant, 0, 0, poll}), 0u);
    g.write32(prev, 9);
    EXPECT_EQ(call_ordinal(221, {mutant, prev}), 0u);
    EXPECT_EQ(guest_ld32(prev), 0u);
    EXPECT_EQ(call_ordinal(221, {0x48000999u, 0}), KSTATUS_INVALID_HANDLE);

    EXPECT_EQ(call_ordinal(193, {out, 0, 1, 3}), 0u);
    const uint32_t sem = guest_ld32(out);
    EXPECT_EQ(call_ordinal(222, {sem, 2, prev}), 0u);
    EXPECT_EQ(guest_ld32(prev), 1u);
    EXPECT_EQ(call_ordinal(222, {sem, 1, prev}), KSTATUS_INVALID_HANDLE) << "past the maximum";

    // Several handles.
    const guest_addr list = g.alloc(12);
    g.write_table32(list, {ev, sem, mutant});
    EXPECT_EQ(call_ordinal(235, {0, list, 1, 0, 0, poll}), KSTATUS_INVALID_PARAMETER);
    EXPECT_EQ(call_ordinal(235, {65, list, 1, 0, 0, poll}), KSTATUS_INVALID_PARAMETER);
    EXPECT_EQ(call_ordinal(235, {2, 0, 1, 0, 0, poll}), KSTATUS_INVALID_PARAMETER);
    EXPECT_EQ(call_ordinal(235, {2, list, 1, 0, 0, poll}), 1u);
    EXPECT_EQ(call_ordinal(235, {2, list, 0, 0, 0, poll}), KWAIT_TIMEOUT);
    call_ordinal(225, {ev, 0});
    EXPECT_EQ(call_ordinal(235, {3, list, 0, 0, 0, poll}), 0u);
    std::string text = err.take();
    EXPECT_NE(text.find("  [KERNEL] NtWaitForMultipleObjectsEx: count=3 type=0 timeout=finite\n"), std::string::npos);
    EXPECT_NE(text.find("      [2] token=0x48000002 host="), std::string::npos);

    // A handle that names nothing: the host wait fails.
    EXPECT_EQ(call_ordinal(234, {0x48000999u, 0, 0, poll}), KSTATUS_UNSUCCESSFUL);
    for (uint32_t h : {ev, mutant, sem})
        kernel_handle_close(h);
}

TEST_F(KernelObjects, abandoned_mutex_and_alerted_wait)
{
    HANDLE m = CreateMutexW(nullptr, FALSE, nullptr);
    std::thread owner([&] { WaitForSingleObject(m, 1000); }); // ends holding it
    owner.join();
    EXPECT_EQ(kernel_wait_one(m, 0, timeout(-10000000)), KWAIT_ABANDONED);
    ReleaseMutex(m);

    HANDLE e = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    void* hosts[2] = {e, m};
    std::thread owner2([&] { WaitForSingleObject(m, 1000); });
    owner2.join();
    EXPECT_EQ(kernel_wait_many(2, hosts, 1, 0, timeout(-10000000)), KSTATUS_UNSUCCESSFUL)
        << "abandoned at an index above 0";
    ReleaseMutex(m);

    // An alertable wait ended by a host asynchronous call.
    QueueUserAPC([](ULONG_PTR) {}, GetCurrentThread(), 0);
    EXPECT_EQ(kernel_wait_one(e, 1, timeout(-10000000)), KWAIT_ALERTED);
    CloseHandle(e);
    CloseHandle(m);
}

TEST_F(KernelObjects, shadow_table_full_drops_the_new_object)
{
    HANDLE base = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const guest_addr objects = g.alloc(16 * (KOBJ_SHADOW_SIZE + 1));
    for (uint32_t i = 0; i < KOBJ_SHADOW_SIZE; i++) {
        HANDLE d = nullptr;
        ASSERT_TRUE(
            DuplicateHandle(GetCurrentProcess(), base, GetCurrentProcess(), &d, 0, FALSE, DUPLICATE_SAME_ACCESS));
        kernel_ke_shadow_set(objects + 16 * i, d);
    }
    const guest_addr last = objects + 16 * KOBJ_SHADOW_SIZE;
    StderrCapture err;
    EXPECT_EQ(call_ordinal(108, {last, 0, 1}), 0u);
    char line[80];
    snprintf(line, sizeof line, "  [KERNEL] Ke shadow table full; dropping VA 0x%08X\n", last);
    EXPECT_NE(err.take().find(line), std::string::npos);
    EXPECT_EQ(kernel_ke_shadow_get(last).get(), nullptr);
    EXPECT_EQ(call_ordinal(159, {last, 0, 0, 0, timeout(0)}), KSTATUS_UNSUCCESSFUL);
    for (uint32_t i = 0; i < KOBJ_SHADOW_SIZE; i++)
        kernel_ke_shadow_close(objects + 16 * i);
    EXPECT_EQ(kernel_ke_shadow_count(), 0);
    CloseHandle(base);
}

// A host object in use on one thread (a wait, a set) stays open when another
// thread re-initialises or closes its guest object; it closes when that use
// ends, so its handle value cannot be reused under the user.
TEST_F(KernelObjects, object_in_use_outlives_reinitialise_and_close)
{
    static const struct {
        const char* what;
        int reinitialise; // else close
    } cases[] = {{"re-initialised", 1}, {"closed", 0}};
    for (const auto& c : cases) {
        const guest_addr ev = g.alloc(16);
        ASSERT_EQ(call_ordinal(108, {ev, 0, 0}), 0u);
        KernelHostUse use = kernel_ke_shadow_get(ev);
        void* host = use.get();
        ASSERT_NE(host, nullptr);
        if (c.reinitialise)
            EXPECT_EQ(call_ordinal(108, {ev, 0, 1}), 0u);
        else
            kernel_ke_shadow_close(ev);
        EXPECT_TRUE(host_handle_open(host)) << c.what << ": still in use";
        EXPECT_TRUE(SetEvent((HANDLE)host)) << c.what;
        use = KernelHostUse();
        EXPECT_FALSE(host_handle_open(host)) << c.what << ": closed with its last use";
        kernel_ke_shadow_close(ev);
    }
    EXPECT_EQ(kernel_ke_shadow_count(), 0);
}
