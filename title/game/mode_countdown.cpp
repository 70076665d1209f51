#include "title/game/mode_countdown.h"

#include "runtime/core/insn_helpers.h"
#include "title/core/entries/unassigned.h"
#include "title/game/entries/screen_objects.h"
#include "title/game/entries/screens.h"
#include "title/game/entries/stages.h"
#include "title/game/mode_state.h"
#include "title/sound/entries/sound.h"

namespace {

void begin_spawns()
{
    guest_call_cdecl(gfn::screen_roundsetup_object_spawn_a);
    guest_call_cdecl(gfn::screen_roundsetup_object_spawn_b);
    guest_call_cdecl(gfn::fade_color_stop, {0xFFFFFFFF});
    guest_call_cdecl(gfn::request_handles_release);
    guest_call_cdecl(gfn::request_step, {8});
}

void wait_from(uint8_t local7)
{
    const guest_addr gs = game_state();
    if (local7 != 0)
        guest_st8(gs + MODE_GS_LOCAL_7, (uint8_t)(local7 - 1));
    const int16_t d = (int16_t)guest_ld16(gs + MODE_GS_COUNT_A);
    guest_st16(gs + MODE_GS_COUNT_A, (uint16_t)(d - 1));
    if (d != 0)
        return;
    for (guest_addr f = MODE_GS_STEP; f <= MODE_GS_LOCAL_7; f++)
        guest_st8(gs + f, 0);
    guest_st8(gs + MODE_GS_SCREEN_LEFT, 1);
    guest_call_cdecl(gfn::scene_reset);
    guest_call_cdecl(gfn::fade_color_stop, {0xFF000000});
    guest_call_cdecl(gfn::sound_music_stop);
    guest_call_cdecl(gfn::sound_post_stop_fwd);
    guest_call_cdecl(gfn::sound_music_stream_stop);
}

} // namespace

GUEST_FUNCTION(countdown_step_begin)
{
    guest_call_cdecl(gfn::screen_colour_reset);
    guest_call_cdecl(gfn::scene_tint_reset);
    guest_call_cdecl(gfn::scene_command, {15});
    guest_call_cdecl(gfn::fade_color_start, {0xFF000000, 0xFF000000});
    guest_call_cdecl(gfn::menu_counters_clear);
    const guest_addr gs = game_state();
    guest_st16(gs + MODE_GS_TOGGLES + 2, 0);
    guest_st16(gs + MODE_GS_TOGGLES, 0);
    if (guest_ld8(gs + MODE_GS_TWO_PLAYER) != 0) {
        guest_st8(gs + MODE_GS_SUB_STEP, 2);
        return;
    }
    guest_lock_add8(gs + MODE_GS_SUB_STEP, 1);
    guest_st8(gs + MODE_GS_SCREEN_LEFT, 0);
    guest_st16(gs + MODE_GS_COUNT_B, COUNTDOWN_FIRST);
    guest_st16(gs + MODE_GS_COUNT_C, COUNTDOWN_SECOND);
    guest_call_cdecl(gfn::sound_bank_fade_to, {6, 1});
    guest_call_cdecl(gfn::sound_music_play_track, {23});
    guest_call_cdecl(gfn::sound_music_fade_to, {1});
    guest_call_cdecl(gfn::sound_music_resume_pending);
    guest_call_cdecl(gfn::sound_play_system, {60});
    begin_spawns();
}

GUEST_FUNCTION(countdown_step_begin_at_spawns) { begin_spawns(); }
GUEST_FUNCTION(countdown_step_begin_at_request) { guest_call_cdecl(gfn::request_step, {8}); }

GUEST_FUNCTION(countdown_step_count)
{
    guest_call_cdecl(gfn::guest_ret_stub);
    const guest_addr gs = game_state();
    if (guest_ld8(gs + MODE_GS_JOINED) != 0) {
        guest_st8(gs + MODE_GS_SUB_STEP, 3);
        guest_st16(gs + MODE_GS_COUNT_A, COUNTDOWN_WAIT);
        guest_call_cdecl(gfn::sound_play_system, {65});
        guest_st8(gs + MODE_GS_LOCAL_7, 2);
        return;
    }
    const uint8_t sides = guest_ld8(gs + MODE_GS_SIDES);
    if (sides == 0) {
        guest_lock_add8(gs + MODE_GS_SUB_STEP, 1);
        guest_st16(gs + MODE_GS_COUNT_B, 0);
        guest_st16(gs + MODE_GS_COUNT_C, 0);
    } else {
        uint32_t r;
        if (sides == 3)
            r = (int16_t)guest_ld16(fighter_record_at(0) + COUNTDOWN_FR_COUNT_A) <=
                        (int16_t)guest_ld16(fighter_record_at(1) + COUNTDOWN_FR_COUNT_A)
                    ? 1
                    : 0;
        else
            r = (sides - 1u) & 1u; // the mask's other values name no side of their own
        const int16_t first = (int16_t)(guest_ld16(fighter_record_at(r) + COUNTDOWN_FR_COUNT_A) - 1);
        guest_st16(gs + MODE_GS_COUNT_B, (uint16_t)(first < 0 ? 0 : first));
        guest_st16(gs + MODE_GS_COUNT_C, (uint16_t)(guest_ld16(fighter_record_at(r) + COUNTDOWN_FR_COUNT_B) - 1));
    }
    if (guest_ld16(gs + MODE_GS_COUNT_B) == 0 && guest_ld8(gs + MODE_GS_SUB_STATE) == 0) {
        guest_st8(gs + MODE_GS_SUB_STATE, 1);
        guest_call_cdecl(gfn::sound_play_system, {62});
    }
}

GUEST_FUNCTION(countdown_step_leave)
{
    const guest_addr gs = game_state();
    guest_st8(gs + MODE_GS_STEP, 5);
    guest_st8(gs + MODE_GS_SUB_STEP, 0);
    guest_st8(gs + MODE_GS_SCREEN_LEFT, 1);
    guest_call_cdecl(gfn::sound_music_stop);
    guest_call_cdecl(gfn::sound_post_stop_fwd);
}

GUEST_FUNCTION(countdown_step_wait) { wait_from(guest_ld8(mode_gs(MODE_GS_LOCAL_7))); }
GUEST_FUNCTION(countdown_step_wait_at_test) { wait_from((uint8_t)guest_cpu()->eax); }

GUEST_MODULE_LIST(title_game_mode_countdown_functions, "title/game/mode_countdown", TITLE_MODE_COUNTDOWN_FUNCTIONS);
GUEST_MODULE_LIST(title_game_mode_countdown_entries, "title/game/mode_countdown", TITLE_MODE_COUNTDOWN_ENTRIES);
