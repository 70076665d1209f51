// Fighter 4's grabbing chain (effect type 1).
#include "runtime/core/guest_cpu.h"
#include "runtime/core/guest_mem.h"
#include "runtime/core/insn_helpers.h"
#include "title/core/entries/unassigned.h"
#include "title/effects/effect_frame.h"
#include "title/effects/fighter04_fxa.h"
#include "title/game/entries/common_effects.h"
#include "title/sound/entries/sound.h"

namespace {

constexpr uint16_t F04FX1_ID = 0x301;
constexpr float F04FX1_STEP = 53.333332f;
constexpr int32_t F04FX1_PARENT_GAP = 0x200000;
constexpr int32_t F04FX1_HOLD_GAP = 0x2000;
constexpr int32_t F04FX1_RETURN = 0x880000;
constexpr uint8_t F04FX1_HEAD_PRIORITY = 4;
constexpr uint8_t F04FX1_LINK_PRIORITY = 2;
constexpr uint8_t F04FX1_GRAB_SOUND = 73;
constexpr uint8_t F04FX1_GRAB_ATTACK = 35;
constexpr uint32_t F04FX1_SPARK_FLAGS = 0x89;

float f32(guest_addr a) { return guest_ldf32(a); }

// x of a fixed-point offset times the title's scale.
float fixed(int32_t k, guest_addr scale) { return (float)((double)k * (double)f32(scale)); }

void hand_position(guest_addr obj, guest_addr owner)
{
    const double hand = f32(F04FX1_HAND_X);
    const double x = f32(owner + FX_X);
    guest_stf32(obj + FX_X, (float)(guest_ld16(obj + FX_FACING) == 0 ? x - hand : x + hand));
    guest_stf32(obj + FX_Y, (float)((double)f32(owner + FX_Y) + f32(F04FX1_HAND_Y)));
}

void set_up(guest_addr obj, guest_addr owner, uint8_t priority, uint8_t anim, uint8_t sub)
{
    guest_st8(obj + FX_STATE, (uint8_t)(guest_ld8(obj + FX_STATE) + 1));
    fx_look_copy_layer(obj, owner);
    guest_st8(obj + FX_PRIORITY, priority);
    guest_call_cdecl(gfn::anim_fighter_set, {obj, anim, sub});
}

// The parent stands a fixed gap from the link, by the link's facing (the
// head, index 0 without its release bit, stands on it).
void place_parent_far(guest_addr obj)
{
    const guest_addr parent = guest_ld32(obj + FX_PARENT);
    int32_t k = guest_ld8(parent + FX_SELECT) != 0 ? F04FX1_PARENT_GAP : 0;
    if (guest_ld16(obj + FX_FACING) == 0)
        k = -k;
    guest_stf32(parent + FX_X, (float)((double)f32(obj + FX_X) + fixed(k, F04FX1_FIXED_SCALE)));
}

// The same with the hold gap, by the parent's own facing.
void place_parent_near(guest_addr obj)
{
    const guest_addr parent = guest_ld32(obj + FX_PARENT);
    int16_t k = guest_ld8(parent + FX_SELECT) != 0 ? (int16_t)F04FX1_HOLD_GAP : 0;
    if (guest_ld16(parent + FX_FACING) == 0)
        k = (int16_t)-k;
    guest_stf32(parent + FX_X, (float)((double)f32(obj + FX_X) + fixed(k, F04FX1_FIXED_SCALE_B)));
}

// The distance moves by the step's magnitude.
void travel(guest_addr obj, bool outward)
{
    const double step = f32(obj + FX_VEL_X);
    const bool positive = step > (double)f32(F04FX1_COMPARE);
    const double d = f32(obj + F04FX1_DISTANCE);
    guest_stf32(obj + F04FX1_DISTANCE, (float)(positive == outward ? d + step : d - step));
}

void grab(guest_addr obj, guest_addr fighter)
{
    GuestCpuState* const cpu = guest_cpu();
    const uint32_t ebx = cpu->ebx, edi = cpu->edi;
    cpu->ebx = obj;
    cpu->edi = fighter;
    guest_call(gfn::fighter04_fxa_1_grab, GUEST_CONV_REGISTER, {});
    cpu->ebx = ebx;
    cpu->edi = edi;
}

guest_addr opponent_of(guest_addr owner) { return guest_ld32(owner + F04_OWNER_OPPONENT); }

bool released(guest_addr obj) { return (guest_ld8(obj + FX_SELECT) & F04FX1_RELEASE) != 0; }

void set_release(guest_addr obj) { guest_st8(obj + FX_SELECT, (uint8_t)(guest_ld8(obj + FX_SELECT) | F04FX1_RELEASE)); }

} // namespace

GUEST_FUNCTION(fighter04_fxa_spawn_3)
{
    const guest_addr fighter = guest_arg32(0);
    FxSpawn s;
    s.owner = fighter;
    s.list = FX_LIST_STILL;
    s.routine = gfn::fighter04_fxa_1_dispatch.addr;
    s.id = F04FX1_ID;
    const guest_addr obj = fx_spawn(s);
    if (obj != 0)
        guest_st8(obj + FX_CHARACTER, guest_ld8(fighter + FX_CHARACTER));
}

GUEST_FUNCTION(fighter04_fxa_spawn_4)
{
    const guest_addr parent = guest_arg32(0);
    FxSpawn s;
    s.owner = guest_ld32(parent + FX_OWNER);
    s.list = FX_LIST_STILL;
    s.link = 3; // beside the parent
    s.reference = parent;
    s.routine = gfn::fighter04_fxa_1_dispatch.addr;
    s.id = F04FX1_ID;
    s.variant = 1;
    s.select = (uint8_t)(guest_ld8(parent + FX_SELECT) + 1);
    s.parent = parent;
    const guest_addr obj = fx_spawn(s);
    if (obj != 0)
        guest_st8(obj + FX_CHARACTER, guest_ld8(parent + FX_CHARACTER));
    guest_cpu()->eax = obj;
}

GUEST_FUNCTION(fighter04_fxa_1_dispatch)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = guest_ld32(obj + FX_OWNER);
    guest_st8(obj + FX_LAYER, guest_ld8(owner + FX_LAYER));
    fx_dispatch_call_with(obj, F04FX1_VARIANT_TABLE, FX_VARIANT, owner);
}

GUEST_FUNCTION(fighter04_fxa_1_state_a_dispatch)
{
    fx_dispatch_call_with(guest_arg32(0), F04FX1_STATES_A, FX_STATE, guest_arg32(1));
}

GUEST_FUNCTION(fighter04_fxa_1_state_b_dispatch)
{
    fx_dispatch_call_with(guest_arg32(0), F04FX1_STATES_B, FX_STATE, guest_arg32(1));
}

GUEST_FUNCTION(fighter04_fxa_1_substate_a_dispatch)
{
    fx_dispatch_call_with(guest_arg32(0), F04FX1_SUBSTATES_A, FX_SUBSTATE, guest_arg32(1));
}

GUEST_FUNCTION(fighter04_fxa_1_substate_b_dispatch)
{
    fx_dispatch_call_with(guest_arg32(0), F04FX1_SUBSTATES_B, FX_SUBSTATE, guest_arg32(1));
}

GUEST_FUNCTION(fighter04_fxa_1_head_init)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = guest_arg32(1);
    set_up(obj, owner, F04FX1_HEAD_PRIORITY, 15, 6);
    hand_position(obj, owner);
}

GUEST_FUNCTION(fighter04_fxa_1_link_init)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = guest_arg32(1);
    set_up(obj, owner, F04FX1_LINK_PRIORITY, 20, 3);
    guest_stf32(obj + FX_VEL_X, guest_ld16(obj + FX_FACING) == 0 ? -F04FX1_STEP : F04FX1_STEP);
    guest_stf32(obj + F04FX1_DISTANCE, 0.0f);
    hand_position(obj, owner);
}

GUEST_FUNCTION(fighter04_fxa_1_extend)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = guest_arg32(1);
    guest_stf32(obj + FX_X, (float)((double)f32(obj + FX_X) + f32(obj + FX_VEL_X)));
    travel(obj, true);
    // The second pass follows a jump back to the hand; it always ends.
    for (int pass = 0; pass < 2; pass++) {
        place_parent_far(obj);
        const float d = f32(obj + F04FX1_DISTANCE);
        if (d < f32(F04FX1_LIMIT))
            return;
        if (d == F04FX1_STEP) {
            guest_lock_add8(obj + FX_SUBSTATE, 1);
            return;
        }
        guest_stf32(obj + F04FX1_DISTANCE, F04FX1_STEP);
        const int32_t k = guest_ld16(obj + FX_FACING) == 0 ? -F04FX1_RETURN : F04FX1_RETURN;
        guest_stf32(obj + FX_X, (float)((double)f32(owner + FX_X) + fixed(k, F04FX1_FIXED_SCALE)));
    }
}

GUEST_FUNCTION(fighter04_fxa_1_hold)
{
    const guest_addr obj = guest_arg32(0);
    if (released(obj))
        guest_lock_add8(obj + FX_SUBSTATE, 1);
    place_parent_near(obj);
}

GUEST_FUNCTION(fighter04_fxa_1_retract)
{
    const guest_addr obj = guest_arg32(0);
    guest_stf32(obj + FX_X, (float)((double)f32(obj + FX_X) - f32(obj + FX_VEL_X)));
    travel(obj, false);
    if (f32(obj + F04FX1_DISTANCE) < f32(F04FX1_COMPARE)) {
        guest_st8(obj + FX_STATE, (uint8_t)(guest_ld8(obj + FX_STATE) + 1));
        guest_st8(obj + FX_ACTIVE, 0);
        guest_lock_or8(guest_ld32(obj + FX_PARENT) + FX_SELECT, F04FX1_RELEASE);
        return;
    }
    place_parent_near(obj);
}

GUEST_FUNCTION(fighter04_fxa_1_arrive)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = guest_arg32(1);
    const guest_addr opponent = opponent_of(owner);
    if (guest_ld8(opponent + F04_OPP_NO_CHAIN) == 0) {
        guest_st8(obj + FX_SUBSTATE, (uint8_t)(guest_ld8(obj + FX_SUBSTATE) + 1));
        if (guest_call_cdecl(gfn::fighter04_fxa_spawn_4, {obj}) != 0) {
            guest_call_cdecl(gfn::fighter_attach_effect, {obj, opponent});
            return;
        }
    }
    set_release(obj);
    guest_st8(obj + FX_SUBSTATE, 2);
    grab(obj, owner);
}

GUEST_FUNCTION(fighter04_fxa_1_arrive_b)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = guest_arg32(1);
    const guest_addr opponent = opponent_of(owner);
    const guest_addr linked = guest_ld32(opponent + F04_OPP_LINKED);
    if (guest_ld8(opponent + F04_OPP_NO_CHAIN) == 0 && guest_ld8(linked + FX_SUBSTATE) != 2) {
        guest_st8(obj + FX_SUBSTATE, (uint8_t)(guest_ld8(obj + FX_SUBSTATE) + 1));
        if (guest_call_cdecl(gfn::fighter04_fxa_spawn_4, {obj}) != 0)
            return;
    }
    set_release(obj);
    guest_st8(obj + FX_SUBSTATE, 3);
    grab(obj, owner);
}

GUEST_FUNCTION(fighter04_fxa_1_latch)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = guest_arg32(1);
    const guest_addr opponent = opponent_of(owner);
    if (guest_ld8(opponent + F04_OPP_NO_CHAIN) != 0 || released(obj))
        guest_lock_add8(obj + FX_SUBSTATE, 1);
    else if (guest_ld8(owner + F04_OWNER_GRAB_FLAG) == 0)
        guest_call_cdecl(gfn::fighter_attach_effect, {obj, opponent});
}

GUEST_FUNCTION(fighter04_fxa_1_release)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = guest_arg32(1);
    if (guest_ld8(obj + FX_SELECT) == 0)
        return;
    guest_lock_add8(obj + FX_STATE, 1);
    guest_st8(owner + FX_PHASE, 2);
}

GUEST_FUNCTION(fighter04_fxa_1_grab)
{
    GuestCpuState* const cpu = guest_cpu();
    const guest_addr obj = cpu->ebx;
    const guest_addr fighter = cpu->edi;
    guest_call_cdecl(gfn::sound_play_at_object, {obj, F04FX1_GRAB_SOUND});
    guest_st8(fighter + F04_OWNER_GRAB_FLAG, 0xFF);
    const guest_addr opponent = opponent_of(fighter);
    guest_st32(opponent + F04_OPP_HOLDER, fighter);
    guest_st8(opponent + F04_OPP_THROWN, 1);
    guest_st8(opponent + F04_OPP_GROUND, 2);
    guest_st8(opponent + F04_OPP_ATTACK, F04FX1_GRAB_ATTACK);
    // The spark's place on the guest stack: {opponent x, object y, 0}.
    cpu->esp -= 12;
    const guest_addr at = cpu->esp;
    guest_st32(at, guest_ld32(opponent + FX_X));
    guest_st32(at + 4, guest_ld32(obj + FX_Y));
    guest_st32(at + 8, 0);
    guest_call_cdecl(gfn::effect_spawn_limited, {opponent, at, 1, F04FX1_SPARK_FLAGS});
    cpu->esp += 12;
}

GUEST_MODULE_LIST(title_effects_fighter04_fxa_chain_functions, "title/effects/fighter04_fxa_chain",
                  TITLE_FIGHTER04_FXA_CHAIN_FUNCTIONS);
