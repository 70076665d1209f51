#include "title/fighters/lib/fighter_can_act.h"

#include "title/core/entries/platform.h"
#include "title/fighters/lib/fighter_record.h"

namespace {

inline constexpr guest_addr STATE_NO_ACT = 0x2EE79C;     // u8 by action state
inline constexpr guest_addr CEILING = 0x5C9EE0;          // f32, camera block +160
inline constexpr guest_addr K_CEILING_MARGIN = 0x2CFCD8; // f32
inline constexpr guest_addr AI_CHANCE_ROWS = 0x2EE7E0;   // u32 at the start of each 128-byte row
inline constexpr guest_addr PICK_THRESHOLD = 0x2EE860;   // u8
inline constexpr guest_addr RIVAL_THRESHOLD = 0x2EE880;  // u8
inline constexpr guest_addr PICK_INDEX = 0x653902;       // s16

enum : uint32_t {
    GS_COMPUTER_LEVEL = 136, // s8
    AI_ROW_BYTES = 128,
    FR_AI_REQUEST_PENDING = 1137,
    FR_AI_COMMAND = 1116,
};

enum Strength {
    FULL,
    BASIC,
    CANCEL
};

bool in_height_window(guest_addr f)
{
    const float y = guest_ldf32(f + FR_Y);
    const float top = guest_ldf32(CEILING) - guest_ldf32(K_CEILING_MARGIN);
    // Unordered comparisons pass.
    return !(y <= guest_ldf32(f + FR_FLOOR)) && !(y >= top);
}

uint32_t can_act(guest_addr f, Strength s)
{
    const uint8_t state = guest_ld8(f + FR_STATE);
    if (s != BASIC) {
        if (guest_ld8(f + FR_NO_ACT) != 0 || guest_ld8(f + FR_INPUT_LOCK) != 0)
            return 0;
        if ((state == FSTATE_GUARD || state == FSTATE_AIR_GUARD) && guest_ld8(f + FR_GUARD_ANIM) != 0)
            return 0;
        if ((guest_ld8(f + FR_FRAME_CLASS) & 0x20) != 0)
            return 0;
    }
    if (guest_ld8(f + FR_MOVE_PHASE) != 0)
        return 0;
    if (state == FSTATE_SPECIAL) {
        if (s != CANCEL)
            return 0;
        const int8_t permit = (int8_t)guest_ld8(f + FR_STATE21_PERMIT);
        if (permit == 0 || (permit < 0 && (guest_ld8(f + FR_FRAME_CLASS) & 0xE0) != 0x80))
            return 0;
    }
    if (state == FSTATE_PARTNER_CALL || (state == FSTATE_SUPER && s == CANCEL))
        return 0;
    if (guest_ld8(guest_ld32(f + FR_OPPONENT) + FR_JUGGLE) != 0)
        return 0;
    if (guest_ld8(f + FR_GROUND) == GROUND_AIRBORNE && !in_height_window(f))
        return 0;
    return guest_ld8(STATE_NO_ACT + state) == 0 ? 1 : 0;
}

uint32_t chance(guest_addr f)
{
    if (guest_ld8(f + FR_TEAM_POSITION) != 0 || guest_ld8(MATCH_PHASE_BYTE) != FLIB_MATCH_FIGHTING)
        return 0;
    const uint32_t r = guest_call_cdecl(gfn::rng_next, {}) & 31;
    const int32_t level = (int8_t)guest_ld8(game_state() + GS_COMPUTER_LEVEL);
    const uint32_t bits = guest_ld32(AI_CHANCE_ROWS + (guest_addr)(AI_ROW_BYTES * level));
    return (bits >> r) & 1;
}

void any_pressed(uint16_t mask)
{
    const guest_addr f = guest_arg32(0);
    uint32_t r = 0;
    if (guest_ld8(f + FR_TEAM_POSITION) != 0)
        r = 0;
    else if (guest_ld8(f + FR_COMPUTER) != 0)
        r = guest_call_cdecl(gfn::fighter_ai_chance, {f});
    else
        r = (guest_ld16(f + FR_INPUT_PRESSED) & mask) != 0 ? 1 : 0;
    guest_cpu()->eax = r;
}

guest_addr team_entry(uint32_t side, uint32_t i)
{
    return guest_ld32(guest_ld32(MATCH_RECORD_PTR) + MR_TEAM + 12 * side + 4 * i);
}

// Entries 1 and 2 of a side: the first choice by key (entry 1 on a tie),
// the second taken when the threshold byte is below the draw.
void pick(uint32_t side, guest_addr thresholds, bool rival)
{
    const guest_addr p1 = team_entry(side, 1), p2 = team_entry(side, 2);
    auto key = [rival](guest_addr p) {
        const int32_t health = (int16_t)guest_ld16(p + FR_HEALTH);
        return rival ? (int16_t)guest_ld16(p + FR_RECOVERABLE) - health : health;
    };
    const bool first_is_1 = key(p1) >= key(p2);
    const guest_addr first = first_is_1 ? p1 : p2, second = first_is_1 ? p2 : p1;
    const uint32_t r = guest_call_cdecl(gfn::rng_next, {}) & 31;
    const uint8_t t = guest_ld8(thresholds + (guest_addr)(int32_t)(int16_t)guest_ld16(PICK_INDEX));
    const guest_addr chosen = t < r ? second : first;
    guest_cpu()->eax = guest_ld8(chosen + FR_TEAM_POSITION);
}

} // namespace

GUEST_FUNCTION(fighter_can_act) { guest_cpu()->eax = can_act(guest_arg32(0), FULL); }
GUEST_FUNCTION(fighter_can_act_basic) { guest_cpu()->eax = can_act(guest_arg32(0), BASIC); }
GUEST_FUNCTION(fighter_can_act_cancel) { guest_cpu()->eax = can_act(guest_arg32(0), CANCEL); }

GUEST_FUNCTION(fighter_input_all_changed)
{
    const guest_addr f = guest_arg32(0);
    const uint16_t mask = (uint16_t)guest_arg32(1);
    const guest_addr out = guest_arg32(2);
    const uint16_t prev = guest_ld16(f + FR_INPUT_PREV);
    const uint16_t changed =
        (uint16_t)(((prev ^ guest_ld16(f + FR_INPUT_PREV + 2)) | (prev ^ guest_ld16(f + FR_INPUT_HELD))) & mask);
    guest_st16(out, changed);
    guest_cpu()->eax = changed == mask ? 1 : 0;
}

GUEST_FUNCTION(fighter_input_all_pressed)
{
    const guest_addr f = guest_arg32(0);
    const uint16_t mask = (uint16_t)guest_arg32(1);
    const guest_addr out = guest_arg32(2);
    const uint8_t id = (uint8_t)guest_arg32(3);
    uint32_t r;
    if (guest_ld8(f + FR_COMPUTER) != 0) {
        r = guest_ld8(f + FR_AI_REQUEST_PENDING) != 0 && (int32_t)(int8_t)guest_ld8(f + FR_AI_COMMAND) == (int32_t)id
                ? 1
                : 0;
    } else {
        const uint16_t pressed = guest_ld16(f + FR_INPUT_PRESSED) & mask;
        guest_st16(out, pressed);
        r = pressed == mask ? 1 : 0;
    }
    guest_cpu()->eax = r;
}

GUEST_FUNCTION(fighter_any_direction_pressed) { any_pressed(0x3C00); }
GUEST_FUNCTION(fighter_any_button_pressed) { any_pressed(0x0360); }
GUEST_FUNCTION(fighter_any_input_pressed) { any_pressed(0x3F60); }

GUEST_FUNCTION(fighter_ai_chance) { guest_cpu()->eax = chance(guest_arg32(0)); }

GUEST_FUNCTION(fighter_ai_pick_partner)
{
    const guest_addr f = guest_cpu()->eax;
    pick(guest_ld8(f + FR_SIDE), PICK_THRESHOLD, false);
}

GUEST_FUNCTION(fighter_ai_pick_rival_partner)
{
    const guest_addr f = guest_cpu()->eax;
    pick(guest_ld8(f + FR_SIDE) ^ 1u, RIVAL_THRESHOLD, true);
}

GUEST_MODULE_LIST(title_fighters_can_act_functions, "title/fighters/lib/fighter_can_act",
                  TITLE_FIGHTER_CAN_ACT_FUNCTIONS);
