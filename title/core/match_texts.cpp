#include "title/core/match_texts.h"

#include <initializer_list>
#include <vector>

#include "title/core/entries/unassigned.h"
#include "title/core/guest_locals.h"
#include "title/sdk/crt.h"
#include "title/sdk/sdk_plan.h"
#include "title/core/match.h"
#include "title/game/entries/screens.h"

namespace {

enum : uint32_t {
    ATTR_STREAK = 19,
    ATTR_SCORE = 21,
    ATTR_NAME = 55,
    MODE_NO_TEXTS = 2,
    MODE_TIMED = 7,
    LAST_FIGHT_PHASE = 4,
    TEXT_AS_VALUE = 16, // the "%s" format, then the built text
};

// Formats one text with the title's formatter and queues it. The title
// passed the built text itself as the queue's format, so a '%' that a value
// or a name brought in was read as a conversion with no value behind it:
// the text goes to the queue as the value of a "%s" format instead.
void text_built(uint32_t x, uint32_t y, uint32_t attribute, guest_addr format, std::initializer_list<uint32_t> values)
{
    GuestLocals locals((uint32_t)TEXT_AS_VALUE + (uint32_t)CRT_FORMAT_DEFAULT_BOUND);
    const guest_addr as_value = locals.at(0), b = locals.at(TEXT_AS_VALUE);
    guest_st8(as_value, '%');
    guest_st8(as_value + 1, 's');
    guest_st8(as_value + 2, 0);
    const std::vector<uint32_t> v(values);
    switch (v.size()) {
    case 0:
        guest_call_cdecl(gfn::guest_crt_sprintf, {b, format});
        break;
    case 1:
        guest_call_cdecl(gfn::guest_crt_sprintf, {b, format, v[0]});
        break;
    default:
        guest_call_cdecl(gfn::guest_crt_sprintf, {b, format, v[0], v[1], v[2]});
        break;
    }
    guest_call_cdecl(gfn::text_entry_add, {x, y, attribute, as_value, b});
}

int32_t s16_at(guest_addr a) { return (int16_t)guest_ld16(a); }

} // namespace

GUEST_FUNCTION(match_texts_draw)
{
    const guest_addr m = MATCH_RECORD;
    const guest_addr gs = game_state();
    const uint8_t phase = guest_ld8(m + MR_PHASE);
    if (phase == 9 || guest_call_cdecl(gfn::screen_flash_on_get) != 0 || guest_ld8(gs + GS_PLAY_MODE) == MODE_NO_TEXTS)
        return;
    const uint32_t y = guest_ld8(gs + GS_TEXT_ROW_Y);
    if (guest_ld8(gs + GS_TWO_PLAYERS) != 0) {
        static const uint32_t STREAK_X[2] = {45, 96};
        for (uint32_t s = 0; s < 2; s++) {
            const uint8_t streak = guest_ld8(m + MR_STREAKS + s);
            if (streak != 0)
                text_built(STREAK_X[s], y, ATTR_STREAK, TEXT_FORMAT_STREAK, {streak});
            else if (guest_ld8(m + MR_ROUND_ENDED) == 0 && phase <= LAST_FIGHT_PHASE)
                text_built(STREAK_X[s] - 3, y, ATTR_STREAK, TEXT_FORMAT_NO_STREAK, {});
        }
        if (guest_ld8(gs + GS_SINGLE_PLAY) != 0) {
            const uint32_t set = guest_ld8(gs + GS_BYTE_29) != 0 ? 2 : 0;
            static const uint32_t NAME_X[2] = {6, 105};
            static const guest_addr TABLES[2] = {NAME_TABLES_SIDE0, NAME_TABLES_SIDE1};
            for (uint32_t s = 0; s < 2; s++) {
                const guest_addr r = fighter_record_at(guest_ld8(m + MR_ACTIVE_INDEX + s));
                const guest_addr table = guest_ld32(TABLES[s] + 4 * set);
                const guest_addr name = guest_ld32(table + 4 * guest_ld8(r + OBJ_CHARACTER));
                text_built(NAME_X[s], y + 25, ATTR_NAME, name, {});
            }
        }
        return;
    }
    const uint32_t s = ~guest_ld8(gs + GS_HUMAN_MASK) & 1;
    const uint32_t x0 = 81 * s + 45;
    const guest_addr r = fighter_record_at(s);
    const uint32_t lo = guest_ld32(r + FIGHTER_SCORE), hi = guest_ld32(r + FIGHTER_SCORE_HIGH);
    const uint8_t wins = guest_ld8(m + MR_STREAKS + s);
    if (wins != 0)
        text_built(81 * s + 9, y, ATTR_STREAK, TEXT_FORMAT_STREAK, {wins});
    if (hi == 0) {
        text_built(x0, y, ATTR_SCORE, TEXT_FORMAT_SCORE, {lo});
    } else {
        text_built(x0, y, ATTR_SCORE, TEXT_FORMAT_SCORE_LOW, {lo});
        text_built(x0 - 9, y, ATTR_SCORE, TEXT_FORMAT_SCORE_HIGH, {hi});
    }
    if (guest_ld8(gs + GS_PLAY_MODE) == MODE_TIMED) {
        const uint32_t t = guest_ld32(r + FIGHTER_ELAPSED);
        uint32_t minutes = 99, seconds = 59, hundredths = 99;
        if (t <= MODE7_TIME_MAX) {
            minutes = t / 3600;
            seconds = (t / 60) % 60;
            hundredths = (t % 60) * 100 / 60;
        }
        text_built(126 - 81 * s, y, ATTR_SCORE, TEXT_FORMAT_TIME, {minutes, seconds, hundredths});
    }
}

GUEST_FUNCTION(match_fighter_info_draw)
{
    const uint32_t side = guest_cpu()->eax;
    const guest_addr m = MATCH_RECORD;
    const guest_addr lead = guest_ld32(m + MR_TEAM + 12 * side);
    const uint8_t lead_side = guest_ld8(lead + OBJ_SIDE);
    const uint32_t x = 94 * lead_side + 10;
    const uint32_t y = guest_ld8(game_state() + GS_TEXT_ROW_Y);
    const int32_t values[3] = {
        s16_at(lead + FIGHTER_INFO_C),
        s16_at(lead + FIGHTER_INFO_A) - s16_at(lead + FIGHTER_INFO_B),
        s16_at(m + MR_SIDE_VALUE + 2 * (uint32_t)(lead_side ^ 1)),
    };
    static const guest_addr LABELS[3] = {TEXT_LABEL_A, TEXT_LABEL_B, TEXT_LABEL_C};
    static const uint32_t LABEL_ATTRS[3] = {52, 53, 55};
    for (uint32_t i = 0; i < 3; i++) {
        guest_call_cdecl(gfn::text_entry_add, {x, y + 25 + 5 * i, LABEL_ATTRS[i], LABELS[i]});
        guest_call_cdecl(gfn::text_entry_add, {x + 36, y + 25 + 5 * i, 56, TEXT_FORMAT_NUMBER, (uint32_t)values[i]});
    }
}

void match_fighter_info_call(uint32_t side)
{
    guest_cpu()->eax = side;
    guest_call(MATCH_FIGHTER_INFO_DRAW, GUEST_CONV_REGISTER, {});
}

GUEST_MODULE_LIST(title_core_match_text_functions, "title/core/match_texts", TITLE_MATCH_TEXT_FUNCTIONS);
