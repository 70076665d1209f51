// State changes of a fighter: the plain and the full state change, the air
// neutrals, becoming airborne and landing, and the choice of the next state
// when a ground action ends (the try routines that the common states call in
// fixed orders; each changes the state and answers 1, or changes nothing).
#pragma once

#include "runtime/core/dispatch.h"
#include "title/game/entries/fighter_library.h"

// Every routine cdecl with the fighter record first.
#define TITLE_FIGHTER_LIB_STATE_FUNCTIONS(FN)                                                            \
    FN(fighter_set_state, CDECL, 2)                     /* (fighter, state): no entry routine */         \
    FN(fighter_set_state_enter, CDECL, 2)               /* (fighter, state): full change, eax 1 */       \
    FN(fighter_enter_neutral, CDECL, 1)                 /* state 24, the air neutral or state 3 */       \
    FN(fighter_enter_air_neutral, CDECL, 1)             /* state 14, jump phase from the velocity */     \
    FN(fighter_set_airborne, CDECL, 1)                  /* once: ground state 2 and fresh air bytes */   \
    FN(fighter_land, CDECL, 1)                          /* state 4, landing effects and animation */     \
    FN(fighter_face_and_neutral, CDECL, 1)              /* faces the opponent, then the neutral */       \
    FN(fighter_face_and_neutral_if_off_floor, CDECL, 1) /* al 1 when it left the floor and fell back */  \
    FN(fighter_end_action, CDECL, 1)                    /* picks the next state after a ground action */ \
    FN(fighter_try_walk, CDECL, 2)                      /* (fighter, flag): state 1 */                   \
    FN(fighter_try_state34, CDECL, 1)                   /* down-forward with the character's buttons */  \
    FN(fighter_try_jump, CDECL, 1)                      /* state 2 while up is held */                   \
    FN(fighter_try_turn, CDECL, 1)                      /* state 8 or 9 when the opponent is behind */   \
    FN(fighter_try_crouch, CDECL, 1)                    /* state 5 */                                    \
    FN(fighter_try_crouch_2, CDECL, 1)                  /* state 5 on the pressed word */                \
    FN(fighter_try_stand_up, CDECL, 1)                  /* state 7 */                                    \
    FN(fighter_enter_stand_if_689, CDECL, 1)            /* state 0 on request */                         \
    FN(fighter_enter_if_876, CDECL, 1)                  /* a pending dash request: state 10 or 11 */     \
    FN(fighter_try_state_from_attack, CDECL, 1)         /* the follow-up state 13 */
TITLE_FIGHTER_LIB_STATE_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_fighters_state_functions;

// Writes a state directly (no entry routine), as the routines that bypass
// the full state change do: the previous state is kept and the action kind
// of a special or super move is released.
void fighter_state_write_direct(guest_addr fighter, uint8_t state);
