// Per-fighter bookkeeping that outlives the frame of a hit: the push-back
// amount of a reaction or guard and its per-frame step (knock-back brake,
// motion, edge transfer, gravity), and the stun gauge with its dispatch.
#pragma once

#include "title/fighters/lib/hit_fields.h"
#include "title/game/entries/fighter_library.h"

enum : guest_addr {
    STUN_ROUTINES = 0x2EEA14, // u32 routine by stun level
    HF_KNOCKBACK = 564,       // f32
    HF_KNOCKBACK_CHANGE = 568, // f32
    HF_STUN_SETTING = 1016,   // u16
};

enum : uint32_t {
    STUN_SHAKE_FRAMES = 6,
};

#define PUSHBACK_STUN_FUNCTIONS(FN)                                                     \
    FN(hit_pushback_step, CDECL, 1)                                                     \
    FN(hit_pushback_step_2, REGISTER, 0) /* ecx fighter, al +578, dl +529 */            \
    FN(fighter_stun_gauge_set, CDECL, 4)                                                \
    FN(fighter_stun_gauge_tick, CDECL, 1)                                               \
    FN(fighter_frame_tail, CDECL, 1)                                                    \
    FN(hit_pushback_set, REGISTER, 0) /* esi defender, edx hitting object */
PUSHBACK_STUN_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_fighters_pushback_stun_functions;

// The push-back class of an attack entry (0-6) and its amount.
uint32_t hit_push_class(guest_addr entry);
