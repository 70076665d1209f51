// The per-frame driver of a fighter on the field: the fighter step that team
// control runs, the frame update it leads to, the state dispatcher with its
// phase switches, the linked hold, and the draw order of the fighters.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/game/entries/fighter_states.h"

#define TITLE_FSTATE_FRAME_FUNCTIONS(FN)                                                 \
    FN(fighter_frame_update, CDECL, 1)      /* (fighter) */                              \
    FN(fighter_step, CDECL, 1)              /* (fighter): runs its fighter-step entry */ \
    FN(fighter_draw_order_update, CDECL, 2) /* (first list head, second list head) */    \
    FN(fighter_state_dispatch, CDECL, 1)    /* jumps to the state's routine */           \
    FN(fighter_state_linked_hold, CDECL, 1)                                              \
    FN(fighter_phase_switch_a, CDECL, 1)                                                 \
    FN(fighter_phase_switch_b, CDECL, 1)                                                 \
    FN(fighter_phase_switch_c, CDECL, 1)                                                 \
    FN(fighter_phase_switch_d, CDECL, 1)                                                 \
    FN(fighter_phase_switch_e, CDECL, 1)                                                 \
    FN(fighter_phase_switch_f, CDECL, 1)                                                 \
    FN(fighter_phase_switch_g, CDECL, 1)                                                 \
    FN(fighter_phase_switch_h, CDECL, 1)                                                 \
    FN(fighter_phase_switch_i, CDECL, 1)                                                 \
    FN(fighter_phase_switch_j, CDECL, 1)
TITLE_FSTATE_FRAME_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_fighters_fstate_frame_functions;

// Title-image tables of routine addresses (4 bytes an entry).
inline constexpr guest_addr FSTATE_STEP_TABLE = 0x2EE238;    // by +4
inline constexpr guest_addr FSTATE_PHASE_TABLE = 0x2EE250;   // by +5
inline constexpr guest_addr FSTATE_ROUTINE_TABLE = 0x2EE260; // by +484
inline constexpr guest_addr FSTATE_CLEAR_590 = 0x2EE2EC;     // u8 by +484
inline constexpr guest_addr FSTATE_LINKED_TABLE = 0x2EE410;  // by +522
inline constexpr guest_addr FSTATE_BIAS_INDEX = 0x57556;     // u8 by state - 18
inline constexpr guest_addr FSTATE_BIAS_CASES = 0x57558;     // 4 case addresses
inline constexpr guest_addr FIGHTER_LIST_HEADS = 0x338BF0;   // two u32 heads

// Where each phase switch finds its index and table.
struct PhaseSwitch {
    GuestEntry entry;
    guest_addr index_field;
    guest_addr table;
};
extern const PhaseSwitch FSTATE_PHASE_SWITCHES[10];
