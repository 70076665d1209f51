#include "title/fighters/states/fstate_guard.h"

#include "title/core/guest_locals.h"
#include "title/fighters/states/fstate_ground.h"
#include "title/game/entries/common_effects.h"
#include "title/sound/entries/sound.h"

using namespace fstate;

namespace {

inline constexpr guest_addr TEAM_TABLE = 0x5F8ED8;       // u32 x 3 per side
inline constexpr guest_addr KO_GATE = 0x5F8EF4;          // u8 + side: 1 lets position 0 run the sequence
inline constexpr guest_addr KO_SIDE = 0x5F8EFE;          // s8 side number, negative for none
inline constexpr guest_addr PUSH_TABLE = 0x2EE354;       // s16, ended by the zero mark
inline constexpr guest_addr K_PUSH_SCALE = 0x2CFCFC;     // f32
inline constexpr guest_addr K_ZERO = 0x2C7B70;           // f32
inline constexpr guest_addr K_PUSH_FIXED_0 = 0x2CB8E8;   // f32, other record facing 0
inline constexpr guest_addr K_PUSH_FIXED_1 = 0x2CC4E8;   // f32
inline constexpr guest_addr SPARK_DATA = 0x2EE38C;

enum : guest_addr {
    FR_HOLD_500 = 500,      // u8
    FR_HOLD_FLAG = 503,     // u8: the hold ends at 0
    FR_HOLD_COUNT = 504,    // s16
    FR_DOWN_COUNT = 506,    // s16
    FR_ENDING_511 = 511,    // u8
    FR_SPARK_DATA = 552,    // u32
    FR_BOUNCE_X = 608,      // f32, with +612 y
    FR_BOUNCE_Y = 612,
    MR_SIDE_BYTE_54 = 54,   // match record byte + side
};

enum : uint32_t {
    ATTACK_BUTTONS = 0x0360,
    BOUNCE_PENDING = 0x80,
    MATCH_PHASE_OVER = 5,
    VOICE_DASH = 43,
    SOUND_CONTACT = 68,
    KO_DELAY_MATES_LEFT = 60,
    KO_DELAY_LAST = 4,
    FSTATE_GETTING_UP = 17,
};

void end_action(guest_addr f) { guest_call_cdecl(gfn::fighter_end_action, {f}); }

// The record whose attack last hit the fighter, else its opponent.
guest_addr other_record(guest_addr f)
{
    const guest_addr o = guest_ld32(f + FR_LAST_ATTACKER);
    return o != 0 ? o : guest_ld32(f + FR_OPPONENT);
}

// Whether the record touches the wall on the side it faces (bit n of +529
// for facing n; the count is masked as the processor's shift does).
bool against_wall(guest_addr o)
{
    const uint32_t facing = (uint32_t)(int32_t)(int16_t)guest_ld16(o + FR_DISPLAY_FACING);
    const uint32_t bits = (uint32_t)(int32_t)(int8_t)guest_ld8(o + FR_EDGE_CONTACT);
    return ((bits >> (facing & 31)) & 1) != 0;
}

void down_first_frame(guest_addr f)
{
    guest_call_cdecl(gfn::anim_fighter_step, {f});
    const bool blocked = (guest_ld32(f + FR_CHAR_MASK_LO) & FLIB_CHARS_24_26) != 0;
    if (guest_ld16(f + FR_HEALTH) != 0) {
        if ((guest_ld8(f + FR_HOLD_FLAG) == 0 || guest_ld16(f + FR_DOWN_COUNT) == 0) && !blocked) {
            guest_st8(f + FR_PUSH_EXEMPT, 0);
            guest_st8(f + FR_TRAVEL, TRAVEL_NONE);
            guest_st8(f + FR_HOLD_FLAG, 0);
            enter(f, FSTATE_GETTING_UP);
        }
        return;
    }
    const uint8_t side = guest_ld8(f + FR_SIDE);
    uint16_t timer = 0;
    bool mates_left = false;
    if (guest_ld8(MATCH_PHASE_BYTE) < MATCH_PHASE_OVER) {
        const uint32_t m = guest_ld8(f + FR_TEAM_POSITION);
        for (uint32_t k = 1; k <= 2; k++) {
            const guest_addr mate = guest_ld32(TEAM_TABLE + 4 * (3 * side + (m + k) % 3));
            mates_left = mates_left || (int16_t)guest_ld16(mate + FR_HEALTH) > 0;
        }
        guest_call_cdecl(gfn::fighter_update_hit_counter, {f});
        if (mates_left)
            timer = KO_DELAY_MATES_LEFT;
    }
    if (!mates_left) {
        const int8_t ko_side = (int8_t)guest_ld8(KO_SIDE);
        if (ko_side < 0 || ko_side != side || guest_ld16(f + FR_DOWN_COUNT) != 0 || blocked)
            return;
        guest_call_cdecl(gfn::fighter_update_hit_counter, {f});
        timer = KO_DELAY_LAST;
    }
    guest_st16(f + FR_STATE_TIMER, guest_ld8(f + FR_TEAM_POSITION) != 0 ? 0 : timer);
    guest_st8(f + FR_RECOVERY, 2);
    guest_st8(f + FR_STEP, (uint8_t)(guest_ld8(f + FR_STEP) + 1));
}

void down_later_frame(guest_addr f)
{
    guest_call_cdecl(gfn::fighter_update_hit_counter, {f});
    const uint8_t side = guest_ld8(f + FR_SIDE);
    if ((int8_t)guest_ld8(guest_ld32(MATCH_RECORD_PTR) + MR_SIDE_BYTE_54 + side) >= 3)
        return;
    guest_st8(f + FR_RECOVERY, 2);
    if (guest_ld8(f + FR_NO_TEAM) != 0)
        return;
    if (guest_ld8(f + FR_TEAM_POSITION) == 0) {
        if (guest_ld8(KO_GATE + side) != 1)
            return;
        const int16_t t = (int16_t)(guest_ld16(f + FR_STATE_TIMER) - 1);
        guest_st16(f + FR_STATE_TIMER, (uint16_t)t);
        if (t > 0)
            return;
    }
    guest_call_cdecl(gfn::effect_spawn_fighter_copy, {f});
    guest_st8(f + FR_SPECIAL_MARKER, 2);
}

void end_hold(guest_addr f)
{
    guest_st8(f + FR_HOLD_FLAG, 0);
    guest_st8(f + FR_AUTO_GUARD, 8);
    enter(f, FSTATE_STAND);
}

} // namespace

GUEST_FUNCTION(fighter_state_guard_loop)
{
    const guest_addr f = guest_arg32(0);
    if (guest_call_cdecl(gfn::fighter_try_state34, {f}) != 0 || al_of(gfn::fighter_start_normal_attack, f) ||
        al_of(gfn::fighter_enter_if_876, f))
        return;
    if (al_of(gfn::fighter_try_state_from_attack, f)) {
        enter(f, FSTATE_AIR_GUARD);
        guest_call_cdecl(gfn::effect_spawn_set_b, {f + FR_X, 0});
        return;
    }
    if (!anim_step_ended(f))
        return;
    guest_st8(f + FR_STEP, (uint8_t)(guest_ld8(f + FR_STEP) + 1));
    const uint8_t v = guest_ld8(f + FR_GROUND) == GROUND_CROUCHING ? 5 : 1;
    guest_st8(f + FR_ANIM_INDEX, v);
    guest_call_cdecl(gfn::anim_fighter_set, {f, 5, v});
}

GUEST_FUNCTION(fighter_state_end_on_anim)
{
    const guest_addr f = guest_arg32(0);
    guest_st8(f + FR_RECOVERY, 1);
    guest_st8(f + FR_HIT_433, 0);
    guest_st8(f + FR_ENDING_511, 4);
    guest_st8(f + FR_GROUND, GROUND_STANDING);
    if (!anim_step_ended(f))
        return;
    end_action(f);
    guest_call_cdecl(gfn::sound_fighter_voice_stop, {f, VOICE_DASH});
}

GUEST_FUNCTION(fighter_state_end_on_anim_move)
{
    const guest_addr f = guest_arg32(0);
    guest_st8(f + FR_RECOVERY, 1);
    guest_st8(f + FR_HIT_433, 0);
    guest_st8(f + FR_ENDING_511, 4);
    guest_st8(f + FR_PUSH_EXEMPT, 1);
    if (anim_step_ended(f)) {
        guest_st8(f + FR_GROUND, GROUND_STANDING);
        end_action(f);
        return;
    }
    move_xy(f);
}

GUEST_FUNCTION(fighter_state_recover_on_anim)
{
    const guest_addr f = guest_arg32(0);
    if ((guest_ld8(f + FR_GUARD_ALLOWANCE) & BOUNCE_PENDING) == 0) {
        if (al_of(gfn::fighter_enter_if_876, f) || al_of(gfn::fighter_try_state_from_attack, f))
            return;
        if ((guest_ld16(f + FR_INPUT_HELD) & ATTACK_BUTTONS) != 0) {
            end_action(f);
            return;
        }
    }
    if (!anim_step_ended(f))
        return;
    for (guest_addr o : {FR_VEL_X, FR_VEL_Y, FR_ACC_X, FR_ACC_Y})
        guest_st32(f + o, 0);
    end_action(f);
}

GUEST_FUNCTION(fighter_state_held_countdown)
{
    const guest_addr f = guest_arg32(0);
    guest_st8(f + FR_HOLD_500, 180);
    guest_st8(f + FR_STUN_GUARD, 255);
    if (guest_ld8(MATCH_PHASE_BYTE) >= MATCH_PHASE_OVER) {
        end_hold(f);
        return;
    }
    if ((int16_t)guest_ld16(f + FR_HEALTH) <= 0) {
        guest_call_cdecl(gfn::anim_fighter_step, {f});
        return;
    }
    const int16_t count = (int16_t)(guest_ld16(f + FR_HOLD_COUNT) - 1);
    guest_st16(f + FR_HOLD_COUNT, (uint16_t)count);
    if (count < 0 || guest_ld8(f + FR_HOLD_FLAG) == 0) {
        end_hold(f);
        return;
    }
    guest_call_cdecl(gfn::anim_fighter_step, {f});
}

GUEST_FUNCTION(fighter_state_down)
{
    const guest_addr f = guest_arg32(0);
    if (guest_ld8(f + FR_STEP) == 0)
        down_first_frame(f);
    else
        down_later_frame(f);
}

GUEST_FUNCTION(fighter_push_other_by_table)
{
    const guest_addr f = guest_arg32(0);
    const guest_addr o = other_record(f);
    const int16_t n = (int16_t)guest_ld16(f + FR_STATE_TIMER);
    const int16_t entry = (int16_t)guest_ld16(PUSH_TABLE + (guest_addr)(2 * (int32_t)n));
    double v = (double)entry * (double)guest_ldf32(K_PUSH_SCALE);
    if (v == (double)guest_ldf32(K_ZERO)) {
        end_action(f);
        return;
    }
    guest_st16(f + FR_STATE_TIMER, (uint16_t)(n + 1));
    if (guest_ld16(o + FR_DISPLAY_FACING) != 0)
        v = -v;
    if (!against_wall(o))
        guest_stf32(o + FR_X, (float)((double)guest_ldf32(o + FR_X) + v));
}

GUEST_FUNCTION(fighter_push_other_fixed)
{
    const guest_addr f = guest_arg32(0);
    const guest_addr o = other_record(f);
    const int16_t t = (int16_t)(guest_ld16(f + FR_STATE_TIMER) - 1);
    guest_st16(f + FR_STATE_TIMER, (uint16_t)t);
    if (t <= 0) {
        guest_call_cdecl(gfn::fighter_face_and_neutral, {f});
        return;
    }
    const float d = guest_ldf32(guest_ld16(o + FR_DISPLAY_FACING) == 0 ? K_PUSH_FIXED_0 : K_PUSH_FIXED_1);
    if (!against_wall(o))
        guest_stf32(o + FR_X, guest_ldf32(o + FR_X) + d);
}

GUEST_FUNCTION(fighter_spawn_contact_spark)
{
    const guest_addr f = guest_cpu()->esi;
    guest_st16(f + FR_STATE_TIMER, 0);
    guest_st8(f + FR_GUARD_ALLOWANCE, 0);
    guest_st32(f + FR_SPARK_DATA, SPARK_DATA);
    guest_st8(f + FR_STEP, 3);
    GuestLocals point(12);
    guest_stf32(point.at(0), guest_ldf32(f + FR_BOUNCE_X));
    guest_stf32(point.at(4), guest_ldf32(f + FR_BOUNCE_Y));
    guest_stf32(point.at(8), guest_ldf32(f + FR_Z));
    guest_call_cdecl(gfn::effect_spawn_set_c, {point.at(0), (uint32_t)(int32_t)(int16_t)guest_ld16(f + FR_DISPLAY_FACING)});
    guest_call_cdecl(gfn::sound_play_at_object, {f, SOUND_CONTACT});
}

GUEST_MODULE_LIST(title_fighters_fstate_guard_functions, "title/fighters/states/fstate_guard",
                  TITLE_FSTATE_GUARD_FUNCTIONS);
