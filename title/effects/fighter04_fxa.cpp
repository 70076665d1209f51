#include "title/effects/fighter04_fxa.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "runtime/core/guest_cpu.h"
#include "runtime/core/guest_mem.h"
#include "runtime/core/insn_helpers.h"
#include "title/core/entries/unassigned.h"
#include "title/effects/effect_frame.h"

namespace {

constexpr uint32_t F04FX0_TRAIL_COUNT = 15;
constexpr uint32_t F04FX0_PAIR_COUNT = 2;
constexpr uint16_t F04FX0_ID = 0x300;
constexpr int32_t F04FX0_TURN_STEP = 0x400;

float f32(guest_addr a) { return guest_ldf32(a); }

// value * the title's float, as the x87 forms it, stored as a float.
float scaled(int16_t value, guest_addr scale) { return (float)((double)value * (double)f32(scale)); }

void spawn_row(guest_addr fighter, uint8_t variant, uint32_t count)
{
    for (uint32_t i = 0; i < count; i++) {
        FxSpawn s;
        s.owner = fighter;
        s.list = FX_LIST_RUNNING;
        s.link = FX_LINK_TAIL;
        s.routine = gfn::fighter04_fxa_0_dispatch.addr;
        s.id = F04FX0_ID;
        s.variant = variant;
        s.select = (uint8_t)i;
        const guest_addr obj = fx_spawn(s);
        if (obj != 0) // a failed allocation leaves that index out
            guest_st8(obj + FX_CHARACTER, guest_ld8(fighter + FX_CHARACTER));
    }
}

// The two register routines, called as the title calls them; the callee
// saved registers this routine's own caller relies on are put back.
void call_steer(guest_addr obj, guest_addr owner)
{
    GuestCpuState* const cpu = guest_cpu();
    const uint32_t esi = cpu->esi;
    cpu->esi = obj;
    cpu->eax = owner;
    guest_call(gfn::fighter04_fxa_0_steer, GUEST_CONV_REGISTER, {});
    cpu->esi = esi;
}

void call_advance(guest_addr obj, guest_addr owner)
{
    GuestCpuState* const cpu = guest_cpu();
    const uint32_t esi = cpu->esi, edi = cpu->edi;
    cpu->esi = obj;
    cpu->edi = owner;
    guest_call(gfn::fighter04_fxa_0_advance, GUEST_CONV_REGISTER, {});
    cpu->esi = esi;
    cpu->edi = edi;
}

double angle_cos(uint32_t angle)
{
    guest_call_cdecl(gfn::gfx_angle_cos, {angle});
    return guest_fpop();
}

double angle_sin(uint32_t angle)
{
    guest_call_cdecl(gfn::gfx_angle_sin, {angle});
    return guest_fpop();
}

// The trail's place: the owner's position plus its running offset.
void place_by_offset(guest_addr obj, guest_addr owner)
{
    guest_stf32(obj + FX_X, (float)((double)f32(owner + FX_X) + f32(obj + F04FX0_OFF_X)));
    guest_stf32(obj + FX_Y, (float)((double)f32(owner + FX_Y) + f32(obj + F04FX0_OFF_Y)));
}

void accumulate_offset(guest_addr obj)
{
    guest_stf32(obj + F04FX0_OFF_X, (float)((double)f32(obj + F04FX0_OFF_X) + f32(obj + FX_VEL_X)));
    guest_stf32(obj + F04FX0_OFF_Y, (float)((double)f32(obj + F04FX0_OFF_Y) + f32(obj + FX_VEL_Y)));
}

// The pair's place on its circle of radius 2^level units.
void place_on_orbit(guest_addr obj, guest_addr owner)
{
    const uint32_t angle = guest_ld32(obj + F04FX0_ANGLE);
    const double radius = std::ldexp(1.0, (int8_t)guest_ld8(obj + F04FX0_LEVEL));
    const double unit = f32(F04FX0_UNIT);
    const double c = angle_cos(angle);
    const double s = angle_sin(angle);
    guest_stf32(obj + FX_VEL_X, (float)(c * radius * unit));
    guest_stf32(obj + FX_VEL_Y, (float)(s * radius * unit));
    guest_stf32(obj + FX_X, (float)((double)f32(owner + FX_X) + f32(obj + FX_VEL_X)));
    const double y = (double)f32(owner + FX_Y) + f32(obj + FX_VEL_Y);
    guest_stf32(obj + FX_Y, (float)(y + f32(F04FX0_ORBIT_HEIGHT)));
}

bool owner_word_changed(guest_addr obj, guest_addr owner)
{
    return guest_ld16(obj + F04FX0_SEEN_WORD) != guest_ld16(owner + FX_ANIM_WORD);
}

void finish(guest_addr obj)
{
    guest_lock_add8(obj + FX_STATE, 1);
    guest_st8(obj + FX_ACTIVE, 0);
}

void look_from_owner(guest_addr obj, guest_addr owner)
{
    guest_st8(obj + FX_STATE, (uint8_t)(guest_ld8(obj + FX_STATE) + 1));
    fx_look_copy_layer(obj, owner);
    guest_st16(obj + F04FX0_SEEN_WORD, guest_ld16(owner + FX_ANIM_WORD));
}

} // namespace

GUEST_FUNCTION(fighter04_fxa_spawn_1) { spawn_row(guest_arg32(0), 0, F04FX0_TRAIL_COUNT); }

GUEST_FUNCTION(fighter04_fxa_spawn_2) { spawn_row(guest_arg32(0), 1, F04FX0_PAIR_COUNT); }

GUEST_FUNCTION(fighter04_fxa_0_dispatch)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = guest_ld32(obj + FX_OWNER);
    guest_st8(obj + FX_LAYER, guest_ld8(owner + FX_LAYER));
    fx_dispatch_call_with(obj, F04FX0_VARIANT_TABLE, FX_VARIANT, owner);
}

GUEST_FUNCTION(fighter04_fxa_0_swirl_dispatch)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = guest_arg32(1);
    fx_dispatch_call_with(obj, F04FX0_SWIRL_STATES, FX_STATE, owner);
}

GUEST_FUNCTION(fighter04_fxa_0_orbit_dispatch)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = guest_arg32(1);
    fx_dispatch_call_with(obj, F04FX0_ORBIT_STATES, FX_STATE, owner);
}

GUEST_FUNCTION(fighter04_fxa_0_swirl_init)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = guest_arg32(1);
    look_from_owner(obj, owner);
    guest_st8(obj + F04FX0_LEVEL, 3);
    guest_st16(obj + FX_TIMER, 4);
    guest_st16(obj + FX_TIMER2, 8);
    guest_st8(obj + FX_PRIORITY, (uint8_t)-2);
    guest_call_cdecl(gfn::anim_set, {obj, FX_ANIM_SIMPLE, 9});
    if (guest_ld8(obj + FX_SELECT) == 0) {
        const uint32_t colour = guest_ld32(F04FX0_TINT + 4u * guest_ld8(owner + FX_COLOUR));
        guest_call_cdecl(gfn::object_color_effect_set, {owner, 2, colour, 1});
    }
    guest_st32(obj + FX_X, guest_ld32(owner + FX_X));
    guest_st32(obj + FX_Y, guest_ld32(owner + FX_Y));
    for (guest_addr f : {(guest_addr)F04FX0_OFF_X, (guest_addr)F04FX0_OFF_Y, (guest_addr)FX_ACC_X, (guest_addr)FX_ACC_Y})
        guest_stf32(obj + f, 0.0f);
    const uint32_t i = guest_ld8(obj + FX_SELECT);
    guest_stf32(obj + F04FX0_TARGET_X, scaled((int16_t)guest_ld16(F04FX0_TARGETS + 4 * i), F04FX0_SCALE_X));
    guest_stf32(obj + F04FX0_TARGET_Y, scaled((int16_t)guest_ld16(F04FX0_TARGETS + 4 * i + 2), F04FX0_SCALE_Y));
    guest_stf32(obj + FX_VEL_X, scaled((int16_t)guest_ld16(F04FX0_STARTS + 6 * i), F04FX0_SCALE_X));
    guest_stf32(obj + FX_VEL_Y, scaled((int16_t)guest_ld16(F04FX0_STARTS + 6 * i + 2), F04FX0_SCALE_Y));
    guest_st32(obj + F04FX0_ANGLE, (uint32_t)(int32_t)(int16_t)guest_ld16(F04FX0_STARTS + 6 * i + 4));
    if (guest_ld16(obj + FX_FACING) == 0) {
        guest_stf32(obj + F04FX0_TARGET_X, -f32(obj + F04FX0_TARGET_X));
        guest_stf32(obj + FX_VEL_X, -f32(obj + FX_VEL_X));
    }
    accumulate_offset(obj);
    place_by_offset(obj, owner);
}

GUEST_FUNCTION(fighter04_fxa_0_swirl_gate)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = guest_arg32(1);
    if (guest_ld8(owner + FX_SUBSTATE) == 0 && guest_ld8(owner + F04_OWNER_STATE) == F04_MOVE_STATE)
        fx_dispatch_call_with(obj, F04FX0_SWIRL_SUBSTATES, FX_SUBSTATE, owner);
    else
        finish(obj);
}

GUEST_FUNCTION(fighter04_fxa_0_steer)
{
    const GuestCpuState* const cpu = guest_cpu();
    const guest_addr obj = cpu->esi;
    const guest_addr owner = cpu->eax;
    const float dx = (float)((double)f32(owner + FX_X) + f32(obj + F04FX0_TARGET_X) - f32(obj + FX_X));
    const float dy = (float)((double)f32(owner + FX_Y) + f32(obj + F04FX0_TARGET_Y) - f32(obj + FX_Y));
    uint32_t dy_bits, dx_bits;
    std::memcpy(&dy_bits, &dy, 4);
    std::memcpy(&dx_bits, &dx, 4);
    const int32_t target = (int32_t)(guest_call_cdecl(gfn::gfx_float_to_int_b, {dy_bits, dx_bits}) & 0xFFFF);
    guest_st32(obj + F04FX0_TURN, (uint32_t)target);
    const int32_t angle = (int32_t)guest_ld32(obj + F04FX0_ANGLE);
    const int64_t d = (int64_t)target - angle;
    if (std::llabs(d) >= F04FX0_TURN_STEP)
        guest_st32(obj + F04FX0_ANGLE, (uint32_t)(d > 0 ? angle - F04FX0_TURN_STEP : angle + F04FX0_TURN_STEP));
}

GUEST_FUNCTION(fighter04_fxa_0_advance)
{
    const GuestCpuState* const cpu = guest_cpu();
    const guest_addr obj = cpu->esi;
    const guest_addr owner = cpu->edi;
    const float two = 2.0f;
    const float level = (float)(int8_t)guest_ld8(obj + F04FX0_LEVEL);
    uint32_t two_bits, level_bits;
    std::memcpy(&two_bits, &two, 4);
    std::memcpy(&level_bits, &level, 4);
    guest_call_cdecl(gfn::gfx_float_pair_call, {two_bits, level_bits});
    const double s = (float)guest_fpop();
    const uint32_t angle = guest_ld32(obj + F04FX0_ANGLE);
    const double unit = f32(F04FX0_UNIT);
    const double c = angle_cos(angle);
    const double sn = angle_sin(angle);
    guest_stf32(obj + FX_VEL_X, (float)(c * s * unit));
    guest_stf32(obj + FX_VEL_Y, (float)(sn * s * unit));
    accumulate_offset(obj);
    place_by_offset(obj, owner);
}

GUEST_FUNCTION(fighter04_fxa_0_swirl)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = guest_arg32(1);
    bool steer = true;
    if (owner_word_changed(obj, owner)) {
        guest_lock_add8(obj + FX_SUBSTATE, 1);
        guest_st8(obj + F04FX0_LEVEL, 0);
    } else if ((guest_lock_add16(obj + FX_TIMER, 0xFFFF) & 0xFFFF) != 1) {
        steer = false;
    } else if ((guest_lock_add16(obj + FX_TIMER2, 0xFFFF) & 0xFFFF) != 1) {
        guest_st16(obj + FX_TIMER, 1);
    } else {
        const int8_t level = (int8_t)guest_ld8(obj + F04FX0_LEVEL);
        guest_st16(obj + FX_TIMER2, guest_ld16(F04FX0_STEP_COUNTS + 2u * (uint32_t)(int32_t)level));
        if (level != 0) {
            guest_st8(obj + F04FX0_LEVEL, (uint8_t)(level - 1));
            guest_st16(obj + FX_TIMER, 4);
        } else {
            guest_st16(obj + FX_TIMER, 1);
        }
    }
    if (steer)
        call_steer(obj, owner);
    call_advance(obj, owner);
    guest_call_cdecl(gfn::anim_step, {obj});
}

GUEST_FUNCTION(fighter04_fxa_0_swirl_tint)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = guest_arg32(1);
    if (guest_ld8(owner + FX_CUE11) != 0) {
        finish(obj);
        return;
    }
    const uint32_t base = guest_ld32(F04FX0_TINT_BASE + 4u * guest_ld8(owner + FX_COLOUR));
    const uint32_t colour = (uint32_t)(int32_t)(int8_t)guest_ld8(owner + FX_CUE0) + base;
    guest_call_cdecl(gfn::object_color_effect_set, {owner, 2, colour, 1});
    call_steer(obj, owner);
    call_advance(obj, owner);
    guest_call_cdecl(gfn::anim_step, {obj});
}

GUEST_FUNCTION(fighter04_fxa_0_orbit_init)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = guest_arg32(1);
    look_from_owner(obj, owner);
    guest_st8(obj + F04FX0_LEVEL, 8);
    guest_st16(obj + FX_TIMER, 180);
    guest_st16(obj + FX_TIMER2, 1);
    guest_st8(obj + FX_PRIORITY, (uint8_t)-4);
    guest_call_cdecl(gfn::anim_set, {obj, FX_ANIM_SIMPLE, 10});
    guest_st32(obj + F04FX0_ANGLE, guest_ld8(obj + FX_SELECT) != 0 ? 0xC000u : 0x4000u);
    guest_st32(obj + F04FX0_TURN, (uint32_t)(guest_ld16(obj + FX_FACING) != 0 ? -F04FX0_TURN_STEP : F04FX0_TURN_STEP));
    place_on_orbit(obj, owner);
}

GUEST_FUNCTION(fighter04_fxa_0_orbit_gate)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = guest_arg32(1);
    const bool in_move = guest_ld8(owner + F04_OWNER_STATE) == F04_MOVE_STATE || fx_frozen();
    if (guest_ld8(owner + FX_SUBSTATE) == 0 && in_move)
        fx_dispatch_call_with(obj, F04FX0_ORBIT_SUBSTATES, FX_SUBSTATE, owner);
    else
        finish(obj);
}

GUEST_FUNCTION(fighter04_fxa_0_orbit)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = guest_arg32(1);
    if (owner_word_changed(obj, owner)) {
        guest_st8(obj + FX_SUBSTATE, (uint8_t)(guest_ld8(obj + FX_SUBSTATE) + 1));
        guest_st16(obj + FX_TIMER, 8);
        return;
    }
    if (guest_ld8(obj + FX_CUE_TAG) != 0) {
        guest_st8(obj + FX_CUE_TAG, 0);
        guest_call_cdecl(gfn::fighter04_fxb_spawn_3, {obj});
    }
    if (fx_frame_suppressed())
        return;
    if (!fx_frozen()) {
        guest_call_cdecl(gfn::anim_step, {obj});
        const uint16_t cadence = guest_ld16(obj + FX_TIMER2);
        if (cadence != 0) {
            guest_st16(obj + FX_TIMER2, (uint16_t)(cadence - 1));
            return;
        }
        if (guest_ld8(obj + FX_CUE0) == 0) {
            guest_st16(obj + FX_TIMER2, 1);
            const uint32_t turns = guest_ld8(owner + F04_OWNER_FAST_TURN) != 0 ? 2 : 1;
            for (uint32_t t = 0; t < turns; t++)
                guest_st32(obj + F04FX0_ANGLE, guest_ld32(obj + F04FX0_ANGLE) + guest_ld32(obj + F04FX0_TURN));
        }
    }
    place_on_orbit(obj, owner);
}

GUEST_FUNCTION(fighter04_fxa_0_orbit_hold)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = guest_arg32(1);
    if (!owner_word_changed(obj, owner)) {
        if (guest_ld8(owner + FX_PHASE) <= 2 && guest_ld8(obj + FX_CUE0) == 2)
            guest_call_cdecl(gfn::anim_step, {obj});
        return;
    }
    guest_st16(obj + F04FX0_SEEN_WORD, guest_ld16(owner + FX_ANIM_WORD));
    guest_lock_add8(obj + FX_SUBSTATE, 1);
    guest_st16(obj + FX_TIMER, 1);
}

GUEST_FUNCTION(fighter04_fxa_0_fade_count)
{
    const guest_addr obj = guest_arg32(0);
    const uint16_t before = guest_ld16(obj + FX_TIMER);
    guest_st16(obj + FX_TIMER, (uint16_t)(before - 1));
    if (before == 0)
        finish(obj);
}

GUEST_MODULE_LIST(title_effects_fighter04_fxa_functions, "title/effects/fighter04_fxa", TITLE_FIGHTER04_FXA_FUNCTIONS);
