// Throw checks: a thrower's grab box against its opponent's throwable boxes,
// with the target's state and ground-state gates.
#pragma once

#include "title/fighters/lib/hit_fields.h"
#include "title/game/entries/fighter_library.h"

enum : guest_addr {
    THROW_FLOOR_MARGIN = 0x2D2010, // f32 K5
    MR_THROWS_OFF = 1,             // u8, bit 3
    HF_THROW_511 = 511,
    HF_NO_THROW = 587,
    HF_THROW_590 = 590, // s8
    HF_THROW_616 = 616,
};

#define THROW_CHECK_FUNCTIONS(FN)                                                          \
    FN(hit_throw_test, REGISTER, 1)               /* esi target, ebx grab box; thrower */ \
    FN(hit_throw_check_any, CDECL, 1)             /* thrower; eax target or 0 */         \
    FN(hit_throw_match_ground_state, REGISTER, 1) /* eax target, edx thrower; grab box */ \
    FN(hit_throw_check, CDECL, 1)                 /* thrower; eax target or 0 */
THROW_CHECK_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_fighters_throw_checks_functions;
