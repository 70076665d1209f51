// Air motion: the per-frame integration with per-character horizontal
// limits, steering, the apex and descent gravity, the falling-speed limit,
// the one-time damping after an air hit, the start of a fall, the posture
// class, the extra air jump and the gate for air actions.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/game/entries/fighter_library.h"

// cdecl with the fighter record, except the two that take it in eax.
#define TITLE_FIGHTER_MOTION_AIR_FUNCTIONS(FN)                                             \
    FN(fighter_air_motion, CDECL, 1) /* once a frame: y, y velocity, clamped x velocity */ \
    FN(fighter_air_steer, CDECL, 1)  /* after seven air frames, a held direction pushes */ \
    FN(fighter_fall_speed_limit, CDECL, 1)                                                 \
    FN(fighter_jump_apex, CDECL, 1)          /* rising to falling, descent gravity */      \
    FN(fighter_air_brake, CDECL, 1)          /* damps the y velocity once after contact */ \
    FN(fighter_input_drift, CDECL, 1)        /* a held direction nudges the x velocity */  \
    FN(fighter_start_fall, REGISTER, 0)      /* eax = fighter: airborne, fall animation */ \
    FN(fighter_update_posture, REGISTER, 0)  /* eax = fighter: posture class +531 */       \
    FN(fighter_try_air_jump, CDECL, 1)       /* al 1 when an air jump started */           \
    FN(fighter_air_action_allowed, CDECL, 1) /* al 1 or 0 */
TITLE_FIGHTER_MOTION_AIR_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_fighters_motion_air_functions;
