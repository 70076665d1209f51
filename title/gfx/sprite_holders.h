// Sprite holders: small records that tie a sprite set to the slot it is
// loaded in, and the five entry points the object code draws sprites with.
//
// Typed host functions; their guest entries (arguments on the stack, cdecl)
// take addresses from the graphics address plan (gfx_plan.tsv).
#pragma once

#include <cstdint>

#include "runtime/core/dispatch.h"
#include "title/gfx/gfx_plan.h"

inline constexpr guest_addr SPRITE_HOLDERS = 0x5C9A20;         // 10 records of 20 bytes
inline constexpr guest_addr SPRITE_TRANSFORM_SLOT0 = 0x37D3C0; // 64 bytes

enum : uint32_t {
    SPRITE_HOLDER_COUNT = 10,
    SPRITE_HOLDER_BYTES = 20,
    SPRITE_HOLDER_SET = 0x00,
    SPRITE_HOLDER_HANDLE = 0x0C,
    SPRITE_HOLDER_MODE = 0x10,
};

// The holder's handle: the existing one, a new one, or 0.
uint32_t gfx_sprite_create(guest_addr holder, uint32_t mode);
// 1 when a slot was released, 0 for an empty holder.
uint32_t gfx_sprite_release(guest_addr holder);
// Draws frame `frame` through transform slot 0; 0.
uint32_t gfx_sprite_draw(guest_addr holder, uint32_t frame, uint32_t palette_base, uint32_t colour);

// The guest entries: the routines above with their arguments read from the
// stack, and the holders' reset and the tile-cache ageing (entries only).
#define TITLE_GFX_SPRITE_HOLDER_PLANNED_FUNCTIONS(FN)                                     \
    FN(gfx_sprite_holders_clear, CDECL, 0) /* void */                                     \
    FN(gfx_sprite_create, CDECL, 2)        /* handle or 0: (holder, mode) */              \
    FN(gfx_sprite_release, CDECL, 1)       /* 1, or 0: (holder) */                        \
    FN(gfx_sprite_draw, CDECL, 4)          /* 0: (holder, frame, palette base, colour) */ \
    FN(gfx_sprite_cache_age, CDECL, 0)     /* void */
TITLE_GFX_SPRITE_HOLDER_PLANNED_FUNCTIONS(GUEST_DECLARE)
