// Whether a fighter is free to act (three strengths of the test), input
// tests on the fighter's input words, and the random decisions that stand
// in for the input of computer-controlled fighters.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/game/entries/fighter_library.h"

#define TITLE_FIGHTER_CAN_ACT_FUNCTIONS(FN)                                                    \
    FN(fighter_can_act, CDECL, 1)           /* al 1: may act */                                \
    FN(fighter_can_act_basic, CDECL, 1)     /* fewer refusals */                               \
    FN(fighter_can_act_cancel, CDECL, 1)    /* also refuses state 29; state 21 by +654 */      \
    FN(fighter_input_all_changed, CDECL, 3) /* (fighter, mask, u16* out) */                    \
    FN(fighter_input_all_pressed, CDECL, 4) /* (fighter, mask, u16* out, s8 id) */             \
    FN(fighter_any_direction_pressed, CDECL, 1)                                                \
    FN(fighter_any_button_pressed, CDECL, 1)                                                   \
    FN(fighter_any_input_pressed, CDECL, 1)                                                    \
    FN(fighter_ai_chance, CDECL, 1)                /* eax 0 or 1 by the level's chance bits */ \
    FN(fighter_ai_pick_partner, REGISTER, 0)       /* eax fighter; al the chosen slot byte */  \
    FN(fighter_ai_pick_rival_partner, REGISTER, 0) /* eax fighter; al the chosen rival's slot byte */
TITLE_FIGHTER_CAN_ACT_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_fighters_can_act_functions;
