// Match start for the six fighter records: clearing, resetting and preparing
// them, the per-fighter initialisation once the characters are known, the
// switch-in of a team member and the line-up of one side in front of the
// camera.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/game/entries/fighter_library.h"

// The team code calls the switch-in with (incoming, outgoing); the routine
// works on the incoming member only (cdecl, so the second word is the
// caller's to remove).
#define TITLE_FIGHTER_MATCH_START_FUNCTIONS(FN)                                         \
    FN(fighter_reset_all, CDECL, 0)           /* the common reset of all six records */ \
    FN(fighter_clear_all_records, CDECL, 0)   /* both sides' records zeroed */          \
    FN(fighter_prepare_all_records, CDECL, 1) /* (a): per-record set-up, team table */  \
    FN(fighter_match_init, CDECL, 1)          /* the character is known */              \
    FN(fighter_team_switch_in, CDECL, 1)      /* a team member comes into play */       \
    FN(fighter_team_line_up, CDECL, 0)        /* one side's members before the camera */
TITLE_FIGHTER_MATCH_START_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_fighters_match_start_functions;
