// Fighter 4's companions thrown out and swung: volley and charge groups.
#include "runtime/core/guest_cpu.h"
#include "runtime/core/guest_mem.h"
#include "runtime/core/insn_helpers.h"
#include "title/effects/effect_frame.h"
#include "title/effects/fighter04_fxa.h"

namespace {

constexpr uint8_t F04_STATE_SUPER = 29;
constexpr uint8_t F04_CHARGE_MOVE = 9;
constexpr uint8_t F04FX2_CHARGE_LAST = 4; // objects 1-4 fly in the charge
constexpr uint16_t F04FX2_FLIGHT = 60;
constexpr uint8_t F04FX2_LEAD_SUB = 19;
constexpr float F04FX2_SWING_VX = 1.6666666f;
constexpr float F04FX2_SWING_AX = -0.104166664f;
constexpr float F04FX2_SWING_VY = -1.6071428f;
constexpr float F04FX2_SWING_AY = 0.066964284f;

float f32(guest_addr a) { return guest_ldf32(a); }
double times(int32_t v, guest_addr factor) { return (double)v * (double)f32(factor); }
uint8_t index_of(guest_addr obj) { return guest_ld8(obj + FX_SELECT); }

void negate(guest_addr a) { guest_stf32(a, -f32(a)); }

void launch(guest_addr speeds, bool charge)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = guest_arg32(1);
    guest_lock_add8(obj + FX_SUBSTATE, 1);
    guest_st16(obj + FX_FACING, guest_ld16(owner + FX_FACING));
    guest_st32(obj + FX_X, guest_ld32(owner + FX_X));
    guest_stf32(obj + FX_Y, (float)((double)f32(owner + FX_Y) + f32(F04FX2_FLOOR_HIGH)));
    if (charge && index_of(obj) > F04FX2_CHARGE_LAST)
        return;
    const guest_addr e = speeds + 24u * index_of(obj);
    int32_t v[6];
    for (int i = 0; i < 6; i++)
        v[i] = (int32_t)guest_ld32(e + 4 * i);
    guest_stf32(obj + FX_VEL_X, (float)times(v[0], F04FX2_SPEED_X));
    guest_stf32(obj + FX_VEL_Y, (float)times(v[1], F04FX2_SPEED_Y));
    guest_stf32(obj + FX_ACC_X, (float)times(v[2], F04FX2_SPEED_X));
    guest_stf32(obj + F04FX2_POINT_X, (float)times(v[3], F04FX2_SPEED_X));
    guest_stf32(obj + FX_ACC_Y, (float)times(v[4], F04FX2_SPEED_Y));
    guest_stf32(obj + F04FX2_POINT_Y, (float)times(v[5], F04FX2_SPEED_Y));
    if (guest_ld16(obj + FX_FACING) == 0) {
        for (guest_addr f : {(guest_addr)FX_VEL_X, (guest_addr)FX_ACC_X, (guest_addr)F04FX2_POINT_X})
            negate(obj + f);
    }
    if (charge)
        guest_st8(obj + FX_PRIORITY, (uint8_t)-2);
    guest_st16(obj + FX_TIMER, F04FX2_FLIGHT);
    guest_call_cdecl(gfn::anim_set_at, {obj, FX_ANIM_SIMPLE, 8, guest_call_cdecl(gfn::rng_rand_int, {}) & 3});
}

void fly(guest_addr stage)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = guest_arg32(1);
    const uint16_t c = guest_ld16(obj + FX_TIMER);
    guest_st16(obj + FX_TIMER, (uint16_t)(c - 1));
    if (c != 0) {
        guest_stf32(obj + FX_ACC_X, (float)((double)f32(obj + FX_ACC_X) - f32(obj + F04FX2_POINT_X)));
        const double x = (double)f32(obj + FX_X) + f32(obj + FX_VEL_X);
        guest_stf32(obj + FX_X, (float)(x + f32(obj + FX_ACC_X)));
        guest_stf32(obj + FX_ACC_Y, (float)((double)f32(obj + FX_ACC_Y) - f32(obj + F04FX2_POINT_Y)));
        const double vy = (double)f32(obj + FX_VEL_Y) + f32(obj + FX_ACC_Y);
        guest_stf32(obj + FX_Y, (float)((double)f32(obj + FX_Y) + vy));
    } else {
        guest_st8(obj + stage, (uint8_t)(guest_ld8(obj + stage) + 1));
        guest_stf32(obj + F04FX2_POINT_OFF_X, (float)((double)f32(obj + FX_X) - f32(owner + FX_X)));
        guest_stf32(obj + F04FX2_POINT_OFF_Y, (float)((double)f32(obj + FX_Y) - f32(owner + FX_Y)));
        guest_st32(obj + F04FX2_POINT_X, guest_ld32(obj + FX_X));
        guest_st32(obj + F04FX2_POINT_Y, guest_ld32(obj + FX_Y));
        guest_stf32(obj + FX_VEL_X, F04FX2_SWING_VX);
        guest_stf32(obj + FX_ACC_X, F04FX2_SWING_AX);
        guest_stf32(obj + FX_VEL_Y, F04FX2_SWING_VY);
        guest_stf32(obj + FX_ACC_Y, F04FX2_SWING_AY);
        const uint8_t index = index_of(obj);
        if (index & 2) {
            guest_stf32(obj + FX_VEL_X, -F04FX2_SWING_VX);
            negate(obj + FX_ACC_X);
        }
        if (index & 1) {
            guest_stf32(obj + FX_VEL_Y, -F04FX2_SWING_VY);
            negate(obj + FX_ACC_Y);
        }
    }
    guest_call_cdecl(gfn::anim_step, {obj});
    f04fx2_show_or_cancel(obj, owner);
}

void swing(bool charge)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = guest_arg32(1);
    guest_stf32(obj + F04FX2_POINT_X, (float)((double)f32(owner + FX_X) + f32(obj + F04FX2_POINT_OFF_X)));
    guest_stf32(obj + F04FX2_POINT_Y, (float)((double)f32(owner + FX_Y) + f32(obj + F04FX2_POINT_OFF_Y)));
    const double dx = (double)f32(obj + F04FX2_POINT_X) - f32(obj + FX_X);
    const double dy = (double)f32(obj + F04FX2_POINT_Y) - f32(obj + FX_Y);
    const double z = f32(F04FX2_ZERO);
    const double vy = f32(obj + FX_VEL_Y);
    const double vx = f32(obj + FX_VEL_X);
    const auto ay = [obj] { return (double)f32(obj + FX_ACC_Y); };
    const auto ax = [obj] { return (double)f32(obj + FX_ACC_X); };
    if (!charge) {
        if (vy > z) {
            if (dy < z && ay() > z)
                negate(obj + FX_ACC_Y);
        } else if (dy > z && ay() < z) {
            negate(obj + FX_ACC_Y);
        }
    } else {
        if (vy > z && dy > z && ay() < z)
            negate(obj + FX_ACC_Y);
        if (dy < z && ay() > z)
            negate(obj + FX_ACC_Y);
    }
    if (vx < z && dx > z && ax() < z)
        negate(obj + FX_ACC_X);
    if (dx < z && ax() > z)
        negate(obj + FX_ACC_X);
    fx_motion_step(obj);
    guest_call_cdecl(gfn::anim_step, {obj});
    f04fx2_show_or_cancel(obj, owner);
}

bool owner_charging(guest_addr owner)
{
    return guest_ld8(owner + FX_SUBSTATE) == 0 && guest_ld8(owner + F04_OWNER_STATE) == F04_STATE_SUPER &&
           guest_ld8(owner + F04_OWNER_MOVE_ID) == F04_CHARGE_MOVE;
}

} // namespace

GUEST_FUNCTION(fighter04_fxa_2_volley_launch) { launch(F04FX2_VOLLEY_SPEEDS, false); }
GUEST_FUNCTION(fighter04_fxa_2_volley_fly) { fly(FX_SUBSTATE); }
GUEST_FUNCTION(fighter04_fxa_2_volley_orbit) { swing(false); }
GUEST_FUNCTION(fighter04_fxa_2_charge_launch) { launch(F04FX2_CHARGE_SPEEDS, true); }
GUEST_FUNCTION(fighter04_fxa_2_charge_fly) { fly(FX_PHASE); }
GUEST_FUNCTION(fighter04_fxa_2_charge_orbit) { swing(true); }

GUEST_FUNCTION(fighter04_fxa_2_charge_lead_init)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = guest_arg32(1);
    guest_lock_add8(obj + FX_SUBSTATE, 1);
    guest_st8(obj + FX_PRIORITY, (uint8_t)-2);
    const uint32_t colour = guest_ld32(F04FX2_CHARGE_TINT + 4u * guest_ld8(owner + FX_COLOUR));
    guest_call_cdecl(gfn::object_color_effect_set, {owner, 2, colour, 1});
    guest_call_cdecl(gfn::anim_set, {obj, FX_ANIM_SIMPLE, F04FX2_LEAD_SUB});
}

GUEST_FUNCTION(fighter04_fxa_2_charge_lead_run)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = guest_arg32(1);
    if (!owner_charging(owner)) {
        guest_st8(owner + FXO_MODE_REQUEST, 0);
        guest_st8(obj + F04FX2_WANTED_MODE, 0);
        return;
    }
    if (guest_ld8(owner + FX_CUE17) == 0)
        return;
    guest_st32(obj + FX_X, guest_ld32(owner + FX_X));
    guest_st32(obj + FX_Y, guest_ld32(owner + FX_Y));
    guest_st16(obj + FX_FACING, guest_ld16(owner + FX_FACING));
    guest_call_cdecl(gfn::anim_step, {obj});
    f04fx2_show_or_cancel(obj, owner);
}

GUEST_FUNCTION(fighter04_fxa_2_charge_phase_dispatch)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = guest_arg32(1);
    if (!owner_charging(owner)) {
        guest_st8(obj + F04FX2_WANTED_MODE, 0);
        return;
    }
    if (index_of(obj) > F04FX2_CHARGE_LAST)
        return;
    fx_dispatch_call_with(obj, F04FX2_CHARGE_PHASES, FX_PHASE, owner);
}

GUEST_MODULE_LIST(title_effects_fighter04_fxa_swing_functions, "title/effects/fighter04_fxa_swing",
                  TITLE_FIGHTER04_FXA_SWING_FUNCTIONS);
