// The fighter-select step machine: the per-frame bodies, the step routines
// that run a sub-state table, and the sub-states of the intro, the
// computer-team reveal and the challenger switch (a second person pressing
// in during the one-player select).
#pragma once

#include "runtime/core/dispatch.h"
#include "title/game/entries/modes.h"
#include "title/game/select_state.h"

// Routine tables of the title image and their entries.
inline constexpr guest_addr SELECT_STEP_TABLE = 0x304838;  // by GameState +3
inline constexpr guest_addr SELECT_SUB_TABLE_A = 0x304854; // by +4
inline constexpr guest_addr SELECT_SUB_TABLE_B = 0x304860;
inline constexpr guest_addr SELECT_RECORD_TABLE = 0x3048B0; // by cursor record +4
inline constexpr guest_addr SELECT_SUB_TABLE_C = 0x3048F8;
inline constexpr guest_addr SELECT_SUB_TABLE_D = 0x30490C;
inline constexpr guest_addr SELECT_SUB_TABLE_E = 0x304934;
inline constexpr guest_addr SELECT_ZOOM_LIMIT = 0x2CB800; // f32 (title data)

enum : uint32_t {
    SELECT_STEPS = 7,
    SELECT_SUBS_A = 3,
    SELECT_SUBS_B = 20,
    SELECT_RECORD_STATES = 12,
    SELECT_SUBS_C = 5,
    SELECT_SUBS_D = 10,
    SELECT_SUBS_E = 14,
    SELECT_SUB_CHALLENGER_A = 7, // sub-states where the joining side's select begins
    SELECT_SUB_CHALLENGER_B = 9,
    SELECT_SWITCH_FRAMES = 20,
    SELECT_WHITE = 0xFFFFFFFF,
};

#define TITLE_SELECT_STEP_FUNCTIONS(FN)          \
    FN(select_mode_run, CDECL, 0)                \
    FN(select_body_run, CDECL, 0)                \
    FN(select_records_run, CDECL, 0)             \
    FN(select_step_run_a, CDECL, 0)              \
    FN(select_step_run_b, CDECL, 0)              \
    FN(select_step_run_c, CDECL, 0)              \
    FN(select_step_run_d, CDECL, 0)              \
    FN(select_sub_single_start, CDECL, 0)        \
    FN(select_sub_banner_wait, CDECL, 0)         \
    FN(select_sub_intro, CDECL, 0)               \
    FN(select_sub_to_step3, CDECL, 0)            \
    FN(select_sub_pause_20, CDECL, 0)            \
    FN(select_sub_wait_flag, CDECL, 0)           \
    FN(select_sub_camera_two, CDECL, 0)          \
    FN(select_sub_zoom_wait, CDECL, 0)           \
    FN(select_sub_to_step6, CDECL, 0)            \
    FN(select_challenger_check, CDECL, 1)        \
    FN(select_sub_cpu_confirm, CDECL, 0)         \
    FN(select_sub_challenger_wait, CDECL, 0)     \
    FN(select_sub_cpu_reveal, CDECL, 0)          \
    FN(select_sub_wait_shown, CDECL, 0)          \
    FN(select_sub_challenger_go, CDECL, 0)       \
    FN(select_sub_challenger_flag, CDECL, 0)     \
    FN(select_sub_challenger_panel, CDECL, 0)    \
    FN(select_sub_challenger_camera, CDECL, 0)   \
    FN(select_sub_challenger_zoom, CDECL, 0)     \
    FN(select_sub_exit_wait, CDECL, 0)           \
    FN(select_sub_human_reveal, CDECL, 0)        \
    FN(select_sub_reveal_wait, CDECL, 0)         \
    FN(select_sub_challenger_go_b, CDECL, 0)     \
    FN(select_sub_challenger_panel_b, CDECL, 0)  \
    FN(select_sub_challenger_camera_b, CDECL, 0) \
    FN(select_sub_wait, CDECL, 0)                \
    FN(select_sub_challenger_zoom_b, CDECL, 0)
TITLE_SELECT_STEP_FUNCTIONS(GUEST_DECLARE)

// Further entries: the jump to select_records_run, and the tail of the
// challenger camera sub-state after its first request call.
#define TITLE_SELECT_STEP_AT_FUNCTIONS(FN)           \
    FN(select_records_run_entry, 0x1715F0, CDECL, 0) \
    FN(select_sub_challenger_camera_b_tail, 0x16FA40, REGISTER, 0)
TITLE_SELECT_STEP_AT_FUNCTIONS(GUEST_DECLARE_AT)

extern const GuestFunctionList title_game_select_step_functions;
extern const GuestFunctionList title_game_select_step_at_functions;
