// Fighter 12's effect type 1: an unseen leader that lays a chain of nine
// links along its path, waits for the move to go on, then flies off under
// acceleration throwing sparks until it leaves the view; each link shows the
// frame that the leader's flown distance past its own threshold names. A
// third variant plays one animation beside the fighter. The state-0 routine
// and the leader's init belong to the next fighter's effects and are
// reached by their entries.
#include "runtime/core/guest_cpu.h"
#include "runtime/core/guest_mem.h"
#include "runtime/core/insn_helpers.h"
#include "title/core/x87_math.h"
#include "title/effects/effect_frame.h"
#include "title/effects/entries/visual_01_12.h"
#include "title/game/entries/common_effects.h"
#include "title/sound/entries/sound.h"

#define FIGHTER12_FXA_1_FUNCTIONS(FN)          \
    FN(fighter12_fxa_spawn_5, CDECL, 3)        \
    FN(fighter12_fxa_1_dispatch, CDECL, 1)     \
    FN(fighter12_fxa_1_run, CDECL, 2)          \
    FN(fighter12_fxa_1_chain_init, CDECL, 2)   \
    FN(fighter12_fxa_1_single_init, CDECL, 2)  \
    FN(fighter12_fxa_1_leader_run, CDECL, 2)   \
    FN(fighter12_fxa_1_leader_wait, CDECL, 2)  \
    FN(fighter12_fxa_1_leader_fly, CDECL, 2)   \
    FN(fighter12_fxa_1_chain_run, CDECL, 2)    \
    FN(fighter12_fxa_1_single_run, CDECL, 2)
FIGHTER12_FXA_1_FUNCTIONS(GUEST_DECLARE)

namespace {

// Title data and scene values.
constexpr guest_addr F12L_STATES = 0x2F0798;
constexpr guest_addr F12L_RUNS = 0x2F07C0;
constexpr guest_addr F12L_LEADER_STEPS = 0x2F07B4;
constexpr guest_addr F12L_ZERO = 0x2C7B70; // the sign threshold
constexpr guest_addr F12L_SCALE_X = 0x2CFD8C;
constexpr guest_addr F12L_SCALE_Y = 0x2CFD00;
constexpr guest_addr F12L_SINGLE_SCALE_X = 0x2CFCFC;
constexpr guest_addr F12L_SINGLE_Y = 0x2CFE1C;
constexpr guest_addr F12L_FRAME_SCALE = 0x2CB718;
constexpr guest_addr F12L_FRAME_MAX = 0x2C8190;
constexpr guest_addr F12L_MATCH_PHASE = 0x5F8EC0;

constexpr uint16_t F12L_ID = 0x0B01;
constexpr uint8_t F12L_LINK_PRIORITY = 4;
constexpr uint16_t F12L_FLY_COUNT = 32;
constexpr uint8_t F12L_SPARKS = 1;
constexpr uint32_t F12L_SPARK_KINDS = 0x89;
constexpr uint8_t F12L_SOUND = 0x49;
constexpr int32_t F12L_SINGLE_OFFSET = 8192;

// Fields.
constexpr guest_addr F12L_DISTANCE = 0x88; // f32: leader's distance flown; a link's threshold
constexpr guest_addr F12L_INDEX = FX_SELECT;
constexpr guest_addr F12L_OWNER_PHASE = 0x07;

float ldf(guest_addr a) { return guest_ldf32(a); }

} // namespace

GUEST_FUNCTION(fighter12_fxa_spawn_5)
{
    const guest_addr owner = guest_arg32(0);
    FxSpawn s;
    s.owner = owner;
    s.list = FX_LIST_STILL;
    s.link = FX_LINK_TAIL;
    s.routine = gfn::fighter12_fxa_1_dispatch.addr;
    s.id = F12L_ID;
    s.variant = (uint8_t)guest_arg32(1);
    s.select = (uint8_t)guest_arg32(2);
    const guest_addr obj = fx_spawn(s);
    if (obj != 0) {
        guest_st8(obj + FX_CHARACTER, guest_ld8(owner + FX_CHARACTER));
        guest_st8(obj + FX_ACTIVE, 0);
    }
    guest_cpu()->eax = obj;
}

GUEST_FUNCTION(fighter12_fxa_1_dispatch)
{
    const guest_addr obj = guest_arg32(0);
    guest_cpu()->eax = fx_dispatch_call(obj, F12L_STATES);
}

GUEST_FUNCTION(fighter12_fxa_1_run)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = guest_arg32(1);
    fx_dispatch_call_with(obj, F12L_RUNS, FX_VARIANT, owner);
}

GUEST_FUNCTION(fighter12_fxa_1_chain_init)
{
    const guest_addr obj = guest_arg32(0);
    const uint32_t k = guest_ld8(obj + F12L_INDEX);
    const guest_addr leader = guest_ld32(obj + FX_PARENT);
    guest_st8(obj + FX_ACTIVE, 0);
    guest_st8(obj + FX_PRIORITY, F12L_LINK_PRIORITY);
    // Link k stands k steps along the leader's path, each lower than the last.
    int32_t t = (int32_t)(k << 22);
    if (guest_ld16(obj + FX_FACING) == 0)
        t = -t;
    const double sx = ldf(F12L_SCALE_X);
    guest_stf32(obj + FX_X, (float)((double)ldf(leader + FX_X) + (double)t * sx));
    const int32_t dy = 2048 - (int32_t)(int16_t)(uint16_t)(k << 11);
    guest_stf32(obj + FX_Y, (float)((double)ldf(leader + FX_Y) + (double)dy * ldf(F12L_SCALE_Y)));
    const uint32_t m = k == 0 ? 0 : k - 1;
    guest_stf32(obj + F12L_DISTANCE, (float)((double)(int32_t)(m << 22) * sx));
    guest_st16(obj + FX_TIMER, 0);
    fx_anim_start(obj, true, FX_ANIM_FIGHTER, 0);
}

GUEST_FUNCTION(fighter12_fxa_1_single_init)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = guest_arg32(1);
    guest_st8(obj + FX_PRIORITY, 0xFE);
    guest_st8(obj + FX_ACTIVE, 1);
    const int32_t d = guest_ld16(obj + FX_FACING) != 0 ? F12L_SINGLE_OFFSET : -F12L_SINGLE_OFFSET;
    guest_stf32(obj + FX_X, (float)((double)ldf(owner + FX_X) + (double)d * ldf(F12L_SINGLE_SCALE_X)));
    guest_stf32(obj + FX_Y, (float)((double)ldf(owner + FX_Y) + (double)ldf(F12L_SINGLE_Y)));
    fx_anim_start(obj, true, FX_ANIM_FIGHTER, 1);
}

GUEST_FUNCTION(fighter12_fxa_1_leader_run)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = guest_arg32(1);
    guest_st8(obj + FX_ACTIVE, 0); // never drawn
    fx_dispatch_call_with(obj, F12L_LEADER_STEPS, FX_SUBSTATE, owner);
}

GUEST_FUNCTION(fighter12_fxa_1_leader_wait)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = guest_arg32(1);
    if (guest_ld8(F12L_MATCH_PHASE) > 2 || guest_ld8(owner + F12L_OWNER_PHASE) > 2) {
        guest_lock_add8(obj + FX_SUBSTATE, 1);
        guest_st16(obj + FX_TIMER, F12L_FLY_COUNT);
    }
}

GUEST_FUNCTION(fighter12_fxa_1_leader_fly)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = guest_arg32(1);
    const double zero = ldf(F12L_ZERO);
    double d = ldf(obj + FX_VEL_X);
    if (d < zero)
        d = -d;
    guest_stf32(obj + F12L_DISTANCE, (float)((double)ldf(obj + F12L_DISTANCE) + d));
    fx_motion_step(obj);
    const double x = ldf(obj + FX_X);
    // Inside until beyond the view edge it flies to; a NaN stays inside.
    bool inside;
    if (guest_ld16(obj + FX_FACING) != 0)
        inside = !((double)ldf(FX_CAMERA_RIGHT) - x < zero);
    else
        inside = !((double)ldf(FX_CAMERA_LEFT) - x > zero);
    if (!inside) {
        guest_lock_add8(obj + FX_STATE, 1);
        return;
    }
    if ((fx_frame_counter() & 3u) != 0)
        return;
    guest_call_cdecl(gfn::effect_spawn_limited, {owner, obj + FX_X, F12L_SPARKS, F12L_SPARK_KINDS});
    guest_call_cdecl(gfn::sound_play_at_object, {obj, F12L_SOUND});
}

GUEST_FUNCTION(fighter12_fxa_1_chain_run)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr leader = guest_ld32(obj + FX_PARENT);
    guest_st8(obj + FX_ACTIVE, 0);
    if (guest_ld8(leader + FX_STATE) >= 2) {
        guest_lock_add8(obj + FX_STATE, 1);
        return;
    }
    const double zero = ldf(F12L_ZERO);
    const double g = (double)ldf(leader + F12L_DISTANCE) - (double)ldf(obj + F12L_DISTANCE);
    if (!(g > zero)) {
        guest_st8(obj + FX_ACTIVE, 1); // stands on its current frame
        return;
    }
    double f = g * ldf(F12L_FRAME_SCALE);
    if (f < zero) {
        f = zero;
    } else if (f > (double)ldf(F12L_FRAME_MAX)) {
        guest_lock_add8(obj + FX_STATE, 1);
        return;
    }
    const int32_t n = title_x87_trunc32(f);
    guest_call_cdecl(gfn::anim_fighter_set_at, {obj, FX_ANIM_FIGHTER, 0, (uint32_t)n});
    guest_st8(obj + FX_ACTIVE, 1);
}

GUEST_FUNCTION(fighter12_fxa_1_single_run)
{
    const guest_addr obj = guest_arg32(0);
    if (fx_anim_step(obj, true))
        guest_lock_add8(obj + FX_STATE, 1);
}

GUEST_MODULE_LIST(title_effects_fighter12_fxa_1_functions, "title/effects/fighter12_fxa_1", FIGHTER12_FXA_1_FUNCTIONS);
