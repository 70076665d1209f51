// The hit and knock-down family's phase switches and reaction dispatch: each
// reads its index byte, does its own prologue and jumps to the entry of its
// title-image table, so the case routine returns straight to the caller.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/game/entries/fighter_states.h"

#define TITLE_FSTATE_HIT_FUNCTIONS(FN)              \
    FN(fighter_state_reaction_dispatch, CDECL, 1)   \
    FN(fighter_hit_phase_switch_drift, CDECL, 1)    \
    FN(fighter_hit_phase_switch_1, CDECL, 1)        \
    FN(fighter_hit_phase_switch_2, CDECL, 1)        \
    FN(fighter_hit_phase_switch_3, CDECL, 1)        \
    FN(fighter_hit_phase_switch_clamped, CDECL, 1)  \
    FN(fighter_hit_phase_switch_4, CDECL, 1)        \
    FN(fighter_hit_phase_switch_onscreen, CDECL, 1) \
    FN(fighter_hit_phase_switch_5, CDECL, 1)        \
    FN(fighter_hit_phase_switch_flagged, CDECL, 1)  \
    FN(fighter_hit_phase_switch_6, CDECL, 1)
TITLE_FSTATE_HIT_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_fighters_fstate_hit_functions;

inline constexpr guest_addr FSTATE_REACTION_TABLE = 0x2EE0E0; // 25 entries, by +583
inline constexpr guest_addr FSTATE_CAMERA_X = 0x5C9E4C;       // f32
inline constexpr guest_addr FSTATE_WINDOW_HALF = 0x2C7BB0;    // f32
inline constexpr guest_addr FSTATE_WINDOW_INNER = 0x2CB700;   // f32
inline constexpr guest_addr FSTATE_WINDOW_LEFT = 0x2CFCF8;    // f32
inline constexpr guest_addr FSTATE_WINDOW_RIGHT = 0x2CFCF4;   // f32

// Each switch: its entry, its table and the phases the table's spacing
// leaves room for.
struct HitPhaseSwitch {
    GuestEntry entry;
    guest_addr table;
    uint32_t phases;
};
extern const HitPhaseSwitch FSTATE_HIT_SWITCHES[10];
