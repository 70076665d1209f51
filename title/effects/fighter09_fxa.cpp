// Fighter 9's effects. Type 0 is the screen pin: it holds a point fixed to
// the camera in x, plays a fighter-style animation there and carries the
// fighter to it every frame until a frame of its own animation releases the
// fighter (who keeps the pin's facing and stands still). Type 1 is the
// drifting spark: a short animation moving in a straight line with a
// velocity taken from whatever threw it.
#include "runtime/core/guest_cpu.h"
#include "runtime/core/guest_mem.h"
#include "runtime/core/insn_helpers.h"
#include "title/effects/effect_frame.h"
#include "title/effects/entries/visual_01_12.h"

#define FIGHTER09_FXA_FUNCTIONS(FN)     \
    FN(fighter09_fxa_spawn_1, CDECL, 2) \
    FN(fighter09_fxa_0_dispatch, CDECL, 1) \
    FN(fighter09_fxa_0_start, CDECL, 1) \
    FN(fighter09_fxa_0_run, CDECL, 1)   \
    FN(fighter09_fxa_0_finish, CDECL, 1) \
    FN(fighter09_fxa_spawn_2, CDECL, 2) \
    FN(fighter09_fxa_1_dispatch, CDECL, 1) \
    FN(fighter09_fxa_1_start, CDECL, 1) \
    FN(fighter09_fxa_1_run, CDECL, 1)
FIGHTER09_FXA_FUNCTIONS(GUEST_DECLARE)

namespace {

// Title data and scene values.
constexpr guest_addr F09_PIN_STATES = 0x2F02D4;
constexpr guest_addr F09_SPARK_STATES = 0x2F02E4;
constexpr guest_addr F09_POINTS = 0x2CFDD8; // 12-byte rows: f32 x (camera-relative), f32 y
constexpr guest_addr F09_SPARK_SCALE = 0x2C7BC4;
constexpr guest_addr F09_CAMERA_X = 0x5C9E4C;

constexpr uint16_t F09_ID_PIN = 0x0800;
constexpr uint16_t F09_ID_SPARK = 0x0801;
constexpr uint8_t F09_PIN_LAYER = 7;
constexpr uint8_t F09_PIN_ANIM = 21;
constexpr uint8_t F09_PIN_SUB = 45;
constexpr uint8_t F09_OWNER_SUPER_STATE = 29;
constexpr uint8_t F09_STATE_DONE = 3;

// Fields.
constexpr guest_addr F09_PIN_X = FX_VEL_X; // the pinned point lives in the velocity words
constexpr guest_addr F09_PIN_Y = FX_VEL_Y;
constexpr guest_addr F09_ROW = FX_STRENGTH; // the pin's row of the point table
constexpr guest_addr F09_OWNER_MODE = 0x05;
constexpr guest_addr F09_OWNER_STATE = 0x1E4;
constexpr guest_addr F09_OWNER_TURN = 0x1E6;
constexpr guest_addr F09_OWNER_RELEASED = 0x2C5;

void done(guest_addr obj)
{
    guest_st8(obj + FX_ACTIVE, 0);
    guest_st8(obj + FX_STATE, F09_STATE_DONE);
}

guest_addr spawn(guest_addr owner, uint8_t variant, guest_addr routine, uint16_t id)
{
    FxSpawn s;
    s.owner = owner;
    s.list = FX_LIST_STILL;
    s.link = FX_LINK_HEAD;
    s.routine = routine;
    s.id = id;
    s.variant = variant;
    return fx_spawn(s);
}

// A float times a float, rounded once to a float.
float mul(float a, float b) { return (float)((double)a * (double)b); }

void add_f(guest_addr field, double by) { guest_stf32(field, (float)((double)guest_ldf32(field) + by)); }

} // namespace

// ---- Type 0: the screen pin --------------------------------------------------------

GUEST_FUNCTION(fighter09_fxa_spawn_1)
{
    const guest_addr owner = guest_arg32(0);
    const uint8_t variant = (uint8_t)guest_arg32(1);
    guest_cpu()->eax = spawn(owner, variant, gfn::fighter09_fxa_0_dispatch.addr, F09_ID_PIN);
}

GUEST_FUNCTION(fighter09_fxa_0_dispatch)
{
    const guest_addr obj = guest_arg32(0);
    guest_cpu()->eax = fx_dispatch_jump(obj, F09_PIN_STATES);
}

GUEST_FUNCTION(fighter09_fxa_0_start)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = guest_ld32(obj + FX_OWNER);
    fx_next_state(obj);
    const uint8_t row = guest_ld8(obj + F09_ROW);
    fx_look_copy(obj, owner);
    guest_st8(obj + F09_ROW, row); // the look copy took the owner's
    guest_st8(obj + FX_LAYER, F09_PIN_LAYER);
    const guest_addr point = F09_POINTS + 12u * row;
    guest_st32(obj + F09_PIN_X, guest_ld32(point));
    guest_st32(obj + F09_PIN_Y, guest_ld32(point + 4));
    guest_st16(obj + FX_FACING, guest_ld16(owner + FX_FACING));
    fx_anim_start(obj, true, F09_PIN_ANIM, F09_PIN_SUB);
    guest_call_cdecl(gfn::fighter09_fxa_0_run, {obj});
}

GUEST_FUNCTION(fighter09_fxa_0_run)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = guest_ld32(obj + FX_OWNER);
    if (guest_ld8(obj + FX_VARIANT) != 0 &&
        (guest_ld8(owner + F09_OWNER_MODE) != 0 || guest_ld8(owner + F09_OWNER_STATE) != F09_OWNER_SUPER_STATE)) {
        done(obj);
        return;
    }
    const float x = (float)((double)guest_ldf32(obj + F09_PIN_X) + (double)guest_ldf32(F09_CAMERA_X));
    const float y = guest_ldf32(obj + F09_PIN_Y);
    guest_stf32(obj + FX_X, x);
    guest_stf32(obj + FX_Y, y);
    guest_stf32(owner + FX_X, x);
    guest_stf32(owner + FX_Y, y);
    if (fx_anim_step(obj, true)) {
        done(obj);
        return;
    }
    if (guest_ld8(obj + FX_CUE_TAG) == 0)
        return;
    // The release: the fighter stands where it was carried, facing as the pin.
    guest_st8(obj + FX_CUE_TAG, 0);
    guest_lock_add8(obj + FX_STATE, 1);
    guest_st8(owner + F09_OWNER_RELEASED, 1);
    const uint16_t facing = guest_ld16(obj + FX_FACING);
    guest_st16(owner + FX_FACING, facing);
    guest_st8(owner + F09_OWNER_TURN, (uint8_t)facing);
    for (guest_addr f : {FX_VEL_X, FX_VEL_Y, FX_ACC_X, FX_ACC_Y})
        guest_st32(owner + f, 0);
}

GUEST_FUNCTION(fighter09_fxa_0_finish)
{
    const guest_addr obj = guest_arg32(0);
    if (fx_anim_step(obj, true))
        done(obj);
}

// ---- Type 1: drifting sparks ----------------------------------------------------------

GUEST_FUNCTION(fighter09_fxa_spawn_2)
{
    const guest_addr owner = guest_arg32(0);
    const uint8_t variant = (uint8_t)guest_arg32(1);
    guest_cpu()->eax = spawn(owner, variant, gfn::fighter09_fxa_1_dispatch.addr, F09_ID_SPARK);
}

GUEST_FUNCTION(fighter09_fxa_1_dispatch)
{
    const guest_addr obj = guest_arg32(0);
    guest_cpu()->eax = fx_dispatch_jump(obj, F09_SPARK_STATES);
}

GUEST_FUNCTION(fighter09_fxa_1_start)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = guest_ld32(obj + FX_OWNER);
    fx_next_state(obj);
    fx_look_copy_layer(obj, owner);
    for (guest_addr i = 0; i < 3; i++)
        guest_st32(obj + FX_X + 4 * i, guest_ld32(owner + FX_X + 4 * i));
    const uint32_t r = guest_call_cdecl(gfn::rng_rand_int);
    const float step_y = guest_ldf32(FX_STEP_Y);
    if (guest_ld8(obj + FX_VARIANT) == 0) {
        // A trail spark: a scaled copy of the thrower's velocity, jittered in y.
        add_f(obj + FX_Y, (double)((int32_t)(r & 0x1F) - 16) * step_y);
        guest_stf32(obj + FX_ACC_X, 0.0f);
        const float scale = guest_ldf32(F09_SPARK_SCALE);
        guest_stf32(obj + FX_VEL_X, mul(guest_ldf32(owner + FX_VEL_X), scale));
        guest_stf32(obj + FX_VEL_Y, mul(guest_ldf32(owner + FX_VEL_Y), scale));
    } else {
        // A thrown spark: displaced up and ahead, drifting against the thrower.
        guest_st8(obj + FX_LAYER, 0);
        add_f(obj + FX_Y, (double)((r & 0x3F) + 24) * step_y);
        const uint32_t r2 = guest_call_cdecl(gfn::rng_rand_int);
        add_f(obj + FX_X, (double)(r2 & 0x1F) * guest_ldf32(FX_STEP_X));
        guest_stf32(obj + FX_ACC_X, 0.0f);
        guest_stf32(obj + FX_VEL_X, -guest_ldf32(owner + FX_VEL_X));
        guest_stf32(obj + FX_VEL_Y, -guest_ldf32(owner + FX_VEL_Y));
    }
    guest_stf32(obj + FX_ACC_Y, 0.0f);
    fx_anim_start(obj, false, FX_ANIM_SIMPLE, (fx_frame_counter() & 1u) != 0 ? 0 : 1);
    guest_call_cdecl(gfn::fighter09_fxa_1_run, {obj});
}

GUEST_FUNCTION(fighter09_fxa_1_run)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = guest_ld32(obj + FX_OWNER);
    guest_st8(obj + FX_COLOUR, guest_ld8(owner + FX_COLOUR));
    fx_motion_step(obj);
    if (fx_anim_step(obj, false))
        done(obj);
}

GUEST_MODULE_LIST(title_effects_fighter09_fxa_functions, "title/effects/fighter09_fxa", FIGHTER09_FXA_FUNCTIONS);
