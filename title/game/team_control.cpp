#include "title/game/team_control.h"

#include <atomic>

#include "runtime/core/mlog.h"
#include "title/core/callees.h"
#include "title/core/draw_common.h"
#include "title/core/draw_layers.h"
#include "title/game/entries/fighter_library.h"
#include "title/game/entries/fighter_states.h"
#include "title/game/entries/hud.h"
#include "title/sound/entries/sound.h"

MLOG_MODULE("[TEAM] ");

// Services of the fighter library and the common fighter states that have
// no guest entry of their own here.
TITLE_CALLEE(fighter_frame_dispatch);
TITLE_CALLEE(fighter_absent_regen);
TITLE_CALLEE(fighter_call_cooldown_tick);
TITLE_CALLEE(fighter_regen_option_step);

namespace {

uint8_t mr8(guest_addr off) { return guest_ld8(MATCH_RECORD + off); }
void mr_st8(guest_addr off, uint8_t v) { guest_st8(MATCH_RECORD + off, v); }
void mr_clear_bits(guest_addr off, uint8_t bits) { mr_st8(off, (uint8_t)(mr8(off) & ~bits)); }

void frame_dispatch(guest_addr r) { title_callee_call(callee_fighter_frame_dispatch, GUEST_CONV_CDECL, {r}); }

// A fighter's frame, run once more when it entered a new state during it.
void frame_with_repeat(guest_addr r)
{
    mr_st8(MR_STATE_ENTERED, 0);
    frame_dispatch(r);
    if (mr8(MR_STATE_ENTERED) != 0)
        frame_dispatch(r);
}

bool ordinary_frame()
{
    const uint32_t bit = mr8(MR_SLOW_BIT) & 31;
    return ((guest_ld16(MATCH_RECORD + MR_SLOW_MASK) >> bit) & 1) == 0;
}

void run_fighter_frames()
{
    mr_st8(MR_PENDING_FRAMES, 0x3F);
    for (guest_addr r = guest_ld32(TEAM_LIST_A_HEAD); r != 0; r = guest_ld32(r + TF_NEXT)) {
        const uint8_t bit = (uint8_t)(1u << (guest_ld8(r + TF_INDEX) & 31));
        mr_clear_bits(MR_PENDING_FRAMES, bit);
        frame_with_repeat(r);
    }
    // Any record of list A still marked pending runs once, without a repeat.
    for (guest_addr r = guest_ld32(TEAM_LIST_A_HEAD); r != 0; r = guest_ld32(r + TF_NEXT)) {
        const uint32_t bit = guest_ld8(r + TF_INDEX) & 31;
        if ((mr8(MR_PENDING_FRAMES) >> bit) & 1)
            frame_dispatch(r);
    }
    for (guest_addr r = guest_ld32(TEAM_LIST_B_HEAD); r != 0; r = guest_ld32(r + TF_NEXT))
        frame_with_repeat(r);
    guest_call_cdecl(gfn::fighter_draw_order_update, {guest_ld32(TEAM_LIST_A_HEAD), guest_ld32(TEAM_LIST_B_HEAD)});
    guest_call_cdecl(gfn::team_requests_run);
    guest_call_cdecl(gfn::team_table_rebuild);
    guest_call_cdecl(gfn::team_match_flag_sync);
    guest_call_cdecl(gfn::fighter_pair_push_all);
}

void side_update(uint32_t side)
{
    SavedRegisters saved;
    guest_cpu()->edi = team_member(side, 0);
    guest_cpu()->esi = team_member(side, 1);
    guest_call_cdecl(gfn::team_super_side_update, {team_member(side, 2)});
}

bool partner_can_leave(guest_addr p)
{
    if (guest_ld8(p + TF_PRESENT) == 0 || guest_ld8(p + TF_HOLD_ROLE) != 0)
        return false;
    const uint8_t st = guest_ld8(p + TF_STATE);
    if (st == 21 || st == 23 || st == FIGHTER_STATE_PARTNER || st == 29)
        return false;
    return guest_ld8(p + TF_GROUND) != 2;
}

// A partner back in ordinary play on the ground leaves the screen.
void send_off(guest_addr p)
{
    if (guest_ld8(p + TF_MOVE_KIND) != 8) {
        guest_st8(p + TF_PARTNER_MODE, 2);
        guest_st8(p + TF_HIT_CLASS, 0);
        guest_st8(p + TF_COUNTER_201, 3);
    } else {
        guest_st8(p + TF_PARTNER_MODE, 11);
    }
    guest_call_cdecl(gfn::fighter_set_state, {p, FIGHTER_STATE_PARTNER});
    guest_st8(p + TF_BYTE_007, 0);
    guest_st8(p + TF_BYTE_006, 0);
    guest_call_cdecl(gfn::fighter_update_hit_counter, {p});
}

void list_append(guest_addr r, guest_addr* head, guest_addr* tail)
{
    if (*head == 0)
        *head = r;
    else
        guest_st32(*tail + TF_NEXT, r);
    *tail = r;
}

} // namespace

GUEST_FUNCTION(match_team_control_frame)
{
    guest_call_cdecl(gfn::team_super_flags_update);
    if (mr8(MR_PHASE) < 5) {
        side_update(0);
        side_update(1);
    }
    guest_call_cdecl(gfn::team_frame_lists_build);
    if (ordinary_frame())
        run_fighter_frames();
    title_callee_call(callee_fighter_absent_regen, GUEST_CONV_CDECL, {});
    title_callee_call(callee_fighter_call_cooldown_tick, GUEST_CONV_CDECL, {});
    guest_call_cdecl(gfn::match_cpu_level_frame);
    if (guest_ld8(game_state() + GS_METER_BOOST) != 0 && mr8(MR_FREEZE) == 0) {
        guest_call_cdecl(gfn::fighter_meter_gain, {team_member(0, 0), TEAM_METER_BOOST});
        guest_call_cdecl(gfn::fighter_meter_gain, {team_member(1, 0), TEAM_METER_BOOST});
    }
    title_callee_call(callee_fighter_regen_option_step, GUEST_CONV_CDECL, {});
}

GUEST_FUNCTION(team_super_flags_update)
{
    const uint8_t old_moves = mr8(MR_TEAM_MOVE);
    uint8_t moves = 0, kind8 = 0;
    for (uint32_t s = 0; s < TEAM_SIDES; s++)
        for (uint32_t p = 0; p < TEAM_POSITIONS; p++) {
            const guest_addr r = team_member(s, p);
            if (guest_ld8(r + TF_PRESENT) == 0)
                continue;
            const uint8_t kind = guest_ld8(r + TF_MOVE_KIND);
            const uint8_t bit = side_bit(guest_ld8(r + TF_SIDE));
            if (kind == 4 || kind == 5)
                moves |= bit;
            if (kind == 8)
                kind8 |= bit;
        }
    mr_st8(MR_TEAM_MOVE, moves);
    mr_st8(MR_KIND8, kind8);
    for (uint32_t s = 0; s < TEAM_SIDES; s++) {
        const guest_addr p = team_member(s, 0);
        const uint8_t bit = side_bit(guest_ld8(p + TF_SIDE));
        if ((old_moves & bit) == 0 || (mr8(MR_TEAM_MOVE) & bit) != 0)
            continue;
        guest_call_cdecl(gfn::sound_play_at_object, {p, TEAM_MOVE_OVER_SOUND});
        // Buttons held through the team move do not count as new presses.
        const uint16_t held = (uint16_t)(guest_ld16(p + TF_INPUT_DECODED) & TEAM_HELD_KEEP_MASK);
        guest_st16(p + TF_INPUT_PREV, held);
        guest_st16(p + TF_INPUT_CUR, held);
    }
}

GUEST_FUNCTION(team_super_side_update)
{
    const guest_addr p0 = guest_cpu()->edi;
    const guest_addr p1 = guest_cpu()->esi;
    const guest_addr p2 = guest_arg32(0);
    const uint8_t side = guest_ld8(p0 + TF_SIDE);
    const uint8_t bit = side_bit(side);
    const guest_addr flags_at = MATCH_RECORD + MR_PARTICIPANT_FLAGS + side;

    if (guest_ld8(p0 + TF_PRESENT) == 0) {
        // A missing point fighter is revived and nothing else happens this frame.
        guest_st8(p0 + TF_REVIVE_205, 60);
        guest_st8(p0 + TF_PRESENT, 1);
        guest_st8(p0 + TF_ROUTINE, 1);
        guest_st8(p0 + TF_HOLD_ROLE, 0);
        guest_call_cdecl(gfn::fighter_set_state, {p0, 0});
        return;
    }
    if (guest_ld8(p1 + TF_PRESENT) == 0 && guest_ld8(p2 + TF_PRESENT) == 0) {
        mr_clear_bits(MR_KIND8, bit);
        if (guest_ld8(p0 + TF_MOVE_KIND) != 4) {
            mr_clear_bits(MR_TEAM_MOVE, bit);
            guest_st8(flags_at, 0);
            return;
        }
    }
    uint8_t count = 0;
    const uint8_t flags = guest_ld8(flags_at);
    if ((flags & 1) != 0 && guest_ld8(p0 + TF_HOLD_ROLE) == 0) {
        const uint8_t st = guest_ld8(p0 + TF_STATE);
        if (st != 29 && st != 21)
            count = 1;
    }
    const guest_addr partners[2] = {p1, p2};
    for (uint32_t i = 0; i < 2; i++) {
        const guest_addr p = partners[i];
        if (!partner_can_leave(p))
            continue;
        if ((guest_ld8(flags_at) >> (i + 1)) & 1)
            count++;
        send_off(p);
    }
    const uint8_t left = (uint8_t)(guest_ld8(p0 + TF_PARTICIPANTS) - count);
    guest_st8(p0 + TF_PARTICIPANTS, left);
    if (left == 0) {
        mr_clear_bits(MR_TEAM_MOVE, bit);
        mr_clear_bits(MR_KIND8, bit);
    }
}

GUEST_FUNCTION(team_frame_lists_build)
{
    guest_addr head_a = 0, tail_a = 0, head_b = 0, tail_b = 0;
    const uint32_t first = guest_ld32(game_state() + GS_MODE_FRAMES) & 1;
    for (uint32_t s : {first, first ^ 1})
        for (uint32_t p = 0; p < TEAM_POSITIONS; p++) {
            const guest_addr r = team_member(s, p);
            if (guest_ld8(r + TF_PRESENT) == 0)
                continue;
            if (guest_ld8(r + TF_HOLD_ROLE) == 2)
                list_append(r, &head_b, &tail_b);
            else
                list_append(r, &head_a, &tail_a);
        }
    if (tail_a != 0)
        guest_st32(tail_a + TF_NEXT, 0);
    if (tail_b != 0)
        guest_st32(tail_b + TF_NEXT, 0);
    guest_st32(TEAM_LIST_A_HEAD, head_a);
    guest_st32(TEAM_LIST_A_TAIL, tail_a);
    guest_st32(TEAM_LIST_B_HEAD, head_b);
    guest_st32(TEAM_LIST_B_TAIL, tail_b);
}

GUEST_FUNCTION(team_requests_run)
{
    static std::atomic<bool> reported{false};
    for (uint32_t k = 0; k < FIGHTER_RECORD_COUNT; k++) {
        const guest_addr r = fighter_record_at(k);
        const uint8_t code = guest_ld8(r + TF_REQUEST);
        if (code == 0)
            continue;
        // The code comes from fighter data: one past the table is dropped.
        if (code < TEAM_REQUEST_CODES)
            guest_call_indirect(guest_ld32(TEAM_REQUEST_TABLE + 4u * code), GUEST_CONV_CDECL, {r});
        else if (!reported.exchange(true))
            LOG_WARN("team request code %u of record %u is past the request table; dropped", code, k);
        guest_st8(r + TF_REQUEST, 0);
    }
    for (uint32_t s = 0; s < TEAM_SIDES; s++) {
        const guest_addr p = team_member(s, 0);
        if (guest_ld8(p + TF_JOIN) == 0)
            continue;
        {
            SavedRegisters saved;
            guest_cpu()->edi = p;
            guest_call_cdecl(gfn::team_partner_join_single);
        }
        guest_st8(p + TF_JOIN, 0);
    }
}

GUEST_FUNCTION(team_table_rebuild)
{
    mr_st8(MR_ON_SCREEN, 0);
    mr_st8(MR_ON_SCREEN + 1, 0);
    for (uint32_t k = 0; k < FIGHTER_RECORD_COUNT; k++) {
        const guest_addr r = fighter_record_at(k);
        const uint8_t side = guest_ld8(r + TF_SIDE);
        guest_st32(MATCH_RECORD + MR_TEAM + 4u * (3u * side + guest_ld8(r + TF_TEAM_POS)), r);
        if (guest_ld8(r + TF_PRESENT) != 0)
            mr_st8(MR_ON_SCREEN + side, (uint8_t)(mr8(MR_ON_SCREEN + side) + 1));
    }
    for (uint32_t k = 0; k < FIGHTER_RECORD_COUNT; k++)
        guest_st32(fighter_record_at(k) + TF_OPPONENT, team_member((k & 1) ^ 1, 0));
}

GUEST_FUNCTION(team_match_flag_sync)
{
    uint8_t any = 0;
    for (uint32_t k = 0; k < FIGHTER_RECORD_COUNT; k++) {
        const guest_addr r = fighter_record_at(k);
        if (guest_ld8(r + TF_PRESENT) != 0)
            any |= guest_ld8(r + TF_SWITCH_DISPLAY);
    }
    const guest_addr gs = game_state();
    if (any == 0 && guest_ld8(gs + GS_SWITCH_SHOWN) != 0) {
        mr_st8(MR_SWITCH_SHOWN, 0);
        guest_st8(gs + GS_SWITCH_SHOWN, 0);
    } else {
        guest_st8(gs + GS_SWITCH_SHOWN, mr8(MR_SWITCH_SHOWN));
    }
}

GUEST_FUNCTION(match_hit_chains_register)
{
    for (guest_addr head : {TEAM_LIST_A_HEAD, TEAM_LIST_B_HEAD})
        for (guest_addr r = guest_ld32(head); r != 0; r = guest_ld32(r + TF_NEXT))
            guest_call_cdecl(gfn::hit_list_register, {r});
}

GUEST_FUNCTION(fighter_records_draw_add)
{
    for (uint32_t k = 0; k < FIGHTER_RECORD_COUNT; k++) {
        const guest_addr r = fighter_record_at(k);
        if (guest_ld8(r + TF_DISPLAY) != 0)
            draw_layer_add(r);
    }
}

GUEST_MODULE_LIST(title_game_team_control_functions, "title/game/team_control", TITLE_TEAM_CONTROL_FUNCTIONS);
