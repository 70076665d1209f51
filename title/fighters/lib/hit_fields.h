// The fighter-record fields, attack-entry bytes and match-record bytes that
// the hit, damage, meter and combo code of the fighter library works on,
// with the guest tables and constants it reads. Offsets are decimal, as the
// fighter code counts them; the header's fields are the OBJ_* and
// FIGHTER_* names of title/core/records.h.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "runtime/core/dispatch.h"
#include "title/core/records.h"
#include "title/core/x87_math.h"

// Fighter record.
enum : guest_addr {
    HF_ACTIVITY = 5,          // u8: 3 in a hit reaction, 2 held (the move phase)
    HF_POS_X = 52,            // f32
    HF_POS_Y = 56,            // f32
    HF_POS_Z = 60,            // f32
    HF_VEL_X = 92,            // f32
    HF_VEL_Y = 96,            // f32
    HF_ACC_X = 104,           // f32
    HF_ACC_Y = 108,           // f32
    HF_FACING_WORD = 320,     // u16
    HF_ANIM_CLASS = 346,      // u8: bits 0xE0 while an attack animation runs
    HF_ANIM_INDEX = 360,      // u8
    HF_ANIM_GROUP = 361,      // u8
    HF_ATTACK_CONTACT = 434,  // u8: contact flags of the fighter's own attack
    HF_HIT_CONTACT = 435,     // u8: the defender's contact byte
    HF_HITSTOP = 436,         // u8
    HF_ATTACK_INDEX = 438,    // u8: bit 7 the attack came from an attack object
    HF_BUTTON_PAIR = 439,     // u8
    HF_RECORD_NUMBER = 440,   // u8 0-5
    HF_HIT_FACING_A = 441,    // u8
    HF_HIT_FACING_B = 442,    // u8
    HF_HITTER = 456,          // u32: the hitting object
    HF_ATTACKER = 460,        // u32: the attacking fighter
    HF_ATTACK_ENTRY = 464,    // u32: the AttackEntry being applied
    HF_STATE = 484,           // u8 action state
    HF_PREV_STATE = 485,      // u8
    HF_FACING = 486,          // u8
    HF_WALK_DIR = 487,        // s8: 0 forward, 1 back, 255 none
    HF_AIR_488 = 488,         // u8 air bookkeeping
    HF_AIR_489 = 489,         // u8
    HF_CHAIN_FLAGS = 490,     // u8
    HF_AIR_491 = 491,         // u8
    HF_AIR_492 = 492,         // u8
    HF_AIR_493 = 493,         // u8
    HF_GUARD_497 = 497,       // u8
    HF_GUARD_498 = 498,       // u8
    HF_STRENGTH = 508,        // u8
    HF_BLOCK_515 = 515,       // u8: non-zero forbids a normal attack
    HF_BLOCK_519 = 519,       // u8: likewise
    HF_GROUND = 525,          // u8: 0 standing, 1 crouching, 2 airborne, 3 lying
    HF_HELD_DIRS = 526,       // u16
    HF_JUMP_PHASE = 528,      // u8
    HF_BUTTON_ROW = 530,      // u8
    HF_TIMER_FLAG = 532,      // u8
    HF_ATTACK_MOD = 537,      // u8 percent, 0 none
    HF_DEFENCE_MOD = 538,     // u8 percent, 0 none
    HF_OPPONENT = 544,        // u32
    HF_WORD_552 = 552,        // u32
    HF_HIT_FLAGS = 580,       // u8: copy of AttackEntry +2
    HF_REACTION = 583,        // u8 reaction kind 0-31
    HF_SUPER_KIND = 617,      // u8
    HF_TEAM_COMBO = 621,      // s8
    HF_HIT_COUNTER = 628,     // s16
    HF_COMBO_HITS = 644,      // u8
    HF_PRESSED = 860,         // u16 newly pressed
    HF_HELD_REL = 862,        // u16 held, relative to facing
    HF_ATTACK_BUTTONS = 870,  // u16: buttons collected during an attack
    HF_ATTACK_MOD_T = 1026,   // u8 timed attack modifier
    HF_DEFENCE_MOD_T = 1027,  // u8 timed defence modifier
    HF_MOVE_DATA = 1032,      // u32 MoveDataEntry
    HF_METER_FILL_PTR = 1052, // u32
    HF_METER_LEVEL_PTR = 1056, // u32
    HF_METER_AMOUNT = 1060,   // s8
    HF_TEAM_POSITION = 1061,  // u8: 0 on point
    HF_MASK_LOW = 1064,       // u32 character mask, ids 0-31
    HF_MASK_HIGH = 1068,      // u32 ids 32-58
    HF_FLOOR = 1072,          // f32
    HF_HEALTH = 1076,         // s16
    HF_RECOVERABLE = 1080,    // s16
    HF_HANDLERS = 1084,       // u32 FighterHandlerTable
    HF_COMPUTER = 1345,       // u8
    HF_DAMAGE_TABLE = 1375,   // u8
};

// Handler-table slots (guest code addresses, 4 bytes each).
enum : uint32_t {
    HF_SLOT_GRAB_TEST = 9,
    HF_SLOT_WALK_A = 25,
    HF_SLOT_WALK_B = 26,
};

// AttackEntry: 28-byte records in the attack table of the hitting object.
enum : guest_addr {
    AE_DAMAGE = 0,
    AE_REACTION = 1, // low five bits: reaction kind
    AE_FLAGS = 2,
    AE_FLAGS_3 = 3,
    AE_STUN = 4,
    AE_BYTE_6 = 6,
    AE_WORD_7 = 7, // u16
    AE_REACT_TIME = 8,
    AE_HIT_STUN = 9,
    AE_METER = 14, // bits 0-5 amount, bit 6 no gain for the attacker
    AE_FLAGS_18 = 18,
    AE_RECOVERY = 22,
    AE_SIZE = 28,
};

// Match-record bytes beyond title/core/records.h.
enum : guest_addr {
    HM_CPU_LEVEL = 73,       // u8
    HM_METER_FILL = 86,      // s16 + 2 * side
    HM_METER_LEVEL = 90,     // s8 + side
    HM_SUPER_MARKER = 116,   // u8 + side
    HM_SUPER_ANNOUNCE = 118, // u8
    HM_COMBO_TABLE = 136,    // s8 + side
    HM_FIRST_RECORD = 138,   // u8 + side
};

// Game-state bytes beyond title/core/records.h.
enum : guest_addr {
    HG_DAMAGE_SETTING = 27, // s8
    HG_METER_DOUBLE = 82,   // u8
    HG_TEAM_OPTION = 88,    // u8
    HG_SIDE_OPTION = 266,   // s16 + 2 * side
};

enum : uint32_t {
    MATCH_PHASE_FIGHT = 4,
    METER_FILL_FULL = 144,
    METER_LEVEL_MAX = 5,
};

// Signed guest loads.
inline int8_t hit_lds8(guest_addr a) { return (int8_t)guest_ld8(a); }
inline int16_t hit_lds16(guest_addr a) { return (int16_t)guest_ld16(a); }
inline guest_addr hit_match() { return guest_ld32(MATCH_RECORD_PTR); }

// A call into a fighter's handler table (cdecl, the caller removes the
// arguments); a slot that holds no routine is reported and skipped.
inline uint32_t hit_handler_call(guest_addr fighter, uint32_t slot, std::initializer_list<uint32_t> args)
{
    const guest_addr table = guest_ld32(fighter + HF_HANDLERS);
    return guest_call_indirect(guest_ld32(table + 4 * slot), GUEST_CONV_CDECL, args);
}

// The callee-saved registers, put back at the end of a scope that hands
// register arguments to a callee.
class HitSavedRegs {
public:
    HitSavedRegs()
    {
        const GuestCpuState* c = guest_cpu();
        ebx_ = c->ebx, esi_ = c->esi, edi_ = c->edi, ebp_ = c->ebp;
    }
    ~HitSavedRegs()
    {
        GuestCpuState* c = guest_cpu();
        c->ebx = ebx_, c->esi = esi_, c->edi = edi_, c->ebp = ebp_;
    }
    HitSavedRegs(const HitSavedRegs&) = delete;
    HitSavedRegs& operator=(const HitSavedRegs&) = delete;

private:
    uint32_t ebx_, esi_, edi_, ebp_;
};
