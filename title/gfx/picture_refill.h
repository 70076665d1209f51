// Picture refill of registered textures: portraits, name plates and fighter
// pictures that change while a scene runs get new pixels and colours copied
// into the texture and palette the scene registered, instead of new ones.
// Sources are TIM2 pictures in packs; a texture is changed through a texture
// edit (a linear copy, written back swizzled), a palette through its lock.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/gfx/gfx_plan.h"
#include "title/core/entries/unassigned.h"
#include "title/core/records.h"
#include "title/gfx/ranking_text.h"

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
    PICTURE_REQUEST_FLAG = 0x6555DC,       // u8: 1 while a picture request is pending
    PICTURE_REQUEST_CODE = 0x6009DC,       // s8: the request code, 1-30
    STAGE_PICTURE_NUMBER = 0x5FC914,       // u8: member of the stage picture pack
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
    // Picture requests.
    REQUEST_CODE_STORY_FIRST = 14, // story pictures: b + 13 for screen pack member b
    REQUEST_CODE_STORY_LAST = 28,
    REQUEST_CODE_STAGE = 29,
    REQUEST_CODE_WORK = 30,
    REQUEST_STATE_RANKING_A = 2070, // and + 1
    REQUEST_STATE_RANKING_B = 2075,
    REQUEST_STATE_SLOT = 2071,  // + code
    REQUEST_STATE_STORY = 2320, // + ((code - 1) & 1)
    REQUEST_STATE_STAGE = 2324,
    REQUEST_STATE_WORK = 2328,
    REQUEST_RANKING_NAMES = 0x20000, // work pictures in the screen pack
    REQUEST_RANKING_SCORES = 0x30000,
    REQUEST_SLOT_BASE = 18,           // slot picture at area + (code + 18) x 128 KB
    REQUEST_PORTRAIT_MEMBER_BASE = 4, // portrait pack member code - 4
    REQUEST_STORY_MEMBER_BASE = 13,   // screen pack member code - 13
    REQUEST_STAGE_PACK = 0x67000,     // stage pictures in the side work area
};

// The actions a picture request code selects.
enum PictureRequestAction : uint8_t {
    REQUEST_NONE,
    REQUEST_DEFER,    // run as code 2 on the next frame
    REQUEST_PORTRAIT, // portrait pack member into the side 0 portrait
    REQUEST_SLOT,     // an unpacked portrait slot
    REQUEST_RANKING,  // the ranking work pictures
    REQUEST_STORY,    // screen pack member, alternating between two textures
    REQUEST_STAGE,    // stage picture
    REQUEST_WORK,     // the picture in the side work area
};

// Entries other title code calls at these addresses.
#define TITLE_GFX_PICTURE_REFILL_FUNCTIONS(FN)                                                       \
    FN(tex_fighter_image_refill_a, gfn::tex_image_load_a.addr, CDECL, 1) /* void (character data) */ \
    FN(tex_fighter_image_refill_b, gfn::tex_image_load_b.addr, CDECL, 1) /* void (character data) */ \
    FN(tex_image_request_run, gfn::tex_image_load_c.addr, CDECL, 0)      /* void: once per frame */
TITLE_GFX_PICTURE_REFILL_FUNCTIONS(GUEST_DECLARE_AT)

// Entries the title's data does not place: their guest addresses come from
// the graphics address plan (gfx_plan.tsv). All cdecl.
#define TITLE_GFX_PICTURE_REFILL_PLANNED_FUNCTIONS(FN)                             \
    FN(tex_image_from_tim2, CDECL, 2)      /* 1, or 0: (state index, TIM2 file) */ \
    FN(tex_side_plate_refill, CDECL, 1)    /* void (fighter record index) */       \
    FN(tex_side_portrait_refill, CDECL, 1) /* void (fighter record index) */       \
    FN(tex_side_blocks_copy, CDECL, 1)     /* void (fighter record index) */       \
    FN(tex_pack_member_unpack, CDECL, 2)   /* 0: (slot, number) */
TITLE_GFX_PICTURE_REFILL_PLANNED_FUNCTIONS(GUEST_DECLARE)
