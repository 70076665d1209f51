// The round phase machine of a match: ten phases in the match record's phase
// byte (round init, set-up, ready, fight call, fight, settle, result, next
// round of the special continuation, match end, exit), run once per frame by
// match_phase_run through the title's phase table; the fight's knock-out and
// clock decisions; and the round end that grades the finish, pays bonuses
// and points and keeps the win counters and streaks.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/core/entries/unassigned.h"
#include "title/core/match.h"

inline constexpr guest_addr MATCH_PHASE_TABLE = 0x3116B0;  // 10 x u32 routine addresses (title data)
inline constexpr guest_addr MATCH_POINTS_TABLE = 0x3116E8; // u32 system points by result kind (title data)
inline constexpr guest_addr SIDE_INFO_SWITCHES = 0x5FA281; // u8, bit 0 and bit 1
inline constexpr guest_addr STAGE_EVENT_WORD = 0x6009F4;   // s32, round of the special continuation
inline constexpr guest_addr CONTINUATION_BYTE = 0x5FA260;  // u8, cleared by the continuation's round end

enum : uint32_t {
    MATCH_PHASES = 10,
    PHASE_FIGHT = 4,
    PHASE_SETTLE = 5,
    PHASE_RESULT = 6,
    PHASE_EXIT = 9,
    SCENE_KIND_CONTINUATION = 8,
    ROUND_END_MARKER = 0xAAAA,
    STREAK_MAX = 99,
    FULL_TEAM_HEALTH = 3 * 144,
    CONTINUE_FLAGS_MASK = 0x03000000, // the losing lead's flags that continue the match
    HANDLER_SLOT_FINISH = 0x60,       // slot 24 of the character's handler table
};

// Result kinds of a round (match record +0x8C).
enum MatchResultKind : uint32_t {
    RESULT_PLAIN = 0,
    RESULT_SPECIAL = 1,
    RESULT_TEAM = 2,
    RESULT_SUPER = 3,
    RESULT_TIME_OVER = 4,
    RESULT_DOUBLE_KO = 5,
    RESULT_DRAW = 6,
};

#define TITLE_ROUNDS_FUNCTIONS(FN)                                                 \
    FN(round_end_step, CDECL, 1)    /* phase 0, void (MatchRecord*): round init */ \
    FN(match_status_step, CDECL, 1) /* phase 5, void (MatchRecord*): settle */     \
    FN(match_phase_run, CDECL, 0)   /* void (void): the match's step of a frame */
TITLE_ROUNDS_FUNCTIONS(GUEST_DECLARE)

// The round end's second entry, at the grading of a special finish: esi = the
// match record, edi = the winner's position-0 record.
#define TITLE_ROUNDS_AT_FUNCTIONS(FN) FN(match_round_end_special_entry, 0x1E1C45, REGISTER, 0)
TITLE_ROUNDS_AT_FUNCTIONS(GUEST_DECLARE_AT)

extern const GuestFunctionList title_core_rounds_functions;
extern const GuestFunctionList title_core_rounds_at_functions;

// Routines without a guest entry of their own (host values). The phase
// routines other than 0 and 5 are reached through the phase table; their
// guest addresses are not known here, so they are host functions (see
// MATCH_PHASE_ROUTINES) that a table entry can be bound to.
void match_phase_round_setup(guest_addr m);
void match_phase_ready(guest_addr m);
void match_phase_fight_call(guest_addr m);
void match_phase_fight(guest_addr m);
void match_phase_round_result(guest_addr m);
void match_phase_next_round(guest_addr m);
void match_phase_match_end(guest_addr m);
void match_phase_exit(guest_addr m);
using MatchPhaseRoutine = void (*)(guest_addr m);
extern const MatchPhaseRoutine MATCH_PHASE_ROUTINES[MATCH_PHASES]; // all ten, phase order

uint32_t match_ko_check(guest_addr m);             // 1: decided by knock-out (winner set)
void match_time_over_decide(guest_addr m);         // sets the time-over flag and the winner
uint32_t match_clock_tick(guest_addr m);           // 0: the time is over
void match_round_end(guest_addr m);                // closes the round in one frame
void match_streaks_update(guest_addr m);           // win counters and streaks
void match_points_award(uint32_t kind);            // system points of the round
bool match_fighter_busy(guest_addr f);             // the fighter is still acting
void match_result_text_show();                     // the round result text
int32_t match_side_health(guest_addr m, int side); // as the knock-out check reads it (s16)
