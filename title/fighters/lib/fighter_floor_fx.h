// Floor effects at a fighter's feet (dust, impact, ground trails), the end
// of a super move's colour effect on the fighters, and the animation step
// that follows a control frame's jump or loop.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/game/entries/fighter_library.h"

#define TITLE_FIGHTER_FLOOR_FX_FUNCTIONS(FN)                                                   \
    FN(fighter_spawn_floor_effect, CDECL, 1)   /* five-part floor effect */                    \
    FN(fighter_spawn_floor_impact, CDECL, 1)   /* landing sound and burst */                   \
    FN(fighter_spawn_ground_trail, CDECL, 1)   /* on even frames while sliding on the floor */ \
    FN(fighter_spawn_ground_trail_2, CDECL, 2) /* (fighter, n): every n-th frame */            \
    FN(fighter_team_color_effect, CDECL, 1)    /* ends the super colour on the other team */   \
    FN(fighter_super_dim_countdown, CDECL, 1)  /* counts the super colour down */              \
    FN(fighter_anim_step_flagged, CDECL, 1)    /* controlled animation step */
TITLE_FIGHTER_FLOOR_FX_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_fighters_floor_fx_functions;
