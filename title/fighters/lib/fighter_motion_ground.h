// Ground motion limits, the floor tests, the backward fall set-ups and the
// jump away from a screen edge: float arithmetic on the fighter record with
// constants and per-character tables of the title image.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/game/entries/fighter_library.h"

// All cdecl with the fighter record first.
#define TITLE_FIGHTER_MOTION_GROUND_FUNCTIONS(FN)                                                    \
    FN(fighter_x_motion, CDECL, 1)          /* forward stop, no vertical motion, acceleration cap */ \
    FN(fighter_x_brake_stop, CDECL, 1)      /* ends a braking that passed zero */                    \
    FN(fighter_reached_floor, CDECL, 1)     /* al: landed (state 20 lifts the floor) */              \
    FN(fighter_reached_floor_2, CDECL, 2)   /* (fighter, f32 height) al: landed */                   \
    FN(fighter_snap_to_floor, CDECL, 1)     /* al: y put on the floor, ground state kept */          \
    FN(fighter_fall_setup, CDECL, 1)        /* backward fall, fixed push */                          \
    FN(fighter_fall_setup_scaled, CDECL, 1) /* backward fall, push times the team position */        \
    FN(fighter_fall_setup_table, CDECL, 1)  /* backward fall, per-character push */                  \
    FN(fighter_jump_start_dir, CDECL, 1)    /* al: state 25, away from the screen edge */
TITLE_FIGHTER_MOTION_GROUND_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_fighters_motion_ground_functions;
