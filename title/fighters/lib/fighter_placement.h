// Placement of a held fighter: the holder's frame names a placement entry
// (offset, pose, facing, drawing order, depth) of its placement table for
// the held character; the held fighter follows the holder, or the holder
// the held fighter, and both stay inside the view together.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/game/entries/fighter_library.h"

#define TITLE_FIGHTER_PLACEMENT_FUNCTIONS(FN)                                                  \
    FN(fighter_place_held, CDECL, 2)           /* (holder, held): the held fighter follows */  \
    FN(fighter_place_holder, CDECL, 3)         /* (holder, held, clamp): the holder follows */ \
    FN(fighter_place_holder_free, CDECL, 2)    /* (holder, held): without the view clamp */    \
    FN(fighter_place_holder_clamped, CDECL, 2) /* (holder, held): with it */
TITLE_FIGHTER_PLACEMENT_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_fighters_placement_functions;
