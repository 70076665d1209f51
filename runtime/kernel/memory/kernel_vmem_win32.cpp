#include <windows.h>

#include <cstdio>

#include "runtime/core/mlog.h"
#include "runtime/kernel/memory/kernel_vmem.h"

MLOG_MODULE("");

int guest_vmem(guest_addr start, guest_addr end)
{
    void* host = guest_ptr(start);
    const uint32_t bytes = end - start;
    if (VirtualAlloc(host, bytes, MEM_COMMIT, PAGE_READWRITE) != nullptr)
        return 1;
    LOG_ERROR("guest_vmem: failed to commit %p (%u bytes, error %lu)", host, bytes, GetLastError());
    return 0;
}
