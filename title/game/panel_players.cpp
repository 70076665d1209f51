#include "title/game/panel_players.h"

#include <atomic>

#include "runtime/core/mlog.h"
#include "title/core/entries/platform.h"
#include "title/core/entries/unassigned.h"

MLOG_MODULE("[PANEL] ");

namespace {

uint32_t text_x(guest_addr block, uint32_t x_right, uint32_t x_left) { return right_column(block) ? x_right : x_left; }

void text(guest_addr block, uint32_t x_right, uint32_t x_left, guest_addr format)
{
    guest_call_cdecl(gfn::text_entry_add,
                     {text_x(block, x_right, x_left), gsp8(GSP_TEXT_ROW), PANEL_TEXT_ATTR, format});
}

void call_with_eax(GuestEntry e, guest_addr block)
{
    guest_cpu()->eax = block;
    guest_call_cdecl(e);
}

void add_players_bit(guest_addr off, uint8_t bit, int sign) { gsp_st8(off, (uint8_t)(gsp8(off) + sign * bit)); }

// Start held on a free slot joins: the last matching slot's pad is kept.
void join_from_slots(guest_addr block, std::initializer_list<uint32_t> slots, guest_addr pad, guest_addr mirror)
{
    for (uint32_t k : slots) {
        if ((guest_ld16(input_slot(k) + SLOT_HELD) & BUTTON_START) == 0)
            continue;
        guest_call_cdecl(gfn::match_init_fighter_extra, {block});
        call_with_eax(gfn::match_player_join, block);
        guest_call_cdecl(gfn::system_points_add, {PANEL_JOIN_POINTS});
        const uint8_t number = guest_ld8(input_slot(k) + SLOT_PAD);
        guest_st8(mirror, number);
        guest_st8(pad, number);
        guest_call_cdecl(gfn::input_pads_refresh);
    }
}

void free_side1_pad()
{
    guest_st8(PAD_OF_SIDE + 1, PAD_NONE);
    guest_st8(PAD_MIRROR_SIDE1, 0);
    guest_st8(PAD_RELEASE_B, 0);
}

void free_side0_pad()
{
    guest_st8(PAD_OF_SIDE, PAD_NONE);
    guest_st8(PAD_MIRROR_SIDE0, 0);
    guest_st8(PAD_RELEASE_B, 0);
}

} // namespace

GUEST_FUNCTION(match_player_panels_run)
{
    static std::atomic<bool> reported{false};
    gsp_st8(GSP_IN_CONTINUE, 0);
    if (gsp8(GSP_PANELS_OFF) != 0 || gsp8(GSP_PLAY_KIND) == 2 || guest_ld8(PANEL_FREEZE) != 0)
        return;
    for (uint32_t k = 0; k < 2; k++) {
        const guest_addr block = fighter_record_at(k);
        const uint8_t state = guest_ld8(block + PB_STATE);
        if (state >= PANEL_STATES) {
            if (!reported.exchange(true))
                LOG_WARN("panel state %u of player %u is past the state table", state, k);
            continue;
        }
        guest_call_indirect(guest_ld32(PANEL_STATE_ROUTINES + 4u * state), GUEST_CONV_CDECL, {block});
    }
}

GUEST_FUNCTION(match_player_join_prompt)
{
    const guest_addr block = guest_arg32(0);
    if (gsp8(GSP_CONTINUE_B) != 0 || gsp8(GSP_FADE) != 0 || gsp8(GSP_JOIN_SHOWN) != 0 || gsp8(GSP_STEP) == 5)
        return;
    const int8_t alt = (int8_t)gsp8(GSP_ALT_PROMPT);
    if (alt != 0) {
        if (alt > 0)
            text(block, 104, 8, PANEL_TEXT_ALT);
        return;
    }
    if (guest_ld16(block + PB_TIMER_A) == 0) {
        guest_st16(block + PB_TIMER_A, PANEL_BLINK_FRAMES);
        guest_st16(block + PB_TIMER_B, (uint16_t)((guest_ld16(block + PB_TIMER_B) + 1) & 3));
    }
    guest_st16(block + PB_TIMER_A, (uint16_t)(guest_ld16(block + PB_TIMER_A) - 1));
    const bool at_rest = guest_ldf32(PANEL_SCREEN_OFFSET) == guest_ldf32(PANEL_OFFSET_REST);
    if ((at_rest || gsp8(GSP_TEXT_ROW) != 0) && gsp8(GSP_SUB_MODE) != 0)
        text(block, 95, 7, PANEL_TEXT_JOIN);
    if (gsp8(GSP_JOINING) != 0)
        return;
    if (guest_ld8(PAD_OF_SIDE + 1) == PAD_NONE)
        join_from_slots(block, {1, 2, 3}, PAD_OF_SIDE + 1, PAD_MIRROR_SIDE1);
    if (guest_ld8(PAD_OF_SIDE) == PAD_NONE)
        join_from_slots(block, {0, 2, 3}, PAD_OF_SIDE, PAD_MIRROR_SIDE0);
}

GUEST_FUNCTION(match_player_join)
{
    const guest_addr block = guest_cpu()->eax;
    const uint8_t bit = guest_ld8(block + PB_BIT);
    for (guest_addr off : {GSP_PLAYERS, GSP_JOINED, GSP_JOINING})
        gsp_st8(off, (uint8_t)(gsp8(off) | bit));
    gsp_st8(GSP_JOIN_SHOWN, 1);
    gsp_st8(GSP_JOIN_93, 0);
    gsp_st8(GSP_JOIN_B7, 1);
    guest_st8(block + PB_STATE, PANEL_PLAYING);
    guest_st8(block + PB_SUB, 0);
}

GUEST_FUNCTION(match_player_defeated)
{
    const guest_addr block = guest_arg32(0);
    for (uint32_t i = 0; i < 4; i++) {
        guest_st32(block + PB_SETS + 4 * i, 0);
        guest_st32(PANEL_DEFEAT_WORDS + 4 * i, 0);
    }
    const bool offered = gsp8(GSP_CONTINUE_A) != 0 || gsp8(GSP_CONTINUE_B) != 0;
    if (gsp8(GSP_PANELS_OFF) == 0 && offered && gsp8(GSP_NO_CONTINUE) == 0) {
        guest_st8(block + PB_STATE, PANEL_CONTINUE);
        guest_st8(block + PB_SUB, 0);
        guest_st16(block + PB_TIMER_A, PANEL_CONTINUE_COUNT);
        guest_st16(block + PB_TIMER_B, PANEL_COUNT_FRAMES);
        return;
    }
    call_with_eax(gfn::records_name_entry_start, block);
}

GUEST_FUNCTION(match_player_continue_step)
{
    const guest_addr block = guest_arg32(0);
    const uint8_t bit = guest_ld8(block + PB_BIT);
    add_players_bit(GSP_IN_CONTINUE, bit, 1);
    if (gsp8(GSP_CONTINUE_B) != 0) {
        add_players_bit(GSP_IN_CONTINUE, bit, -1);
        call_with_eax(gfn::records_name_entry_start, block);
        return;
    }
    if (gsp8(GSP_FADE) != 0 || gsp8(GSP_JOIN_SHOWN) != 0)
        return;
    const int16_t frames = (int16_t)(guest_ld16(block + PB_TIMER_B) - 1);
    guest_st16(block + PB_TIMER_B, (uint16_t)frames);
    if (frames == 0) {
        guest_st16(block + PB_TIMER_A, (uint16_t)(guest_ld16(block + PB_TIMER_A) - 1));
        guest_st16(block + PB_TIMER_B, PANEL_COUNT_FRAMES);
    }
    const int16_t count = (int16_t)guest_ld16(block + PB_TIMER_A);
    const uint32_t shown = count == 0 ? 0u : (uint32_t)(count - 1);
    guest_call_cdecl(gfn::text_entry_add,
                     {text_x(block, 120, 12), gsp8(GSP_TEXT_ROW), PANEL_TEXT_ATTR, PANEL_TEXT_COUNT, shown});

    const guest_addr slot = player_slot(block);
    if ((guest_ld16(slot + SLOT_PRESSED) & BUTTON_START) != 0) {
        guest_st8(block + PB_WINS_RUN, 0);
        const uint32_t word = guest_ld32(block + PB_CONTINUES);
        uint32_t used = (word & 15) + 1;
        if (used > PANEL_CONTINUES_MAX)
            used = PANEL_CONTINUES_MAX;
        guest_st32(block + PB_CONTINUES, (word & ~15u) | used);
        call_with_eax(gfn::match_player_join, block);
        guest_call_cdecl(gfn::system_points_add, {PANEL_JOIN_POINTS});
    }
    const int16_t left = (int16_t)guest_ld16(block + PB_TIMER_A);
    if (left > 0 && left < 8 && guest_ld8(block + PB_STATE) == PANEL_CONTINUE &&
        (guest_ld16(slot + SLOT_PRESSED) & BUTTONS_SIX) != 0)
        guest_st16(block + PB_TIMER_A, (uint16_t)(left - 1)); // a button skips one count
    if (guest_ld16(block + PB_TIMER_A) != 0)
        return;
    add_players_bit(GSP_IN_CONTINUE, bit, -1);
    call_with_eax(gfn::records_name_entry_start, block);
    // A side keeps its pad when the other side has none.
    if (guest_ld8(block + OBJ_SIDE) != 0) {
        if (guest_ld8(PAD_OF_SIDE) != PAD_NONE)
            free_side1_pad();
    } else if (guest_ld8(PAD_OF_SIDE + 1) != PAD_NONE) {
        free_side0_pad();
    }
}

GUEST_FUNCTION(match_player_game_over_step)
{
    const guest_addr block = guest_arg32(0);
    text(block, 120, 12, PANEL_TEXT_GAME_OVER);
    const int16_t left = (int16_t)(guest_ld16(block + PB_TIMER_A) - 1);
    guest_st16(block + PB_TIMER_A, (uint16_t)left);
    if (left != 0 && (guest_ld16(player_slot(block) + SLOT_HELD) & BUTTON_START) == 0)
        return;
    guest_st8(block + PB_STATE, PANEL_JOIN);
    guest_st8(block + PB_SUB, 0);
    guest_st16(block + PB_TIMER_A, 0);
    guest_st16(block + PB_TIMER_B, 0);
    guest_call_cdecl(gfn::match_init_fighter_extra, {block});
    add_players_bit(GSP_PLAYERS, guest_ld8(block + PB_BIT), -1);
    if (gsp8(GSP_JOINING) != 0)
        return;
    if (guest_ld8(PAD_RELEASE_BOTH) != 0) {
        guest_st8(PAD_RELEASE_BOTH, 0);
        guest_st8(PAD_OF_SIDE + 1, PAD_NONE);
        guest_st8(PAD_MIRROR_SIDE1, 0);
        guest_st8(PAD_RELEASE_A, 0);
        free_side0_pad();
        return;
    }
    const uint8_t kept = gsp8(GSP_PAD_SIDE);
    if (kept == 0 && guest_ld8(PAD_OF_SIDE) != PAD_NONE)
        free_side1_pad();
    if (kept == 1 && guest_ld8(PAD_OF_SIDE + 1) != PAD_NONE)
        free_side0_pad();
}

GUEST_FUNCTION(match_player_substate_run)
{
    const guest_addr block = guest_arg32(0);
    const uint8_t sub = guest_ld8(block + PB_SUB);
    guest_call_indirect(guest_ld32(PANEL_SUB_ROUTINES + 4u * sub), GUEST_CONV_CDECL, {block});
}

namespace {

void clear_from_564(guest_addr block, uint32_t zero)
{
    for (guest_addr off : {0x564u, 0x568u, 0x56Cu, (uint32_t)PB_FRAMES})
        guest_st32(block + off, zero);
}

} // namespace

GUEST_FUNCTION(match_init_fighter_extra)
{
    const guest_addr block = guest_arg32(0);
    guest_st8(block + PB_JOINED, 1);
    guest_st32(block + PB_SET_520, 0);
    guest_st32(block + PB_SET_524, 0);
    guest_st8(block + PB_BYTE_543, 0);
    guest_st8(block + PB_BYTE_54A, 0);
    guest_st8(block + PB_WINS_RUN, 0);
    guest_st32(block + PB_SCORE, 0);
    guest_st32(block + PB_CONTINUES, 0);
    guest_st8(block + PB_RANK_A, RANK_NONE);
    guest_st8(block + PB_RANK_B, RANK_NONE);
    for (uint32_t i = 0; i < 3; i++)
        guest_st8(block + PB_RESULTS + i, 0);
    guest_st32(block + PB_SETS, 0);
    clear_from_564(block, 0);
}

GUEST_FUNCTION(match_init_fighter_extra_tail) { clear_from_564(guest_cpu()->eax, guest_cpu()->ecx); }

GUEST_MODULE_LIST(title_game_panel_functions, "title/game/panel_players", TITLE_PANEL_FUNCTIONS);
GUEST_MODULE_LIST(title_game_panel_at_functions, "title/game/panel_players", TITLE_PANEL_AT_FUNCTIONS);
