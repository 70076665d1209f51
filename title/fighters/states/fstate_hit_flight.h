// Knock-back flights and floor bounces, each a launch entry that runs into
// its flight body in the same frame, and the hit-angle animations. The
// further entries continue a body from a point inside it, with the stack as
// the body has it there: the fighter in esi, esi's saved value above any
// arguments still pushed, then the return address.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/game/entries/fighter_states.h"

#define TITLE_FSTATE_FLIGHT_FUNCTIONS(FN)             \
    FN(fighter_state_knockback_init, CDECL, 1)        \
    FN(fighter_state_knockback, CDECL, 1)             \
    FN(fighter_state_knockback_heavy_init, CDECL, 1)  \
    FN(fighter_state_knockback_heavy, CDECL, 1)       \
    FN(fighter_state_spin_init, CDECL, 1)             \
    FN(fighter_state_spin_wait, CDECL, 1)             \
    FN(fighter_state_knockback_spin, CDECL, 1)        \
    FN(fighter_state_launch, CDECL, 1)                \
    FN(fighter_state_knockdown_bounce_init, CDECL, 1) \
    FN(fighter_state_knockdown_bounce, CDECL, 1)      \
    FN(fighter_state_floor_bounce_init, CDECL, 1)     \
    FN(fighter_state_floor_bounce, CDECL, 1)          \
    FN(fighter_set_hit_angle_anim_a, CDECL, 1)        \
    FN(fighter_set_hit_angle_anim_b, CDECL, 1)        \
    FN(effect_box_height_offset, CDECL, 1)
TITLE_FSTATE_FLIGHT_FUNCTIONS(GUEST_DECLARE)

// Further entries (the fighter in esi; unchecked, as they leave the routine's own frame).
#define TITLE_FSTATE_FLIGHT_AT_FUNCTIONS(FN)                              \
    FN(fighter_state_knockback_heavy_after_sound, 0x50F8B, UNDECLARED, 0) \
    FN(fighter_state_knockback_heavy_recovery, 0x50F8E, UNDECLARED, 0)    \
    FN(fighter_state_knockback_heavy_lie_down, 0x510A3, UNDECLARED, 0)    \
    FN(fighter_state_knockback_spin_bounce, 0x514CE, UNDECLARED, 0)       \
    FN(fighter_state_knockdown_bounce_floor_test, 0x5080D, UNDECLARED, 0) \
    FN(fighter_state_knockdown_bounce_landed, 0x50811, UNDECLARED, 0)     \
    FN(fighter_state_floor_bounce_after_floor, 0x50BC4, UNDECLARED, 0)    \
    FN(fighter_state_floor_bounce_floor_test, 0x50BC7, UNDECLARED, 0)
TITLE_FSTATE_FLIGHT_AT_FUNCTIONS(GUEST_DECLARE_AT)

extern const GuestFunctionList title_fighters_fstate_flight_functions;
extern const GuestFunctionList title_fighters_fstate_flight_at_functions;
