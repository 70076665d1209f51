#include "title/fighters/states/fstate_ground.h"

#include <initializer_list>

#include "title/core/entries/platform.h"
#include "title/fighters/lib/fighter_record.h"
#include "title/game/entries/fighter_library.h"
#include "title/sound/entries/sound.h"

namespace {

inline constexpr guest_addr BOB_TABLE = 0x2EE310; // s8 x 40
inline constexpr guest_addr BOB_SCALE = 0x2C7BDC; // f32

enum : guest_addr {
    FR_DASH_MARK = 587, // u8: set by the forward dash
};

enum : uint32_t {
    BOB_ENTRIES = 40,
    MATCH_FLAG_NO_WALK = 0x02,  // walking refused, down no longer keeps a crouch
    MATCH_FLAG_ALT_WALK = 0x04, // alternative walk animations and speed
    MATCH_PHASE_READY = 2,      // above: the intro wait ends
    CHAR_MASK_NO_FACE = 0x6000000,
    VOICE_DASH = 43,
    HANDLER_SLOT_DASH_FORWARD = 4,
    HANDLER_SLOT_DASH_BACK = 5,
    HANDLER_SLOT_STAND_ENTRY = 6,
    HANDLER_SLOT_CHAR_24 = 24,
    HANDLER_SLOT_CHAR_25 = 25,
    WALK_BASE = 2,
    WALK_BASE_HEAVY = 8,
    WALK_BASE_ALT = 6,
    WALK_STOP_BASE = 4,
    WALK_STOP_HEAVY = 1,
    ANIM_CROUCH = 3,
    ANIM_CROUCH_LEAVE = 2,
    ANIM_CROUCH_AGAIN = 0,
    TRAVEL_LEAVING = 255,
};

// Characters with their own exceptions in these states.
enum : uint8_t {
    CHAR_NO_DASH_FIELD = 1,
    CHAR_HOOK_A = 10,
    CHAR_NO_BACK_DASH_TRIES = 45,
    CHAR_DASH_LOCKED_AT_0 = 53,
    CHAR_WALK_STOP_25 = 56,
    CHAR_WALK_STOP_24 = 58,
};

// One try of a state's ordered list.
enum Try : uint8_t {
    T_SUPER_JUMP, // fighter_try_state_from_attack
    T_DASH,       // fighter_enter_if_876
    T_STATE34,
    T_ATTACK,
    T_GUARD,
    T_GUARD_PRESSED,
    T_TURN,
    T_JUMP,
    T_CROUCH,
    T_CROUCH_PRESSED,
    T_STAND_REQUEST,
    T_WALK_HELD,
    T_WALK_PRESSED,
    T_STAND_UP,
    T_OFF_FLOOR,
};

// Skip marks of a try in a list.
enum : uint8_t {
    ALWAYS = 0,
    NOT_OVER = 1,      // skipped while +533 is set
    NOT_AFTER_21 = 2,  // skipped when the previous state is 21
};

struct TryStep {
    Try t;
    uint8_t skip;
};

bool run_try(guest_addr f, Try t)
{
    // Three tries answer in the whole of eax, the others in al.
    switch (t) {
    case T_SUPER_JUMP: return (guest_call_cdecl(gfn::fighter_try_state_from_attack, {f}) & 0xFF) != 0;
    case T_DASH: return (guest_call_cdecl(gfn::fighter_enter_if_876, {f}) & 0xFF) != 0;
    case T_STATE34: return guest_call_cdecl(gfn::fighter_try_state34, {f}) != 0;
    case T_ATTACK: return (guest_call_cdecl(gfn::fighter_start_normal_attack, {f}) & 0xFF) != 0;
    case T_GUARD: return (guest_call_cdecl(gfn::fighter_try_guard, {f}) & 0xFF) != 0;
    case T_GUARD_PRESSED: return (guest_call_cdecl(gfn::fighter_try_guard_pressed, {f}) & 0xFF) != 0;
    case T_TURN: return (guest_call_cdecl(gfn::fighter_try_turn, {f}) & 0xFF) != 0;
    case T_JUMP: return (guest_call_cdecl(gfn::fighter_try_jump, {f}) & 0xFF) != 0;
    case T_CROUCH: return (guest_call_cdecl(gfn::fighter_try_crouch, {f}) & 0xFF) != 0;
    case T_CROUCH_PRESSED: return (guest_call_cdecl(gfn::fighter_try_crouch_2, {f}) & 0xFF) != 0;
    case T_STAND_REQUEST: return guest_call_cdecl(gfn::fighter_enter_stand_if_689, {f}) != 0;
    case T_WALK_HELD: return guest_call_cdecl(gfn::fighter_try_walk, {f, 0}) != 0;
    case T_WALK_PRESSED: return guest_call_cdecl(gfn::fighter_try_walk, {f, 1}) != 0;
    case T_STAND_UP: return (guest_call_cdecl(gfn::fighter_try_stand_up, {f}) & 0xFF) != 0;
    case T_OFF_FLOOR: return (guest_call_cdecl(gfn::fighter_face_and_neutral_if_off_floor, {f}) & 0xFF) != 0;
    }
    return false;
}

// Runs the tries in order; true at the first that took.
bool run_tries(guest_addr f, std::initializer_list<TryStep> steps)
{
    for (const TryStep& s : steps) {
        // The marks are read again before each try: a try that failed may
        // still have written the fields.
        if ((s.skip & NOT_OVER) != 0 && guest_ld8(f + FR_OVER_FIGHTER) != 0)
            continue;
        if ((s.skip & NOT_AFTER_21) != 0 && guest_ld8(f + FR_PREV_STATE) == FSTATE_SPECIAL)
            continue;
        if (run_try(f, s.t))
            return true;
    }
    return false;
}

bool down_held(guest_addr f) { return (guest_ld16(f + FR_INPUT_HELD) & INPUT_DOWN) != 0; }

} // namespace

using namespace fstate;

GUEST_FUNCTION(fighter_stand_entry)
{
    const guest_addr f = guest_arg32(0);
    guest_st8(f + FR_HIT_433, 0);
    handler(f, HANDLER_SLOT_STAND_ENTRY);
    if (guest_ld8(f + FR_MOVE_PHASE) != 0) {
        guest_st8(f + FR_MOVE_PHASE, 1);
        guest_call_cdecl(gfn::anim_fighter_set, {f, 0, 0});
    }
}

GUEST_FUNCTION(fighter_state_intro_wait)
{
    const guest_addr f = guest_arg32(0);
    guest_call_cdecl(gfn::anim_fighter_step, {f});
    if (guest_ld8(MATCH_PHASE_BYTE) <= MATCH_PHASE_READY)
        return;
    guest_st8(f + FR_LINED_UP, 1);
    guest_st8(f + FR_SUB_STEP, 0);
    guest_st8(f + FR_STEP, 0);
    guest_st8(f + FR_MOVE_PHASE, 0);
    guest_st8(f + FR_HIT_433, 128);
    if ((guest_ld32(f + FR_CHAR_MASK_LO) & CHAR_MASK_NO_FACE) == 0) {
        const uint8_t facing = guest_ld8(f + FR_SIDE) == 0 ? 1 : 0;
        guest_st8(f + FR_FACING, facing);
        guest_st16(f + FR_DISPLAY_FACING, facing);
    }
    guest_st8(f + FR_STATE, FSTATE_STAND);
    enter(f, FSTATE_STAND);
}

GUEST_FUNCTION(fighter_stand_try_chain)
{
    const guest_addr f = guest_cpu()->esi;
    const bool took = run_tries(f, {{T_SUPER_JUMP, NOT_OVER},
                                    {T_DASH, ALWAYS},
                                    {T_STATE34, ALWAYS},
                                    {T_ATTACK, ALWAYS},
                                    {T_GUARD, ALWAYS},
                                    {T_TURN, ALWAYS},
                                    {T_JUMP, ALWAYS},
                                    {T_CROUCH, ALWAYS},
                                    {T_STAND_REQUEST, ALWAYS},
                                    {T_WALK_HELD, ALWAYS}});
    guest_cpu()->eax = took ? 1 : 0;
}

GUEST_FUNCTION(fighter_stand_character_hook)
{
    const guest_addr f = guest_cpu()->eax;
    const uint8_t c = guest_ld8(f + FR_CHARACTER);
    if (c == CHAR_HOOK_A || c == CHAR_WALK_STOP_25)
        handler(f, HANDLER_SLOT_CHAR_24);
}

GUEST_FUNCTION(fighter_state_wait_linked)
{
    const guest_addr f = guest_arg32(0);
    if (run_tries(f, {{T_STATE34, ALWAYS}, {T_ATTACK, ALWAYS}, {T_GUARD, ALWAYS}, {T_JUMP, ALWAYS}}))
        return;
    if (guest_ld8(guest_ld32(f + FR_LINK) + FR_STATE) != 0) {
        guest_st8(f + FR_TRAVEL, TRAVEL_LEAVING);
        enter(f, FSTATE_JUMP);
        return;
    }
    guest_call_cdecl(gfn::anim_fighter_step, {f});
    guest_call_cdecl(gfn::fighter_face_and_neutral_if_off_floor, {f});
}

GUEST_FUNCTION(fighter_stand_bob)
{
    const guest_addr f = guest_cpu()->ecx;
    const int8_t counter = (int8_t)(guest_ld8(f + FR_BYTE_593) - 1);
    guest_st8(f + FR_BYTE_593, (uint8_t)counter);
    if (counter >= 0)
        return;
    // The index is the record's byte: bound it to the table before reading.
    const int8_t i = (int8_t)guest_ld8(f + FR_BYTE_594);
    const uint32_t slot = (uint32_t)(uint8_t)i % BOB_ENTRIES;
    guest_st8(f + FR_BYTE_593, 1);
    const int8_t offset = (int8_t)guest_ld8(BOB_TABLE + slot);
    const double y = (double)guest_ldf32(f + FR_Y) - (double)offset * (double)guest_ldf32(BOB_SCALE);
    guest_stf32(f + FR_Y, (float)y);
    guest_st8(f + FR_BYTE_594, (uint8_t)((slot + 1) % BOB_ENTRIES));
}

GUEST_FUNCTION(fighter_state_walk)
{
    const guest_addr f = guest_arg32(0);
    const uint8_t d = (guest_ld16(f + FR_INPUT_REL) & INPUT_BACK) != 0 ? 1 : 0;
    if (d != guest_ld8(f + FR_TRAVEL))
        guest_st8(f + FR_STEP, 0);
    if (guest_ld8(f + FR_STEP) == 0) {
        guest_st8(f + FR_STEP, 1);
        guest_st8(f + FR_TRAVEL, d);
        uint32_t base;
        if ((guest_ld8(MATCH_FLAGS_BYTE) & MATCH_FLAG_ALT_WALK) != 0) {
            guest_st8(f + FR_SUB_STEP, 1);
            base = WALK_BASE_ALT;
        } else {
            guest_st8(f + FR_SUB_STEP, 0);
            base = (guest_ld8(f + FR_ARMOUR) & ARMOUR_HEAVY) != 0 ? WALK_BASE_HEAVY : WALK_BASE;
        }
        guest_st8(f + FR_ANIM_INDEX, (uint8_t)(base + d));
        guest_call_cdecl(gfn::anim_fighter_set, {f, 0, base + d});
    }
    if (run_tries(f, {{T_DASH, ALWAYS},
                      {T_SUPER_JUMP, ALWAYS},
                      {T_STATE34, ALWAYS},
                      {T_ATTACK, ALWAYS},
                      {T_GUARD, ALWAYS},
                      {T_TURN, ALWAYS},
                      {T_JUMP, ALWAYS},
                      {T_CROUCH, ALWAYS},
                      {T_STAND_REQUEST, ALWAYS},
                      {T_WALK_PRESSED, ALWAYS}}))
        return;
    const uint8_t flags = guest_ld8(MATCH_FLAGS_BYTE);
    if ((flags & MATCH_FLAG_NO_WALK) != 0 || (guest_ld16(f + FR_INPUT_HELD) & 0x3C00) == 0) {
        const uint8_t travel = guest_ld8(f + FR_TRAVEL);
        enter(f, FSTATE_STAND);
        if ((guest_ld8(MATCH_FLAGS_BYTE) & MATCH_FLAG_ALT_WALK) != 0)
            return;
        const uint8_t c = guest_ld8(f + FR_CHARACTER);
        if (c == CHAR_WALK_STOP_25)
            handler(f, HANDLER_SLOT_CHAR_25);
        else if (c == CHAR_WALK_STOP_24)
            handler(f, HANDLER_SLOT_CHAR_24);
        else {
            const uint32_t v = (guest_ld8(f + FR_ARMOUR) & ARMOUR_HEAVY) != 0 ? WALK_STOP_HEAVY : WALK_STOP_BASE + travel;
            guest_call_cdecl(gfn::anim_fighter_set, {f, 0, v});
        }
        return;
    }
    if ((guest_call_cdecl(gfn::fighter_face_and_neutral_if_off_floor, {f}) & 0xFF) != 0)
        return;
    if ((guest_ld8(MATCH_FLAGS_BYTE) & MATCH_FLAG_ALT_WALK) != 0)
        guest_call_cdecl(gfn::fighter_walk_velocity_fixed, {f});
    else if (guest_ld8(f + FR_SUB_STEP) == 0)
        guest_call_cdecl(gfn::fighter_walk_velocity_set, {f});
    else
        guest_st8(f + FR_STEP, 0); // begun with the other animations: restart next frame
    if (guest_ld8(f + FR_TIMED_MODE) != 0)
        guest_call_cdecl(gfn::anim_fighter_step, {f});
    guest_call_cdecl(gfn::anim_fighter_step, {f});
    move_x(f);
}

GUEST_FUNCTION(fighter_state_land)
{
    const guest_addr f = guest_arg32(0);
    if (run_tries(f, {{T_DASH, NOT_AFTER_21},
                      {T_SUPER_JUMP, ALWAYS},
                      {T_STATE34, ALWAYS},
                      {T_ATTACK, ALWAYS},
                      {T_GUARD, ALWAYS},
                      {T_TURN, ALWAYS},
                      {T_CROUCH, ALWAYS},
                      {T_JUMP, NOT_OVER},
                      {T_WALK_HELD, NOT_OVER}}))
        return;
    if (anim_step_ended(f))
        enter(f, FSTATE_STAND);
}

GUEST_FUNCTION(fighter_state_crouch_down)
{
    const guest_addr f = guest_arg32(0);
    if (run_tries(f, {{T_SUPER_JUMP, NOT_OVER},
                      {T_DASH, NOT_OVER},
                      {T_STATE34, NOT_OVER},
                      {T_ATTACK, NOT_OVER},
                      {T_GUARD, NOT_OVER},
                      {T_OFF_FLOOR, NOT_OVER}}))
        return;
    if ((guest_ld8(f + FR_INPUT_HELD_HI) & INPUT_HI_DOWN) == 0) {
        enter(f, FSTATE_STAND_UP);
        guest_call_cdecl(gfn::anim_fighter_set, {f, ANIM_CROUCH, ANIM_CROUCH_LEAVE});
        return;
    }
    move_xy(f);
    guest_call_cdecl(gfn::fighter_x_brake_stop, {f});
    if (anim_step_ended(f))
        enter(f, FSTATE_CROUCH_HOLD);
}

GUEST_FUNCTION(fighter_state_crouch)
{
    const guest_addr f = guest_arg32(0);
    if (run_tries(f, {{T_STATE34, ALWAYS},
                      {T_ATTACK, ALWAYS},
                      {T_GUARD, ALWAYS},
                      {T_SUPER_JUMP, NOT_OVER},
                      {T_DASH, NOT_OVER},
                      {T_JUMP, NOT_OVER},
                      {T_OFF_FLOOR, ALWAYS}}))
        return;
    move_xy(f);
    guest_call_cdecl(gfn::fighter_x_brake_stop, {f});
    guest_call_cdecl(gfn::anim_fighter_step, {f});
    run_tries(f, {{T_TURN, ALWAYS}, {T_STAND_UP, ALWAYS}});
}

GUEST_FUNCTION(fighter_state_stand_up)
{
    const guest_addr f = guest_arg32(0);
    if (run_tries(f, {{T_STATE34, ALWAYS},
                      {T_ATTACK, ALWAYS},
                      {T_GUARD, ALWAYS},
                      {T_SUPER_JUMP, NOT_OVER},
                      {T_DASH, NOT_OVER},
                      {T_WALK_HELD, NOT_OVER},
                      {T_JUMP, NOT_OVER},
                      {T_OFF_FLOOR, ALWAYS}}))
        return;
    if (down_held(f)) {
        enter(f, FSTATE_CROUCH);
        guest_call_cdecl(gfn::anim_fighter_set, {f, ANIM_CROUCH, ANIM_CROUCH_AGAIN});
        return;
    }
    if (anim_step_ended(f))
        enter(f, FSTATE_STAND);
}

GUEST_FUNCTION(fighter_state_turn)
{
    const guest_addr f = guest_arg32(0);
    if (run_tries(f, {{T_STATE34, ALWAYS},
                      {T_ATTACK, ALWAYS},
                      {T_GUARD, ALWAYS},
                      {T_WALK_HELD, ALWAYS},
                      {T_JUMP, ALWAYS},
                      {T_OFF_FLOOR, ALWAYS}}))
        return;
    if (anim_step_ended(f))
        enter(f, FSTATE_STAND);
}

GUEST_FUNCTION(fighter_state_crouch_turn)
{
    const guest_addr f = guest_arg32(0);
    if (run_tries(f, {{T_STATE34, ALWAYS}, {T_ATTACK, ALWAYS}, {T_GUARD, ALWAYS}, {T_JUMP, ALWAYS}, {T_OFF_FLOOR, ALWAYS}}))
        return;
    const bool ended = anim_step_ended(f);
    if (ended || (guest_ld16(f + FR_INPUT_HELD) & INPUT_HORIZONTAL) != 0)
        enter(f, FSTATE_CROUCH_HOLD);
}

GUEST_FUNCTION(fighter_state_dash_forward)
{
    const guest_addr f = guest_arg32(0);
    const uint8_t c = guest_ld8(f + FR_CHARACTER);
    if (c != CHAR_NO_DASH_FIELD)
        guest_st8(f + FR_DASH_MARK, 5);
    const bool locked = c == CHAR_DASH_LOCKED_AT_0 && guest_ld8(f + FR_FRAME_CONTROL) == 0;
    if (!locked) {
        bool took;
        if (guest_ld8(f + FR_OVER_FIGHTER) == 0) {
            took = run_tries(f, {{T_DASH, ALWAYS},
                                 {T_SUPER_JUMP, ALWAYS},
                                 {T_STATE34, ALWAYS},
                                 {T_ATTACK, ALWAYS},
                                 {T_GUARD, ALWAYS},
                                 {T_JUMP, ALWAYS},
                                 {T_CROUCH_PRESSED, ALWAYS}});
        } else {
            took = run_tries(f, {{T_DASH, ALWAYS}, {T_SUPER_JUMP, ALWAYS}, {T_ATTACK, ALWAYS}, {T_GUARD, ALWAYS}});
            if (!took && (guest_ld16(f + FR_INPUT_REL_PRESSED) & INPUT_BACK) != 0) {
                enter(f, FSTATE_STAND);
                guest_call_cdecl(gfn::sound_fighter_voice_stop, {f, VOICE_DASH});
                return;
            }
        }
        if (took) {
            guest_call_cdecl(gfn::sound_fighter_voice_stop, {f, VOICE_DASH});
            return;
        }
    }
    handler(f, HANDLER_SLOT_DASH_FORWARD);
}

GUEST_FUNCTION(fighter_state_dash_back)
{
    const guest_addr f = guest_arg32(0);
    const uint8_t c = guest_ld8(f + FR_CHARACTER);
    const bool locked = c == CHAR_NO_BACK_DASH_TRIES || (c == CHAR_DASH_LOCKED_AT_0 && guest_ld8(f + FR_FRAME_CONTROL) == 0);
    if (!locked) {
        bool took;
        if (guest_ld8(f + FR_OVER_FIGHTER) == 0) {
            took = run_tries(f, {{T_DASH, ALWAYS},
                                 {T_SUPER_JUMP, ALWAYS},
                                 {T_STATE34, ALWAYS},
                                 {T_ATTACK, ALWAYS},
                                 {T_GUARD_PRESSED, ALWAYS},
                                 {T_JUMP, ALWAYS},
                                 {T_CROUCH_PRESSED, ALWAYS}});
        } else {
            took = run_tries(f, {{T_DASH, ALWAYS},
                                 {T_SUPER_JUMP, ALWAYS},
                                 {T_STATE34, ALWAYS},
                                 {T_ATTACK, ALWAYS},
                                 {T_GUARD_PRESSED, ALWAYS}});
            if (!took && (guest_ld16(f + FR_INPUT_REL_PRESSED) & INPUT_FORWARD) != 0)
                enter(f, FSTATE_STAND); // the dash's own slot still runs
        }
        if (took) {
            guest_call_cdecl(gfn::sound_fighter_voice_stop, {f, VOICE_DASH});
            return;
        }
    }
    handler(f, HANDLER_SLOT_DASH_BACK);
}

GUEST_MODULE_LIST(title_fighters_fstate_ground_functions, "title/fighters/states/fstate_ground", TITLE_FSTATE_GROUND_FUNCTIONS);
