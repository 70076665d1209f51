// Fighter 4's companions in single moves: follow, pair and mirror groups.
#include "runtime/core/guest_cpu.h"
#include "runtime/core/guest_mem.h"
#include "runtime/core/insn_helpers.h"
#include "title/effects/effect_frame.h"
#include "title/effects/fighter04_fxa.h"

namespace {

constexpr uint8_t F04_STATE_VOLLEY = 22;
constexpr uint8_t F04FX2_MIRROR_A_SUB = 11;
constexpr uint8_t F04FX2_MIRROR_B_SUB = 15;

float f32(guest_addr a) { return guest_ldf32(a); }
int16_t s16(guest_addr a) { return (int16_t)guest_ld16(a); }
double times(int32_t v, guest_addr factor) { return (double)v * (double)f32(factor); }
uint8_t index_of(guest_addr obj) { return guest_ld8(obj + FX_SELECT); }
uint32_t rand_int() { return guest_call_cdecl(gfn::rng_rand_int, {}); }

void from_owner(guest_addr obj, guest_addr owner)
{
    guest_st16(obj + FX_FACING, guest_ld16(owner + FX_FACING));
    guest_st32(obj + FX_X, guest_ld32(owner + FX_X));
    guest_st32(obj + FX_Y, guest_ld32(owner + FX_Y));
}

void add(guest_addr obj, guest_addr to, guest_addr by)
{
    guest_stf32(obj + to, (float)((double)f32(obj + to) + f32(obj + by)));
}

void mirror_init(uint8_t sub_base)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = guest_arg32(1);
    guest_st8(obj + FX_SUBSTATE, (uint8_t)(guest_ld8(obj + FX_SUBSTATE) + 1));
    if (index_of(obj) >= 4)
        return;
    guest_st16(obj + F04FX2_START_WORD, guest_ld16(owner + FX_ANIM_WORD));
    guest_call_cdecl(gfn::anim_set, {obj, FX_ANIM_SIMPLE, (uint32_t)(index_of(obj) + sub_base) & 0xFF});
}

void mirror_run(uint8_t sub_base, guest_addr offsets, uint32_t per_object)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = guest_arg32(1);
    if (guest_ld8(owner + FX_SUBSTATE) != 0 || guest_ld16(obj + F04FX2_START_WORD) != guest_ld16(owner + FX_ANIM_WORD)) {
        guest_st8(obj + F04FX2_WANTED_MODE, 0);
        if (guest_ld8(owner + F04_OWNER_STATE) != F04_STATE_VOLLEY)
            guest_st8(owner + FXO_MODE_REQUEST, 0);
        guest_st8(obj + FX_SUBSTATE, 0);
        return;
    }
    const uint8_t index = index_of(obj);
    if (index >= 4)
        return;
    const int32_t cue = (int8_t)guest_ld8(owner + FX_CUE17);
    guest_call_cdecl(gfn::anim_set_at, {obj, FX_ANIM_SIMPLE, (uint32_t)(index + sub_base) & 0xFF, (uint32_t)cue});
    guest_st32(obj + FX_X, guest_ld32(owner + FX_X));
    guest_st32(obj + FX_Y, guest_ld32(owner + FX_Y));
    guest_st16(obj + FX_FACING, 0);
    const guest_addr e = offsets + 6u * (uint32_t)((int32_t)(per_object * index) + cue);
    guest_stf32(obj + FX_VEL_X, (float)times(s16(e) * 256, F04FX2_SCALE_X));
    guest_stf32(obj + FX_VEL_Y, (float)times(s16(e + 2) * 256, F04FX2_SCALE_Y));
    guest_st8(obj + FX_PRIORITY, guest_ld8(e + 4));
    if (guest_ld16(owner + FX_FACING) != 0) {
        guest_st16(obj + FX_FACING, 1);
        guest_stf32(obj + FX_VEL_X, -f32(obj + FX_VEL_X));
    }
    add(obj, FX_X, FX_VEL_X);
    guest_stf32(obj + FX_Y, (float)((double)f32(obj + FX_Y) - f32(obj + FX_VEL_Y)));
    if (guest_ld8(owner + FX_FLAG) != 0 && guest_ld8(owner + FX_ACTIVE) != 0) {
        guest_st8(obj + FX_ACTIVE, 1);
    } else {
        guest_st8(owner + FXO_MODE_REQUEST, 0);
        guest_st8(obj + F04FX2_WANTED_MODE, 0);
    }
}

} // namespace

GUEST_FUNCTION(fighter04_fxa_2_follow_init)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = guest_arg32(1);
    guest_lock_add8(obj + FX_SUBSTATE, 1);
    if (index_of(obj) >= 4)
        return;
    from_owner(obj, owner);
    const guest_addr e = F04FX2_FOLLOW_OFFSETS + 6u * index_of(obj);
    float dx = (float)times(s16(e) * 256, F04FX2_SCALE_X);
    guest_stf32(obj + FX_VEL_Y, (float)times(s16(e + 2) * 256, F04FX2_SCALE_Y));
    guest_st8(obj + FX_PRIORITY, guest_ld8(e + 4));
    if (guest_ld16(obj + FX_FACING) == 0)
        dx = -dx;
    guest_stf32(obj + FX_VEL_X, dx);
    guest_call_cdecl(gfn::anim_set_at, {obj, FX_ANIM_SIMPLE, 8, rand_int() & 3});
}

GUEST_FUNCTION(fighter04_fxa_2_follow_run)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = guest_arg32(1);
    if (guest_ld8(owner + FX_SUBSTATE) != 0 ||
        guest_ld8(obj + F04FX2_WANTED_MODE) != guest_ld8(owner + FXO_MODE_REQUEST)) {
        guest_st8(obj + F04FX2_WANTED_MODE, 0);
        guest_st8(obj + FX_SUBSTATE, 0);
        return;
    }
    if (index_of(obj) >= 4 || guest_ld8(owner + FX_CUE11) == 0)
        return;
    guest_st16(obj + FX_FACING, guest_ld16(owner + FX_FACING));
    guest_stf32(obj + FX_X, (float)((double)f32(owner + FX_X) + f32(obj + FX_VEL_X)));
    guest_stf32(obj + FX_Y, (float)((double)f32(owner + FX_Y) + f32(obj + FX_VEL_Y)));
    guest_call_cdecl(gfn::anim_step, {obj});
    f04fx2_show_or_cancel(obj, owner);
}

GUEST_FUNCTION(fighter04_fxa_2_pair_launch)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = guest_arg32(1);
    guest_lock_add8(obj + FX_SUBSTATE, 1);
    if (index_of(obj) >= 2)
        return;
    from_owner(obj, owner);
    const guest_addr e = F04FX2_PAIR_LAUNCHES + 16u * index_of(obj);
    float dx = (float)times(s16(e) * 256, F04FX2_SCALE_X);
    const float dy = (float)times(s16(e + 2) * 256, F04FX2_SCALE_Y);
    float vx = (float)times((int32_t)guest_ld32(e + 4), F04FX2_SPEED_X);
    guest_stf32(obj + FX_VEL_Y, (float)times((int32_t)guest_ld32(e + 8), F04FX2_SPEED_Y));
    guest_st8(obj + FX_PRIORITY, guest_ld8(e + 12));
    if (guest_ld16(obj + FX_FACING) == 0) {
        dx = -dx;
        vx = -vx;
    }
    guest_stf32(obj + FX_Y, (float)((double)f32(obj + FX_Y) + dy));
    guest_stf32(obj + FX_X, (float)((double)f32(obj + FX_X) + dx));
    guest_stf32(obj + FX_VEL_X, vx);
    guest_stf32(obj + FX_ACC_X, 0.0f);
    guest_stf32(obj + FX_ACC_Y, 0.0f);
    guest_call_cdecl(gfn::anim_set_at, {obj, FX_ANIM_SIMPLE, 8, rand_int() & 3});
}

GUEST_FUNCTION(fighter04_fxa_2_pair_fly)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = guest_arg32(1);
    if (index_of(obj) >= 2)
        return;
    fx_motion_step(obj);
    guest_call_cdecl(gfn::anim_step, {obj});
    f04fx2_show_or_cancel(obj, owner);
}

GUEST_FUNCTION(fighter04_fxa_2_mirror_a_init) { mirror_init(F04FX2_MIRROR_A_SUB); }
GUEST_FUNCTION(fighter04_fxa_2_mirror_a_run) { mirror_run(F04FX2_MIRROR_A_SUB, F04FX2_MIRROR_A_OFFSETS, 9); }
GUEST_FUNCTION(fighter04_fxa_2_mirror_b_init) { mirror_init(F04FX2_MIRROR_B_SUB); }
GUEST_FUNCTION(fighter04_fxa_2_mirror_b_run) { mirror_run(F04FX2_MIRROR_B_SUB, F04FX2_MIRROR_B_OFFSETS, 5); }

GUEST_MODULE_LIST(title_effects_fighter04_fxa_move_group_functions, "title/effects/fighter04_fxa_moves",
                  TITLE_FIGHTER04_FXA_MOVE_GROUP_FUNCTIONS);
