#include <windows.h>

#include "runtime/kernel/hal/kernel_hal.h"

void kernel_hal_host_exit(uint32_t code) { ExitProcess(code); }

void kernel_hal_host_sleep(uint32_t ms) { Sleep(ms); }

uint64_t kernel_hal_host_system_time()
{
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    return (uint64_t)ft.dwHighDateTime << 32 | ft.dwLowDateTime;
}

void kernel_hal_host_counter(uint64_t* counter, uint64_t* frequency)
{
    LARGE_INTEGER c, f;
    QueryPerformanceCounter(&c);
    QueryPerformanceFrequency(&f);
    *counter = (uint64_t)c.QuadPart;
    *frequency = (uint64_t)f.QuadPart;
}

int kernel_host_debugger_present() { return IsDebuggerPresent() ? 1 : 0; }

void kernel_host_debug_break() { DebugBreak(); }
