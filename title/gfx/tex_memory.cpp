#include "title/gfx/tex_memory.h"

#include "runtime/core/insn_helpers.h"

namespace {

uint32_t align_up(uint32_t x, uint32_t a) { return (x + a - 1) & ~(a - 1); }
uint32_t align_down(uint32_t x, uint32_t a) { return x & ~(a - 1); }

struct Table {
    guest_addr at;
    uint32_t word(uint32_t off) const { return guest_ld32(at + off); }
    void set(uint32_t off, uint32_t v) const { guest_st32(at + off, v); }
    bool upward() const { return word(TEX_TABLE_UPWARD) != 0; }
    guest_addr record(uint32_t index) const { return word(TEX_TABLE_RECORDS_WORD) + TEX_BLOCK_BYTES * index; }
    // The compaction list lies beside start: below it upward, above it downward.
    guest_addr list() const
    {
        const uint32_t start = word(TEX_TABLE_START);
        return upward() ? start - 2 * word(TEX_TABLE_COUNT_WORD) : start;
    }
    // Unsigned, as the title computes it: a cursor beyond usable wraps.
    uint32_t free_bytes() const
    {
        const uint32_t cursor = word(TEX_TABLE_CURSOR), start = word(TEX_TABLE_START);
        const uint32_t taken = upward() ? cursor - start : start - cursor;
        return word(TEX_TABLE_USABLE) - word(TEX_TABLE_RESERVED) - taken;
    }
    // The record of a handle, or 0 for handle 0 and handles past the table.
    guest_addr handle_record(uint32_t handle) const
    {
        if (handle == 0 || handle - 1 >= word(TEX_TABLE_COUNT_WORD))
            return 0;
        return record(handle - 1);
    }
};

// Overlap-safe byte move in guest memory: backwards when moving up over itself.
void guest_move(guest_addr dst, guest_addr src, uint32_t n)
{
    if (dst == src || n == 0)
        return;
    if (dst > src && dst - src < n) {
        for (uint32_t i = n; i-- > 0;)
            guest_st8(dst + i, guest_ld8(src + i));
    } else {
        for (uint32_t i = 0; i < n; i++)
            guest_st8(dst + i, guest_ld8(src + i));
    }
}

uint32_t table_alloc_aligned(const Table& t, uint32_t size, uint32_t alignment)
{
    // The margin refuses even a block that would fit exactly; in 64 bits, so
    // that a huge size cannot wrap past the check.
    if ((uint64_t)t.free_bytes() <= (uint64_t)size + alignment)
        return 0;
    const uint32_t count = t.word(TEX_TABLE_COUNT_WORD);
    uint32_t index = 0;
    while (index < count && guest_ld32(t.record(index) + TEX_BLOCK_SIZE) != 0)
        index++;
    if (index == count)
        return 0;
    const guest_addr rec = t.record(index);
    guest_st32(rec + TEX_BLOCK_ZERO, 0);
    guest_st32(rec + TEX_BLOCK_SIZE, size);
    guest_st32(rec + TEX_BLOCK_ALIGNMENT, t.word(TEX_TABLE_ALIGNMENT));
    const uint32_t cursor = t.word(TEX_TABLE_CURSOR);
    guest_addr address;
    if (t.upward()) {
        address = align_up(cursor, alignment);
        t.set(TEX_TABLE_CURSOR, address + size);
    } else {
        address = align_down(cursor - size, alignment);
        t.set(TEX_TABLE_CURSOR, address);
    }
    guest_st32(rec + TEX_BLOCK_ADDRESS, address);
    t.set(TEX_TABLE_USED, t.word(TEX_TABLE_USED) + size);
    return index + 1;
}

uint32_t table_alloc(const Table& t, uint32_t size)
{
    return table_alloc_aligned(t, size, t.word(TEX_TABLE_ALIGNMENT));
}

uint32_t table_update(const Table& t)
{
    const bool up = t.upward();
    const uint32_t count = t.word(TEX_TABLE_COUNT_WORD), start = t.word(TEX_TABLE_START);
    const guest_addr list = t.list();
    uint32_t n = 0;
    for (uint32_t i = 0; i < count; i++)
        if (guest_ld32(t.record(i) + TEX_BLOCK_SIZE) != 0)
            guest_st16(list + 2 * n++, (uint16_t)i);
    if (n == 0) {
        t.set(TEX_TABLE_CURSOR, start);
        return start;
    }
    auto address_of = [&](uint32_t k) { return guest_ld32(t.record(guest_ld16(list + 2 * k)) + TEX_BLOCK_ADDRESS); };
    // A stable bubble sort by address, in the direction the blocks grow.
    for (uint32_t pass = n - 1; pass > 0; pass--) {
        for (uint32_t k = 0; k < pass; k++) {
            const uint32_t a = address_of(k), b = address_of(k + 1);
            if (up ? a > b : a < b) {
                const uint16_t x = guest_ld16(list + 2 * k);
                guest_st16(list + 2 * k, guest_ld16(list + 2 * k + 2));
                guest_st16(list + 2 * k + 2, x);
            }
        }
    }
    guest_addr prev_addr = 0;
    uint32_t prev_size = 0;
    for (uint32_t k = 0; k < n; k++) {
        const guest_addr rec = t.record(guest_ld16(list + 2 * k));
        const guest_addr old = guest_ld32(rec + TEX_BLOCK_ADDRESS);
        const uint32_t size = guest_ld32(rec + TEX_BLOCK_SIZE);
        const uint32_t align = guest_ld32(rec + TEX_BLOCK_ALIGNMENT);
        guest_addr moved;
        if (up)
            moved = align_up(k == 0 ? start : prev_addr + prev_size, align);
        else
            moved = align_down((k == 0 ? start : prev_addr) - size, align);
        if (moved != old) {
            guest_move(moved, old, size);
            guest_st32(rec + TEX_BLOCK_ADDRESS, moved);
        }
        prev_addr = moved;
        prev_size = size;
    }
    const uint32_t cursor = up ? prev_addr + prev_size : prev_addr;
    t.set(TEX_TABLE_CURSOR, cursor);
    return cursor;
}

uint32_t table_alloc_compacting(const Table& t, uint32_t size)
{
    const uint32_t handle = table_alloc(t, size);
    if (handle != 0)
        return handle;
    table_update(t);
    return table_alloc(t, size);
}

guest_addr table_get(const Table& t, uint32_t handle)
{
    const guest_addr rec = t.handle_record(handle);
    return rec == 0 ? 0 : guest_ld32(rec + TEX_BLOCK_ADDRESS);
}

uint32_t table_free(const Table& t, uint32_t handle)
{
    const guest_addr rec = t.handle_record(handle);
    if (rec == 0)
        return 0;
    const uint32_t size = guest_ld32(rec + TEX_BLOCK_SIZE);
    if (size == 0)
        return 0;
    guest_lock_add32(t.at + TEX_TABLE_USED, 0u - size);
    guest_st32(rec + TEX_BLOCK_SIZE, 0);
    guest_st32(rec + TEX_BLOCK_ADDRESS, 0);
    return 1;
}

guest_addr table_reserve(const Table& t, uint32_t size)
{
    const uint32_t asize = align_up(size, t.word(TEX_TABLE_ALIGNMENT));
    if (asize < size || t.free_bytes() < asize)
        return 0; // rounding wrapped, or no room; an exact fit succeeds
    const uint32_t start = t.word(TEX_TABLE_START), usable = t.word(TEX_TABLE_USABLE);
    const uint32_t reserved = t.word(TEX_TABLE_RESERVED);
    const guest_addr address = t.upward() ? start + usable - reserved - asize : start - usable + reserved;
    t.set(TEX_TABLE_RESERVED, reserved + asize);
    return address;
}

uint32_t table_init(const Table& t, guest_addr records, uint32_t count, guest_addr base, uint32_t size,
                    uint32_t alignment, uint32_t upward)
{
    for (uint32_t i = 0; i < count * TEX_BLOCK_BYTES; i += 4)
        guest_st32(records + i, 0);
    t.set(TEX_TABLE_COUNT_WORD, count);
    t.set(TEX_TABLE_USABLE, size - 2 * count);
    t.set(TEX_TABLE_RECORDS_WORD, records);
    t.set(TEX_TABLE_UPWARD, upward);
    t.set(TEX_TABLE_ALIGNMENT, alignment);
    t.set(TEX_TABLE_USED, 0);
    t.set(TEX_TABLE_RESERVED, 0);
    const uint32_t start =
        upward ? align_up(base + 2 * count, alignment) : align_down(base + size - 2 * count, alignment);
    t.set(TEX_TABLE_START, start);
    t.set(TEX_TABLE_CURSOR, start);
    return start;
}

const Table TITLE_TABLE{TEX_MEMORY_TABLE};

} // namespace

GUEST_FUNCTION(tex_table_init)
{
    const Table t{guest_arg32(0)};
    const guest_addr records = guest_arg32(1);
    const uint32_t count = guest_arg32(2);
    const guest_addr base = guest_arg32(3);
    const uint32_t size = guest_arg32(4), alignment = guest_arg32(5), upward = guest_arg32(6);
    guest_cpu()->eax = table_init(t, records, count, base, size, alignment, upward);
}

GUEST_FUNCTION(tex_table_alloc_aligned)
{
    const Table t{guest_arg32(0)};
    const uint32_t size = guest_arg32(1), alignment = guest_arg32(2);
    guest_cpu()->eax = table_alloc_aligned(t, size, alignment);
}

GUEST_FUNCTION(tex_table_alloc)
{
    const Table t{guest_arg32(0)};
    const uint32_t size = guest_arg32(1);
    guest_cpu()->eax = table_alloc(t, size);
}

GUEST_FUNCTION(tex_table_alloc_compacting)
{
    const Table t{guest_arg32(0)};
    const uint32_t size = guest_arg32(1);
    guest_cpu()->eax = table_alloc_compacting(t, size);
}

GUEST_FUNCTION(tex_table_get)
{
    const Table t{guest_arg32(0)};
    const uint32_t handle = guest_arg32(1);
    guest_cpu()->eax = table_get(t, handle);
}

GUEST_FUNCTION(tex_table_free)
{
    const Table t{guest_arg32(0)};
    const uint32_t handle = guest_arg32(1);
    guest_cpu()->eax = table_free(t, handle);
}

GUEST_FUNCTION(tex_table_update)
{
    const Table t{guest_arg32(0)};
    guest_cpu()->eax = table_update(t);
}

GUEST_FUNCTION(tex_table_reserve)
{
    const Table t{guest_arg32(0)};
    const uint32_t size = guest_arg32(1);
    guest_cpu()->eax = table_reserve(t, size);
}

GUEST_FUNCTION(tex_table_reserve_clear)
{
    const Table t{guest_arg32(0)};
    t.set(TEX_TABLE_RESERVED, 0);
}

GUEST_FUNCTION(tex_table_setup)
{
    const guest_addr base = guest_arg32(0);
    const uint32_t size = guest_arg32(1), alignment = guest_arg32(2);
    guest_cpu()->eax = table_init(TITLE_TABLE, TEX_TABLE_RECORDS, TEX_TABLE_COUNT, base, size, alignment, 1);
}

GUEST_FUNCTION(tex_alloc)
{
    const uint32_t size = guest_arg32(0);
    guest_cpu()->eax = table_alloc_compacting(TITLE_TABLE, size);
}

GUEST_FUNCTION(tex_alloc_no_compact)
{
    const uint32_t size = guest_arg32(0);
    guest_cpu()->eax = table_alloc(TITLE_TABLE, size);
}

GUEST_FUNCTION(tex_get)
{
    const uint32_t handle = guest_arg32(0);
    guest_cpu()->eax = table_get(TITLE_TABLE, handle);
}

GUEST_FUNCTION(tex_free)
{
    const uint32_t handle = guest_arg32(0);
    guest_cpu()->eax = table_free(TITLE_TABLE, handle);
}

GUEST_FUNCTION(tex_update) { guest_cpu()->eax = table_update(TITLE_TABLE); }

GUEST_FUNCTION(tex_reserve)
{
    const uint32_t size = guest_arg32(0);
    guest_cpu()->eax = table_reserve(TITLE_TABLE, size);
}

GUEST_FUNCTION(tex_reserve_clear) { TITLE_TABLE.set(TEX_TABLE_RESERVED, 0); }

GUEST_FUNCTION(gfx_arena_init)
{
    const guest_addr arena = guest_arg32(0), base = guest_arg32(1);
    const uint32_t size = guest_arg32(2), alignment = guest_arg32(3);
    const guest_addr low = align_up(base, alignment);
    const guest_addr high = align_up(base + align_up(size, alignment), alignment);
    guest_st32(arena + GFX_ARENA_BASE, base);
    guest_st32(arena + GFX_ARENA_LOW_LIMIT, low);
    guest_st32(arena + GFX_ARENA_HIGH_LIMIT, high);
    guest_st32(arena + GFX_ARENA_LOW_CURSOR, low);
    guest_st32(arena + GFX_ARENA_HIGH_CURSOR, high);
    guest_st32(arena + GFX_ARENA_ALIGNMENT_WORD, alignment);
    guest_cpu()->eax = 1;
}

GUEST_FUNCTION(gfx_arena_alloc)
{
    const guest_addr arena = guest_arg32(0);
    const uint32_t size = guest_arg32(1), from_top = guest_arg32(2);
    const uint32_t asize = align_up(size, guest_ld32(arena + GFX_ARENA_ALIGNMENT_WORD));
    const guest_addr low = guest_ld32(arena + GFX_ARENA_LOW_CURSOR);
    const guest_addr high = guest_ld32(arena + GFX_ARENA_HIGH_CURSOR);
    guest_addr result = 0;
    // An exact fit succeeds; a size whose rounding or sum wraps does not.
    if (asize >= size && (uint64_t)low + asize <= high) {
        if (from_top == 0) {
            result = low;
            guest_st32(arena + GFX_ARENA_LOW_CURSOR, low + asize);
        } else {
            result = high - asize;
            guest_st32(arena + GFX_ARENA_HIGH_CURSOR, result);
        }
    }
    guest_cpu()->eax = result;
}

GUEST_FUNCTION(gfx_arena_mark)
{
    const guest_addr arena = guest_arg32(0);
    const uint32_t end = guest_arg32(1);
    const guest_addr marker = guest_arg32(2);
    const uint32_t cursor = guest_ld32(arena + (end == 0 ? GFX_ARENA_LOW_CURSOR : GFX_ARENA_HIGH_CURSOR));
    guest_st32(marker + GFX_ARENA_MARK_CURSOR, cursor);
    guest_st32(marker + GFX_ARENA_MARK_END, end);
    guest_cpu()->eax = 1;
}

GUEST_FUNCTION(gfx_arena_release)
{
    const guest_addr arena = guest_arg32(0), marker = guest_arg32(1);
    const uint32_t end = guest_ld32(marker + GFX_ARENA_MARK_END);
    const uint32_t cursor = guest_ld32(marker + GFX_ARENA_MARK_CURSOR);
    guest_st32(arena + (end == 0 ? GFX_ARENA_LOW_CURSOR : GFX_ARENA_HIGH_CURSOR), cursor);
}

GUEST_MODULE_LIST(title_gfx_tex_memory_functions, "title/gfx/tex_memory", TITLE_GFX_TEX_MEMORY_FUNCTIONS);
GUEST_MODULE_LIST(title_gfx_tex_memory_planned_functions, "title/gfx/tex_memory",
                  TITLE_GFX_TEX_MEMORY_PLANNED_FUNCTIONS);
