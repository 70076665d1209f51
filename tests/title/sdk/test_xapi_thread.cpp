// The system library's start-up, threads, priorities and timer service over
// the kernel replacement, and its multiply-then-divide.
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "tests/title/sdk/test_xapi_fixture.h"

namespace {

std::vector<std::string> g_order;
uint32_t g_main_thread;
uint32_t g_main_args[3];

void record_init() { g_order.push_back("init"); }
void record_exit() { g_order.push_back("exit"); }
void fake_game_main()
{
    g_order.push_back("main");
    g_main_thread = GetCurrentThreadId();
    for (int i = 0; i < 3; i++)
        g_main_args[i] = guest_arg32(i);
    guest_ret();
}

enum : guest_addr {
    R_THREAD = 0x120000, // stdcall (parameter): records its priority word, returns parameter + 1
    R_TIMER = 0x120040,  // stdcall (id, msg, user, 0, 0): counts calls
    R_EXIT = 0x120080,   // stdcall (parameter): ends its thread through the exit entry
};

std::atomic<int32_t> g_thread_priority{-100};
std::atomic<int> g_thread_done{0};

void thread_routine()
{
    const uint32_t parameter = guest_arg32(0);
    g_thread_priority = (int32_t)guest_call_stdcall(gfn::sdk_xapi_get_thread_priority, {XAPI_CURRENT_THREAD});
    g_thread_done = 1;
    guest_cpu()->eax = parameter + 1;
    guest_ret(4);
}

std::atomic<int> g_exit_reached{0};
std::atomic<int> g_after_exit{0};

// The media threads' end: the thread exit, which does not return.
void exiting_routine()
{
    g_exit_reached = 1;
    guest_call_stdcall(gfn::sdk_xapi_exit_thread, {0xF0000001});
    g_after_exit = 1;
    guest_ret(4);
}

std::atomic<int> g_timer_calls{0};
std::atomic<int> g_timer_bad_args{0};
std::atomic<uint32_t> g_timer_esp{0};
std::atomic<int> g_timer_esp_moved{0};

void timer_routine()
{
    const uint32_t msg = guest_arg32(1), user = guest_arg32(2), w3 = guest_arg32(3), w4 = guest_arg32(4);
    if (msg != 0 || user != 0x5EED || w3 != 0 || w4 != 0)
        g_timer_bad_args++;
    // The service calls from one loop: an unbalanced call would move esp.
    const uint32_t esp = guest_cpu()->esp;
    uint32_t expected = 0;
    if (!g_timer_esp.compare_exchange_strong(expected, esp) && expected != esp)
        g_timer_esp_moved++;
    g_timer_calls++;
    guest_ret(20);
}

bool wait_for(const std::atomic<int>& flag, int ms)
{
    for (int i = 0; i < ms && !flag; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return flag != 0;
}

} // namespace

using XapiThreads = XapiFixture;

TEST_F(XapiThreads, entry_runs_the_initialisers_then_game_main_on_the_main_thread_then_the_exit_list)
{
    g_order.clear();
    g_main_thread = 0;
    for (uint32_t& a : g_main_args)
        a = 0xCCCC;
    patch(XAPI_GAME_MAIN, fake_game_main);
    xapi_start_hooks = XapiStartHooks{record_init, record_exit};
    EXPECT_EQ(call(gfn::sdk_xapi_start, {}, GUEST_CONV_CDECL), 0u);
    EXPECT_EQ(g_order, (std::vector<std::string>{"init", "main", "exit"}));
    EXPECT_EQ(g_main_thread, GetCurrentThreadId());
    EXPECT_EQ(g_main_args[0], 0u);
    EXPECT_EQ(g_main_args[1], 0u);
    EXPECT_EQ(g_main_args[2], 0u);
}

TEST_F(XapiThreads, priorities_read_back_what_was_set)
{
    start_title();
    // The calling thread, by -2: every level the media threads use.
    for (const int32_t p : {15, 2, 1, -2, 0}) {
        EXPECT_EQ(call(gfn::sdk_xapi_set_thread_priority, {XAPI_CURRENT_THREAD, (uint32_t)p}), 1u);
        EXPECT_EQ((int32_t)call(gfn::sdk_xapi_get_thread_priority, {XAPI_CURRENT_THREAD}), p);
    }
    // A created thread: set through its handle while suspended, read by the
    // thread itself through -2.
    patch(R_THREAD, thread_routine);
    g_thread_done = 0;
    g_thread_priority = -100;
    const guest_addr id = sdk_heap_alloc(4, true);
    const uint32_t h = call(gfn::sdk_xapi_create_thread, {0, 0x3000, R_THREAD, 41, 4, id});
    ASSERT_NE(h, 0u);
    EXPECT_EQ(guest_ld32(id), h);
    EXPECT_EQ(call(gfn::sdk_xapi_set_thread_priority, {h, 15}), 1u);
    EXPECT_EQ(call(gfn::sdk_xapi_set_thread_priority_boost, {h, 1}), 1u);
    EXPECT_EQ((int32_t)call(gfn::sdk_xapi_get_thread_priority, {h}), 15);
    EXPECT_EQ(g_thread_done.load(), 0) << "created suspended";
    EXPECT_EQ(call(gfn::sdk_xapi_resume_thread, {h}), 1u) << "previous suspend count";
    ASSERT_TRUE(wait_for(g_thread_done, 5000));
    EXPECT_EQ(g_thread_priority.load(), 15);
    // An unknown handle is refused.
    xapi_set_last_error(0);
    EXPECT_EQ(call(gfn::sdk_xapi_set_thread_priority, {0x1234, 15}), 0u);
    EXPECT_EQ(xapi_last_error(), (uint32_t)XAPI_ERROR_INVALID_HANDLE);
}

TEST_F(XapiThreads, a_thread_that_exits_ends_there_and_gives_its_record_back)
{
    start_title();
    patch(R_EXIT, exiting_routine);
    g_exit_reached = 0;
    g_after_exit = 0;
    const uint32_t h = call(gfn::sdk_xapi_create_thread, {0, 0x3000, R_EXIT, 0, 0, 0});
    ASSERT_NE(h, 0u);
    ASSERT_TRUE(wait_for(g_exit_reached, 5000));
    // Its record goes once the thread has ended: its handle no longer names a priority.
    bool released = false;
    for (int i = 0; i < 5000 && !released; i++) {
        released = xapi_get_thread_priority(h) == (int32_t)XAPI_PRIORITY_UNKNOWN;
        if (!released)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(released);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(g_after_exit.load(), 0);
}

TEST_F(XapiThreads, timer_calls_its_routine_about_sixty_times_a_second)
{
    start_title();
    patch(R_TIMER, timer_routine);
    g_timer_calls = 0;
    g_timer_bad_args = 0;
    g_timer_esp = 0;
    g_timer_esp_moved = 0;
    const uint32_t id = call(gfn::sdk_xapi_timer_start, {16, 0, R_TIMER, 0x5EED, 1});
    ASSERT_NE(id, 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    const int calls = g_timer_calls;
    EXPECT_TRUE(xapi_timers_stop(3000));
    RecordProperty("calls_in_one_second", calls);
    // 62.5 periods; generous bounds for a loaded machine.
    EXPECT_GE(calls, 45);
    EXPECT_LE(calls, 70);
    EXPECT_EQ(g_timer_bad_args.load(), 0);
    EXPECT_EQ(g_timer_esp_moved.load(), 0);
    // No routine or no period: no timer.
    EXPECT_EQ(call(gfn::sdk_xapi_timer_start, {16, 0, 0, 0, 1}), 0u);
    EXPECT_EQ(call(gfn::sdk_xapi_timer_start, {0, 0, R_TIMER, 0, 1}), 0u);
}

TEST_F(XapiThreads, events_and_waits_return_the_index)
{
    const guest_addr handles = sdk_heap_alloc(8, true);
    const uint32_t a = call(gfn::sdk_xapi_create_event, {0, 1, 0, 0});
    const uint32_t b = call(gfn::sdk_xapi_create_event, {0, 0, 0, 0});
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    guest_st32(handles, a);
    guest_st32(handles + 4, b);
    EXPECT_EQ(call(gfn::sdk_xapi_wait, {2, handles, 0, 10}), (uint32_t)XAPI_WAIT_TIMEOUT);
    EXPECT_EQ(call(gfn::sdk_xapi_set_event, {b}), 1u);
    EXPECT_EQ(call(gfn::sdk_xapi_wait, {2, handles, 0, XAPI_INFINITE}), 1u);
    EXPECT_EQ(call(gfn::sdk_xapi_set_event, {a}), 1u);
    EXPECT_EQ(call(gfn::sdk_xapi_wait, {2, handles, 0, XAPI_INFINITE}), 0u);
    // More handles than a wait takes.
    EXPECT_EQ(call(gfn::sdk_xapi_wait, {65, handles, 0, 0}), (uint32_t)XAPI_WAIT_FAILED);
    EXPECT_EQ(call(gfn::sdk_xapi_close_handle, {a}), 1u);
    EXPECT_EQ(call(gfn::sdk_xapi_close_handle, {b}), 1u);
}

TEST(xapi_mul_div, rounds_half_away_from_zero_with_the_signs_apart)
{
    static const struct {
        int32_t a, b, c, result;
    } cases[] = {
        {10, 10, 3, 33}, // 33.3
        {10, 10, 6, 17}, // 16.67
        {5, 1, 2, 3},    // 2.5 rounds up
        {-5, 1, 2, -3},  // and away from zero below it
        {5, -1, -2, 3},
        {-7, -3, 2, 11}, // 10.5
        {7, 3, -2, -11},
        {0, 100, 7, 0},
        {1, 1, 0, -1},                            // no divisor
        {0x7FFFFFFF, 2, 1, -1},                   // past 32 bits
        {0x40000000, 4, -2, (int32_t)0x80000000}, // the lowest value fits
        {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF},
        {8000, 12500, 10000, 10000}, // the sound code's volume scaling
    };
    for (const auto& k : cases)
        EXPECT_EQ(xapi_mul_div(k.a, k.b, k.c), k.result) << k.a << " * " << k.b << " / " << k.c;
}
