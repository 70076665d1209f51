// The fight's per-frame heart: the fight steps of an ordinary match and of
// the attract demonstration (pause and layout-only frames, the frame
// counters, the speed-up that runs 7 fight frames in 6 video frames), the
// fight frame with its fixed order of object lists, and the resolution of
// the super-move freeze. The list order is behaviour: a list sees the state
// of later lists from the previous frame.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/core/dispatch.h"
#include "title/game/entries/modes.h"
#include "title/game/team_fields.h"
#include "title/fighters/lib/fighter_record.h"
#include "title/fighters/lib/combo_score.h"

inline constexpr guest_addr PAUSE_BLOCK = 0x5FA280;         // u8 +0 menu open, +6/+7 held by a player
inline constexpr guest_addr PAUSE_REQUEST_WORD = 0x5FA2A4;  // u16
inline constexpr guest_addr PAUSE_PASS_CHOICE_A = 0x6753AE; // u8
inline constexpr guest_addr PAUSE_PASS_CHOICE_B = 0x653958; // u8
inline constexpr guest_addr DEMO_STEP_TABLE = 0x2EBD54;     // u32 routines by GameState +0x02
inline constexpr guest_addr DRAW_PASS_LISTS = 0x36A00;      // object_list_pass
inline constexpr guest_addr DRAW_PASS_B = 0x35B60;          // object_draw_pass_b
inline constexpr guest_addr DRAW_PASS_PAUSED = 0x358E0;

enum : guest_addr {
    // MatchRecord.
    MR_FIGHT_FRAMES = 0x10,
    MR_SPEED_PERIOD = 0x30,
    MR_SPEED_COUNT = 0x31,
    MR_EXTRA_FRAME = 0x32,
    MR_SLOW_PHASE = 0x3B,
    // GameState.
    GS_DEMO_TIMER = 0x08,
    GS_TINT_FLAG = 0x2E,
    GS_PLAY_KIND = 0x4C,
    GS_DEMO_FRAMES = 0x85,
    GS_HUMANS = 0x89,
    GS_NO_STATS = 0x90,
    GS_LAYOUT_ONLY = 0x91,
    GS_LAYOUT_PASS = 0x93,
    GS_PLAY_FRAMES = 0x98,
    GS_CLOSE_PAUSE = 0xA0,
    GS_PAUSE_SELF_CLOSE = 0xAE,
    // FighterRecord.
    FR_FREEZE_REQUEST = 0x25C,
    FR_HEALTH_2 = 0x438,
    FR_PLAY_FRAMES = 0x574,
};

enum : uint32_t {
    FIGHT_PHASE_FIGHTING = 4,
    STATE_PAUSE_CLOSES = 29,
    POINTS_PLAY_KIND = 2,
    POINTS_PERIOD = 3600,
    POINTS_PER_PERIOD = 10,
};

// The fight's object lists, in the order the fight frame runs them.
extern const uint8_t FIGHT_FIGHTER_LISTS[4];        // ordinary frame
extern const uint8_t FIGHT_FIGHTER_LISTS_FREEZE[2]; // freeze frame
extern const uint8_t FIGHT_MAIN_ROW[10];
extern const uint8_t FIGHT_MAIN_ROW_FREEZE[3];
extern const uint8_t FIGHT_FIRST_GROUP[20];
extern const uint8_t FIGHT_SECOND_GROUP[53];
extern const uint8_t FIGHT_CLOSING_ROW[4];

#define TITLE_FIGHT_FRAME_FUNCTIONS(FN)                                          \
    FN(match_fight_step, CDECL, 0)                                               \
    FN(match_demo_fight_step, CDECL, 0)                                          \
    FN(match_fight_frame, CDECL, 0)                                              \
    FN(match_super_freeze_resolve, CDECL, 0) /* al = the freeze bits on entry */ \
    FN(object_lists_run_fight, CDECL, 0)                                         \
    FN(object_lists_run_fight_2, CDECL, 0)                                       \
    FN(object_lists_clear_fight, CDECL, 0)                                       \
    FN(object_lists_clear_fight_2, CDECL, 0)
TITLE_FIGHT_FRAME_FUNCTIONS(GUEST_DECLARE)

// Further entries: the fight step's second entry; the demonstration step
// from its list-draw calls and from the last one; the second clear from
// list 57 on.
#define TITLE_FIGHT_FRAME_AT_FUNCTIONS(FN)                 \
    FN(match_fight_step_b, 0x4C6E0, CDECL, 0)              \
    FN(match_demo_fight_step_lists, 0x4D281, CDECL, 0)     \
    FN(match_demo_fight_step_last_list, 0x4D296, CDECL, 0) \
    FN(object_lists_clear_fight_2_from_57, 0x9E438, CDECL, 0)
TITLE_FIGHT_FRAME_AT_FUNCTIONS(GUEST_DECLARE_AT)

extern const GuestFunctionList title_game_fight_frame_functions;
extern const GuestFunctionList title_game_fight_frame_at_functions;
