// A fighter-select test guest: the select block, the records, the game-state
// block and the input slots zeroed, and every service the select routines
// call faked by name.
#pragma once

#include "tests/kit/title/title_kit.h"
#include "title/core/entries/platform.h"
#include "title/core/entries/unassigned.h"
#include "title/core/loads.h"
#include "title/gfx/gfx_plan.h"
#include "title/game/entries/camera.h"
#include "title/game/entries/hud.h"
#include "title/game/entries/modes.h"
#include "title/game/entries/screens.h"
#include "title/game/entries/stages.h"
#include "title/game/select_state.h"
#include "title/sound/entries/sound.h"

struct SelectRig {
    TitleGuest g;
    ServiceFakes fakes{g};
    guest_addr gs = 0;
    SelectRig()
    {
        gs = g.game_state_block();
        g.match_record();
        guest_fill(FIGHTER_RECORDS, 0, (size_t)FIGHTER_RECORD_COUNT * FIGHTER_RECORD_SIZE);
        guest_fill(SEL_BANNER_SLOT, 0, 0x80);
        guest_fill(0x338C00, 0, 0x20);
        guest_fill(PANEL_INPUT_SLOTS, 0, 4 * PANEL_INPUT_SLOT_SIZE);
        for (guest_addr a : {STAGE_NUMBER, EXTRA_STAGE_SOURCE, PICTURE_FLAG, PICTURE_BITS, CANCEL_COUNT,
                             OPTION_TEAM_MODE, OPTION_JOIN_IN, CAMERA_STATE, PAD_RELEASE_B})
            g.write8(a, 0);
        g.write32(REQ_QUEUE_B + LQ_HANDLE, 0); // no pending load to destroy
        g.write8(PAD_OF_SIDE, 0);
        g.write8(PAD_OF_SIDE + 1, 1);
        for (uint32_t k = 0; k < 2; k++) {
            g.write8(fighter_record_at(k) + CR_SIDE, (uint8_t)k);
            g.write8(fighter_record_at(k) + CR_SIDE_BIT, (uint8_t)(1 << k));
        }
        for (uint32_t k = 0; k < 4; k++)
            g.write8(input_slot(k) + SLOT_PAD, (uint8_t)(k + 4));
        fakes.add({
            TITLE_SERVICE(request_queues_idle, CDECL, 0),
            TITLE_SERVICE(request_flag_set, CDECL, 1),
            TITLE_SERVICE(fighter_side_indices_init, CDECL, 1),
            TITLE_SERVICE(scene_reset, CDECL, 0),
            TITLE_SERVICE(color_effect_slots_clear, CDECL, 0),
            TITLE_SERVICE(scene_graphics_reset, CDECL, 0),
            TITLE_SERVICE(mode_flag_dispatch, CDECL, 0),
            TITLE_SERVICE(scene_command, CDECL, 1),
            TITLE_SERVICE(fade_reset, CDECL, 0),
            TITLE_SERVICE(fade_start, CDECL, 3),
            TITLE_SERVICE(scene_fog_reset, CDECL, 0),
            TITLE_SERVICE(scene_tint_reset, CDECL, 0),
            TITLE_SERVICE(camera_reset, CDECL, 0),
            TITLE_SERVICE(camera_track_point_fighters, CDECL, 0),
            TITLE_SERVICE(camera_set_mode, CDECL, 1),
            TITLE_SERVICE(hud_round_object_spawn_f, CDECL, 0),
            TITLE_SERVICE(hud_round_object_spawn_a, CDECL, 1),
            TITLE_SERVICE(hud_side_sprites_spawn, CDECL, 0),
            TITLE_SERVICE(hud_round_object_spawn_b, CDECL, 0),
            TITLE_SERVICE(hud_round_object_spawn_e, CDECL, 0),
            TITLE_SERVICE(hud_round_object_spawn_c, CDECL, 2),
            TITLE_SERVICE(hud_round_object_spawn_d, CDECL, 2),
            TITLE_SERVICE(hud_phase_object_spawn_a, CDECL, 0),
            TITLE_SERVICE(hud_phase_object_spawn_b, CDECL, 1),
            TITLE_SERVICE(hud_phase_object_spawn_c, CDECL, 2),
            TITLE_SERVICE(hud_phase_object_spawn_d, CDECL, 1),
            TITLE_SERVICE(hud_phase_object_spawn_e, CDECL, 2),
            TITLE_SERVICE(hud_phase_object_spawn_f, CDECL, 1),
            TITLE_SERVICE(hud_phase_panel_spawn, CDECL, 0),
            TITLE_SERVICE(hud_member_object_spawn_a, CDECL, 1),
            TITLE_SERVICE(hud_member_object_spawn_b, CDECL, 2),
            TITLE_SERVICE(screen_colour_reset, CDECL, 0),
            TITLE_SERVICE(screen_colour_triple_set, CDECL, 1),
            TITLE_SERVICE(frame_callback_add, CDECL, 1),
            TITLE_SERVICE(request_step, CDECL, 1),
            TITLE_SERVICE(mode_pad_requests_release, CDECL, 0),
            TITLE_SERVICE(mode_pad_requests_clear, CDECL, 0),
            TITLE_SERVICE(sound_music_play_track, CDECL, 1),
            TITLE_SERVICE(sound_music_fade_to, CDECL, 1),
            TITLE_SERVICE(sound_music_resume_pending, CDECL, 0),
            TITLE_SERVICE(sound_music_stop, CDECL, 0),
            TITLE_SERVICE(sound_music_stream_stop, CDECL, 0),
            TITLE_SERVICE(sound_play_system, CDECL, 1),
            TITLE_SERVICE(menu_pictures_release, CDECL, 0),
            TITLE_SERVICE(object_list_run, CDECL, 1),
            TITLE_SERVICE(scene_layout_callbacks_add, CDECL, 0),
            TITLE_SERVICE(input_pads_refresh, CDECL, 0),
            TITLE_SERVICE(tex_side_pictures_load, CDECL, 1),
            TITLE_SERVICE(scene_teardown, CDECL, 1),
            TITLE_SERVICE(text_entry_add, CDECL, 5),
            TITLE_SERVICE(rng_rand_int, CDECL, 0),
            TITLE_SERVICE(gfx_srand, CDECL, 1),
            TITLE_CALLEE_FAKE(select_side_masks_build_own, CDECL, 0),
            TITLE_CALLEE_FAKE(hud_random_objects_spawn, CDECL, 0),
            TITLE_CALLEE_FAKE(tex_side_textures_create, CDECL, 1),
            TITLE_CALLEE_FAKE(tex_side_setup, CDECL, 1),
            TITLE_CALLEE_FAKE(select_cursor_start, CDECL, 0),
            TITLE_CALLEE_FAKE(hud_side_level_set, CDECL, 1),
            TITLE_CALLEE_FAKE(hud_side_level_clamp, CDECL, 1),
            TITLE_CALLEE_FAKE(hud_side_level_value, CDECL, 1),
            TITLE_CALLEE_FAKE(mode_fighter_pick_count, CDECL, 1),
            TITLE_CALLEE_FAKE(round_disp_object_step, CDECL, 3),
        });
    }
    static guest_addr rec(uint32_t k) { return fighter_record_at(k); }
    uint8_t gsb(guest_addr off) const { return guest_ld8(gs + off); }
    void press(uint32_t side, uint16_t word) { g.write16(SEL_PRESSED + 2 * side, word); }
    void set64(guest_addr a, uint64_t v)
    {
        g.write32(a, (uint32_t)v);
        g.write32(a + 4, (uint32_t)(v >> 32));
    }
    uint64_t get64(guest_addr a) const { return guest_ld32(a) | (uint64_t)guest_ld32(a + 4) << 32; }
};
