// Texture registration: a scene names its textures by small state indices;
// registering a resource list creates each entry's texture (and palette) and
// records the pair in the registration table. Drawing code then resolves
// state byte n -> registration index -> registration word (texture index in
// bits 0-15, palette slot in bits 16-31). Registration lives for one scene.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/gfx/gfx_plan.h"
#include "title/gfx/textures.h"
#include "title/core/entries/unassigned.h"

// Guest globals.
enum : guest_addr {
    TEX_REG_TABLE = 0x5FC920,          // 4096 x u32 registration words, 0xFFFFFFFF free
    TEX_REG_COUNT = 0x653924,          // s32: next free registration index
    TEX_STATE_BYTES = 0x675620,        // 3584 x u8: 0xFF, or the registration index
    TEX_PALETTE_PAIRS = 0x674BA0,      // 256 x {u32 word, s32 value}
    TEX_PALETTE_PAIR_COUNT = 0x6539C0, // s32
    GFX_DEVICE_WORD = 0x590340,
};

enum : uint32_t {
    TEX_REG_CAPACITY = 4096,
    // State bytes are read as signed bytes by every resolver, so only
    // registration indices 0-127 can be named; later ones are refused.
    TEX_REG_NAMEABLE = 128,
    TEX_STATE_COUNT = 3584,
    TEX_STATE_FREE = 0xFF,
    TEX_PALETTE_PAIR_CAPACITY = 256,
    TEX_PALETTE_PAIR_SIZE = 8,
    TEX_WORD_FREE = 0xFFFFFFFF,
    TEX_HALF_FREE = 0xFFFF,
    TEX_RECORD_FIRST = 1,
    TEX_RECORD_LAST = 767,
};

// TexResourceEntry (16 bytes); a list ends at an entry whose width is <= 0.
enum : uint32_t {
    TEX_ENTRY_WIDTH = 0,  // s16
    TEX_ENTRY_HEIGHT = 2, // s16
    TEX_ENTRY_FORMAT = 4, // u32: bits 0-3 colour format, 4-7 index type, 16-31 kind
    TEX_ENTRY_DATA = 8,   // u32
    TEX_ENTRY_PAIR = 14,  // s16 palette-pair value
    TEX_ENTRY_SIZE = 16,
    TEX_KIND_PICTURE = 0,
    TEX_KIND_TIM2 = 1,
    TEX_KIND_PIC = 2,
    TEX_KIND_D3DX = 3,
    TEX_INDEX_4BIT = 0x10,
    TEX_INDEX_8BIT = 0x20,
    TEX_CREATOR_LAST_ARG = 4, // the constant tex_register passes as the unused last argument
};

// PixelLayout (72 bytes): flags, width, height, pitch, data, bytes per
// pixel, then {bits, shift, maximum} for red, green, blue and alpha.
enum : uint32_t {
    LAYOUT_FLAGS = 0x00,
    LAYOUT_WIDTH = 0x04,
    LAYOUT_HEIGHT = 0x08,
    LAYOUT_PITCH = 0x0C,
    LAYOUT_DATA = 0x10,
    LAYOUT_BYTES_PER_PIXEL = 0x14,
    LAYOUT_RED = 0x18,
    LAYOUT_GREEN = 0x24,
    LAYOUT_BLUE = 0x30,
    LAYOUT_ALPHA = 0x3C,
    LAYOUT_CHANNEL_SHIFT = 4, // within a channel
    LAYOUT_SIZE = 72,
    LAYOUT_FLAG_INDEXED = 0x04,
};

// Placed entries. cdecl.
#define TITLE_GFX_TEX_REGISTER_FUNCTIONS(FN) \
    FN(tex_register, CDECL, 2) /* 0, or -1 on refusal: (state index, resource list) */
TITLE_GFX_TEX_REGISTER_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_gfx_tex_register_functions;

// Entries the title's data does not place: their guest addresses come from
// the graphics address plan (gfx_plan.tsv). All cdecl.
#define TITLE_GFX_TEX_REGISTER_PLANNED_FUNCTIONS(FN)                                              \
    FN(tex_registry_reset, CDECL, 0)       /* void: every table to its reset value */             \
    FN(tex_registry_release_all, CDECL, 0) /* void: the scene's textures and palettes released */ \
    FN(tex_palette_slots_reset, CDECL, 0)  /* void */                                             \
    FN(tex_register_one, CDECL, 2)         /* 0, or -1: (state index, entry) */                   \
    FN(tex_register_from_image, CDECL, 1)  /* registration word: (entry) */                       \
    FN(tex_image_upload, CDECL, 2)         /* registration word: (entry, unused) */               \
    FN(tex_image_layout_fill, CDECL, 2)    /* 1, or 0 for an unknown format: (layout, entry) */   \
    FN(tex_palette_layout_fill, CDECL, 2)  /* 1, or 0: (layout, entry) */                         \
    FN(tex_register_kind_tim2, CDECL, 2)   /* registration word: (file, unused) */                \
    FN(tex_register_kind_pic, CDECL, 2)    /* texture index: (file, unused) */                    \
    FN(tex_register_kind_d3dx, CDECL, 3)   /* texture index or 0: (file, size, unused) */
TITLE_GFX_TEX_REGISTER_PLANNED_FUNCTIONS(GUEST_DECLARE)

// The registration word of state index n (state byte read as a signed
// byte, as every resolver does), or TEX_WORD_FREE when n is unregistered or
// out of range.
uint32_t tex_state_word(uint32_t n);
