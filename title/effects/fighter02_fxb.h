// Fighter 2's attack objects (the attacking family): type 0 (id 0x100)
// stands on the fighter and hits for one animation; type 1 (id 0x101)
// stands in front of it, re-arms on triggered frames and closes when its
// frame budget runs out or it is struck.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/effects/entries/projectiles_01_11.h"

inline constexpr guest_addr F02FXB0_STATES = 0x3084BC; // by +0x04
inline constexpr guest_addr F02FXB1_STATES = 0x3084CC; // by +0x04
inline constexpr guest_addr F02FXB1_BUDGETS = 0x3084DC; // u16 by strength
inline constexpr guest_addr F02FXB1_FRONT = 0x2CFCF8;   // f32
inline constexpr guest_addr F02FXB1_HEIGHT = 0x2D31F8;  // f32

enum : guest_addr {
    F02_OWNER_STATE = 0x1E4,
    F02_OWNER_PAUSE = 0x1B4,
    F02_OWNER_SPAWN_FLAG = 0x2BB,
};

#define TITLE_FIGHTER02_FXB_FUNCTIONS(FN)                                   \
    FN(fighter02_fxb_spawn_1, CDECL, 1) /* (fighter): type 0, or 0 */        \
    FN(fighter02_fxb_spawn_2, CDECL, 1) /* (fighter): type 1, or 0 */        \
    FN(fighter02_fxb0_dispatch, CDECL, 1)                                   \
    FN(fighter02_fxb0_init, CDECL, 2)                                       \
    FN(fighter02_fxb0_hold, CDECL, 2)                                       \
    FN(fighter02_fxb_end_flag, CDECL, 2)                                    \
    FN(fighter02_fxb1_place, REGISTER, 0) /* object in ecx, fighter in eax */ \
    FN(fighter02_fxb1_dispatch, CDECL, 1)                                   \
    FN(fighter02_fxb1_init, CDECL, 2)                                       \
    FN(fighter02_fxb1_hold, CDECL, 2)
TITLE_FIGHTER02_FXB_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_effects_fighter02_fxb_functions;
