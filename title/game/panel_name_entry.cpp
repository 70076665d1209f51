#include "title/game/panel_name_entry.h"

#include "title/core/draw_common.h"
#include "title/core/entries/unassigned.h"
#include "title/game/entries/stages.h"

namespace {

int16_t ld16s(guest_addr a) { return (int16_t)guest_ld16(a); }
void st16s(guest_addr a, int32_t v) { guest_st16(a, (uint16_t)v); }
guest_addr initial(guest_addr b, int32_t i) { return b + PB_INITIALS + (uint32_t)i; }
int8_t position(guest_addr b) { return (int8_t)guest_ld8(b + PB_POS); }
void set_position(guest_addr b, int32_t p) { guest_st8(b + PB_POS, (uint8_t)p); }
uint16_t pressed(guest_addr b) { return guest_ld16(player_slot(b) + SLOT_PRESSED); }
uint16_t repeated(guest_addr b) { return guest_ld16(player_slot(b) + SLOT_REPEAT); }

// The smaller rank of the two tables; flag: it is the second table's.
uint8_t best_rank(guest_addr b, uint8_t* flag)
{
    const uint8_t a = guest_ld8(b + PB_RANK_A), c = guest_ld8(b + PB_RANK_B);
    *flag = c < a ? 1 : 0;
    const uint8_t best = c < a ? c : a;
    guest_st8(b + PB_BEST_RANK, best);
    return best;
}

void call_reg(GuestEntry e, guest_addr b, uint32_t GuestCpuState::*reg)
{
    SavedRegisters saved;
    guest_cpu()->*reg = b;
    guest_call_cdecl(e);
}

void finalize(guest_addr b)
{
    if (guest_ld8(b + PB_CONFIRMED) == 0)
        call_reg(gfn::records_name_default_cpu, b, &GuestCpuState::esi);
    else
        call_reg(gfn::records_name_filter, b, &GuestCpuState::edi);
    call_reg(gfn::records_name_finish, b, &GuestCpuState::eax);
}

bool timed_out(guest_addr b)
{
    call_reg(gfn::records_name_timeout_check, b, &GuestCpuState::eax);
    return (guest_cpu()->eax & 0xFF) == 1;
}

void show_cursor(guest_addr b)
{
    guest_st16(b + PB_BLINK, NAME_FAST_BLINK);
    guest_st8(b + PB_SHOWN, 1);
}

// A cursor move shows the cursor steadily; otherwise it blinks.
void blink_or_show(guest_addr b)
{
    if (((pressed(b) | repeated(b)) & 0x0C00) != 0)
        show_cursor(b);
    else
        call_reg(gfn::records_name_cursor_blink, b, &GuestCpuState::ecx);
}

// The directions act only when pressed alone (the whole word compared).
int32_t direction(guest_addr b)
{
    int32_t d = 0;
    if (pressed(b) == 0x400 || repeated(b) == 0x400)
        d += 1;
    if (pressed(b) == 0x800 || repeated(b) == 0x800)
        d -= 1;
    return d;
}

guest_addr symbol_text(uint32_t code)
{
    // Symbol codes come from the block: one past the ring shows the blank.
    if (code >= NAME_SYMBOLS)
        code = NAME_BLANK;
    return guest_ld32(NAME_SYMBOL_TEXTS + 4 * code);
}

void draw(guest_addr b)
{
    const uint32_t x0 = right_column(b) ? 120 : 12;
    const uint32_t row = gsp8(GSP_TEXT_ROW);
    const uint8_t best = guest_ld8(b + PB_BEST_RANK);
    const uint32_t n = best + 1u;
    auto put = [&](uint32_t x, uint32_t attr, guest_addr str) {
        guest_call_cdecl(gfn::text_entry_add, {x, row, attr, NAME_FORMAT, str});
    };
    const uint32_t tens = n / 10 % 10;
    put(x0, PANEL_TEXT_ATTR, tens == 0 ? symbol_text(NAME_BLANK) : symbol_text(NAME_DIGIT_ZERO + tens));
    put(x0 + 4, PANEL_TEXT_ATTR, symbol_text(NAME_DIGIT_ZERO + n % 10));
    put(x0 + 8, PANEL_TEXT_ATTR,
        best < 3 ? guest_ld32(NAME_RANK_SUFFIXES + 4u * best) : guest_ld32(NAME_RANK_SUFFIX_REST));
    const int8_t pos = position(b);
    const bool hidden = guest_ld8(b + PB_SHOWN) == 0;
    for (int32_t i = 0; i < 4; i++) {
        uint32_t code = guest_ld8(initial(b, i));
        uint32_t attr = PANEL_TEXT_ATTR;
        if (pos != NAME_FINISHED && i == pos && hidden)
            code = NAME_UNCHOSEN;
        if (pos == NAME_FINISHED && hidden)
            attr = NAME_ATTR_FINISHED;
        put(x0 + 16 + 4 * (uint32_t)i, attr, symbol_text(code));
    }
}

void to_game_over(guest_addr b)
{
    guest_st8(b + PB_STATE, 4);
    guest_st8(b + PB_SUB, 0);
    set_position(b, 0);
    guest_st8(b + PB_SHOWN, 0);
    st16s(b + PB_TIMER_A, NAME_GAME_OVER_FRAMES);
    st16s(b + PB_TIMER_B, 0);
    st16s(b + PB_CURSOR, 0);
}

void default_initials(guest_addr b)
{
    const bool odd = (guest_call_cdecl(gfn::rng_rand_int) & 1) != 0;
    const uint8_t a[3] = {2, 0, 15}, c[3] = {2, 14, 12};
    for (int32_t i = 0; i < 3; i++)
        guest_st8(initial(b, i), odd ? a[i] : c[i]);
    guest_st8(initial(b, 3), NAME_BLANK);
    guest_st8(b + PB_CONFIRMED, 7);
}

void write_row(guest_addr table, uint8_t rank, guest_addr b)
{
    const guest_addr row = table + RANKING_ROW_SIZE * (uint32_t)rank + RANKING_INITIALS;
    for (int32_t i = 0; i < 3; i++)
        guest_st8(row + (uint32_t)i, guest_ld8(initial(b, i)));
}

} // namespace

GUEST_FUNCTION(records_name_entry_start)
{
    const guest_addr b = guest_cpu()->eax;
    guest_st8(b + PB_STATE, 3);
    guest_st8(b + PB_SUB, 0);
    uint8_t flag = 0;
    if (best_rank(b, &flag) > RANK_NONE)
        return;
    for (int32_t i = 0; i < 3; i++)
        guest_st8(initial(b, i), NAME_UNCHOSEN);
    guest_st8(initial(b, 3), NAME_BLANK);
    st16s(b + PB_TIMER_A, NAME_TOTAL_FRAMES);
    st16s(b + PB_TIMER_B, NAME_IDLE_FRAMES);
    st16s(b + PB_CURSOR, 0);
    st16s(b + PB_BLINK, NAME_FAST_BLINK);
    set_position(b, 0);
    guest_st8(b + PB_SHOWN, 1);
    gsp_st8(GSP_RANK_FLAG, flag);
}

GUEST_FUNCTION(records_name_entry_step)
{
    const guest_addr b = guest_arg32(0);
    if (gsp8(GSP_STEP) != 5 && (gsp8(GSP_FADE) != 0 || gsp8(GSP_JOIN_SHOWN) != 0))
        return;
    if (gsp8(GSP_NAME_HOLD) != 0)
        return;
    uint8_t flag = 0;
    if (best_rank(b, &flag) >= RANK_NONE) {
        to_game_over(b);
        return;
    }
    gsp_st8(GSP_RANK_FLAG, flag);
    const uint8_t pos = guest_ld8(b + PB_POS);
    if (pos < NAME_POSITIONS)
        guest_call_indirect(guest_ld32(NAME_POSITION_ROUTINES + 4u * pos), GUEST_CONV_CDECL, {b});
    draw(b);
}

GUEST_FUNCTION(records_name_letter_step)
{
    const guest_addr b = guest_arg32(0);
    if (timed_out(b))
        return;
    if ((pressed(b) & BUTTONS_SIX) != 0) {
        st16s(b + PB_TIMER_B, ld16s(b + PB_TIMER_B) + NAME_PRESS_FRAMES);
        show_cursor(b);
        const int16_t c = ld16s(b + PB_CURSOR);
        int32_t pos = position(b);
        if (c == NAME_BACK) {
            guest_st8(initial(b, pos), NAME_UNCHOSEN);
            pos -= 1;
            if (pos < 0) {
                pos = 0;
                guest_st8(initial(b, 0), 0);
            }
            set_position(b, pos);
            guest_st8(b + PB_CONFIRMED, (uint8_t)(guest_ld8(b + PB_CONFIRMED) ^ (1u << (pos & 7))));
            st16s(b + PB_CURSOR, guest_ld8(initial(b, pos)));
        } else if (c == NAME_END) {
            finalize(b);
        } else {
            if (guest_ld8(initial(b, pos)) == NAME_UNCHOSEN)
                guest_st8(initial(b, pos), 0);
            guest_st8(b + PB_CONFIRMED, (uint8_t)(guest_ld8(b + PB_CONFIRMED) | (1u << (pos & 7))));
            pos += 1;
            set_position(b, pos);
            if (pos == 3) {
                guest_st8(initial(b, 3), NAME_END);
                st16s(b + PB_CURSOR, 0);
            }
        }
        return;
    }
    blink_or_show(b);
    int32_t c = ld16s(b + PB_CURSOR);
    if (pressed(b) == 0x400 || repeated(b) == 0x400) {
        c += 1;
        if (c == NAME_UNCHOSEN)
            c = NAME_BACK;
        c = (c + NAME_SYMBOLS) % NAME_SYMBOLS;
    }
    if (pressed(b) == 0x800 || repeated(b) == 0x800) {
        c -= 1;
        if (c == NAME_UNCHOSEN)
            c = NAME_BLANK;
        c = (c + NAME_SYMBOLS) % NAME_SYMBOLS;
    }
    st16s(b + PB_CURSOR, c);
    guest_st8(initial(b, position(b)), (uint8_t)c);
}

GUEST_FUNCTION(records_name_end_step)
{
    const guest_addr b = guest_arg32(0);
    if (timed_out(b))
        return;
    if ((pressed(b) & BUTTONS_SIX) != 0) {
        show_cursor(b);
        if (ld16s(b + PB_CURSOR) == 0) {
            call_reg(gfn::records_name_filter, b, &GuestCpuState::edi);
            call_reg(gfn::records_name_finish, b, &GuestCpuState::eax);
        } else {
            st16s(b + PB_TIMER_B, ld16s(b + PB_TIMER_B) + NAME_PRESS_FRAMES);
            guest_st8(initial(b, 3), NAME_BLANK);
            set_position(b, 2);
            st16s(b + PB_CURSOR, guest_ld8(initial(b, 2)));
            guest_st8(b + PB_CONFIRMED, (uint8_t)(guest_ld8(b + PB_CONFIRMED) ^ 4));
        }
        return;
    }
    blink_or_show(b);
    const int32_t c = (ld16s(b + PB_CURSOR) + direction(b)) & 1;
    st16s(b + PB_CURSOR, c);
    guest_st8(initial(b, 3), (uint8_t)(NAME_END - c));
}

GUEST_FUNCTION(records_name_timeout_check)
{
    const guest_addr b = guest_cpu()->eax;
    if ((pressed(b) & BUTTON_START) != 0) {
        st16s(b + PB_TIMER_B, 1);
        st16s(b + PB_TIMER_A, 1);
    }
    const int16_t total = (int16_t)(ld16s(b + PB_TIMER_A) - 1);
    const int16_t idle = (int16_t)(ld16s(b + PB_TIMER_B) - 1);
    st16s(b + PB_TIMER_A, total);
    st16s(b + PB_TIMER_B, idle);
    uint32_t result = 0;
    if (total <= 0 || idle <= 0) {
        finalize(b);
        result = 1;
    }
    guest_cpu()->eax = result;
}

GUEST_FUNCTION(records_name_finalize) { finalize(guest_arg32(0)); }

GUEST_FUNCTION(records_name_default_cpu) { default_initials(guest_cpu()->esi); }

GUEST_FUNCTION(records_name_filter)
{
    const guest_addr b = guest_cpu()->edi;
    for (uint32_t i = 0; i < NAME_BARRED_ENTRIES; i++) {
        const guest_addr entry = NAME_BARRED + 3 * i;
        bool same = true;
        for (int32_t k = 0; k < 3; k++)
            same = same && guest_ld8(initial(b, k)) == guest_ld8(entry + (uint32_t)k);
        if (!same)
            continue;
        if (i < NAME_BARRED_RANDOM) {
            default_initials(b);
        } else {
            for (int32_t k = 0; k < 3; k++)
                guest_st8(initial(b, k), guest_ld8(entry + 12 + (uint32_t)k)); // entry i + 4
        }
        guest_st8(initial(b, 3), NAME_BLANK);
        guest_st8(b + PB_CONFIRMED, 7);
        return;
    }
}

GUEST_FUNCTION(records_name_finish)
{
    const guest_addr b = guest_cpu()->eax;
    set_position(b, NAME_FINISHED);
    st16s(b + PB_TIMER_A, NAME_HOLD_FRAMES);
    st16s(b + PB_TIMER_B, NAME_FAST_BLINK);
    st16s(b + PB_BLINK, 1);
    const uint8_t mask = guest_ld8(b + PB_CONFIRMED);
    for (int32_t i = 0; i < 3; i++) {
        const uint8_t code = guest_ld8(initial(b, i));
        if (code == NAME_UNCHOSEN || code == NAME_END || ((mask >> i) & 1) == 0)
            guest_st8(initial(b, i), NAME_BLANK);
    }
    guest_st8(initial(b, 3), NAME_BLANK);
}

GUEST_FUNCTION(records_name_hold_commit)
{
    const guest_addr b = guest_arg32(0);
    const int16_t left = (int16_t)(ld16s(b + PB_TIMER_A) - 1);
    st16s(b + PB_TIMER_A, left);
    if (left != 0) {
        if (ld16s(b + PB_TIMER_B) != 0)
            st16s(b + PB_TIMER_B, ld16s(b + PB_TIMER_B) - 1);
        if (ld16s(b + PB_TIMER_B) <= 0)
            show_cursor(b);
        else
            call_reg(gfn::records_name_cursor_blink, b, &GuestCpuState::ecx);
        return;
    }
    to_game_over(b);
    for (int32_t i = 0; i < 4; i++) {
        const uint8_t code = guest_ld8(initial(b, i));
        if (code == NAME_BACK || code == NAME_END)
            guest_st8(initial(b, i), NAME_BLANK);
    }
    const uint8_t rank_a = guest_ld8(b + PB_RANK_A), rank_b = guest_ld8(b + PB_RANK_B);
    if (rank_a < RANK_NONE)
        write_row(gsp8(GSP_PLAY_KIND) == 7 ? RANKING_TABLE_KIND7 : RANKING_TABLE_MAIN, rank_a, b);
    if (rank_b < RANK_NONE)
        write_row(RANKING_TABLE_SECOND, rank_b, b);
}

GUEST_FUNCTION(records_name_cursor_blink)
{
    const guest_addr b = guest_cpu()->ecx;
    const int16_t t = (int16_t)(ld16s(b + PB_BLINK) - 1);
    st16s(b + PB_BLINK, t);
    if (t > 0)
        return;
    const uint8_t shown = guest_ld8(b + PB_SHOWN) ^ 1;
    guest_st8(b + PB_SHOWN, shown);
    st16s(b + PB_BLINK, position(b) == NAME_FINISHED ? 1 : (shown ? NAME_FAST_BLINK : 20));
}

GUEST_MODULE_LIST(title_game_name_entry_functions, "title/game/panel_name_entry", TITLE_NAME_ENTRY_FUNCTIONS);
