// The watch specification, the pointer-chain walk and the exit watchdog's
// report: the parts that only read guest memory.
#include "runtime/kernel/diag/kernel_watch.h"

#include <cstdio>
#include <cstdlib>

#include "runtime/core/dispatch.h"
#include "runtime/core/guest_cpu.h"
#include "runtime/core/mlog.h"
#include "runtime/kernel/hal/kernel_hal.h"
#include "runtime/kernel/kernel_services.h"
#include "runtime/kernel/memory/memory_window.h"
#include "runtime/kernel/memory/xbe_image.h"

MLOG_MODULE("");
MLOG_MODULE_NAMED(mlog_watchdog, "[WATCHDOG] ");
MLOG_MODULE_NAMED(mlog_file, "  [FILE] ");

int watch_parse_spec(const char* text, WatchSpec* out)
{
    if (!text || !out)
        return 0;
    WatchSpec s = {};
    const char* p = text;
    while (*p == '[') {
        s.depth++;
        p++;
    }
    // A bare C integer: strtoul alone would also take a sign or spaces.
    if (*p < '0' || *p > '9')
        return 0;
    char* end = nullptr;
    s.start = (guest_addr)std::strtoul(p, &end, 0);
    if (end == p)
        return 0;
    p = end;
    while (*p == ']')
        p++;
    if (*p == '+') {
        if (p[1] < '0' || p[1] > '9')
            return 0;
        s.offset = (uint32_t)std::strtoul(p + 1, &end, 0);
        if (end == p + 1)
            return 0;
    }
    *out = s;
    return 1;
}

int watch_chain_resolve(const WatchSpec* spec, guest_addr* out)
{
    guest_addr cur = spec->start;
    for (uint32_t i = 0; i < spec->depth; i++) {
        if (!guest_window_contains(cur))
            return 0;
        cur = guest_ld32(cur);
        if (cur == 0)
            return 0;
    }
    const guest_addr target = cur + spec->offset;
    if (!guest_window_contains(target))
        return 0;
    *out = target;
    return 1;
}

// ---- Exit watchdog report ----------------------------------------------------------

// The main thread's register record, taken when the watchdog starts; read
// without synchronisation (a snapshot for the report).
extern const GuestCpuState* exit_watchdog_main;
// Defined in kernel_watch_win32.cpp.
void exit_watchdog_missing_counts(uint32_t* high, uint32_t* low);

enum : uint32_t {
    WATCHDOG_STACK_WORDS = 400,
    WATCHDOG_NV2A_USER_PUT = 0x800040,
    WATCHDOG_NV2A_USER_GET = 0x800044,
    WATCHDOG_PFIFO_PUT = 0x3240,
    WATCHDOG_PFIFO_GET = 0x3244,
    WATCHDOG_PFIFO_REF = 0x3248,
    WATCHDOG_PFIFO_SUBR = 0x324C,
};

void exit_watchdog_report(uint32_t seconds)
{
    const GuestCpuState* m = exit_watchdog_main ? exit_watchdog_main : guest_cpu();
    const uint32_t esp = m->esp;
    MLOG(mlog_watchdog, MLOG_INFO, "no exit after %us; guest esp=0x%08X", seconds, esp);
    LOG_INFO("  regs: eax=%08X ecx=%08X edx=%08X ebx=%08X esi=%08X edi=%08X", m->eax, m->ecx, m->edx, m->ebx, m->esi,
             m->edi);

    LOG_INFO("  icalls so far: %llu", (unsigned long long)icall_ring.total);
    MlogLine targets{};
    const uint32_t writes = icall_ring.writes;
    for (uint32_t i = 0; i < 16; i++)
        mlog_line_add(&targets, " %08X", icall_ring.target[(i + writes) & 15]);
    LOG_INFO("  recent ICALL targets:%s", targets.text);

    if (kernel_services.nv2a_peek_dump)
        kernel_services.nv2a_peek_dump("peek");

    if (guest_window_contains(MEMLAYOUT_NV2A_BASE)) {
        const guest_addr nv = MEMLAYOUT_NV2A_BASE;
        LOG_INFO("  NV2A USER  PUT=%08X GET=%08X", guest_ld32(nv + WATCHDOG_NV2A_USER_PUT),
                 guest_ld32(nv + WATCHDOG_NV2A_USER_GET));
        LOG_INFO("  NV2A PFIFO PUT=%08X GET=%08X REF=%08X SUBR=%08X", guest_ld32(nv + WATCHDOG_PFIFO_PUT),
                 guest_ld32(nv + WATCHDOG_PFIFO_GET), guest_ld32(nv + WATCHDOG_PFIFO_REF),
                 guest_ld32(nv + WATCHDOG_PFIFO_SUBR));
    }

    const XbeLayout* l = xbe_layout();
    if (esp != 0 && l && l->stack_size) {
        const uint64_t low = l->stack_base, high = (uint64_t)l->stack_base + l->stack_size - 16;
        for (uint32_t i = 0; i < WATCHDOG_STACK_WORDS; i++) {
            const uint64_t a = (uint64_t)esp + 4ull * i;
            if (a < low || a + 4 > high)
                break;
            LOG_INFO("    GS %08X %08X", (uint32_t)a, guest_ld32((guest_addr)a));
        }
    }
    std::fflush(stderr);

    uint32_t high_count = 0, low_count = 0;
    exit_watchdog_missing_counts(&high_count, &low_count);
    if (high_count + low_count != 0)
        MLOG(mlog_file, MLOG_WARN, "missing at watchdog: %u high, %u low", high_count, low_count);
    std::fflush(stderr);
}
