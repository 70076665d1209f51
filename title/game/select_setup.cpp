#include "title/game/select_setup.h"

#include "title/core/callees.h"
#include "title/core/draw_common.h"
#include "title/core/guest_locals.h"
#include "title/gfx/gfx_plan.h"
#include "title/core/entries/platform.h"
#include "title/core/entries/unassigned.h"
#include "title/game/entries/camera.h"
#include "title/game/entries/hud.h"
#include "title/game/entries/screens.h"
#include "title/sound/entries/sound.h"

TITLE_CALLEE(select_side_masks_build_own);

namespace {

uint32_t set_word(guest_addr set, uint32_t side, uint32_t half) { return guest_ld32(set + 8 * side + 4 * half); }
void set_store(guest_addr set, uint32_t side, uint32_t half, uint32_t v) { guest_st32(set + 8 * side + 4 * half, v); }

// A computer side takes the other side's fighters as well.
void computer_side_sets(uint32_t side)
{
    guest_call_cdecl(gfn::select_side_masks_build, {side});
    const uint32_t other = side ^ 1;
    for (uint32_t h = 0; h < 2; h++) {
        const uint32_t avail = set_word(SEL_AVAILABLE, side, h) | set_word(SEL_AVAILABLE, other, h);
        set_store(SEL_AVAILABLE, side, h, avail);
        set_store(SEL_SECOND, side, h, set_word(SEL_SECOND, side, h) | set_word(SEL_SECOND, other, h));
        set_store(SEL_WORKING, side, h, avail);
    }
}

void clear_record_bytes()
{
    for (uint32_t k = 0; k < 2; k++) {
        const guest_addr r = fighter_record_at(k);
        for (guest_addr off : {0x004u, 0x005u, 0x006u, 0x007u, 0x1E4u, 0x1E5u, 0x1E8u, 0x1E9u})
            guest_st8(r + off, 0);
    }
}

void clear_select_bytes()
{
    for (guest_addr a : {SEL_BYTE_DCC, SEL_DISPLAY + 1, SEL_DISPLAY, SEL_MEMBER + 1, SEL_MEMBER, SEL_JOIN_FLAG})
        guest_st8(a, 0);
}

void white_screen_colour()
{
    guest_call_cdecl(gfn::screen_colour_reset);
    GuestLocals colour(12);
    for (uint32_t i = 0; i < 3; i++)
        guest_stf32(colour.at(4 * i), 1.0f);
    guest_call_cdecl(gfn::screen_colour_triple_set, {colour.at(0)});
}

void spawn_banner()
{
    guest_st32(SEL_SPRITE_BASE, guest_call_cdecl(gfn::hud_round_object_spawn_a, {SEL_BANNER_SLOT}));
    guest_call_cdecl(gfn::hud_side_sprites_spawn);
    guest_call_cdecl(gfn::hud_round_object_spawn_b);
}

void camera_floats(std::initializer_list<std::pair<guest_addr, float>> values)
{
    for (const auto& v : values)
        guest_stf32(v.first, v.second);
}

// The idle gate of both set-ups; false: run again next frame.
bool queues_idle_and_flag()
{
    if (guest_call_cdecl(gfn::request_queues_idle) == 0)
        return false;
    guest_call_cdecl(gfn::request_flag_set, {gs8(GSP_HUMANS)});
    return true;
}

void closing_common()
{
    clear_record_bytes();
    guest_call_cdecl(gfn::sound_music_stop);
    guest_call_cdecl(gfn::sound_music_stream_stop);
    guest_call_cdecl(gfn::menu_pictures_release);
}

} // namespace

GUEST_FUNCTION(select_screen_setup)
{
    if (!queues_idle_and_flag())
        return;
    const uint8_t humans = gs8(GSP_HUMANS);
    for (uint32_t s = 0; s < 2; s++)
        if (((humans >> s) & 1) == 0)
            guest_call_cdecl(gfn::fighter_side_indices_init, {s});
    const uint8_t kind = gs8(GSP_PLAY_KIND);
    if (kind == 5)
        guest_call_cdecl(gfn::gfx_srand, {1});
    gs_add8(GSS_SELECT_STEP, 1);
    for (guest_addr off : {GSS_SUB, GSS_SUB5, GSS_SUB6, GSS_SUB7})
        gs_st8(off, 0);
    guest_call_cdecl(gfn::scene_reset);
    guest_call_cdecl(gfn::color_effect_slots_clear);
    guest_call_cdecl(gfn::scene_graphics_reset);
    guest_st8(SEL_EXTRA_STAGES, guest_ld8(EXTRA_STAGE_SOURCE));
    if (kind == 1) {
        guest_st8(SEL_STAGE_CURSOR, 0);
        guest_st8(STAGE_NUMBER, 17);
        guest_st8(PICTURE_FLAG, 1);
        guest_st8(PICTURE_BITS, 29);
        guest_call_cdecl(gfn::mode_flag_dispatch);
    }
    gs_st8(GSS_SETUP_FLAG, 1);
    guest_st8(SEL_ALL_FIGHTERS, 0);

    // The side that owns the choices both sides share.
    if (kind == 1 || kind == 5 || guest_ld8(OPTION_TEAM_MODE) == 2) {
        gs_st8(GSP_JOINING, 0);
        guest_st8(SEL_OWNER, 0xFF);
    } else {
        guest_st8(SEL_OWNER, 0);
        if (humans & 1)
            guest_st8(SEL_OWNER, 2);
        if (humans & 2)
            guest_st8(SEL_OWNER, 1);
        if (gs8(GSP_JOINING) != 0) {
            guest_st8(SEL_OWNER, gs8(GSP_JOINING));
            gs_st8(GSP_JOINING, 0);
        } else if (humans == 0) {
            guest_st8(SEL_OWNER, 0xFF);
        }
    }
    gs_st8(GSP_FADE, 0);
    gs_st8(GSP_JOIN_SHOWN, 0);
    gs_st8(GSP_JOIN_93, 0);
    clear_select_bytes();
    guest_st16(SEL_TIMER, SEL_TIMER_FRAMES);
    guest_st8(SEL_SKIP_MASK, 0);
    guest_st8(SEL_BYTE_E11, 0);
    guest_st8(SEL_BYTE_E10, 0);
    for (guest_addr a : {0x5F919Cu, 0x5F9198u, 0x5F91C4u, 0x5F91C0u})
        guest_st32(a, 0);
    guest_st8(SEL_SIDE_FLAGS, 0);
    guest_st8(SEL_SIDE_FLAGS + 1, 0);
    guest_st32(SEL_DONE_MASK, 0);

    // A human side keeps its selection bits and sets.
    const uint8_t h = humans & 3;
    if (h == 0) {
        guest_st8(SEL_BITS + 1, 0);
        guest_st8(SEL_BITS, 0);
        guest_call_cdecl(gfn::select_side_masks_build, {0});
        guest_call_cdecl(gfn::select_side_masks_build, {1});
    } else {
        if ((h & 1) == 0) {
            guest_st8(SEL_BITS, 0);
            computer_side_sets(0);
        }
        if ((h & 2) == 0) {
            guest_st8(SEL_BITS + 1, 0);
            computer_side_sets(1);
        }
    }
    guest_call_cdecl(gfn::select_records_clear);
    guest_call_cdecl(gfn::scene_command, {5});
    guest_call_cdecl(gfn::fade_reset);
    guest_call_cdecl(gfn::scene_fog_reset);
    guest_call_cdecl(gfn::scene_tint_reset);
    guest_call_cdecl(gfn::camera_reset);

    for (guest_addr a : {0x5C9EC0u, 0x5C9E9Cu, 0x5C9E94u, 0x5C9E4Cu})
        guest_st32(a, 0);
    guest_st8(0x5C9E40, 1);
    if (kind == 1) {
        guest_st8(0x5C9E48, 4);
        guest_stf32(0x5C9E50, 190.0f);
        guest_st32(CAMERA_ZOOM, 0x444B16DE); // 812.3573
        guest_stf32(0x5C9E98, 190.0f);
        gs_set_wait(0);
        guest_call_cdecl(gfn::camera_track_point_fighters);
    } else {
        guest_st8(0x5C9E48, 1);
        camera_floats({{0x5C9E50, 1080.0f}, {CAMERA_ZOOM, 0.1f}, {0x5C9E98, 95.0f}});
        gs_set_wait(100);
    }
    guest_st8(SEL_BANNER_VARIANT, 0);
    guest_st8(SEL_SIDES_DONE, 0);
    guest_call_cdecl(gfn::hud_round_object_spawn_f);
    spawn_banner();
    if (kind != 1)
        guest_call_cdecl(gfn::hud_round_object_spawn_e);
    white_screen_colour();
    guest_call_cdecl(gfn::frame_callback_add, {SELECT_DRAW_PASS});
    guest_call_cdecl(gfn::request_step, {0});
    guest_st8(CANCEL_COUNT, 0);
    guest_call_cdecl(gfn::mode_pad_requests_release);
}

GUEST_FUNCTION(select_screen_setup_b)
{
    if (!queues_idle_and_flag())
        return;
    gs_add8(GSS_SUB, 1);
    for (guest_addr off :
         {(guest_addr)GSS_SUB5, (guest_addr)GSS_SUB6, (guest_addr)GSS_SUB7, (guest_addr)GSP_JOINING,
          (guest_addr)GSP_FADE, (guest_addr)GSP_JOIN_SHOWN, (guest_addr)GSP_JOIN_93, (guest_addr)GSS_SETUP_FLAG})
        gs_st8(off, 0);
    guest_call_cdecl(gfn::scene_reset);
    guest_call_cdecl(gfn::color_effect_slots_clear);
    guest_call_cdecl(gfn::scene_graphics_reset);
    clear_select_bytes();
    guest_call_cdecl(gfn::select_records_clear);
    guest_call_cdecl(gfn::scene_command, {5});
    guest_call_cdecl(gfn::sound_music_play_track, {SEL_MUSIC_TRACK});
    guest_call_cdecl(gfn::sound_music_fade_to, {1});
    guest_call_cdecl(gfn::sound_music_resume_pending);
    guest_st8(SEL_BANNER_VARIANT, 3);
    spawn_banner();
    guest_call_cdecl(gfn::fade_reset);
    guest_call_cdecl(gfn::scene_fog_reset);
    guest_call_cdecl(gfn::scene_tint_reset);
    white_screen_colour();
    guest_call_cdecl(gfn::camera_reset);
    guest_st8(0x5C9E40, 1);
    guest_st8(0x5C9E48, 4);
    camera_floats({{0x5C9E4C, 0.0f},
                   {0x5C9E50, 190.0f},
                   {CAMERA_ZOOM, 1000.0f},
                   {0x5C9E94, 0.0f},
                   {0x5C9E98, 190.0f},
                   {0x5C9E9C, 0.0f}});
    guest_st32(0x5C9EC0, 0);
    guest_call_cdecl(gfn::camera_track_point_fighters);
    guest_call_cdecl(gfn::request_step, {0});
}

GUEST_FUNCTION(select_side_masks_build)
{
    const uint32_t s = guest_arg32(0);
    const guest_addr gs = game_state();
    const guest_addr r0 = fighter_record_at(0), r1 = fighter_record_at(1);
    uint32_t a[2], b[2];
    for (uint32_t h = 0; h < 2; h++) {
        a[h] = guest_ld32(gs + GSS_SET_A + 4 * h) | guest_ld32(r0 + CR_SETS + 4 * h) | guest_ld32(r1 + CR_SETS + 4 * h);
        b[h] = guest_ld32(gs + GSS_SET_B + 4 * h) | guest_ld32(r0 + CR_SETS + 8 + 4 * h) |
               guest_ld32(r1 + CR_SETS + 8 + 4 * h);
        set_store(SEL_SECOND, s, h, 0);
    }
    if (gs8(GSP_PLAY_KIND) != 5) {
        a[0] |= SEL_EVERYONE_LOW;
        a[1] |= SEL_EVERYONE_HIGH;
        for (uint32_t h = 0; h < 2; h++) {
            set_store(SEL_AVAILABLE, s, h, a[h]);
            set_store(SEL_WORKING, s, h, a[h]);
            set_store(SEL_SECOND, s, h, b[h]);
        }
    }
    if (set_word(SEL_AVAILABLE, s, 0) == SEL_COMPLETE_LOW && set_word(SEL_AVAILABLE, s, 1) == SEL_COMPLETE_HIGH &&
        set_word(SEL_SECOND, s, 0) == SEL_COMPLETE_LOW && set_word(SEL_SECOND, s, 1) == SEL_COMPLETE_HIGH)
        guest_st8(SEL_ALL_FIGHTERS, 1);
}

GUEST_FUNCTION(select_records_clear) { clear_record_bytes(); }

GUEST_FUNCTION(select_finish)
{
    gs_add8(GSP_STEP, 1);
    for (guest_addr off : {GSS_SELECT_STEP, GSS_SUB, GSS_SUB5, GSS_SUB6, GSS_SUB7})
        gs_st8(off, 0);
    gs_set_wait(0);
    const uint8_t sides = gs8(GSP_HUMANS) | gs8(GSP_JOINED);
    for (uint32_t s = 0; s < 2; s++) {
        if (((sides >> s) & 1) == 0)
            continue;
        SavedRegisters saved;
        guest_cpu()->eax = fighter_record_at(s);
        title_callee_call(callee_select_side_masks_build_own, GUEST_CONV_CDECL, {});
    }
    // A side that joined is a human side from now on.
    gs_st8(GSP_HUMANS, gs8(GSP_HUMANS) | gs8(GSP_JOINED));
    for (guest_addr off : {GSP_JOINED, GSP_JOIN_SHOWN, GSP_JOIN_93, GSP_JOINING})
        gs_st8(off, 0);
    guest_st8(SEL_JOIN_FLAG, 0);
    gs_st8(GSS_SETUP_FLAG, 1);
    closing_common();
}

GUEST_FUNCTION(select_step_advance)
{
    gs_add8(GSS_SELECT_STEP, 1);
    for (guest_addr off : {GSS_SUB, GSS_SUB5, GSS_SUB6, GSS_SUB7})
        gs_st8(off, 0);
    gs_set_wait(0);
    for (guest_addr off : {GSP_JOIN_SHOWN, GSP_JOIN_93, GSP_JOINING})
        gs_st8(off, 0);
    guest_st8(SEL_JOIN_FLAG, 0);
    gs_st8(GSS_SETUP_FLAG, 0);
    closing_common();
}

GUEST_MODULE_LIST(title_game_select_setup_functions, "title/game/select_setup", TITLE_SELECT_SETUP_FUNCTIONS);
