#include "title/game/select_records.h"

#include "title/core/callees.h"
#include "title/core/draw_common.h"
#include "title/core/entries/platform.h"
#include "title/core/entries/unassigned.h"
#include "title/core/loads.h"
#include "title/game/entries/hud.h"
#include "title/game/entries/stages.h"
#include "title/sound/entries/sound.h"

TITLE_CALLEE(tex_side_setup);
TITLE_CALLEE(select_cursor_start);
TITLE_CALLEE(hud_side_level_set);
TITLE_CALLEE(tex_side_textures_create);

void select_cancel()
{
    guest_call_cdecl(gfn::scene_teardown, {1});
    if (guest_ld8(PAD_OF_SIDE) == PAD_NONE && guest_ld8(PAD_OF_SIDE + 1) != PAD_NONE)
        guest_st8(PAD_OF_SIDE, guest_ld8(PAD_OF_SIDE + 1));
    guest_st8(PAD_MIRROR_SIDE1, 0);
    guest_st8(PAD_OF_SIDE + 1, PAD_NONE);
    guest_st8(PAD_RELEASE_B, 0);
    add8(CANCEL_COUNT, 1);
}

namespace {

uint8_t side_of(guest_addr r) { return guest_ld8(r + CR_SIDE); }
uint32_t member_of(guest_addr r) { return (uint32_t)(int32_t)(int16_t)guest_ld16(r + CR_MEMBER); }
guest_addr handshake(uint8_t s) { return SEL_HANDSHAKE + s; }

void default_team(uint8_t s)
{
    const bool repeats = guest_ld8(SEL_ALL_FIGHTERS) != 0;
    for (uint32_t m = 0; m < 3; m++) {
        const uint8_t f = guest_ld8(SELECT_DEFAULT_TEAM + 4 * (3u * s + (repeats ? 0 : m)));
        const guest_addr mr = member_record(s, m);
        guest_st8(mr + MR_FIGHTER, f);
        guest_st8(mr + MR_FIGHTER_COPY, f);
        guest_st8(mr + MR_ASSIST, 0);
        guest_st8(mr + MR_MEMBER_INDEX, (uint8_t)m);
    }
}

void pictures(uint32_t s, uint32_t record_index)
{
    or8(PICTURE_BITS, (uint8_t)(s + 1));
    guest_st8(PICTURE_FLAG, 1);
    guest_call_cdecl(gfn::tex_side_pictures_load, {record_index});
    title_callee_call(callee_tex_side_textures_create, GUEST_CONV_CDECL, {record_index});
}

void common_end(guest_addr r, uint8_t s)
{
    guest_st8(r + CR_STATE, 7);
    guest_st8(SEL_CHOICE_DONE + s, 0);
    guest_call_cdecl(gfn::hud_member_object_spawn_b, {r, 1});
}

} // namespace

GUEST_FUNCTION(select_rec_team_default)
{
    const guest_addr r = guest_arg32(0);
    const uint8_t bit = guest_ld8(r + CR_SIDE_BIT);
    if ((bit & (gs8(GSP_HUMANS) | gs8(GSP_JOINED))) == 0)
        return;
    guest_st8(r + CR_STATE, 1);
    guest_st8(r + CR_STEP, 0);
    guest_st16(r + CR_MEMBER, 0);
    guest_st16(r + CR_COUNTER, 1);
    const uint8_t s = side_of(r);
    const uint8_t other_state = guest_ld8(cursor_record(s ^ 1u) + CR_STATE);
    if ((int8_t)guest_ld8(SEL_OWNER) >= 0 && bit == gs8(GSP_JOINING) && other_state != 8 && other_state != 9)
        guest_st8(SEL_OWNER, bit);
    if ((bit & gs8(GSP_HUMANS)) != 0)
        return;
    // A side that joined during the select.
    if (bit == gs8(GSP_JOINING)) {
        guest_st16(SEL_TIMER, SEL_TIMER_FRAMES);
        guest_st8(r + CR_RANDOM_ROW, (uint8_t)(guest_call_cdecl(gfn::rng_rand_int) % 4));
        guest_call_cdecl(gfn::select_stage_pick_entry);
        request_reset_unless_busy();
        guest_call_cdecl(gfn::request_step, {17});
    }
    default_team(s);
}

GUEST_FUNCTION(select_rec_enter)
{
    const guest_addr r = guest_arg32(0);
    const uint8_t s = side_of(r);
    switch (guest_ld8(r + CR_STEP)) {
    case 0:
        guest_st8(r + CR_STEP, 1);
        guest_st8(handshake(s), 0);
        guest_call_cdecl(gfn::hud_phase_object_spawn_c, {s, 0});
        title_callee_call(callee_tex_side_setup, GUEST_CONV_CDECL, {s});
        return;
    case 1:
        guest_st8(r + CR_STEP, 2);
        or8(PICTURE_BITS, (uint8_t)(s + 1));
        guest_st8(PICTURE_FLAG, 1);
        [[fallthrough]];
    case 2:
        if (guest_ld8(handshake(s)) == 0) {
            guest_st8(r + CR_STATE, 2);
            guest_st8(r + CR_STEP, 0);
        }
        return;
    default:
        return;
    }
}

GUEST_FUNCTION(select_rec_wait_shown)
{
    const guest_addr r = guest_arg32(0);
    if (guest_ld8(handshake(side_of(r))) == 1)
        guest_st8(r + CR_STATE, 3);
}

GUEST_FUNCTION(select_rec_show_a)
{
    const guest_addr r = guest_arg32(0);
    guest_st8(r + CR_STATE, 5);
    guest_call_cdecl(gfn::hud_phase_object_spawn_e, {r, 0});
}

GUEST_FUNCTION(select_rec_show_b)
{
    const guest_addr r = guest_arg32(0);
    guest_st8(r + CR_STATE, 6);
    guest_call_cdecl(gfn::hud_phase_object_spawn_b, {r});
}

GUEST_FUNCTION(select_rec_leave)
{
    const guest_addr r = guest_arg32(0);
    const uint8_t s = side_of(r);
    guest_st8(r + CR_STEP, 1);
    guest_st8(handshake(s), 0);
    if (member_of(r) == 0)
        guest_call_cdecl(gfn::sound_play_system, {74u + s});
}

GUEST_FUNCTION(select_rec_member_setup)
{
    const guest_addr r = guest_arg32(0);
    const uint8_t s = side_of(r);
    const uint32_t m = member_of(r);
    guest_st8(r + CR_STATE, 4);
    guest_st32(r + CR_MEMBER_REC, member_record(s, m));
    if ((guest_ld8(SEL_BITS + s) & 7) == 7) {
        // Three fighters chosen already: the finished team is shown.
        guest_st16(r + CR_MEMBER, 2);
        guest_st8(r + CR_STATE, 10);
        for (uint32_t k = 0; k < 3; k++) {
            guest_st32(r + CR_MEMBER_REC, member_record(s, k));
            guest_call_cdecl(gfn::hud_round_object_spawn_d, {member_record(s, k), s});
        }
        return;
    }
    {
        SavedRegisters saved;
        guest_cpu()->eax = r;
        title_callee_call(callee_select_cursor_start, GUEST_CONV_CDECL, {});
    }
    title_callee_call(callee_hud_side_level_set, GUEST_CONV_CDECL, {r});
    pictures(s, s + 2 * m);
    guest_st8(SEL_MEMBER + s, (uint8_t)(m + 1));
    guest_call_cdecl(gfn::hud_round_object_spawn_c, {s, m});
}

GUEST_FUNCTION(select_rec_member_run)
{
    const guest_addr r = guest_arg32(0);
    const uint8_t s = side_of(r);
    // The cancel is tested first: it wins over a confirm in the same frame.
    if ((sel_pressed(s) & SELECT_CANCEL_BUTTON) != 0) {
        select_cancel();
        return;
    }
    guest_st32(r + CR_MEMBER_REC, member_record(s, member_of(r)));
    select_table_call(SELECT_MEMBER_TABLE, SELECT_MEMBER_STEPS, guest_ld8(r + CR_STEP), {r});
}

GUEST_FUNCTION(select_rec_after_choose)
{
    const guest_addr r = guest_arg32(0);
    const uint8_t s = side_of(r);
    if (guest_ld8(handshake(s)) != 3)
        return;
    const uint32_t m = member_of(r);
    guest_st8(r + CR_STEP, 0);
    guest_st8(r + CR_SUB, 0);
    guest_st16(r + CR_MEMBER, (uint16_t)(m + 1));
    if (m == 0 || m == 1) {
        guest_st16(r + CR_COUNTER, (uint16_t)(guest_ld16(r + CR_COUNTER) + 1));
        guest_st8(r + CR_STATE, 3);
        return;
    }
    if (m != 2)
        return;
    guest_st32(r + CR_MEMBER_REC, member_record(s, 2));
    const uint8_t preset = gs8(GSS_OPTION_PRESET);
    if (preset == 0) {
        if (guest_ld8(OPTION_JOIN_IN) != 0 && gs8(GSP_JOINING) == guest_ld8(r + CR_SIDE_BIT)) {
            guest_st8(r + CR_STATE, 11);
            return;
        }
        common_end(r, s);
        return;
    }
    guest_st8(r + CR_STATE, 11);
    guest_st8(SEL_CHOICE_DONE + s, 1);
    gs_st8(GSS_SHARED_OPTION, preset);
    const uint8_t kind = gs8(GSP_PLAY_KIND);
    if (gs8(GSS_OPTION_AE) != 0 || kind == 5 || kind == 7) {
        guest_call_cdecl(gfn::select_rec_join_check, {r});
        return;
    }
    common_end(r, s);
}

GUEST_FUNCTION(select_rec_stage_number)
{
    const guest_addr r = guest_arg32(0);
    const uint8_t s = side_of(r);
    const uint8_t high = (uint8_t)(sel_pressed(s) >> 8);
    int32_t n = guest_ld8(STAGE_NUMBER);
    if (high & 0x08)
        n = n - 1 < 0 ? (int32_t)SELECT_STAGE_NUMBERS - 1 : n - 1;
    if (high & 0x04)
        n = n + 1 >= (int32_t)SELECT_STAGE_NUMBERS ? 0 : n + 1;
    guest_st8(STAGE_NUMBER, (uint8_t)n);
    if ((sel_pressed(s) & SEL_CHALLENGER_BUTTONS) != 0)
        guest_st8(r + CR_STATE, 11);
    guest_call_cdecl(gfn::text_entry_add, {s == 0 ? 4u : 22u, 22, 0, SELECT_STAGE_FORMAT, guest_ld8(STAGE_NUMBER)});
}

GUEST_FUNCTION(select_rec_to_done) { guest_st8(guest_arg32(0) + CR_STATE, 11); }

GUEST_FUNCTION(select_rec_mark_done)
{
    const guest_addr r = guest_arg32(0);
    guest_st32(SEL_DONE_MASK, guest_ld32(SEL_DONE_MASK) | guest_ld8(r + CR_SIDE_BIT));
}

GUEST_FUNCTION(select_rec_join_check)
{
    const guest_addr r = guest_arg32(0);
    if (guest_ld8(OPTION_JOIN_IN) == 0 || gs8(GSP_JOINING) != 0)
        return;
    const uint8_t v = side_of(r) == 0 ? 2 : 1;
    gs_st8(GSP_JOINING, v);
    gs_st8(GSP_JOINED, gs8(GSP_JOINED) | v);
}

GUEST_MODULE_LIST(title_game_select_record_functions, "title/game/select_records", TITLE_SELECT_RECORD_FUNCTIONS);
