#include <windows.h>

#include "runtime/kernel/callpath/kernel_data.h"

uint32_t kernel_host_make_writable(void* host, uint32_t bytes)
{
    DWORD old = 0;
    if (bytes == 0 || !VirtualProtect(host, bytes, PAGE_READWRITE, &old))
        return 0;
    return old;
}

// 0 means the protection was never changed.
void kernel_host_restore_protection(void* host, uint32_t bytes, uint32_t old_protection)
{
    DWORD ignored = 0;
    if (bytes != 0 && old_protection != 0)
        VirtualProtect(host, bytes, old_protection, &ignored);
}
