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
    HF_ON_STAGE = 0,          // u8
    HF_ACTIVITY = 5,          // u8: 3 in a hit reaction, 2 held (the move phase)
    HF_POS_X = 52,            // f32
    HF_POS_Y = 56,            // f32
    HF_POS_Z = 60,            // f32
    HF_SCALE_X = 80,          // f32 box scale
    HF_SCALE_Y = 84,          // f32
    HF_VEL_X = 92,            // f32
    HF_VEL_Y = 96,            // f32
    HF_ACC_X = 104,           // f32
    HF_ACC_Y = 108,           // f32
    HF_FACING_WORD = 320,     // u16
    HF_ACTIVE = 316,          // u8, the header's active byte
    HF_ANIM_CLASS = 346,      // u8: bits 0xE0 while an attack animation runs
    HF_ANIM_INDEX = 360,      // u8
    HF_ANIM_GROUP = 361,      // u8
    HF_BOX_SETS = 380,        // u32 BoxSetEntry table
    HF_BOXES = 384,           // u32 box table
    HF_ATTACKS = 388,         // u32 AttackEntry table
    HF_ATTACK_CLASS = 432,    // u8
    HF_DEFEND_CLASS = 433,    // u8
    HF_ATTACK_CONTACT = 434,  // u8: contact flags of the fighter's own attack
    HF_HIT_CONTACT = 435,     // u8: the defender's contact byte
    HF_HITSTOP = 436,         // u8
    HF_ATTACK_INDEX_OWN = 437, // u8: index of the object's own current attack
    HF_ATTACK_INDEX = 438,    // u8: bit 7 the attack came from an attack object
    HF_BUTTON_PAIR = 439,     // u8
    HF_RECORD_NUMBER = 440,   // u8 0-5
    HF_HIT_FACING_A = 441,    // u8
    HF_HIT_FACING_B = 442,    // u8
    HF_ATTACK_WORD = 448,     // u16
    HF_CATCH_WORD = 450,      // u16; a hit stores the hitter's attack word
    HF_HITTER = 456,          // u32: the hitting object
    HF_ATTACKER = 460,        // u32: the attacking fighter
    HF_ATTACK_ENTRY = 464,    // u32: the AttackEntry being applied
    HF_BOX_SET = 468,         // u32 the current frame's BoxSetEntry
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
    HF_KNOCKED_DOWN = 495,    // u8
    HF_KO_DONE = 496,         // u8
    HF_GUARD_497 = 497,       // u8
    HF_GUARD_498 = 498,       // u8
    HF_STUN_GUARD_A = 499,    // u8: while set the stun counter does not drop
    HF_STUN_GUARD_B = 500,    // u8
    HF_STUN = 501,            // u8: 1 = stunned
    HF_HIT_TIMER = 502,       // u8: 60 on every applied hit
    HF_STRENGTH = 508,        // u8
    HF_RECOVERY = 513,        // u8
    HF_BLOCK_515 = 515,       // u8: non-zero forbids a normal attack
    HF_BLOCK_519 = 519,       // u8: likewise
    HF_PUSH_EXEMPT = 521,     // u8 body-push exemption countdown
    HF_GROUND = 525,          // u8: 0 standing, 1 crouching, 2 airborne, 3 lying
    HF_HELD_DIRS = 526,       // u16
    HF_JUMP_PHASE = 528,      // u8
    HF_BUTTON_ROW = 530,      // u8
    HF_TIMER_FLAG = 532,      // u8
    HF_ARMOUR = 534,          // u8
    HF_ATTACK_MOD = 537,      // u8 percent, 0 none
    HF_DEFENCE_MOD = 538,     // u8 percent, 0 none
    HF_OPPONENT = 544,        // u32
    HF_WORD_552 = 552,        // u32
    HF_HIT_WORD_576 = 576,    // u16: AttackEntry +7
    HF_REACT_TIME = 578,      // u8
    HF_HIT_STUN = 579,        // u8
    HF_HIT_FLAGS = 580,       // u8: copy of AttackEntry +2
    HF_HIT_FLAGS_3 = 581,     // u8: copy of AttackEntry +3
    HF_HIT_BYTE_582 = 582,    // u8: copy of AttackEntry +6
    HF_REACTION = 583,        // u8 reaction kind 0-31
    HF_TEAM_HOLD = 585,       // u8
    HF_BYTE_588 = 588,        // u8
    HF_SHARED_KO = 589,       // u8
    HF_SUPER_KIND = 617,      // u8
    HF_TEAM_COMBO = 621,      // s8
    HF_HIT_COUNTER = 628,     // s16
    HF_COMBO_HITS = 644,      // u8
    HF_PARTNER_HITS = 651,    // u8: hits taken from fighters not on point
    HF_HEALTH_SHOWN = 656,    // s16
    HF_SCALE_SAVE = 664,      // 3 u32, put back into +80 on a shared knock-out
    HF_HIT_691 = 691,         // u8
    HF_BAR_TIMER = 830,       // s16
    HF_RECOVERABLE_DROP = 832, // s16
    HF_HEALTH_DROP = 834,     // s16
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
    HF_FIRST_MEMBER = 1063,   // u8
    HF_MASK_LOW = 1064,       // u32 character mask, ids 0-31
    HF_MASK_HIGH = 1068,      // u32 ids 32-58
    HF_FLOOR = 1072,          // f32
    HF_HEALTH = 1076,         // s16
    HF_RECOVERABLE = 1080,    // s16
    HF_HANDLERS = 1084,       // u32 FighterHandlerTable
    HF_COMPUTER = 1345,       // u8
    HF_DAMAGE_TABLE = 1375,   // u8
};

// Float constants of the title image shared by the hit code.
enum : guest_addr {
    HIT_ZERO = 0x2C7B70,   // f32: the sign threshold; also the empty box extent
    HIT_UNIT_X = 0x2CDE90, // f32: horizontal factor of boxes and distances
    HIT_UNIT_Y = 0x2C7BDC, // f32: vertical factor of half-heights
};

// The reaction routine table: one guest routine per ground state (4) and
// reaction kind (22), called with (defender, hitting object).
enum : uint32_t {
    REACTION_TABLE = 0x2EE8A0,
    REACTION_GROUND_STATES = 4,
    REACTION_KINDS = 22,
};

// The routine for a ground state and reaction kind; 0 for a pair outside
// the table (reaction kinds run to 31, the table has 22 a ground state).
guest_addr hit_reaction_routine(uint32_t ground, uint32_t kind);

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

// Register inputs of a call to a register-argument routine; the callee-saved
// registers are put back afterwards.
struct HitRegIn {
    uint32_t eax = 0, ecx = 0, edx = 0, ebx = 0, esi = 0, edi = 0;
};

inline uint32_t hit_call_reg(GuestEntry f, HitRegIn r, std::initializer_list<uint32_t> stack = {})
{
    HitSavedRegs saved;
    GuestCpuState* c = guest_cpu();
    c->eax = r.eax, c->ecx = r.ecx, c->edx = r.edx, c->ebx = r.ebx, c->esi = r.esi, c->edi = r.edi;
    return guest_call(f, GUEST_CONV_REGISTER, stack);
}
