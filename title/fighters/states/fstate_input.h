// A fighter's input words of the frame (history, held, newly pressed and
// the facing-relative copies, with the rapid-fire option) and the movement
// values a walk or a jump starts with.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/game/entries/fighter_states.h"

#define TITLE_FSTATE_INPUT_FUNCTIONS(FN)      \
    FN(fighter_read_input_dirs, CDECL, 1)     \
    FN(fighter_set_jump_velocities, CDECL, 1) \
    FN(fighter_walk_velocity_set, CDECL, 1)   \
    FN(fighter_walk_velocity_fixed, CDECL, 1)
TITLE_FSTATE_INPUT_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_fighters_fstate_input_functions;

// Title-image tables and factors of the movement values.
inline constexpr guest_addr FSTATE_JUMP_TABLE = 0x2EC858;      // 24 bytes a character
inline constexpr guest_addr FSTATE_JUMP_TABLE_2 = 0x2ED548;    // the same, while +528 is set
inline constexpr guest_addr FSTATE_WALK_TABLE = 0x2EC588;      // two s16 a character
inline constexpr guest_addr FSTATE_WALK_TABLE_2 = 0x2EC768;    // the same, bit 7 of +534
inline constexpr guest_addr FSTATE_JUMP_SCALE_Y = 0x2CFD00;    // f32
inline constexpr guest_addr FSTATE_MOVE_SCALE_X = 0x2CFCFC;    // f32
inline constexpr guest_addr FSTATE_SPEED_VY = 0x2CB710;        // f64 while +532 is set
inline constexpr guest_addr FSTATE_SPEED_AY = 0x2CFD20;        // f64
inline constexpr guest_addr FSTATE_SPEED_X = 0x2CFD18;         // f64
inline constexpr guest_addr FSTATE_SPEED_WALK = 0x2CFD28;      // f32
inline constexpr guest_addr FSTATE_WALK_FIXED = 0x2CFD2C;      // f32
inline constexpr guest_addr FSTATE_WALK_FIXED_BACK = 0x2CFD30; // f32, bit 0x0400 held
