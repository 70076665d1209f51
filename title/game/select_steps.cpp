#include "title/game/select_steps.h"

#include <mutex>
#include <set>

#include "runtime/core/mlog.h"
#include "title/core/callees.h"
#include "title/core/entries/platform.h"
#include "title/core/entries/unassigned.h"
#include "title/game/entries/camera.h"
#include "title/game/entries/hud.h"
#include "title/game/entries/screens.h"
#include "title/game/entries/stages.h"
#include "title/sound/entries/sound.h"

MLOG_MODULE("[SELECT] ");

TITLE_CALLEE(hud_random_objects_spawn);
TITLE_CALLEE(tex_side_textures_create);

void select_table_call(guest_addr table, uint32_t entries, uint32_t index, std::initializer_list<uint32_t> args)
{
    if (index < entries) {
        guest_call_indirect(guest_ld32(table + 4 * index), GUEST_CONV_CDECL, args);
        return;
    }
    static std::mutex lock;
    static std::set<guest_addr> reported;
    std::lock_guard<std::mutex> hold(lock);
    if (reported.insert(table).second)
        LOG_WARN("index %u past the %u entries of the routine table at 0x%08X; nothing run", index, entries, table);
}

namespace {

uint8_t sub_state() { return gs8(GSS_SUB); }
void next_sub() { gs_add8(GSS_SUB, 1); }
void sound(uint32_t id) { guest_call_cdecl(gfn::sound_play_system, {id}); }
void run_lists()
{
    for (uint32_t list : {6u, 8u, 1u})
        guest_call_cdecl(gfn::object_list_run, {list});
}
void draw_pass(guest_addr pass) { guest_call_cdecl(gfn::frame_callback_add, {pass}); }
void camera_track() { guest_call_cdecl(gfn::camera_track_point_fighters); }

void side_pictures(uint32_t s)
{
    or8(PICTURE_BITS, (uint8_t)(s + 1));
    guest_st8(PICTURE_FLAG, 1);
    guest_call_cdecl(gfn::tex_side_pictures_load, {s});
    title_callee_call(callee_tex_side_textures_create, GUEST_CONV_CDECL, {s});
}

// A button of the side opposite the current one.
bool challenger_pressed() { return (sel_pressed(sel_current_side() ^ 1u) & SEL_CHALLENGER_BUTTONS) != 0; }

void loads_for_challenger()
{
    guest_call_cdecl(gfn::request_step, {sel_current_side() + 13u});
    guest_call_cdecl(gfn::request_step, {2});
}

// A white fade-out and the jump to the sub-state where the joining side's select begins.
void challenger_switch(uint8_t to)
{
    guest_call_cdecl(gfn::fade_start, {SELECT_WHITE, SELECT_SWITCH_FRAMES, 1});
    gs_set_wait(SELECT_SWITCH_FRAMES);
    gs_st8(GSP_FADE, 1);
    gs_st8(GSS_SUB, to);
    loads_for_challenger();
}

bool challenger(uint8_t to)
{
    if (!challenger_pressed())
        return false;
    challenger_switch(to);
    return true;
}

void zoom_check()
{
    camera_track();
    if (guest_ldf32(CAMERA_ZOOM) < guest_ldf32(SELECT_ZOOM_LIMIT)) {
        gs_st8(GSP_FADE, 1);
        guest_stf32(CAMERA_ZOOM, 10.0f);
    }
}

// The zoom has arrived: the white fade-out towards the next sub-state.
bool zoom_arrived()
{
    if (guest_ld8(CAMERA_STATE) != 2)
        return false;
    next_sub();
    guest_call_cdecl(gfn::scene_tint_reset);
    guest_call_cdecl(gfn::fade_start, {SELECT_WHITE, SELECT_SWITCH_FRAMES, 1});
    gs_set_wait(SELECT_SWITCH_FRAMES);
    gs_st8(GSP_FADE, 1);
    return true;
}

void challenger_zoom(uint8_t to, bool count_once)
{
    zoom_check();
    if (!zoom_arrived()) {
        challenger(to);
        return;
    }
    loads_for_challenger();
    if (count_once)
        gs_set_wait(gs_wait() - 1);
}

void challenger_go(uint8_t to)
{
    if (challenger(to))
        return;
    next_sub();
    gs_set_wait(15);
}

void panel_spawn()
{
    next_sub();
    guest_st8(SEL_BANNER_HANDSHAKE, 0);
    guest_call_cdecl(gfn::hud_phase_object_spawn_f, {guest_ld32(SEL_BANNER_SLOT)});
}

void challenger_camera(uint8_t to)
{
    if (challenger(to))
        return;
    if (guest_ld8(SEL_BANNER_HANDSHAKE) != 2)
        return;
    next_sub();
    guest_call_cdecl(gfn::camera_set_mode, {2});
    sound(73);
}

void reveal_object(uint32_t s)
{
    if (gs8(GSS_OPPONENT) == 7)
        guest_call_cdecl(gfn::hud_phase_object_spawn_d, {s});
    else
        guest_call_cdecl(gfn::hud_phase_object_spawn_c, {s, 1});
}

void claim_pads(std::initializer_list<uint32_t> slots, guest_addr pad, guest_addr mirror)
{
    for (uint32_t k : slots) {
        const guest_addr slot = input_slot(k);
        if (guest_ld16(slot + SLOT_PRESSED) == 0)
            continue;
        const uint8_t number = guest_ld8(slot + SLOT_PAD);
        guest_st8(mirror, number);
        guest_st8(pad, number);
        guest_call_cdecl(gfn::input_pads_refresh);
    }
}

void copy_pressed_words()
{
    guest_st16(SEL_PRESSED, guest_ld16(fighter_record_at(0) + CR_PRESSED));
    guest_st16(SEL_PRESSED + 2, guest_ld16(fighter_record_at(1) + CR_PRESSED));
}

void join_body(guest_addr table, uint32_t entries)
{
    if (guest_ld8(SEL_JOIN_FLAG) != 0) {
        guest_call_cdecl(gfn::scene_layout_callbacks_add);
    } else {
        const uint8_t joining = gs8(GSP_JOINING);
        if (joining != 0) {
            guest_st8(SEL_JOIN_FLAG, 1);
            gs_st8(GSP_HUMANS, joining ^ 3);
            gs_st8(GSP_JOIN_SHOWN, 0);
            gs_st8(GSP_JOIN_93, 0);
        } else {
            select_table_call(table, entries, sub_state(), {});
        }
        run_lists();
    }
    if (gs8(GSP_JOINING) != 0) {
        if ((int8_t)gs8(GSP_JOIN_93) <= 1)
            draw_pass(SELECT_DRAW_PASS);
        draw_pass(SELECT_DRAW_PASS_B);
    } else {
        draw_pass(SELECT_DRAW_PASS);
    }
}

void step_run(guest_addr table, uint32_t entries)
{
    select_table_call(table, entries, sub_state(), {});
    run_lists();
    draw_pass(SELECT_DRAW_PASS);
}

void records_run()
{
    for (uint32_t k = 0; k < 2; k++) {
        const guest_addr r = fighter_record_at(k);
        if ((guest_ld8(r + CR_SIDE_BIT) & guest_ld8(SEL_SKIP_MASK)) != 0)
            continue;
        select_table_call(SELECT_RECORD_TABLE, SELECT_RECORD_STATES, guest_ld8(r + CR_STATE), {r});
    }
    const uint32_t taking_part = gs8(GSP_HUMANS) | gs8(GSP_JOINED);
    const uint32_t done = guest_ld32(SEL_DONE_MASK);
    if (done == taking_part) {
        gs_st8(GSS_SELECT_STEP, done == 3 ? 4 : 5);
        for (uint32_t k = 0; k < 2; k++)
            for (guest_addr off : {CR_STEP, CR_SUB, CR_BYTE_7})
                guest_st8(fighter_record_at(k) + off, 0);
        gs_st8(GSP_JOIN_SHOWN, 0);
        gs_st8(GSP_JOIN_93, 0);
    }
    run_lists();
    draw_pass(SELECT_DRAW_PASS);
}

uint32_t random_row() { return guest_call_cdecl(gfn::rng_rand_int) % 4; }

} // namespace

GUEST_FUNCTION(select_mode_run)
{
    const uint8_t joining = gs8(GSP_JOINING);
    if (guest_ld8(OPTION_JOIN_IN) != 0 && joining != 0) {
        // The player already present drives both sides' words.
        const guest_addr k = fighter_record_at((uint32_t)((joining - 1) ^ 1) & 0xFF);
        for (uint32_t s = 0; s < 2; s++) {
            guest_st16(SEL_PRESSED + 2 * s, guest_ld16(k + CR_PRESSED));
            guest_st16(SEL_HELD + 2 * s, guest_ld16(k + CR_HELD));
        }
    } else {
        copy_pressed_words();
        guest_st16(SEL_HELD, guest_ld16(fighter_record_at(0) + CR_HELD));
        guest_st16(SEL_HELD + 2, guest_ld16(fighter_record_at(1) + CR_HELD));
    }
    guest_call_cdecl(gfn::mode_pad_requests_clear);
    select_table_call(SELECT_STEP_TABLE, SELECT_STEPS, gs8(GSS_SELECT_STEP), {});
    if (guest_ld8(PAD_RELEASE_B) == 0)
        return;
    if (guest_ld8(PAD_OF_SIDE + 1) == PAD_NONE)
        claim_pads({1, 2, 3}, PAD_OF_SIDE + 1, PAD_MIRROR_SIDE1);
    if (guest_ld8(PAD_OF_SIDE) == PAD_NONE)
        claim_pads({0, 2, 3}, PAD_OF_SIDE, PAD_MIRROR_SIDE0);
}

GUEST_FUNCTION(select_body_run)
{
    copy_pressed_words();
    join_body(SELECT_SUB_TABLE_E, SELECT_SUBS_E);
}

GUEST_FUNCTION(select_step_run_d) { join_body(SELECT_SUB_TABLE_D, SELECT_SUBS_D); }

GUEST_FUNCTION(select_records_run) { records_run(); }

GUEST_FUNCTION(select_records_run_entry) { records_run(); }

GUEST_FUNCTION(select_step_run_a) { step_run(SELECT_SUB_TABLE_A, SELECT_SUBS_A); }

GUEST_FUNCTION(select_step_run_b) { step_run(SELECT_SUB_TABLE_B, SELECT_SUBS_B); }

GUEST_FUNCTION(select_step_run_c) { step_run(SELECT_SUB_TABLE_C, SELECT_SUBS_C); }

GUEST_FUNCTION(select_sub_single_start)
{
    next_sub();
    sound(56);
    guest_st8(SEL_CURRENT_SIDE, gs8(GSP_JOINED) & 1);
    const uint8_t t = gs8(GSP_JOINED) | gs8(GSP_HUMANS);
    if (t != 3) {
        // The computer side.
        guest_st8(SEL_CURRENT_SIDE, t == 1 ? 1 : 0);
        guest_call_cdecl(gfn::select_cpu_team_pick, {sel_current_side()});
        guest_st8(SEL_BITS + sel_current_side(), 0);
    }
    if (gs8(GSP_HUMANS) == 0)
        guest_call_cdecl(gfn::request_step, {gs8(GSP_JOINED) == 3 ? 24u : sel_current_side() + 15u});
    for (uint32_t s = 0; s < 2; s++)
        if (guest_ld8(SEL_BITS + s) != 7)
            guest_st8(cursor_record(s) + CR_RANDOM_ROW, (uint8_t)random_row());
    guest_call_cdecl(gfn::select_stage_pick_entry);
}

GUEST_FUNCTION(select_sub_banner_wait)
{
    if (gs_wait_done()) {
        next_sub();
        guest_call_cdecl(gfn::hud_phase_object_spawn_a);
    }
    if (gs8(GSP_PLAY_KIND) != 1)
        camera_track();
}

GUEST_FUNCTION(select_sub_intro)
{
    switch (gs8(GSS_SUB5)) {
    case 0:
        gs_st8(GSS_SUB5, 1);
        guest_st8(SEL_BANNER_HANDSHAKE, 0);
        guest_call_cdecl(gfn::sound_music_play_track, {22});
        guest_call_cdecl(gfn::sound_music_fade_to, {1});
        guest_call_cdecl(gfn::sound_music_resume_pending);
        title_callee_call(callee_hud_random_objects_spawn, GUEST_CONV_CDECL, {});
        if (guest_ld8(CAMERA_STATE) != 2 && gs8(GSP_PLAY_KIND) != 1)
            camera_track();
        break;
    case 1:
        camera_track();
        if (guest_ld8(CAMERA_STATE) == 2)
            gs_add8(GSS_SUB5, 1);
        break;
    case 2:
        if (guest_ld8(SEL_BANNER_HANDSHAKE) != 1)
            break;
        gs_st8(GSS_SELECT_STEP, gs8(GSP_PLAY_KIND) != 1 ? 3 : 2);
        gs_st8(GSS_SUB, 0);
        gs_st8(GSS_SUB5, 0);
        guest_st8(SEL_BANNER_HANDSHAKE, 0);
        gs_st8(GSP_FADE, 0);
        guest_call_cdecl(gfn::hud_phase_panel_spawn);
        break;
    default:
        break;
    }
}

GUEST_FUNCTION(select_sub_to_step3)
{
    gs_st8(GSS_SELECT_STEP, 3);
    gs_st8(GSS_SUB, 0);
    gs_st8(GSS_STAGE_FLAG, 0);
}

GUEST_FUNCTION(select_sub_pause_20)
{
    next_sub();
    gs_set_wait(20);
}

GUEST_FUNCTION(select_sub_wait_flag)
{
    if (!gs_wait_done())
        return;
    next_sub();
    gs_st8(GSS_SUB7, 1);
    gs_set_wait(50);
}

GUEST_FUNCTION(select_sub_camera_two)
{
    if (!gs_wait_done())
        return;
    next_sub();
    guest_call_cdecl(gfn::camera_set_mode, {2});
    sound(73);
}

GUEST_FUNCTION(select_sub_zoom_wait)
{
    zoom_check();
    zoom_arrived();
}

GUEST_FUNCTION(select_sub_to_step6)
{
    if (!gs_wait_done())
        return;
    gs_st8(GSS_SUB, 0);
    gs_st8(GSS_SELECT_STEP, 6);
}

GUEST_FUNCTION(select_challenger_check)
{
    const uint32_t flag = guest_arg32(0);
    const uint32_t result = challenger(flag != 0 ? SELECT_SUB_CHALLENGER_A : SELECT_SUB_CHALLENGER_B) ? 1 : 0;
    guest_cpu()->eax = result;
}

GUEST_FUNCTION(select_sub_cpu_confirm)
{
    next_sub();
    gs_set_wait(60);
    const uint8_t c = sel_current_side();
    guest_st8(SEL_BITS + c, SEL_TEAM_COMPLETE);
    guest_call_cdecl(gfn::select_cpu_team_confirm, {c});
    guest_st8(SEL_HANDSHAKE + sel_current_side(), 0);
}

GUEST_FUNCTION(select_sub_challenger_wait)
{
    if (challenger(SELECT_SUB_CHALLENGER_B) || !gs_wait_done())
        return;
    next_sub();
    gs_st8(GSS_SUB5, 0);
}

GUEST_FUNCTION(select_sub_cpu_reveal)
{
    const uint8_t s = sel_current_side();
    switch (gs8(GSS_SUB5)) {
    case 0:
        gs_st8(GSS_SUB5, 1);
        side_pictures(s);
        reveal_object(s);
        break;
    case 1:
        if (guest_ld8(SEL_HANDSHAKE + s) == 0) {
            next_sub();
            gs_st8(GSS_SUB5, 0);
        }
        break;
    default:
        break;
    }
}

GUEST_FUNCTION(select_sub_wait_shown)
{
    if (guest_ld8(SEL_HANDSHAKE + sel_current_side()) == 1)
        next_sub();
}

GUEST_FUNCTION(select_sub_challenger_go) { challenger_go(SELECT_SUB_CHALLENGER_B); }

GUEST_FUNCTION(select_sub_challenger_go_b) { challenger_go(SELECT_SUB_CHALLENGER_A); }

GUEST_FUNCTION(select_sub_challenger_flag)
{
    // Counts first; a press counts only while the wait runs.
    if (!gs_wait_done()) {
        challenger(SELECT_SUB_CHALLENGER_B);
        return;
    }
    next_sub();
    gs_st8(GSS_SUB7, 1);
    gs_set_wait(50);
}

GUEST_FUNCTION(select_sub_challenger_panel)
{
    if (challenger(SELECT_SUB_CHALLENGER_B) || !gs_wait_done())
        return;
    panel_spawn();
}

GUEST_FUNCTION(select_sub_challenger_panel_b)
{
    if (challenger(SELECT_SUB_CHALLENGER_A))
        return;
    panel_spawn();
}

GUEST_FUNCTION(select_sub_challenger_camera) { challenger_camera(SELECT_SUB_CHALLENGER_B); }

GUEST_FUNCTION(select_sub_challenger_camera_b) { challenger_camera(SELECT_SUB_CHALLENGER_A); }

GUEST_FUNCTION(select_sub_challenger_camera_b_tail) { guest_call_cdecl(gfn::request_step, {2}); }

GUEST_FUNCTION(select_sub_challenger_zoom) { challenger_zoom(SELECT_SUB_CHALLENGER_B, false); }

GUEST_FUNCTION(select_sub_challenger_zoom_b) { challenger_zoom(SELECT_SUB_CHALLENGER_A, true); }

GUEST_FUNCTION(select_sub_exit_wait)
{
    if (!gs_wait_done())
        return;
    gs_st8(GSS_SELECT_STEP, 6);
    guest_call_cdecl(gfn::menu_pictures_release);
}

GUEST_FUNCTION(select_sub_human_reveal)
{
    const guest_addr r = fighter_record_at((uint32_t)(gs8(GSP_HUMANS) - 1) & 0xFF);
    const uint8_t h = guest_ld8(r + CR_SIDE);
    switch (guest_ld8(r + CR_STEP)) {
    case 0: {
        guest_st8(r + CR_STEP, 1);
        guest_st8(SEL_HANDSHAKE + h, 0);
        guest_st8(SEL_CURRENT_SIDE, h ^ 1);
        guest_call_cdecl(gfn::select_cpu_team_pick, {sel_current_side()});
        guest_st8(SEL_BITS + sel_current_side(), 0);
        guest_call_cdecl(gfn::select_stage_pick_entry);
        guest_call_cdecl(gfn::hud_phase_object_spawn_c, {h, 0});
        side_pictures(h);
        break;
    }
    case 1:
        if (guest_ld8(SEL_HANDSHAKE + h) == 0)
            add8(r + CR_STEP, 1);
        break;
    case 2:
        if (guest_ld8(SEL_HANDSHAKE + h) == 1) {
            add8(r + CR_STEP, 1);
            guest_st16(r + CR_COUNTER, 20);
        }
        break;
    case 3: {
        const int16_t left = (int16_t)(guest_ld16(r + CR_COUNTER) - 1);
        guest_st16(r + CR_COUNTER, (uint16_t)left);
        if (left > 0)
            break;
        next_sub();
        const uint8_t c = sel_current_side();
        guest_st8(SEL_BITS + c, SEL_TEAM_COMPLETE);
        guest_st8(r + CR_STEP, 0);
        guest_call_cdecl(gfn::select_cpu_team_confirm, {c});
        guest_st8(SEL_HANDSHAKE + c, 0);
        side_pictures(c);
        break;
    }
    default:
        break;
    }
}

GUEST_FUNCTION(select_sub_reveal_wait)
{
    const uint8_t s = sel_current_side();
    switch (gs8(GSS_SUB5)) {
    case 0:
        gs_st8(GSS_SUB5, 1);
        if ((guest_call_cdecl(gfn::select_challenger_check, {1}) & 0xFF) == 1)
            gs_st8(GSS_SUB5, 0);
        else
            reveal_object(s);
        break;
    case 1:
        if ((guest_call_cdecl(gfn::select_challenger_check, {1}) & 0xFF) == 1)
            break;
        if (guest_ld8(SEL_HANDSHAKE + s) == 0) {
            next_sub();
            gs_st8(GSS_SUB5, 0);
        }
        break;
    default:
        break;
    }
}

GUEST_FUNCTION(select_sub_wait)
{
    if (gs_wait_done())
        next_sub();
}

GUEST_MODULE_LIST(title_game_select_step_functions, "title/game/select_steps", TITLE_SELECT_STEP_FUNCTIONS);
GUEST_MODULE_LIST(title_game_select_step_at_functions, "title/game/select_steps", TITLE_SELECT_STEP_AT_FUNCTIONS);
