// The memory-manager exports over the contiguous arena: allocation, free,
// physical addresses, sizes, protection and statistics.
#include <cstdio>

#include "runtime/core/mlog.h"
#include "runtime/kernel/callpath/kernel_bridge.h"
#include "runtime/kernel/callpath/kernel_bridges_private.h"
#include "runtime/kernel/memory/kernel_contig.h"
#include "runtime/kernel/memory/kernel_heap.h"
#include "runtime/kernel/callpath/kernel_thunks.h"
#include "runtime/kernel/memory/xbe_image.h"

MLOG_MODULE("  [KERNEL] ");
MLOG_MODULE_NAMED(mlog_contig, "  [CONTIG] ");

enum : uint32_t {
    CONTIG_SELF_WORD_OFFSET = 0x40510, // from the toolkit region
    CONTIG_REFUSED_PRINTS = 8,
    CONTIG_STACK_WORDS = 35, // guest stack words after the arguments, in the refused line
    CONTIG_STATS_LENGTH = 0,
    CONTIG_STATS_TOTAL = 4,
    CONTIG_STATS_AVAILABLE = 8,
    CONTIG_AVAILABLE_CAP = 16384,
    CONTIG_AVAILABLE_STANDIN = 8192,
};

// The contiguous exports trace on half the kernel log budget.
static bool contig_within_half_budget(void) { return kernel_call_total() <= kernel_log_budget() / 2; }

guest_addr xbox_MmAllocateContiguousMemory(uint32_t size)
{
    const guest_addr block = contig_alloc_any(size, 4096);
    if (contig_within_half_budget())
        LOG_INFO("MmAllocateContiguousMemory: size=%u \xE2\x86\x92 Xbox VA 0x%08X", size, block);
    return block;
}

guest_addr xbox_MmAllocateContiguousMemoryEx(uint32_t size, uint32_t lowest, uint32_t highest, uint32_t alignment,
                                             uint32_t protect)
{
    // A range that admits about one placement is taken as given. It must lie
    // inside the window: the block is zeroed there.
    const uint64_t span = (uint64_t)highest - lowest + 1;
    if (lowest != 0 && highest >= lowest && (uint64_t)size + 4096 >= span &&
        (uint64_t)lowest + size <= CONTIG_END - CONTIG_BASE) {
        const guest_addr v = CONTIG_BASE + lowest;
        guest_fill(v, 0, size);
        contig_claim(v, size);
        if (contig_within_half_budget())
            LOG_INFO("MmAllocateContiguousMemoryEx: size=%u pinned phys 0x%08X -> Xbox VA 0x%08X (zeroed)", size,
                     lowest, v);
        return v;
    }
    if (alignment < 4096)
        alignment = 4096;
    if (highest < lowest)
        return 0;
    const guest_addr block = contig_alloc(size, alignment, lowest, highest);
    if (block == 0 && contig_refused_next() <= CONTIG_REFUSED_PRINTS) {
        MlogLine stack{};
        const guest_addr esp = guest_cpu()->esp;
        for (uint32_t i = 0; i < CONTIG_STACK_WORDS; i++)
            mlog_line_add(&stack, " %08X", guest_ld32(esp + 20 + 4 * i));
        MLOG(mlog_contig, MLOG_WARN,
             "refused: caller 0x%08X size=%u low=0x%08X high=0x%08X align=%u prot=0x%X stack:%s",
             kernel_thunk_saved_return(), size, lowest, highest, alignment, protect, stack.text);
        fflush(stderr);
    }
    if (contig_within_half_budget())
        LOG_INFO("MmAllocateContiguousMemoryEx: size=%u align=%u \xE2\x86\x92 Xbox VA 0x%08X", size, alignment, block);
    return block;
}

guest_addr contig_top_claim(uint32_t size, guest_addr out_pointer)
{
    if (size == 0xFFFFFFFF)
        size = CONTIG_TOP_CLAIM_DEFAULT;
    if (out_pointer != 0)
        guest_st32(out_pointer, 0);
    return CONTIG_END - size;
}

void contig_free_any(guest_addr address)
{
    if (!contig_free(address))
        xbox_HeapFree(address);
}

uint32_t contig_physical_address(guest_addr address)
{
    if (address >= CONTIG_BASE && address < CONTIG_END)
        return address - CONTIG_BASE;
    heap_mark_page(address);
    return address;
}

uint32_t contig_query_protect(guest_addr address)
{
    return address == 0 ? 0 : contig_host_query_protect(guest_ptr(address));
}

uint32_t contig_allocation_size(guest_addr address)
{
    const uint32_t n = contig_block_remaining(address);
    return n ? n : heap_block_remaining(address);
}

uint32_t contig_query_statistics(guest_addr record)
{
    if (record == 0)
        return KSTATUS_INVALID_PARAMETER;
    uint64_t bytes = 0;
    if (!contig_host_available_physical(&bytes))
        return KSTATUS_UNSUCCESSFUL;
    uint64_t pages = bytes / 4096;
    if (pages > CONTIG_AVAILABLE_CAP)
        pages = CONTIG_AVAILABLE_STANDIN;
    guest_fill(record, 0, CONTIG_STATS_SIZE);
    guest_st32(record + CONTIG_STATS_LENGTH, CONTIG_STATS_SIZE);
    guest_st32(record + CONTIG_STATS_TOTAL, CONTIG_PAGES);
    guest_st32(record + CONTIG_STATS_AVAILABLE, (uint32_t)pages);
    return KSTATUS_SUCCESS;
}

uint32_t contig_translate_protect(uint32_t protect)
{
    const uint32_t low = protect & 0xFF;
    switch (low) {
    case 0x01:
    case 0x02:
    case 0x08:
    case 0x10:
    case 0x20:
    case 0x40:
        return low;
    default:
        return 0x04;
    }
}

void contig_set_protect(guest_addr address, uint32_t size, uint32_t protect)
{
    contig_host_set_protect(address ? guest_ptr(address) : nullptr, size, contig_translate_protect(protect));
}

guest_addr contig_self_pointing_word(void)
{
    const guest_addr toolkit = xbe_layout()->toolkit;
    if (toolkit == 0)
        return 0; // no title image placed
    const guest_addr word = toolkit + CONTIG_SELF_WORD_OFFSET;
    guest_st32(word, word);
    return word;
}

void contig_bridge_self_word() { kernel_result(contig_self_pointing_word()); }
void contig_bridge_MmAllocateContiguousMemory() { kernel_result(xbox_MmAllocateContiguousMemory(bridge_arg32(0))); }

void contig_bridge_MmAllocateContiguousMemoryEx()
{
    kernel_result(xbox_MmAllocateContiguousMemoryEx(bridge_arg32(0), bridge_arg32(1), bridge_arg32(2), bridge_arg32(3),
                                                    bridge_arg32(4)));
}

void contig_bridge_top_claim() { kernel_result(contig_top_claim(bridge_arg32(0), bridge_arg32(1))); }

void contig_bridge_free()
{
    contig_free_any(bridge_arg32(0));
    kernel_result(0);
}

void contig_bridge_physical_address() { kernel_result(contig_physical_address(bridge_arg32(0))); }
void contig_bridge_return_one() { kernel_result(1); }
void contig_bridge_nop3() { kernel_result(0); }
void contig_bridge_nop2() { kernel_result(0); }
void contig_bridge_query_protect() { kernel_result(contig_query_protect(bridge_arg32(0))); }
void contig_bridge_allocation_size() { kernel_result(contig_allocation_size(bridge_arg32(0))); }
void contig_bridge_statistics() { kernel_result(contig_query_statistics(bridge_arg32(0))); }

void contig_bridge_set_protect()
{
    contig_set_protect(bridge_arg32(0), bridge_arg32(1), bridge_arg32(2));
    kernel_result(0);
}
