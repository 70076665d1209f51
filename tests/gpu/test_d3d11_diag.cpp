// The back end's diagnostics: the watchdog's periods, the all-thread dump
// and the sampling profiler on a busy thread.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <string>

#include "runtime/gpu/gpu_d3d11_diag.h"
#include "tests/kit/test_guest.h"

namespace {

// Line every silent period; dumps on the 2nd and 4th silent period in a row,
// only after 1000 calls or 40 s, never more than twice.
TEST(D3d11Watchdog, PeriodsLinesAndDumps)
{
    struct Step {
        uint32_t calls, elapsed_ms;
        int result;
        uint32_t dump;
    };
    const Step steps[] = {
        {10, 3000, 0, 0},    // first period: calls seen for the first time
        {10, 6000, 1, 0},    // silent 1
        {10, 9000, 1, 0},    // silent 2: too early and too few calls
        {12, 12000, 0, 0},   // moved: run restarts
        {12, 15000, 1, 0},   // silent 1
        {12, 45000, 2, 1},   // silent 2 after 40 s: first dump
        {12, 48000, 1, 0},   // silent 3
        {12, 51000, 2, 2},   // silent 4: second dump
        {12, 54000, 1, 0},   // silent 5
        {12, 57000, 1, 0},   // silent 6: no third dump
        {2000, 60000, 0, 0}, // moved
        {2000, 63000, 1, 0},
    };
    GpuWatchdog w = {-1, 0, 0};
    for (size_t i = 0; i < sizeof steps / sizeof steps[0]; ++i) {
        uint32_t dump = 0;
        EXPECT_EQ(gpu_watchdog_period(&w, steps[i].calls, steps[i].elapsed_ms, &dump), steps[i].result) << i;
        EXPECT_EQ(dump, steps[i].dump) << i;
    }
    // Many calls: a dump is due before 40 s.
    GpuWatchdog busy = {-1, 0, 0};
    uint32_t dump = 0;
    gpu_watchdog_period(&busy, 1001, 3000, &dump);
    gpu_watchdog_period(&busy, 1001, 6000, &dump);
    EXPECT_EQ(gpu_watchdog_period(&busy, 1001, 9000, &dump), 2);
}

std::atomic<int> spin_stop;
DWORD WINAPI spin(void* out)
{
    *(DWORD*)out = GetCurrentThreadId();
    volatile uint64_t x = 0;
    while (!spin_stop.load())
        x = x + 1;
    return 0;
}

TEST(D3d11Dump, EveryOtherThreadGetsALine)
{
    spin_stop = 0;
    DWORD tid = 0;
    HANDLE h = CreateThread(nullptr, 0, spin, &tid, 0, nullptr);
    while (!tid)
        Sleep(1);
    StderrCapture err;
    gpu_dump_all_threads(1);
    const std::string log = err.take();
    spin_stop = 1;
    WaitForSingleObject(h, INFINITE);
    CloseHandle(h);
    EXPECT_NE(log.find("[FREEZE] dump 1: all threads (symbols "), std::string::npos) << log;
    const std::string line = "[FREEZE] tid " + std::to_string(tid) + ": ";
    const size_t at = log.find(line);
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_NE(log.find(" < ", at), std::string::npos) << log; // at least one frame
    EXPECT_EQ(log.find("[FREEZE] tid " + std::to_string(GetCurrentThreadId()) + ":"), std::string::npos);
}

TEST(D3d11Profiler, WatchesAndSamplesTheBusyThread)
{
    spin_stop = 0;
    DWORD tid = 0;
    HANDLE h = CreateThread(nullptr, 0, spin, &tid, 0, nullptr);
    while (!tid)
        Sleep(1);
    // Two seconds to pick the busiest thread, then four of sampling: enough
    // samples for its report line also on a loaded machine.
    char arg[] = "0-6";
    StderrCapture err;
    gpu_profiler_thread(arg);
    const std::string log = err.take();
    spin_stop = 1;
    WaitForSingleObject(h, INFINITE);
    CloseHandle(h);
    EXPECT_NE(log.find("[PROF] watching thread " + std::to_string(tid) + " cpu="), std::string::npos) << log;
    EXPECT_NE(log.find("[PROF] thread " + std::to_string(tid) + " samples="), std::string::npos) << log;
    EXPECT_NE(log.find("%"), std::string::npos) << log;
}

} // namespace
