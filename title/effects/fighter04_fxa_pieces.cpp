// Fighter 4's falling and hopping piece (type 3) and one-shot flash (type 4).
#include "runtime/core/guest_cpu.h"
#include "runtime/core/guest_mem.h"
#include "runtime/core/insn_helpers.h"
#include "title/core/entries/platform.h"
#include "title/effects/effect_frame.h"
#include "title/effects/fighter04_fxa.h"
#include "title/game/entries/common_effects.h"

namespace {

constexpr uint16_t F04FX3_ID = 0x303;
constexpr uint16_t F04FX4_ID = 0x304;
constexpr uint32_t F04FX3_MARGINS_NEAR = 0x20202424;
constexpr uint32_t F04FX3_MARGINS_WIDE = 0x60003030;
constexpr float F04FX3_DROP_VY = -12.857142f;
constexpr float F04FX3_DROP_AY = 0.13392857f;
constexpr float F04FX3_HOP_VY = 4.285714f;
constexpr float F04FX3_HOP_AY = -0.53571427f;
constexpr float F04FX3_SLIDE_VX = 3.3333333f;
constexpr float F04FX3_FLY_VX = 13.333333f;
constexpr float F04FX3_FLY_VY = 8.571428f;
constexpr uint16_t F04FX3_SLIDE_COUNT = 32;
constexpr uint8_t F04FX3_PIECE_ANIM_DROP = 18;
constexpr uint8_t F04FX3_PIECE_ANIM_HOP = 20;
constexpr uint8_t F04FX3_PIECE_ANIM_SINK = 19;

float f32(guest_addr a) { return guest_ldf32(a); }

void add(guest_addr obj, guest_addr to, guest_addr by)
{
    guest_stf32(obj + to, (float)((double)f32(obj + to) + f32(obj + by)));
}

void bump(guest_addr a) { guest_st8(a, (uint8_t)(guest_ld8(a) + 1)); }

bool step(guest_addr obj) { return fx_anim_step(obj, true); }

void start(guest_addr obj, uint8_t anim, uint8_t sub) { fx_anim_start(obj, true, anim, sub); }

// x = base +/- offset: + when plus is true.
void place_x(guest_addr obj, guest_addr base, guest_addr offset, bool plus)
{
    const double x = f32(base + FX_X);
    const double d = f32(offset);
    guest_stf32(obj + FX_X, (float)(plus ? x + d : x - d));
}

// The variant stubs: the priority, then the sub-state table.
void variant_stub(uint8_t priority, guest_addr table)
{
    const guest_addr obj = guest_arg32(0);
    guest_st8(obj + FX_PRIORITY, priority);
    fx_dispatch_call_with(obj, table, FX_SUBSTATE, guest_arg32(1));
}

void flash_init(bool at_parent, uint8_t sub)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = guest_arg32(1);
    fx_look_copy_layer(obj, owner);
    const guest_addr src = at_parent ? guest_ld32(obj + FX_PARENT) : owner;
    guest_st16(obj + FX_FACING, guest_ld16(src + FX_FACING));
    guest_st32(obj + FX_X, guest_ld32(src + FX_X));
    guest_st32(obj + FX_Y, guest_ld32(src + FX_Y));
    fx_anim_start(obj, false, FX_ANIM_SIMPLE, sub);
}

} // namespace

// ---- Type 3 ----------------------------------------------------------------------------

GUEST_FUNCTION(fighter04_fxa_spawn_6)
{
    const guest_addr owner = guest_arg32(0);
    FxSpawn s;
    s.owner = owner;
    s.list = FX_LIST_STILL;
    s.link = FX_LINK_TAIL;
    s.routine = gfn::fighter04_fxa_3_dispatch.addr;
    s.id = F04FX3_ID;
    s.variant = (uint8_t)guest_arg32(1);
    const guest_addr obj = fx_spawn(s);
    if (obj != 0)
        guest_st8(obj + FX_CHARACTER, guest_ld8(owner + FX_CHARACTER));
    guest_cpu()->eax = obj;
}

GUEST_FUNCTION(fighter04_fxa_3_dispatch)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = guest_ld32(obj + FX_OWNER);
    guest_st8(obj + FX_LAYER, guest_ld8(owner + FX_LAYER));
    fx_dispatch_call_with(obj, F04FX3_STATES, FX_STATE, owner);
}

GUEST_FUNCTION(fighter04_fxa_3_init)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = guest_arg32(1);
    guest_st8(obj + FX_ACTIVE, 0);
    bump(obj + FX_STATE);
    fx_look_copy_layer(obj, owner);
    fx_dispatch_call_with(obj, F04FX3_INITS, FX_VARIANT, owner);
    guest_call_cdecl(gfn::effect_spawn_basic, {obj});
    guest_st8(obj + FX_FLAG, 1);
}

GUEST_FUNCTION(fighter04_fxa_3_variant_dispatch)
{
    fx_dispatch_call_with(guest_arg32(0), F04FX3_VARIANTS, FX_VARIANT, guest_arg32(1));
}

GUEST_FUNCTION(fighter04_fxa_3_drop_init)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = guest_arg32(1);
    guest_st8(obj + FX_ACTIVE, 1);
    place_x(obj, owner, F04FX3_SIDE_X, guest_ld8(obj + FX_SIDE) == 0);
    guest_stf32(obj + FX_Y, (float)((double)f32(owner + FX_Y) + f32(F04FX3_DROP_HEIGHT)));
    guest_st32(obj + FX_EXTENT_V, F04FX3_MARGINS_NEAR);
    guest_stf32(obj + FX_VEL_Y, F04FX3_DROP_VY);
    guest_stf32(obj + FX_ACC_Y, F04FX3_DROP_AY);
    start(obj, F04FX3_PIECE_ANIM_DROP, 3);
}

GUEST_FUNCTION(fighter04_fxa_3_hop_init)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = guest_arg32(1);
    place_x(obj, owner, F04FX3_HOP_X, guest_ld16(owner + FX_FACING) == 0);
    guest_st32(obj + FX_Y, guest_ld32(owner + FXO_FLOOR));
    guest_stf32(obj + FX_VEL_X, 0.0f);
    guest_stf32(obj + FX_ACC_X, 0.0f);
    guest_stf32(obj + FX_VEL_Y, F04FX3_HOP_VY);
    guest_stf32(obj + FX_ACC_Y, F04FX3_HOP_AY);
    guest_st32(obj + FX_EXTENT_V, F04FX3_MARGINS_WIDE);
    start(obj, F04FX3_PIECE_ANIM_HOP, 6);
}

GUEST_FUNCTION(fighter04_fxa_3_descend_init)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = guest_arg32(1);
    place_x(obj, owner, F04FX3_SIDE_X, guest_ld16(obj + FX_FACING) != 0);
    guest_stf32(obj + FX_Y, (float)((double)f32(owner + FX_Y) + f32(F04FX3_SINK_HEIGHT)));
    guest_st32(obj + FX_EXTENT_V, F04FX3_MARGINS_NEAR);
    guest_stf32(obj + FX_VEL_Y, F04FX3_DROP_VY);
    guest_stf32(obj + FX_ACC_Y, F04FX3_DROP_AY);
    start(obj, F04FX3_PIECE_ANIM_SINK, 6);
}

GUEST_FUNCTION(fighter04_fxa_3_drop_dispatch) { variant_stub(4, F04FX3_DROP_STEPS); }
GUEST_FUNCTION(fighter04_fxa_3_hop_dispatch) { variant_stub((uint8_t)-4, F04FX3_HOP_STEPS); }
GUEST_FUNCTION(fighter04_fxa_3_descend_dispatch) { variant_stub(4, F04FX3_SINK_STEPS); }

GUEST_FUNCTION(fighter04_fxa_3_drop_fall)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = guest_arg32(1);
    add(obj, FX_Y, FX_VEL_Y);
    add(obj, FX_VEL_Y, FX_ACC_Y);
    if (f32(obj + FX_Y) > f32(owner + FXO_FLOOR)) {
        step(obj);
        return;
    }
    guest_st32(obj + FX_Y, guest_ld32(owner + FXO_FLOOR));
    bump(obj + FX_SUBSTATE);
    start(obj, F04FX3_PIECE_ANIM_DROP, 4);
}

GUEST_FUNCTION(fighter04_fxa_3_drop_settle)
{
    const guest_addr obj = guest_arg32(0);
    if (!step(obj))
        return;
    bump(obj + FX_SUBSTATE);
    guest_st16(obj + FX_TIMER, F04FX3_SLIDE_COUNT);
    guest_stf32(obj + FX_VEL_X, guest_ld8(obj + FX_SIDE) == 0 ? -F04FX3_SLIDE_VX : F04FX3_SLIDE_VX);
    guest_stf32(obj + FX_ACC_X, 0.0f);
}

GUEST_FUNCTION(fighter04_fxa_3_drop_wait_owner)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = guest_arg32(1);
    if (guest_ld8(owner + FX_PHASE) < 2)
        return;
    bump(obj + FX_SUBSTATE);
    start(obj, F04FX3_PIECE_ANIM_DROP, 5);
}

GUEST_FUNCTION(fighter04_fxa_3_drop_slide)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = guest_arg32(1);
    step(obj);
    if (guest_ld8(obj + FX_CUE0) == 0)
        return;
    guest_st8(obj + FX_CUE0, 0);
    const uint32_t base = guest_ld32(F04FX3_TINT + 4u * guest_ld8(owner + FX_COLOUR));
    guest_call_cdecl(gfn::object_color_effect_set, {owner, 1, base + guest_ld8(obj + FX_CUE11), 1});
    if ((guest_lock_add16(obj + FX_TIMER, 0xFFFF) & 0xFFFF) == 1)
        guest_lock_add8(obj + FX_STATE, 1);
    add(obj, FX_X, FX_VEL_X);
    add(obj, FX_VEL_X, FX_ACC_X);
}

GUEST_FUNCTION(fighter04_fxa_3_hop_fall)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = guest_arg32(1);
    step(obj);
    if (guest_ld8(obj + FX_CUE0) == 0)
        return;
    add(obj, FX_Y, FX_VEL_Y);
    add(obj, FX_VEL_Y, FX_ACC_Y);
    if (f32(obj + FX_Y) < f32(owner + FXO_FLOOR)) {
        guest_st32(obj + FX_Y, guest_ld32(owner + FXO_FLOOR));
        bump(obj + FX_SUBSTATE);
        start(obj, F04FX3_PIECE_ANIM_HOP, 7);
    }
}

GUEST_FUNCTION(fighter04_fxa_3_hop_launch)
{
    const guest_addr obj = guest_arg32(0);
    if (!step(obj))
        return;
    bump(obj + FX_SUBSTATE);
    guest_stf32(obj + FX_VEL_X, guest_ld16(obj + FX_FACING) == 0 ? F04FX3_FLY_VX : -F04FX3_FLY_VX);
    guest_stf32(obj + FX_ACC_X, 0.0f);
    guest_stf32(obj + FX_VEL_Y, F04FX3_FLY_VY);
    guest_stf32(obj + FX_ACC_Y, 0.0f);
    start(obj, F04FX3_PIECE_ANIM_HOP, 8);
}

GUEST_FUNCTION(fighter04_fxa_3_hop_fly)
{
    const guest_addr obj = guest_arg32(0);
    fx_motion_step(obj);
    step(obj);
    if (guest_call_cdecl(gfn::object_screen_pos_scaled, {obj}) == 0) {
        guest_st8(obj + FX_ACTIVE, 0);
        guest_lock_add8(obj + FX_STATE, 1);
    }
}

GUEST_FUNCTION(fighter04_fxa_3_descend_run)
{
    const guest_addr obj = guest_arg32(0);
    step(obj);
    if (guest_ld8(obj + FX_CUE_TAG) == 0)
        guest_lock_add8(obj + FX_SUBSTATE, 1);
    guest_stf32(obj + FX_Y, (float)((double)f32(obj + FX_Y) - f32(F04FX3_SINK_STEP)));
}

// ---- Type 4 ----------------------------------------------------------------------------

GUEST_FUNCTION(fighter04_fxa_spawn_7)
{
    const guest_addr owner = guest_arg32(0);
    const uint8_t variant = (uint8_t)guest_arg32(1);
    const guest_addr obj = guest_call_cdecl(gfn::object_alloc, {0, FX_LIST_STILL, FX_LINK_HEAD});
    GuestCpuState* const cpu = guest_cpu();
    if (obj == 0) {
        cpu->eax = 0;
        return;
    }
    guest_st32(obj + FX_ROUTINE, gfn::fighter04_fxa_4_dispatch.addr);
    guest_st32(obj + FX_OWNER, owner);
    cpu->eax = obj;
    cpu->ecx = owner;
    cpu->edx = variant;
    guest_call(gfn::fighter04_fxa_spawn_7_tail, GUEST_CONV_REGISTER, {});
    cpu->eax = obj;
}

GUEST_FUNCTION(fighter04_fxa_spawn_7_tail)
{
    const GuestCpuState* const cpu = guest_cpu();
    const guest_addr obj = cpu->eax;
    const guest_addr owner = cpu->ecx;
    guest_st8(obj + FX_CHARACTER, guest_ld8(owner + FX_CHARACTER));
    guest_st8(obj + FX_VARIANT, (uint8_t)cpu->edx);
    guest_st8(obj + FX_SELECT, 0);
    guest_st16(obj + FX_ID, F04FX4_ID);
}

GUEST_FUNCTION(fighter04_fxa_spawn_8)
{
    const guest_addr parent = guest_arg32(0);
    FxSpawn s;
    s.owner = guest_ld32(parent + FX_OWNER);
    s.list = FX_LIST_STILL;
    s.link = FX_LINK_HEAD;
    s.routine = gfn::fighter04_fxa_4_dispatch.addr;
    s.id = F04FX4_ID;
    s.variant = (uint8_t)guest_arg32(1);
    s.parent = parent;
    const guest_addr obj = fx_spawn(s);
    if (obj != 0)
        guest_st8(obj + FX_CHARACTER, guest_ld8(parent + FX_CHARACTER));
    guest_cpu()->eax = obj;
}

GUEST_FUNCTION(fighter04_fxa_4_dispatch)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = guest_ld32(obj + FX_OWNER);
    guest_st8(obj + FX_LAYER, guest_ld8(owner + FX_LAYER));
    fx_dispatch_call_with(obj, F04FX4_STATES, FX_STATE, owner);
}

GUEST_FUNCTION(fighter04_fxa_4_start)
{
    const guest_addr obj = guest_arg32(0);
    guest_lock_add8(obj + FX_STATE, 1);
    fx_dispatch_call_with(obj, F04FX4_INITS, FX_VARIANT, guest_arg32(1));
}

GUEST_FUNCTION(fighter04_fxa_4_variant_dispatch)
{
    fx_dispatch_call_with(guest_arg32(0), F04FX4_VARIANTS, FX_VARIANT, guest_arg32(1));
}

GUEST_FUNCTION(fighter04_fxa_4_init_owner_a) { flash_init(false, 2); }
GUEST_FUNCTION(fighter04_fxa_4_init_parent_a) { flash_init(true, 2); }
GUEST_FUNCTION(fighter04_fxa_4_init_owner_b) { flash_init(false, 3); }
GUEST_FUNCTION(fighter04_fxa_4_init_parent_b) { flash_init(true, 3); }

GUEST_FUNCTION(fighter04_fxa_4_play)
{
    const guest_addr obj = guest_arg32(0);
    guest_st8(obj + FX_PRIORITY, (uint8_t)-4);
    if (!fx_anim_step(obj, false))
        return;
    guest_st8(obj + FX_ACTIVE, 0);
    bump(obj + FX_STATE);
}

GUEST_MODULE_LIST(title_effects_fighter04_fxa_piece_functions, "title/effects/fighter04_fxa_pieces",
                  TITLE_FIGHTER04_FXA_PIECE_FUNCTIONS);
GUEST_MODULE_LIST(title_effects_fighter04_fxa_piece_steps, "title/effects/fighter04_fxa_pieces/steps",
                  TITLE_FIGHTER04_FXA_PIECE_STEPS);
