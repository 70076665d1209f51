#include "title/core/fog_screen.h"

#include <limits>

#include "runtime/core/insn_helpers.h"
#include "title/core/x87_math.h"
#include "title/core/entries/unassigned.h"
#include "title/game/entries/screen_objects.h"
#include "title/game/entries/screens.h"
#include "title/game/entries/stages.h"
#include "title/sound/entries/sound.h"

double fog_far_value(double k, double f, uint32_t t)
{
    const int32_t d = (int32_t)(2u << ((FOG_FRAMES - t) & 31));
    double q;
    if (d != 0)
        q = k / (double)d;
    else if (k > 0)
        q = std::numeric_limits<double>::infinity();
    else if (k < 0)
        q = -std::numeric_limits<double>::infinity();
    else
        q = std::numeric_limits<double>::quiet_NaN();
    return f + q;
}

namespace {

void fog_colour_set(uint8_t r, uint8_t g, uint8_t b)
{
    guest_st8(FOG_BLOCK + FOG_COLOUR, r);
    guest_st8(FOG_BLOCK + FOG_COLOUR + 1, g);
    guest_st8(FOG_BLOCK + FOG_COLOUR + 2, b);
}

} // namespace

GUEST_FUNCTION(fog_screen_frame)
{
    const guest_addr gs = guest_ld32(GAME_STATE_PTR);
    const int8_t step = (int8_t)guest_ld8(gs + GS_SUB_STEP);
    guest_call_indirect(guest_ld32(FOG_STEP_ROUTINES + 4 * (guest_addr)(int32_t)step), GUEST_CONV_CDECL);
    guest_call_cdecl(gfn::object_list_run, {FOG_OBJECT_LIST_A});
    guest_call_cdecl(gfn::object_list_run, {FOG_OBJECT_LIST_B});
    guest_call_cdecl(gfn::frame_callback_add, {FOG_SCREEN_CALLBACK});
}

GUEST_FUNCTION(fog_screen_start)
{
    const guest_addr gs = guest_ld32(GAME_STATE_PTR);
    guest_lock_add8(gs + GS_SUB_STEP, 1);
    guest_st8(gs + GS_SCENE_BYTE, 1);
    guest_st8(gs + FOG_GS_BYTE_AC, 0);
    guest_st16(gs + FOG_GS_TIME_LEFT, FOG_SCREEN_FRAMES);
    guest_st16(gs + FOG_GS_FOG_LEFT, FOG_FRAMES);

    guest_call_cdecl(gfn::screen_colour_reset);
    guest_call_cdecl(gfn::scene_tint_reset);

    guest_call_cdecl(gfn::sound_bank_fade_to, {6, 1});
    guest_call_cdecl(gfn::sound_music_play_track, {FOG_MUSIC_TRACK});
    guest_call_cdecl(gfn::sound_music_fade_to, {1});
    guest_call_cdecl(gfn::sound_music_resume_pending);
    guest_call_cdecl(gfn::sound_play_system, {FOG_SYSTEM_SOUND});

    for (uint32_t i = 0; i < FOG_DISPLAY_OBJECTS; i++)
        guest_call_cdecl(gfn::screen_obj_core_spawn_b, {i});
    guest_call_cdecl(gfn::screen_obj_core_spawn_a);

    guest_call_cdecl(gfn::scene_fog_reset);
    fog_colour_set(0, 0, 0);
    guest_st8(FOG_BLOCK + FOG_MODE, 1);
    guest_st32(FOG_BLOCK + FOG_NEAR, FOG_NEAR_START);
    guest_stf32(FOG_BLOCK + FOG_FAR, FOG_FAR_START);
    guest_call_cdecl(gfn::scene_fog_update);
}

GUEST_FUNCTION(fog_screen_run)
{
    guest_addr gs = guest_ld32(GAME_STATE_PTR);
    const uint16_t fog_left = guest_ld16(gs + FOG_GS_FOG_LEFT);
    if (fog_left != 0) {
        const uint32_t t = fog_left - 1u;
        guest_st16(gs + FOG_GS_FOG_LEFT, (uint16_t)t);
        guest_st32(FOG_BLOCK + FOG_NEAR, FOG_NEAR_END + (FOG_NEAR_SPAN * t) / FOG_FRAMES);
        for (uint32_t i = 0; i < 3; i++)
            guest_st8(FOG_BLOCK + FOG_COLOUR + i, (uint8_t)(guest_ld8(FOG_BLOCK + FOG_COLOUR + i) - FOG_COLOUR_STEP));
        const double f = guest_ldf32(FOG_FAR_BASE);
        const double far = fog_far_value(guest_ldf32(FOG_FAR_SCALE), f, t);
        guest_stf32(FOG_BLOCK + FOG_FAR, title_x87_to_f32(far));
        // The comparison is on the unrounded sum, ordered: NaN does not end it.
        if (far < f) {
            guest_st16(gs + FOG_GS_FOG_LEFT, 0);
            guest_st32(FOG_BLOCK + FOG_NEAR, FOG_NEAR_END);
            guest_stf32(FOG_BLOCK + FOG_FAR, FOG_FAR_END);
            fog_colour_set(0, 0, 0);
        }
    }
    guest_call_cdecl(gfn::scene_fog_update);

    gs = guest_ld32(GAME_STATE_PTR);
    const uint16_t time_left = guest_ld16(gs + FOG_GS_TIME_LEFT);
    if (time_left != 0)
        guest_st16(gs + FOG_GS_TIME_LEFT, (uint16_t)(time_left - 1));
    // With +0x2A clear and +0x18 set, the screen stays until someone else ends it.
    if (guest_ld8(gs + GS_SCREEN_2A) == 0 && guest_ld8(gs + GS_HUMAN_SIDES) != 0)
        return;
    const bool held = ((guest_ld16(FOG_INPUT_SLOT_0) | guest_ld16(FOG_INPUT_SLOT_1)) & FOG_END_BUTTON) != 0;
    if (held || guest_ld16(gs + FOG_GS_TIME_LEFT) == 0)
        guest_lock_add8(gs + GS_SUB_STEP, 1);
}

GUEST_FUNCTION(fog_screen_end)
{
    const guest_addr gs = guest_ld32(GAME_STATE_PTR);
    guest_st8(gs + GS_STEP, FOG_NEXT_STEP);
    guest_st8(gs + GS_SUB_STEP, 0);
    guest_st8(FOG_SCREEN_FLAG, 0);
    guest_call_cdecl(gfn::sound_music_stop);
    guest_call_cdecl(gfn::sound_post_stop_fwd);
    guest_call_cdecl(gfn::sound_music_stream_stop);
}

GUEST_MODULE_LIST(title_core_fog_screen_functions, "title/core/fog_screen", TITLE_FOG_SCREEN_FUNCTIONS);
