// Match start: the scene, the six fighter records, sounds, team order,
// camera and HUD of every match (once the file requests are idle); the
// demonstration of the attract sequence with its fixed line-ups; the fight
// reset and the carrying of the selections into the records.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/game/entries/modes.h"

inline constexpr guest_addr DEMO_LINE_UPS = 0x2CFB70;       // 4 rows of 6 fighter numbers (title data)
inline constexpr guest_addr MATCH_SCENE_NUMBER = 0x5FC914;  // u8
inline constexpr guest_addr MATCH_DRAW_BYTE = 0x653960;     // u8
inline constexpr guest_addr MATCH_CONTINUE_BYTE = 0x5FA260; // u8
inline constexpr guest_addr CAMERA_REQUEST_A = 0x5C9E41;    // u8
inline constexpr guest_addr CAMERA_REQUEST_B = 0x5C9E42;    // u8
inline constexpr guest_addr MATCH_HUMAN_SWITCH = 0x6753A4;  // u8

enum : guest_addr {
    // GameState.
    GS_KIND_WORD = 0x14,
    GS_HUMAN_DEFAULT = 0x18,
    GS_ROUND_SCENE = 0x19,
    GS_DEMO_COUNT = 0x2C,
    GS_CARRY_TEAM = 0x49,
    GS_RUN_STAGE = 0x86,
    GS_BYTE_8B = 0x8B,
    GS_BYTE_8C = 0x8C,
    GS_HUMANS_COPY = 0xA1,
    GS_FLAG_AC = 0xAC,
    // FighterRecord.
    FR_STATE_BYTES = 0x04,
    FR_PICTURE = 0x4DD,
    FR_TEAM_OPTION = 0x4DE,
    FR_CARRY_LOW = 0x4E8,
    FR_CARRY_HIGH = 0x4EC,
    FR_SCORE_HIGH = 0x550,
    FR_SCORE_LOW = 0x554,
    FR_STAGE = 0x54A,
    // MatchRecord.
    MR_DEMO_5A = 0x5A,
    MR_DEMO_5B = 0x5B,
};

enum : uint32_t {
    PLAY_KIND_REPRODUCIBLE = 5,
    PLAY_KIND_WORD_BARE = 64,
    DEMO_FRAMES = 1080,
    DEMO_FADE_FRAMES = 60,
    GS_CLEARED_DWORDS = 32,
};

#define TITLE_MATCH_START_FUNCTIONS(FN)  \
    FN(match_start, CDECL, 0)            \
    FN(match_fight_reset, CDECL, 0)      \
    FN(match_demo_fight_start, CDECL, 0) \
    FN(match_demo_start, CDECL, 0)       \
    FN(match_records_prepare, CDECL, 0)  \
    FN(match_demo_teams_setup, CDECL, 0)
TITLE_MATCH_START_FUNCTIONS(GUEST_DECLARE)

// Further entries of match_start: after the idle check and the sub-state
// advance (ecx = the game state); at the seeds (edi = 0); inside the fighter
// loop (esi = the record, edi = its number).
#define TITLE_MATCH_START_AT_FUNCTIONS(FN)        \
    FN(match_start_after_idle, 0x4C286, CDECL, 0) \
    FN(match_start_at_seeds, 0x4C28E, CDECL, 0)   \
    FN(match_start_in_fighters, 0x4C2C0, CDECL, 0)
TITLE_MATCH_START_AT_FUNCTIONS(GUEST_DECLARE_AT)

extern const GuestFunctionList title_game_match_start_functions;
extern const GuestFunctionList title_game_match_start_at_functions;

// A rep stosd of zeros from a: forwards, or backwards under the direction flag.
void match_string_store_zero(guest_addr a, uint32_t dwords);
