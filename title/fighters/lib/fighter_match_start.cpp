#include "title/fighters/lib/fighter_match_start.h"

#include "runtime/core/insn_helpers.h"
#include "title/core/callees.h"
#include "title/core/entries/platform.h"
#include "title/fighters/lib/fighter_record.h"
#include "title/game/entries/common_effects.h"
#include "title/game/entries/fighter_behaviour.h"
#include "title/game/entries/fighter_states.h"
#include "title/game/entries/modes.h"
#include "title/sound/entries/sound.h"

namespace {

TITLE_CALLEE(fighter_clear_side0_records);
TITLE_CALLEE(fighter_clear_side1_records);
TITLE_CALLEE(fighter_prepare_record);
TITLE_CALLEE(mode_side_word_clear);

inline constexpr guest_addr T_INSTALLERS = 0x2EE508;  // u32 by character
inline constexpr guest_addr T_WEIGHT = 0x2EBF9C;      // u8 by character
inline constexpr guest_addr T_CHAR_BYTES = 0x2EC098;  // 4 bytes by character
inline constexpr guest_addr T_CHAR_825 = 0x2EC3E0;    // u8 by character
inline constexpr guest_addr T_LINE_UP = 0x2EE634;     // s16 x 3
inline constexpr guest_addr K_SPEED_SCALE = 0x2CFCFC; // f32
inline constexpr guest_addr CAMERA_EYE_X = 0x5C9E4C;  // f32

enum : uint32_t {
    ONE_BITS = 0x3F800000,
    SCALE_X_24_25 = 0x3F99999A, // 1.2
    SCALE_Y_24_25 = 0x3F6EEEEF, // 0.9333333
    SCALE_X_26 = 0x4019999A,    // 2.4
    SCALE_Y_26 = 0x3FEEEEEF,    // 1.8666667
    HIT_CLASS_INITIAL = 0x80,
    STUN_COUNTER_INITIAL = 80,
    CHARACTERS_SAVED_FLOOR_HI = (1u << 10) | (1u << 12), // 42 and 44
    CHARACTER_LARGEST = 26,
    SWITCH_IN_REGEN = 300,
    SWITCH_IN_DRAIN = 100,
    SOUND_SWITCH_IN = 43,
    MR_WIN_SIDE = 62,
    LINE_UP_RECOVERY = 16,
};

enum : guest_addr {
    STATE_BLOCK_START = FR_STATE,
    STATE_BLOCK_DWORDS = 142, // +484 .. +1051
    WORK_BLOCK = 696,
    WORK_BLOCK_DWORDS = 32,
    INPUT_BLOCK_DWORDS = 50, // +852 .. +1051
};

void clear_dwords(guest_addr a, uint32_t n)
{
    for (uint32_t i = 0; i < n; i++)
        guest_st32(a + 4 * i, 0);
}

void for_each_record(GuestEntry fn)
{
    for (uint32_t k = 0; k < FIGHTER_RECORD_COUNT; k++)
        guest_call_cdecl(fn, {flib_record(k)});
}

guest_addr team_member(uint32_t side, uint32_t slot)
{
    return guest_ld32(guest_ld32(MATCH_RECORD_PTR) + MR_TEAM + 12 * side + 4 * slot);
}

} // namespace

GUEST_FUNCTION(fighter_reset_all) { for_each_record(gfn::fighter_reset); }

GUEST_FUNCTION(fighter_clear_all_records)
{
    title_callee_call(callee_fighter_clear_side0_records, GUEST_CONV_CDECL, {});
    title_callee_call(callee_fighter_clear_side1_records, GUEST_CONV_CDECL, {});
}

GUEST_FUNCTION(fighter_prepare_all_records)
{
    const uint32_t a = guest_arg32(0);
    for (uint32_t k = 0; k < FIGHTER_RECORD_COUNT; k++)
        title_callee_call(callee_fighter_prepare_record, GUEST_CONV_CDECL, {flib_record(k), a});
    guest_call_cdecl(gfn::team_table_rebuild, {});
}

GUEST_FUNCTION(fighter_match_init)
{
    const guest_addr f = guest_arg32(0);
    clear_dwords(f + STATE_BLOCK_START, STATE_BLOCK_DWORDS);
    guest_st8(f + FR_HIT_CLASSES, HIT_CLASS_INITIAL);
    guest_st8(f + FR_HIT_433, HIT_CLASS_INITIAL);
    guest_st8(f + FR_FACING, (uint8_t)guest_ld16(f + FR_DISPLAY_FACING));
    guest_st8(f + FR_ATTACK_NUMBER, 0);
    guest_st8(f + FR_CONTACT, 0);
    guest_st8(f + FR_HITSTOP, 0);
    guest_st16(f + FR_ATTACK_WORDS, 0);
    guest_st16(f + FR_ATTACK_WORDS + 2, 0);
    guest_st8(f + FR_RECOVERY, 0);
    guest_st32(f + FR_OPPONENT, team_member(guest_ld8(f + FR_SIDE) ^ 1u, 0));
    const uint8_t selected = guest_ld8(f + FR_SELECTION);
    guest_st8(f + FR_CHARACTER, selected);
    guest_st8(f + FR_SELECTION_COPY, guest_ld8(f + FR_SELECTION_2));
    guest_call_indirect(guest_ld32(T_INSTALLERS + 4 * selected), GUEST_CONV_CDECL, {f});
    guest_call_cdecl(gfn::effect_spawn_basic, {f});
    const uint8_t c = guest_ld8(f + FR_CHARACTER);
    guest_st8(f + FR_WEIGHT, guest_ld8(T_WEIGHT + c));
    guest_call_cdecl(gfn::fighter_stun_gauge_reset, {f});
    guest_st32(f + FR_CHAR_BYTES, guest_ld32(T_CHAR_BYTES + 4 * c));
    guest_st8(f + FR_CHAR_825, (uint8_t)(2 * guest_ld8(T_CHAR_825 + c)));
    guest_st8(f + FR_STUN_COUNTER, STUN_COUNTER_INITIAL);
    // One bit for the id; the shift count is masked as the console's is.
    guest_st32(f + FR_CHAR_MASK_LO, c < 32 ? 1u << c : 0);
    guest_st32(f + FR_CHAR_MASK_HI, c >= 32 ? 1u << ((c - 32) & 31) : 0);
    guest_lock_and8(f + FR_ARMOUR, 0x7F);
    uint32_t sx = ONE_BITS, sy = ONE_BITS;
    if (c == 24 || c == 25) {
        sx = SCALE_X_24_25;
        sy = SCALE_Y_24_25;
    } else if (c == CHARACTER_LARGEST) {
        sx = SCALE_X_26;
        sy = SCALE_Y_26;
    }
    guest_st32(f + FR_SCALE_X, sx);
    guest_st32(f + FR_SCALE_X + 4, sy);
    guest_st32(f + FR_SCALE_X + 8, ONE_BITS);
    for (guest_addr i = 0; i < 12; i += 4)
        guest_st32(f + FR_SCALE_RESTORE + i, guest_ld32(f + FR_SCALE_X + i));
    guest_st32(f + FR_DISPLAY_280, ONE_BITS);
    for (guest_addr i = 0; i < 16; i += 4)
        guest_st32(f + FR_ONES + i, ONE_BITS);
    if ((guest_ld32(f + FR_CHAR_MASK_HI) & CHARACTERS_SAVED_FLOOR_HI) != 0) {
        guest_st8(f + FR_SAVED_FLOOR_ON, 1);
        guest_st32(f + FR_SAVED_Y, guest_ld32(f + FR_FLOOR));
    } else {
        guest_st8(f + FR_SAVED_FLOOR_ON, 0);
    }
    clear_dwords(f + WORK_BLOCK, WORK_BLOCK_DWORDS);
    guest_call_cdecl(gfn::fighter_character_setup, {f});
}

GUEST_FUNCTION(fighter_team_switch_in)
{
    const guest_addr f = guest_arg32(0);
    guest_st16(f + FR_REGEN_COUNT, SWITCH_IN_REGEN);
    guest_call_cdecl(gfn::fighter_update_hit_counter, {f});
    guest_call_cdecl(gfn::sound_character_play, {f, SOUND_SWITCH_IN});
    const guest_addr slot23 = flib_handler(f, HANDLER_SLOT_SWITCH_IN);
    if (slot23 != 0)
        guest_call_indirect(slot23, GUEST_CONV_CDECL, {f});
    else
        clear_dwords(f + WORK_BLOCK, WORK_BLOCK_DWORDS);
    clear_dwords(f + FR_INPUT_HELD, INPUT_BLOCK_DWORDS);
    guest_call_cdecl(gfn::fighter_read_input_dirs, {f});
    guest_st16(f + FR_RECOVERABLE, guest_ld16(f + FR_HEALTH));
    guest_st8(f + FR_CONTACT, 0xFF);
    guest_st16(f + FR_REGEN_DELAY, 0);
    guest_st8(f + FR_DRAIN_COUNT, SWITCH_IN_DRAIN);
    title_callee_call(callee_mode_side_word_clear, GUEST_CONV_CDECL, {guest_ld8(f + FR_SIDE)});
    guest_call_cdecl(gfn::ai_clear_request, {f});
}

GUEST_FUNCTION(fighter_team_line_up)
{
    const guest_addr m = guest_ld32(MATCH_RECORD_PTR);
    // The winning side lines up; with no winner (a negative side byte)
    // nobody does, rather than reading outside the team table.
    const int8_t side = (int8_t)guest_ld8(m + MR_WIN_SIDE);
    if (side < 0 || side > 1)
        return;
    const uint32_t s = (uint32_t)side;
    for (uint32_t i = 0; i < 3; i++) {
        const guest_addr f = team_member(s, i);
        if (guest_ld8(f + FR_IN_PLAY) == 0) {
            guest_st8(f + FR_IN_PLAY, 1);
            guest_st8(f + FR_LINED_UP, 1);
            guest_st8(f + FR_MOVE_PHASE, 0);
            guest_st32(f + FR_Y, guest_ld32(f + FR_FLOOR));
            guest_call_cdecl(gfn::fighter_set_state_enter, {f, FSTATE_STAND});
        } else {
            for (guest_addr o : {FR_VEL_X, FR_VEL_Y, FR_ACC_X, FR_ACC_Y})
                guest_st32(f + o, 0);
            guest_call_cdecl(gfn::fighter_face_and_neutral, {f});
        }
        if (guest_ld16(f + FR_HEALTH) == 0) {
            guest_st16(f + FR_RECOVERABLE, 1);
            guest_st16(f + FR_HEALTH, 1);
            guest_st8(f + FR_KO_DONE, 0);
        }
        const float offset = (float)(int16_t)guest_ld16(T_LINE_UP + 2 * i) * guest_ldf32(K_SPEED_SCALE);
        guest_stf32(f + FR_X, guest_ldf32(CAMERA_EYE_X) + offset);
        if ((guest_ld32(f + FR_CHAR_MASK_HI) & (1u << 26)) != 0 || (guest_ld32(f + FR_CHAR_MASK_LO) & (1u << 20)) != 0)
            guest_st8(f + FR_ARMOUR, 0);
        guest_call_cdecl(gfn::object_color_effect_update, {f, 1});
    }
    const guest_addr g = team_member(s ^ 1u, 0);
    if (guest_ld8(g + FR_CHARACTER) != CHARACTER_LARGEST)
        return;
    guest_st8(g + FR_LINED_UP, 1);
    guest_st8(g + FR_MOVE_PHASE, 0);
    guest_st8(g + FR_DISPLAY_ACTIVE, 0);
    guest_call_cdecl(gfn::fighter_set_state_enter, {g, FSTATE_KEEP_REACTION});
    guest_st32(g + FR_X, guest_ld32(CAMERA_EYE_X));
    guest_st32(g + FR_Y, guest_ld32(g + FR_FLOOR));
    guest_st8(g + FR_RECOVERY, LINE_UP_RECOVERY);
    guest_st8(g + FR_HIT_433, 0);
}

GUEST_MODULE_LIST(title_fighters_match_start_functions, "title/fighters/lib/fighter_match_start",
                  TITLE_FIGHTER_MATCH_START_FUNCTIONS);
