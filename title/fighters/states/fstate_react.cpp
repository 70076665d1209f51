#include "title/fighters/states/fstate_react.h"

#include "title/fighters/states/fstate_ground.h"

using namespace fstate;

namespace {

enum : guest_addr {
    FR_ENDING_511 = 511,    // u8
    FR_COUNT_1029 = 1029,   // u8
};

// Countdown bytes a switch holds at 2 before its jump.
enum : uint8_t {
    HOLD_513 = 1,
    HOLD_520 = 2,
    HOLD_521 = 4,
    HOLD_1029 = 8,
};

enum : uint8_t {
    CHAR_RECOVER_OWN = 37,
    HANDLER_SLOT_CHAR = 24,
};

// A jump to the table's routine for the byte: the routine runs with the
// switch's own return address and argument and returns to its caller. The
// byte is not bounded, as in the title: the routines only store phases
// their tables hold, and table words live in guest memory; a word that
// names no routine is reported and does nothing.
void phase_switch(guest_addr table, guest_addr byte, uint8_t holds)
{
    const guest_addr f = guest_arg32(0);
    if ((holds & HOLD_513) != 0)
        guest_st8(f + FR_RECOVERY, 2);
    if ((holds & HOLD_520) != 0)
        guest_st8(f + FR_CLAMP_SUSPEND, 2);
    if ((holds & HOLD_521) != 0)
        guest_st8(f + FR_PUSH_EXEMPT, 2);
    if ((holds & HOLD_1029) != 0)
        guest_st8(f + FR_COUNT_1029, 2);
    const guest_addr target = guest_ld32(table + 4 * guest_ld8(f + byte));
    guest_host_fn fn = dispatch_find(target);
    if (fn == nullptr) {
        guest_call_indirect(target, GUEST_CONV_CDECL, {f});
        return;
    }
    fn(); // its return takes our return address off the stack ...
    guest_cpu()->esp -= 4; // ... which our own return then removes
}

void anim_end_to(uint8_t state)
{
    const guest_addr f = guest_arg32(0);
    guest_st8(f + FR_ENDING_511, 2);
    if (anim_step_ended(f))
        enter(f, state);
}

void recover_over(guest_addr f)
{
    guest_st8(f + FR_MOVE_PHASE, 0);
    guest_st8(f + FR_TRAVEL, 1);
    guest_call_cdecl(gfn::fighter_enter_air_neutral, {f});
}

// Character 37 recovers by its own frames: no motion here, and it may act
// only on frames whose tag byte is set, each success lit by the colour
// effect first.
void air_recover_own(guest_addr f)
{
    if (anim_step_ended(f)) {
        recover_over(f);
        return;
    }
    handler(f, HANDLER_SLOT_CHAR);
    if (guest_ld8(f + FR_FRAME_TAG) == 0)
        return;
    guest_st8(f + FR_GROUND, GROUND_AIRBORNE);
    for (guest_addr o : {FR_VEL_X, FR_VEL_Y, FR_ACC_X, FR_ACC_Y})
        guest_st32(f + o, 0);
    for (GuestEntry t : {gfn::fighter_start_normal_attack, gfn::fighter_try_guard}) {
        if (al_of(t, f)) {
            guest_call_cdecl(gfn::object_color_effect_update, {f, 1});
            return;
        }
    }
    if (al_of(gfn::fighter_reached_floor, f)) {
        guest_call_cdecl(gfn::object_color_effect_update, {f, 1});
        guest_call_cdecl(gfn::fighter_land, {f});
    }
}

} // namespace

GUEST_FUNCTION(fighter_phase_switch_k) { phase_switch(0x2EE248, FR_MOVE_PHASE, 0); }
GUEST_FUNCTION(fighter_phase_switch_l) { phase_switch(0x2EE390, FR_STEP, 0); }
GUEST_FUNCTION(fighter_phase_switch_m) { phase_switch(0x2EE3CC, FR_STEP, HOLD_513); }
GUEST_FUNCTION(fighter_phase_switch_n) { phase_switch(0x2EE3E8, FR_STEP, HOLD_513 | HOLD_520 | HOLD_1029); }
GUEST_FUNCTION(fighter_phase_switch_o) { phase_switch(0x2EE3F0, FR_STEP, HOLD_513); }
GUEST_FUNCTION(fighter_phase_switch_p) { phase_switch(0x2EE3F8, FR_STEP, HOLD_513 | HOLD_520 | HOLD_1029); }
GUEST_FUNCTION(fighter_phase_switch_q) { phase_switch(0x2EE400, FR_STEP, HOLD_513 | HOLD_520); }
GUEST_FUNCTION(fighter_phase_switch_r) { phase_switch(0x2EE408, FR_STEP, HOLD_513 | HOLD_520 | HOLD_1029); }
GUEST_FUNCTION(fighter_phase_switch_s) { phase_switch(0x2EE4CC, FR_STEP, 0); }
GUEST_FUNCTION(fighter_phase_switch_t) { phase_switch(0x2EE338, FR_STEP, 0); }
GUEST_FUNCTION(fighter_phase_switch_u) { phase_switch(0x2EE3D8, FR_STEP, HOLD_513 | HOLD_520 | HOLD_521); }

GUEST_FUNCTION(fighter_state_push_switch)
{
    const guest_addr f = guest_arg32(0);
    guest_call_cdecl(gfn::fighter_push_check, {f});
    guest_call_indirect(guest_ld32(0x2EE344 + 4 * guest_ld8(f + FR_STEP)), GUEST_CONV_CDECL, {f});
}

GUEST_FUNCTION(fighter_state_air_recover)
{
    const guest_addr f = guest_arg32(0);
    if (guest_ld8(f + FR_CHARACTER) == CHAR_RECOVER_OWN) {
        air_recover_own(f);
        return;
    }
    move_xy(f);
    guest_call_cdecl(gfn::fighter_air_velocity, {f});
    if (anim_step_ended(f)) {
        recover_over(f);
        return;
    }
    if (al_of(gfn::fighter_start_normal_attack, f) || al_of(gfn::fighter_try_guard, f))
        return;
    if (al_of(gfn::fighter_reached_floor, f))
        guest_call_cdecl(gfn::fighter_land, {f});
}

GUEST_FUNCTION(fighter_anim_end_to_state0) { anim_end_to(FSTATE_STAND); }
GUEST_FUNCTION(fighter_anim_end_to_state23) { anim_end_to(FSTATE_KEEP_REACTION); }

GUEST_FUNCTION(fighter_phase_wait)
{
    const guest_addr f = guest_arg32(0);
    const int16_t t = (int16_t)(guest_ld16(f + FR_STATE_TIMER) - 1);
    guest_st16(f + FR_STATE_TIMER, (uint16_t)t);
    if (t < 0)
        guest_st8(f + FR_STEP, (uint8_t)(guest_ld8(f + FR_STEP) + 1));
}

GUEST_MODULE_LIST(title_fighters_fstate_react_functions, "title/fighters/states/fstate_react",
                  TITLE_FSTATE_REACT_FUNCTIONS);
