// The phase switches of the reaction states (knocked into the air, thrown,
// held, lying, leaving the field) and of a few ground states: each reads a
// phase byte of the record and jumps to that phase's routine in a small
// table of the title image. Also the air-recovery phase most airborne
// reactions end in and three small shared phases.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/game/entries/fighter_states.h"

#define TITLE_FSTATE_REACT_FUNCTIONS(FN)           \
    FN(fighter_phase_switch_k, CDECL, 1)           \
    FN(fighter_phase_switch_l, CDECL, 1)           \
    FN(fighter_phase_switch_m, CDECL, 1)           \
    FN(fighter_phase_switch_n, CDECL, 1)           \
    FN(fighter_phase_switch_o, CDECL, 1)           \
    FN(fighter_phase_switch_p, CDECL, 1)           \
    FN(fighter_phase_switch_q, CDECL, 1)           \
    FN(fighter_phase_switch_r, CDECL, 1)           \
    FN(fighter_phase_switch_s, CDECL, 1)           \
    FN(fighter_phase_switch_t, CDECL, 1)           \
    FN(fighter_phase_switch_u, CDECL, 1)           \
    FN(fighter_state_push_switch, CDECL, 1)        \
    FN(fighter_state_air_recover, CDECL, 1)        \
    FN(fighter_anim_end_to_state0, CDECL, 1)       \
    FN(fighter_anim_end_to_state23, CDECL, 1)      \
    FN(fighter_phase_wait, CDECL, 1)
TITLE_FSTATE_REACT_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_fighters_fstate_react_functions;
