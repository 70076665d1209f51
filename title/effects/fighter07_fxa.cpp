// Fighter 7's visual effects. Type 0 is the match-long follower that sits
// at the anchor the fighter's frame names and drops blinking after-images of
// itself; type 1 is one object with nine variants (marks, a thrown piece
// that bounces and lands, an overhead mark, pieces stuck to fighter 7's
// attack objects), each variant a set-up and a frame routine picked from
// title tables, the frame routines calling (object, owner).
#include "runtime/core/guest_cpu.h"
#include "runtime/core/guest_mem.h"
#include "runtime/core/insn_helpers.h"
#include "title/effects/effect_frame.h"
#include "title/effects/entries/visual_01_12.h"

#define FIGHTER07_FXA_FUNCTIONS(FN)                        \
    FN(fighter07_fxa_spawn_1, CDECL, 2)                    \
    FN(fighter07_fxa_spawn_2, REGISTER, 1) /* eax source */ \
    FN(fighter07_fxa_0_dispatch, CDECL, 1)                 \
    FN(fighter07_fxa_0_start, CDECL, 1)                    \
    FN(fighter07_fxa_0_run, CDECL, 1)                      \
    FN(fighter07_fxa_spawn_3, CDECL, 2)                    \
    FN(fighter07_fxa_spawn_4, REGISTER, 1) /* eax source */ \
    FN(fighter07_fxa_spawn_5, CDECL, 2)                    \
    FN(fighter07_fxa_1_dispatch, CDECL, 1)                 \
    FN(fighter07_fxa_1_start, CDECL, 1)                    \
    FN(fighter07_fxa_1_run, CDECL, 1)                      \
    FN(fighter07_fxa_1_offset_init, CDECL, 2)              \
    FN(fighter07_fxa_1_sub3_init, CDECL, 1)                \
    FN(fighter07_fxa_1_front_init, CDECL, 2)               \
    FN(fighter07_fxa_1_toss_init, CDECL, 2)                \
    FN(fighter07_fxa_1_sub6_init, CDECL, 1)                \
    FN(fighter07_fxa_1_turned_init, CDECL, 1)              \
    FN(fighter07_fxa_1_overhead_init, CDECL, 2)            \
    FN(fighter07_fxa_1_sub8_init, CDECL, 1)                \
    FN(fighter07_fxa_1_play_once, CDECL, 1)                \
    FN(fighter07_fxa_1_hold, CDECL, 2)                     \
    FN(fighter07_fxa_1_rise, CDECL, 1)                     \
    FN(fighter07_fxa_1_bounce, CDECL, 2)                   \
    FN(fighter07_fxa_1_land, CDECL, 2)                     \
    FN(fighter07_fxa_1_follow_point_a, CDECL, 1)           \
    FN(fighter07_fxa_1_follow_point_b, CDECL, 2)           \
    FN(fighter07_fxa_1_overhead_run, CDECL, 2)             \
    FN(fighter07_fxa_1_substate_dispatch, CDECL, 2)        \
    FN(fighter07_fxa_1_substate_dispatch_anim19, CDECL, 2) \
    FN(fighter07_fxa_1_fall_splash, CDECL, 2)
FIGHTER07_FXA_FUNCTIONS(GUEST_DECLARE)

namespace {

// Title data.
constexpr guest_addr F07_STATES_0 = 0x2F0204;
constexpr guest_addr F07_ANCHORS = 0x2F0190; // {s16 x, s16 y} per anchor index
constexpr guest_addr F07_STATES_1 = 0x2F0214;
constexpr guest_addr F07_SETUPS = 0x2F0224;
constexpr guest_addr F07_FRAMES = 0x2F0264;
constexpr guest_addr F07_TURN_INDEX = 0x2F0248; // u8 by the source's +0x22
constexpr guest_addr F07_TURN_PARAM = 0x2F0258; // u16
constexpr guest_addr F07_SUBSTATES = 0x2F0288;
constexpr guest_addr F07_SUBSTATES_19 = 0x2F0294;
constexpr guest_addr F07_OFFSET_X = 0x2CFDBC;
constexpr guest_addr F07_OFFSET_Y_VARIANT = 0x2CDFD4;
constexpr guest_addr F07_OFFSET_Y_0 = 0x2CFDB8;
constexpr guest_addr F07_FRONT_X = 0x2CDFDC;
constexpr guest_addr F07_FRONT_Y = 0x2CFDC0;
constexpr guest_addr F07_TOSS_Y = 0x2CFDC8;
constexpr guest_addr F07_TOSS_X_FACING_0 = 0x2CFD80;
constexpr guest_addr F07_TOSS_X_FACING_1 = 0x2CFDC4;
constexpr guest_addr F07_OVERHEAD_Y = 0x2CFDCC;
constexpr guest_addr F07_HOLD_X_1 = 0x2C7B70; // also the rise's turn-over speed
constexpr guest_addr F07_HOLD_Y_1 = 0x2CDDF4;
constexpr guest_addr F07_HOLD_X = 0x2CFDD0;
constexpr guest_addr F07_HOLD_Y = 0x2CFD38;
constexpr guest_addr F07_SPLASH_HEIGHT = 0x2CDE98;
constexpr guest_addr F07_SHIFT_FACING_0 = 0x2CFD10;
constexpr guest_addr F07_SHIFT_FACING_1 = 0x2CFDD4;

constexpr uint16_t F07_ID_FOLLOWER = 0x0600;
constexpr uint16_t F07_ID_PIECE = 0x0601;
constexpr uint8_t F07_PIECE_LAYER = 8;
constexpr uint8_t F07_SPLASH_VARIANT = 3;
constexpr uint8_t F07_AFTERIMAGE_VARIANT = 1;
constexpr uint8_t F07_LAUNCH_EVENT = 3;
constexpr uint8_t F07_SHIFT_THROW = 5;
constexpr uint8_t F07_ANIM_CARRY = 19;

// Record fields this type uses beyond the shared view.
constexpr guest_addr F07_TURN_PARAM_FIELD = 0x48; // u32, read by the draw pass
constexpr guest_addr F07_SOURCE_POINT_A = 0x98;   // 3 floats
constexpr guest_addr F07_SOURCE_POINT_B = 0xA4;   // 3 floats
constexpr guest_addr F07_SOURCE_HAS_A = 0xB2;     // u8
constexpr guest_addr F07_OWNER_THROW_ID = 0x20B;  // u8

float ldf(guest_addr a) { return guest_ldf32(a); }

// A float field plus a float, summed wide and stored as a float.
void add_f(guest_addr field, double by) { guest_stf32(field, (float)((double)guest_ldf32(field) + by)); }

void copy_pos(guest_addr to, guest_addr from)
{
    for (guest_addr i = 0; i < 3; i++)
        guest_st32(to + FX_X + 4 * i, guest_ld32(from + 4 * i));
}

bool facing(guest_addr rec) { return guest_ld16(rec + FX_FACING) != 0; }

void anim_start(guest_addr obj, uint8_t sub) { fx_anim_start(obj, false, FX_ANIM_SIMPLE, sub); }

// The frame routines end a piece by counting its state on (to 2), hidden.
void piece_end(guest_addr obj)
{
    guest_lock_add8(obj + FX_STATE, 1);
    guest_st8(obj + FX_ACTIVE, 0);
}

void sub_next(guest_addr obj) { guest_lock_add8(obj + FX_SUBSTATE, 1); }

// Spawners that place the new object beside a source and take its owner
// and position.
guest_addr spawn_from_source(guest_addr source, uint8_t variant, uint16_t id, uint8_t link)
{
    FxSpawn s;
    s.owner = guest_ld32(source + FX_OWNER);
    s.list = FX_LIST_STILL;
    s.link = link;
    s.reference = link == FX_LINK_BESIDE ? source : 0;
    s.routine = id == F07_ID_FOLLOWER ? gfn::fighter07_fxa_0_dispatch.addr : gfn::fighter07_fxa_1_dispatch.addr;
    s.id = id;
    s.variant = variant;
    const guest_addr obj = fx_spawn(s);
    if (obj == 0)
        return 0;
    guest_st32(obj + FX_PARENT, source);
    copy_pos(obj, source + FX_X);
    return obj;
}

} // namespace

// ---- Type 0: the follower and its after-images ------------------------------------

GUEST_FUNCTION(fighter07_fxa_spawn_1)
{
    const guest_addr owner = guest_arg32(0);
    const uint8_t variant = (uint8_t)guest_arg32(1);
    FxSpawn s;
    s.owner = owner;
    s.list = FX_LIST_STILL;
    s.link = FX_LINK_HEAD;
    s.routine = gfn::fighter07_fxa_0_dispatch.addr;
    s.id = F07_ID_FOLLOWER;
    s.variant = variant;
    guest_cpu()->eax = fx_spawn(s);
}

GUEST_FUNCTION(fighter07_fxa_spawn_2)
{
    const guest_addr source = guest_cpu()->eax;
    const uint8_t variant = (uint8_t)guest_arg32(0);
    guest_cpu()->eax = spawn_from_source(source, variant, F07_ID_FOLLOWER, FX_LINK_BESIDE);
}

GUEST_FUNCTION(fighter07_fxa_0_dispatch)
{
    const guest_addr obj = guest_arg32(0);
    guest_cpu()->eax = fx_dispatch_jump(obj, F07_STATES_0);
}

GUEST_FUNCTION(fighter07_fxa_0_start)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = guest_ld32(obj + FX_OWNER);
    fx_next_state(obj);
    fx_look_copy_layer(obj, owner);
    guest_st16(obj + FX_TIMER, 0);
    const uint8_t sub = guest_ld8(obj + FX_VARIANT) != 0 ? 1 : 0;
    guest_st8(obj + FX_ANIM_WORD, sub);
    guest_st8(obj + FX_PRIORITY, 0xFF);
    anim_start(obj, sub);
    guest_call_cdecl(gfn::fighter07_fxa_0_run, {obj});
}

GUEST_FUNCTION(fighter07_fxa_0_run)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = guest_ld32(obj + FX_OWNER);
    guest_st8(obj + FX_ACTIVE, 0);
    guest_st8(obj + FX_LAYER, guest_ld8(owner + FX_LAYER));
    if (guest_ld8(obj + FX_VARIANT) != 0) {
        // An after-image: blinks in place until its animation ends.
        if (fx_anim_step(obj, false)) {
            guest_lock_add8(obj + FX_STATE, 1);
            return;
        }
        fx_blink(obj);
        return;
    }
    copy_pos(obj, owner + FX_X);
    const uint8_t anchor = guest_ld8(owner + FX_CUE17);
    if (guest_ld8(owner + FX_ACTIVE) == 0 || anchor == 0)
        return;
    const guest_addr entry = F07_ANCHORS + 4u * anchor;
    double dx = (double)(int16_t)guest_ld16(entry) * ldf(FX_STEP_X);
    if (!facing(owner))
        dx = -dx;
    add_f(obj + FX_X, dx);
    add_f(obj + FX_Y, (double)(int16_t)guest_ld16(entry + 2) * ldf(FX_STEP_Y));
    guest_lock_add16(obj + FX_TIMER, 0xFFFF);
    if ((int16_t)guest_ld16(obj + FX_TIMER) < 0) {
        guest_st16(obj + FX_TIMER, 3);
        guest_cpu()->eax = obj;
        guest_call(gfn::fighter07_fxa_spawn_2, GUEST_CONV_REGISTER, {F07_AFTERIMAGE_VARIANT});
    }
    fx_anim_step(obj, false); // the follower's animation loops
    fx_blink(obj);
}

// ---- Type 1: frame, spawners and set-ups ---------------------------------------------

GUEST_FUNCTION(fighter07_fxa_spawn_3)
{
    const guest_addr owner = guest_arg32(0);
    const uint8_t variant = (uint8_t)guest_arg32(1);
    FxSpawn s;
    s.owner = owner;
    s.list = FX_LIST_STILL;
    s.link = FX_LINK_HEAD;
    s.routine = gfn::fighter07_fxa_1_dispatch.addr;
    s.id = F07_ID_PIECE;
    s.variant = variant;
    const guest_addr obj = fx_spawn(s);
    if (obj != 0)
        guest_st16(obj + FX_SAVED_WORD, guest_ld16(owner + FX_ANIM_WORD));
    guest_cpu()->eax = obj;
}

GUEST_FUNCTION(fighter07_fxa_spawn_4)
{
    const guest_addr source = guest_cpu()->eax;
    const uint8_t variant = (uint8_t)guest_arg32(0);
    guest_cpu()->eax = spawn_from_source(source, variant, F07_ID_PIECE, FX_LINK_BESIDE);
}

GUEST_FUNCTION(fighter07_fxa_spawn_5)
{
    const guest_addr source = guest_arg32(0);
    const uint8_t variant = (uint8_t)guest_arg32(1);
    guest_cpu()->eax = spawn_from_source(source, variant, F07_ID_PIECE, FX_LINK_TAIL);
}

GUEST_FUNCTION(fighter07_fxa_1_dispatch)
{
    const guest_addr obj = guest_arg32(0);
    guest_cpu()->eax = fx_dispatch_jump(obj, F07_STATES_1);
}

GUEST_FUNCTION(fighter07_fxa_1_start)
{
    const guest_addr obj = guest_arg32(0);
    fx_next_state(obj);
    fx_look_copy_layer(obj, guest_ld32(obj + FX_OWNER));
    fx_dispatch_call(obj, F07_SETUPS, FX_VARIANT);
    guest_st8(obj + FX_LAYER, F07_PIECE_LAYER);
    fx_dispatch_call(obj, F07_FRAMES, FX_VARIANT);
}

GUEST_FUNCTION(fighter07_fxa_1_run)
{
    const guest_addr obj = guest_arg32(0);
    guest_st8(obj + FX_LAYER, F07_PIECE_LAYER);
    fx_dispatch_call(obj, F07_FRAMES, FX_VARIANT);
}

GUEST_FUNCTION(fighter07_fxa_1_offset_init)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = guest_arg32(1);
    guest_st8(obj + FX_PRIORITY, 0xFF);
    copy_pos(obj, owner + FX_X);
    const double dx = ldf(F07_OFFSET_X);
    add_f(obj + FX_X, facing(owner) ? dx : -dx);
    add_f(obj + FX_Y, ldf(guest_ld8(obj + FX_VARIANT) != 0 ? F07_OFFSET_Y_VARIANT : F07_OFFSET_Y_0));
    anim_start(obj, 2);
}

GUEST_FUNCTION(fighter07_fxa_1_sub3_init)
{
    const guest_addr obj = guest_arg32(0);
    guest_st8(obj + FX_PRIORITY, 0xFF);
    anim_start(obj, 3);
}

GUEST_FUNCTION(fighter07_fxa_1_front_init)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = guest_arg32(1);
    guest_st8(obj + FX_PRIORITY, 0xFF);
    copy_pos(obj, owner + FX_X);
    const double dx = ldf(F07_FRONT_X);
    add_f(obj + FX_X, facing(obj) ? dx : -dx);
    add_f(obj + FX_Y, ldf(F07_FRONT_Y));
    anim_start(obj, 4);
}

GUEST_FUNCTION(fighter07_fxa_1_toss_init)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = guest_arg32(1);
    guest_st8(obj + FX_PRIORITY, 0xFF);
    copy_pos(obj, owner + FX_X);
    add_f(obj + FX_Y, ldf(F07_TOSS_Y));
    const bool faced = facing(obj);
    add_f(obj + FX_X, ldf(faced ? F07_TOSS_X_FACING_1 : F07_TOSS_X_FACING_0));
    guest_stf32(obj + FX_VEL_Y, 12.857142f);
    guest_stf32(obj + FX_ACC_Y, -0.53571427f);
    guest_stf32(obj + FX_ACC_X, 0.0f);
    guest_stf32(obj + FX_VEL_X, faced ? -3.3333333f : 3.3333333f);
    anim_start(obj, 5);
}

GUEST_FUNCTION(fighter07_fxa_1_sub6_init)
{
    const guest_addr obj = guest_arg32(0);
    guest_st8(obj + FX_PRIORITY, (uint8_t)0xF0);
    anim_start(obj, 6);
}

GUEST_FUNCTION(fighter07_fxa_1_turned_init)
{
    const guest_addr obj = guest_arg32(0);
    guest_st8(obj + FX_PRIORITY, (uint8_t)0x88);
    guest_lock_xor16(obj + FX_FACING, 1);
    const guest_addr source = guest_ld32(obj + FX_PARENT);
    const uint8_t index = guest_ld8(F07_TURN_INDEX + guest_ld8(source + FX_SELECT2));
    guest_st32(obj + F07_TURN_PARAM_FIELD, guest_ld16(F07_TURN_PARAM + 2u * index));
    anim_start(obj, 7);
}

GUEST_FUNCTION(fighter07_fxa_1_overhead_init)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = guest_arg32(1);
    guest_st8(obj + FX_PRIORITY, 0xFF);
    copy_pos(obj, owner + FX_X);
    add_f(obj + FX_Y, ldf(F07_OVERHEAD_Y));
    guest_stf32(obj + FX_VEL_Y, 207.85715f); // the height above the owner
    anim_start(obj, 4);
}

GUEST_FUNCTION(fighter07_fxa_1_sub8_init)
{
    const guest_addr obj = guest_arg32(0);
    guest_st8(obj + FX_PRIORITY, (uint8_t)0xF0);
    anim_start(obj, 8);
}

// ---- Type 1: frame routines ------------------------------------------------------------

GUEST_FUNCTION(fighter07_fxa_1_play_once)
{
    const guest_addr obj = guest_arg32(0);
    if (fx_anim_step(obj, false))
        piece_end(obj);
}

GUEST_FUNCTION(fighter07_fxa_1_hold)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = guest_arg32(1);
    guest_st8(obj + FX_ACTIVE, 1);
    const uint8_t event = guest_ld8(owner + FX_CUE_TAG);
    if (event == 0) {
        guest_st8(obj + FX_ACTIVE, 0);
        return;
    }
    if (event == F07_LAUNCH_EVENT) {
        // Launched from where it stands: this frame does not move it.
        sub_next(obj);
        guest_stf32(obj + FX_ACC_X, 0.0f);
        guest_stf32(obj + FX_VEL_X, facing(obj) ? 1.6666666f : -1.6666666f);
        guest_stf32(obj + FX_VEL_Y, 12.857142f);
        guest_stf32(obj + FX_ACC_Y, -0.53571427f);
        return;
    }
    copy_pos(obj, owner + FX_X);
    const double dx = ldf(event == 1 ? F07_HOLD_X_1 : F07_HOLD_X);
    add_f(obj + FX_Y, ldf(event == 1 ? F07_HOLD_Y_1 : F07_HOLD_Y));
    add_f(obj + FX_X, facing(obj) ? dx : -dx);
}

GUEST_FUNCTION(fighter07_fxa_1_rise)
{
    const guest_addr obj = guest_arg32(0);
    fx_motion_step(obj);
    // At or below the turn-over speed; a NaN turns over too.
    if (guest_ldf32(obj + FX_VEL_Y) > ldf(F07_HOLD_X_1))
        return;
    sub_next(obj);
    guest_stf32(obj + FX_VEL_X, 0.0f);
    guest_stf32(obj + FX_ACC_X, 0.0f);
    guest_stf32(obj + FX_VEL_Y, -2.142857f);
    guest_stf32(obj + FX_ACC_Y, -0.26785713f);
    fx_anim_step(obj, false);
    guest_st16(obj + FX_TIMER, 0);
}

GUEST_FUNCTION(fighter07_fxa_1_bounce)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = guest_arg32(1);
    fx_anim_step(obj, false);
    fx_motion_step(obj);
    const float floor = guest_ldf32(owner + FXO_FLOOR);
    if (!(guest_ldf32(obj + FX_Y) <= floor))
        return;
    sub_next(obj);
    guest_stf32(obj + FX_Y, floor);
    guest_stf32(obj + FX_VEL_Y, 4.285714f);
    guest_stf32(obj + FX_ACC_Y, -0.53571427f);
}

GUEST_FUNCTION(fighter07_fxa_1_land)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = guest_arg32(1);
    fx_anim_step(obj, false);
    fx_motion_step(obj);
    const float floor = guest_ldf32(owner + FXO_FLOOR);
    if (!(guest_ldf32(obj + FX_Y) <= floor))
        return;
    sub_next(obj);
    guest_stf32(obj + FX_Y, floor);
    anim_start(obj, 5);
}

GUEST_FUNCTION(fighter07_fxa_1_fall_splash)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = guest_arg32(1);
    fx_anim_step(obj, false);
    fx_motion_step(obj);
    const double floor = guest_ldf32(owner + FXO_FLOOR);
    if (guest_ld16(obj + FX_TIMER) == 0 && (double)guest_ldf32(obj + FX_Y) < floor + ldf(F07_SPLASH_HEIGHT)) {
        // Marked thrown even when the splash cannot be allocated.
        guest_st16(obj + FX_TIMER, 1);
        guest_cpu()->eax = obj;
        guest_call(gfn::fighter07_fxa_spawn_4, GUEST_CONV_REGISTER, {F07_SPLASH_VARIANT});
    }
    if ((double)guest_ldf32(obj + FX_Y) <= (double)guest_ldf32(owner + FXO_FLOOR))
        piece_end(obj);
}

GUEST_FUNCTION(fighter07_fxa_1_overhead_run)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = guest_arg32(1);
    if (guest_ld16(obj + FX_SAVED_WORD) != guest_ld16(owner + FX_ANIM_WORD)) {
        piece_end(obj);
        return;
    }
    copy_pos(obj, owner + FX_X);
    add_f(obj + FX_Y, guest_ldf32(obj + FX_VEL_Y));
    if (fx_anim_step(obj, false))
        piece_end(obj);
}

namespace {

// A stuck piece's source is alive while it is still fighter 7's attack
// object in state 0 or 1; a reused record fails the list or id test.
bool source_alive(guest_addr src)
{
    return guest_ld8(src + FX_LIST) == FX_LIST_ATTACK && guest_ld16(src + FX_ID) == F07_ID_PIECE &&
           guest_ld8(src + FX_STATE) < 2;
}

} // namespace

GUEST_FUNCTION(fighter07_fxa_1_follow_point_a)
{
    const guest_addr obj = guest_arg32(0);
    guest_st8(obj + FX_ACTIVE, 0);
    const guest_addr src = guest_ld32(obj + FX_PARENT);
    if (!source_alive(src)) {
        piece_end(obj);
        return;
    }
    if (guest_ld8(src + F07_SOURCE_HAS_A) == 0)
        return;
    copy_pos(obj, src + F07_SOURCE_POINT_A);
    fx_anim_step(obj, false);
    guest_st8(obj + FX_ACTIVE, 1);
}

GUEST_FUNCTION(fighter07_fxa_1_follow_point_b)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = guest_arg32(1);
    guest_st8(obj + FX_ACTIVE, 0);
    const guest_addr src = guest_ld32(obj + FX_PARENT);
    if (!source_alive(src)) {
        piece_end(obj);
        return;
    }
    copy_pos(obj, src + F07_SOURCE_POINT_B);
    if (guest_ld8(owner + F07_OWNER_THROW_ID) == F07_SHIFT_THROW)
        add_f(obj + FX_X, ldf(facing(owner) ? F07_SHIFT_FACING_1 : F07_SHIFT_FACING_0));
    fx_anim_step(obj, false);
    guest_st8(obj + FX_ACTIVE, 1);
}

GUEST_FUNCTION(fighter07_fxa_1_substate_dispatch)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = guest_arg32(1);
    guest_cpu()->eax = fx_dispatch_call_with(obj, F07_SUBSTATES, FX_SUBSTATE, owner);
}

GUEST_FUNCTION(fighter07_fxa_1_substate_dispatch_anim19)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = guest_arg32(1);
    if (guest_ld8(owner + FX_ANIM) != F07_ANIM_CARRY) {
        piece_end(obj);
        return;
    }
    guest_cpu()->eax = fx_dispatch_call_with(obj, F07_SUBSTATES_19, FX_SUBSTATE, owner);
}

GUEST_MODULE_LIST(title_effects_fighter07_fxa_functions, "title/effects/fighter07_fxa", FIGHTER07_FXA_FUNCTIONS);
