// Sprite sets and sprite slots: a set (frame table, cell table, sixteen
// 16-colour palettes) is loaded into one of 16 slots, which keeps a private
// copy of its frames and cells, the memory of its tile cache, 26 atlas
// textures and 16 palettes converted from the set's colours. Sprite drawing
// names a slot by its handle (slot number + 1).
//
// Typed host functions; their guest entries (arguments on the stack, cdecl)
// take addresses from the graphics address plan (gfx_plan.tsv). A slot keeps
// texture-table block handles, resolved with tex_get at every use because
// compaction moves blocks.
#pragma once

#include <cstdint>

#include "runtime/core/dispatch.h"
#include "title/gfx/gfx_plan.h"

inline constexpr guest_addr SPRITE_SLOTS = 0x591018; // 16 SpriteSlot

// The debug messages of failed allocations, in the title's read-only data.
inline constexpr guest_addr SPRITE_MSG_NO_DATA_BLOCK = 0x2D6834;
inline constexpr guest_addr SPRITE_MSG_NO_TILE_CACHE = 0x2D6810;
inline constexpr guest_addr SPRITE_MSG_NO_TEXTURE_LIST = 0x2D67EC;
inline constexpr guest_addr SPRITE_MSG_NO_PALETTE_LIST = 0x2D67C8;

enum : uint32_t {
    SPRITE_SLOT_COUNT = 16,
    SPRITE_SLOT_BYTES = 16,
    SPRITE_SLOT_DATA = 0x0, // block handles, 0 when absent
    SPRITE_SLOT_TILE_CACHE = 0x4,
    SPRITE_SLOT_TEXTURES = 0x8,
    SPRITE_SLOT_PALETTES = 0xC,

    SPRITE_TILE_CACHE_BYTES = 0x740, // 464 entries of 4 bytes
    SPRITE_TILE_CACHE_ENTRIES = 464,
    SPRITE_TEXTURE_COUNT = 26,
    SPRITE_PALETTE_COUNT = 16,
    SPRITE_PALETTE_COLOURS = 16,
    SPRITE_ATLAS_SIZE = 128,

    // SpriteSet header words.
    SPRITE_SET_CELLS = 0x04,
    SPRITE_SET_FRAMES = 0x0C,
    SPRITE_SET_PALETTES = 0x14, // also the bytes a slot copies

    SPRITE_CREATE_MODE = 1, // the only mode that creates a slot
};

inline guest_addr sprite_slot(uint32_t index) { return SPRITE_SLOTS + SPRITE_SLOT_BYTES * index; }

// Handle 1-16, or 0.
uint32_t sprite_set_create(guest_addr set, uint32_t mode);
// 1; 0 for a handle outside 1-16.
uint32_t sprite_set_release(uint32_t handle);
// Replaces the 16 colours of palette `palette` from the source layout's first
// row. 1; 0 for a bad handle, a free slot or a palette number above 15.
uint32_t sprite_palette_set(uint32_t handle, uint32_t palette, guest_addr source_layout);

// A 16-bit set colour (A1R5G5B5) as the 32-bit palette entry.
uint32_t sprite_colour_from_1555(uint16_t c);

// The guest entries of the routines above: each reads its stack arguments
// and calls the host function.
#define TITLE_GFX_SPRITE_SET_PLANNED_FUNCTIONS(FN)                       \
    FN(sprite_set_create, CDECL, 2)  /* handle 1-16 or 0: (set, mode) */ \
    FN(sprite_set_release, CDECL, 1) /* 1, or 0: (handle) */             \
    FN(sprite_palette_set, CDECL, 3) /* 1, or 0: (handle, palette, source layout) */
TITLE_GFX_SPRITE_SET_PLANNED_FUNCTIONS(GUEST_DECLARE)
