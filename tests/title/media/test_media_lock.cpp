// The media threads' start-up, the priority lock of their hooks and the
// media lock: hook counts, real exclusion between threads, and the complete
// release around blocking calls.
#include <gtest/gtest.h>

#include <thread>

#include "tests/kit/sdk_fakes.h"
#include "tests/kit/title/title_kit.h"
#include "tests/title/media/media_test_kit.h"
#include "title/media/media_threads.h"

namespace {

enum : uint32_t {
    IDLE = 0x100,
    WORKER = 0x101,
    SERVER = 0x102,
    SELF = MEDIA_CURRENT_THREAD,
};

// Whether another host thread gets the lock within a short wait.
bool other_thread_gets_lock()
{
    bool got = false;
    std::thread t([&] {
        got = media_host_lock_acquire_within(100);
        if (got)
            media_host_lock_release();
    });
    t.join();
    return got;
}

void start_threads(TitleGuest& g, SdkFakes& sdk)
{
    sdk.returns_in_turn(gfn::sdk_xapi_create_thread, {{IDLE}, {WORKER}, {SERVER}});
    sdk.returns(gfn::sdk_xapi_get_thread_priority, 0);
    g.call_cdecl(gfn::stream_threads_start, {0});
}

std::vector<std::vector<uint32_t>> args_of(const SdkFakes& sdk, GuestEntry e)
{
    std::vector<std::vector<uint32_t>> out;
    for (const SdkCall& c : sdk.calls_to(e))
        out.push_back(c.args);
    return out;
}

} // namespace

TEST(title_media_lock, threads_start_once_with_the_default_priorities)
{
    TitleGuest g;
    media_test_clear();
    SdkFakes sdk(SDK_LIB_XAPI);
    EXPECT_EQ(g.call_cdecl(gfn::stream_threads_started), 0u);
    start_threads(g, sdk);
    static const int32_t defaults[5] = {15, 2, 1, 0, -2};
    for (uint32_t i = 0; i < 5; i++)
        EXPECT_EQ((int32_t)guest_ld32(MEDIA_THREAD_PARAMS + 4 * i), defaults[i]) << i;
    const auto created = args_of(sdk, gfn::sdk_xapi_create_thread);
    ASSERT_EQ(created.size(), 3u);
    static const guest_addr routines[3] = {0x1FFFF0, 0x200030, 0x2000A0};
    for (uint32_t i = 0; i < 3; i++) {
        EXPECT_EQ(created[i][2], routines[i]) << i;
        EXPECT_EQ(created[i][4], (uint32_t)THREAD_CREATE_SUSPENDED) << i;
    }
    // The hook slot is stored between the lock's hooks, which are installed
    // by then: the holder's priority goes to 15 and back, the idle thread is
    // resumed and suspended once.
    EXPECT_EQ(
        args_of(sdk, gfn::sdk_xapi_set_thread_priority),
        (std::vector<std::vector<uint32_t>>{{IDLE, 2}, {WORKER, 1}, {SERVER, (uint32_t)-2}, {SELF, 15}, {SELF, 0}}));
    EXPECT_EQ(args_of(sdk, gfn::sdk_xapi_resume_thread),
              (std::vector<std::vector<uint32_t>>{{WORKER}, {SERVER}, {IDLE}}));
    EXPECT_EQ(args_of(sdk, gfn::sdk_xapi_suspend_thread), (std::vector<std::vector<uint32_t>>{{IDLE}}));
    EXPECT_EQ(guest_ld32(MEDIA_LOCK_ENTER_HOOK), gfn::media_lock_priority_enter.addr);
    EXPECT_EQ(guest_ld32(MEDIA_LOCK_LEAVE_HOOK), gfn::media_lock_priority_leave.addr);
    EXPECT_EQ(guest_ld32(MEDIA_HOOK_SLOTS + 8 * MEDIA_SERVER_WAKE_SLOT), gfn::media_server_wake.addr);
    EXPECT_EQ(g.call_cdecl(gfn::stream_threads_started), 1u);

    // A second start only counts.
    g.call_cdecl(gfn::stream_threads_start, {0});
    EXPECT_EQ(sdk.count(gfn::sdk_xapi_create_thread), 3u);
    EXPECT_EQ(guest_ld32(MEDIA_THREAD_STARTS), 2u);
}

TEST(title_media_lock, nested_takes_run_the_hooks_once_per_outer_pair)
{
    TitleGuest g;
    media_test_clear();
    FakeFunction& enter = g.fake(0x00F00000u, GUEST_CONV_CDECL, 1);
    FakeFunction& leave = g.fake(0x00F00010u, GUEST_CONV_CDECL, 1);
    g.call_cdecl(gfn::media_lock_enter_hook_set, {enter.addr, 7});
    g.call_cdecl(gfn::media_lock_leave_hook_set, {leave.addr, 8});
    static const struct {
        GuestEntry op;
        size_t enters, leaves;
        uint32_t depth;
    } steps[] = {
        {gfn::media_lock_enter, 1, 0, 1}, {gfn::media_lock_enter, 1, 0, 2}, {gfn::media_lock_leave, 1, 0, 1},
        {gfn::media_lock_leave, 1, 1, 0}, {gfn::media_lock_enter, 2, 1, 1}, {gfn::media_lock_leave, 2, 2, 0},
        {gfn::media_lock_leave, 2, 2, 0}, // unbalanced: refused, no hook
    };
    StderrCapture err;
    for (size_t i = 0; i < std::size(steps); i++) {
        g.call_cdecl(steps[i].op);
        EXPECT_EQ(enter.calls.size(), steps[i].enters) << i;
        EXPECT_EQ(leave.calls.size(), steps[i].leaves) << i;
        EXPECT_EQ(guest_ld32(MEDIA_LOCK_DEPTH), steps[i].depth) << i;
    }
    EXPECT_EQ(enter.calls[0].args[0], 7u);
    EXPECT_EQ(leave.calls[0].args[0], 8u);
    EXPECT_NE(err.take().find("does not hold it"), std::string::npos);
}

TEST(title_media_lock, priority_hooks_resume_the_idle_thread_once_and_restore_the_priority)
{
    TitleGuest g;
    media_test_clear();
    SdkFakes sdk(SDK_LIB_XAPI);
    start_threads(g, sdk);
    sdk.clear();
    sdk.returns(gfn::sdk_xapi_get_thread_priority, 1);
    for (GuestEntry op : {gfn::media_lock_enter, gfn::media_lock_enter, gfn::media_lock_hook_enter})
        g.call_cdecl(op);
    EXPECT_EQ(guest_ld32(MEDIA_HOOK_NESTING), 2u);
    EXPECT_EQ(args_of(sdk, gfn::sdk_xapi_resume_thread), (std::vector<std::vector<uint32_t>>{{IDLE}}));
    EXPECT_EQ(args_of(sdk, gfn::sdk_xapi_set_thread_priority), (std::vector<std::vector<uint32_t>>{{SELF, 15}}));
    for (GuestEntry op : {gfn::media_lock_hook_leave, gfn::media_lock_leave, gfn::media_lock_leave})
        g.call_cdecl(op);
    EXPECT_EQ(guest_ld32(MEDIA_HOOK_NESTING), 0u);
    EXPECT_EQ(args_of(sdk, gfn::sdk_xapi_suspend_thread), (std::vector<std::vector<uint32_t>>{{IDLE}}));
    EXPECT_EQ(args_of(sdk, gfn::sdk_xapi_set_thread_priority),
              (std::vector<std::vector<uint32_t>>{{SELF, 15}, {SELF, 1}}));
    EXPECT_EQ(media_host_lock_levels(), 0u);
}

TEST(title_media_lock, the_lock_excludes_other_threads_and_is_dropped_around_blocking_calls)
{
    TitleGuest g;
    media_test_clear();
    SdkFakes sdk(SDK_LIB_XAPI);
    start_threads(g, sdk);
    EXPECT_TRUE(other_thread_gets_lock());

    g.call_cdecl(gfn::media_lock_enter);
    g.call_cdecl(gfn::media_lock_hook_enter);
    EXPECT_FALSE(other_thread_gets_lock()) << "held through the depth lock and a direct hook call";

    // Released completely: the hook levels are counted, the depth put aside.
    ASSERT_EQ(g.call_cdecl(gfn::media_lock_release_all), 2u);
    EXPECT_EQ(guest_ld32(MEDIA_HOOK_NESTING), 0u);
    EXPECT_EQ(media_host_lock_levels(), 0u);
    EXPECT_TRUE(other_thread_gets_lock());
    EXPECT_EQ(g.call_cdecl(gfn::media_lock_release_all), 0u) << "nothing left to release";

    g.call_cdecl(gfn::media_lock_reenter, {2});
    EXPECT_EQ(guest_ld32(MEDIA_HOOK_NESTING), 2u);
    EXPECT_EQ(guest_ld32(MEDIA_LOCK_DEPTH), 1u);
    EXPECT_FALSE(other_thread_gets_lock());
    g.call_cdecl(gfn::media_lock_hook_leave);
    g.call_cdecl(gfn::media_lock_leave);
    EXPECT_EQ(guest_ld32(MEDIA_HOOK_NESTING), 0u);
    EXPECT_EQ(media_host_lock_levels(), 0u);
    EXPECT_TRUE(other_thread_gets_lock());

    // A negative count re-enters nothing.
    g.call_cdecl(gfn::media_lock_reenter, {0xFFFFFFFF});
    EXPECT_EQ(guest_ld32(MEDIA_HOOK_NESTING), 0u);
}

TEST(title_media_lock, thread_loops_run_a_pass_and_end_on_their_stop_words)
{
    TitleGuest g;
    media_test_clear();
    SdkFakes sdk; // the system library and the vertical-blank wait
    FakeFunction& hook = g.fake(0x00F00000u, GUEST_CONV_CDECL, 1);
    FakeFunction& workers = g.fake(gfn::media_server_run_workers);
    g.write32(MEDIA_SERVER_HANDLE, SERVER);
    g.write32(MEDIA_THREAD_HOOK, hook.addr);
    g.write32(MEDIA_THREAD_HOOK + 4, 0x66);
    g.write32(MEDIA_WORKER_PASSES, 41);
    // Stop words already set: the loops end at once (the worker's head
    // entry still runs the pass it starts).
    g.write32(MEDIA_WORKER_STOP, 1);
    g.write32(MEDIA_IDLE_STOP, 1);
    static const struct {
        GuestEntry entry;
        guest_addr stopped;
        uint32_t passes_after;
        size_t server_resumes;
    } cases[] = {
        {gfn::media_worker_thread, MEDIA_WORKER_STOP + 4, 41, 0},
        {GuestEntry{0x200040}, MEDIA_WORKER_STOP + 4, 42, 1},
        {gfn::stream_idle_thread, MEDIA_IDLE_STOP + 4, 42, 0},
        {GuestEntry{0x200014}, MEDIA_IDLE_STOP + 4, 42, 0},
    };
    for (const auto& c : cases) {
        g.write32(c.stopped, 0);
        sdk.clear();
        g.call_stdcall(c.entry, {0});
        EXPECT_EQ(guest_ld32(c.stopped), 1u) << std::hex << c.entry.addr;
        EXPECT_EQ(guest_ld32(MEDIA_WORKER_PASSES), c.passes_after) << std::hex << c.entry.addr;
        EXPECT_EQ(args_of(sdk, gfn::sdk_xapi_exit_thread),
                  (std::vector<std::vector<uint32_t>>{{MEDIA_THREAD_EXIT_CODE}}));
        EXPECT_EQ(sdk.count(gfn::sdk_xapi_resume_thread), c.server_resumes);
    }
    EXPECT_EQ(workers.calls.size(), 1u);
    ASSERT_EQ(hook.calls.size(), 1u);
    EXPECT_EQ(hook.calls[0].args[0], 0x66u);
}
