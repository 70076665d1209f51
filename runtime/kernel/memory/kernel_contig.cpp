#include "runtime/kernel/memory/kernel_contig.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/core/mlog.h"
#include "runtime/core/switches.h"
#include "runtime/kernel/memory/kernel_heap.h"
#include "runtime/kernel/callpath/kernel_thunks.h"
#include "runtime/kernel/memory/memory_window.h"
#include "runtime/kernel/memory/xbe_image.h"

MLOG_MODULE("  [CONTIG] ");

// The page maps (80 KB) stay beside the state and are cleared in place.
static uint8_t contig_pages[CONTIG_PAGES];
static uint32_t contig_lengths[CONTIG_PAGES]; // block length at a block's first page

struct ContigState {
    uint32_t hint;
    uint32_t in_use;
    uint32_t peak;
    uint32_t high;
    uint32_t allocs;
    uint32_t frees;
    uint32_t refused_prints;
    uint32_t bad_frees;
    uint32_t events;
    uint32_t last_reported;
    uint32_t first_tick;
    int avoid_image = -1;
};
static ContigState s_contig;
static std::atomic<int> contig_lock_word{0};

static void contig_lock(void)
{
    int expected = 0;
    while (!contig_lock_word.compare_exchange_weak(expected, 1, std::memory_order_acquire)) {
        expected = 0;
        contig_host_yield();
    }
}

static void contig_unlock(void) { contig_lock_word.exchange(0, std::memory_order_release); }

// The allocator zero-fills what it hands out, so without the window it refuses.
static int contig_window_present(void) { return guest_window_contains(CONTIG_BASE); }

static uint64_t contig_round_up(uint64_t v, uint64_t a) { return (v + a - 1) / a * a; }

void contig_mark_pages(uint32_t first_page, uint32_t page_count)
{
    for (uint32_t p = first_page; p < first_page + page_count; p++)
        contig_pages[p] = 1;
    contig_lengths[first_page] = page_count;
    s_contig.in_use += page_count;
    if (s_contig.in_use > s_contig.peak)
        s_contig.peak = s_contig.in_use;
    const uint32_t end = (first_page + page_count) * 4096u;
    if (end > s_contig.high)
        s_contig.high = end;
    while (s_contig.hint < CONTIG_PAGES && contig_pages[s_contig.hint])
        s_contig.hint++;
}

void contig_report(const char* event, guest_addr address, uint32_t page_count)
{
    s_contig.events++;
    const uint32_t now = kernel_host_tick_ms();
    if (s_contig.events == 1)
        s_contig.first_tick = now;
    const uint32_t diff = s_contig.in_use > s_contig.last_reported ? s_contig.in_use - s_contig.last_reported
                                                                   : s_contig.last_reported - s_contig.in_use;
    if (s_contig.events <= 16 || diff >= 512 || s_contig.events % 1024 == 0) {
        LOG_INFO("t=%.1fs %s 0x%08X %u KB: in use %u KB, peak %u KB, high-water %u KB (allocs=%u frees=%u)",
                 (double)(now - s_contig.first_tick) / 1000.0, event, address, page_count * 4, s_contig.in_use * 4,
                 s_contig.peak * 4, s_contig.high / 1024, s_contig.allocs, s_contig.frees);
        fflush(stderr);
        s_contig.last_reported = s_contig.in_use;
    }
}

// Read on first use under the lock.
static int contig_avoid_image_on(void)
{
    if (s_contig.avoid_image < 0) {
        s_contig.avoid_image = switch_flag(SW_CONTIG_AVOID_IMAGE);
    }
    return s_contig.avoid_image;
}

static bool contig_usable(uint32_t page, bool avoid, uint32_t image_first, uint32_t image_end)
{
    if (contig_pages[page])
        return false;
    return !(avoid && page >= image_first && page < image_end);
}

static int64_t contig_search(uint32_t start, uint32_t limit, uint32_t n, uint32_t align_pages, bool avoid,
                             uint32_t image_first, uint32_t image_end)
{
    uint64_t m = contig_round_up(start, align_pages);
    while (m + n <= limit) {
        if (limit > CONTIG_LOW_16MB_PAGE && m < CONTIG_LOW_16MB_PAGE && m + n > CONTIG_LOW_15MB_PAGE) {
            // A block that starts below 16 MB must end by 15 MB when the
            // caller's range reaches above 16 MB.
            m = contig_round_up(CONTIG_LOW_16MB_PAGE, align_pages);
            continue;
        }
        uint64_t j = m;
        while (j < m + n && contig_usable((uint32_t)j, avoid, image_first, image_end))
            j++;
        if (j == m + n)
            return (int64_t)m;
        uint64_t k = j + 1;
        while (k < limit && !contig_usable((uint32_t)k, avoid, image_first, image_end))
            k++;
        m = contig_round_up(k, align_pages);
    }
    return -1;
}

guest_addr contig_alloc(uint32_t size, uint32_t alignment, uint32_t lowest, uint32_t highest)
{
    uint64_t align = alignment < 4096 ? 4096 : alignment;
    if (align & (align - 1)) {
        uint64_t a = 4096;
        while (a < align)
            a <<= 1;
        align = a > 0x80000000u ? 0x80000000u : a;
    }
    const uint32_t shown_size = size ? size : 1;
    const uint64_t n64 = ((uint64_t)shown_size + 4095) / 4096;
    uint64_t limit = ((uint64_t)highest + 1) / 4096;
    if (limit > CONTIG_ALLOC_LIMIT)
        limit = CONTIG_ALLOC_LIMIT;
    if (!contig_window_present())
        return 0;
    const uint32_t n = (uint32_t)n64;
    const uint32_t align_pages = (uint32_t)(align / 4096);

    contig_lock();
    uint64_t start = ((uint64_t)lowest + 4095) / 4096;
    if (start < s_contig.hint)
        start = s_contig.hint;
    const bool avoid = contig_avoid_image_on() != 0;
    const XbeLayout* layout = xbe_layout();
    const uint32_t image_first = layout->image_low / 4096;
    const uint32_t image_end = (uint32_t)(((uint64_t)layout->image_high + 4095) / 4096);

    int64_t found = -1;
    if (start < limit) {
        if (avoid)
            found = contig_search((uint32_t)start, (uint32_t)limit, n, align_pages, true, image_first, image_end);
        if (found < 0)
            found = contig_search((uint32_t)start, (uint32_t)limit, n, align_pages, false, 0, 0);
    }
    if (found < 0) {
        uint32_t best = 0, run = 0;
        for (uint32_t p = 0; p < CONTIG_ALLOC_LIMIT; p++) {
            run = contig_pages[p] ? 0 : run + 1;
            if (run > best)
                best = run;
        }
        LOG_INFO("arena exhausted (%u requested, align %u, phys 0x%08X..0x%08X; %u of %u KB in use, "
                 "largest free run %u KB)",
                 shown_size, (uint32_t)align, lowest, highest, s_contig.in_use * 4, CONTIG_ALLOC_LIMIT * 4, best * 4);
        fflush(stderr);
        contig_unlock();
        return 0;
    }
    const uint32_t m = (uint32_t)found;
    const guest_addr block = CONTIG_BASE + m * 4096u;
    contig_mark_pages(m, n);
    s_contig.allocs++;
    contig_report("alloc", block, n);
    contig_unlock();
    guest_fill(block, 0, (size_t)n * 4096);
    return block;
}

guest_addr contig_alloc_any(uint32_t size, uint32_t alignment) { return contig_alloc(size, alignment, 0, 0xFFFFFFFF); }

void contig_claim(guest_addr address, uint32_t size)
{
    if (address < CONTIG_BASE || size == 0)
        return;
    const uint64_t first = (address - CONTIG_BASE) / 4096;
    const uint64_t last = ((uint64_t)address - CONTIG_BASE + size - 1) / 4096;
    if (last >= CONTIG_PAGES)
        return;
    contig_lock();
    uint64_t p = first;
    while (p <= last) {
        if (contig_pages[p]) {
            p++;
            continue;
        }
        uint64_t q = p;
        while (q <= last && !contig_pages[q])
            q++;
        contig_mark_pages((uint32_t)p, (uint32_t)(q - p));
        s_contig.allocs++;
        contig_report("claim", CONTIG_BASE + (uint32_t)p * 4096u, (uint32_t)(q - p));
        p = q;
    }
    contig_unlock();
}

int contig_free(guest_addr address)
{
    if (address < CONTIG_BASE || address >= CONTIG_END)
        return 0;
    if (!heap_reclaim_enabled())
        return 1; // contiguous memory is then never given back
    const uint32_t page = (address - CONTIG_BASE) / 4096;
    contig_lock();
    if (address % 4096 == 0 && contig_lengths[page] != 0) {
        const uint32_t n = contig_lengths[page];
        for (uint32_t p = page; p < page + n && p < CONTIG_PAGES; p++)
            contig_pages[p] = 0;
        s_contig.in_use -= n;
        contig_lengths[page] = 0;
        if (page < s_contig.hint)
            s_contig.hint = page;
        s_contig.frees++;
        contig_report("free", address, n);
        contig_unlock();
        return 1;
    }
    contig_unlock();
    if (++s_contig.bad_frees <= 8) {
        LOG_WARN("free of 0x%08X: not the start of a block, ignored", address);
        fflush(stderr);
    }
    return 0;
}

uint32_t contig_block_remaining(guest_addr address)
{
    if (address < CONTIG_BASE || address >= CONTIG_END)
        return 0;
    const uint32_t page = (address - CONTIG_BASE) / 4096;
    uint32_t left = 0;
    contig_lock();
    if (contig_pages[page]) {
        int64_t p = page;
        while (p >= 0 && contig_lengths[p] == 0)
            p--;
        if (p >= 0) {
            const uint64_t end = ((uint64_t)p + contig_lengths[p]) * 4096;
            const uint64_t off = address - CONTIG_BASE;
            left = end > off ? (uint32_t)(end - off) : 0;
        }
    }
    contig_unlock();
    return left;
}

const uint8_t* contig_page_map(void) { return contig_pages; }
uint32_t contig_high_water(void) { return s_contig.high; }
uint32_t contig_pages_in_use(void) { return s_contig.in_use; }

uint32_t contig_refused_next(void) { return ++s_contig.refused_prints; }

void contig_reset_for_test(void)
{
    contig_lock();
    std::memset(contig_pages, 0, sizeof contig_pages);
    std::memset(contig_lengths, 0, sizeof contig_lengths);
    s_contig = ContigState{};
    contig_unlock();
}
