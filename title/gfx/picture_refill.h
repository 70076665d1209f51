// Picture refill of registered textures: portraits, name plates and fighter
// pictures that change while a scene runs get new pixels and colours copied
// into the texture and palette the scene registered, instead of new ones.
// Sources are TIM2 pictures in packs; a texture is changed through a texture
// edit (a linear copy, written back swizzled), a palette through its lock.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/gfx/gfx_plan.h"
#include "title/core/records.h"

// Guest globals and title tables.
enum : guest_addr {
    REFILL_BITS_TABLE = 0x2D1D88,          // 5 x u32: bits per pixel by bytes per pixel (picture copies)
    REFILL_BITS_TABLE_PORTRAIT = 0x2D1D9C, // the same values, the portrait refill's copy
    PLATE_COLUMN_TABLE = 0x2F53B8,         // s8 by fighter record: destination column code
    PLATE_MENU_PICTURE_TABLE = 0x2D1BE8,   // s8 by character: menu picture code
    PLATE_STRIP_TABLE_A = 0x2D1C28,        // s8 by character: strip code (game-state byte +0x29 = 0)
    PLATE_STRIP_TABLE_B = 0x2D1C64,        // ... (+0x29 != 0)
    SIDE_BLOCK_CODES = 0x2F53C0,           // s8, 3 per fighter record: destination picture codes
    SIDE_BLOCK_NUMBERS = 0x2D1BD8,         // u8 [(code & 3) + 4 j]: 8 KB block number of block j
    FIGHTER_UNPACK_BUFFER = 0x5FC900,      // u32: unpack buffer of the fighter pictures
    PORTRAIT_AREA = 0x5FC908,              // u32: portrait area (pack at +0x100000, slots at (slot + 24) x 128 KB)
    SIDE_WORK_AREA = 0x5C9FB4,             // u32
};

enum : uint32_t {
    REFILL_STATE_PLATE = 2064,    // + side
    REFILL_STATE_PORTRAIT = 2076, // + side
    REFILL_STATE_FIGHTER_A = 3225,
    REFILL_STATE_FIGHTER_B = 3238, // + variant / 2
    REFILL_EDIT_LINEAR = 3,        // texture edit mode: a linear copy
    REFILL_FIGHTERS = 6,
    REFILL_CHARACTER_SHIFT_FROM = 27, // characters from 27 on use picture number - 3
    REFILL_CHARACTER_SHIFT = 3,
    PORTRAIT_PACK = 0x100000,
    PORTRAIT_SLOT_SIZE = 0x20000,
    PORTRAIT_SLOT_FIRST = 24,
    SIDE_WORK_BLOCKS = 0x304000,
    SIDE_PAGE = 0x8000, // x (code & 0xFC): one 128 KB page per four codes
    SIDE_BLOCK = 0x2000,
    // Character data record fields.
    CHARACTER_PACK = 0x194,    // u32: the character's picture pack
    CHARACTER_VARIANT = 0x1B8, // u8
    GAME_STATE_STRIP_SET = 0x29,
    GAME_STATE_SCREEN_PACK = 0x9C,
};

// Entries the title's data does not place: their guest addresses come from
// the graphics address plan (gfx_plan.tsv). All cdecl.
#define TITLE_GFX_PICTURE_REFILL_PLANNED_FUNCTIONS(FN)                               \
    FN(tex_image_from_tim2, CDECL, 2)        /* 1, or 0: (state index, TIM2 file) */ \
    FN(tex_side_plate_refill, CDECL, 1)      /* void (fighter record index) */       \
    FN(tex_side_portrait_refill, CDECL, 1)   /* void (fighter record index) */       \
    FN(tex_side_blocks_copy, CDECL, 1)       /* void (fighter record index) */       \
    FN(tex_pack_member_unpack, CDECL, 2)     /* 0: (slot, number) */                 \
    FN(tex_fighter_image_refill_a, CDECL, 1) /* void (character data record) */      \
    FN(tex_fighter_image_refill_b, CDECL, 1) /* void (character data record) */
TITLE_GFX_PICTURE_REFILL_PLANNED_FUNCTIONS(GUEST_DECLARE)
