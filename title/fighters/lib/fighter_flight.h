// Flight, dash and hop states: the steerable hover, a straight dash along a
// direction, a hop, a glide and a recoil, with their frame steps and the
// dispatcher that picks a character's variant.
#pragma once

#include "title/fighters/lib/hit_fields.h"
#include "title/game/entries/fighter_library.h"

enum : guest_addr {
    FLIGHT_DIRECTIONS = 0x2EEAD8,  // u8 x 16: direction code -> 32 steps a turn
    FLIGHT_START_FRAMES = 0x2EEAE8, // u8 x 16
    FLIGHT_STOP_FRAMES = 0x2EEAF8,  // u8 x 16
    FLIGHT_STEPS_DEFAULT = 0x2EEB08, // u32 step routines by step byte
    FLIGHT_STEPS_B = 0x2EEB14,
    FLIGHT_STEPS_C = 0x2EEBA0,
    FLIGHT_CASES = 0x63F10,        // u8 x 51 by character id - 3
    FLIGHT_FLOOR_MARGIN = 0x2CFCD4, // f32 K8
    FLIGHT_SPEED_UNIT = 0x2CF844,  // f32
    FLIGHT_FACTOR = 0x2CB804,      // f32
    FLIGHT_FACTOR_X = 0x2CFCE8,    // f32
    FLIGHT_FACTOR_Y = 0x2CFCE4,    // f32
    FLIGHT_FACTOR_B = 0x2CF820,    // f32
    HF_STEP = 6,                   // u8
    HF_TIMER = 28,                 // s16
    HF_DIRECTION_CODE = 34,        // u8
    HF_RECOIL_518 = 518,           // u8
    HF_HOVER = 533,                // u8
    HF_INPUT_DIRS = 592,           // u8
};

enum : uint32_t {
    FLIGHT_CASE_COUNT = 51,
    FLIGHT_FIRST_CHARACTER = 3,
    HF_SLOT_FLIGHT = 21,
    ANIM_FLIGHT = 26,
    ANIM_HOP = 20,
    FLIGHT_HOVER_SPEED = 600,
    FLIGHT_HOVER_SPEED_52 = 800,
};

inline constexpr float FLIGHT_GRAVITY = -0.8035714f;

// Register forms as listed; stack arguments stay for the caller. The hover
// exit is entered inside the hover routine with the routine's saved ebx and
// esi on the stack above its return address; it puts them back.
#define FIGHTER_FLIGHT_FUNCTIONS(FN)                                                  \
    FN(fighter_flight_anim_set, REGISTER, 0)   /* ecx fighter, eax direction code */ \
    FN(fighter_flight_anim_set_b, REGISTER, 0) /* ecx fighter, eax direction code */ \
    FN(fighter_flight_floor_clamp, REGISTER, 0) /* ecx fighter */                    \
    FN(fighter_flight_recoil_start, CDECL, 1)                                         \
    FN(fighter_flight_recoil_step, CDECL, 1)                                          \
    FN(fighter_flight_recoil_start_b, CDECL, 1)                                       \
    FN(fighter_flight_glide_step, CDECL, 1)                                           \
    FN(fighter_flight_start, CDECL, 1)                                                \
    FN(fighter_flight_step, CDECL, 1)                                                 \
    FN(fighter_flight_end_step, CDECL, 1)                                             \
    FN(fighter_flight_hop, REGISTER, 0)        /* esi fighter */                     \
    FN(fighter_flight_move_dir, REGISTER, 0)   /* esi fighter, ecx direction, ax speed */ \
    FN(fighter_flight_launch_dir, REGISTER, 1) /* esi fighter, ecx speed; deceleration */ \
    FN(fighter_flight_hover_state, CDECL, 1)                                          \
    FN(fighter_flight_hover_exit, STDCALL, 2)  /* esi fighter; saved ebx, saved esi */ \
    FN(fighter_flight_relaunch_step, CDECL, 1)                                        \
    FN(fighter_flight_dash, REGISTER, 0)       /* eax fighter */                     \
    FN(fighter_flight_state_dispatch, CDECL, 1)
FIGHTER_FLIGHT_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_fighters_fighter_flight_functions;
