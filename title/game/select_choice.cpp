#include "title/game/select_choice.h"

#include "title/core/callees.h"
#include "title/core/entries/unassigned.h"
#include "title/game/entries/hud.h"
#include "title/sound/entries/sound.h"

TITLE_CALLEE(hud_side_level_clamp);
TITLE_CALLEE(hud_side_level_value);
TITLE_CALLEE(tex_side_textures_create);
TITLE_CALLEE(mode_fighter_pick_count);
TITLE_CALLEE(round_disp_object_step);

namespace {

uint8_t side_of(guest_addr r) { return guest_ld8(r + CR_SIDE); }
uint32_t member_of(guest_addr r) { return (uint32_t)(int32_t)(int16_t)guest_ld16(r + CR_MEMBER); }
void sound(uint32_t id) { guest_call_cdecl(gfn::sound_play_system, {id}); }
bool timer_out() { return guest_ld16(SEL_TIMER) == 0; }
uint32_t confirm_mask() { return gs8(GSP_PLAY_KIND) == 5 ? SELECT_CONFIRM_KIND5 : SELECT_CONFIRM; }
uint16_t held_previous(uint8_t s) { return guest_ld16(INPUT_SLOT_PREVIOUS + PANEL_INPUT_SLOT_SIZE * (s & 1u)); }

// Fighter f is in side s's working set; numbers past the 64-bit set are not.
bool can_choose(uint8_t s, uint32_t f)
{
    if (f >= SELECT_FIGHTER_BITS)
        return false;
    return ((guest_ld32(SEL_WORKING + 8u * s + 4 * (f >> 5)) >> (f & 31)) & 1) != 0;
}

void move_cursor(uint8_t s, uint8_t high)
{
    const guest_addr col = SEL_COLUMN + s, row = SEL_ROW + s;
    if (high & 0x08)
        add8(col, -1);
    if (high & 0x04)
        add8(col, 1);
    if (high & 0x20)
        add8(row, -1);
    if (high & 0x10)
        add8(row, 1);
    title_callee_call(callee_hud_side_level_clamp, GUEST_CONV_CDECL, {s});
}

// Moves the cursor in the pressed directions over empty cells and fighters
// the side cannot choose. The same move repeated brings the cursor back to
// its cell within a grid's width; when no cell on the way holds a fighter the
// side can choose, the cursor stops back there with the fighter it had.
uint32_t grid_step(guest_addr m, uint8_t s, uint8_t high)
{
    const uint8_t before = guest_ld8(SEL_PREV_FIGHTER);
    for (uint32_t moves = 0; moves < SELECT_GRID_SIZE; moves++) {
        move_cursor(s, high);
        const uint32_t f = title_callee_call(callee_hud_side_level_value, GUEST_CONV_CDECL, {s}) & 0xFF;
        guest_st8(m + MR_FIGHTER, (uint8_t)f);
        if ((f & 0x80) == 0 && can_choose(s, f))
            return f;
    }
    guest_st8(m + MR_FIGHTER, before);
    return before;
}

} // namespace

GUEST_FUNCTION(select_rec_fighter_choose)
{
    const guest_addr r = guest_arg32(0);
    const uint8_t s = side_of(r);
    const uint32_t mi = member_of(r);
    const guest_addr m = member_record(s, mi);
    guest_st32(SEL_CHOICE_MEMBER, m);
    guest_st8(SEL_PREV_FIGHTER, guest_ld8(m + MR_FIGHTER));
    uint32_t p = sel_pressed(s);
    if (timer_out()) {
        p = SEL_CONFIRM_FORCED;
        guest_st8(m + MR_FIGHTER_COPY, guest_ld8(m + MR_FIGHTER));
    } else {
        const uint8_t high = (uint8_t)(p >> 8);
        if (high & 0x3C) {
            sound(64u + 2u * s);
            guest_st8(m + MR_FIGHTER_COPY, (uint8_t)grid_step(m, s, high));
        }
        if (guest_ld8(m + MR_FIGHTER) != guest_ld8(SEL_PREV_FIGHTER)) {
            or8(PICTURE_BITS, (uint8_t)(s + 1));
            guest_st8(PICTURE_FLAG, 1);
            guest_call_cdecl(gfn::tex_side_pictures_load, {s + 2 * mi});
            title_callee_call(callee_tex_side_textures_create, GUEST_CONV_CDECL, {s + 2 * mi});
        }
        if ((p & confirm_mask()) == 0)
            return;
    }
    sound(65u + 2u * s);
    guest_call_cdecl(gfn::hud_round_object_spawn_d, {m, s});
    guest_st8(SEL_DISPLAY + s, 0);
    guest_st8(r + CR_STEP, 2);
    guest_st8(r + CR_SUB, 0);
    guest_call_cdecl(gfn::hud_member_object_spawn_a, {r});
    or8(SEL_BITS + s, (uint8_t)(1u << (mi & 7)));
    const uint32_t f = guest_ld8(m + MR_FIGHTER);
    // A fighter cannot be chosen twice for one team.
    if (guest_ld8(SEL_ALL_FIGHTERS) == 0 && f < SELECT_FIGHTER_BITS) {
        const guest_addr w = SEL_WORKING + 8u * s + 4 * (f >> 5);
        guest_st32(w, guest_ld32(w) & ~(1u << (f & 31)));
    }
    guest_st16(r + CR_COUNTER, (uint16_t)(guest_ld16(r + CR_COUNTER) + 1));
    if (gs8(GSP_HUMANS) == 0)
        guest_call_cdecl(gfn::request_step, {18u + s + 2 * mi});
    if (gs8(GSP_PLAY_KIND) != 5)
        title_callee_call(callee_mode_fighter_pick_count, GUEST_CONV_CDECL, {f});
    const uint32_t shown = title_callee_call(callee_round_disp_object_step, GUEST_CONV_CDECL, {r, m, p});
    guest_st8(m + MR_DISPLAY_RESULT, (uint8_t)shown);
}

GUEST_FUNCTION(select_rec_assist_choose)
{
    const guest_addr r = guest_arg32(0);
    const uint8_t s = side_of(r);
    const uint8_t sub = guest_ld8(r + CR_SUB);
    if (sub == 0) {
        if (guest_ld8(SEL_HANDSHAKE + s) == 2) {
            guest_st8(r + CR_SUB, 1);
            sound(52u + 3u * s);
        }
        return;
    }
    if (sub != 1)
        return;
    const uint32_t mi = member_of(r);
    const guest_addr m = member_record(s, mi);
    guest_st32(SEL_ASSIST_MEMBER, m);
    guest_st8(SEL_ASSIST_CURSOR, guest_ld8(m + MR_ASSIST));
    if (!timer_out()) {
        const uint32_t p = sel_pressed(s);
        const uint8_t high = (uint8_t)(p >> 8);
        if (high & 0x20) {
            sound(64u + 2u * s);
            add8(SEL_ASSIST_CURSOR, -1);
        }
        if (high & 0x10) {
            sound(64u + 2u * s);
            add8(SEL_ASSIST_CURSOR, 1);
        }
        const uint8_t type = (uint8_t)(((int8_t)guest_ld8(SEL_ASSIST_CURSOR) + 3) % 3);
        guest_st8(m + MR_ASSIST, type);
        guest_st8(SEL_ASSIST_CURSOR, type);
        if ((p & confirm_mask()) == 0)
            return;
    }
    sound(65u + 2u * s);
    sound(53u + s);
    or8(SEL_BITS + s, (uint8_t)(16u << (mi & 3)));
    or8(SEL_SIDES_DONE, (uint8_t)(1u << (s & 7)));
    guest_st8(r + CR_STEP, 3);
    guest_st8(r + CR_SUB, 0);
    if (mi == 2)
        or8(SEL_SIDE_FLAGS + s, 0x80);
    if (guest_ld8(SEL_BITS + s) == SEL_TEAM_COMPLETE)
        guest_call_cdecl(gfn::request_step, {13u + s});
    if (guest_ld8(SEL_BITS) == SEL_TEAM_COMPLETE && guest_ld8(SEL_BITS + 1) == SEL_TEAM_COMPLETE)
        guest_call_cdecl(gfn::request_step, {2});
    if (gs8(GSP_PLAY_KIND) == 0)
        guest_call_cdecl(gfn::mode_flag_dispatch);
}

namespace {

// The choice step shared by both option variants: returns true on a confirm.
// value points at the option's working value (0 or 1 after the step).
bool option_step(guest_addr r, uint8_t s, uint32_t mask, int32_t* value, bool b_variant, bool* cancelled)
{
    *cancelled = false;
    const uint16_t p = sel_pressed(s);
    if (p & SELECT_CANCEL_BUTTON) {
        select_cancel();
        *cancelled = true;
        return false;
    }
    if (timer_out())
        return true;
    const uint8_t high = (uint8_t)(p >> 8);
    // A direction pressed while a confirm button is held confirms at once.
    if (high & 0x20) {
        if (held_previous(s) & mask)
            return true;
        *value -= 1;
        sound(64u + 2u * s);
    }
    if (high & 0x10) {
        if (held_previous(s) & mask)
            return true;
        *value += 1;
        sound(64u + 2u * s);
    }
    *value &= 1;
    if (b_variant)
        guest_st8(guest_ld32(r + CR_MEMBER_REC) + MR_OPTION_B, (uint8_t)*value);
    guest_st32(r + CR_OPTION, (uint32_t)*value);
    if ((held_previous(s) & mask) == 0)
        return false;
    return !b_variant || (high & 0x30) == 0;
}

} // namespace

GUEST_FUNCTION(select_rec_toggle_choose)
{
    const guest_addr r = guest_arg32(0);
    const uint8_t s = side_of(r);
    const guest_addr v_at = game_state() + GSS_SIDE_OPTION + 2u * s;
    switch (guest_ld8(r + CR_SUB)) {
    case 0:
        guest_st8(r + CR_SUB, 1);
        guest_st8(SEL_CHOICE_DONE + s, 0);
        guest_st16(v_at, 1);
        guest_st32(r + CR_OPTION, 1);
        [[fallthrough]];
    case 1:
        if (guest_ld8(SEL_HANDSHAKE + s) == 4)
            add8(r + CR_SUB, 1);
        return;
    case 2: {
        int32_t v = (int16_t)guest_ld16(v_at);
        bool cancelled = false;
        const bool confirm = option_step(r, s, SEL_CHALLENGER_BUTTONS, &v, false, &cancelled);
        if (cancelled)
            return;
        if (!confirm) {
            guest_st16(v_at, (uint16_t)v);
            return;
        }
        add8(r + CR_SUB, 1);
        guest_st8(SEL_CHOICE_DONE + s, 1);
        // The stored value is the opposite of the one shown during the choice.
        guest_st16(v_at, v == 0 ? 1 : 0);
        sound(65u + 2u * s);
        return;
    }
    case 3: {
        if (guest_ld8(SEL_HANDSHAKE + s) != 5)
            return;
        const uint8_t bit = guest_ld8(r + CR_SIDE_BIT);
        if ((int8_t)guest_ld8(SEL_OWNER) < 0) {
            guest_st8(SEL_OWNER, bit);
        } else if (guest_ld8(SEL_OWNER) != bit) {
            guest_st8(r + CR_STATE, 11);
            return;
        }
        const bool preset = gs8(GSS_OPTION_PRESET) != 0;
        guest_st8(r + CR_STATE, preset ? 11 : 8);
        guest_st8(SEL_CHOICE_DONE + s, 0);
        guest_st8(r + CR_SUB, 0);
        if (!preset)
            guest_call_cdecl(gfn::hud_member_object_spawn_b, {r, 0});
        return;
    }
    default:
        return;
    }
}

GUEST_FUNCTION(select_rec_toggle_choose_b)
{
    const guest_addr r = guest_arg32(0);
    const uint8_t s = side_of(r);
    const guest_addr b_at = game_state() + GSS_SHARED_OPTION;
    switch (guest_ld8(r + CR_SUB)) {
    case 0:
        guest_st8(r + CR_SUB, 1);
        guest_st8(SEL_CHOICE_DONE + s, 0);
        guest_st8(b_at, 1);
        guest_st32(r + CR_OPTION, 1);
        [[fallthrough]];
    case 1:
        if (guest_ld8(SEL_HANDSHAKE + s) == 4)
            add8(r + CR_SUB, 1);
        return;
    case 2: {
        int32_t v = (int8_t)guest_ld8(b_at);
        bool cancelled = false;
        const bool confirm = option_step(r, s, confirm_mask(), &v, true, &cancelled);
        if (cancelled)
            return;
        guest_st8(b_at, (uint8_t)v);
        if (!confirm)
            return;
        add8(r + CR_SUB, 1);
        guest_st8(SEL_CHOICE_DONE + s, 1);
        sound(65u + 2u * s);
        return;
    }
    case 3:
        if (guest_ld8(SEL_HANDSHAKE + s) != 5)
            return;
        guest_call_cdecl(gfn::select_rec_join_check, {r});
        guest_st8(r + CR_STATE, 11);
        return;
    default:
        return;
    }
}

GUEST_MODULE_LIST(title_game_select_choice_functions, "title/game/select_choice", TITLE_SELECT_CHOICE_FUNCTIONS);
