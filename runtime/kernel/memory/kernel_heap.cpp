#include "runtime/kernel/memory/kernel_heap.h"

#include <cstdio>
#include <cstring>

#include "runtime/core/mlog.h"
#include "runtime/core/switches.h"
#include "runtime/kernel/callpath/kernel_bridge.h"
#include "runtime/kernel/callpath/kernel_thunks.h"
#include "runtime/kernel/memory/xbe_image.h"

MLOG_MODULE("  [HEAP] ");

struct HeapEntry {
    uint32_t address;
    uint32_t size; // 0: empty entry left by a merge
    uint8_t free;
};

// The table and the page map stay beside the state: the table (1 MB) is
// empty once count is 0, the page map is cleared in place.
static HeapEntry heap_table[HEAP_TABLE_MAX];
static uint8_t heap_pages[HEAP_PAGE_COUNT];

struct HeapState {
    uint32_t count;
    guest_addr next; // bump top; 0 until first use
    int reclaim = -1;
    int bumps;
    int frees;
    int matched;
    int histogram_done;
    uint32_t stack_count;
};
static HeapState s_heap;

static uint64_t heap_round_up(uint64_t v, uint64_t a) { return (v + a - 1) / a * a; }

int heap_reclaim_enabled(void)
{
    if (s_heap.reclaim < 0) {
        s_heap.reclaim = switch_flag(SW_HEAP_RECLAIM) ? 1 : 0;
    }
    return s_heap.reclaim;
}

static guest_addr heap_start(void) { return xbe_layout()->heap_start; }

// Inserts a free entry at position p: reuses p when it is an empty entry,
// else shifts the entries from p up by one. False when the table is full.
static bool heap_insert(uint32_t p, uint32_t address, uint32_t size)
{
    if (p >= s_heap.count || heap_table[p].size != 0) {
        if (s_heap.count >= HEAP_TABLE_MAX)
            return false;
        if (p > s_heap.count)
            p = s_heap.count;
        std::memmove(&heap_table[p + 1], &heap_table[p], (s_heap.count - p) * sizeof(HeapEntry));
        s_heap.count++;
    }
    heap_table[p] = HeapEntry{address, size, 1};
    return true;
}

static guest_addr heap_reuse_reclaim(uint32_t size, uint32_t alignment)
{
    for (uint32_t i = 0; i < s_heap.count; i++) {
        const HeapEntry e = heap_table[i];
        if (!e.free || e.size == 0 || e.size < size)
            continue;
        const uint64_t start = heap_round_up(e.address, alignment);
        const uint64_t entry_end = (uint64_t)e.address + e.size;
        if (start + size > entry_end)
            continue;
        uint32_t chosen = i;
        if (start > e.address) {
            if (!heap_insert(i, e.address, (uint32_t)(start - e.address)))
                continue;
            chosen = i + 1;
        }
        heap_table[chosen].address = (uint32_t)start;
        heap_table[chosen].size = size;
        heap_table[chosen].free = 0;
        const uint32_t tail = (uint32_t)(entry_end - start - size);
        if (tail && !heap_insert(chosen + 1, (uint32_t)(start + size), tail))
            heap_table[chosen].size += tail; // no room to record the tail
        guest_fill((guest_addr)start, 0, heap_table[chosen].size);
        return (guest_addr)start;
    }
    return 0;
}

static guest_addr heap_reuse_whole(uint32_t size, uint32_t alignment)
{
    for (uint32_t i = 0; i < s_heap.count; i++) {
        HeapEntry& e = heap_table[i];
        if (e.free && e.size != 0 && e.size >= size && e.address % alignment == 0) {
            e.free = 0;
            guest_fill(e.address, 0, size);
            return e.address;
        }
    }
    return 0;
}

// Once per run: which block sizes hold the heap when it runs out.
static void heap_print_histogram(void)
{
    static struct {
        uint32_t size;
        int count;
    } histo[HEAP_HISTO_MAX];
    int kinds = 0;
    for (uint32_t i = 0; i < s_heap.count; i++) {
        const HeapEntry& e = heap_table[i];
        if (e.free || e.size == 0)
            continue;
        int k = 0;
        while (k < kinds && histo[k].size != e.size)
            k++;
        if (k == kinds) {
            if (kinds == HEAP_HISTO_MAX)
                continue;
            histo[kinds].size = e.size;
            histo[kinds].count = 0;
            kinds++;
        }
        histo[k].count++;
    }
    for (int k = 0; k < kinds; k++) {
        const uint64_t bytes = (uint64_t)histo[k].count * histo[k].size;
        if (bytes >= 0x100000)
            LOG_INFO("%d live blocks of %u bytes (%u KB)", histo[k].count, histo[k].size, (uint32_t)(bytes / 1024));
    }
    fflush(stderr);
}

guest_addr xbox_HeapAlloc(uint32_t size, uint32_t alignment)
{
    const guest_addr h = heap_start();
    if (h == 0 || h >= HEAP_RAM_END)
        return 0; // no title image placed: there is no heap
    if (s_heap.next == 0)
        s_heap.next = h;
    if (alignment < 4)
        alignment = 4;
    if (size < 16)
        size = 16;
    const int reclaim = heap_reclaim_enabled();
    if (reclaim) {
        if (size > 0xFFFFFFF0u)
            return 0;
        size = (size + 15) & ~15u;
    }

    const guest_addr reused = reclaim ? heap_reuse_reclaim(size, alignment) : heap_reuse_whole(size, alignment);
    if (reused)
        return reused;

    const uint64_t start = heap_round_up(s_heap.next, alignment);
    const uint64_t end = start + size;
    if (end > HEAP_RAM_END) {
        MLOG(mlog_untagged, MLOG_WARN, "xbox_HeapAlloc: out of memory (requested %u, used %u/%u)", size,
             s_heap.next - h, HEAP_RAM_END - h);
        if (!s_heap.histogram_done) {
            s_heap.histogram_done = 1;
            heap_print_histogram();
        }
        return 0;
    }
    s_heap.next = (guest_addr)end;
    guest_fill((guest_addr)start, 0, size);
    if (s_heap.count < HEAP_TABLE_MAX)
        heap_table[s_heap.count++] = HeapEntry{(uint32_t)start, size, 0};
    s_heap.bumps++;
    if (s_heap.bumps <= 32 || s_heap.bumps % 512 == 0) {
        LOG_INFO("#%d: size=%u align=%u \xE2\x86\x92 0x%08X..0x%08X (used %u/%u)", s_heap.bumps, size, alignment,
                 (uint32_t)start, (uint32_t)end, (uint32_t)end - h, HEAP_RAM_END - h);
        fflush(stderr);
    }
    return (guest_addr)start;
}

guest_addr guest_alloc(uint32_t size, uint32_t alignment)
{
    heap_lock_exclusive();
    const guest_addr a = xbox_HeapAlloc(size, alignment);
    heap_unlock_exclusive();
    return a;
}

// Nearest entry before/after i that is not empty (with reclaim off, simply
// the adjacent entry); -1 when there is none.
static int64_t heap_neighbour(uint32_t i, int step, bool skip_empty)
{
    int64_t j = (int64_t)i + step;
    while (j >= 0 && j < (int64_t)s_heap.count) {
        if (!skip_empty || heap_table[j].size != 0)
            return j;
        j += step;
    }
    return -1;
}

// Clears the page-map bytes of a free block, keeping a first or last page
// that an in-use neighbour still shares.
static void heap_clear_pages(uint32_t index)
{
    const HeapEntry& e = heap_table[index];
    if (e.size == 0)
        return;
    uint64_t first = e.address / 4096;
    uint64_t last = ((uint64_t)e.address + e.size - 1) / 4096;
    const int64_t prev = heap_neighbour(index, -1, true);
    const int64_t next = heap_neighbour(index, +1, true);
    if (prev >= 0 && !heap_table[prev].free &&
        ((uint64_t)heap_table[prev].address + heap_table[prev].size - 1) / 4096 == first)
        first++;
    if (next >= 0 && !heap_table[next].free && heap_table[next].address / 4096 == last) {
        if (last == 0)
            return;
        last--;
    }
    for (uint64_t p = first; p <= last && p < HEAP_PAGE_COUNT; p++)
        heap_pages[p] = 0;
}

void xbox_HeapFree(guest_addr address)
{
    if (address == 0)
        return;
    heap_lock_exclusive();
    s_heap.frees++;
    if (s_heap.frees <= 8)
        LOG_INFO("free #%d va=0x%08X blocks=%d", s_heap.frees, address, (int)s_heap.count);
    uint32_t i = 0;
    while (i < s_heap.count && !(heap_table[i].free == 0 && heap_table[i].address == address && heap_table[i].size))
        i++;
    if (i == s_heap.count) {
        heap_unlock_exclusive();
        return;
    }
    heap_table[i].free = 1;
    s_heap.matched++;
    if (s_heap.matched % 512 == 0)
        LOG_INFO("frees=%d matched=%d blocks=%d", s_heap.frees, s_heap.matched, (int)s_heap.count);

    const bool skip = heap_reclaim_enabled() != 0;
    uint32_t merged = i;
    const int64_t next = heap_neighbour(i, +1, skip);
    if (next >= 0) {
        HeapEntry& n = heap_table[next];
        if (n.free && n.size && n.address == (uint64_t)heap_table[i].address + heap_table[i].size) {
            heap_table[i].size += n.size;
            n = HeapEntry{0, 0, 1};
        }
    }
    const int64_t prev = heap_neighbour(i, -1, skip);
    if (prev >= 0) {
        HeapEntry& p = heap_table[prev];
        if (p.free && p.size && (uint64_t)p.address + p.size == heap_table[i].address) {
            p.size += heap_table[i].size;
            heap_table[i] = HeapEntry{0, 0, 1};
            merged = (uint32_t)prev;
        }
    }
    heap_clear_pages(merged);
    heap_unlock_exclusive();
}

uint32_t heap_block_remaining(guest_addr address)
{
    uint32_t left = 0;
    heap_lock_shared();
    for (uint32_t i = 0; i < s_heap.count; i++) {
        const HeapEntry& e = heap_table[i];
        if (!e.free && e.size && address >= e.address && (uint64_t)address < (uint64_t)e.address + e.size) {
            left = (uint32_t)((uint64_t)e.address + e.size - address);
            break;
        }
    }
    heap_unlock_shared();
    return left;
}

void heap_mark_page(guest_addr address)
{
    const guest_addr h = heap_start();
    if (h != 0 && address >= h && address < HEAP_RAM_END)
        heap_pages[address / 4096] = 1;
}

const uint8_t* heap_page_map(void) { return heap_pages; }

guest_addr guest_stack_alloc(void)
{
    if (s_heap.stack_count >= HEAP_STACK_MAX)
        return 0;
    const guest_addr block = guest_alloc(HEAP_STACK_SIZE, 4096);
    if (block == 0)
        return 0;
    s_heap.stack_count++;
    return block + HEAP_STACK_TOP;
}

void guest_stack_free(guest_addr stack_top)
{
    if (stack_top == 0)
        return;
    xbox_HeapFree(stack_top - HEAP_STACK_TOP);
    if (s_heap.stack_count > 0)
        s_heap.stack_count--;
}

guest_addr heap_top(void) { return s_heap.next; }
uint32_t heap_table_count(void) { return s_heap.count; }

HeapBlockInfo heap_table_entry(uint32_t index)
{
    if (index >= s_heap.count)
        return HeapBlockInfo{0, 0, 0};
    return HeapBlockInfo{heap_table[index].address, heap_table[index].size, heap_table[index].free};
}

uint32_t heap_stacks_out(void) { return s_heap.stack_count; }

void heap_reset_for_test(void)
{
    heap_lock_exclusive();
    std::memset(heap_pages, 0, sizeof heap_pages);
    s_heap = HeapState{};
    heap_unlock_exclusive();
}

void heap_set_reclaim_for_test(int on) { s_heap.reclaim = on ? 1 : 0; }
