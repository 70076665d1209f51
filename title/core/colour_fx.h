// The colour-effect slots: 128 palettes of 16 colours through which the
// title colours its fighters and many effects. Object code fills slots from
// its palette bank or with flash colours and marks them pending; the frame
// tail uploads the pending ones once per frame (title/core/frame_tail.h).
//
// A palette bank is a run of 256-byte groups, each 8 sub-palettes of 32 bytes
// (16 A4R4G4B4 colours). An object's normal colours are the group at bank +
// 256 x +0x25; its first slot is +0x13E, and it keeps to eight slots.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/core/entries/platform.h"
#include "title/core/frame_tail.h"
#include "title/core/records.h"

enum : guest_addr {
    // Tables of the title image.
    CANONICAL_SLOTS = SLOT_RANGE_STARTS, // s8 per object +0x1B8: the object's own first slot
    PALETTE_RULE_INDEX = 0x4F6F8,        // u8 per character 1-55: index into PALETTE_RULES
    PALETTE_RULES = 0x4F6E4,             // u32: the code address of each palette rule
    COLOUR_EFFECT_BODIES = 0x4F9FC,      // u32 per mode 1-10: the code address of its effect
    SLOT_COUNT_RULE_INDEX = 0x4FA30,     // u8 per character 20-45: index into SLOT_COUNT_RULES
    SLOT_COUNT_RULES = 0x4FA24,          // u32: the code address of each count rule

    // Fighter fields the palette rules test.
    FIGHTER_PALETTE_FLAG_A = 0x216, // u8
    FIGHTER_PALETTE_FLAG_B = 0xD0,  // u32 (the display flags of the header)
    FIGHTER_PALETTE_FLAG_C = 0x2C0, // u8
};

// Code addresses the title's tables hold: which palette rule, effect body or
// count rule an entry selects.
enum : guest_addr {
    PALETTE_RULE_FLAG_A_38 = 0x4F670,
    PALETTE_RULE_FLAG_B_44 = 0x4F68B,
    PALETTE_RULE_FLAG_C_GROUP = 0x4F6A6,
    PALETTE_RULE_FLAG_A_36 = 0x4F6C8,
    PALETTE_RULE_DEFAULT = 0x4F6DF,

    EFFECT_WHITE_FLASH = 0x4F7C2,
    EFFECT_RED_FLASH = 0x4F7FA,
    EFFECT_CHARACTER_20_SET = 0x4F838,
    EFFECT_ALTERNATING_BY_MODE = 0x4F856,
    EFFECT_ALTERNATING = 0x4F88A,
    EFFECT_DARKEN = 0x4F8BE,
    EFFECT_REUPLOAD = 0x4F8D7,
    EFFECT_RESTORE_SELECTED = 0x4F8F1,

    SLOT_COUNT_PLUS_2 = 0x4F92C,
    SLOT_COUNT_PLUS_1 = 0x4F943,
    SLOT_COUNT_PLAIN = 0x4F958,
};

enum : uint32_t {
    SUB_PALETTE_SIZE = 32,
    PALETTE_GROUP_SIZE = 256,
    OBJECT_SLOTS = 8,
    PENDING_AS_IS = 1,
    PENDING_DARKENED = 2,
    COLOUR_EFFECT_MODES = 10,
    PALETTE_RULE_CHARACTERS = 55,
    SLOT_COUNT_FIRST_CHARACTER = 20,
    SLOT_COUNT_LAST_CHARACTER = 45,
    CHARACTER_20 = 20,
    OBJECT_SET_GROUP_OFFSET = 0x600, // object_color_effect_set's groups start here in the bank
    MATCH_PALETTE_TARGETS = 6,
};

// Guest functions; arguments on the guest stack (cdecl) unless stated.
#define TITLE_COLOUR_FX_FUNCTIONS(FN)                                                                  \
    FN(color_effect_slots_clear, CDECL, 0)    /* void (): numbers and counts written, marks cleared */ \
    FN(color_effect_slots_load, CDECL, 3)     /* uint32 (source, first slot, count): 0 */              \
    FN(object_palette_group_select, CDECL, 1) /* guest_addr (object): its first sub-palette's group */ \
    FN(color_effect_slots_fill8, CDECL, 0)    /* ecx source, edx first slot's address, edi count */    \
    FN(object_color_effect_update, CDECL, 2)  /* void (object, mode) */                                \
    FN(object_color_effect_set_alt, CDECL, 4) /* void (object, slot offset, sub-palette, count) */     \
    FN(object_color_effect_set, CDECL, 4)     /* void (object, slot offset, sub-palette, count) */     \
    FN(match_slots_clear, CDECL, 0)           /* void () */                                            \
    FN(match_slot_set, CDECL, 2)              /* void (value, index 0-5) */
TITLE_COLOUR_FX_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_core_colour_fx_functions;

// The address of slot n (any n: slot_in_table says whether it is one).
inline guest_addr colour_slot_address(int32_t n) { return COLOUR_SLOTS + (guest_addr)n * COLOUR_SLOT_SIZE; }

// Copies count sub-palettes from source into the slots from slot address s
// on, marking each pending; then, when count is below 8, marks the slots up
// to the eighth too. (The register helper's body.)
void colour_slots_fill8(guest_addr source, guest_addr s, int32_t count);
