#include "title/effects/fighter02_fxb.h"

#include "runtime/core/guest_cpu.h"
#include "runtime/core/guest_mem.h"
#include "title/effects/effect_frame.h"

namespace {

constexpr uint16_t F02FXB0_ID = 0x100;
constexpr uint16_t F02FXB1_ID = 0x101;
constexpr uint8_t F02FXB_PRIORITY = 0xFE;
constexpr uint8_t F02FXB0_ATTACK_BASE = 0x30;
constexpr uint8_t F02FXB1_ATTACK = 0x2B;
constexpr uint8_t F02_OWNER_SPECIAL = 21;

guest_addr spawn(guest_addr fighter, uint8_t link, guest_addr routine, uint16_t id)
{
    FxSpawn s;
    s.owner = fighter;
    s.list = FX_LIST_ATTACK;
    s.link = link;
    s.routine = routine;
    s.id = id;
    const guest_addr obj = fx_spawn(s);
    if (obj != 0)
        guest_st8(obj + FX_CHARACTER, guest_ld8(fighter + FX_CHARACTER));
    return obj;
}

void bump(guest_addr a) { guest_st8(a, (uint8_t)(guest_ld8(a) + 1)); }

void end_hidden(guest_addr obj)
{
    bump(obj + FX_STATE);
    guest_st8(obj + FX_ACTIVE, 0);
}

void place(guest_addr obj, guest_addr fighter)
{
    GuestCpuState* const cpu = guest_cpu();
    cpu->ecx = obj;
    cpu->eax = fighter;
    guest_call(gfn::fighter02_fxb1_place, GUEST_CONV_REGISTER, {});
}

void start_closing(guest_addr obj)
{
    bump(obj + FX_SUBSTATE);
    guest_call_cdecl(gfn::anim_fighter_set, {obj, 20, 2});
}

} // namespace

GUEST_FUNCTION(fighter02_fxb_spawn_1)
{
    guest_cpu()->eax = spawn(guest_arg32(0), FX_LINK_TAIL, gfn::fighter02_fxb0_dispatch.addr, F02FXB0_ID);
}

GUEST_FUNCTION(fighter02_fxb_spawn_2)
{
    guest_cpu()->eax = spawn(guest_arg32(0), FX_LINK_HEAD, gfn::fighter02_fxb1_dispatch.addr, F02FXB1_ID);
}

GUEST_FUNCTION(fighter02_fxb0_dispatch)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr fighter = guest_ld32(obj + FX_OWNER);
    guest_st8(obj + FX_STRUCK, 0);
    guest_st8(obj + FX_LAYER, guest_ld8(fighter + FX_LAYER));
    fx_dispatch_call(obj, F02FXB0_STATES);
}

GUEST_FUNCTION(fighter02_fxb0_init)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr fighter = guest_arg32(1);
    bump(obj + FX_STATE);
    fx_look_copy_layer(obj, fighter);
    guest_st32(obj + FX_X, guest_ld32(fighter + FX_X));
    guest_st32(obj + FX_Y, guest_ld32(fighter + FX_Y));
    const uint8_t strength = guest_ld8(fighter + FX_STRENGTH);
    guest_st8(obj + FX_STRENGTH, strength);
    guest_st16(obj + FX_TIMER2, guest_ld16(fighter + FX_ANIM_WORD));
    guest_st8(obj + FX_PRIORITY, F02FXB_PRIORITY);
    guest_call_cdecl(gfn::anim_fighter_set, {obj, FX_ANIM_FIGHTER, 0});
    fx_arm_attack(obj, (uint8_t)(F02FXB0_ATTACK_BASE + strength));
}

GUEST_FUNCTION(fighter02_fxb0_hold)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr fighter = guest_arg32(1);
    guest_st32(obj + FX_X, guest_ld32(fighter + FX_X));
    guest_st32(obj + FX_Y, guest_ld32(fighter + FX_Y));
    guest_st8(obj + FX_PRIORITY, F02FXB_PRIORITY);
    if (fx_owner_word_changed(obj, FX_TIMER2)) {
        end_hidden(obj);
        return;
    }
    if (guest_ld8(fighter + F02_OWNER_PAUSE) == 0 && fx_anim_step(obj, true)) {
        end_hidden(obj);
        return;
    }
    fx_register_hit(obj);
}

GUEST_FUNCTION(fighter02_fxb_end_flag)
{
    const guest_addr obj = guest_arg32(0);
    guest_st8(guest_arg32(1) + F02_OWNER_SPAWN_FLAG, 1);
    end_hidden(obj);
}

GUEST_FUNCTION(fighter02_fxb1_place)
{
    const GuestCpuState* const cpu = guest_cpu();
    const guest_addr obj = cpu->ecx;
    const guest_addr fighter = cpu->eax;
    const double x = guest_ldf32(fighter + FX_X);
    const double front = guest_ldf32(F02FXB1_FRONT);
    guest_stf32(obj + FX_X, (float)(guest_ld16(fighter + FX_FACING) != 0 ? x + front : x - front));
    guest_stf32(obj + FX_Y, (float)((double)guest_ldf32(fighter + FX_Y) + guest_ldf32(F02FXB1_HEIGHT)));
}

GUEST_FUNCTION(fighter02_fxb1_dispatch) { fx_dispatch_call(guest_arg32(0), F02FXB1_STATES); }

GUEST_FUNCTION(fighter02_fxb1_init)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr fighter = guest_arg32(1);
    bump(obj + FX_STATE);
    fx_look_copy_layer(obj, fighter);
    place(obj, fighter);
    guest_call_cdecl(gfn::anim_fighter_set, {obj, 20, 1});
    guest_st16(obj + FX_TIMER, guest_ld16(F02FXB1_BUDGETS + 2u * guest_ld8(obj + FX_STRENGTH)));
    guest_st16(obj + FX_TIMER2, guest_ld16(fighter + FX_ANIM_WORD));
    fx_arm_attack(obj, F02FXB1_ATTACK);
    guest_call_cdecl(gfn::fighter02_fxb1_hold, {obj, fighter});
}

GUEST_FUNCTION(fighter02_fxb1_hold)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr fighter = guest_arg32(1);
    if (fx_owner_word_changed(obj, FX_TIMER2) || guest_ld8(fighter + F02_OWNER_STATE) != F02_OWNER_SPECIAL) {
        bump(obj + FX_STATE);
        return;
    }
    guest_st8(obj + FX_PRIORITY, F02FXB_PRIORITY);
    place(obj, fighter);
    if (guest_ld8(obj + FX_SUBSTATE) != 0) {
        if (fx_anim_step(obj, true))
            end_hidden(obj);
        return;
    }
    if (guest_ld8(obj + FX_CUE_TAG) != 0) {
        guest_st8(obj + FX_CUE_TAG, 0);
        fx_arm_attack(obj, F02FXB1_ATTACK);
    }
    if (guest_ld8(obj + FX_STRUCK) != 0) {
        start_closing(obj);
        return;
    }
    fx_anim_step(obj, true);
    const uint16_t left = (uint16_t)(guest_ld16(obj + FX_TIMER) - 1);
    guest_st16(obj + FX_TIMER, left);
    if (left != 0) {
        fx_register_hit(obj);
        return;
    }
    guest_st16(obj + FX_TIMER, 1);
    if (guest_ld8(obj + FX_CUE_TAG) == 0)
        return;
    start_closing(obj);
}

GUEST_MODULE_LIST(title_effects_fighter02_fxb_functions, "title/effects/fighter02_fxb", TITLE_FIGHTER02_FXB_FUNCTIONS);
