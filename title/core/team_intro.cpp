#include "title/core/team_intro.h"

#include "title/core/entries/platform.h"
#include "title/core/entries/unassigned.h"
#include "title/core/records.h"
#include "title/core/x87_math.h"
#include "title/game/entries/camera.h"
#include "title/game/entries/hud.h"
#include "title/game/entries/modes.h"
#include "title/game/entries/screens.h"
#include "title/sound/entries/sound.h"

namespace {

guest_addr gs() { return game_state(); }
int16_t timer() { return (int16_t)guest_ld16(gs() + GS_INTRO_TIMER); }
void set_timer(int32_t t) { guest_st16(gs() + GS_INTRO_TIMER, (uint16_t)t); }
void set_step(int16_t s) { guest_st16(gs() + GS_INTRO_STEP, (uint16_t)s); }
void next_sub_state() { guest_st8(gs() + GS_SUB_STATE, (uint8_t)(guest_ld8(gs() + GS_SUB_STATE) + 1)); }
bool loads_idle() { return guest_call_cdecl(gfn::request_queues_idle) != 0; }

void characters_fix(uint32_t side)
{
    const guest_addr r[3] = {fighter_record_at(side), fighter_record_at(side + 2), fighter_record_at(side + 4)};
    for (guest_addr a : r)
        if (guest_ld8(a + FIGHTER_CHARACTER) != CHARACTER_TRIO_A)
            return;
    guest_st8(r[1] + FIGHTER_CHARACTER, CHARACTER_TRIO_A + 1);
    guest_st8(r[2] + FIGHTER_CHARACTER, CHARACTER_TRIO_A + 2);
}

void fog_tail()
{
    guest_call_cdecl(gfn::guest_ret_stub);
    guest_call_cdecl(gfn::scene_fog_update);
}

} // namespace

void scene_team_intro_setup()
{
    if (!loads_idle())
        return;
    next_sub_state();
    set_timer(INTRO_FRAMES);
    set_step(0);
    guest_st8(gs() + GS_SCENE_BYTE, guest_ld8(gs() + GS_SIDE_MARKER) == 0 ? 1 : 0);
    characters_fix(0);
    characters_fix(1);
    guest_call_cdecl(gfn::scene_reset);
    guest_call_cdecl(gfn::screen_colour_reset);
    guest_call_cdecl(gfn::scene_tint_reset);
    guest_call_cdecl(gfn::color_effect_slots_clear);
    guest_call_cdecl(gfn::scene_graphics_reset);
    guest_call_cdecl(gfn::scene_command, {6});
    guest_call_cdecl(gfn::sound_play_system, {68});
    guest_call_cdecl(gfn::request_step, {10});
    guest_call_cdecl(gfn::request_step, {3});
    guest_call_cdecl(gfn::request_step, {9});
    guest_call_cdecl(gfn::camera_reset);
    static const float EYE[3] = {0.0f, 160.0f, 900.0f}, TARGET[3] = {0.0f, 160.0f, 0.0f};
    for (uint32_t i = 0; i < 3; i++) {
        guest_stf32(CAMERA_EYE + 4 * i, EYE[i]);
        guest_stf32(CAMERA_TARGET + 4 * i, TARGET[i]);
    }
    guest_st32(CAMERA_WORD_C0, 0);
    guest_call_cdecl(gfn::hud_game_object_spawn_a);
    for (uint32_t k = 0; k < FIGHTER_RECORD_COUNT; k++)
        guest_call_cdecl(gfn::hud_game_object_spawn_b, {k});
    for (uint32_t kind : {2u, 1u, 0u})
        for (uint32_t k = 0; k < FIGHTER_RECORD_COUNT; k++)
            guest_call_cdecl(gfn::hud_game_object_spawn_c, {k, kind});
    guest_call_cdecl(gfn::scene_tint_reset);
    guest_call_cdecl(gfn::fade_start, {0xFFFFFFFF, 30, 0});
    guest_call_cdecl(gfn::scene_fog_reset);
    guest_st8(INTRO_FOG_ON, 1);
    guest_st32(INTRO_FOG_NEAR, 42);
    guest_stf32(INTRO_FOG_DISTANCE, 7000.0f);
    guest_st8(INTRO_FOG_COLOUR, 0xFF);
    guest_st8(INTRO_FOG_COLOUR + 1, 0xFF);
    guest_st8(INTRO_FOG_COLOUR + 2, 0x80);
    guest_call_cdecl(gfn::scene_fog_update);
}

void scene_team_intro_hold()
{
    set_timer(timer() - 1);
    // Those buttons do nothing during the scene.
    for (guest_addr w : INPUT_SLOT_WORDS)
        guest_st16(w, (uint16_t)(guest_ld16(w) & ~INTRO_BLOCKED_BUTTONS));
    if (timer() == (int16_t)INTRO_WAIT_AT) {
        if (loads_idle()) {
            next_sub_state();
            set_timer(INTRO_WAIT_AT);
            set_step(2);
        } else {
            set_timer(timer() + 1);
        }
    }
    if (timer() == (int16_t)INTRO_STEP_ONE_AT)
        set_step(1);
    for (uint32_t i = 0; i < 3; i++) {
        guest_st32(CAMERA_EYE + 12 + 4 * i, guest_ld32(CAMERA_EYE + 4 * i));
        guest_st32(CAMERA_TARGET + 12 + 4 * i, guest_ld32(CAMERA_TARGET + 4 * i));
    }
    fog_tail();
}

void scene_team_intro_fade()
{
    set_timer(timer() - 1);
    if (timer() == 0)
        next_sub_state();
    if (timer() <= (int16_t)INTRO_SOUND_FADE_AT)
        guest_call_cdecl(gfn::sound_bank_fade_out, {6, 30});
    if (timer() == (int16_t)INTRO_STEP_THREE_AT)
        set_step(3);
    if ((int16_t)guest_ld16(gs() + GS_INTRO_STEP) >= 2) {
        const double d = (double)guest_ldf32(INTRO_FOG_DISTANCE) - (double)guest_ldf32(INTRO_FOG_STEP);
        guest_stf32(INTRO_FOG_DISTANCE, title_x87_to_f32(d));
        guest_st8(INTRO_FOG_COLOUR + 2, (uint8_t)(guest_ld8(INTRO_FOG_COLOUR + 2) + 2));
        if (guest_ldf32(INTRO_FOG_DISTANCE) < guest_ldf32(INTRO_FOG_FADE_END)) {
            set_step(3);
            guest_call_cdecl(gfn::fade_color_stop, {0xFFFFFFFF});
        }
    }
    fog_tail();
}

GUEST_FUNCTION(stage_routine_dispatch)
{
    const uint32_t n = guest_arg32(0);
    // A tail jump: the routine sees n as its argument and its result is ours;
    // a table word that is no code gets the runtime's report and eax 0.
    guest_cpu()->eax = guest_call_indirect(guest_ld32(STAGE_ROUTINES + 4 * n), GUEST_CONV_CDECL, {n});
}

GUEST_MODULE_LIST(title_core_team_intro_functions, "title/core/team_intro", TITLE_TEAM_INTRO_FUNCTIONS);
