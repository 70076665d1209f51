// Every entry inside the mode routines, entered from a prepared state: the
// registers and pushed words it finds, the services it goes on to call, the
// first field it writes and the last one it leaves alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/kit/title/title_kit.h"
#include "title/core/entries/platform.h"
#include "title/core/entries/unassigned.h"
#include "title/game/entries/camera.h"
#include "title/game/entries/screen_objects.h"
#include "title/game/entries/screens.h"
#include "title/game/entries/stages.h"
#include "title/game/menu_options.h"
#include "title/game/mode_countdown.h"
#include "title/game/mode_setup.h"
#include "title/game/mode_start.h"
#include "title/game/mode_state.h"
#include "title/sound/entries/sound.h"

namespace {

using Trace = std::vector<std::string>;

const std::initializer_list<const char*> TRACED = {
    "camera_reset",
    "menu_counters_clear",
    "screen_matchsetup_object_spawn_c",
    "fade_color_stop",
    "scene_fog_reset",
    "request_step",
    "menu_music_stream_status",
    "sound_play_system",
    "fade_start",
    "screen_roundsetup_object_spawn_a",
    "request_handles_release",
    "scene_reset",
    "match_init_fighter_extra",
    "object_list_free_all",
    "screen_layout_object_spawn_c",
    "screen_layout_object_spawn_d",
    "screen_layout_object_spawn_b",
    "screen_panel_pair_spawn",
    "viewport_set_640x480",
    "sound_music_stop",
};

void fake_services(ServiceFakes& f)
{
    f.add({TITLE_SERVICE(scene_reset, CDECL, 0),
           TITLE_SERVICE(screen_colour_reset, CDECL, 0),
           TITLE_SERVICE(screen_colour_triple_set, CDECL, 1),
           TITLE_SERVICE(screen_colour_level_set, CDECL, 1),
           TITLE_SERVICE(scene_tint_reset, CDECL, 0),
           TITLE_SERVICE(color_effect_slots_clear, CDECL, 0),
           TITLE_SERVICE(scene_graphics_reset, CDECL, 0),
           TITLE_SERVICE(scene_command, CDECL, 1),
           TITLE_SERVICE(camera_reset, CDECL, 0),
           TITLE_SERVICE(menu_counters_clear, CDECL, 0),
           TITLE_SERVICE(screen_matchsetup_object_spawn_a, CDECL, 1),
           TITLE_SERVICE(screen_matchsetup_object_spawn_b, CDECL, 1),
           TITLE_SERVICE(screen_matchsetup_object_spawn_c, CDECL, 2),
           TITLE_SERVICE(screen_matchsetup_object_spawn_d, CDECL, 2),
           TITLE_SERVICE(fade_color_stop, CDECL, 1),
           TITLE_SERVICE(fade_start, CDECL, 3),
           TITLE_SERVICE(fade_remaining, CDECL, 0),
           TITLE_SERVICE(scene_fog_reset, CDECL, 0),
           TITLE_SERVICE(scene_fog_update, CDECL, 0),
           TITLE_SERVICE(tex_screen_set_load, CDECL, 2),
           TITLE_SERVICE(request_step, CDECL, 1),
           TITLE_SERVICE(sound_play_system, CDECL, 1),
           TITLE_SERVICE(sound_bank_fade_to, CDECL, 2),
           TITLE_SERVICE(sound_music_play_track, CDECL, 1),
           TITLE_SERVICE(sound_music_fade_to, CDECL, 1),
           TITLE_SERVICE(sound_music_resume_pending, CDECL, 0),
           TITLE_SERVICE(menu_music_stream_status, CDECL, 1),
           TITLE_SERVICE(mode_pad_requests_release, CDECL, 0),
           TITLE_SERVICE(sound_music_stop, CDECL, 0),
           TITLE_SERVICE(sound_post_stop_fwd, CDECL, 0),
           TITLE_SERVICE(sound_music_stream_stop, CDECL, 0),
           TITLE_SERVICE(screen_roundsetup_object_spawn_a, CDECL, 0),
           TITLE_SERVICE(screen_roundsetup_object_spawn_b, CDECL, 0),
           TITLE_SERVICE(request_handles_release, CDECL, 0),
           TITLE_SERVICE(match_init_fighter_extra, CDECL, 1),
           TITLE_SERVICE(object_list_free_all, CDECL, 1),
           TITLE_SERVICE(screen_panel_pair_spawn, CDECL, 1),
           TITLE_SERVICE(screen_layout_object_spawn_a, CDECL, 0),
           TITLE_SERVICE(screen_layout_object_spawn_b, CDECL, 0),
           TITLE_SERVICE(screen_layout_object_spawn_c, CDECL, 2),
           TITLE_SERVICE(screen_layout_object_spawn_d, CDECL, 1),
           TITLE_SERVICE(viewport_set_640x480, CDECL, 0)});
}

} // namespace

TEST(title_mode_entries, each_entry_from_a_prepared_state)
{
    const Trace SETUP_TAIL = {"screen_matchsetup_object_spawn_c", "fade_color_stop", "scene_fog_reset", "request_step"};
    auto with = [](Trace head, const Trace& tail) {
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    const guest_addr NONE = 0;
    const struct {
        const char* what;
        guest_host_fn entry;
        std::vector<uint32_t> pushed;
        uint32_t eax, edx, ebx, esi;
        Trace trace;
        guest_addr written, untouched; // bytes poisoned before (0: none checked)
    } rows[] = {
        {"setup: release args",
         match_setup_at_release_args,
         {1, 2, 3},
         0,
         9,
         0,
         0,
         with({"camera_reset"}, SETUP_TAIL),
         SETUP_CAMERA_MODE,
         NONE},
        {"setup: camera reset",
         match_setup_at_camera_reset,
         {},
         0,
         9,
         0,
         0,
         with({"camera_reset"}, SETUP_TAIL),
         SETUP_CAMERA_MODE,
         NONE},
        {"setup: view, edx kept",
         match_setup_at_camera_view,
         {},
         0,
         9,
         0,
         0,
         with({"menu_counters_clear"}, SETUP_TAIL),
         SETUP_CAMERA_MODE,
         NONE},
        {"setup: view mode",
         match_setup_at_camera_mode,
         {},
         GAME_STATE_BLOCK,
         1,
         0,
         0,
         SETUP_TAIL,
         SETUP_CAMERA_MODE,
         NONE},
        {"setup: view byte",
         match_setup_at_camera_byte,
         {},
         GAME_STATE_BLOCK,
         1,
         0,
         0,
         SETUP_TAIL,
         SETUP_CAMERA_BYTE,
         SETUP_CAMERA_MODE},
        {"setup: view angle",
         match_setup_at_camera_angle,
         {},
         GAME_STATE_BLOCK,
         1,
         0,
         0,
         SETUP_TAIL,
         SETUP_CAMERA_ANGLE,
         SETUP_CAMERA_BYTE},
        {"setup: view f50",
         match_setup_at_camera_f50,
         {},
         GAME_STATE_BLOCK,
         1,
         0,
         0,
         SETUP_TAIL,
         SETUP_CAMERA_F4C + 4,
         SETUP_CAMERA_F4C},
        {"setup: view f94",
         match_setup_at_camera_f94,
         {},
         GAME_STATE_BLOCK,
         1,
         0,
         0,
         SETUP_TAIL,
         SETUP_CAMERA_F94,
         SETUP_CAMERA_F4C + 8},
        {"setup: view f98",
         match_setup_at_camera_f98,
         {},
         GAME_STATE_BLOCK,
         1,
         0,
         0,
         SETUP_TAIL,
         SETUP_CAMERA_F94 + 4,
         SETUP_CAMERA_F94},
        {"setup: view f9c",
         match_setup_at_camera_f9c,
         {},
         GAME_STATE_BLOCK,
         1,
         0,
         0,
         SETUP_TAIL,
         SETUP_CAMERA_F9C,
         SETUP_CAMERA_F94 + 4},
        {"setup: short release",
         match_setup_at_short_release,
         {7, 8},
         0,
         0,
         0,
         0,
         {"fade_color_stop", "scene_fog_reset", "request_step"},
         SETUP_FOG_ON,
         SETUP_CAMERA_F9C},
        {"setup: colour stop",
         match_setup_at_colour_stop,
         {0x123456},
         0,
         0,
         0,
         0,
         {"fade_color_stop", "scene_fog_reset", "request_step"},
         SETUP_FOG_ON,
         SETUP_CAMERA_F9C},
        {"set-up begin after the set-up",
         match_setup_sub_begin_after_setup,
         {},
         0,
         0,
         0,
         0,
         {"menu_music_stream_status", "sound_play_system"},
         NONE,
         SETUP_CAMERA_MODE},
        {"record begin at the division",
         match_record_sub_begin_at_divide,
         {},
         4,
         0,
         0,
         0,
         with(with({"scene_reset", "camera_reset"}, SETUP_TAIL), {"fade_start", "request_step"}),
         SETUP_POINT_FIGHTERS,
         NONE},
        {"record begin at the fade",
         match_record_sub_begin_at_fade,
         {0},
         0,
         0,
         0,
         0,
         {"fade_start", "request_step"},
         NONE,
         SETUP_POINT_FIGHTERS},
        {"countdown begin at the spawns",
         countdown_step_begin_at_spawns,
         {},
         0,
         0,
         0,
         0,
         {"screen_roundsetup_object_spawn_a", "fade_color_stop", "request_handles_release", "request_step"},
         NONE,
         NONE},
        {"countdown begin at the request",
         countdown_step_begin_at_request,
         {},
         0,
         0,
         0,
         0,
         {"request_step"},
         NONE,
         NONE},
        {"countdown wait at the test",
         countdown_step_wait_at_test,
         {},
         0,
         0,
         0,
         0,
         {"scene_reset", "fade_color_stop", "sound_music_stop"},
         NONE,
         NONE},
        {"start: record loop head",
         mode_start_records_head,
         {},
         0,
         0,
         0x5,
         fighter_record_at(5),
         {"match_init_fighter_extra", "sound_play_system", "fade_start"},
         fighter_record_at(5) + START_FR_NUMBER,
         fighter_record_at(4) + START_FR_NUMBER},
        {"start: record loop test",
         mode_start_records_test,
         {},
         0,
         0,
         0x6,
         fighter_record_at(5) + 0x5C0,
         {"sound_play_system", "fade_start"},
         fighter_record_at(0) + START_FR_SIDE_BIT,
         fighter_record_at(5) + START_FR_NUMBER},
        {"options build at list 15",
         mode_options_build_at_list_15,
         {},
         0,
         0,
         0,
         0,
         {"object_list_free_all", "screen_panel_pair_spawn", "screen_layout_object_spawn_c",
          "screen_layout_object_spawn_d", "fade_start", "viewport_set_640x480"},
         NONE,
         NONE},
        {"options build at the viewport",
         mode_options_build_at_viewport,
         {},
         0,
         0,
         0,
         0,
         {"viewport_set_640x480"},
         NONE,
         NONE},
        {"options fade wait at the step", mode_options_fade_wait_at_step, {}, 0, 0, 0, 0, {}, NONE, NONE},
        {"settings at spawn c",
         mode_settings_setup_at_spawn_c,
         {},
         0,
         0,
         0,
         0,
         {"screen_layout_object_spawn_c", "screen_layout_object_spawn_d", "screen_layout_object_spawn_b",
          "screen_panel_pair_spawn", "fade_start"},
         NONE,
         NONE},
        {"settings at spawn d",
         mode_settings_setup_at_spawn_d,
         {},
         0,
         0,
         0,
         0,
         {"screen_layout_object_spawn_d", "screen_layout_object_spawn_b", "screen_panel_pair_spawn", "fade_start"},
         NONE,
         NONE},
        {"settings at spawn b",
         mode_settings_setup_at_spawn_b,
         {},
         0,
         0,
         0,
         0,
         {"screen_layout_object_spawn_b", "screen_panel_pair_spawn", "fade_start"},
         NONE,
         NONE},
        {"settings at the panels",
         mode_settings_setup_at_panels,
         {},
         0,
         0,
         0,
         0,
         {"screen_panel_pair_spawn", "fade_start"},
         NONE,
         NONE},
    };
    for (const auto& r : rows) {
        TitleGuest g;
        ServiceFakes f(g);
        fake_services(f);
        const guest_addr gs = g.game_state_block();
        g.write32(gs + MODE_GS_PLAY_TYPE, SETUP_PLAY_TYPE_SHORT);
        g.write8(gs + MODE_GS_TWO_PLAYER, 1);
        g.write8(gs + MODE_GS_RESULT_SIDE, 0);
        g.write8(gs + MODE_GS_PLAYER_MASK, 1);
        g.write16(SETUP_MENU_COUNTER, 1);
        g.write8(SETUP_CARRIED, 0);
        for (uint32_t k = 0; k < FIGHTER_RECORD_COUNT; k++)
            g.write8(fighter_record_at(k) + START_FR_NUMBER, 0xCD);

        GuestCpuState* c = guest_cpu();
        const uint32_t esp0 = c->esp;
        c->esp -= 4;
        guest_st32(c->esp, GUEST_RETURN_MARKER);
        for (size_t i = r.pushed.size(); i-- > 0;) {
            c->esp -= 4;
            guest_st32(c->esp, r.pushed[i]);
        }
        c->eax = r.eax;
        c->edx = r.edx;
        c->ebx = r.ebx;
        c->esi = r.esi;
        const uint32_t edi = c->edi, ebp = c->ebp;
        const uint8_t before_step = guest_ld8(gs + MODE_GS_SUB_STEP);
        r.entry();
        EXPECT_EQ(c->esp, esp0) << r.what;
        EXPECT_EQ(c->ebx, r.ebx) << r.what;
        EXPECT_EQ(c->esi, r.esi) << r.what;
        EXPECT_EQ(c->edi, edi) << r.what;
        EXPECT_EQ(c->ebp, ebp) << r.what;
        EXPECT_EQ(trace_of(f.order(), TRACED), r.trace) << r.what;
        if (r.written)
            EXPECT_NE(guest_ld8(r.written), TEST_GUEST_POISON) << r.what;
        if (r.untouched)
            EXPECT_EQ(guest_ld8(r.untouched), TEST_GUEST_POISON) << r.what;
        if (r.entry == mode_options_fade_wait_at_step)
            EXPECT_EQ(guest_ld8(gs + MODE_GS_SUB_STEP), (uint8_t)(before_step + 1));
    }
}
