// Keeping fighters inside the camera's view: the horizontal clamp with the
// view-edge contact byte, the vertical leash of a fighter standing on
// another, and while the opponent's reaction flag is set the stop at the
// stage bounds or the drop to the floor into state 10 at the view edge.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/game/entries/fighter_library.h"

#define TITLE_FIGHTER_VIEW_FUNCTIONS(FN)                                                         \
    FN(fighter_clamp_to_view, CDECL, 1)        /* leash, ceiling, x clamp and +529 */            \
    FN(fighter_clamp_to_view_alt, CDECL, 1)    /* the same while +824 runs, other margin */      \
    FN(fighter_keep_on_screen, CDECL, 1)       /* stage-bound stop or edge push */               \
    FN(fighter_edge_push_left, REGISTER, 0)    /* eax camera block, esi fighter, edi opponent */ \
    FN(fighter_edge_push_right, REGISTER, 0)   /* the same registers */                          \
    FN(fighter_drop_direction_input, CDECL, 1) /* only the buttons stay; input lock 2 */
TITLE_FIGHTER_VIEW_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_fighters_view_functions;
