#include "title/core/match.h"

#include "runtime/core/mlog.h"
#include "title/game/entries/camera.h"
#include "title/game/entries/fighter_library.h"

MLOG_MODULE("[TITLE] ");

namespace {

void team_setting_defaults(guest_addr m)
{
    guest_st8(m + MR_TEAM_SETTING, TEAM_SETTING_DEFAULT);
    guest_st8(m + MR_TEAM_31, 1);
    guest_st8(m + MR_TEAM_32, 0);
}

void team_entry_set(guest_addr m, uint32_t side, uint32_t position, guest_addr record)
{
    guest_st32(m + MR_TEAM + 12 * side + 4 * position, record);
}

// Which counter a play-mode jump target selects: the counter's address, 0
// for the "nothing" target, 1 for a target that is none of the cases.
struct CountTarget {
    guest_addr target;
    guest_addr counter;
};
const CountTarget PLAY_TARGETS[] = {
    {0x1E0365, MODE_PLAY_COUNTERS + 0}, {0x1E0378, MODE_PLAY_COUNTERS + 2}, {0x1E038B, MODE_PLAY_COUNTERS + 6},
    {0x1E039E, MODE_PLAY_COUNTERS + 8}, {0x1E03B1, MODE_PLAY_COUNTERS + 4}, {PLAY_COUNT_NONE, 0},
};
const CountTarget FIGHTER_TARGETS[] = {
    {0x1E0409, FIGHTER_PLAY_COUNTERS + 0 * 2 * CHARACTER_COUNT},
    {0x1E042D, FIGHTER_PLAY_COUNTERS + 1 * 2 * CHARACTER_COUNT},
    {0x1E044D, FIGHTER_PLAY_COUNTERS + 3 * 2 * CHARACTER_COUNT},
    {0x1E046D, FIGHTER_PLAY_COUNTERS + 4 * 2 * CHARACTER_COUNT},
    {0x1E048D, FIGHTER_PLAY_COUNTERS + 2 * 2 * CHARACTER_COUNT},
    {FIGHTER_COUNT_NONE, 0},
};

// The counter that the jump table picks for mode; false when the entry is
// none of the known targets (the caller resolves it as the title's jump).
template <size_t N>
bool count_target(const CountTarget (&cases)[N], guest_addr table, int32_t mode, guest_addr* counter,
                  guest_addr* target)
{
    *target = guest_ld32(table + 4 * (uint32_t)mode);
    for (const CountTarget& c : cases)
        if (c.target == *target) {
            *counter = c.counter;
            return true;
        }
    return false;
}

void fighter_count(int32_t mode, uint8_t character)
{
    if (mode < 0 || mode >= (int32_t)PLAY_MODES)
        return;
    guest_addr table = 0, target = 0;
    if (!count_target(FIGHTER_TARGETS, FIGHTER_COUNT_JUMPS, mode, &table, &target)) {
        guest_call_indirect(target, GUEST_CONV_CDECL, {character});
        return;
    }
    if (table == 0)
        return;
    // The tables follow each other 59 entries apart: a character beyond them
    // would count in the next table (or past the last one).
    if (character >= CHARACTER_COUNT) {
        LOG_WARN("play counter of character %u ignored: characters are 0-58", character);
        return;
    }
    const guest_addr entry = table + 2 * character;
    const uint16_t n = guest_ld16(entry);
    if (n < PLAY_COUNTER_MAX)
        guest_st16(entry, (uint16_t)(n + 1));
}

} // namespace

GUEST_FUNCTION(team_bytes_update)
{
    const guest_addr m = MATCH_RECORD;
    for (uint32_t i = 0; i < MATCH_RECORD_BYTES; i += 4)
        guest_st32(m + i, 0);
    guest_st32(MATCH_RECORD_PTR, m);
    for (uint32_t k = 0; k < FIGHTER_RECORD_COUNT; k++) {
        const guest_addr r = fighter_record_at(k);
        guest_st8(r + FIGHTER_TEAM_POSITION_USED, guest_ld8(r + FIGHTER_TEAM_POSITION));
        team_entry_set(m, k & 1, k >> 1, r);
    }
    team_setting_defaults(m);
}

GUEST_FUNCTION(team_bytes_preset)
{
    const guest_addr m = guest_arg32(0);
    team_setting_defaults(m);
    const int8_t option = (int8_t)guest_ld8(game_state() + GS_TEAM_OPTION);
    static const uint8_t SETTINGS[] = {6, 4, 2};
    if (option >= 0 && option <= 2)
        guest_st8(m + MR_TEAM_SETTING, SETTINGS[option]);
}

GUEST_FUNCTION(match_flags_clear)
{
    guest_st8(MATCH_RECORD + MR_FLAG_A, 0);
    guest_st8(MATCH_RECORD + MR_FLAG_B, 0);
    guest_cpu()->eax &= ~0xFFu;
}

uint32_t match_flag_a_get() { return guest_ld8(MATCH_RECORD + MR_FLAG_A); }
uint32_t match_flag_b_get() { return guest_ld8(MATCH_RECORD + MR_FLAG_B); }

GUEST_FUNCTION(team_order_setup)
{
    const guest_addr m = MATCH_RECORD;
    for (uint32_t i = 0; i < MATCH_START_CLEARED; i += 4)
        guest_st32(m + i, 0);
    guest_st8(m + MR_TEAM_32, 0);
    guest_st8(m + MR_SCENE_KIND, guest_ld8(SCENE_BYTE));
    guest_st8(m + MR_TEAM_SETTING, TEAM_SETTING_DEFAULT);
    guest_st8(m + MR_TEAM_31, 1);
    const guest_addr gs = game_state();
    // Signed option bytes index title data; guest addresses wrap safely.
    const uint8_t seconds = guest_ld8(ROUND_LENGTHS + (uint32_t)(int32_t)(int8_t)guest_ld8(gs + GS_TIME_OPTION));
    const uint8_t tick = guest_ld8(TICK_LENGTHS + (uint32_t)(int32_t)(int8_t)guest_ld8(gs + GS_CLOCK_OPTION));
    guest_st8(m + MR_SECONDS, seconds);
    guest_st8(m + MR_SECONDS2, seconds);
    guest_st8(m + MR_TICK_FRAMES, tick);
    guest_st8(m + MR_TICK_LENGTH, tick);
    for (uint32_t k = 0; k < FIGHTER_RECORD_COUNT; k++) {
        const guest_addr r = fighter_record_at(k);
        const uint8_t position = guest_ld8(r + FIGHTER_TEAM_POSITION);
        guest_st8(r + FIGHTER_TEAM_POSITION_USED, position);
        // An order byte above 2 would land in the other side's entries or
        // past the table: such a record is left out of the table.
        if (position >= MATCH_TEAM_SIZE) {
            LOG_WARN("fighter record %u has team position %u; left out of the team table", k, position);
            continue;
        }
        team_entry_set(m, k & 1, position, r);
    }
}

GUEST_FUNCTION(fighter_frame_common)
{
    const guest_addr f = guest_arg32(0);
    const guest_addr m = MATCH_RECORD;
    const guest_addr gs = game_state();
    bool tail = guest_ld8(m + MR_PHASE) < 6;
    if (!tail) {
        bool hold = guest_ld8(gs + GS_HOLD_POSES) != 0 || guest_ld8(gs + GS_SINGLE_PLAY) != 0;
        if (!hold) {
            const int8_t w = (int8_t)guest_ld8(m + MR_WINNER);
            const uint8_t side = guest_ld8(f + OBJ_SIDE);
            if (w < 0 || side != (uint8_t)w || guest_ld8(m + MR_TIME_OVER) != 0 ||
                guest_ld8(m + MR_ON_SCREEN + side) != 1 ||
                (guest_ld32(guest_ld32(f + FIGHTER_OPPONENT) + FIGHTER_FLAG_WORD) & POSE_BLOCK_MASK) != 0) {
                guest_cpu()->eax = 0;
                return;
            }
            const uint8_t countdown = guest_ld8(f + FIGHTER_POSE_COUNTDOWN);
            if (countdown != 0) {
                guest_st8(f + FIGHTER_POSE_COUNTDOWN, (uint8_t)(countdown - 1));
                hold = true;
            } else if ((guest_ld8(f + FIGHTER_INPUT + 1) & 0x80) == 0) {
                guest_cpu()->eax = 0;
                return;
            } else {
                guest_st8(m + MR_ANNOUNCE, 1);
                guest_st8(m + MR_POSE_EARLY, 1);
                guest_st8(f + FIGHTER_POSE_FLAGS, (uint8_t)(guest_ld8(f + FIGHTER_POSE_FLAGS) | 0x80));
                tail = true;
            }
        }
        if (hold) {
            guest_st8(f + FIGHTER_POSE_STATE, 3);
            guest_st8(f + FIGHTER_HIT_CLASS, 0);
            guest_cpu()->eax = 0;
            return;
        }
    }
    guest_call_cdecl(gfn::fighter_face_opponent, {f});
    guest_call_cdecl(gfn::object_color_effect_update, {f, 1});
    guest_call_cdecl(gfn::camera_fighter_request, {f, 0, 0});
    guest_cpu()->eax = 1;
}

GUEST_FUNCTION(mode_flag_dispatch)
{
    const int32_t mode = (int8_t)guest_ld8(game_state() + GS_PLAY_MODE);
    if (mode >= 0 && mode < (int32_t)PLAY_MODES) {
        guest_addr counter = 0, target = 0;
        if (!count_target(PLAY_TARGETS, PLAY_COUNT_JUMPS, mode, &counter, &target)) {
            guest_call_indirect(target, GUEST_CONV_CDECL, {});
        } else if (counter != 0) {
            const uint16_t n = guest_ld16(counter);
            if (n < PLAY_COUNTER_MAX)
                guest_st16(counter, (uint16_t)(n + 1));
        }
    }
    guest_cpu()->eax = (uint32_t)mode;
}

GUEST_FUNCTION(fighter_play_count_add_mode)
{
    const uint8_t character = (uint8_t)guest_arg32(0);
    fighter_count((int32_t)guest_cpu()->eax, character);
}

void fighter_play_count_add(uint8_t character)
{
    fighter_count((int8_t)guest_ld8(game_state() + GS_PLAY_MODE), character);
}

GUEST_MODULE_LIST(title_core_match_functions, "title/core/match", TITLE_MATCH_FUNCTIONS);
GUEST_MODULE_LIST(title_core_match_at_functions, "title/core/match", TITLE_MATCH_AT_FUNCTIONS);
