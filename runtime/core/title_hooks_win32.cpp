// Host services of the title hooks: sleeping, yielding, clocks, the trigger
// file test and the guest-memory dump files.
#include <windows.h>

#include <cstdio>

#include "runtime/core/title_hooks.h"

void title_hooks_host_sleep(uint32_t ms) { Sleep(ms); }
void title_hooks_host_yield() { SwitchToThread(); }
uint32_t title_hooks_host_ticks_ms() { return GetTickCount(); }

uint64_t title_hooks_host_now_us()
{
    static LARGE_INTEGER freq;
    if (!freq.QuadPart)
        QueryPerformanceFrequency(&freq);
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return (uint64_t)now.QuadPart / (uint64_t)freq.QuadPart * 1000000u +
           (uint64_t)now.QuadPart % (uint64_t)freq.QuadPart * 1000000u / (uint64_t)freq.QuadPart;
}

int title_hooks_host_file_exists(const char* path)
{
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES ? 1 : 0;
}

int title_hooks_host_dump(const char* path, guest_addr a, uint32_t n)
{
    HANDLE f = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return 0;
    DWORD written = 0;
    const BOOL ok = WriteFile(f, guest_ptr(a), n, &written, nullptr);
    CloseHandle(f);
    return ok && written == n ? 1 : 0;
}
