// Match fighter set-up: each fighter record bound to the character data that
// the loads put into its slot's buffer (offsets at the head of the data
// become pointers in the record), its colour-effect slots and palette set;
// the match image list unpacked and registered; the fixed tables that the
// scene set-up uses, filled at start-up; and the HUD's saved textures bound.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/core/entries/platform.h"
#include "title/core/entries/unassigned.h"
#include "title/core/frame_tail.h"

inline constexpr guest_addr SLOT_CHARACTER_DATA = 0x676700;       // u32 by slot
inline constexpr guest_addr FIRST_SLOT_BY_RECORD = 0x2C7CD0;      // s8 by record index (title data)
inline constexpr guest_addr PALETTE_BYTE_BY_CHARACTER = 0x2C7D58; // u8 (title data)
inline constexpr guest_addr MATCH_IMAGE_BUFFER = 0x6009E0;        // u32

enum : uint32_t {
    SPRITE_RECORD_BYTES = 20,
    CHARACTER_BIG_TABLE = 52, // the character whose animation table lies at 512
    MATCH_IMAGE_OFFSET = 0x2EA00,
    MATCH_IMAGE_GROUP = 13,
};

// Fighter-record fields of the set-up (beyond records.h).
enum : guest_addr {
    FIGHTER_DATA_INDEX = 0x170, // u32, the slot
    FIGHTER_WORD_190 = 0x190,   // u32
};

#define TITLE_FIGHTER_SETUP_FUNCTIONS(FN)                                       \
    FN(fighter_bind_character_data, CDECL, 2) /* void (FighterRecord*, slot) */ \
    FN(match_fighter_setup, CDECL, 2)         /* void (FighterRecord*, slot) */ \
    FN(match_image_unpack, CDECL, 0)          /* void (void) */                 \
    FN(gfx_sprite_palette_select, CDECL, 3)   /* void (set, part, k): the HUD texture bind */
TITLE_FIGHTER_SETUP_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_core_fighter_setup_functions;

// Without a guest entry of its own: called by the system start-up.
void scene_buffers_init();
