#include "title/fighters/states/fstate_hit_steps.h"

#include <cstring>

#include "title/core/anim.h"
#include "title/game/entries/fighter_behaviour.h"
#include "title/fighters/lib/fighter_motion_ground.h"
#include "title/fighters/lib/fighter_state.h"
#include "title/fighters/lib/pushback_stun.h"
#include "title/game/entries/common_effects.h"
#include "title/sound/entries/sound.h"

namespace {

enum : uint32_t {
    AI_RECOVERY_ITEM = 29,
    AI_RECOVERY_LEVEL = 2,
    HEAVY_WEIGHT = 5,
    SHAKE_LIGHT = 1,
    SHAKE_HEAVY = 3,
};

} // namespace

float fs_bits(uint32_t u)
{
    float v;
    std::memcpy(&v, &u, 4);
    return v;
}

float fs_reference() { return guest_ldf32(FSTATE_REFERENCE); }
float fs_vy(guest_addr f) { return guest_ldf32(f + FR_VEL_Y); }

void fs_anim(guest_addr f, uint32_t variant) { guest_call_cdecl(gfn::anim_fighter_set, {f, FS_ANIM_HIT, variant}); }

bool fs_reached_floor(guest_addr f) { return (guest_call_cdecl(gfn::fighter_reached_floor, {f}) & 0xFF) != 0; }

void fs_enter_state(guest_addr f, uint32_t state) { guest_call_cdecl(gfn::fighter_set_state_enter, {f, state}); }

void fs_motion_step(guest_addr f)
{
    guest_call_cdecl(gfn::hit_pushback_step, {f});
    guest_call_cdecl(gfn::anim_fighter_step, {f});
}

void fs_contact_sound_step(guest_addr f)
{
    if (guest_ld8(f + FR_EDGE_CONTACT) == 0 || guest_ld8(f + FS_EDGE_SOUND) != 0)
        return;
    guest_st8(f + FS_EDGE_SOUND, 1);
    guest_call_cdecl(gfn::sound_play_hit48, {f});
    guest_call_cdecl(gfn::effect_edge_impact, {f});
}

bool fs_air_recovery_step(guest_addr f)
{
    if (guest_ld8(f + FS_NO_RECOVERY) != 0 || guest_ld16(f + FR_HEALTH) == 0)
        return false;
    const int8_t left = (int8_t)(guest_ld8(f + FS_AIR_RECOVERY) - 1);
    guest_st8(f + FS_AIR_RECOVERY, (uint8_t)left);
    if (left >= 0)
        return false;
    guest_st8(f + FS_AIR_RECOVERY, 0);
    if (!(fs_vy(f) < guest_ldf32(FSTATE_AIR_RECOVERY_VY)))
        return false;
    fs_enter_state(f, FS_STATE_AIR_RECOVER);
    return true;
}

void fs_impact_step(guest_addr f)
{
    guest_call_cdecl(gfn::sound_play_hit44, {f});
    guest_call_cdecl(gfn::effect_spawn_set_a, {f + FR_X, guest_ld8(f + FR_SIDE)});
}

void fs_bounce_from_product(guest_addr f, double product) { guest_stf32(f + FR_VEL_Y, -(float)product); }

void fs_bounce_step(guest_addr f) { fs_bounce_from_product(f, (double)fs_vy(f) * guest_ldf32(FSTATE_BOUNCE_FACTOR)); }

void fs_phase_next(guest_addr f) { guest_st8(f + FS_MOVE_STEP, (uint8_t)(guest_ld8(f + FS_MOVE_STEP) + 1)); }

void fs_lie_down_step(guest_addr f)
{
    fs_phase_next(f);
    guest_st8(f + FR_GROUND, GROUND_LYING);
    fs_anim(f, FS_VARIANT_LYING);
}

void fs_shake_step(guest_addr f)
{
    if (guest_ld8(f + FR_JUGGLE) == 0)
        return;
    guest_st8(CAMERA_SHAKE_REQUEST, guest_ld8(f + FR_WEIGHT) < HEAVY_WEIGHT ? SHAKE_LIGHT : SHAKE_HEAVY);
    guest_st8(CAMERA_SHAKE_RESTART, 1);
}

void fs_launch(guest_addr f, bool clear_ax, uint32_t gravity_bits)
{
    fs_phase_next(f);
    guest_st32(f + FR_VEL_X, guest_ld32(f + FS_LAUNCH_VX));
    guest_st32(f + FR_VEL_Y, guest_ld32(f + FS_LAUNCH_VY));
    if (clear_ax)
        guest_stf32(f + FR_ACC_X, 0.0f);
    guest_st32(f + FR_ACC_Y, gravity_bits);
}

uint32_t fs_angle_step(guest_addr f)
{
    const uint8_t d = guest_ld8(f + FS_LAUNCH_ANGLE);
    const uint32_t folded = d <= 16 ? d : ((uint32_t)-d & 31);
    return (folded + 2) >> 2;
}

bool fs_quick_recovery_step(guest_addr f)
{
    if (guest_ld16(f + FR_HEALTH) == 0 || guest_ld8(f + FS_QUICK_RECOVERY) == 0)
        return false;
    if (guest_ld8(f + FR_COMPUTER) != 0) {
        const uint32_t drawn = guest_call_cdecl(gfn::ai_random_pick, {f, AI_RECOVERY_ITEM, AI_RECOVERY_LEVEL});
        guest_st8(f + FS_QUICK_RECOVERY, drawn != 0 ? 255 : 0);
    }
    if ((int8_t)guest_ld8(f + FS_QUICK_RECOVERY) >= 0)
        return false;
    guest_st8(f + FS_NEXT_VARIANT, 0);
    fs_enter_state(f, FS_STATE_QUICK_RISE);
    return true;
}

void fs_leave_frame(uint32_t pushed)
{
    GuestCpuState* c = guest_cpu();
    c->esp += 4 * pushed;
    c->esi = guest_ld32(c->esp);
    c->esp += 4;
}
