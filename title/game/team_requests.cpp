#include "title/game/team_requests.h"

#include "title/core/callees.h"
#include "title/core/draw_common.h"
#include "title/core/entries/platform.h"
#include "title/game/entries/camera.h"
#include "title/game/entries/fighter_library.h"
#include "title/sound/entries/sound.h"

TITLE_CALLEE(fighter_partner_entry_setup);
TITLE_CALLEE(fighter_switch_entry_setup);
TITLE_CALLEE(fighter_switch_entry_finish);
TITLE_CALLEE(fighter_switch_out_begin);
TITLE_CALLEE(fighter_leave_finish);

namespace {

uint8_t side_of(guest_addr f) { return guest_ld8(f + TF_SIDE); }
int16_t health(guest_addr r) { return (int16_t)guest_ld16(r + TF_HEALTH); }

// Health above 0 and no call-in cooldown.
bool can_be_called(guest_addr r) { return health(r) > 0 && guest_ld16(r + TF_COOLDOWN) == 0; }

void set_state(guest_addr r, uint32_t state) { guest_call_cdecl(gfn::fighter_set_state, {r, state}); }
void face_opponent(guest_addr r) { guest_call_cdecl(gfn::fighter_face_opponent, {r}); }
void hit_counter(guest_addr r) { guest_call_cdecl(gfn::fighter_update_hit_counter, {r}); }
void callee(TitleCallee& c, guest_addr r) { title_callee_call(c, GUEST_CONV_CDECL, {r}); }

// The incoming member always first, the outgoing one second.
void switch_in(guest_addr incoming, guest_addr outgoing)
{
    guest_call_cdecl(gfn::fighter_team_switch_in, {incoming, outgoing});
}

void reset_for_entry(guest_addr m)
{
    guest_st8(m + TF_PRESENT, 1);
    guest_st8(m + TF_DISPLAY, 0); // the partner action state shows it
    guest_st8(m + TF_ROUTINE, 1);
    guest_st8(m + TF_HOLD_ROLE, 0);
    guest_st8(m + TF_BYTE_006, 0);
    guest_st8(m + TF_BYTE_007, 0);
    set_state(m, FIGHTER_STATE_PARTNER);
}

void place_at(guest_addr m, guest_addr f)
{
    const uint8_t facing = guest_ld8(f + TF_FACING);
    guest_st16(m + TF_DISPLAY_FACING, facing);
    guest_st8(m + TF_FACING, facing);
    for (uint32_t i = 0; i < 3; i++)
        guest_st32(m + TF_POS + 4 * i, guest_ld32(f + TF_POS + 4 * i));
    guest_st8(m + TF_BYTE_159, 0xFF);
}

void clear_inputs(guest_addr m)
{
    for (guest_addr off : {0x356u, 0x35Cu, 0x354u, 0x360u, 0x362u, 0x35Eu})
        guest_st16(m + off, 0);
}

void mark_participant(uint8_t side, guest_addr p)
{
    const guest_addr at = MATCH_RECORD + MR_PARTICIPANT_FLAGS + side;
    guest_st8(at, (uint8_t)(guest_ld8(at) | side_bit(guest_ld8(p + TF_TEAM_POS))));
}

// x just outside the camera's left or right bound, where a member enters.
float edge_x(bool left)
{
    const float margin = guest_ldf32(TEAM_ENTRY_MARGIN);
    return left ? guest_ldf32(CAMERA_BOUND_LEFT) - margin : guest_ldf32(CAMERA_BOUND_RIGHT) + margin;
}

void enter_from_edge(guest_addr m)
{
    SavedRegisters saved;
    guest_cpu()->esi = m;
    guest_call_cdecl(gfn::team_member_enter_from_edge);
}

void leave_tail(guest_addr f, guest_addr incoming)
{
    guest_st8(f + TF_DISPLAY, 0);
    guest_st8(f + TF_PRESENT, 0);
    enter_from_edge(incoming);
    switch_in(incoming, f);
}

} // namespace

GUEST_FUNCTION(team_tag_switch)
{
    const guest_addr f = guest_arg32(0);
    const uint8_t s = side_of(f);
    const uint8_t p = guest_ld8(f + TF_PARTNER_POS);
    const guest_addr partner = team_member(s, p);
    guest_st8(f + TF_TEAM_POS, p);
    guest_st32(team_entry_at(s, p), f);

    guest_st8(partner + TF_PRESENT, 1);
    guest_st8(partner + TF_DISPLAY, 1);
    guest_st8(partner + TF_TEAM_POS, 0);
    guest_st8(partner + TF_ROUTINE, 1);
    guest_st8(partner + TF_HOLD_ROLE, 0);
    guest_st8(partner + TF_BYTE_006, 0);
    guest_st8(partner + TF_BYTE_007, 0);
    set_state(partner, FIGHTER_STATE_PARTNER);
    guest_st8(partner + TF_PARTNER_MODE, PARTNER_TAG);

    const uint8_t code = guest_ld8(f + TF_REQUEST);
    guest_st8(f + TF_MOVE_KIND, code);
    guest_st8(partner + TF_MOVE_KIND, code);

    guest_stf32(partner + TF_POS, edge_x(guest_ld8(f + TF_FACING) != 0));
    guest_st8(partner + TF_BYTE_208, 8);
    guest_stf32(partner + TF_POS + 4, guest_ldf32(partner + TF_FLOOR) + guest_ldf32(TEAM_TAG_HEIGHT));
    guest_st8(partner + TF_BYTE_159, 0xFF);

    face_opponent(partner);
    guest_st8(f + TF_HIT_CLASS, 0);
    guest_st8(f + TF_COUNTER_201, 3);
    hit_counter(f);
    switch_in(partner, f);
}

GUEST_FUNCTION(team_member_leave)
{
    const guest_addr f = guest_arg32(0);
    const uint8_t s = side_of(f);
    const uint8_t pos = guest_ld8(f + TF_TEAM_POS);
    if (pos != 0) {
        guest_st8(f + TF_DISPLAY, 0);
        guest_st8(f + TF_PRESENT, 0);
        const guest_addr back = team_member(s, 2);
        // A beaten partner goes to the back.
        if (health(f) == 0 && pos != 2 && health(back) != 0) {
            guest_st8(f + TF_TEAM_POS, 2);
            guest_st8(back + TF_TEAM_POS, 1);
        }
        return;
    }
    const guest_addr next = team_member(s, 1);
    if (health(next) == 0)
        return;
    const guest_addr back = team_member(s, 2);
    if (health(back) == 0) {
        guest_st8(f + TF_TEAM_POS, 1);
        leave_tail(f, next);
        return;
    }
    guest_st8(back + TF_TEAM_POS, 1);
    guest_st8(f + TF_TEAM_POS, 2);
    leave_tail(f, next);
}

GUEST_FUNCTION(team_member_leave_swap_entry)
{
    const guest_addr f = guest_cpu()->edi;
    const guest_addr incoming = guest_cpu()->esi;
    guest_st8(f + TF_TEAM_POS, 2);
    leave_tail(f, incoming);
}

GUEST_FUNCTION(team_partner_appear_in_place)
{
    const guest_addr f = guest_arg32(0);
    const uint8_t chosen = guest_ld8(f + TF_PARTNER_POS);
    const guest_addr p = team_member(side_of(f), chosen);
    if (!can_be_called(p))
        return;
    reset_for_entry(p);
    guest_st8(p + TF_PARTNER_MODE, PARTNER_IN_PLACE);
    guest_st8(p + TF_MOVE_KIND, 3);
    guest_st8(p + TF_BYTE_405, 16);
    guest_st8(p + TF_TEAM_POS, 0);
    guest_st8(p + TF_KEEP_RUNNING, 0xFF);
    guest_st8(f + TF_TEAM_POS, chosen);
    place_at(p, f);
    face_opponent(p);
    guest_call_cdecl(gfn::fighter_fall_setup, {p});
    switch_in(p, f);
    callee(callee_fighter_partner_entry_setup, p);
}

GUEST_FUNCTION(team_request_character_slot)
{
    const guest_addr f = guest_arg32(0);
    const guest_addr handlers = guest_ld32(f + TF_HANDLERS);
    guest_call_indirect(guest_ld32(handlers + 4 * TEAM_HANDLER_SLOT_REQUEST), GUEST_CONV_CDECL, {f});
    guest_st8(f + TF_MOVE_KIND, guest_ld8(f + TF_REQUEST));
}

GUEST_FUNCTION(team_super_join)
{
    const guest_addr f = guest_arg32(0);
    const uint8_t s = side_of(f);
    // One bit per member (record index >> 1), the layout the battle HUD reads.
    uint8_t mask = (uint8_t)(1u << ((guest_ld8(f + TF_INDEX) >> 1) & 7));
    int32_t count = 1;
    for (uint32_t j = 1; j <= 2 && count < (int8_t)guest_ld8(f + TF_PARTICIPANTS); j++) {
        const guest_addr p = team_member(s, j);
        if (!can_be_called(p))
            continue;
        reset_for_entry(p);
        guest_st8(p + TF_PARTNER_MODE, PARTNER_SUPER);
        guest_st8(p + TF_MOVE_KIND, 5);
        guest_st8(p + TF_KEEP_RUNNING, 0xFF);
        guest_st8(p + TF_BYTE_405, 16);
        place_at(p, f);
        count++;
        clear_inputs(p);
        mark_participant(s, p);
        mask |= (uint8_t)(1u << ((guest_ld8(p + TF_INDEX) >> 1) & 7));
    }
    guest_st8(f + TF_PARTICIPANTS, (uint8_t)count);
    guest_st8(f + TF_PARTICIPANT_MASK, mask);
    guest_call_cdecl(gfn::fighter_meter_spend, {f, (uint32_t)count});
}

GUEST_FUNCTION(team_switch_in_place)
{
    const guest_addr f = guest_arg32(0);
    const uint8_t s = side_of(f);
    const guest_addr p = team_member(s, guest_ld8(f + TF_PARTNER_POS));
    if (!can_be_called(p))
        return;
    guest_call_cdecl(gfn::sound_play_at_object, {f, TEAM_SWITCH_SOUND});
    callee(callee_fighter_switch_out_begin, f);
    guest_call_cdecl(gfn::camera_update_mode);

    reset_for_entry(p);
    guest_st8(p + TF_PARTNER_MODE, PARTNER_SWITCH_IN);
    guest_st8(p + TF_MOVE_KIND, 6);
    guest_st8(p + TF_KEEP_RUNNING, 0xFF);
    guest_st8(p + TF_BYTE_405, 16);
    guest_st8(p + TF_HIT_CLASS, 0);
    guest_st8(p + TF_COUNTER_201, 3);
    guest_st8(p + TF_BYTE_40D, 0);
    guest_st8(p + TF_BYTE_40C, 0);
    guest_st8(p + TF_TEAM_POS, 0);

    const guest_addr back = team_member(s, 2);
    if (health(back) != 0) {
        guest_st8(back + TF_TEAM_POS, 1);
        guest_st8(f + TF_TEAM_POS, 2);
    } else {
        guest_st8(f + TF_TEAM_POS, guest_ld8(f + TF_PARTNER_POS));
    }

    guest_st8(f + TF_ROUTINE, 1);
    guest_st8(f + TF_HOLD_ROLE, 0);
    guest_st8(f + TF_BYTE_007, 0);
    guest_st8(f + TF_BYTE_006, 0);
    set_state(f, FIGHTER_STATE_PARTNER);
    guest_st8(f + TF_PARTNER_MODE, PARTNER_LEAVE);
    guest_st8(f + TF_HIT_CLASS, 0);
    guest_st8(f + TF_COUNTER_201, 3);
    hit_counter(f);

    place_at(p, f);
    guest_st8(p + TF_BYTE_211, guest_ld8(f + TF_BYTE_211));
    face_opponent(p);
    guest_call_cdecl(gfn::fighter_fall_setup, {p});
    switch_in(p, f);
    callee(callee_fighter_switch_entry_setup, p);
    callee(callee_fighter_switch_entry_finish, p);
}

GUEST_FUNCTION(team_switch_from_edge)
{
    const guest_addr f = guest_arg32(0);
    if (guest_ld8(f + TF_TEAM_POS) != 0)
        return;
    const uint8_t s = side_of(f);
    const uint8_t chosen = guest_ld8(f + TF_PARTNER_POS);
    guest_addr p = team_member(s, chosen);
    if (health(p) == 0) {
        p = team_member(s, chosen ^ 3u); // the other partner
        if (health(p) == 0)
            return;
    }
    guest_st8(f + TF_TEAM_POS, guest_ld8(p + TF_TEAM_POS));
    guest_st8(p + TF_TEAM_POS, 0);
    guest_st8(f + TF_DISPLAY, 0);
    guest_st8(f + TF_PRESENT, 0);
    enter_from_edge(p);
    switch_in(p, f);
    callee(callee_fighter_leave_finish, f);
}

GUEST_FUNCTION(team_partner_join_single)
{
    const guest_addr f = guest_cpu()->edi;
    const uint8_t s = side_of(f);
    const guest_addr p = team_member(s, guest_ld8(f + TF_PARTNER_POS));
    if (!can_be_called(p))
        return;
    reset_for_entry(p);
    guest_st8(p + TF_PARTNER_MODE, PARTNER_SINGLE);
    guest_st8(p + TF_MOVE_KIND, 8);
    place_at(p, f);
    clear_inputs(p);
    mark_participant(s, p);
    guest_st8(f + TF_PARTICIPANTS, 1);
}

GUEST_FUNCTION(team_member_enter_from_edge)
{
    const guest_addr m = guest_cpu()->esi;
    const guest_addr opponent = guest_ld32(m + TF_OPPONENT);
    guest_st8(m + TF_TEAM_POS, 0);
    guest_st8(m + TF_DISPLAY, 1);
    guest_st8(m + TF_PRESENT, 1);
    guest_st8(m + TF_MOVE_KIND, 2);
    guest_stf32(m + TF_POS, edge_x(guest_ld8(opponent + TF_FACING) == 0));
    guest_st32(m + TF_POS + 4, guest_ld32(m + TF_FLOOR));
    face_opponent(m);
    guest_stf32(m + TF_POS + 4, guest_ldf32(m + TF_POS + 4) + guest_ldf32(TEAM_JUMP_IN_HEIGHT));

    guest_st32(m + TF_VEL_Y, TEAM_JUMP_VEL_Y);
    guest_st32(m + TF_ACCEL_Y, TEAM_JUMP_ACCEL_Y);
    // The facing after the turn toward the opponent.
    guest_st32(m + TF_VEL_X, guest_ld8(m + TF_FACING) != 0 ? TEAM_JUMP_VEL_X : TEAM_JUMP_VEL_X_NEG);
    guest_st32(m + TF_ACCEL_X, 0);

    guest_st8(m + TF_ROUTINE, 1);
    guest_st8(m + TF_HOLD_ROLE, 0);
    set_state(m, TEAM_ENTRY_STATE);
    guest_st8(m + TF_BYTE_006, 1);
    guest_st8(m + TF_BYTE_007, 1);
    guest_st8(m + TF_JUMP_1EA, 0x11);
    guest_st8(m + TF_JUMP_1E8, 0);
    guest_st8(m + TF_JUMP_1E9, 1);
    guest_st8(m + TF_JUMP_1ED, 4);
    guest_st8(m + TF_GROUND, 2);
    guest_st8(m + TF_BYTE_208, 0x12);
    guest_st8(m + TF_BYTE_206, 0x16);
    guest_st8(m + TF_COUNTER_1FF, 30);
    guest_st8(m + TF_JUMP_1E7, 0);
    guest_call_cdecl(gfn::anim_fighter_set, {m, 1, 10});
    guest_call_cdecl(gfn::object_color_effect_update, {m, 1});
}

GUEST_MODULE_LIST(title_game_team_requests_functions, "title/game/team_requests", TITLE_TEAM_REQUEST_FUNCTIONS);
