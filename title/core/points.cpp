#include "title/core/points.h"

namespace {

void bank(guest_addr counter, guest_addr total, uint32_t divisor)
{
    const int32_t points = (int32_t)guest_ld32(counter);
    uint16_t t = (uint16_t)(guest_ld16(total) + (uint16_t)points);
    if (t > POINTS_LIMIT)
        t = POINTS_LIMIT;
    guest_st16(total, t);
    int32_t v = guest_ld8(SCORE_LOW) + points / (int32_t)divisor;
    // The score saturates at 99:99 rather than wrapping.
    while (v >= 100) {
        v -= 100;
        const uint8_t high = guest_ld8(SCORE_HIGH);
        if (high >= SCORE_PAIR_MAX) {
            guest_st8(SCORE_HIGH, SCORE_PAIR_MAX);
            v = SCORE_PAIR_MAX;
            break;
        }
        guest_st8(SCORE_HIGH, (uint8_t)(high + 1));
    }
    guest_st8(SCORE_LOW, (uint8_t)v);
    guest_st32(counter, 0);
}

guest_addr flag_word(int32_t n) { return SYSTEM_FLAGS + (n >= 32 ? 4 : 0); }

} // namespace

GUEST_FUNCTION(system_points_add)
{
    const int32_t amount = (int32_t)guest_arg32(0);
    const int32_t c = (int32_t)(guest_ld32(POINTS_1) + (uint32_t)amount);
    guest_st32(POINTS_1, (uint32_t)(c < 0 ? 0 : c > (int32_t)POINTS_LIMIT ? (int32_t)POINTS_LIMIT : c));
}

GUEST_FUNCTION(system_points_bank) { bank(POINTS_1, POINTS_TOTAL_1, POINTS_1_DIVISOR); }

GUEST_FUNCTION(system_points_bank2) { bank(POINTS_2, POINTS_TOTAL_2, POINTS_2_DIVISOR); }

GUEST_FUNCTION(system_flag_set)
{
    const int32_t n = (int32_t)guest_arg32(0);
    const guest_addr w = flag_word(n);
    guest_st32(w, guest_ld32(w) | 1u << ((uint32_t)n & 31));
}

GUEST_FUNCTION(system_flag_test)
{
    const int32_t n = (int32_t)guest_arg32(0);
    guest_cpu()->eax = (guest_ld32(flag_word(n)) >> ((uint32_t)n & 31)) & 1;
}

GUEST_FUNCTION(fighter_stats_total)
{
    const int16_t i = (int16_t)guest_arg32(0);
    uint32_t sum = 0;
    // The index is the caller's; the tables are guest memory, so any index
    // reads inside the guest window.
    for (uint32_t t = 0; t < PLAY_COUNTER_TABLES; t++)
        sum += guest_ld16(PLAY_COUNTERS + 2 * (PLAY_COUNTER_FIGHTERS * t + (uint32_t)(int32_t)i));
    guest_cpu()->eax = sum;
}

GUEST_MODULE_LIST(title_core_points_functions, "title/core/points", TITLE_POINTS_FUNCTIONS);
