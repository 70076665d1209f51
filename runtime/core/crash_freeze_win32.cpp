// The freeze watchdog and its report: when no frame has been presented for a
// while, the log gets the title's streaming state, the graphics library's
// device words, the NV2A registers and a stack for every thread.
#include <windows.h>

#include <tlhelp32.h>

#include <cstdio>
#include <cstring>

#include "runtime/core/core_services.h"
#include "runtime/core/crash.h"
#include "runtime/core/guest_mem.h"
#include "runtime/core/log.h"

enum : uint32_t {
    FREEZE_STREAMING_STATE = 0x593BA8, // 14 dwords
    FREEZE_DEVICE_VAR = 0x2930F8,
    FREEZE_DEVICE_EVENT = 0x294A64, // 6 dwords
    FREEZE_GUEST_LOW = 0x10001,
    FREEZE_GUEST_HIGH = 0x3FFFFFF,
    FREEZE_NV2A_BASE = 0xFD000000,
};
static const uint32_t FREEZE_NV2A_REGS[] = {0x100,  0x140,  0x400100, 0x400140, 0x400B10, 0x100410,
                                            0x3240, 0x3244, 0x800040, 0x800044, 0x600100, 0x600140};
static const uint32_t FREEZE_DEVICE_OFFSETS[] = {0x00,   0x24,   0x28,   0x2C,   0x30,  0x40,
                                                 0x15AC, 0x1DF8, 0x1960, 0x1FD8, 0x1964};

static uint64_t freeze_start_tick = 0;
static DWORD freeze_thread_id = 0;
static FreezeWatch freeze_watch;

static uint32_t freeze_nv2a(uint32_t offset, int* mapped)
{
    const CoreServices* h = &core_services;
    volatile uint32_t* p = h->nv2a_reg_ptr ? h->nv2a_reg_ptr(offset) : nullptr;
    *mapped = p != nullptr;
    return p ? *p : 0;
}

// A guest word behind a pointer: guest RAM, or an NV2A register when the
// pointer lies in the register window.
static uint32_t freeze_follow(uint32_t ptr, uint32_t offset)
{
    if (ptr >= FREEZE_NV2A_BASE) {
        int mapped;
        return freeze_nv2a(ptr - FREEZE_NV2A_BASE + offset, &mapped);
    }
    if (ptr >= FREEZE_GUEST_LOW && ptr <= FREEZE_GUEST_HIGH)
        return guest_ld32(ptr + offset);
    return 0;
}

void log_stall_report(int full)
{
    if (!guest_base)
        return;
    char line[512];
    size_t n = (size_t)std::snprintf(line, sizeof line, "[FREEZE] streaming 593BA8..593BDC:");
    for (uint32_t i = 0; i < 14; i++)
        n += (size_t)std::snprintf(line + n, sizeof line - n, " %08X", guest_ld32(FREEZE_STREAMING_STATE + 4 * i));
    report_print("%s\n", line);
    if (!full)
        return;
    const uint32_t dev = guest_ld32(FREEZE_DEVICE_VAR);
    const bool dev_ok = dev >= FREEZE_GUEST_LOW && dev <= FREEZE_GUEST_HIGH;
    uint32_t u = 0, v = 0, g1 = 0, g2 = 0;
    if (dev_ok) {
        u = guest_ld32(dev + 0x17BC);
        g1 = freeze_follow(u, 0x44);
        v = guest_ld32(dev + 0x4F8);
        g2 = freeze_follow(v, 0x324C);
    }
    report_print("[STALLD3D] dev=%08X dev+17BC=%08X dev+4F8=%08X GET(usr)=%08X GET(324C)=%08X\n", dev, u, v, g1, g2);
    uint32_t e[6];
    for (uint32_t i = 0; i < 6; i++)
        e[i] = guest_ld32(FREEZE_DEVICE_EVENT + 4 * i);
    report_print("[STALLD3D] KEVENT@294A64: %08X %08X %08X %08X %08X %08X\n", e[0], e[1], e[2], e[3], e[4], e[5]);
    n = (size_t)std::snprintf(line, sizeof line, "[STALLD3D] dev+00/24/28/2C/30/40/15AC/1DF8/1960/1FD8/1964:");
    for (uint32_t off : FREEZE_DEVICE_OFFSETS)
        n += (size_t)std::snprintf(line + n, sizeof line - n, " %08X", dev_ok ? guest_ld32(dev + off) : 0u);
    report_print("%s\n", line);
    n = (size_t)std::snprintf(line, sizeof line, "[STALLD3D] NV2A");
    for (uint32_t reg : FREEZE_NV2A_REGS) {
        int mapped;
        const uint32_t val = freeze_nv2a(reg, &mapped);
        n += (size_t)(mapped ? std::snprintf(line + n, sizeof line - n, " %X=%08X", reg, val)
                             : std::snprintf(line + n, sizeof line - n, " %X=n/a", reg));
        if (n >= sizeof line - 1)
            n = sizeof line - 2;
    }
    line[n++] = '\n';
    DWORD done;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), line, (DWORD)n, &done, nullptr);
}

static void freeze_thread_stacks(void)
{
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snap == INVALID_HANDLE_VALUE)
        return;
    const DWORD pid = GetCurrentProcessId(), self = GetCurrentThreadId(), reader = log_reader_thread_id();
    THREADENTRY32 te = {};
    te.dwSize = sizeof te;
    for (BOOL ok = Thread32First(snap, &te); ok; ok = Thread32Next(snap, &te)) {
        if (te.th32OwnerProcessID != pid || te.th32ThreadID == self || te.th32ThreadID == reader)
            continue;
        HANDLE t =
            OpenThread(THREAD_QUERY_INFORMATION | THREAD_GET_CONTEXT | THREAD_SUSPEND_RESUME, FALSE, te.th32ThreadID);
        if (!t)
            continue;
        if (SuspendThread(t) == (DWORD)-1) {
            CloseHandle(t);
            continue;
        }
        CONTEXT ctx = {};
        ctx.ContextFlags = CONTEXT_FULL;
        uint64_t addrs[24];
        int n = 0;
        if (GetThreadContext(t, &ctx))
            n = report_walk_stack(&ctx, addrs, 24);
        ResumeThread(t);
        CloseHandle(t);
        report_thread_stack_line("[FREEZE]", te.th32ThreadID, addrs, n);
        te.dwSize = sizeof te;
    }
    CloseHandle(snap);
}

void log_freeze_report(uint32_t seconds, uint32_t frames, int full)
{
    report_print("[FREEZE] no new frame for %u s (frames so far %u, %lu s since start)\n", seconds, frames,
                 (unsigned long)((GetTickCount64() - freeze_start_tick) / 1000));
    log_build_info();
    report_video_line("at the freeze");
    log_stall_report(full);
    freeze_thread_stacks();
    const CoreServices* h = &core_services;
    if (full) {
        if (h->swm_report)
            h->swm_report();
        std::fflush(stderr);
    }
    if (h->resume_token_report)
        h->resume_token_report();
    std::fflush(stderr);
    static const char END[] = "[FREEZE] end of report\n";
    DWORD done;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), END, sizeof END - 1, &done, nullptr);
    log_flush();
}

static uint32_t freeze_frames(void)
{
    const CoreServices* h = &core_services;
    return h->frame_count ? h->frame_count() : 0;
}

void freeze_watchdog_second(FreezeWatch* w)
{
    const uint32_t b = freeze_frames();
    const CoreServices* h = &core_services;
    int log_start = 0;
    const FreezeAction a = freeze_watch_tick(w, b, h->overlay_open && h->overlay_open(), &log_start);
    if (log_start)
        video_log_change("start");
    switch (a) {
    case FREEZE_REPORT:
        log_freeze_report(w->stalled, b, 0);
        break;
    case FREEZE_REPORT_FULL:
        log_freeze_report(w->stalled, b, 1);
        break;
    case FREEZE_MOVING_AGAIN:
        report_print("[FREEZE] frames are moving again after %u s\n", w->moved_after);
        break;
    case FREEZE_NONE:
        break;
    }
}

static DWORD WINAPI freeze_watchdog_thread(void*)
{
    for (;;) {
        Sleep(1000);
        freeze_watchdog_second(&freeze_watch);
    }
}

void freeze_watchdog_start(uint32_t seconds, int explicit_period)
{
    freeze_start_tick = GetTickCount64();
    if (seconds == 0)
        return;
    freeze_watch_init(&freeze_watch, seconds, explicit_period, freeze_frames());
    HANDLE t = CreateThread(nullptr, 0, freeze_watchdog_thread, nullptr, 0, &freeze_thread_id);
    if (t)
        CloseHandle(t);
}
