// Guard tests and the guard states (18 on the ground, 19 in the air), the
// entry into a normal attack (state 20) and the three grab connections that
// link the two parties and put the grabbed fighter into state 31.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/game/entries/fighter_library.h"

#define TITLE_FIGHTER_GUARD_FUNCTIONS(FN)                                                           \
    FN(fighter_guard_test, CDECL, 1)          /* al: may guard */                                   \
    FN(fighter_guard_input_test, CDECL, 1)    /* al: holds away while an attack comes */            \
    FN(fighter_try_air_guard, CDECL, 1)       /* al: state 19 */                                    \
    FN(fighter_try_guard, CDECL, 1)           /* al: state 18, or the air guard */                  \
    FN(fighter_try_guard_860, CDECL, 1)       /* al: the same on the pressed word */                \
    FN(fighter_enter_normal_attack, CDECL, 1) /* state 20, handler slot 2, meter gain */            \
    FN(fighter_grab_connect, CDECL, 2)        /* (grabbing, grabbed): 30 and 31, handler slot 10 */ \
    FN(fighter_grab_connect_2, CDECL, 2)      /* (grabbing, grabbed): grabbed only */               \
    FN(fighter_grab_connect_3, CDECL, 2)      /* (grabbing object, grabbed): for the owner record */
TITLE_FIGHTER_GUARD_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_fighters_guard_functions;
