// Fighter 2: the rush (its set-up on the first frame, then a slide), the
// grab rush (a launch, then a run that tries to grab every frame until its
// timer ends), one-shot sub-state entries, switches on the sub-state and the
// state tail that ends the action or runs the record's own routine.
#include "title/fighters/fighter02/fighter02.h"

#include "runtime/core/insn_helpers.h"
#include "title/core/entries/platform.h"
#include "title/core/entries/unassigned.h"
#include "title/core/records.h"
#include "title/fighters/frame/frame.h"
#include "title/game/entries/fighter_library.h"
#include "title/sound/entries/sound.h"

enum : uint8_t {
    RUSH_ATTACK = 24,
    GRAB_RUSH_THROW = 7,
    GRAB_RUSH_FRAMES = 30,
};
static const uint32_t GAME_STATE_FLAGS = 28; // byte of the game-state block

GUEST_FUNCTION(fighter02_rush_state_21)
{
    const guest_addr f = guest_arg32(0);
    if (guest_ld8(f + FM_SUB) == 0) {
        guest_call_cdecl(gfn::fighter_x_motion, {f});
        guest_st8(f + FM_SUB, (uint8_t)(guest_ld8(f + FM_SUB) + 1));
        guest_call_cdecl(gfn::fighter_meter_gain, {f, 5});
        if (guest_ld8(f + FM_KIND) == 0) {
            guest_st8(f + FM_ATTACK, RUSH_ATTACK);
            guest_st8(f + FM_GROUND, 1);
            fighter_anim_set(f, 20, 3);
            fighter_clear_attack(f);
            fighter_count_move(f);
        }
    }
    if (guest_ld8(f + FM_SELECT) == 3)
        guest_call_cdecl(gfn::fighter_spawn_ground_trail, {f});
    fighter_motion_step(f);
    guest_call_cdecl(gfn::fighter_x_brake_stop, {f});
    if (guest_ld8(f + FM_FRAME11) != 0) {
        guest_call_cdecl(gfn::sound_play_at_object, {f, 21});
        guest_st8(f + FM_FRAME11, 0);
    }
    if (fighter_anim_step(f))
        guest_call_cdecl(gfn::fighter_end_action, {f});
}

// The launch waits while the frame is tagged, then sets the run going.
GUEST_FUNCTION(fighter02_grab_rush_start_22)
{
    const guest_addr f = guest_arg32(0);
    fighter_anim_step(f);
    if (guest_ld8(f + FM_TAG) != 0)
        return;
    guest_st8(f + FM_SUB, (uint8_t)(guest_ld8(f + FM_SUB) + 1));
    fighter_stop_motion(f);
    guest_st16(f + FM_TIMER, GRAB_RUSH_FRAMES);
    const bool second_mode = guest_ld8(f + F02_MODE) != 0;
    const bool facing = fighter_facing(f);
    static const guest_addr speeds[2][2][2] = {
        {{F02_GRAB_RUSH_VX_0_FACING0, F02_GRAB_RUSH_AX_0_FACING0},
         {F02_GRAB_RUSH_VX_0_FACING1, F02_GRAB_RUSH_AX_0_FACING1}},
        {{F02_GRAB_RUSH_VX_1_FACING0, F02_GRAB_RUSH_AX_1_FACING0},
         {F02_GRAB_RUSH_VX_1_FACING1, F02_GRAB_RUSH_AX_1_FACING1}},
    };
    const guest_addr* pick = speeds[second_mode][facing];
    guest_st32(f + FM_VX, guest_ld32(pick[0]));
    guest_st32(f + FM_AX, guest_ld32(pick[1]));
}

GUEST_FUNCTION(fighter02_grab_rush_23)
{
    const guest_addr f = guest_arg32(0);
    fighter_motion_step(f);
    fighter_anim_step(f);
    const guest_addr target = guest_call_cdecl(gfn::hit_throw_check, {f});
    if (target != 0) {
        guest_st8(f + FM_SUB2, 0);
        guest_st8(f + FM_SUB, 0);
        guest_st8(f + FM_THROW_ID, GRAB_RUSH_THROW);
        guest_call_cdecl(gfn::fighter_grab_connect, {f, target});
        return;
    }
    guest_lock_add16(f + FM_TIMER, 0xFFFF);
    if (guest_ld16(f + FM_TIMER) == 0) {
        guest_st8(f + FM_SUB, (uint8_t)(guest_ld8(f + FM_SUB) + 1));
        fighter_anim_set(f, 15, 5);
    }
}

GUEST_FUNCTION(fighter02_substate_anim_24)
{
    const guest_addr f = guest_arg32(0);
    guest_st8(f + FM_SUB, (uint8_t)(guest_ld8(f + FM_SUB) + 1));
    const uint32_t r = fighter_anim_set(f, 18, 0);
    guest_cpu()->eax = r;
}

GUEST_FUNCTION(fighter02_substate_anim_25)
{
    const guest_addr f = guest_arg32(0);
    fighter_sub_next(f);
    const bool flag = (guest_ld8(guest_ld32(GAME_STATE_PTR) + GAME_STATE_FLAGS) & 1) != 0;
    const uint32_t r = fighter_anim_set(f, 19, flag ? 0 : 1);
    guest_cpu()->eax = r;
}

GUEST_FUNCTION(fighter02_substate_anim_27)
{
    const guest_addr f = guest_arg32(0);
    guest_st8(f + FM_SUB, (uint8_t)(guest_ld8(f + FM_SUB) + 1));
    const uint32_t r = fighter_anim_set(f, 19, 2);
    guest_cpu()->eax = r;
}

GUEST_FUNCTION(fighter02_switch_26) { fighter_switch_jump(F02_TABLE_26, FM_SUB); }
GUEST_FUNCTION(fighter02_switch_28) { fighter_switch_jump(F02_TABLE_28, FM_SUB); }
GUEST_FUNCTION(fighter02_switch_29) { fighter_switch_jump(F02_TABLE_29, FM_SUB); }

// The tail's test: the common frame's normal path ends the action; its
// early return runs the record's own routine (a null word is skipped).
static uint32_t frame_tail(guest_addr f, uint32_t common)
{
    if (common != 0)
        return guest_call_cdecl(gfn::fighter_end_action, {f});
    const guest_addr routine = guest_ld32(F02_TAIL_ROUTINES + 4 * guest_ld8(f + FM_COUNTER));
    if (routine == 0)
        return 0;
    return guest_call_indirect(routine, GUEST_CONV_CDECL, {f});
}

GUEST_FUNCTION(fighter02_frame_tail_30)
{
    const guest_addr f = guest_arg32(0);
    const uint32_t common = guest_call_cdecl(gfn::fighter_frame_common, {f});
    const uint32_t r = frame_tail(f, common);
    guest_cpu()->eax = r;
}

// Entered at the test: eax the common frame's result, esi the fighter, the
// routine's saved esi on the stack.
GUEST_FUNCTION(fighter02_frame_tail_31)
{
    GuestCpuState* c = guest_cpu();
    const uint32_t common = c->eax;
    const guest_addr f = c->esi;
    const uint32_t r = frame_tail(f, common);
    fighter_unwind_frame(0);
    guest_cpu()->eax = r;
}

GUEST_MODULE_LIST(title_fighters_fighter02_rush_functions, "title/fighters/fighter02/rush", FIGHTER02_RUSH_FUNCTIONS);
