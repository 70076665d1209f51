// Animation stepping: the six routines through which every animated object
// of the title plays its animation. Simple objects have 8-byte frame records,
// fighters (and objects that behave like them) 20-byte records that also
// carry a box set and a frame event. Each family starts an animation at its
// first frame or at a given frame, and advances it by one tick.
//
// An object's bank holds, at +0x142 (u16), its animation table: a u32 offset
// per animation to a sub-animation table, which holds a u32 offset per
// sub-animation to the first frame. Offsets are relative to the bank. A frame
// with flag bit 7 is followed by a jump record whose first u32 is the offset
// of the frame to continue with.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/core/entries/platform.h"
#include "title/core/records.h"

// Frame record fields (8-byte records are the first two words).
enum : uint32_t {
    ANIM_FRAME_SIZE = 8,
    ANIM_FIGHTER_FRAME_SIZE = 20,
    ANIM_FRAME_TIME = 2,     // u8, ticks the frame stays; 0 is passed over
    ANIM_FRAME_FLAGS = 3,    // u8, bit 7: a jump record follows
    ANIM_FRAME_BOX_SET = 18, // u16 (fighter records)
    ANIM_FLAG_JUMP = 0x80,
    ANIM_BOX_SET_ENTRY_SIZE = 16,
    // A chain of zero-time frames longer than this is a loop in the data:
    // the routine gives up and reports it instead of spinning for ever.
    ANIM_ZERO_TIME_LIMIT = 0x10000,
};

// Object fields the routines keep their state in (the record's raw offsets).
enum : guest_addr {
    OBJ_FRAME_COPY = DS_FRAME,        // +0x150, 8 or 20 bytes
    OBJ_FRAME_TIME = DS_FRAME_TIME,   // +0x152
    OBJ_FRAME_FLAGS = DS_FRAME_FLAGS, // +0x153
    OBJ_FRAME_EVENT = DS_FRAME_EVENT, // +0x15C
    OBJ_FRAME_PTR = DS_FRAME_PTR,     // +0x164
    OBJ_SUB_ANIM = DS_SUB_ANIM,       // +0x168
    OBJ_ANIM = DS_ANIM,               // +0x169
    OBJ_ANIM_TABLE = DS_ANIM_TABLE,   // +0x142
    OBJ_ANIM_BANK = DS_BANK,          // +0x178
    OBJ_BOX_SETS = DS_BOX_SETS,       // +0x17C
};

// All cdecl; byte arguments are the low byte of their stack slot. The step
// routines return 0x80 in al when the last advance of the call went through
// a jump record (the animation looped or chained), else 0.
#define TITLE_ANIM_FUNCTIONS(FN)                                                               \
    FN(anim_set, CDECL, 3)            /* uint32 anim_set(obj, anim, sub): 0 */                 \
    FN(anim_set_at, CDECL, 4)         /* uint32 anim_set_at(obj, anim, sub, frame index): 0 */ \
    FN(anim_step, CDECL, 1)           /* uint8 anim_step(obj) */                               \
    FN(anim_fighter_step, CDECL, 1)   /* uint8 anim_fighter_step(obj) */                       \
    FN(anim_fighter_set, CDECL, 3)    /* uint32 anim_fighter_set(obj, anim, sub): 0 */         \
    FN(anim_fighter_set_at, CDECL, 4) /* uint32 anim_fighter_set_at(obj, anim, sub, frame index): 0 */
TITLE_ANIM_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_core_anim_functions;
