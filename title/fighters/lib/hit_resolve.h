// Hit resolution: what a hit found by the frame's hit detection does to
// the fighter it reached (ignored, taken by a character hook, blocked,
// held off by armour or the stun gauge, or landed with damage, meter,
// sounds, knock-out and the reaction routine), and the absorbed hits of
// characters 24-26.
#pragma once

#include "title/fighters/lib/hit_fields.h"
#include "title/game/entries/fighter_library.h"

enum : guest_addr {
    PUSH_AMOUNTS = 0x2EBF88, // u32 x 7 by push-back class
    HG_GUARD_SETTING = 175,  // u8: 1 guard after a hit, 2 guard every blockable hit
    HM_HITS_LANDED = 128,    // u16 + 2 * side
    HF_HIT_503 = 503,
    HF_AUTO_GUARD = 515,
    HF_HOLD_STATE = 522,
    HF_NO_BLOCK = 533,
    HF_FLOOR_HOLD = 535,
    HF_GUARD_COUNT = 549,
    HF_REACT_584 = 584,
    HF_REACT_649 = 649,
    HF_STUN_GAUGE_ON = 1030,
    HF_AI_COUNT_A = 1139,
    HF_AI_COUNT_B = 1211,
    HO_RESULT = 434,
};

enum : uint32_t {
    HF_SLOT_HIT_HOOK = 24,
    HF_SLOT_HIT_HOOK_B = 25,
    REACTION_LAUNCH = 3,
    REACTION_KO = 2,
    REACTION_PUSHED = 5,
    REACTION_12 = 12,
    SOUND_HIT_VOICE = 43,
    SOUND_AFTER_PAIRED = 40,
    GUARD_AFTER_HIT_FRAMES = 63,
};

#define HIT_RESOLVE_FUNCTIONS(FN)                                                  \
    FN(hit_mark_absorbed, REGISTER, 0)  /* eax defender, ecx hitting object */    \
    FN(hit_absorb_special, REGISTER, 0) /* eax defender, esi hitting object */    \
    FN(hit_fighter_resolve, CDECL, 2)   /* defender, hitting object */
HIT_RESOLVE_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_fighters_hit_resolve_functions;

// The reaction's common tail: scale back, move phase 3, state 32.
void hit_enter_reaction_state(guest_addr d);
