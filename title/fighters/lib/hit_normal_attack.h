// Normal attacks (one attack button, no command) and the entry routines of
// the standing, walking, crouching and guarding states.
#pragma once

#include "title/fighters/lib/hit_fields.h"
#include "title/game/entries/fighter_library.h"

enum : uint16_t {
    BUTTON_A = 0x0020, // strong, pair 1, row 1
    BUTTON_B = 0x0040, // light, pair 0, row 1
    BUTTON_C = 0x0100, // strong, pair 1, row 0
    BUTTON_D = 0x0200, // light, pair 0, row 0
    BUTTONS_ATTACK = BUTTON_A | BUTTON_B | BUTTON_C | BUTTON_D,
    DIRS_HELD = 0x3C00,
    DIR_BACK = 0x0400,
    DIR_FORWARD = 0x0800,
};

enum : guest_addr {
    GROUND_HEIGHT_MARGIN = 0x2CFCD8, // f32: above this a fighter is not on its floor
    GUARD_ATTACK_DEFAULT = 0x2EE6F4, // the guarding state's +552 word
};

enum : uint8_t {
    STATE_NORMAL_ATTACK = 20,
    STATE_STAND_A = 10,
    STATE_STAND_B = 11,
    STATE_GUARD_KEEP_A = 18,
    STATE_GUARD_KEEP_B = 19,
};

// All cdecl, one stack argument (the fighter); the caller removes it.
#define FIGHTER_NORMAL_ATTACK_FUNCTIONS(FN)                                     \
    FN(fighter_start_normal_attack, CDECL, 1) /* al 1: an attack or grab */      \
    FN(fighter_state_init_anim1_dir, CDECL, 1)                                   \
    FN(fighter_state_init_anim3_a, CDECL, 1)                                     \
    FN(fighter_state_init_anim3_b, CDECL, 1)                                     \
    FN(fighter_state_init_anim2_a, CDECL, 1)                                     \
    FN(fighter_state_init_anim2_b, CDECL, 1)                                     \
    FN(fighter_state_init_anim1_6, CDECL, 1)                                     \
    FN(fighter_state_init_anim5, CDECL, 1)
FIGHTER_NORMAL_ATTACK_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_fighters_hit_normal_attack_functions;
