#include "title/core/fighter_states.h"

#include "title/game/entries/fighter_library.h"

GUEST_FUNCTION(fighter_state_anim_once)
{
    const guest_addr f = guest_arg32(0);
    if (guest_ld8(f + FIGHTER_STATE_ENTERED) == 0) {
        // The state's first frame only sets it up.
        guest_st8(f + FIGHTER_STATE_ENTERED, 1);
        guest_stf32(f + OBJ_VEL_Y, 0.0f);
        guest_stf32(f + OBJ_BASE_VEL_Y, 0.0f);
        return;
    }
    guest_call_cdecl(gfn::fighter_push_check, {f});
    const uint8_t signal = (uint8_t)guest_call_cdecl(gfn::anim_fighter_step, {f});
    // The animation went through a jump record: it has played once.
    if (signal & 0x80)
        guest_call_cdecl(gfn::fighter_end_action, {f});
}

GUEST_FUNCTION(fighter_state_rise_until_fall)
{
    const guest_addr f = guest_arg32(0);
    guest_call_cdecl(gfn::hit_pushback_step, {f});
    guest_call_cdecl(gfn::anim_fighter_step, {f});
    // An ordered comparison: a NaN velocity keeps rising.
    if (guest_ldf32(f + OBJ_VEL_Y) < guest_ldf32(FIGHTER_FALL_SPEED))
        guest_call_cdecl(gfn::fighter_set_state_enter, {f, FIGHTER_STATE_FALL});
}

GUEST_MODULE_LIST(title_core_fighter_state_functions, "title/core/fighter_states", TITLE_FIGHTER_STATE_FUNCTIONS);
