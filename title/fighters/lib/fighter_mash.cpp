#include "title/fighters/lib/fighter_mash.h"

#include "runtime/core/insn_helpers.h"
#include "title/core/entries/platform.h"
#include "title/fighters/lib/fighter_record.h"
#include "title/game/entries/fighter_behaviour.h"

namespace {

inline constexpr guest_addr T_SPREAD = 0x2EE5F4;   // s8 x 32
inline constexpr guest_addr T_SPREAD_2 = 0x2EE614; // s8 x 32
inline constexpr guest_addr MASH_EXTRA = 0x2EC050; // u8: the extra step of the second countdown

enum : uint32_t {
    FIGHT_OVER_PHASE = 5,
    INPUT_DIRECTIONS = 0x3C00,
    INPUT_BUTTONS = 0x03F0,
    AI_ITEM_HOLD = 30,
    AI_LEVEL = 2,
    HOLD_FLAG_NO_INPUT = 0x40,
    HOLD_BREAK_SUBSTEP = 4,
    HOLD_BREAK_TIMER = 10,
    HOLD_END_SUBSTEP = 2,
    STATE_MASH_ANIM = 12,
};

int16_t ld_s16(guest_addr a) { return (int16_t)guest_ld16(a); }

// 2 for a direction (for the +624 countdowns only one pressed from
// neutral), 1 more for a button.
uint16_t press_step(guest_addr f)
{
    const uint16_t pressed = guest_ld16(f + FR_INPUT_PRESSED);
    uint16_t step = 0;
    if ((pressed & INPUT_DIRECTIONS) != 0 && (guest_ld16(f + FR_INPUT_PREV) & INPUT_DIRECTIONS) == 0)
        step = 2;
    if ((pressed & INPUT_BUTTONS) != 0)
        step += 1;
    return step;
}

bool fight_over_or_down(guest_addr f)
{
    return guest_ld8(MATCH_PHASE_BYTE) >= FIGHT_OVER_PHASE || guest_ld16(f + FR_HEALTH) == 0;
}

void set_countdown(guest_addr f, uint16_t base, guest_addr table)
{
    const uint32_t r = guest_call_cdecl(gfn::rng_next, {}) & 31;
    int16_t v = (int16_t)(base + (int8_t)guest_ld8(table + r));
    if (v < 1)
        v = 1;
    guest_st16(f + FR_MASH_COUNT, (uint16_t)v);
}

void count_down(guest_addr f, uint16_t step) { guest_lock_add16(f + FR_MASH_COUNT, (uint16_t)-step); }

void substep_next(guest_addr f) { guest_lock_add8(f + FR_SUB_STEP, 1); }

} // namespace

GUEST_FUNCTION(fighter_set_input_countdown)
{
    const guest_addr f = guest_arg32(0);
    const uint16_t base = (uint16_t)guest_arg32(1);
    set_countdown(f, base, T_SPREAD);
}

GUEST_FUNCTION(fighter_set_input_countdown_2)
{
    const guest_addr f = guest_arg32(0);
    const uint16_t base = (uint16_t)guest_arg32(1);
    set_countdown(f, base, T_SPREAD_2);
    guest_st16(f + FR_MASH_RELOAD, guest_ld16(f + FR_MASH_COUNT));
}

GUEST_FUNCTION(fighter_input_countdown)
{
    const guest_addr f = guest_arg32(0);
    if (fight_over_or_down(f)) {
        guest_cpu()->eax = 1;
        return;
    }
    count_down(f, press_step(f));
    guest_cpu()->eax = ld_s16(f + FR_MASH_COUNT) < 1 ? 1 : 0;
}

GUEST_FUNCTION(fighter_input_countdown_repeat)
{
    const guest_addr f = guest_arg32(0);
    count_down(f, press_step(f));
    if (ld_s16(f + FR_MASH_COUNT) > 0) {
        guest_cpu()->eax = 0;
        return;
    }
    guest_st16(f + FR_MASH_COUNT, guest_ld16(f + FR_MASH_RELOAD));
    guest_cpu()->eax = 1;
}

GUEST_FUNCTION(fighter_input_countdown_anim)
{
    const guest_addr f = guest_arg32(0);
    if (fight_over_or_down(f)) {
        guest_cpu()->eax = 1;
        return;
    }
    const uint16_t step = press_step(f);
    if (step == 0) {
        guest_cpu()->eax = 0;
        return;
    }
    guest_st8(f + FR_FRAME_ADVANCE, 1);
    guest_call_cdecl(gfn::anim_fighter_step, {f});
    count_down(f, step);
    guest_cpu()->eax = ld_s16(f + FR_MASH_COUNT) <= 0 ? 1 : 0;
}

GUEST_FUNCTION(fighter_mash_countdown)
{
    const guest_addr f = guest_arg32(0);
    const uint16_t pressed = guest_ld16(f + FR_INPUT_PRESSED);
    const uint8_t old = guest_ld8(f + FR_COUNTDOWN_503);
    if (old == 0 || pressed == 0)
        return;
    uint8_t step = (pressed & INPUT_DIRECTIONS) != 0 ? 2 : 0;
    if ((pressed & INPUT_BUTTONS) != 0)
        step = (uint8_t)(step + 1);
    step = (uint8_t)(step + guest_ld8(MASH_EXTRA));
    step = (uint8_t)(step + (guest_call_cdecl(gfn::rng_next, {}) & 15));
    const int8_t left = (int8_t)(uint8_t)(old - step);
    guest_st8(f + FR_COUNTDOWN_503, left < 0 ? 0 : (uint8_t)left);
    // Each multiple of 4 crossed advances the animation of the mash states.
    if ((old & 3u) >= step || guest_ld8(f + FR_MOVE_PHASE) != 0)
        return;
    const uint8_t state = guest_ld8(f + FR_STATE);
    if (state == FSTATE_KEEP_REACTION) {
        guest_st8(f + FR_FRAME_ADVANCE, 1);
    } else if (state == STATE_MASH_ANIM) {
        guest_st8(f + FR_FRAME_ADVANCE, 1);
        guest_call_cdecl(gfn::anim_fighter_step, {f});
        guest_st8(f + FR_FRAME_ADVANCE, 1);
    }
}

GUEST_FUNCTION(fighter_hold_timer_step)
{
    const guest_addr f = guest_arg32(0);
    guest_lock_add16(f + FR_SUBSTEP_COUNTDOWN, 0xFFFF);
    if (ld_s16(f + FR_SUBSTEP_COUNTDOWN) <= 0) {
        guest_st16(f + FR_SUBSTEP_COUNTDOWN, 0);
        guest_st8(f + FR_SUB_STEP, HOLD_END_SUBSTEP);
    }
    guest_cpu()->eax = 0;
    if ((guest_ld8(f + FR_HOLD_FLAGS) & HOLD_FLAG_NO_INPUT) != 0)
        return;
    if (guest_ld8(f + FR_COMPUTER) != 0) {
        if (guest_call_cdecl(gfn::ai_random_pick, {f, AI_ITEM_HOLD, AI_LEVEL}) != 0) {
            guest_st8(f + FR_SUB_STEP, HOLD_BREAK_SUBSTEP);
            guest_st16(f + FR_SUBSTEP_COUNTDOWN, HOLD_BREAK_TIMER);
            guest_cpu()->eax = 0;
            return;
        }
        guest_st16(f + FR_SUBSTEP_COUNTDOWN, 0);
        guest_st8(f + FR_SUB_STEP, HOLD_END_SUBSTEP);
    }
    if ((guest_ld16(f + FR_INPUT_REL) & INPUT_HORIZONTAL) != 0 &&
        (guest_ld16(f + FR_INPUT_REL_PRESSED) & 0x0120) != 0) {
        guest_st8(f + FR_SUB_STEP, HOLD_BREAK_SUBSTEP);
        guest_st16(f + FR_SUBSTEP_COUNTDOWN, HOLD_BREAK_TIMER);
    }
    guest_cpu()->eax = 0;
}

GUEST_FUNCTION(fighter_substep_if_timer)
{
    const guest_addr f = guest_arg32(0);
    if (guest_ld16(f + FR_SUBSTEP_COUNTDOWN) != 0)
        substep_next(f);
    guest_cpu()->eax = 0;
}

GUEST_FUNCTION(fighter_substep_on_timer_end)
{
    const guest_addr f = guest_arg32(0);
    guest_lock_add16(f + FR_SUBSTEP_COUNTDOWN, 0xFFFF);
    if (ld_s16(f + FR_SUBSTEP_COUNTDOWN) < 0)
        substep_next(f);
    guest_cpu()->eax = 0;
}

GUEST_MODULE_LIST(title_fighters_mash_functions, "title/fighters/lib/fighter_mash", TITLE_FIGHTER_MASH_FUNCTIONS);
