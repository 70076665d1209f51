#include <windows.h>

#include "runtime/kernel/memory/kernel_contig.h"

void contig_host_yield(void) { SwitchToThread(); }

uint32_t contig_host_query_protect(const void* host)
{
    MEMORY_BASIC_INFORMATION info;
    if (VirtualQuery(host, &info, sizeof info) != sizeof info)
        return 1;
    return info.Protect;
}

void contig_host_set_protect(void* host, uint32_t size, uint32_t protect)
{
    DWORD old = 0;
    VirtualProtect(host, size, protect, &old);
}

int contig_host_available_physical(uint64_t* bytes)
{
    MEMORYSTATUSEX status;
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status))
        return 0;
    *bytes = status.ullAvailPhys;
    return 1;
}
