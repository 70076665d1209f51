#include "title/fighters/lib/hit_normal_attack.h"

#include "runtime/core/insn_helpers.h"
#include "title/core/callees.h"
#include "title/core/entries/platform.h"
#include "title/game/entries/common_effects.h"
#include "title/sound/entries/sound.h"

TITLE_CALLEE(fighter_anim_select_table);

namespace {

struct ButtonChoice {
    uint16_t button;
    uint8_t strength;
};

// The move data's follow-up byte of each button: 0 for D, 1 for C, 2 for B, 3 for A.
uint32_t move_data_byte(uint16_t button)
{
    switch (button) {
    case BUTTON_D: return 0;
    case BUTTON_C: return 1;
    case BUTTON_B: return 2;
    default: return 3;
    }
}

uint16_t first_of(uint16_t buttons, const uint16_t (&order)[4])
{
    for (uint16_t b : order)
        if (buttons & b)
            return b;
    return 0;
}

void anim_set(guest_addr f, uint32_t group, uint32_t index)
{
    guest_call_cdecl(gfn::anim_fighter_set, {f, group, index});
}

bool computer(guest_addr f) { return guest_ld8(f + HF_COMPUTER) != 0; }

// Players steer the walking direction with the held word; forward wins.
void held_direction(guest_addr f)
{
    const uint16_t held = guest_ld16(f + HF_HELD_REL);
    guest_st8(f + HF_WALK_DIR, (held & DIR_FORWARD) ? 0 : (held & DIR_BACK) ? 1 : 255);
}

// Close enough to the floor: snap onto it (a raw copy of the word) and go
// on; otherwise the fighter belongs in the air.
bool on_floor(guest_addr f)
{
    const double d = title_x87_round((double)guest_ldf32(f + HF_POS_Y) - (double)guest_ldf32(f + HF_FLOOR));
    if (!(d < (double)guest_ldf32(GROUND_HEIGHT_MARGIN))) {
        guest_call_cdecl(gfn::fighter_enter_air_neutral, {f});
        return false;
    }
    guest_st32(f + HF_POS_Y, guest_ld32(f + HF_FLOOR));
    return true;
}

void clear_velocities(guest_addr f)
{
    for (guest_addr o : {HF_VEL_X, HF_VEL_Y, HF_ACC_X, HF_ACC_Y})
        guest_stf32(f + o, 0.0f);
}

uint8_t walk_anim(guest_addr f, uint8_t forward, uint8_t back, uint8_t none)
{
    const uint8_t dir = guest_ld8(f + HF_WALK_DIR);
    return dir == 0 ? forward : dir == 1 ? back : none;
}

} // namespace

GUEST_FUNCTION(fighter_start_normal_attack)
{
    const guest_addr f = guest_arg32(0);
    GuestCpuState* c = guest_cpu();
    c->eax = 0;
    if (guest_ld8(f + HF_BLOCK_515) != 0 || guest_ld8(f + HF_BLOCK_519) != 0)
        return;
    guest_call_cdecl(gfn::fighter_update_hit_counter, {f});
    // On the floor exactly (or an unordered height) still counts as landed.
    if (guest_ld8(f + HF_GROUND) == 2 && guest_ldf32(f + HF_POS_Y) < guest_ldf32(f + HF_FLOOR))
        return;

    const uint8_t entry_state = guest_ld8(f + HF_STATE);
    const bool chaining = entry_state == STATE_NORMAL_ATTACK;
    uint16_t buttons = guest_ld16(f + HF_PRESSED);
    if (chaining)
        buttons |= guest_ld16(f + HF_ATTACK_BUTTONS);
    buttons &= BUTTONS_ATTACK;
    if (buttons == 0)
        return;
    const uint8_t side = guest_ld8(f + OBJ_SIDE);
    const bool option = guest_ld16(game_state() + HG_SIDE_OPTION + 2 * side) != 0;

    ButtonChoice pick;
    if (!chaining) {
        static const uint16_t ORDER[4] = {BUTTON_A, BUTTON_C, BUTTON_B, BUTTON_D};
        pick.button = first_of(buttons, ORDER);
        pick.strength = (pick.button == BUTTON_A || pick.button == BUTTON_C) ? 2 : 0;
    } else {
        const guest_addr move = guest_ld32(f + HF_MOVE_DATA);
        if (move == 0 || (guest_ld8(f + HF_ANIM_CLASS) & 0x20) || guest_ld8(f + HF_ATTACK_CONTACT) == 0)
            return;
        static const uint16_t ORDER[4] = {BUTTON_A, BUTTON_B, BUTTON_C, BUTTON_D};
        pick.button = first_of(buttons, ORDER);
        // With the side's option a middle-strength chain takes the strong
        // button's follow-up for the light one.
        if (option && guest_ld8(f + HF_STRENGTH) == 1) {
            if (pick.button == BUTTON_D)
                pick.button = BUTTON_C;
            else if (pick.button == BUTTON_B)
                pick.button = BUTTON_A;
        }
        pick.strength = guest_ld8(move + move_data_byte(pick.button));
        if (pick.strength == 255)
            return;
        guest_lock_or8(f + HF_CHAIN_FLAGS, 0x11);
    }
    if ((uint8_t)guest_call_cdecl(gfn::fighter_air_action_allowed, {f}) == 0)
        return;

    guest_st8(f + HF_STRENGTH, pick.strength);
    guest_st16(f + HF_HELD_DIRS, guest_ld16(f + HF_HELD_REL) & DIRS_HELD);
    guest_st8(f + HF_BUTTON_ROW, (pick.button == BUTTON_C || pick.button == BUTTON_D) ? 0 : 1);
    const bool strong = pick.button == BUTTON_A || pick.button == BUTTON_C;
    if (!option)
        guest_st8(f + HF_BUTTON_PAIR, strong ? 1 : 0);
    else if (strong)
        guest_st8(f + HF_BUTTON_PAIR, 1);
    else
        guest_lock_add8(f + HF_BUTTON_PAIR, 1);
    if (guest_ld8(f + HF_BUTTON_PAIR) > 1)
        guest_st8(f + HF_BUTTON_PAIR, 1);

    if (entry_state != STATE_STAND_A && entry_state != STATE_STAND_B && guest_ld8(f + HF_TIMER_FLAG) == 0) {
        const guest_addr grabbed = hit_handler_call(f, HF_SLOT_GRAB_TEST, {f});
        if (grabbed != 0) {
            guest_call_cdecl(gfn::fighter_grab_connect, {f, grabbed});
            c->eax = 1;
            return;
        }
    }
    {
        HitSavedRegs saved;
        c->eax = f;
        guest_call(gfn::fighter_update_posture, GUEST_CONV_REGISTER, {});
    }
    if (!(guest_ld8(f + HF_GROUND) == 2 && guest_ld8(f + HF_JUMP_PHASE) == 0))
        guest_call_cdecl(gfn::fighter_face_opponent, {f});
    guest_call_cdecl(gfn::fighter_enter_normal_attack, {f});
    c->eax = 1;
}

GUEST_FUNCTION(fighter_state_init_anim1_dir)
{
    const guest_addr f = guest_arg32(0);
    if (computer(f))
        guest_call_cdecl(gfn::fighter_face_opponent, {f});
    guest_st8(f + HF_GROUND, 0);
    for (guest_addr o : {HF_AIR_492, HF_JUMP_PHASE, HF_AIR_488, HF_AIR_489, HF_AIR_493})
        guest_st8(f + o, 0);
    guest_st8(f + HF_CHAIN_FLAGS, 17);
    if (!on_floor(f))
        return;
    if (!computer(f))
        held_direction(f);
    anim_set(f, 1, walk_anim(f, 1, 2, 0));
    title_callee_call(callee_fighter_anim_select_table, GUEST_CONV_CDECL, {f});
}

namespace {

void crouch_entry(guest_addr f, uint32_t anim)
{
    guest_st8(f + HF_GROUND, 1);
    guest_stf32(f + HF_VEL_Y, 0.0f);
    guest_stf32(f + HF_ACC_Y, 0.0f);
    guest_call_cdecl(gfn::fighter_x_motion, {f});
    if (!on_floor(f))
        return;
    // Characters 24-26 have no crouching animation of their own.
    if (anim == 0 && (guest_ld32(f + HF_MASK_LOW) & 0x7000000))
        return;
    anim_set(f, 3, anim);
}

// Character 34 walks through its own handlers.
bool walks_by_handler(guest_addr f) { return (guest_ld32(f + HF_MASK_HIGH) & 0x4) != 0; }

} // namespace

GUEST_FUNCTION(fighter_state_init_anim3_a) { crouch_entry(guest_arg32(0), 0); }

GUEST_FUNCTION(fighter_state_init_anim3_b) { crouch_entry(guest_arg32(0), 1); }

GUEST_FUNCTION(fighter_state_init_anim2_a)
{
    const guest_addr f = guest_arg32(0);
    if (computer(f))
        guest_call_cdecl(gfn::fighter_face_opponent, {f});
    guest_st8(f + HF_GROUND, 0);
    guest_st8(f + HF_WALK_DIR, 0);
    if (!on_floor(f))
        return;
    guest_call_cdecl(gfn::effect_spawn_timed, {f});
    clear_velocities(f);
    if (walks_by_handler(f))
        hit_handler_call(f, HF_SLOT_WALK_A, {f});
    else
        anim_set(f, 2, 0);
    guest_call_cdecl(gfn::sound_play_at_object, {f, 51});
}

GUEST_FUNCTION(fighter_state_init_anim2_b)
{
    const guest_addr f = guest_arg32(0);
    if (computer(f))
        guest_call_cdecl(gfn::fighter_face_opponent, {f});
    guest_st8(f + HF_GROUND, 0);
    guest_st8(f + HF_WALK_DIR, 1);
    if (!on_floor(f))
        return;
    clear_velocities(f);
    if (walks_by_handler(f))
        hit_handler_call(f, HF_SLOT_WALK_B, {f});
    else
        anim_set(f, 2, 1);
}

GUEST_FUNCTION(fighter_state_init_anim1_6)
{
    const guest_addr f = guest_arg32(0);
    guest_st8(f + HF_GROUND, 0);
    guest_st8(f + HF_JUMP_PHASE, 1);
    for (guest_addr o : {HF_AIR_492, HF_AIR_491, HF_AIR_488, HF_AIR_489, HF_AIR_493})
        guest_st8(f + o, 0);
    if (!on_floor(f))
        return;
    if (!computer(f)) {
        held_direction(f);
        guest_st8(f + HF_ANIM_INDEX, walk_anim(f, 7, 8, 6));
    }
    anim_set(f, 1, walk_anim(f, 7, 8, 6));
    title_callee_call(callee_fighter_anim_select_table, GUEST_CONV_CDECL, {f});
}

GUEST_FUNCTION(fighter_state_init_anim5)
{
    const guest_addr f = guest_arg32(0);
    guest_call_cdecl(gfn::fighter_face_opponent, {f});
    guest_call_cdecl(gfn::fighter_x_motion, {f});
    guest_stf32(f + HF_VEL_Y, 0.0f);
    guest_stf32(f + HF_ACC_Y, 0.0f);
    if (!on_floor(f))
        return;
    guest_st8(f + HF_GUARD_497, 0);
    const uint8_t prev = guest_ld8(f + HF_PREV_STATE);
    // Coming from a guard state the horizontal slide carries on.
    if (prev != STATE_GUARD_KEEP_A && prev != STATE_GUARD_KEEP_B) {
        guest_st8(f + HF_GUARD_498, 0);
        guest_stf32(f + HF_VEL_X, 0.0f);
        guest_stf32(f + HF_ACC_X, 0.0f);
    }
    guest_st32(f + HF_ATTACK_ENTRY, 0);
    guest_st32(f + HF_WORD_552, GUARD_ATTACK_DEFAULT);
    const uint8_t index = guest_ld8(f + HF_GROUND) == 1 ? 4 : 0;
    guest_st8(f + HF_ANIM_INDEX, index);
    anim_set(f, 5, index);
}

GUEST_MODULE_LIST(title_fighters_hit_normal_attack_functions, "title/fighters/lib/hit_normal_attack",
                  FIGHTER_NORMAL_ATTACK_FUNCTIONS);
