// Fighter 4's companions while the fighter is idle or standing: sparks,
// pose, path, stance and intro groups.
#include "runtime/core/guest_cpu.h"
#include "runtime/core/guest_mem.h"
#include "runtime/core/insn_helpers.h"
#include "title/effects/effect_frame.h"
#include "title/effects/fighter04_fxa.h"

namespace {

constexpr uint8_t F04FX2_SHOWN_OBJECTS = 4; // objects 4-7 stay hidden in these groups
constexpr uint8_t F04FX2_MODE_SPARKS = 1;
constexpr uint8_t F04FX2_MODE_STANCE = 3;
constexpr uint16_t F04FX2_FLIGHT = 30;

float f32(guest_addr a) { return guest_ldf32(a); }
int16_t s16(guest_addr a) { return (int16_t)guest_ld16(a); }

// v x the title's factor, as the x87 forms it.
double times(int32_t v, guest_addr factor) { return (double)v * (double)f32(factor); }

uint8_t index_of(guest_addr obj) { return guest_ld8(obj + FX_SELECT); }

bool hidden_index(guest_addr obj) { return index_of(obj) >= F04FX2_SHOWN_OBJECTS; }

uint32_t rand_int() { return guest_call_cdecl(gfn::rng_rand_int, {}); }

void bump_substate(guest_addr obj) { guest_st8(obj + FX_SUBSTATE, (uint8_t)(guest_ld8(obj + FX_SUBSTATE) + 1)); }

void spark_reset(GuestEntry reset, guest_addr obj, guest_addr owner)
{
    GuestCpuState* const cpu = guest_cpu();
    cpu->eax = obj;
    guest_call(reset, GUEST_CONV_CDECL, {owner});
}

// The mode pick that opens a run handler: false when the handler is to
// return (the owner is busy, or another mode is wanted).
bool keep_mode(guest_addr obj, guest_addr owner)
{
    if (guest_ld8(owner + FX_SUBSTATE) != 0) {
        guest_st8(obj + F04FX2_WANTED_MODE, 0);
        return false;
    }
    return f04fx2_pick_mode(obj, owner) == guest_ld8(obj + F04FX2_MODE);
}

void from_owner(guest_addr obj, guest_addr owner)
{
    guest_st16(obj + FX_FACING, guest_ld16(owner + FX_FACING));
    guest_st32(obj + FX_X, guest_ld32(owner + FX_X));
    guest_st32(obj + FX_Y, guest_ld32(owner + FX_Y));
}

void step_and_show(guest_addr obj, guest_addr owner)
{
    guest_call_cdecl(gfn::anim_step, {obj});
    f04fx2_show_or_cancel(obj, owner);
}

void spark_move(guest_addr obj, guest_addr owner)
{
    guest_call_cdecl(gfn::anim_step, {obj});
    guest_stf32(obj + FX_X, (float)((double)f32(owner + FX_X) + f32(obj + FX_VEL_X)));
    guest_stf32(obj + FX_Y, (float)((double)f32(obj + FX_Y) + f32(obj + FX_VEL_Y)));
    f04fx2_show_or_cancel(obj, owner);
}

void sparks_init(GuestEntry reset)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = guest_arg32(1);
    bump_substate(obj);
    if (!hidden_index(obj))
        spark_reset(reset, obj, owner);
}

void sparks_run(GuestEntry reset)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = guest_arg32(1);
    if (!keep_mode(obj, owner) || hidden_index(obj))
        return;
    const uint16_t delay = guest_ld16(obj + FX_TIMER);
    if (delay != 0) {
        guest_st16(obj + FX_TIMER, (uint16_t)(delay - 1));
        return;
    }
    if ((guest_lock_add16(obj + FX_TIMER2, 0xFFFF) & 0xFFFF) == 1) {
        spark_reset(reset, obj, owner);
        return;
    }
    spark_move(obj, owner);
}

void spark_move_entry()
{
    const GuestCpuState* const cpu = guest_cpu();
    spark_move(cpu->esi, cpu->edi);
}

} // namespace

GUEST_FUNCTION(fighter04_fxa_2_sparks_a_init) { sparks_init(gfn::fighter04_fxa_2_spark_reset_a); }
GUEST_FUNCTION(fighter04_fxa_2_sparks_a_run) { sparks_run(gfn::fighter04_fxa_2_spark_reset_a); }
GUEST_FUNCTION(fighter04_fxa_2_sparks_a_move) { spark_move_entry(); }
GUEST_FUNCTION(fighter04_fxa_2_sparks_b_init) { sparks_init(gfn::fighter04_fxa_2_spark_reset_b); }
GUEST_FUNCTION(fighter04_fxa_2_sparks_b_run) { sparks_run(gfn::fighter04_fxa_2_spark_reset_b); }
GUEST_FUNCTION(fighter04_fxa_2_sparks_b_move) { spark_move_entry(); }

GUEST_FUNCTION(fighter04_fxa_2_pose_init)
{
    const guest_addr obj = guest_arg32(0);
    bump_substate(obj);
    if (!hidden_index(obj))
        guest_call_cdecl(gfn::anim_set_at, {obj, FX_ANIM_SIMPLE, 8, rand_int() & 3});
}

GUEST_FUNCTION(fighter04_fxa_2_pose_run)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = guest_arg32(1);
    if (!keep_mode(obj, owner) || hidden_index(obj))
        return;
    const int32_t cue = (int8_t)guest_ld8(owner + FX_CUE_TAG);
    const guest_addr e = F04FX2_POSES + 6u * (uint32_t)(index_of(obj) + 4 * cue);
    double dx = times(s16(e) * 256, F04FX2_SCALE_X);
    if (guest_ld16(owner + FX_FACING) == 0)
        dx = -dx;
    guest_stf32(obj + FX_X, (float)((double)f32(owner + FX_X) + dx));
    guest_stf32(obj + FX_Y, (float)((double)f32(owner + FX_Y) + times(s16(e + 2) * 256, F04FX2_SCALE_Y)));
    const uint16_t flip = (uint16_t)(int16_t)(int8_t)guest_ld8(e + 4);
    guest_st16(obj + FX_FACING, (uint16_t)(guest_ld16(owner + FX_FACING) ^ flip));
    guest_st8(obj + FX_PRIORITY, guest_ld8(e + 5));
    step_and_show(obj, owner);
}

GUEST_FUNCTION(fighter04_fxa_2_path_init)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = guest_arg32(1);
    guest_lock_add8(obj + FX_SUBSTATE, 1);
    if (hidden_index(obj))
        return;
    from_owner(obj, owner);
    const guest_addr e = F04FX2_PATHS + 16u * index_of(obj);
    float bx = (float)times(s16(e) * 256, F04FX2_SCALE_X);
    if (guest_ld16(obj + FX_FACING) == 0)
        bx = -bx;
    guest_stf32(obj + F04FX2_BASE_X, bx);
    guest_stf32(obj + F04FX2_BASE_Y, (float)times(s16(e + 2) * 256, F04FX2_SCALE_Y));
    guest_st16(obj + F04FX2_KEY, guest_ld16(e + 4));
    guest_st32(obj + F04FX2_KEY_LIST, guest_ld32(e + 8));
    guest_st16(obj + F04FX2_KEY_STEP, guest_ld16(e + 12));
    guest_st16(obj + F04FX2_KEY_MASK, guest_ld16(e + 14));
    guest_stf32(obj + FX_X, (float)((double)f32(obj + FX_X) + f32(obj + F04FX2_BASE_X)));
    guest_stf32(obj + FX_Y, (float)((double)f32(obj + FX_Y) + f32(obj + F04FX2_BASE_Y)));
    guest_call_cdecl(gfn::anim_set, {obj, FX_ANIM_SIMPLE, 8});
}

GUEST_FUNCTION(fighter04_fxa_2_path_run)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = guest_arg32(1);
    if (guest_ld8(owner + FX_SUBSTATE) != 0) {
        guest_st8(obj + F04FX2_WANTED_MODE, 0);
        return;
    }
    if (f04fx2_pick_mode(obj, owner) != guest_ld8(obj + F04FX2_MODE)) {
        if (guest_ld8(owner + FX_SUBSTATE) == 0 && guest_ld8(owner + F04_OWNER_STATE) == 0) {
            guest_st8(obj + F04FX2_WANTED_MODE, F04FX2_MODE_STANCE);
            guest_st8(obj + FX_SUBSTATE, 0);
            guest_call_indirect(fx_table_entry(F04FX2_STANCE_TABLE, 0), GUEST_CONV_CDECL, {obj, owner});
        }
        return;
    }
    if (hidden_index(obj))
        return;
    const guest_addr r = guest_ld32(obj + F04FX2_KEY_LIST) + 8u * (uint32_t)(int32_t)s16(obj + F04FX2_KEY);
    int32_t dx = s16(r), dy = s16(r + 2);
    if (dy == 0) {
        const double floor = f32(owner + FXO_FLOOR);
        const double y = f32(obj + FX_Y);
        if ((float)(floor + f32(F04FX2_FLOOR_HIGH)) < y)
            guest_st8(obj + F04FX2_FLIP, 0xFF);
        if ((float)(floor + f32(F04FX2_FLOOR_LOW)) > y)
            guest_st8(obj + F04FX2_FLIP, 0);
    }
    if (guest_ld8(obj + F04FX2_FLIP) != 0)
        dy = -dy;
    if (guest_ld16(obj + FX_FACING) == 0)
        dx = -dx;
    const double ox = (double)f32(obj + F04FX2_BASE_X) + times(dx * 256, F04FX2_SCALE_X);
    guest_stf32(obj + FX_X, (float)((double)f32(owner + FX_X) + ox));
    const double ky = times(dy * 256, F04FX2_SCALE_Y);
    const double oy = index_of(obj) < 2 ? (double)f32(obj + F04FX2_BASE_Y) + ky : ky;
    guest_stf32(obj + FX_Y, (float)((double)f32(owner + FX_Y) + oy));
    guest_st8(obj + FX_PRIORITY, guest_ld8(r + 4));
    const uint16_t next = (uint16_t)((guest_ld16(obj + F04FX2_KEY) + guest_ld16(obj + F04FX2_KEY_STEP)) &
                                     guest_ld16(obj + F04FX2_KEY_MASK));
    guest_st16(obj + F04FX2_KEY, next);
    step_and_show(obj, owner);
}

GUEST_FUNCTION(fighter04_fxa_2_stance_init)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = guest_arg32(1);
    bump_substate(obj);
    if (hidden_index(obj))
        return;
    from_owner(obj, owner);
    guest_st8(obj + FX_PRIORITY, 2);
    const guest_addr e = F04FX2_STANCE_OFFSETS + 4u * index_of(obj);
    const double dx = times(s16(e), F04FX2_SCALE_X);
    const double x = f32(obj + FX_X);
    guest_stf32(obj + FX_X, (float)(guest_ld16(obj + FX_FACING) == 0 ? x + dx : x - dx));
    guest_stf32(obj + FX_Y, (float)((double)f32(obj + FX_Y) + times(s16(e + 2), F04FX2_SCALE_Y)));
    guest_call_cdecl(gfn::anim_set, {obj, FX_ANIM_SIMPLE, 8});
    guest_call_cdecl(gfn::fighter04_fxa_2_stance_run, {obj, owner});
}

GUEST_FUNCTION(fighter04_fxa_2_stance_run)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = guest_arg32(1);
    if (guest_ld8(owner + FX_SUBSTATE) != 0 || guest_ld8(owner + F04_OWNER_STATE) != 0 ||
        guest_ld8(owner + FX_CUE17) == 0) {
        guest_st8(obj + F04FX2_WANTED_MODE, F04FX2_MODE_SPARKS);
        spark_reset(gfn::fighter04_fxa_2_spark_reset_a, obj, owner);
        return;
    }
    if (hidden_index(obj))
        return;
    step_and_show(obj, owner);
}

GUEST_FUNCTION(fighter04_fxa_2_intro_init)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = guest_arg32(1);
    guest_lock_add8(obj + FX_SUBSTATE, 1);
    from_owner(obj, owner);
    const guest_addr e = F04FX2_INTRO_OFFSETS + 6u * index_of(obj);
    const double dx = times(s16(e), F04FX2_SCALE_X);
    const double x = f32(obj + FX_X);
    guest_stf32(obj + FX_X, (float)(guest_ld16(obj + FX_FACING) == 0 ? x - dx : x + dx));
    guest_stf32(obj + FX_Y, (float)((double)f32(obj + FX_Y) + times(s16(e + 2), F04FX2_SCALE_Y)));
    guest_st8(obj + FX_PRIORITY, (uint8_t)(6 * (index_of(obj) + 1)));
    guest_call_cdecl(gfn::anim_set_at, {obj, FX_ANIM_SIMPLE, 8, rand_int() & 3});
}

GUEST_FUNCTION(fighter04_fxa_2_intro_phase_dispatch)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = guest_arg32(1);
    if (guest_ld8(owner + FX_ANIM) == F04_INTRO_ANIM) {
        fx_dispatch_call_with(obj, F04FX2_INTRO_PHASES, FX_PHASE, owner);
        return;
    }
    guest_st8(obj + FX_STEP, 0);
    guest_st8(obj + FX_PHASE, 0);
    guest_st8(obj + FX_SUBSTATE, 0);
    guest_st8(obj + F04FX2_WANTED_MODE, F04FX2_MODE_SPARKS);
    guest_call_cdecl(gfn::anim_set, {obj, FX_ANIM_SIMPLE, 4 + (rand_int() & 3)});
}

GUEST_FUNCTION(fighter04_fxa_2_intro_wait_launch)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = guest_arg32(1);
    if (guest_ld8(owner + FX_CUE_TAG) == 0) {
        step_and_show(obj, owner);
        return;
    }
    guest_lock_add8(obj + FX_PHASE, 1);
    guest_st32(obj + FX_X, guest_ld32(owner + FX_X));
    guest_st32(obj + FX_Y, guest_ld32(owner + FX_Y));
    const guest_addr e = F04FX2_INTRO_SPEEDS + 24u * index_of(obj);
    int32_t v[6];
    for (int i = 0; i < 6; i++)
        v[i] = (int32_t)guest_ld32(e + 4 * i);
    guest_stf32(obj + FX_VEL_Y, (float)times(v[1], F04FX2_SPEED_Y));
    guest_stf32(obj + FX_ACC_Y, (float)times(v[4], F04FX2_SPEED_Y));
    guest_stf32(obj + F04FX2_SLOW_Y, (float)times(v[5], F04FX2_SPEED_Y));
    if (guest_ld16(obj + FX_FACING) == 0) {
        for (int i : {0, 2, 3})
            v[i] = (int32_t)(0u - (uint32_t)v[i]);
    }
    guest_stf32(obj + FX_VEL_X, (float)times(v[0], F04FX2_SPEED_X));
    guest_stf32(obj + FX_ACC_X, (float)times(v[2], F04FX2_SPEED_X));
    guest_stf32(obj + F04FX2_SLOW_X, (float)times(v[3], F04FX2_SPEED_X));
    guest_st16(obj + FX_TIMER, F04FX2_FLIGHT);
    guest_call_cdecl(gfn::fighter04_fxa_2_intro_fly, {obj, owner});
}

GUEST_FUNCTION(fighter04_fxa_2_intro_fly)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = guest_arg32(1);
    const uint16_t c = guest_ld16(obj + FX_TIMER);
    guest_st16(obj + FX_TIMER, (uint16_t)(c - 1));
    if (c == 0)
        guest_lock_add8(obj + FX_PHASE, 1);
    guest_stf32(obj + FX_ACC_X, (float)((double)f32(obj + FX_ACC_X) - f32(obj + F04FX2_SLOW_X)));
    const double x = (double)f32(obj + FX_X) + f32(obj + FX_VEL_X);
    guest_stf32(obj + FX_X, (float)(x + f32(obj + FX_ACC_X)));
    guest_stf32(obj + FX_ACC_Y, (float)((double)f32(obj + FX_ACC_Y) - f32(obj + F04FX2_SLOW_Y)));
    const double vy = (double)f32(obj + FX_VEL_Y) + f32(obj + FX_ACC_Y);
    guest_stf32(obj + FX_Y, (float)((double)f32(obj + FX_Y) + vy));
    step_and_show(obj, owner);
}

GUEST_FUNCTION(fighter04_fxa_2_intro_linger)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = guest_arg32(1);
    if (guest_ld8(owner + FX_CUE_TAG) != 0)
        step_and_show(obj, owner);
}

GUEST_MODULE_LIST(title_effects_fighter04_fxa_idle_functions, "title/effects/fighter04_fxa_idle",
                  TITLE_FIGHTER04_FXA_IDLE_FUNCTIONS);
