// Knock-down falls and landings: the falls that end lying, the blow-away
// flight with its floor rebound, the slide, the fall into down time and the
// recovery hop. Further entries continue a body from inside it (the fighter
// in esi; the stack as the body has it there, see fstate_hit_flight.h).
#pragma once

#include "runtime/core/dispatch.h"
#include "title/game/entries/fighter_states.h"

#define TITLE_FSTATE_DOWN_FUNCTIONS(FN)              \
    FN(fighter_state_fall_then_lie, CDECL, 1)        \
    FN(fighter_state_knockdown_arc_init, CDECL, 1)   \
    FN(fighter_state_knockdown_arc, CDECL, 1)        \
    FN(fighter_state_knockdown_drop, CDECL, 1)       \
    FN(fighter_state_blowaway_fall_init, CDECL, 1)   \
    FN(fighter_state_blowaway_fall, CDECL, 1)        \
    FN(fighter_state_blowaway_fly, CDECL, 1)         \
    FN(fighter_floor_rebound, REGISTER, 0) /* esi */ \
    FN(fighter_state_ground_slide_init, CDECL, 1)    \
    FN(fighter_state_ground_slide, CDECL, 1)         \
    FN(fighter_state_fall_to_down, CDECL, 1)         \
    FN(fighter_state_recovery_hop, CDECL, 1)
TITLE_FSTATE_DOWN_FUNCTIONS(GUEST_DECLARE)

// The fall to the down time's first part, instruction by instruction: esi
// saved; the argument loaded; the push-back call with its argument pushed;
// the animation step with two pushed; after it; the floor test with three
// pushed; the landed branch. Then the down time of the attackers 9 and 44.
#define TITLE_FSTATE_DOWN_AT_FUNCTIONS(FN)                            \
    FN(fighter_state_fall_then_lie_landed, 0x50403, UNDECLARED, 0)    \
    FN(fighter_state_knockdown_drop_lie_down, 0x508C6, UNDECLARED, 0) \
    FN(fighter_state_fall_to_down_saved, 0x50C01, UNDECLARED, 0)      \
    FN(fighter_state_fall_to_down_loaded, 0x50C05, UNDECLARED, 0)     \
    FN(fighter_state_fall_to_down_pushback, 0x50C06, UNDECLARED, 0)   \
    FN(fighter_state_fall_to_down_anim, 0x50C0C, UNDECLARED, 0)       \
    FN(fighter_state_fall_to_down_after_anim, 0x50C11, UNDECLARED, 0) \
    FN(fighter_state_fall_to_down_floor, 0x50C12, UNDECLARED, 0)      \
    FN(fighter_state_fall_to_down_landed, 0x50C1E, UNDECLARED, 0)     \
    FN(fighter_state_fall_to_down_short_down, 0x50C74, UNDECLARED, 0) \
    FN(fighter_state_recovery_hop_facing_0, 0x50CC3, UNDECLARED, 0)
TITLE_FSTATE_DOWN_AT_FUNCTIONS(GUEST_DECLARE_AT)

extern const GuestFunctionList title_fighters_fstate_down_functions;
extern const GuestFunctionList title_fighters_fstate_down_at_functions;
