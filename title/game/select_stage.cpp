#include "title/game/select_stage.h"

#include "title/core/callees.h"
#include "title/core/draw_common.h"
#include "title/core/entries/platform.h"
#include "title/game/entries/stages.h"
#include "title/sound/entries/sound.h"

TITLE_CALLEE(round_disp_object_step);

namespace {

uint32_t rnd() { return guest_call_cdecl(gfn::rng_rand_int); }
void sound(uint32_t id) { guest_call_cdecl(gfn::sound_play_system, {id}); }
void stage_picture_changed()
{
    guest_st8(PICTURE_FLAG, 1);
    guest_st8(PICTURE_BITS, 29);
}

uint32_t cursor_input(guest_addr r)
{
    SavedRegisters saved;
    guest_cpu()->esi = r;
    return guest_call_cdecl(gfn::select_stage_cursor_input);
}

void pick_run()
{
    const uint8_t kind = gs8(GSP_PLAY_KIND);
    if (kind == 1)
        return;
    if (kind == 2) {
        guest_st8(STAGE_NUMBER, 11);
        return;
    }
    guest_call_cdecl(gfn::select_stage_pick);
    if (kind != 0 && kind != 7)
        return;
    const uint8_t extra = guest_ld8(SEL_EXTRA_STAGES);
    if (extra == 0 || (rnd() & 1) == 0)
        return;
    const uint8_t stage = guest_ld8(STAGE_NUMBER);
    if ((int32_t)stage <= (int32_t)extra - 1)
        guest_st8(STAGE_NUMBER, guest_ld8(STAGE_REMAP + stage));
}

struct Set64 {
    uint32_t w[2];
    bool has(uint32_t h, uint32_t b) const { return ((w[h] >> b) & 1) != 0; }
};

} // namespace

GUEST_FUNCTION(select_stage_cursor_input)
{
    const guest_addr r = guest_cpu()->esi;
    const uint8_t s = guest_ld8(r + CR_SIDE);
    const uint16_t p = sel_pressed(s);
    const uint8_t high = (uint8_t)(p >> 8);
    if (p & SELECT_CANCEL_BUTTON) {
        guest_call_cdecl(gfn::scene_teardown, {1});
        guest_st8(PAD_MIRROR_SIDE1, 0);
        guest_st8(PAD_OF_SIDE + 1, PAD_NONE);
        guest_st8(PAD_RELEASE_B, 0);
        add8(CANCEL_COUNT, 1);
        guest_cpu()->eax = guest_ld8(CANCEL_COUNT);
        return;
    }
    const uint8_t n = (uint8_t)(gs8(GSS_STAGE_LIST) + guest_ld8(SEL_EXTRA_STAGES) + 10);
    const int8_t old = (int8_t)guest_ld8(SEL_STAGE_CURSOR);
    if (high & 0x30) {
        sound(1);
        // A count that wraps to 0 moves nothing (no division by it).
        int32_t c = (int8_t)guest_ld8(SEL_STAGE_CURSOR);
        if (n != 0 && (high & 0x20))
            c = (c + n - 1) % n;
        if (n != 0 && (high & 0x10))
            c = (c + n + 1) % n;
        guest_st8(SEL_STAGE_CURSOR, (uint8_t)c);
    }
    if (high & 0x0C) {
        sound(4);
        const guest_addr opt = r + MR_OPTION;
        if (high & 0x08)
            guest_st8(opt, (uint8_t)((guest_ld8(opt) + 4) % 5));
        if (high & 0x04)
            guest_st8(opt, (uint8_t)((guest_ld8(opt) + 6) % 5));
    }
    const int8_t cursor = (int8_t)guest_ld8(SEL_STAGE_CURSOR);
    if (cursor != old)
        stage_picture_changed();
    const guest_addr list = gs8(GSS_STAGE_LIST) != 0 ? STAGE_LIST_EXTRA : STAGE_LIST;
    guest_st8(STAGE_NUMBER, guest_ld8(list + (guest_addr)(int32_t)cursor));
    uint32_t result = 0;
    if (p & STAGE_CONFIRM) {
        sound(2);
        if (cursor == 0) {
            guest_st8(STAGE_NUMBER, (uint8_t)(rnd() % STAGE_RANDOM_STAGES));
            stage_picture_changed();
        }
        result = 1;
    }
    guest_cpu()->eax = result;
}

GUEST_FUNCTION(select_sub_stage_choose)
{
    if (guest_ld8(PAD_OF_SIDE + 1) == PAD_NONE) {
        for (uint32_t k : {1u, 2u, 3u}) {
            const guest_addr slot = input_slot(k);
            if (guest_ld16(slot + SLOT_PRESSED) == 0)
                continue;
            const uint8_t number = guest_ld8(slot + SLOT_PAD);
            guest_st8(PAD_MIRROR_SIDE1, number);
            guest_st8(PAD_OF_SIDE + 1, number);
            guest_st8(PAD_RELEASE_B, 0);
            guest_call_cdecl(gfn::input_pads_refresh);
        }
        guest_st8(PAD_RELEASE_B, 1);
    }
    // Side 1's cursor is not read in a frame in which side 0 confirms.
    if (cursor_input(cursor_record(0)) != 0 || cursor_input(cursor_record(1)) != 0) {
        gs_add8(GSS_SUB, 1);
        gs_set_wait(60);
    }
}

GUEST_FUNCTION(select_sub_stage_done)
{
    if (!gs_wait_done())
        return;
    gs_add8(GSS_SUB, 1);
    for (uint32_t s = 0; s < 2; s++) {
        const uint8_t option = guest_ld8(cursor_record(s) + MR_OPTION);
        guest_st8(member_record(s, 1) + MR_OPTION, option);
        guest_st8(member_record(s, 2) + MR_OPTION, option);
    }
}

GUEST_FUNCTION(select_stage_pick)
{
    const uint8_t t = gs8(GSP_JOINED) | gs8(GSP_HUMANS);
    if (t == 3) {
        const uint32_t c = rnd() % 6;
        const uint32_t row = rnd() % 4;
        guest_st8(STAGE_NUMBER, guest_ld8(STAGE_TABLE + row * 8 + c));
        gs_st8(GSS_STAGE_FLAG, 0);
        return;
    }
    const uint32_t row = guest_ld8(cursor_record(t == 1 ? 0 : 1) + CR_RANDOM_ROW);
    const uint32_t c = gs8(GSS_OPPONENT);
    const uint8_t stage = guest_ld8(STAGE_TABLE + row * 8 + c);
    guest_st8(STAGE_NUMBER, stage);
    gs_st8(GSS_STAGE_FLAG, stage == 8 ? 1 : 0);
}

GUEST_FUNCTION(select_stage_pick_run) { pick_run(); }

GUEST_FUNCTION(select_stage_pick_entry) { pick_run(); }

GUEST_FUNCTION(select_cpu_team_pick)
{
    const uint32_t s = guest_arg32(0);
    const guest_addr r = cursor_record(s);
    const guest_addr o = cursor_record(s ^ 1);
    guest_st8(SEL_BITS + (s & 1), 0);
    guest_st16(r + CR_MEMBER, 0);
    if (gs8(GSS_OPPONENT) == CPU_BOSS_OPPONENT) {
        for (uint32_t m = 0; m < 3; m++) {
            const guest_addr mr = member_record(s & 1, m);
            guest_st8(mr + MR_FIGHTER, (uint8_t)(CPU_BOSS_FIGHTER + m));
            guest_st8(mr + MR_FIGHTER_COPY, (uint8_t)(CPU_BOSS_FIGHTER + m));
            guest_st8(mr + MR_ASSIST, 0);
            or8(SEL_BITS + (s & 1), (uint8_t)(0x11u << m));
            guest_st16(r + CR_MEMBER, (uint16_t)(guest_ld16(r + CR_MEMBER) + 1));
        }
        return;
    }
    // Three different fighters the opposing person may use.
    const uint32_t os = (s ^ 1) & 1;
    const Set64 a{{guest_ld32(SEL_AVAILABLE + 8 * os), guest_ld32(SEL_AVAILABLE + 8 * os + 4)}};
    const Set64 x{{guest_ld32(o + CR_OPPOSING_SET), guest_ld32(o + CR_OPPOSING_SET + 4)}};
    Set64 taken{{0, 0}};
    for (int16_t m = (int16_t)guest_ld16(r + CR_MEMBER); m < 3; m = (int16_t)guest_ld16(r + CR_MEMBER)) {
        uint32_t b = 0, h = 0;
        bool found = false;
        for (uint32_t i = 0; i < CPU_PICK_TRIES && !found; i++) {
            b = rnd() & 31;
            h = rnd() & 1;
            found = !x.has(h, b) && a.has(h, b) && !taken.has(h, b);
        }
        const uint32_t try_b = b, try_h = h;
        for (uint32_t hh = 0; hh < 2 && !found; hh++)
            for (uint32_t bb = 0; bb < 32 && !found; bb++)
                if ((((a.w[hh] ^ x.w[hh]) >> bb) & 1) && !taken.has(hh, bb))
                    found = true, b = bb, h = hh;
        for (uint32_t hh = 0; hh < 2 && !found; hh++)
            for (uint32_t bb = 0; bb < 32 && !found; bb++)
                if (a.has(hh, bb) && !taken.has(hh, bb))
                    found = true, b = bb, h = hh;
        if (!found)
            b = try_b, h = try_h; // nothing left to choose: the last random try stands
        taken.w[h] |= 1u << b;
        or8(SEL_BITS + (s & 1), (uint8_t)(0x11u << (m & 7)));
        const uint32_t f = 32 * h + b;
        const guest_addr mr = member_record(s & 1, (uint32_t)m);
        guest_st8(mr + MR_FIGHTER, (uint8_t)f);
        guest_st8(mr + MR_FIGHTER_COPY, (uint8_t)f);
        guest_st8(mr + MR_ASSIST, guest_ld8(DEFAULT_ASSIST + f));
        guest_st16(r + CR_MEMBER, (uint16_t)(m + 1));
    }
}

GUEST_FUNCTION(select_cpu_team_confirm)
{
    const uint32_t s = guest_arg32(0);
    const guest_addr r = cursor_record(s);
    guest_st16(r + CR_MEMBER, 0);
    for (int16_t m = 0; m < 3; m = (int16_t)guest_ld16(r + CR_MEMBER)) {
        const guest_addr mr = member_record(s & 1, (uint32_t)m);
        const uint32_t shown =
            title_callee_call(callee_round_disp_object_step, GUEST_CONV_CDECL, {r, mr, SEL_CONFIRM_FORCED});
        guest_st8(mr + MR_DISPLAY_RESULT, (uint8_t)shown);
        guest_st16(r + CR_MEMBER, (uint16_t)(m + 1));
    }
}

GUEST_MODULE_LIST(title_game_select_stage_functions, "title/game/select_stage", TITLE_SELECT_STAGE_FUNCTIONS);
