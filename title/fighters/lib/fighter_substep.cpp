#include "title/fighters/lib/fighter_substep.h"

#include "runtime/core/insn_helpers.h"
#include "title/core/callees.h"
#include "title/core/entries/platform.h"
#include "title/fighters/lib/fighter_record.h"
#include "title/game/entries/camera.h"
#include "title/game/entries/fighter_behaviour.h"

namespace {

TITLE_CALLEE(effect_spawn_four);

inline constexpr guest_addr SUBSTEP_TABLE = 0x2EE640; // u32 x 7
inline constexpr guest_addr TEAM_MEMBER1 = 0x5F8EDC;  // u32 + 12 x side

enum : uint32_t {
    SUBSTEP_COUNT = 7,
    SUBSTEP_WINDOW = 4,
    STATE27_SCORE_LOW = 0,
    STATE27_SCORE_HIGH = 0x700000,
    STATE27_RECOVERY = 4,
    AI_ITEM_STATE27 = 31,
    AI_LEVEL = 2,
    MATCH_FLAG_NO_SLOT1 = 0x04,
    HOLD_FLAG_NO_STATE27 = 0x80,
    MR_JOIN_FORBIDDEN = 74, // u8 + side: team members that may not join
    SPECIAL_PARTNER_JOINED = 6,
    PARTNER_JOINED = 1,
};

// Input words that a joining partner takes over, in the order they copy.
const guest_addr PARTNER_INPUT_WORDS[] = {FR_INPUT_HELD,        FR_INPUT_PRESSED, 854, 856, 858, FR_INPUT_REL,
                                          FR_INPUT_REL_PRESSED, FR_INPUT_REL_PREV};

void enter_state27(guest_addr f, uint8_t variant)
{
    guest_st8(f + FR_MOVE_PHASE, 0);
    guest_st8(f + FR_RECOVERY, STATE27_RECOVERY);
    guest_st8(f + FR_VARIANT, variant);
    guest_call_cdecl(gfn::fighter_set_state_enter, {f, FSTATE_27});
    guest_cpu()->eax = 1;
}

bool slot1_suppressed() { return (guest_ld8(MATCH_FLAGS_BYTE) & MATCH_FLAG_NO_SLOT1) != 0; }

} // namespace

GUEST_FUNCTION(fighter_run_substep)
{
    const guest_addr f = guest_arg32(0);
    const uint8_t index = guest_ld8(f + FR_SUB_STEP);
    // The table has seven routines; an index past it runs nothing.
    if (guest_ld8(guest_ld32(f + FR_LINK) + FR_HITSTOP) != 0 || index >= SUBSTEP_COUNT) {
        guest_cpu()->eax = 0;
        return;
    }
    guest_cpu()->eax = guest_call_indirect(guest_ld32(SUBSTEP_TABLE + 4 * index), GUEST_CONV_CDECL, {f});
}

GUEST_FUNCTION(fighter_substep_advance)
{
    const guest_addr f = guest_arg32(0);
    guest_st8(f + FR_SUB_STEP, (uint8_t)(guest_ld8(f + FR_SUB_STEP) + 1));
    guest_st16(f + FR_SUBSTEP_COUNTDOWN, SUBSTEP_WINDOW);
    guest_cpu()->eax = guest_call_cdecl(gfn::fighter_hold_timer_step, {f});
}

GUEST_FUNCTION(fighter_try_state27)
{
    const guest_addr f = guest_arg32(0);
    guest_lock_add16(f + FR_SUBSTEP_COUNTDOWN, 0xFFFF);
    guest_cpu()->eax = 0;
    if ((int16_t)guest_ld16(f + FR_SUBSTEP_COUNTDOWN) <= 0 ||
        (guest_ld8(f + FR_HOLD_FLAGS) & HOLD_FLAG_NO_STATE27) != 0)
        return;
    if (guest_ld8(f + FR_COMPUTER) != 0) {
        if (guest_call_cdecl(gfn::ai_random_pick, {f, AI_ITEM_STATE27, AI_LEVEL}) != 0) {
            guest_cpu()->eax = guest_call_cdecl(gfn::fighter_enter_state27, {f});
            return;
        }
        // The window closes, but the input words still count this frame.
        guest_st16(f + FR_SUBSTEP_COUNTDOWN, 0);
    }
    if ((guest_ld16(f + FR_INPUT_REL) & INPUT_HORIZONTAL) == 0 ||
        (guest_ld16(f + FR_INPUT_REL_PRESSED) & 0x0120) == 0) {
        guest_cpu()->eax = 0;
        return;
    }
    guest_cpu()->eax = guest_call_cdecl(gfn::fighter_enter_state27, {f});
}

GUEST_FUNCTION(fighter_enter_state27)
{
    const guest_addr f = guest_arg32(0);
    guest_call_cdecl(gfn::fighter_score_add, {f, STATE27_SCORE_LOW, STATE27_SCORE_HIGH});
    guest_call_cdecl(gfn::camera_update_mode, {});
    enter_state27(f, 1);
}

GUEST_FUNCTION(fighter_enter_state27_partner)
{
    const guest_addr a = guest_arg32(0);
    title_callee_call(callee_effect_spawn_four, GUEST_CONV_CDECL, {a + FR_X});
    guest_call_cdecl(gfn::fighter_score_add, {a, STATE27_SCORE_LOW, STATE27_SCORE_HIGH});
    const guest_addr b = guest_ld32(a + FR_LINK);
    const uint8_t facing = guest_ldf32(b + FR_X) > guest_ldf32(a + FR_X) ? 1 : 0;
    guest_st8(a + FR_FACING, facing);
    guest_st16(a + FR_DISPLAY_FACING, facing);
    guest_st16(b + FR_DISPLAY_FACING, (uint16_t)(facing ^ 1));
    guest_st8(b + FR_FACING, (uint8_t)(facing ^ 1));
    guest_st8(b + FR_MOVE_PHASE, 0);
    guest_st8(b + FR_PREV_STATE, guest_ld8(b + FR_STATE));
    guest_st8(b + FR_STEP, 0);
    guest_st32(b + FR_VEL_X, 0);
    guest_st32(b + FR_VEL_Y, 0);
    guest_st32(b + FR_ACC_X, 0);
    guest_st32(b + FR_ACC_Y, FLIB_GRAVITY_BITS);
    guest_st8(b + FR_AIR_NIBBLES, 0);
    guest_call_cdecl(gfn::object_color_effect_update, {b, 1});
    guest_call_cdecl(gfn::fighter_face_opponent, {b});
    guest_call_cdecl(gfn::fighter_enter_neutral, {b});
    guest_call_cdecl(gfn::camera_update_mode, {});
    enter_state27(a, 0);
}

GUEST_FUNCTION(fighter_call_slot1_if)
{
    const guest_addr f = guest_arg32(0);
    guest_st8(f + FR_SPECIAL_MARKER, 0);
    if (!slot1_suppressed() && guest_ld8(f + FR_TEAM_POSITION) == 0)
        guest_call_indirect(flib_handler(f, HANDLER_SLOT_1), GUEST_CONV_CDECL, {f});
}

GUEST_FUNCTION(fighter_offer_partner_join)
{
    const guest_addr f = guest_arg32(0);
    if (guest_ld8(f + FR_STATE) != FSTATE_SUPER || guest_ld8(f + FR_SPECIAL_MARKER) != 0 || slot1_suppressed())
        return;
    const guest_addr p = guest_ld32(TEAM_MEMBER1 + 12 * guest_ld8(f + FR_SIDE));
    const uint8_t forbidden = guest_ld8(guest_ld32(MATCH_RECORD_PTR) + MR_JOIN_FORBIDDEN + guest_ld8(p + FR_SIDE));
    if ((forbidden >> ((guest_ld8(p + FR_RECORD_INDEX) >> 1) & 7) & 1) != 0)
        return;
    if (guest_ld8(p + FR_IN_PLAY) != 0 || (int16_t)guest_ld16(p + FR_HEALTH) <= 0 ||
        guest_ld16(p + FR_REGEN_DELAY) != 0)
        return;
    for (guest_addr o : PARTNER_INPUT_WORDS)
        guest_st16(p + o, guest_ld16(f + o));
    if (guest_call_indirect(flib_handler(p, HANDLER_SLOT_PARTNER_JOIN), GUEST_CONV_CDECL, {p}) != 0) {
        guest_st8(f + FR_SPECIAL_MARKER, SPECIAL_PARTNER_JOINED);
        guest_st8(f + FR_CALLED_PARTNER, PARTNER_JOINED);
    }
}

GUEST_MODULE_LIST(title_fighters_substep_functions, "title/fighters/lib/fighter_substep",
                  TITLE_FIGHTER_SUBSTEP_FUNCTIONS);
