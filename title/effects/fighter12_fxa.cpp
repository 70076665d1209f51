// Fighter 12's effect type 0: one type, eleven variants, each an init and a
// run routine picked from title tables. The frame passes every handler the
// address of the object's saved owner animation pair (+0x88). Variants stand
// at the fighter (drawn on its effect frames, ended when its animation
// changes), fly an arc, cross the view from its edge, or follow another
// object (+0x14), most often one of fighter 12's projectiles.
#include "runtime/core/guest_cpu.h"
#include "runtime/core/guest_mem.h"
#include "runtime/core/insn_helpers.h"
#include "title/effects/effect_frame.h"
#include "title/effects/entries/visual_01_12.h"

#define FIGHTER12_FXA_FUNCTIONS(FN)                             \
    FN(fighter12_fxa_0_dispatch, CDECL, 1)                      \
    FN(fighter12_fxa_0_start, CDECL, 2)                         \
    FN(fighter12_fxa_0_run, CDECL, 2)                           \
    FN(fighter12_fxa_spawn_2, CDECL, 3)                         \
    FN(fighter12_fxa_spawn_3, CDECL, 3)                         \
    FN(fighter12_fxa_spawn_4, CDECL, 3)                         \
    FN(fighter12_fxa_view_test, REGISTER, 0) /* ecx object */   \
    FN(fighter12_fxa_0_arc_init, CDECL, 2)                      \
    FN(fighter12_fxa_0_arc_run, CDECL, 2)                       \
    FN(fighter12_fxa_0_arc_wait, CDECL, 2)                      \
    FN(fighter12_fxa_0_arc_rise, CDECL, 2)                      \
    FN(fighter12_fxa_0_arc_glide, CDECL, 2)                     \
    FN(fighter12_fxa_0_arc_drift, CDECL, 2)                     \
    FN(fighter12_fxa_0_arc_hold, CDECL, 2)                      \
    FN(fighter12_fxa_0_edge_init, CDECL, 2)                     \
    FN(fighter12_fxa_0_edge_run, CDECL, 2)                      \
    FN(fighter12_fxa_0_plain_init, CDECL, 2)                    \
    FN(fighter12_fxa_0_row_offset_init, CDECL, 2)               \
    FN(fighter12_fxa_0_fixed_offset_init, CDECL, 2)             \
    FN(fighter12_fxa_0_facing_offset_init, CDECL, 2)            \
    FN(fighter12_fxa_0_overlay_init, CDECL, 2)                  \
    FN(fighter12_fxa_0_companion_init, CDECL, 2)                \
    FN(fighter12_fxa_0_offset_run, CDECL, 2)                    \
    FN(fighter12_fxa_0_offset_table_run, CDECL, 2)              \
    FN(fighter12_fxa_0_offset_frame_run, CDECL, 2)              \
    FN(fighter12_fxa_0_overlay_run, CDECL, 2)                   \
    FN(fighter12_fxa_0_overlay_follow, CDECL, 2)                \
    FN(fighter12_fxa_0_overlay_finish, CDECL, 2)                \
    FN(fighter12_fxa_0_bound_blink_init, CDECL, 2)              \
    FN(fighter12_fxa_0_bound_blink_run, CDECL, 2)               \
    FN(fighter12_fxa_0_bound_blink_wait, CDECL, 2)              \
    FN(fighter12_fxa_0_bound_blink_show, CDECL, 2)              \
    FN(fighter12_fxa_0_bound_follow_run, CDECL, 2)              \
    FN(fighter12_fxa_0_bound_track_run, CDECL, 2)               \
    FN(fighter12_fxa_0_bound_sprite_init, CDECL, 2)             \
    FN(fighter12_fxa_0_bound_sprite_run, CDECL, 2)
FIGHTER12_FXA_FUNCTIONS(GUEST_DECLARE)

namespace {

// Title data.
constexpr guest_addr F12_STATES = 0x2F0660;
constexpr guest_addr F12_INITS = 0x2F0704;
constexpr guest_addr F12_RUNS = 0x2F076C;
constexpr guest_addr F12_ARC_STEPS = 0x2F0730;
constexpr guest_addr F12_OVERLAY_STEPS = 0x2F0764;
constexpr guest_addr F12_BLINK_STEPS = 0x2F0744;
constexpr guest_addr F12_EDGE_ROWS = 0x2F0670;  // 16 rows of s16 {vx, ax, vy, ay}
constexpr guest_addr F12_OFFSET_ROWS = 0x2F06F0; // 6-byte rows {s16 x, s16 y, u8 sub}
constexpr guest_addr F12_NIBBLE_ROWS = 0x2F074C; // 3 rows of s32 {x, y}
constexpr uint32_t F12_NIBBLE_ROW_COUNT = 3;
constexpr guest_addr F12_ARC_X_FACING_1 = 0x2CB80C;
constexpr guest_addr F12_ARC_X_FACING_0 = 0x2CFE0C;
constexpr guest_addr F12_ARC_Y = 0x2CFCD0;
constexpr guest_addr F12_SCALE_X = 0x2CFCFC;
constexpr guest_addr F12_SCALE_Y = 0x2CFD00;
constexpr guest_addr F12_EDGE_BEYOND = 0x2CFD14;
constexpr guest_addr F12_EDGE_HEIGHT = 0x2CFE10;
constexpr guest_addr F12_EDGE_BELOW = 0x2CFE14;
constexpr guest_addr F12_ZERO = 0x2C7B70; // the sign threshold
constexpr guest_addr F12_EDGE_TELL = 0x2CFD80;
constexpr guest_addr F12_NIBBLE_SCALE_X = 0x2CFD8C;
constexpr guest_addr F12_NIBBLE_SCALE_Y = 0x2CFD90;
constexpr guest_addr F12_FACING_OFFSET_Y = 0x2CB728;
constexpr guest_addr F12_TRACK_Y = 0x2CFE18;
constexpr guest_addr F12_TRACK_Y_0 = 0x2CE70C;

constexpr uint16_t F12_ID = 0x0B00;
constexpr uint16_t F12_TRACK_PAIR = 0x1718; // animation 23, sub-animation 24
constexpr uint16_t F12_BLINK_PAUSE = 180;
constexpr uint8_t F12_ARC_ANIM = 19;
constexpr uint8_t F12_SPRITE_LAST = 6;

// Fields.
constexpr guest_addr F12_SAVED_PAIR = 0x88; // u16: the owner's animation pair at the spawn
constexpr guest_addr F12_OFF_X = FX_VEL_X;  // offsets from the owner share the velocity words
constexpr guest_addr F12_OFF_Y = FX_VEL_Y;
constexpr guest_addr F12_PARAM = FX_SELECT;
constexpr guest_addr F12_WAIT = FX_TIMER;
constexpr guest_addr F12_OWNER_TOLD = 0x2C9;  // u8 the edge variant sets
constexpr guest_addr F12_OWNER_HIDE = 0x2C6;  // u8 hides the overlay with a parameter

float ldf(guest_addr a) { return guest_ldf32(a); }
void stf_bits(guest_addr a, uint32_t bits) { guest_st32(a, bits); }
float sum(float a, float b) { return (float)((double)a + (double)b); }
float mul(double a, float b) { return (float)(a * (double)b); }

void end(guest_addr obj) { guest_lock_add8(obj + FX_STATE, 1); }
void end_hidden(guest_addr obj)
{
    end(obj);
    guest_st8(obj + FX_ACTIVE, 0);
}

guest_addr owner_of(guest_addr obj) { return guest_ld32(obj + FX_OWNER); }
guest_addr bound_of(guest_addr obj) { return guest_ld32(obj + FX_PARENT); }

void take_xy(guest_addr obj, guest_addr from)
{
    guest_st32(obj + FX_X, guest_ld32(from + FX_X));
    guest_st32(obj + FX_Y, guest_ld32(from + FX_Y));
}

void take_facing(guest_addr obj, guest_addr from) { guest_st16(obj + FX_FACING, guest_ld16(from + FX_FACING)); }

// x, y := from's position plus the object's offsets.
void place_at_offset(guest_addr obj, guest_addr from)
{
    guest_stf32(obj + FX_X, sum(ldf(from + FX_X), ldf(obj + F12_OFF_X)));
    guest_stf32(obj + FX_Y, sum(ldf(from + FX_Y), ldf(obj + F12_OFF_Y)));
}

void anim_fighter(guest_addr obj, uint8_t anim, uint8_t sub) { fx_anim_start(obj, true, anim, sub); }
bool step(guest_addr obj) { return fx_anim_step(obj, true); }

// Inside the view horizontally, bounds included; a NaN counts as inside.
uint8_t view_test(guest_addr obj)
{
    const uint8_t inside = fx_inside_camera_x(ldf(obj + FX_X)) ? 1 : 0;
    guest_st8(obj + FX_ACTIVE, inside);
    return inside;
}

bool owner_pair_changed(guest_addr obj, guest_addr saved)
{
    return guest_ld16(owner_of(obj) + FX_ANIM_WORD) != guest_ld16(saved);
}

guest_addr spawn(guest_addr owner, uint8_t list, uint8_t variant, uint8_t param, guest_addr bound)
{
    FxSpawn s;
    s.owner = owner;
    s.list = list;
    s.link = FX_LINK_TAIL;
    s.routine = gfn::fighter12_fxa_0_dispatch.addr;
    s.id = F12_ID;
    s.variant = variant;
    s.select = param;
    s.parent = bound;
    const guest_addr obj = fx_spawn(s);
    if (obj != 0)
        guest_st8(obj + FX_ACTIVE, 0);
    return obj;
}

} // namespace

// ---- The frame ----------------------------------------------------------------------

GUEST_FUNCTION(fighter12_fxa_0_dispatch)
{
    const guest_addr obj = guest_arg32(0);
    guest_st8(obj + FX_LAYER, guest_ld8(owner_of(obj) + FX_LAYER));
    guest_cpu()->eax = fx_dispatch_call_with(obj, F12_STATES, FX_STATE, obj + F12_SAVED_PAIR);
}

GUEST_FUNCTION(fighter12_fxa_0_start)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr saved = guest_arg32(1);
    fx_next_state(obj);
    fx_look_copy_layer(obj, owner_of(obj));
    fx_dispatch_call_with(obj, F12_INITS, FX_VARIANT, saved);
}

GUEST_FUNCTION(fighter12_fxa_0_run)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr saved = guest_arg32(1);
    // A record taken by another character ends the effect.
    if (guest_ld8(owner_of(obj) + FX_CHARACTER) != guest_ld8(obj + FX_CHARACTER)) {
        end(obj);
        return;
    }
    fx_dispatch_call_with(obj, F12_RUNS, FX_VARIANT, saved);
}

GUEST_FUNCTION(fighter12_fxa_spawn_2)
{
    const guest_addr owner = guest_arg32(0);
    const guest_addr obj = spawn(owner, FX_LIST_STILL, (uint8_t)guest_arg32(1), (uint8_t)guest_arg32(2), 0);
    if (obj != 0)
        guest_st16(obj + F12_SAVED_PAIR, guest_ld16(owner + FX_ANIM_WORD));
    guest_cpu()->eax = obj;
}

GUEST_FUNCTION(fighter12_fxa_spawn_3)
{
    const guest_addr owner = guest_arg32(0);
    const guest_addr obj = spawn(owner, FX_LIST_RUNNING, (uint8_t)guest_arg32(1), (uint8_t)guest_arg32(2), 0);
    if (obj != 0)
        guest_st16(obj + F12_SAVED_PAIR, guest_ld16(owner + FX_ANIM_WORD));
    guest_cpu()->eax = obj;
}

GUEST_FUNCTION(fighter12_fxa_spawn_4)
{
    const guest_addr bound = guest_arg32(0);
    guest_cpu()->eax = spawn(guest_ld32(bound + FX_OWNER), FX_LIST_STILL, (uint8_t)guest_arg32(1),
                             (uint8_t)guest_arg32(2), bound);
}

GUEST_FUNCTION(fighter12_fxa_view_test)
{
    const guest_addr obj = guest_cpu()->ecx;
    guest_cpu()->eax = view_test(obj);
}

// ---- The arc ----------------------------------------------------------------------------

GUEST_FUNCTION(fighter12_fxa_0_arc_init)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = owner_of(obj);
    guest_st8(obj + FX_PRIORITY, 0xFE);
    guest_st16(obj + F12_WAIT, 40);
    float dx;
    if (guest_ld16(owner + FX_FACING) != 0) {
        stf_bits(obj + FX_VEL_X, 0xC0555555); // -3.3333333
        stf_bits(obj + FX_ACC_X, 0xBE555555); // -0.20833333
        dx = ldf(F12_ARC_X_FACING_1);
    } else {
        stf_bits(obj + FX_VEL_X, 0x40555555);
        stf_bits(obj + FX_ACC_X, 0x3E555555);
        dx = ldf(F12_ARC_X_FACING_0);
    }
    stf_bits(obj + FX_VEL_Y, 0xC0892492); // -4.2857141
    stf_bits(obj + FX_ACC_Y, 0x3E092492); // 0.13392857
    guest_stf32(obj + FX_X, sum(ldf(owner + FX_X), dx));
    guest_stf32(obj + FX_Y, sum(ldf(owner + FX_Y), ldf(F12_ARC_Y)));
    guest_st8(obj + FX_ACTIVE, 0);
    guest_st8(obj + FX_SUBSTATE, 0);
    anim_fighter(obj, F12_ARC_ANIM, 8);
}

GUEST_FUNCTION(fighter12_fxa_0_arc_run)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr saved = guest_arg32(1);
    fx_dispatch_call_with(obj, F12_ARC_STEPS, FX_SUBSTATE, saved);
}

namespace {

// Counts the wait word down; true when it reached 0.
bool wait_done(guest_addr obj)
{
    guest_lock_add16(obj + F12_WAIT, 0xFFFF);
    return guest_ld16(obj + F12_WAIT) == 0;
}

} // namespace

GUEST_FUNCTION(fighter12_fxa_0_arc_wait)
{
    const guest_addr obj = guest_arg32(0);
    if (!wait_done(obj))
        return;
    guest_lock_add8(obj + FX_SUBSTATE, 1);
    guest_st8(obj + FX_ACTIVE, 1);
}

GUEST_FUNCTION(fighter12_fxa_0_arc_rise)
{
    const guest_addr obj = guest_arg32(0);
    if (step(obj)) {
        guest_st32(obj + FX_ACC_Y, 0);
        guest_st8(obj + FX_SUBSTATE, 2);
        anim_fighter(obj, F12_ARC_ANIM, 9);
    }
    fx_motion_step(obj);
}

GUEST_FUNCTION(fighter12_fxa_0_arc_glide)
{
    const guest_addr obj = guest_arg32(0);
    if (step(obj)) {
        guest_st8(obj + FX_SUBSTATE, 3);
        stf_bits(obj + FX_ACC_X, guest_ld16(obj + FX_FACING) != 0 ? 0x3E855555 : 0xBE855555); // brake
        guest_st16(obj + F12_WAIT, 48);
        anim_fighter(obj, F12_ARC_ANIM, 10);
    }
    fx_motion_step(obj);
}

GUEST_FUNCTION(fighter12_fxa_0_arc_drift)
{
    const guest_addr obj = guest_arg32(0);
    if (wait_done(obj)) {
        guest_lock_add8(obj + FX_SUBSTATE, 1);
        take_xy(obj, owner_of(obj));
        guest_st16(obj + F12_WAIT, 0x300);
        anim_fighter(obj, F12_ARC_ANIM, 11);
    }
    step(obj);
    fx_motion_step(obj);
}

GUEST_FUNCTION(fighter12_fxa_0_arc_hold)
{
    const guest_addr obj = guest_arg32(0);
    if (wait_done(obj))
        end(obj);
    step(obj);
}

// ---- The edge piece ------------------------------------------------------------------------

GUEST_FUNCTION(fighter12_fxa_0_edge_init)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = owner_of(obj);
    guest_st8(obj + FX_PRIORITY, 0xFE);
    const uint32_t r = guest_call_cdecl(gfn::rng_rand_int);
    const guest_addr row = F12_EDGE_ROWS + 8u * (r & 15u);
    const float sx = ldf(F12_SCALE_X), sy = ldf(F12_SCALE_Y);
    float vx = mul((int16_t)guest_ld16(row), sx);
    float ax = mul((int16_t)guest_ld16(row + 2), sx);
    guest_stf32(obj + FX_VEL_Y, mul((int16_t)guest_ld16(row + 4), sy));
    guest_stf32(obj + FX_ACC_Y, mul((int16_t)guest_ld16(row + 6), sy));
    // Enters from beyond the edge its facing names, flying inwards.
    if (guest_ld16(obj + FX_FACING) == 0) {
        guest_stf32(obj + FX_X, sum(ldf(FX_CAMERA_RIGHT), ldf(F12_EDGE_BEYOND)));
        vx = -vx;
        ax = -ax;
    } else {
        guest_stf32(obj + FX_X, (float)((double)ldf(FX_CAMERA_LEFT) - (double)ldf(F12_EDGE_BEYOND)));
    }
    guest_stf32(obj + FX_VEL_X, vx);
    guest_stf32(obj + FX_ACC_X, ax);
    const uint32_t r2 = guest_call_cdecl(gfn::rng_rand_int);
    const double height = (double)((r2 & 0x7F) * 256) * ldf(F12_SCALE_Y);
    guest_stf32(obj + FX_Y, (float)((double)ldf(owner + FXO_FLOOR) + (double)ldf(F12_EDGE_HEIGHT) - height));
    anim_fighter(obj, FX_ANIM_FIGHTER, 29);
}

GUEST_FUNCTION(fighter12_fxa_0_edge_run)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = owner_of(obj);
    if ((double)ldf(obj + FX_Y) > (double)ldf(FX_CAMERA_BOTTOM) + (double)ldf(F12_EDGE_BELOW)) {
        end(obj);
        return;
    }
    fx_motion_step(obj);
    double d = (double)ldf(obj + FX_X) - (double)ldf(owner + FX_X);
    if (d < (double)ldf(F12_ZERO))
        d = -d;
    if (!(d < (double)ldf(F12_EDGE_TELL)))
        guest_st8(owner + F12_OWNER_TOLD, 1);
    guest_st8(obj + FX_LAYER, 0);
    step(obj); // loops
    view_test(obj);
}

// ---- Anchored to the owner ---------------------------------------------------------------------

GUEST_FUNCTION(fighter12_fxa_0_plain_init)
{
    const guest_addr obj = guest_arg32(0);
    guest_st8(obj + FX_ACTIVE, 0);
    guest_st8(obj + FX_SUBSTATE, 0);
    anim_fighter(obj, FX_ANIM_FIGHTER, 30);
}

GUEST_FUNCTION(fighter12_fxa_0_row_offset_init)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = owner_of(obj);
    guest_st8(obj + FX_ACTIVE, 0);
    guest_st8(obj + FX_SUBSTATE, 0);
    const guest_addr row = F12_OFFSET_ROWS + 6u * guest_ld8(obj + F12_PARAM);
    float dx = mul((int16_t)guest_ld16(row), ldf(F12_SCALE_X));
    if (guest_ld16(owner + FX_FACING) == 0)
        dx = -dx;
    guest_stf32(obj + F12_OFF_X, dx);
    guest_stf32(obj + F12_OFF_Y, mul((int16_t)guest_ld16(row + 2), ldf(F12_SCALE_Y)));
    place_at_offset(obj, owner);
    const uint8_t sub = guest_ld8(row + 4);
    guest_st8(obj + FX_ANIM_WORD, sub);
    anim_fighter(obj, FX_ANIM_FIGHTER, sub);
}

GUEST_FUNCTION(fighter12_fxa_0_fixed_offset_init)
{
    const guest_addr obj = guest_arg32(0);
    guest_st8(obj + FX_SUBSTATE, 0);
    stf_bits(obj + F12_OFF_X, 0x42695555); // 58.333332
    stf_bits(obj + F12_OFF_Y, 0x438E8000); // 285.0
    anim_fighter(obj, FX_ANIM_FIGHTER, 40);
}

GUEST_FUNCTION(fighter12_fxa_0_facing_offset_init)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = owner_of(obj);
    guest_st8(obj + FX_ACTIVE, 0);
    guest_st8(obj + FX_SUBSTATE, 0);
    stf_bits(obj + F12_OFF_X, guest_ld16(owner + FX_FACING) == 0 ? 0xC30A5555 : 0x430A5555); // -+138.33333
    stf_bits(obj + F12_OFF_Y, 0x43160000); // 150.0
    guest_stf32(obj + FX_X, sum(ldf(owner + FX_X), ldf(obj + F12_OFF_X)));
    guest_stf32(obj + FX_Y, sum(ldf(owner + FX_Y), ldf(F12_FACING_OFFSET_Y)));
    anim_fighter(obj, FX_ANIM_FIGHTER, 39);
}

GUEST_FUNCTION(fighter12_fxa_0_overlay_init)
{
    const guest_addr obj = guest_arg32(0);
    guest_st8(obj + FX_ACTIVE, 0);
    guest_st8(obj + FX_SUBSTATE, 0);
    take_xy(obj, owner_of(obj));
    const uint8_t sub = guest_ld8(obj + F12_PARAM) != 0 ? 42 : 41;
    guest_st8(obj + FX_ANIM_WORD, sub);
    anim_fighter(obj, FX_ANIM_FIGHTER, sub);
}

GUEST_FUNCTION(fighter12_fxa_0_companion_init)
{
    const guest_addr obj = guest_arg32(0);
    const bool side = guest_ld8(owner_of(obj) + FX_SIDE) != 0;
    guest_st8(obj + FX_SUBSTATE, 0);
    guest_st8(obj + FX_ACTIVE, 0);
    if (guest_ld8(obj + F12_PARAM) != 0) {
        const uint8_t sub = side ? 38 : 37;
        guest_st8(obj + FX_ANIM_WORD, sub);
        anim_fighter(obj, FX_ANIM_FIGHTER, sub);
        return;
    }
    guest_st16(obj + FX_FACING, 0);
    const uint8_t sub = side ? 36 : 35;
    guest_st8(obj + FX_ANIM_WORD, sub);
    anim_fighter(obj, FX_ANIM_FIGHTER, sub);
    // A variant-5 companion bound to this object.
    FxSpawn s;
    s.owner = guest_ld32(obj + FX_OWNER);
    s.list = FX_LIST_STILL;
    s.link = FX_LINK_BESIDE;
    s.reference = obj;
    s.routine = gfn::fighter12_fxa_0_dispatch.addr;
    s.id = F12_ID;
    s.variant = 5;
    s.select = 1;
    s.parent = obj;
    const guest_addr companion = fx_spawn(s);
    if (companion != 0)
        guest_st8(companion + FX_ACTIVE, 0);
}

GUEST_FUNCTION(fighter12_fxa_0_offset_run)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr saved = guest_arg32(1);
    const guest_addr owner = owner_of(obj);
    guest_st8(obj + FX_ACTIVE, 0);
    if (owner_pair_changed(obj, saved)) {
        end(obj);
        return;
    }
    if (guest_ld8(owner + FX_CUE_TAG) == 0)
        return;
    guest_st8(obj + FX_ACTIVE, 1);
    take_facing(obj, owner);
    guest_st8(obj + FX_PRIORITY, 0xFF);
    place_at_offset(obj, owner);
    step(obj);
}

GUEST_FUNCTION(fighter12_fxa_0_offset_table_run)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr saved = guest_arg32(1);
    const guest_addr owner = owner_of(obj);
    guest_st8(obj + FX_ACTIVE, 0);
    if (owner_pair_changed(obj, saved)) {
        end(obj);
        return;
    }
    const uint8_t v = guest_ld8(owner + FX_CUE_TAG) & 0xF0;
    if (v == 0)
        return;
    // The table has rows for high nibbles 1 to 3 only; any other nibble
    // (4-7 past its end, 8-15 before its start) names no row and leaves
    // the object hidden, as a nibble of 0 does.
    const int32_t row = (int32_t)(int8_t)v / 16 - 1;
    if (row < 0 || row >= (int32_t)F12_NIBBLE_ROW_COUNT)
        return;
    guest_st8(obj + FX_ACTIVE, 1);
    const guest_addr entry = F12_NIBBLE_ROWS + 8u * (uint32_t)row;
    float dx = mul((int32_t)guest_ld32(entry), ldf(F12_NIBBLE_SCALE_X));
    if (guest_ld16(owner + FX_FACING) == 0)
        dx = -dx;
    guest_stf32(obj + F12_OFF_X, dx);
    guest_stf32(obj + F12_OFF_Y, mul((int32_t)guest_ld32(entry + 4), ldf(F12_NIBBLE_SCALE_Y)));
    place_at_offset(obj, owner);
    take_facing(obj, owner);
    guest_st8(obj + FX_PRIORITY, 0xFE);
    step(obj);
}

GUEST_FUNCTION(fighter12_fxa_0_offset_frame_run)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr saved = guest_arg32(1);
    const guest_addr owner = owner_of(obj);
    guest_st8(obj + FX_ACTIVE, 0);
    if (owner_pair_changed(obj, saved)) {
        end(obj);
        return;
    }
    if (guest_ld8(owner + FX_CUE_TAG) == 0)
        return;
    take_facing(obj, owner);
    guest_st8(obj + FX_PRIORITY, 0xFE);
    place_at_offset(obj, owner);
    step(obj);
    if (guest_ld8(obj + FX_CUE0) == 0)
        guest_st8(obj + FX_ACTIVE, 1);
}

GUEST_FUNCTION(fighter12_fxa_0_overlay_run)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr saved = guest_arg32(1);
    fx_dispatch_call_with(obj, F12_OVERLAY_STEPS, FX_SUBSTATE, saved);
}

GUEST_FUNCTION(fighter12_fxa_0_overlay_follow)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr saved = guest_arg32(1);
    const guest_addr owner = owner_of(obj);
    const bool param = guest_ld8(obj + F12_PARAM) != 0;
    guest_st8(obj + FX_ACTIVE, 0);
    if (owner_pair_changed(obj, saved)) {
        // With a parameter it ends with the move; without, it plays a close.
        if (param) {
            end(obj);
            return;
        }
        guest_st8(obj + FX_SUBSTATE, 1);
        guest_st8(obj + FX_ACTIVE, 1);
        anim_fighter(obj, FX_ANIM_FIGHTER, 43);
        return;
    }
    if (guest_ld8(owner + FX_CUE_TAG) == 0)
        return;
    take_facing(obj, owner);
    guest_st8(obj + FX_PRIORITY, param ? 0xFB : 0xFE);
    take_xy(obj, owner);
    if (!fx_frozen())
        step(obj);
    if (guest_ld8(obj + FX_CUE0) != 0)
        return;
    if (!param || guest_ld8(owner + F12_OWNER_HIDE) == 0)
        guest_st8(obj + FX_ACTIVE, 1);
}

GUEST_FUNCTION(fighter12_fxa_0_overlay_finish)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = owner_of(obj);
    if (step(obj)) {
        end_hidden(obj);
        return;
    }
    take_facing(obj, owner);
    guest_st8(obj + FX_PRIORITY, 0xFE);
    take_xy(obj, owner);
}

// ---- Bound to another object ---------------------------------------------------------------------

GUEST_FUNCTION(fighter12_fxa_0_bound_blink_init)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr bound = bound_of(obj);
    guest_st8(obj + FX_ACTIVE, 0);
    guest_st8(obj + FX_SUBSTATE, 0);
    guest_st16(obj + F12_WAIT, 0);
    take_facing(obj, bound);
    guest_st8(obj + FX_PRIORITY, 0xFE);
    take_xy(obj, bound);
    anim_fighter(obj, FX_ANIM_FIGHTER, 27);
}

GUEST_FUNCTION(fighter12_fxa_0_bound_blink_run)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr saved = guest_arg32(1);
    const guest_addr bound = bound_of(obj);
    if (guest_ld8(bound + FX_STATE) == 1 && guest_ld8(bound + FX_VARIANT) == 1 && guest_ld8(bound + FX_SELECT) == 0) {
        fx_dispatch_call_with(obj, F12_BLINK_STEPS, FX_SUBSTATE, saved);
        return;
    }
    end(obj);
}

GUEST_FUNCTION(fighter12_fxa_0_bound_blink_wait)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr bound = bound_of(obj);
    guest_st8(obj + FX_ACTIVE, 0);
    const uint16_t c = guest_ld16(obj + F12_WAIT);
    guest_st16(obj + F12_WAIT, (uint16_t)(c - 1));
    if (c != 0)
        return;
    guest_st8(obj + FX_SUBSTATE, 1);
    guest_st16(obj + F12_WAIT, F12_BLINK_PAUSE);
    take_facing(obj, bound);
    guest_st8(obj + FX_PRIORITY, 0xFE);
    take_xy(obj, bound);
    anim_fighter(obj, FX_ANIM_FIGHTER, 27);
    view_test(obj);
}

GUEST_FUNCTION(fighter12_fxa_0_bound_blink_show)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr bound = bound_of(obj);
    take_facing(obj, bound);
    guest_st8(obj + FX_PRIORITY, 0xFE);
    take_xy(obj, bound);
    if (step(obj)) {
        guest_st8(obj + FX_SUBSTATE, 0);
        guest_st8(obj + FX_ACTIVE, 0);
        return;
    }
    view_test(obj);
}

GUEST_FUNCTION(fighter12_fxa_0_bound_follow_run)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr bound = bound_of(obj);
    if (guest_ld8(bound + FX_STATE) != 1 || guest_ld8(obj + F12_PARAM) == 0 || guest_ld8(bound + FX_VARIANT) != 0 ||
        guest_ld8(bound + FX_SELECT) != 2 || guest_ld8(owner_of(obj) + FX_CUE_TAG) == 0) {
        end_hidden(obj);
        return;
    }
    guest_st8(obj + FX_LAYER, guest_ld8(bound + FX_LAYER));
    guest_st8(obj + FX_PRIORITY, (uint8_t)(guest_ld8(bound + FX_PRIORITY) - 2));
    take_xy(obj, bound);
    guest_st8(obj + FX_ACTIVE, 1);
    if (step(obj))
        end_hidden(obj);
}

GUEST_FUNCTION(fighter12_fxa_0_bound_track_run)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr bound = bound_of(obj);
    guest_st8(obj + FX_ACTIVE, 0);
    if (guest_ld8(bound + FX_STATE) != 1) {
        end(obj);
        return;
    }
    float dy;
    if (guest_ld8(obj + F12_PARAM) != 0) {
        guest_st8(obj + FX_PRIORITY, 0xFF);
        dy = ldf(F12_TRACK_Y);
    } else {
        if (guest_ld8(bound + FX_VARIANT) != 1 || guest_ld8(bound + FX_SELECT) != 0 ||
            guest_ld16(bound + FX_ANIM_WORD) != F12_TRACK_PAIR) {
            end(obj);
            return;
        }
        guest_st8(obj + FX_PRIORITY, 0xFE);
        dy = ldf(F12_TRACK_Y_0);
    }
    guest_st32(obj + FX_X, guest_ld32(bound + FX_X));
    guest_stf32(obj + FX_Y, sum(ldf(bound + FX_Y), dy));
    step(obj); // loops
    guest_cpu()->ecx = obj;
    guest_call(gfn::fighter12_fxa_view_test, GUEST_CONV_REGISTER, {});
}

GUEST_FUNCTION(fighter12_fxa_0_bound_sprite_init)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr saved = guest_arg32(1);
    take_xy(obj, bound_of(obj));
    const uint8_t k = guest_ld8(obj + F12_PARAM);
    if (k == 0 || k > F12_SPRITE_LAST) {
        guest_st8(obj + FX_ACTIVE, 0);
        guest_st8(obj + FX_STATE, FX_STATE_ENDED);
        return;
    }
    fx_anim_start(obj, false, FX_ANIM_SIMPLE, k);
    if (guest_ld8(owner_of(obj) + FX_CHARACTER) != guest_ld8(obj + FX_CHARACTER)) {
        end(obj);
        return;
    }
    fx_dispatch_call_with(obj, F12_RUNS, FX_VARIANT, saved);
}

GUEST_FUNCTION(fighter12_fxa_0_bound_sprite_run)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr bound = bound_of(obj);
    guest_st8(obj + FX_LAYER, guest_ld8(bound + FX_LAYER));
    guest_st8(obj + FX_PRIORITY, (uint8_t)(guest_ld8(bound + FX_PRIORITY) - 4));
    guest_st8(obj + FX_ACTIVE, 1);
    if (fx_anim_step(obj, false))
        end_hidden(obj);
}

GUEST_MODULE_LIST(title_effects_fighter12_fxa_functions, "title/effects/fighter12_fxa", FIGHTER12_FXA_FUNCTIONS);
