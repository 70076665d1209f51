#include "title/game/ranking_tables.h"

#include "runtime/core/mlog.h"
#include "title/game/mode_state.h"

MLOG_MODULE("[TITLE] ");

namespace {

const guest_addr TABLES[] = {RANKING_SCORE_TABLE, RANKING_COUNT_TABLE, RANKING_MODE7_TABLE};

void swap_records(guest_addr a, guest_addr b)
{
    for (uint32_t i = 0; i < RANKING_RR_SIZE; i++) {
        const uint8_t t = guest_ld8(a + i);
        guest_st8(a + i, guest_ld8(b + i));
        guest_st8(b + i, t);
    }
}

// A slot byte is the side's own record data; one past the table (or any
// other value above 20) is taken as the entry slot.
uint32_t slot_of(guest_addr r, guest_addr field)
{
    const uint8_t n = guest_ld8(r + field);
    if (n > RANKING_NEW_SLOT) {
        LOG_WARN("ranking slot byte %u out of 0-20: taken as 20", n);
        return RANKING_NEW_SLOT;
    }
    return n;
}

// The members' fighter and option bytes of records first, first + 2 and
// first + 4; first must name one of the two sides.
void fill_members(guest_addr p, int32_t first)
{
    for (uint32_t i = 0; i < 3; i++) {
        uint8_t fighter = 0, option = 0;
        if (first == 0 || first == 1) {
            const guest_addr m = fighter_record_at((uint32_t)first + 2 * i);
            fighter = guest_ld8(m + RANKING_FR_FIGHTER_NUMBER);
            option = guest_ld8(m + RANKING_FR_OPTION);
        }
        guest_st8(p + RANKING_RR_FIGHTERS + i, fighter);
        guest_st8(p + RANKING_RR_OPTIONS + i, option);
    }
    if (first != 0 && first != 1)
        LOG_WARN("ranking entry for record %d: not a side, members left empty", first);
}

void fill_record(guest_addr p, guest_addr r, int32_t first)
{
    fill_members(p, first);
    guest_st8(p + RANKING_RR_POINTS_ON, guest_ld8(mode_gs(MODE_GS_POINTS_ON)));
    guest_st8(p + RANKING_RR_COUNT, guest_ld8(r + RANKING_FR_BEST_RUN));
    uint8_t t[3];
    ranking_time_encode(guest_ld32(r + RANKING_FR_PLAY_FRAMES), t);
    guest_st8(p + RANKING_RR_MINUTES, t[0]);
    guest_st8(p + RANKING_RR_SECONDS, t[1]);
    guest_st8(p + RANKING_RR_HUNDREDTHS, t[2]);
    for (uint32_t i = 0; i < 4; i++)
        guest_st8(p + RANKING_RR_INITIALS + i, RANKING_MARK);
    guest_st32(p + RANKING_RR_SCORE2, guest_ld32(r + RANKING_FR_SCORE_SECOND));
    guest_st32(p + RANKING_RR_SCORE, guest_ld32(r + RANKING_FR_SCORE_MAIN));
}

// Moves the record at slot n up while it is not below the one before it;
// keeps the other side's slot byte on its record. Returns the final slot.
template <typename Below>
uint32_t move_up(guest_addr table, uint32_t n, guest_addr r, guest_addr slot_field, Below below)
{
    const guest_addr other = fighter_record_at((guest_ld8(r + RANKING_FR_OWN_INDEX) & 1) ? 0 : 1);
    guest_addr p = table + RANKING_RR_SIZE * n;
    while (n > 0) {
        const guest_addr q = p - RANKING_RR_SIZE;
        if (below(p, q))
            break;
        if (guest_ld8(other + slot_field) == n - 1)
            guest_st8(other + slot_field, (uint8_t)n);
        swap_records(p, q);
        guest_st8(p + RANKING_RR_RANK, (uint8_t)(guest_ld8(p + RANKING_RR_RANK) + 1));
        guest_st8(q + RANKING_RR_RANK, (uint8_t)(guest_ld8(q + RANKING_RR_RANK) - 1));
        n--;
        p = q;
    }
    return n;
}

void fix_marks(guest_addr t)
{
    for (uint32_t k = 0; k < RANKING_RECORDS; k++) {
        const guest_addr i = t + RANKING_RR_SIZE * k + RANKING_RR_INITIALS;
        if (guest_ld8(i) == RANKING_MARK && guest_ld8(i + 1) == RANKING_MARK && guest_ld8(i + 2) == RANKING_MARK) {
            guest_st8(i, 25);     // Z
            guest_st8(i + 1, 15); // P
            guest_st8(i + 2, 7);  // H
        }
    }
}

} // namespace

guest_addr ranking_table_by_index(uint32_t index) { return index < 3 ? TABLES[index] : RANKING_SCORE_TABLE; }

void ranking_time_encode(uint32_t f, uint8_t out[3])
{
    if (f >= RANKING_TIME_CAP) {
        out[0] = 99;
        out[1] = 59;
        out[2] = 99;
        return;
    }
    out[0] = (uint8_t)(f / 3600);
    out[1] = (uint8_t)(f / 60 % 60);
    out[2] = (uint8_t)(f % 60 * 100 / 60);
}

GUEST_FUNCTION(mode_init_record_tables)
{
    for (uint32_t k = 0; k < RANKING_RECORDS; k++) {
        const guest_addr d = RANKING_DEFAULTS + RANKING_RR_SIZE * k;
        for (guest_addr t : TABLES)
            for (uint32_t i = 0; i < RANKING_RR_SIZE; i++)
                guest_st8(t + RANKING_RR_SIZE * k + i, guest_ld8(d + i));
        for (uint32_t i = 0; i < 4; i++) {
            guest_st8(RANKING_MODE7_TABLE + RANKING_RR_SIZE * k + RANKING_RR_INITIALS + i,
                      guest_ld8(RANKING_MODE7_INITIALS + 4 * k + i));
            guest_st8(RANKING_COUNT_TABLE + RANKING_RR_SIZE * k + RANKING_RR_INITIALS + i,
                      guest_ld8(RANKING_COUNT_INITIALS + 4 * k + i));
        }
        for (guest_addr t : TABLES)
            for (uint32_t i = 0; i < 4; i++) {
                const guest_addr b = t + RANKING_RR_SIZE * k + RANKING_RR_INITIALS + i;
                guest_st8(b, guest_ld8(RANKING_LETTER_MAP + guest_ld8(b)));
            }
    }
}

GUEST_FUNCTION(records_fix_marks_table) { fix_marks(guest_cpu()->eax); }

GUEST_FUNCTION(mode_fix_record_marks)
{
    for (guest_addr t : TABLES) {
        GuestCpuState* c = guest_cpu();
        const uint32_t eax = c->eax;
        c->eax = t;
        guest_call(gfn::records_fix_marks_table, GUEST_CONV_REGISTER, {});
        c->eax = eax;
    }
}

GUEST_FUNCTION(records_enter_score)
{
    const guest_addr r = guest_arg32(0);
    const guest_addr gs = game_state();
    const guest_addr t = guest_ld8(gs + MODE_GS_PLAY_KIND) == 7 ? RANKING_MODE7_TABLE : RANKING_SCORE_TABLE;
    const uint32_t n = slot_of(r, RANKING_FR_SLOT_SCORE);
    fill_record(t + RANKING_RR_SIZE * n, r, (int8_t)guest_ld8(gs + MODE_GS_RESULT_SIDE));
    const uint32_t at = move_up(t, n, r, RANKING_FR_SLOT_SCORE, [](guest_addr p, guest_addr q) {
        const uint32_t ps = guest_ld32(p + RANKING_RR_SCORE), qs = guest_ld32(q + RANKING_RR_SCORE);
        return ps < qs || (ps == qs && guest_ld32(p + RANKING_RR_SCORE2) < guest_ld32(q + RANKING_RR_SCORE2));
    });
    guest_st8(r + RANKING_FR_SLOT_SCORE, (uint8_t)at);
}

GUEST_FUNCTION(records_enter_count)
{
    const guest_addr r = guest_arg32(0);
    const uint32_t n = slot_of(r, RANKING_FR_SLOT_COUNT);
    fill_record(RANKING_COUNT_TABLE + RANKING_RR_SIZE * n, r, (int8_t)guest_ld8(r + RANKING_FR_OWN_INDEX));
    const uint32_t at = move_up(RANKING_COUNT_TABLE, n, r, RANKING_FR_SLOT_COUNT, [](guest_addr p, guest_addr q) {
        return guest_ld8(p + RANKING_RR_COUNT) < guest_ld8(q + RANKING_RR_COUNT);
    });
    guest_st8(r + RANKING_FR_SLOT_COUNT, (uint8_t)at);
}

GUEST_MODULE_LIST(title_game_ranking_functions, "title/game/ranking_tables", TITLE_RANKING_FUNCTIONS);
