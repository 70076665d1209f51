// Button-mash countdowns: move code arms one with a random spread and polls
// it; each newly pressed direction or button takes units off. A second
// countdown drains in the frame update and advances two states' animation.
// Also the three sub-step timers that drive +7 from +652.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/game/entries/fighter_library.h"

#define TITLE_FIGHTER_MASH_FUNCTIONS(FN)                                                              \
    FN(fighter_set_input_countdown, CDECL, 2)    /* (fighter, base): +624 with a random spread */     \
    FN(fighter_set_input_countdown_2, CDECL, 2)  /* the same, second spread, and the reload +626 */   \
    FN(fighter_input_countdown, CDECL, 1)        /* eax 1 when run out */                             \
    FN(fighter_input_countdown_repeat, CDECL, 1) /* eax 1 when run out, then reloads */               \
    FN(fighter_input_countdown_anim, CDECL, 1)   /* eax 1 when run out; presses step the animation */ \
    FN(fighter_mash_countdown, CDECL, 1)         /* per frame: drains +503 */                         \
    FN(fighter_hold_timer_step, CDECL, 1)        /* al 0: sub-step timer with a break-out */          \
    FN(fighter_substep_if_timer, CDECL, 1)       /* al 0 */                                           \
    FN(fighter_substep_on_timer_end, CDECL, 1)   /* al 0 */
TITLE_FIGHTER_MASH_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_fighters_mash_functions;
