// The access-violation handler's hand-off to the device traps, the freeze
// watchdog's schedule and the build line's product name.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>

#include "runtime/core/core_services.h"
#include "runtime/core/crash.h"
#include "tests/kit/test_guest.h"

static volatile uint8_t* trap_page = nullptr;
static int trap_calls = 0;

// Stands in for a device model: makes the page readable and lets the access
// run again.
static int fake_trap_route(EXCEPTION_POINTERS* ep)
{
    trap_calls++;
    DWORD old;
    VirtualProtect((void*)trap_page, 4096, PAGE_READWRITE, &old);
    return 1;
}

static int refuse_trap_route(EXCEPTION_POINTERS*)
{
    trap_calls++;
    return 0;
}

// Behind the crash handler: ends the fault so the test survives.
static LONG CALLBACK last_resort(EXCEPTION_POINTERS* ep)
{
    if (ep->ExceptionRecord->ExceptionCode != EXCEPTION_ACCESS_VIOLATION)
        return EXCEPTION_CONTINUE_SEARCH;
    DWORD old;
    VirtualProtect((void*)trap_page, 4096, PAGE_READWRITE, &old);
    return EXCEPTION_CONTINUE_EXECUTION;
}

TEST(crash_handler, device_access_is_handed_off_before_any_report)
{
    trap_page = (volatile uint8_t*)VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_NOACCESS);
    ASSERT_NE(trap_page, nullptr);
    void* first = AddVectoredExceptionHandler(1, crash_access_violation_handler);
    void* last = AddVectoredExceptionHandler(0, last_resort);

    core_services = CoreServices{.mmio_trap_route = fake_trap_route};
    trap_calls = 0;
    {
        StderrCapture err;
        EXPECT_EQ(trap_page[16], 0);
        EXPECT_EQ(trap_calls, 1);
        EXPECT_EQ(err.take().find("[CRASH]"), std::string::npos);
    }

    // Not a device access: the report, then the next handler.
    DWORD old;
    VirtualProtect((void*)trap_page, 4096, PAGE_NOACCESS, &old);
    core_services = CoreServices{.mmio_trap_route = refuse_trap_route};
    trap_calls = 0;
    {
        StderrCapture err;
        trap_page[8] = 1;
        EXPECT_EQ(trap_calls, 1);
        const std::string text = err.take();
        EXPECT_NE(text.find("[CRASH] Access violation at RIP=0x"), std::string::npos) << text;
        EXPECT_NE(text.find("(write)\n  Xbox regs: eax="), std::string::npos) << text;
        EXPECT_NE(text.find("Native stack (return addresses into the game):"), std::string::npos) << text;
    }
    RemoveVectoredExceptionHandler(first);
    RemoveVectoredExceptionHandler(last);
    core_services = CoreServices{};
    VirtualFree((void*)trap_page, 0, MEM_RELEASE);
}

TEST(crash_handler, other_exceptions_and_device_window_pass_through)
{
    EXCEPTION_RECORD er = {};
    CONTEXT ctx = {};
    EXCEPTION_POINTERS ep = {&er, &ctx};
    core_services = CoreServices{.mmio_trap_route = refuse_trap_route};
    trap_calls = 0;
    er.ExceptionCode = EXCEPTION_INT_DIVIDE_BY_ZERO;
    EXPECT_EQ(crash_access_violation_handler(&ep), EXCEPTION_CONTINUE_SEARCH);
    er.ExceptionCode = EXCEPTION_ACCESS_VIOLATION;
    er.NumberParameters = 2;
    er.ExceptionInformation[1] = 0xFD400100;
    EXPECT_EQ(crash_access_violation_handler(&ep), EXCEPTION_CONTINUE_SEARCH);
    EXPECT_EQ(trap_calls, 0);
    core_services = CoreServices{};
}

// Runs the watchdog for `seconds` with frames frozen at `frames`, then one
// second with frames moving; returns the report seconds and the moving line.
static std::string run_stall(FreezeWatch* w, uint32_t* frames, uint32_t seconds)
{
    std::string out;
    int log_start;
    for (uint32_t i = 0; i < seconds; i++)
        if (freeze_watch_tick(w, *frames, 0, &log_start) != FREEZE_NONE)
            out += "R" + std::to_string(w->stalled) + " ";
    *frames += 1;
    if (freeze_watch_tick(w, *frames, 0, &log_start) == FREEZE_MOVING_AGAIN)
        out += "M" + std::to_string(w->moved_after);
    return out;
}

TEST(freeze_watch, default_schedule_and_run_limit)
{
    FreezeWatch w;
    uint32_t frames = 0;
    freeze_watch_init(&w, 10, 0, 0);
    int log_start = 0;
    EXPECT_EQ(freeze_watch_tick(&w, 0, 0, &log_start), FREEZE_NONE); // no frame yet: never a stall
    EXPECT_EQ(log_start, 0);
    frames = 5;
    freeze_watch_tick(&w, frames, 0, &log_start);
    EXPECT_EQ(log_start, 1);
    EXPECT_EQ(run_stall(&w, &frames, 35), "R10 R30 M35");
    EXPECT_EQ(run_stall(&w, &frames, 9), ""); // short stalls report nothing
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(run_stall(&w, &frames, 12), "R10 M12");
    EXPECT_EQ(run_stall(&w, &frames, 40), ""); // the seventh report of the run is not written
}

TEST(freeze_watch, overlay_pauses_and_explicit_period_repeats)
{
    FreezeWatch w;
    freeze_watch_init(&w, 10, 0, 7);
    int log_start;
    for (int i = 0; i < 30; i++)
        EXPECT_EQ(freeze_watch_tick(&w, 7, 1, &log_start), FREEZE_NONE);

    freeze_watch_init(&w, 3, 1, 7);
    std::string seen;
    for (int i = 0; i < 10; i++)
        if (freeze_watch_tick(&w, 7, 0, &log_start) == FREEZE_REPORT_FULL)
            seen += std::to_string(w.stalled) + " ";
    EXPECT_EQ(seen, "3 6 9 ");
}

TEST(build_line, windows_11_product_name)
{
    static const struct {
        const char* in;
        unsigned long build;
        const char* out;
    } cases[] = {
        {"Windows 10 Pro", 22631, "Windows 11 Pro"},
        {"Windows 10 Pro", 19045, "Windows 10 Pro"},
        {"Windows Server 2022", 22631, "Windows Server 2022"},
    };
    for (const auto& c : cases) {
        char name[64];
        std::strcpy(name, c.in);
        report_fix_product_name(name, c.build);
        EXPECT_STREQ(name, c.out);
    }
}

TEST(build_line, one_line_with_every_field)
{
    StderrCapture err;
    log_build_info();
    const std::string line = err.take();
    EXPECT_EQ(line.rfind("[BUILD] zeph_recomp ", 0), 0u) << line;
    EXPECT_NE(line.find(", symbols "), std::string::npos) << line;
    EXPECT_NE(line.find(" logical CPUs | display "), std::string::npos) << line;
    EXPECT_EQ(line.substr(line.size() - 4), " GB\n") << line;
}
