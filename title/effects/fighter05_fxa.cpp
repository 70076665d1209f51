#include "title/effects/fighter05_fxa.h"

#include "runtime/core/guest_cpu.h"
#include "runtime/core/guest_mem.h"
#include "runtime/core/insn_helpers.h"
#include "title/effects/effect_frame.h"

namespace {

constexpr uint16_t F05FX0_ID = 0x400;
constexpr uint16_t F05FX1_ID = 0x401;
constexpr float F05FX0_FRONT_X = 106.666664f;
constexpr uint8_t F05FX0_RIDE_CUE = 36;
constexpr uint16_t F05FX0_FLIGHT = 6;
constexpr uint8_t F05FX0_CIRCLE_START = 0x60;
constexpr uint8_t F05_OWNER_VOLLEY_STATE = 22;

float f32(guest_addr a) { return guest_ldf32(a); }

void set_anim(guest_addr obj, uint32_t sub) { guest_call_cdecl(gfn::anim_set, {obj, FX_ANIM_SIMPLE, sub & 0xFF}); }

void copy_xyz(guest_addr obj, guest_addr src)
{
    for (guest_addr f : {(guest_addr)FX_X, (guest_addr)FX_Y, (guest_addr)FX_Z})
        guest_st32(obj + f, guest_ld32(src + f));
}

guest_addr owner_of(guest_addr obj) { return guest_ld32(obj + FX_OWNER); }

guest_addr spawn0(guest_addr owner, guest_addr parent, uint8_t variant, uint8_t select)
{
    FxSpawn s;
    s.owner = owner;
    s.list = FX_LIST_STILL;
    s.link = FX_LINK_HEAD;
    s.routine = gfn::fighter05_fxa_0_dispatch.addr;
    s.id = F05FX0_ID;
    s.variant = variant;
    s.select2 = select;
    s.parent = parent;
    return fx_spawn(s);
}

// A satellite whose projectile ended (or left its flight) plays out.
bool parent_ended(guest_addr obj, uint8_t out_substate)
{
    const guest_addr p = guest_ld32(obj + FX_PARENT);
    if (guest_ld8(p + FX_STATE) != 2 && guest_ld8(p + FX_SUBSTATE) == 0)
        return false;
    guest_st8(obj + FX_SUBSTATE, out_substate);
    set_anim(obj, 4);
    return true;
}

void circle(guest_addr table, uint8_t out_substate)
{
    const guest_addr obj = guest_arg32(0);
    if (parent_ended(obj, out_substate))
        return;
    const guest_addr p = guest_ld32(obj + FX_PARENT);
    const uint8_t index = (uint8_t)((guest_ld8(obj + FX_SELECT2) + 4) & 0x7C);
    guest_st8(obj + FX_SELECT2, index);
    const guest_addr e = table + 2u * index;
    float x = (float)((double)(int16_t)guest_ld16(e) * (double)f32(FX_STEP_X));
    const float y = (float)((double)(int16_t)guest_ld16(e + 2) * (double)f32(FX_STEP_Y));
    guest_st8(obj + FX_LAYER, guest_ld8(e + 4));
    if (guest_ld16(p + FX_FACING) != 0)
        x = -x;
    guest_stf32(obj + FX_X, (float)((double)x + f32(p + FX_X)));
    guest_stf32(obj + FX_Y, (float)((double)y + f32(p + FX_Y)));
    const uint32_t frame = (uint32_t)(int32_t)(int16_t)guest_ld16(e + 6);
    guest_call_cdecl(gfn::anim_set_at, {obj, FX_ANIM_SIMPLE, 5, frame});
}

void ride_on(guest_addr obj)
{
    const guest_addr owner = owner_of(obj);
    guest_call_cdecl(gfn::anim_step, {obj});
    copy_xyz(obj, owner);
    guest_stf32(obj + FX_X, (float)((double)f32(obj + FX_X) + f32(owner + F05_OWNER_DRIFT)));
    fx_dispatch_jump(obj, F05FX0_SUB_D0, FX_SUBSTATE);
}

void play_step(guest_addr obj, bool locked)
{
    if (guest_ld8(obj + FX_SUBSTATE) == 0) {
        guest_call_cdecl(gfn::anim_step, {obj});
        const guest_addr owner = owner_of(obj);
        if (guest_ld8(obj + FX_CUE0) != 0 && guest_ld8(owner + F05_OWNER_STATE) != F05_OWNER_VOLLEY_STATE) {
            if (locked)
                guest_lock_add8(obj + FX_SUBSTATE, 1);
            else
                guest_st8(obj + FX_SUBSTATE, (uint8_t)(guest_ld8(obj + FX_SUBSTATE) + 1));
        }
        return;
    }
    if (fx_anim_step(obj, false)) {
        guest_lock_add8(obj + FX_STATE, 1);
        guest_st8(obj + FX_ACTIVE, 0);
    }
}

} // namespace

// ---- Type 0 ----------------------------------------------------------------------------

GUEST_FUNCTION(fighter05_fxa_spawn_1)
{
    guest_cpu()->eax = spawn0(guest_arg32(0), 0, (uint8_t)guest_arg32(1), (uint8_t)guest_arg32(2));
}

GUEST_FUNCTION(fighter05_fxa_spawn_2)
{
    const guest_addr parent = guest_arg32(0);
    guest_cpu()->eax = spawn0(guest_ld32(parent + FX_OWNER), parent, (uint8_t)guest_arg32(1), (uint8_t)guest_arg32(2));
}

GUEST_FUNCTION(fighter05_fxa_0_dispatch) { guest_cpu()->eax = fx_dispatch_jump(guest_arg32(0), F05FX0_STATES); }

GUEST_FUNCTION(fighter05_fxa_0_init)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = owner_of(obj);
    guest_lock_add8(obj + FX_STATE, 1);
    guest_st8(obj + FX_ACTIVE, 1);
    fx_look_copy_layer(obj, owner);
    fx_dispatch_jump(obj, F05FX0_INITS, FX_VARIANT);
    fx_dispatch_jump(obj, F05FX0_FRAMES, FX_VARIANT);
}

GUEST_FUNCTION(fighter05_fxa_0_frame_dispatch)
{
    guest_cpu()->eax = fx_dispatch_jump(guest_arg32(0), F05FX0_FRAMES, FX_VARIANT);
}

GUEST_FUNCTION(fighter05_fxa_0_sub_c0_dispatch)
{
    guest_cpu()->eax = fx_dispatch_jump(guest_arg32(0), F05FX0_SUB_C0, FX_SUBSTATE);
}

GUEST_FUNCTION(fighter05_fxa_0_sub_e0_dispatch)
{
    guest_cpu()->eax = fx_dispatch_jump(guest_arg32(0), F05FX0_SUB_E0, FX_SUBSTATE);
}

GUEST_FUNCTION(fighter05_fxa_0_init_front)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = owner_of(obj);
    const double dx = guest_ld16(owner + FX_FACING) == 0 ? -F05FX0_FRONT_X : F05FX0_FRONT_X;
    guest_stf32(obj + FX_X, (float)((double)f32(owner + FX_X) + dx));
    guest_stf32(obj + FX_Y, (float)((double)f32(owner + FX_Y) + f32(F05FX0_FRONT_HEIGHT)));
    guest_st8(obj + FX_LAYER, 10);
    guest_st8(obj + FX_ACTIVE, 0);
}

GUEST_FUNCTION(fighter05_fxa_0_init_at_owner)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = owner_of(obj);
    copy_xyz(obj, owner);
    guest_stf32(obj + FX_X, (float)((double)f32(obj + FX_X) + f32(owner + F05_OWNER_DRIFT)));
    const uint32_t strength = guest_ld8(obj + FX_STRENGTH);
    if (guest_ld8(obj + FX_SELECT2) != 0) {
        guest_st8(obj + FX_LAYER, 12);
        set_anim(obj, strength + 9);
    } else {
        guest_st8(obj + FX_LAYER, 10);
        set_anim(obj, strength + 6);
    }
}

GUEST_FUNCTION(fighter05_fxa_0_init_hidden_13)
{
    const guest_addr obj = guest_arg32(0);
    guest_st8(obj + FX_LAYER, 13);
    guest_st16(obj + FX_TIMER, 0);
    guest_st8(obj + FX_ACTIVE, 0);
}

GUEST_FUNCTION(fighter05_fxa_0_init_hidden_11)
{
    const guest_addr obj = guest_arg32(0);
    guest_st8(obj + FX_ACTIVE, 0);
    guest_st8(obj + FX_LAYER, 11);
}

GUEST_FUNCTION(fighter05_fxa_0_follow_frame)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = owner_of(obj);
    uint8_t b = guest_ld8(owner + FX_CUE17);
    if (b == 0) {
        guest_st8(obj + FX_ACTIVE, 0);
        guest_st16(obj + FX_TIMER, 0);
        return;
    }
    guest_st8(obj + FX_ACTIVE, 1);
    copy_xyz(obj, owner);
    guest_st16(obj + FX_FACING, guest_ld16(owner + FX_FACING));
    for (guest_addr f : {(guest_addr)F05_DISPLAY_118, (guest_addr)FX_SCALE_X, (guest_addr)FX_SCALE_Y})
        guest_st32(obj + f, guest_ld32(owner + f));
    if (b & 0x80) {
        guest_st32(obj + FX_Y, guest_ld32(owner + FXO_FLOOR));
        b &= 0x7F;
    }
    if (b != guest_ld16(obj + FX_TIMER)) {
        const uint32_t sub = (uint32_t)(guest_ld8(obj + FX_SELECT2) + 1) & 0xFF;
        guest_call_cdecl(gfn::anim_set_at, {obj, FX_ANIM_SIMPLE, sub, b});
        guest_st16(obj + FX_TIMER, b);
    }
}

GUEST_FUNCTION(fighter05_fxa_0_follow_tag)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = owner_of(obj);
    if (guest_ld8(owner + F05_OWNER_FLOOR_CUE) == 0) {
        guest_st8(obj + FX_STATE, 2);
        return;
    }
    guest_st8(obj + FX_ACTIVE, 0);
    copy_xyz(obj, owner);
    const uint32_t c = guest_ld8(owner + FX_CUE_TAG) >> 6;
    if (c != 0) {
        guest_st8(obj + FX_ACTIVE, 1);
        set_anim(obj, 11 + c);
    }
}

GUEST_FUNCTION(fighter05_fxa_0_ride)
{
    const guest_addr obj = guest_arg32(0);
    if (guest_ld8(owner_of(obj) + FX_CUE17) != F05FX0_RIDE_CUE) {
        guest_st8(obj + FX_STATE, 2);
        guest_st8(obj + FX_ACTIVE, 0);
        return;
    }
    ride_on(obj);
}

GUEST_FUNCTION(fighter05_fxa_0_ride_entry2) { ride_on(guest_arg32(0)); }

GUEST_FUNCTION(fighter05_fxa_0_play_out)
{
    const guest_addr obj = guest_arg32(0);
    if (fx_anim_step(obj, false))
        guest_st8(obj + FX_STATE, 2);
}

GUEST_FUNCTION(fighter05_fxa_0_wait_owner)
{
    const guest_addr obj = guest_arg32(0);
    if (guest_ld8(owner_of(obj) + F05_OWNER_FLAG) != 1)
        return;
    guest_st8(obj + FX_SUBSTATE, (uint8_t)(guest_ld8(obj + FX_SUBSTATE) + 1));
    set_anim(obj, guest_ld8(obj + FX_SELECT2) != 0 ? 11 : 8);
}

GUEST_FUNCTION(fighter05_fxa_0_wait_launch)
{
    const guest_addr obj = guest_arg32(0);
    if (parent_ended(obj, 3))
        return;
    if ((guest_lock_add16(obj + FX_TIMER, 0xFFFF) & 0xFFFF) != 1)
        return;
    const guest_addr p = guest_ld32(obj + FX_PARENT);
    guest_lock_add8(obj + FX_SUBSTATE, 1);
    guest_st8(obj + FX_ACTIVE, 1);
    guest_st16(obj + FX_TIMER, F05FX0_FLIGHT);
    guest_stf32(obj + FX_ACC_X, 0.0f);
    guest_stf32(obj + FX_ACC_Y, 0.0f);
    const double share = f32(F05FX0_FLIGHT_SHARE);
    guest_stf32(obj + FX_VEL_X, (float)(((double)f32(p + FX_X) - f32(obj + FX_X)) * share));
    guest_stf32(obj + FX_VEL_Y, (float)(((double)f32(p + FX_Y) - f32(obj + FX_Y)) * share));
    set_anim(obj, 3);
}

GUEST_FUNCTION(fighter05_fxa_0_fly)
{
    const guest_addr obj = guest_arg32(0);
    if (parent_ended(obj, 3))
        return;
    if ((guest_lock_add16(obj + FX_TIMER, 0xFFFF) & 0xFFFF) == 1) {
        guest_lock_add8(obj + FX_SUBSTATE, 1);
        guest_st8(obj + FX_SELECT2, F05FX0_CIRCLE_START);
        return;
    }
    fx_motion_step(obj);
    guest_call_cdecl(gfn::anim_step, {obj});
}

GUEST_FUNCTION(fighter05_fxa_0_circle_a) { circle(F05FX0_CIRCLE_A, 3); }
GUEST_FUNCTION(fighter05_fxa_0_circle_b) { circle(F05FX0_CIRCLE_B, 1); }

// ---- Type 1 ----------------------------------------------------------------------------

GUEST_FUNCTION(fighter05_fxa_spawn_3)
{
    const guest_addr fighter = guest_arg32(0);
    for (uint8_t i = 0; i < 2; i++) {
        FxSpawn s;
        s.owner = fighter;
        s.list = FX_LIST_STILL;
        s.link = FX_LINK_HEAD;
        s.routine = gfn::fighter05_fxa_1_dispatch.addr;
        s.id = F05FX1_ID;
        s.select = i;
        fx_spawn(s);
    }
}

GUEST_FUNCTION(fighter05_fxa_1_dispatch) { guest_cpu()->eax = fx_dispatch_jump(guest_arg32(0), F05FX1_STATES); }

GUEST_FUNCTION(fighter05_fxa_1_init)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = owner_of(obj);
    guest_lock_add8(obj + FX_STATE, 1);
    guest_st8(obj + FX_ACTIVE, 1);
    fx_look_copy_layer(obj, owner);
    guest_st8(obj + FX_LAYER, guest_ld8(obj + FX_SELECT) != 0 ? 12 : 11);
    fx_dispatch_jump(obj, F05FX1_PLACES, FX_VARIANT);
    play_step(obj, false);
}

GUEST_FUNCTION(fighter05_fxa_1_place)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = owner_of(obj);
    const uint16_t facing = guest_ld16(owner + FX_FACING);
    const double offset = f32(facing == 0 ? F05FX1_OFFSET_BACK : F05FX1_OFFSET_FRONT);
    const guest_addr target = guest_ld32(owner + F05_OWNER_TARGET);
    guest_stf32(obj + FX_X, (float)((double)f32(target + FX_X) + offset));
    guest_st32(obj + FX_Y, guest_ld32(target + FX_Y));
    guest_st16(obj + FX_FACING, facing);
    set_anim(obj, 2u * (guest_ld8(obj + FX_SELECT) + 8u));
}

GUEST_FUNCTION(fighter05_fxa_1_play) { play_step(guest_arg32(0), true); }

GUEST_MODULE_LIST(title_effects_fighter05_fxa_functions, "title/effects/fighter05_fxa", TITLE_FIGHTER05_FXA_FUNCTIONS);
