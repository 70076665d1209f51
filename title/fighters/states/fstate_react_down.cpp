#include "title/fighters/states/fstate_react_down.h"

#include "title/fighters/states/fstate_ground.h"
#include "title/game/entries/common_effects.h"
#include "title/game/entries/fighter_behaviour.h"
#include "title/sound/entries/sound.h"

using namespace fstate;

namespace {

enum : guest_addr {
    FR_ENDING_511 = 511,  // u8
    FR_HIT_RESULT = 583,  // u8
    FR_QUICK = 586,       // s8: quick-recovery request
};

enum : uint32_t {
    HIT_PLAIN = 1,
    CHANCE_QUICK_RECOVERY = 29,
    CHANCE_GROUP = 2,
    FSTATE_QUICK_RECOVERY = 17,
    VOICE_LEAVE = 43,
};

// The quick recovery from +586 on; true when it was taken.
bool quick_recovery(guest_addr f)
{
    if ((int8_t)guest_ld8(f + FR_QUICK) >= 0)
        return false;
    guest_st8(f + FR_TRAVEL, 0);
    enter(f, FSTATE_QUICK_RECOVERY);
    return true;
}

void lie_on(guest_addr f)
{
    if (anim_step_ended(f))
        enter(f, FSTATE_KEEP_REACTION);
}

void downed(guest_addr f, bool plain_hit_quiet)
{
    guest_st8(f + FR_ENDING_511, 2);
    const int16_t timer = (int16_t)guest_ld16(f + FR_SUBSTEP_COUNTDOWN);
    const int16_t health = (int16_t)guest_ld16(f + FR_HEALTH);
    if (timer >= 0 && (health < 1 || timer <= 0)) {
        guest_st16(f + FR_SUBSTEP_COUNTDOWN, 0xFFFF);
        guest_call_cdecl(gfn::sound_play_hit44, {f});
        guest_call_cdecl(gfn::effect_spawn_set_a, {f + FR_X, guest_ld8(f + FR_SIDE)});
        if (!(plain_hit_quiet && guest_ld8(f + FR_HIT_RESULT) == HIT_PLAIN)) {
            guest_st8(CAMERA_SHAKE_REQUEST, guest_ld8(f + FR_WEIGHT) < 5 ? 1 : 3);
            guest_st8(CAMERA_SHAKE_RESTART, 1);
        }
        if (guest_ld8(f + FR_JUGGLE) == 0 && health != 0 && guest_ld8(f + FR_QUICK) != 0) { // +585: heavy hit
            if (guest_ld8(f + FR_COMPUTER) != 0) {
                const uint32_t r = guest_call_cdecl(gfn::ai_random_pick, {f, CHANCE_QUICK_RECOVERY, CHANCE_GROUP});
                guest_st8(f + FR_QUICK, r != 0 ? 255 : 0);
            }
            if (quick_recovery(f))
                return;
        }
    }
    lie_on(f);
}

// Landing into the exit hop.
void hop_away(guest_addr f)
{
    for (guest_addr o : {FR_VEL_X, FR_VEL_Y, FR_ACC_X, FR_ACC_Y})
        guest_st32(f + o, 0);
    guest_st8(f + FR_GROUND, GROUND_STANDING);
    guest_st32(f + FR_Y, guest_ld32(f + FR_FLOOR));
    guest_st8(f + FR_STEP, 3);
    guest_call_cdecl(gfn::fighter_state_exit_hop, {f});
}

} // namespace

GUEST_FUNCTION(fighter_state_downed) { downed(guest_arg32(0), false); }
GUEST_FUNCTION(fighter_state_downed_b) { downed(guest_arg32(0), true); }

GUEST_FUNCTION(fighter_state_downed_after_draw)
{
    GuestCpuState* c = guest_cpu();
    const guest_addr f = c->esi;
    guest_st8(f + FR_QUICK, (uint8_t)c->eax);
    const uint32_t esi = guest_pop32();
    if (!quick_recovery(f))
        lie_on(f);
    guest_cpu()->esi = esi;
}

GUEST_FUNCTION(fighter_state_exit_init)
{
    const guest_addr f = guest_arg32(0);
    for (uint32_t i = 0; i < 3; i++)
        guest_st32(f + FR_SCALE_X + 4 * i, guest_ld32(f + FR_SCALE_RESTORE + 4 * i));
    guest_st8(f + FR_OVER_FIGHTER, 0);
    guest_st8(f + FR_SUB_STEP, 0);
    guest_stf32(f + FR_DEPTH_OFFSET, 0.0f);
    guest_stf32(f + FR_DISPLAY_280, 1.0f);
    guest_call_cdecl(gfn::object_color_effect_update, {f, 1});
    guest_call_cdecl(gfn::sound_character_play, {f, VOICE_LEAVE});
    if (guest_ld8(f + FR_GROUND) == GROUND_AIRBORNE) {
        guest_st8(f + FR_STEP, 1);
        guest_call_cdecl(gfn::anim_fighter_set, {f, 13, 30});
        const uint8_t prev = guest_ld8(f + FR_PREV_STATE);
        if (prev == FSTATE_SPECIAL || prev == FSTATE_SUPER) {
            guest_st32(f + FR_VEL_X, 0);
            guest_st32(f + FR_ACC_X, 0);
            guest_st32(f + FR_VEL_Y, 0);
            guest_st32(f + FR_ACC_Y, FLIB_GRAVITY_BITS);
        }
    } else {
        hop_away(f);
    }
    guest_call_cdecl(gfn::fighter_update_hit_counter, {f});
}

GUEST_FUNCTION(fighter_state_exit_air)
{
    const guest_addr f = guest_arg32(0);
    move_xy(f);
    guest_call_cdecl(gfn::fighter_air_velocity, {f});
    if (anim_step_ended(f)) {
        guest_st8(f + FR_STEP, (uint8_t)(guest_ld8(f + FR_STEP) + 1));
        guest_st8(f + FR_TRAVEL, 1);
        guest_st8(f + FR_JUMP_PHASE, 1);
        guest_st8(f + FR_GROUND, GROUND_AIRBORNE);
        guest_st32(f + FR_ACC_Y, FLIB_GRAVITY_BITS);
        guest_call_cdecl(gfn::anim_fighter_set, {f, 1, 11});
        return;
    }
    if (al_of(gfn::fighter_reached_floor, f))
        hop_away(f);
}

GUEST_FUNCTION(fighter_state_exit_jump)
{
    const guest_addr f = guest_arg32(0);
    guest_call_cdecl(gfn::anim_fighter_step, {f});
    guest_call_cdecl(gfn::fighter_air_motion, {f});
    guest_call_cdecl(gfn::fighter_jump_phase_aux, {f});
    guest_call_cdecl(gfn::fighter_jump_apex, {f});
    if (al_of(gfn::fighter_reached_floor, f))
        hop_away(f);
}

GUEST_FUNCTION(fighter_state_exit_jump_landing)
{
    GuestCpuState* c = guest_cpu();
    const guest_addr f = c->esi;
    const bool floor = (c->eax & 0xFF) != 0;
    const uint32_t esi = guest_pop32();
    if (floor)
        hop_away(f);
    guest_cpu()->esi = esi;
}

GUEST_MODULE_LIST(title_fighters_fstate_downed_functions, "title/fighters/states/fstate_react_down",
                  TITLE_FSTATE_DOWNED_FUNCTIONS);
GUEST_MODULE_LIST(title_fighters_fstate_downed_at_functions, "title/fighters/states/fstate_react_down",
                  TITLE_FSTATE_DOWNED_AT_FUNCTIONS);
