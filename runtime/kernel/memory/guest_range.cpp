// Checked guest ranges, see guest_range.h.
#include "runtime/kernel/memory/guest_range.h"

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "runtime/core/mlog.h"
#include "runtime/kernel/memory/memory_window.h"

MLOG_MODULE("");

static const uint64_t RAM_LOW = 0x10000; // the first 64 KB stay a null guard
static const uint64_t MIRROR_SPILL = 0x10000;

static std::atomic<const GuestRangeLayout*> s_layout{nullptr};

void guest_range_use_layout(const GuestRangeLayout* layout) { s_layout.store(layout); }

bool guest_range_windows_known(void) { return s_layout.load() != nullptr || guest_ram_view() != nullptr; }

struct WindowSpan {
    uint32_t kind;
    uint64_t lo, end;
};

static const WindowSpan FIXED[] = {
    {GUEST_WIN_CONTIG, MEMLAYOUT_CONTIG_BASE, (uint64_t)MEMLAYOUT_CONTIG_BASE + MEMLAYOUT_CONTIG_SIZE},
    {GUEST_WIN_NV2A, MEMLAYOUT_NV2A_BASE, (uint64_t)MEMLAYOUT_NV2A_BASE + MEMLAYOUT_NV2A_SIZE},
    {GUEST_WIN_MCPX, MEMLAYOUT_MCPX_BASE, (uint64_t)MEMLAYOUT_MCPX_BASE + MEMLAYOUT_MCPX_SIZE},
    {GUEST_WIN_FLASH, MEMLAYOUT_FLASH_BASE, (uint64_t)MEMLAYOUT_FLASH_BASE + MEMLAYOUT_FLASH_SIZE},
};

// End of RAM as placed: its size, plus the spill into mirror 1 while that
// mirror is mapped (host addresses run on there without a gap); 0 when absent.
static uint64_t ram_end_now(const GuestRangeLayout* l)
{
    if (l)
        return (l->present & GUEST_WIN_RAM) ? l->ram_end : 0;
    if (!guest_ram_view())
        return 0;
    return (uint64_t)guest_ram_size() + (memlayout_mirror_host(1) ? MIRROR_SPILL : 0);
}

static bool window_present(const GuestRangeLayout* l, const WindowSpan& w)
{
    if (l)
        return (l->present & w.kind) != 0;
    return guest_window_contains((guest_addr)w.lo) != 0;
}

static bool span_holds(uint64_t lo, uint64_t end, uint64_t a, uint64_t n)
{
    if (a < lo || a >= end)
        return false;
    return n <= end - a;
}

uint8_t* guest_range_host(guest_addr a, uint64_t n, GuestWindowSet allowed)
{
    const GuestRangeLayout* l = s_layout.load(std::memory_order_acquire);
    const uint64_t a64 = a;
    if ((allowed & GUEST_WIN_RAM) && a64 >= RAM_LOW && a64 < MEMLAYOUT_RAM_SIZE + MIRROR_SPILL) {
        const uint64_t end = ram_end_now(l);
        return end && span_holds(RAM_LOW, end, a64, n) ? guest_ptr(a) : nullptr;
    }
    for (const WindowSpan& w : FIXED) {
        if (!(allowed & w.kind) || a64 < w.lo || a64 >= w.end)
            continue;
        return span_holds(w.lo, w.end, a64, n) && window_present(l, w) ? guest_ptr(a) : nullptr;
    }
    return nullptr;
}

// ---- Reports ----------------------------------------------------------------

enum {
    REPORT_SLOTS = 64,
    REPORT_OVERFLOW_LINES = 32
};

struct ReportKind {
    const char* tag;
    const char* what;
};

static ReportKind s_kinds[REPORT_SLOTS];
static int s_kind_count;
static int s_overflow_lines;
static std::atomic<int> s_report_lock{0};

static void report_lock(void)
{
    while (s_report_lock.exchange(1, std::memory_order_acquire))
        ;
}

static void report_unlock(void) { s_report_lock.store(0, std::memory_order_release); }

// Whether (tag, what) is new; records it. Past the table's size a few more
// lines are let through, then all stay quiet.
static bool report_first(const char* tag, const char* what)
{
    for (int i = 0; i < s_kind_count; i++)
        if (!std::strcmp(s_kinds[i].tag, tag) && !std::strcmp(s_kinds[i].what, what))
            return false;
    if (s_kind_count < REPORT_SLOTS) {
        s_kinds[s_kind_count++] = ReportKind{tag, what};
        return true;
    }
    return s_overflow_lines++ < REPORT_OVERFLOW_LINES;
}

int guest_range_report(const char* tag, const char* what, guest_addr a, uint64_t n)
{
    report_lock();
    const bool first = report_first(tag, what);
    report_unlock();
    if (!first)
        return 0;
    LOG_INFO("%s %s at 0x%08X (+0x%" PRIX64 ") lies outside guest memory: skipped", tag, what, a, n);
    return 1;
}

void guest_range_reports_reset(void)
{
    report_lock();
    s_kind_count = 0;
    s_overflow_lines = 0;
    report_unlock();
}
