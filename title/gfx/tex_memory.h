// The texture memory table and the scratch arena.
//
// The title keeps textures, model buffers and other long-lived graphics data
// in one contiguous region handed out as blocks of a table with 1-based
// handles. Compaction moves blocks, so holders keep the handle and resolve it
// with tex_get at every use. The far end of the region lends scratch space
// (texture upload buffers) that comes back all at once.
//
// The arena is a two-ended bump allocator over a second region for the
// loaders' temporary buffers, given back to a mark in one step.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/gfx/gfx_plan.h"
#include "title/core/entries/unassigned.h"

enum : guest_addr {
    TEX_MEMORY_TABLE = 0x5C99E0,      // the title's TextureTable
    TEX_TABLE_RECORDS = 0x5999E0,     // its TEX_TABLE_COUNT block records, ending at the table
    TEX_REGION_BASE = 0x38ED38,       // u32: base of the 8 MB texture region
    GFX_SCRATCH_ARENA = 0x37DCA0,     // the title's GfxArena
    GFX_ARENA_REGION_BASE = 0x38ED50, // u32: base of the 17 MB scratch region
};

enum : uint32_t {
    TEX_TABLE_COUNT = 0x3000,
    TEX_REGION_SIZE = 0x800000,
    TEX_REGION_ALIGNMENT = 0x20,
    GFX_ARENA_REGION_SIZE = 0x1100000,
    GFX_ARENA_ALIGNMENT = 4,

    // TextureTable (36 bytes).
    TEX_TABLE_COUNT_WORD = 0x00,
    TEX_TABLE_USABLE = 0x04, // region size - 2 * count
    TEX_TABLE_RECORDS_WORD = 0x08,
    TEX_TABLE_UPWARD = 0x0C,
    TEX_TABLE_CURSOR = 0x10,
    TEX_TABLE_START = 0x14,
    TEX_TABLE_ALIGNMENT = 0x18,
    TEX_TABLE_USED = 0x1C,
    TEX_TABLE_RESERVED = 0x20, // scratch bytes lent at the far end
    TEX_TABLE_SIZE = 0x24,

    // TextureBlock (16 bytes).
    TEX_BLOCK_ADDRESS = 0x0,
    TEX_BLOCK_SIZE = 0x4, // 0: free
    TEX_BLOCK_ALIGNMENT = 0x8,
    TEX_BLOCK_ZERO = 0xC,
    TEX_BLOCK_BYTES = 0x10,

    // GfxArena (24 bytes).
    GFX_ARENA_BASE = 0x00,
    GFX_ARENA_LOW_LIMIT = 0x04,
    GFX_ARENA_HIGH_LIMIT = 0x08,
    GFX_ARENA_LOW_CURSOR = 0x0C,
    GFX_ARENA_HIGH_CURSOR = 0x10,
    GFX_ARENA_ALIGNMENT_WORD = 0x14,
    GFX_ARENA_SIZE = 0x18,

    // Arena marker (8 bytes, the caller's).
    GFX_ARENA_MARK_CURSOR = 0x0,
    GFX_ARENA_MARK_END = 0x4, // 0 low, 1 high
};

// tex_get keeps its guest entry.
#define TITLE_GFX_TEX_MEMORY_FUNCTIONS(FN) \
    FN(tex_get, CDECL, 1) /* guest_addr tex_get(handle): 0 for none or a free block */
TITLE_GFX_TEX_MEMORY_FUNCTIONS(GUEST_DECLARE)

// Entries the title's data does not place: their guest addresses come from
// the graphics address plan (gfx_plan.tsv). All cdecl.
#define TITLE_GFX_TEX_MEMORY_PLANNED_FUNCTIONS(FN)                                                       \
    FN(tex_table_init, CDECL, 7)             /* start: (table, records, count, base, size, align, up) */ \
    FN(tex_table_alloc_aligned, CDECL, 3)    /* handle or 0: (table, size, alignment) */                 \
    FN(tex_table_alloc, CDECL, 2)            /* handle or 0: (table, size) */                            \
    FN(tex_table_alloc_compacting, CDECL, 2) /* handle or 0: (table, size), compacts once */             \
    FN(tex_table_get, CDECL, 2)              /* address or 0: (table, handle) */                         \
    FN(tex_table_free, CDECL, 2)             /* 1 or 0: (table, handle) */                               \
    FN(tex_table_update, CDECL, 1)           /* new cursor: (table), compaction */                       \
    FN(tex_table_reserve, CDECL, 2)          /* scratch address or 0: (table, size) */                   \
    FN(tex_table_reserve_clear, CDECL, 1)    /* void: (table) */                                         \
    FN(tex_table_setup, CDECL, 3)            /* start: (base, size, alignment) on the title's table */   \
    FN(tex_alloc, CDECL, 1)                  /* handle or 0: (size), compacting */                       \
    FN(tex_alloc_no_compact, CDECL, 1)       /* handle or 0: (size) */                                   \
    FN(tex_free, CDECL, 1)                   /* 1 or 0: (handle) */                                      \
    FN(tex_update, CDECL, 0)                 /* new cursor */                                            \
    FN(tex_reserve, CDECL, 1)                /* scratch address or 0: (size) */                          \
    FN(tex_reserve_clear, CDECL, 0)          /* void */                                                  \
    FN(gfx_arena_init, CDECL, 4)             /* 1: (arena, base, size, alignment) */                     \
    FN(gfx_arena_alloc, CDECL, 3)            /* address or 0: (arena, size, from_top) */                 \
    FN(gfx_arena_mark, CDECL, 3)             /* 1: (arena, end, marker) */                               \
    FN(gfx_arena_release, CDECL, 2)          /* void: (arena, marker) */
TITLE_GFX_TEX_MEMORY_PLANNED_FUNCTIONS(GUEST_DECLARE)

extern const GuestFunctionList title_gfx_tex_memory_functions;
