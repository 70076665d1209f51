#include "title/game/mode_setup.h"

#include <bit>

#include "runtime/core/insn_helpers.h"
#include "title/core/entries/platform.h"
#include "title/core/entries/unassigned.h"
#include "title/game/entries/camera.h"
#include "title/game/entries/screen_objects.h"
#include "title/game/entries/screens.h"
#include "title/game/entries/stages.h"
#include "title/game/mode_state.h"
#include "title/game/ranking_tables.h"
#include "title/sound/entries/sound.h"

namespace {

uint32_t f32_bits(float f) { return std::bit_cast<uint32_t>(f); }

// The rank byte of fighter record k; a record index outside the six
// records (the byte is title data) reads as "no slot".
uint8_t rank_byte(int32_t k, guest_addr field)
{
    if (k < 0 || k >= (int32_t)FIGHTER_RECORD_COUNT)
        return SETUP_RANK_NONE;
    return guest_ld8(fighter_record_at((uint32_t)k) + field);
}

void picture_slots_changed()
{
    guest_st8(MODE_PICTURE_FLAG, 1);
    guest_st8(MODE_PICTURE_BITS, SETUP_PICTURE_BITS);
}

// Where match_setup's rest begins.
enum SetupStage {
    SETUP_MAIN,
    SETUP_RELEASE,      // the step-2 argument words released
    SETUP_CAMERA_RESET, // camera_reset
    SETUP_CAMERA_VIEW,  // game-state address loaded, menu counter kept in edx
    SETUP_CAM_MODE,     // the view's writes from here on use eax and ebx as found
    SETUP_CAM_BYTE,
    SETUP_CAM_ANGLE,
    SETUP_CAM_F50,
    SETUP_CAM_F94,
    SETUP_CAM_F98,
    SETUP_CAM_F9C,
    SETUP_SHORT_RELEASE, // the short branch's two argument words released
    SETUP_COLOUR_STOP,   // fade_color_stop with its argument pushed
};

void spawn_d(uint32_t a, uint32_t b) { guest_call_cdecl(gfn::screen_matchsetup_object_spawn_d, {a, b}); }

// Steps 5 to 7: the set-up objects; gs the block's address as the routine holds it.
void setup_objects(guest_addr gs)
{
    guest_call_cdecl(gfn::screen_matchsetup_object_spawn_a, {0});
    guest_call_cdecl(gfn::screen_matchsetup_object_spawn_a, {2});
    for (uint32_t i = 0; i < 3; i++)
        guest_call_cdecl(gfn::screen_matchsetup_object_spawn_b, {i});
    if (guest_ld32(gs + MODE_GS_PLAY_TYPE) == SETUP_PLAY_TYPE_SHORT && guest_ld8(gs + MODE_GS_TWO_PLAYER) != 0) {
        const int32_t v = (int8_t)(uint8_t)(guest_ld8(SETUP_CARRIED) + 1);
        guest_call_cdecl(gfn::screen_matchsetup_object_spawn_c, {(uint32_t)(v + 5), (uint32_t)(v + 10)});
        return;
    }
    const int32_t k = (int8_t)guest_ld8(gs + MODE_GS_RESULT_SIDE);
    uint8_t r;
    if (guest_ld8(gs + MODE_GS_VARIANT) == 1) {
        for (uint32_t i = 0; i < 4; i++)
            guest_call_cdecl(gfn::screen_matchsetup_object_spawn_c, {i, i + 5});
        r = rank_byte(k, SETUP_FR_RANK_COUNT);
    } else {
        static const uint32_t ORDER[] = {0, 1, 2, 4, 3};
        for (uint32_t i : ORDER)
            guest_call_cdecl(gfn::screen_matchsetup_object_spawn_c, {i, i});
        r = rank_byte(k, SETUP_FR_RANK_SCORE);
    }
    if (r >= SETUP_RANK_NONE) {
        spawn_d(2, 0);
    } else if (r == 0) {
        spawn_d(3, 0);
        spawn_d(1, 0);
    } else {
        spawn_d(0, r % 5u);
        spawn_d(1, r % 5u);
    }
}

void setup_run(SetupStage stage)
{
    GuestCpuState* c = guest_cpu();
    guest_addr gs = c->eax;
    uint32_t zero = c->ebx;
    int32_t menu_counter = (int16_t)c->edx;
    switch (stage) {
    case SETUP_MAIN:
        gs = game_state();
        zero = 0;
        guest_lock_add8(gs + MODE_GS_SUB_STATE, 1);
        guest_st8(gs + MODE_GS_LOCAL_5, SETUP_ROLL_START);
        guest_st16(gs + MODE_GS_TIMER, SETUP_TIMER);
        guest_st16(gs + MODE_GS_COUNT_A, SETUP_SLOT_START);
        guest_st16(gs + MODE_GS_COUNT_B, 0);
        guest_st16(gs + MODE_GS_COUNT_C, 0);
        guest_call_cdecl(gfn::scene_reset);
        guest_call_cdecl(gfn::screen_colour_reset);
        guest_call_cdecl(gfn::screen_colour_triple_set, {SETUP_COLOURS});
        guest_call_cdecl(gfn::screen_colour_level_set, {f32_bits(1.0f)});
        guest_call_cdecl(gfn::scene_tint_reset);
        guest_call_cdecl(gfn::color_effect_slots_clear);
        guest_call_cdecl(gfn::scene_graphics_reset);
        guest_call_cdecl(gfn::scene_command, {10});
        [[fallthrough]];
    case SETUP_RELEASE:
    case SETUP_CAMERA_RESET:
        guest_call_cdecl(gfn::camera_reset);
        menu_counter = (int16_t)guest_ld16(SETUP_MENU_COUNTER);
        [[fallthrough]];
    case SETUP_CAMERA_VIEW:
        gs = game_state();
        [[fallthrough]];
    case SETUP_CAM_MODE:
        guest_st8(SETUP_CAMERA_MODE, 1);
        [[fallthrough]];
    case SETUP_CAM_BYTE:
        guest_st8(SETUP_CAMERA_BYTE, 3);
        [[fallthrough]];
    case SETUP_CAM_ANGLE:
        guest_stf32(SETUP_CAMERA_ANGLE, 90.0f);
        guest_st32(SETUP_CAMERA_F4C, zero);
        [[fallthrough]];
    case SETUP_CAM_F50:
        guest_st32(SETUP_CAMERA_F4C + 4, zero);
        guest_st32(SETUP_CAMERA_F4C + 8, zero);
        [[fallthrough]];
    case SETUP_CAM_F94:
        guest_st32(SETUP_CAMERA_F94, zero);
        [[fallthrough]];
    case SETUP_CAM_F98:
        guest_st32(SETUP_CAMERA_F94 + 4, zero);
        [[fallthrough]];
    case SETUP_CAM_F9C:
        guest_stf32(SETUP_CAMERA_F9C, -1.0f);
        guest_st32(SETUP_CAMERA_WORD_C4, zero);
        guest_st32(SETUP_CAMERA_WORD_C0, zero);
        if ((int32_t)(int8_t)guest_ld8(gs + MODE_GS_RESULT_SIDE) != menu_counter - 1)
            guest_call_cdecl(gfn::menu_counters_clear);
        setup_objects(gs);
        [[fallthrough]];
    case SETUP_SHORT_RELEASE:
        guest_st8(MODE_HALF_TINT, 0);
        guest_call_cdecl(gfn::fade_color_stop, {0xFFFFFFFF});
        break;
    case SETUP_COLOUR_STOP:
        guest_call_cdecl(gfn::fade_color_stop, {guest_ld32(c->esp)});
        break;
    }
    guest_call_cdecl(gfn::scene_fog_reset);
    guest_st8(SETUP_FOG_ON, 1);
    guest_st32(SETUP_FOG_WORD, 128);
    guest_stf32(SETUP_FOG_FAR, 9000.0f);
    for (uint32_t i = 0; i < 3; i++)
        guest_st8(SETUP_FOG_COLOUR + i, 255);
    guest_call_cdecl(gfn::scene_fog_update);
    picture_slots_changed();
    guest_st8(SETUP_BYTE_9700, 0);
    for (uint32_t n = 0; n < 8; n++)
        guest_call_cdecl(gfn::tex_screen_set_load, {0xFFFFFFFF, n});
    guest_call_cdecl(gfn::request_step, {SETUP_REQUEST_SET});
}

// The roll of one frame while the phase word is 2: one step every 8 frames;
// the roll stops (phase 3) when the picture value reaches stop.
void roll_step(guest_addr gs, int32_t stop, uint32_t stop_sound)
{
    uint16_t frames = (uint16_t)(guest_ld16(gs + MODE_GS_COUNT_B) + 1);
    guest_st16(gs + MODE_GS_COUNT_B, frames);
    if (frames != 8)
        return;
    guest_st16(gs + MODE_GS_COUNT_B, 0);
    uint16_t slot = (uint16_t)(guest_ld16(gs + MODE_GS_COUNT_A) + 1);
    if (slot == 8)
        slot = 0;
    guest_st16(gs + MODE_GS_COUNT_A, slot);
    const int8_t value = (int8_t)(guest_ld8(gs + MODE_GS_LOCAL_5) - 1);
    guest_st8(gs + MODE_GS_LOCAL_5, (uint8_t)value);
    if (value == stop) {
        guest_st16(gs + MODE_GS_COUNT_C, 3);
        if (stop_sound != 0)
            guest_call_cdecl(gfn::sound_play_system, {stop_sound});
    }
    picture_slots_changed();
    guest_call_cdecl(gfn::tex_screen_set_load, {(uint32_t)(int32_t)value, (uint32_t)(7 - (int32_t)(int16_t)slot)});
}

// The timer's phases; true when the timer ran out this frame.
void timer_phases(guest_addr gs)
{
    const int16_t t = (int16_t)guest_ld16(gs + MODE_GS_TIMER);
    if (t == (int16_t)SETUP_PHASE_1_AT)
        guest_st16(gs + MODE_GS_COUNT_C, 1);
    if (t == (int16_t)SETUP_PHASE_2_AT)
        guest_st16(gs + MODE_GS_COUNT_C, 2);
}

void timer_tick(guest_addr gs)
{
    const int16_t t = (int16_t)(guest_ld16(gs + MODE_GS_TIMER) - 1);
    guest_st16(gs + MODE_GS_TIMER, (uint16_t)t);
    if (t == 0)
        guest_lock_add8(gs + MODE_GS_SUB_STATE, 1);
}

void roll_tail()
{
    guest_call_cdecl(gfn::camera_track_point_fighters);
    guest_call_cdecl(gfn::guest_ret_stub);
    guest_call_cdecl(gfn::scene_fog_update);
}

void sound_stop_all()
{
    guest_call_cdecl(gfn::sound_music_stop);
    guest_call_cdecl(gfn::sound_post_stop_fwd);
    guest_call_cdecl(gfn::sound_music_stream_stop);
}

// Sub-begin of the set-up screen from its music status call on.
void setup_begin_rest(bool from_start)
{
    if (from_start) {
        guest_call_cdecl(gfn::sound_bank_fade_to, {6, 1});
        guest_call_cdecl(gfn::sound_music_play_track, {27});
        guest_call_cdecl(gfn::sound_music_fade_to, {1});
        guest_call_cdecl(gfn::sound_music_resume_pending);
        guest_call_cdecl(gfn::menu_music_stream_status, {1});
        guest_call_cdecl(gfn::match_setup);
    }
    guest_call_cdecl(gfn::menu_music_stream_status, {0});
    const guest_addr gs = game_state();
    guest_call_cdecl(gfn::sound_play_system, {70u + guest_ld8(gs + MODE_GS_START_SOUND) % 3u});
    guest_call_cdecl(gfn::mode_pad_requests_release);
    if (guest_ld8(gs + MODE_GS_PLAY_KIND) != 1)
        return;
    if (guest_ld8(gs + MODE_GS_LAYOUT_ONLY) != 0) {
        for (guest_addr a :
             std::initializer_list<guest_addr>{SETUP_PLAY_BYTE, MODE_SIDE1_PAD_MIRROR, (guest_addr)MODE_SLOT_ASSIGN,
                                               MODE_SIDE0_PAD_MIRROR, MODE_PAD_CLAIMING})
            guest_st8(a, 0);
        guest_st8(MODE_SIDE1_PAD, 0xFF);
        guest_st8(MODE_SIDE0_PAD, 0xFF);
        return;
    }
    if (guest_ld8(SETUP_PLAY_BYTE) != 0)
        return;
    if (guest_ld8(gs + MODE_GS_RESULT_SIDE) == 0) {
        guest_st8(MODE_SIDE1_PAD, 0xFF);
        guest_st8(MODE_SIDE1_PAD_MIRROR, 0);
        guest_st8(MODE_PAD_CLAIMING, 0);
    }
    if (guest_ld8(gs + MODE_GS_RESULT_SIDE) == 1) {
        guest_st8(MODE_SIDE0_PAD_MIRROR, 0);
        guest_st8(MODE_PAD_CLAIMING, 0);
        guest_st8(MODE_SIDE0_PAD, 0xFF);
    }
}

// Record-team begin from the table choice on; variant the dividend's result.
void record_begin_rest(guest_addr gs, uint8_t variant)
{
    guest_st8(gs + MODE_GS_VARIANT, variant);
    guest_st8(gs + MODE_GS_BOTH_HUMAN, variant & 1);
    for (uint32_t k = 0; k < FIGHTER_RECORD_COUNT; k++)
        guest_st32(SETUP_POINT_FIGHTERS + 4 * ((k & 1) * 3 + (k >> 1)), fighter_record_at(k));
    const guest_addr t = ranking_table_by_index(variant);
    const guest_addr r0 = fighter_record_at(0);
    for (uint32_t i = 0; i < 3; i++)
        guest_st8(fighter_record_at(2 * i) + SETUP_FR_TEAM_FIGHTER, guest_ld8(t + RANKING_RR_FIGHTERS + i));
    guest_st32(r0 + SETUP_FR_TEAM_WORD_550, guest_ld32(t + RANKING_RR_SCORE));
    guest_st32(r0 + SETUP_FR_TEAM_WORD_554, guest_ld32(t + RANKING_RR_SCORE2));
    guest_st8(r0 + SETUP_FR_TEAM_COUNT, guest_ld8(t + RANKING_RR_COUNT));
    guest_st8(r0 + SETUP_FR_RANK_SCORE, 0);
    guest_st8(r0 + SETUP_FR_RANK_COUNT, 0);
    guest_st8(gs + MODE_GS_FIRST_MEMBER, guest_ld8(t + RANKING_RR_FIGHTERS));
    guest_call_cdecl(gfn::match_setup);
    guest_call_cdecl(gfn::sound_bank_fade_to, {6, 1});
    guest_call_cdecl(gfn::sound_music_play_track, {26});
    guest_call_cdecl(gfn::sound_music_fade_to, {1});
    guest_call_cdecl(gfn::sound_music_resume_pending);
}

void record_begin_tail(uint32_t direction)
{
    guest_call_cdecl(gfn::fade_start, {0xFF000000, 20, direction});
    guest_call_cdecl(gfn::request_step, {6});
}

} // namespace

GUEST_FUNCTION(match_setup) { setup_run(SETUP_MAIN); }
GUEST_FUNCTION(match_setup_at_release_args) { setup_run(SETUP_RELEASE); }
GUEST_FUNCTION(match_setup_at_camera_reset) { setup_run(SETUP_CAMERA_RESET); }
GUEST_FUNCTION(match_setup_at_camera_view) { setup_run(SETUP_CAMERA_VIEW); }
GUEST_FUNCTION(match_setup_at_camera_mode) { setup_run(SETUP_CAM_MODE); }
GUEST_FUNCTION(match_setup_at_camera_byte) { setup_run(SETUP_CAM_BYTE); }
GUEST_FUNCTION(match_setup_at_camera_angle) { setup_run(SETUP_CAM_ANGLE); }
GUEST_FUNCTION(match_setup_at_camera_f50) { setup_run(SETUP_CAM_F50); }
GUEST_FUNCTION(match_setup_at_camera_f94) { setup_run(SETUP_CAM_F94); }
GUEST_FUNCTION(match_setup_at_camera_f98) { setup_run(SETUP_CAM_F98); }
GUEST_FUNCTION(match_setup_at_camera_f9c) { setup_run(SETUP_CAM_F9C); }
GUEST_FUNCTION(match_setup_at_short_release) { setup_run(SETUP_SHORT_RELEASE); }
GUEST_FUNCTION(match_setup_at_colour_stop) { setup_run(SETUP_COLOUR_STOP); }

GUEST_FUNCTION(match_setup_sub_begin)
{
    const guest_addr gs = game_state();
    guest_st8(gs + MODE_GS_VARIANT, guest_ld8(gs + MODE_GS_BOTH_HUMAN));
    if (guest_ld8(gs + MODE_GS_PLAY_KIND) == 7)
        guest_st8(gs + MODE_GS_VARIANT, 2);
    guest_st8(gs + MODE_GS_SCREEN_LEFT, 1);
    setup_begin_rest(true);
}

GUEST_FUNCTION(match_setup_sub_begin_after_setup) { setup_begin_rest(false); }

GUEST_FUNCTION(match_setup_sub_roll)
{
    const guest_addr gs = game_state();
    const uint8_t humans = guest_ld8(gs + MODE_GS_HUMAN_SIDES);
    guest_st8(gs + MODE_GS_SCREEN_LEFT, humans == 0 ? 1 : 0);
    const uint8_t mask = humans != 0 ? humans : guest_ld8(gs + MODE_GS_PLAYER_MASK);
    const bool phase_on = guest_ld16(gs + MODE_GS_COUNT_C) != 0;
    const bool skip = phase_on && (((mask & 1) && (guest_ld16(SETUP_PAD_SLOT0) & SETUP_SKIP_BUTTONS)) ||
                                   ((mask & 2) && (guest_ld16(SETUP_PAD_SLOT1) & SETUP_SKIP_BUTTONS)));
    if (skip)
        guest_lock_add8(gs + MODE_GS_SUB_STATE, 1);
    else
        timer_tick(gs);
    timer_phases(gs);
    if (guest_ld16(gs + MODE_GS_COUNT_C) == 2) {
        const int32_t k = (int8_t)guest_ld8(gs + MODE_GS_RESULT_SIDE);
        uint8_t j = rank_byte(k, guest_ld8(gs + MODE_GS_BOTH_HUMAN) != 0 ? SETUP_FR_RANK_COUNT : SETUP_FR_RANK_SCORE);
        if (j == SETUP_RANK_NONE)
            j = 0;
        uint32_t sound = 46;
        if ((int8_t)guest_ld8(SETUP_CARRIED) < 0)
            sound = 41;
        else if (humans != 0 || guest_ld8(gs + MODE_GS_TWO_PLAYER) != 0)
            sound = 45;
        roll_step(gs, 5 * (j / 5) - 2, sound);
    }
    roll_tail();
}

GUEST_FUNCTION(match_setup_sub_end)
{
    guest_call_cdecl(gfn::fade_color_step);
    if (guest_call_cdecl(gfn::fade_remaining) != 0)
        return;
    const guest_addr gs = game_state();
    for (guest_addr f = MODE_GS_SUB_STEP; f <= MODE_GS_LOCAL_7; f++)
        guest_st8(gs + f, 0);
    if (guest_ld8(gs + MODE_GS_HUMAN_SIDES) == 0)
        guest_st8(gs + MODE_GS_STEP, 3);
    sound_stop_all();
}

GUEST_FUNCTION(match_record_sub_begin)
{
    const guest_addr gs = game_state();
    guest_st8(gs + MODE_GS_SUB_STEP, 4);
    guest_st8(gs + MODE_GS_RESULT_SIDE, 0);
    record_begin_rest(gs, (uint8_t)((guest_ld8(gs + MODE_GS_LOCAL_2C) + 3u) % 3u));
    record_begin_tail(0);
}

GUEST_FUNCTION(match_record_sub_begin_at_divide)
{
    const int32_t dividend = (int32_t)guest_cpu()->eax;
    record_begin_rest(game_state(), (uint8_t)(dividend % 3));
    record_begin_tail(0);
}

GUEST_FUNCTION(match_record_sub_begin_at_fade) { record_begin_tail(guest_ld32(guest_cpu()->esp)); }

GUEST_FUNCTION(match_record_sub_roll)
{
    const guest_addr gs = game_state();
    timer_tick(gs);
    timer_phases(gs);
    if (guest_ld16(gs + MODE_GS_COUNT_C) == 2)
        roll_step(gs, -2, 0);
    roll_tail();
}

GUEST_FUNCTION(match_record_sub_end)
{
    const guest_addr gs = game_state();
    guest_st8(gs + MODE_GS_SUB_MODE, 1);
    for (guest_addr f = MODE_GS_STEP; f <= MODE_GS_LOCAL_7; f++)
        guest_st8(gs + f, 0);
    guest_lock_add8(gs + MODE_GS_LOCAL_2C, 1);
    guest_call_cdecl(gfn::scene_reset);
    sound_stop_all();
}

GUEST_MODULE_LIST(title_game_mode_setup_functions, "title/game/mode_setup", TITLE_MODE_SETUP_FUNCTIONS);
GUEST_MODULE_LIST(title_game_mode_setup_entries, "title/game/mode_setup", TITLE_MODE_SETUP_ENTRIES);
