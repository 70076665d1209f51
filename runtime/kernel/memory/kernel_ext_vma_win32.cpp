// The extended tracker's host side: one no-access reservation over the free
// host run above the RAM mirrors, made when the memory window has left that
// range free, and released at shutdown.
#include <windows.h>

#include "runtime/core/mlog.h"
#include "runtime/core/switches.h"
#include "runtime/kernel/memory/kernel_ext_vma.h"
#include "runtime/kernel/memory/memory_window.h"

MLOG_MODULE("  ");

static const uint64_t EV_USER_END = 0x7FFE0000ull;
static void* ev_reservation;

void ext_vma_start(void)
{
    if (ext_vma_enabled() || !switch_flag(SW_EXT_VMA))
        return;
    uint8_t* const g = guest_memory_base();
    const uint64_t ram = guest_ram_size();
    const uint64_t lo = (uint64_t)(MEMLAYOUT_MIRROR_COUNT + 1) * ram;
    if (!g)
        return;
    if (lo >= EV_USER_END) {
        LOG_INFO("Extended VMA: the mirrors reach 0x%llX, past user space; nothing above them to track",
                 (unsigned long long)lo);
        return;
    }
    // The free host run from the mirrors' end, up to the end of user space.
    uint64_t hi = lo;
    while (hi < EV_USER_END) {
        MEMORY_BASIC_INFORMATION mbi;
        if (!VirtualQuery(g + hi, &mbi, sizeof mbi) || mbi.State != MEM_FREE)
            break;
        hi = (uint64_t)((uint8_t*)mbi.BaseAddress + mbi.RegionSize - g);
    }
    if (hi > EV_USER_END)
        hi = EV_USER_END;
    const uint64_t size = (hi - lo) & ~0xFFFFull;
    ev_reservation = size ? VirtualAlloc(g + lo, (size_t)size, MEM_RESERVE, PAGE_NOACCESS) : nullptr;
    if (!ev_reservation) {
        LOG_INFO("Extended VMA: could not reserve host memory at %p (error %lu); the tracker stays off",
                 (void*)(g + lo), (unsigned long)GetLastError());
        return;
    }
    if (!ext_vma_begin((uint32_t)ram, (uint32_t)lo, (uint32_t)(lo + size))) {
        VirtualFree(ev_reservation, 0, MEM_RELEASE);
        ev_reservation = nullptr;
        LOG_INFO("Extended VMA: out of memory for the page table");
        return;
    }
    LOG_INFO("Extended VMA: reserved %u MB at %p, guest 0x%08X..0x%08X%s", (unsigned)(size >> 20), ev_reservation,
             (unsigned)lo, (unsigned)(lo + size),
             lo + size < EV_USER_END ? " (the host has something above that)" : "");
}

void ext_vma_shutdown(void)
{
    ext_vma_end();
    if (ev_reservation)
        VirtualFree(ev_reservation, 0, MEM_RELEASE);
    ev_reservation = nullptr;
}
