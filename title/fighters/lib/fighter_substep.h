// Sub-steps of a fighter (index +7 with the countdown +652): the frame code
// runs the current sub-step's routine from the title's sub-step table; the
// state-27 routines send a fighter that acts in time into state 27 with a
// score award. Also the slot-1 call and the partner offer of state 29.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/game/entries/fighter_library.h"

// All cdecl with the fighter record.
#define TITLE_FIGHTER_SUBSTEP_FUNCTIONS(FN)                                                     \
    FN(fighter_run_substep, CDECL, 1)           /* al 0, or the sub-step routine's result */    \
    FN(fighter_substep_advance, CDECL, 1)       /* next sub-step, then the hold-timer step */   \
    FN(fighter_try_state27, CDECL, 1)           /* counts the window down; eax 1 on state 27 */ \
    FN(fighter_enter_state27, CDECL, 1)         /* eax 1 */                                     \
    FN(fighter_enter_state27_partner, CDECL, 1) /* with the linked fighter turned out; eax 1 */ \
    FN(fighter_call_slot1_if, CDECL, 1)         /* handler slot 1 unless suppressed */          \
    FN(fighter_offer_partner_join, CDECL, 1)    /* in state 29: the side's member 1 may join */
TITLE_FIGHTER_SUBSTEP_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_fighters_substep_functions;
