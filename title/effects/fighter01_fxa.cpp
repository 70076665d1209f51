#include "title/effects/fighter01_fxa.h"

#include "runtime/core/guest_cpu.h"
#include "runtime/core/guest_mem.h"
#include "runtime/core/insn_helpers.h"
#include "title/effects/effect_frame.h"
#include "title/effects/entries/visual_26_42.h"

namespace {

constexpr uint8_t F01FX1_INDEX_A = 5; // owner effect indices the pair lives on
constexpr uint8_t F01FX1_INDEX_B = 8;
constexpr uint8_t F01FX2_ANIM = 22;
constexpr uint8_t F01FX2_SUB = 1;
constexpr uint8_t F01FX1_FRONT_LAYER = 11;

float f32(guest_addr a) { return guest_ldf32(a); }

void spawn(guest_addr fighter, uint8_t list, guest_addr routine, uint16_t id, uint8_t variant, uint8_t select)
{
    FxSpawn s;
    s.owner = fighter;
    s.list = list;
    s.link = FX_LINK_HEAD;
    s.routine = routine;
    s.id = id;
    s.variant = variant;
    s.select = select;
    fx_spawn(s);
}

void copy_owner_xy(guest_addr obj, guest_addr owner)
{
    guest_st32(obj + FX_X, guest_ld32(owner + FX_X));
    guest_st32(obj + FX_Y, guest_ld32(owner + FX_Y));
}

void follow0(guest_addr obj)
{
    const guest_addr owner = guest_ld32(obj + FX_OWNER);
    guest_st8(obj + FX_ACTIVE, 0);
    if (guest_ld8(owner + FX_ACTIVE) == 0)
        return;
    copy_owner_xy(obj, owner);
    guest_st16(obj + FX_FACING, guest_ld16(owner + FX_FACING));
    GuestCpuState* const cpu = guest_cpu();
    const uint32_t esi = cpu->esi;
    cpu->esi = obj;
    guest_call(gfn::effect_anim_follow_owner, GUEST_CONV_REGISTER, {});
    cpu->esi = esi;
}

// The pair's place: the owner's plus the offset held through the work
// pointer, x mirrored by facing 0.
void place1(guest_addr obj, guest_addr owner)
{
    const guest_addr offset = guest_ld32(F01FX_WORK_PTR);
    const double dx = f32(offset);
    const double x = f32(owner + FX_X);
    guest_stf32(obj + FX_X, (float)(guest_ld16(obj + FX_FACING) == 0 ? x - dx : x + dx));
    guest_stf32(obj + FX_Y, (float)((double)f32(owner + FX_Y) + f32(offset + 4)));
}

void call_place2(guest_addr obj)
{
    GuestCpuState* const cpu = guest_cpu();
    cpu->eax = obj;
    guest_call(gfn::fighter01_fxa_2_place, GUEST_CONV_REGISTER, {});
}

void end_free(guest_addr obj)
{
    guest_lock_add8(obj + FX_STATE, 1);
    guest_st8(obj + FX_ACTIVE, 0);
    guest_call_cdecl(gfn::object_free, {obj});
}

} // namespace

// ---- Type 0 ----------------------------------------------------------------------------

GUEST_FUNCTION(fighter01_fxa_spawn_1)
{
    const guest_addr fighter = guest_arg32(0);
    FxSpawn s;
    s.owner = fighter;
    s.list = FX_LIST_RUNNING;
    s.link = FX_LINK_HEAD;
    s.routine = gfn::fighter01_fxa_0_dispatch.addr;
    s.write_id = false; // the id is stored by the tail below
    const guest_addr obj = fx_spawn(s);
    if (obj == 0)
        return;
    guest_cpu()->eax = obj;
    guest_call(gfn::fighter01_fxa_spawn_1_set_id, GUEST_CONV_REGISTER, {});
}

GUEST_FUNCTION(fighter01_fxa_spawn_1_set_id) { guest_st16(guest_cpu()->eax + FX_ID, 0x000); }

GUEST_FUNCTION(fighter01_fxa_0_dispatch)
{
    const guest_addr obj = guest_arg32(0);
    guest_cpu()->eax = fx_dispatch_jump(obj, F01FX0_STATES);
}

GUEST_FUNCTION(fighter01_fxa_0_init)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = guest_ld32(obj + FX_OWNER);
    guest_lock_add8(obj + FX_STATE, 1);
    fx_look_copy(obj, owner);
    guest_st8(obj + FX_ACTIVE, 0);
    guest_st8(obj + FX_LAYER, 0);
    guest_st16(obj + FX_TIMER, 0);
    copy_owner_xy(obj, owner);
    follow0(obj);
}

GUEST_FUNCTION(fighter01_fxa_0_follow) { follow0(guest_arg32(0)); }

// ---- Type 1 ----------------------------------------------------------------------------

GUEST_FUNCTION(fighter01_fxa_spawn_2)
{
    const guest_addr fighter = guest_arg32(0);
    const uint8_t variant = (uint8_t)guest_arg32(1);
    for (uint8_t i = 0; i < 2; i++)
        spawn(fighter, FX_LIST_STILL, gfn::fighter01_fxa_1_dispatch.addr, 0x001, variant, i);
}

GUEST_FUNCTION(fighter01_fxa_1_dispatch)
{
    const guest_addr obj = guest_arg32(0);
    guest_st32(F01FX_WORK_PTR, obj + F01FX1_OFFSET);
    guest_cpu()->eax = fx_dispatch_jump(obj, F01FX1_STATES);
}

GUEST_FUNCTION(fighter01_fxa_1_init)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = guest_ld32(obj + FX_OWNER);
    guest_lock_add8(obj + FX_STATE, 1);
    fx_look_copy(obj, owner);
    guest_st8(obj + FX_ACTIVE, 1);
    const uint8_t select = guest_ld8(obj + FX_SELECT);
    guest_st8(obj + FX_LAYER, select == 0 ? F01FX1_FRONT_LAYER : 0);
    copy_owner_xy(obj, owner);
    guest_st16(obj + FX_TIMER, 0);
    const bool air = guest_ld8(obj + FX_VARIANT) != 0;
    const guest_addr offset = guest_ld32(F01FX_WORK_PTR);
    guest_st32(offset, guest_ld32(air ? F01FX1_AIR_X : F01FX_ZERO));
    guest_st32(offset + 4, guest_ld32(air ? F01FX1_AIR_Y : F01FX_ZERO));
    place1(obj, owner);
    guest_call_cdecl(gfn::anim_fighter_set, {obj, FX_ANIM_FIGHTER, (uint32_t)(2 * select) & 0xFF});
}

GUEST_FUNCTION(fighter01_fxa_1_follow)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = guest_ld32(obj + FX_OWNER);
    place1(obj, owner);
    const uint8_t index = guest_ld8(owner + F01_OWNER_CUE_ANIM);
    if (index == F01FX1_INDEX_A || index == F01FX1_INDEX_B)
        guest_call_cdecl(gfn::anim_fighter_step, {obj});
    else
        end_free(obj);
}

// ---- Type 2 ----------------------------------------------------------------------------

GUEST_FUNCTION(fighter01_fxa_spawn_3)
{
    const guest_addr fighter = guest_arg32(0);
    static const uint8_t selects[3] = {0, 1, 1};
    for (uint8_t i = 0; i < 3; i++)
        spawn(fighter, FX_LIST_STILL, gfn::fighter01_fxa_2_dispatch.addr, 0x002, i, selects[i]);
}

GUEST_FUNCTION(fighter01_fxa_2_dispatch)
{
    const guest_addr obj = guest_arg32(0);
    guest_cpu()->eax = fx_dispatch_jump(obj, F01FX2_STATES);
}

GUEST_FUNCTION(fighter01_fxa_2_place)
{
    const guest_addr obj = guest_cpu()->eax;
    const guest_addr owner = guest_ld32(obj + FX_OWNER);
    guest_st32(obj + FX_X, guest_ld32(owner + FX_X));
    guest_st32(obj + FX_Y, guest_ld32(owner + FXO_FLOOR));
    const uint8_t variant = guest_ld8(obj + FX_VARIANT);
    float offset = f32(variant == 0 ? F01FX_ZERO : F01FX2_SIDE);
    if (variant == 2)
        guest_lock_xor16(obj + FX_FACING, 1);
    if (guest_ld16(obj + FX_FACING) != 0)
        offset = -offset;
    guest_stf32(obj + FX_X, (float)((double)f32(obj + FX_X) + offset));
}

GUEST_FUNCTION(fighter01_fxa_2_init)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = guest_ld32(obj + FX_OWNER);
    guest_st8(obj + FX_STATE, (uint8_t)(guest_ld8(obj + FX_STATE) + 1));
    fx_look_copy(obj, owner);
    guest_st8(obj + FX_ACTIVE, 1);
    guest_st8(obj + FX_LAYER, 0);
    copy_owner_xy(obj, owner);
    call_place2(obj);
    const uint8_t sub = guest_ld8(obj + FX_SELECT) != 0 ? 12 : 13;
    guest_call_cdecl(gfn::anim_fighter_set, {obj, FX_ANIM_FIGHTER, sub});
}

GUEST_FUNCTION(fighter01_fxa_2_follow)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = guest_ld32(obj + FX_OWNER);
    call_place2(obj);
    if (guest_ld8(owner + FX_ANIM) == F01FX2_ANIM && guest_ld8(owner + FX_ANIM_WORD) == F01FX2_SUB)
        guest_call_cdecl(gfn::anim_fighter_step, {obj});
    else
        end_free(obj);
}

GUEST_MODULE_LIST(title_effects_fighter01_fxa_functions, "title/effects/fighter01_fxa", TITLE_FIGHTER01_FXA_FUNCTIONS);
