#include "title/fighters/states/fstate_react_entry.h"

#include "title/fighters/states/fstate_ground.h"
#include "title/game/entries/common_effects.h"

using namespace fstate;

namespace {

inline constexpr guest_addr K_FALLING = 0x2C7B70; // f32

enum : guest_addr {
    FR_DESCENT_30 = 30,      // s16
    FR_ATTACK_TAKEN = 464,   // u32: the AttackEntry applied
    FR_SHARED_FX_LIVE = 573, // s8
    FR_LAUNCH_VX = 556,      // f32
    FR_LAUNCH_VY = 560,      // f32
    FR_ANGLE = 578,          // u8: 0-31
    FR_SPEED_INDEX = 579,    // u8
    FR_RECOVER_DELAY = 582,  // u8
    FR_HIT_RESULT = 583,     // u8
    FR_EDGE_DONE = 588,      // u8
    FR_RECOVER_COUNT = 589,  // s8
    FR_COMBO_HITS = 590,     // u8
    ATTACKER_ANGLE = 34,     // u8 of the attacker
    ATTACK_ENTRY_FLAGS = 1,  // u8 of the AttackEntry
};

enum : uint32_t {
    KNOCKBACK_GRAVITY = 0xBF9A4925, // -1.2053572
    FLOAT_RISE = 0x40092492,        // 2.142857
    FLOAT_GRAVITY = 0xBC892492,     // -0.016741071
    ATTACK_HEAVY = 0x20,
    ANGLE_FLAG_FROM_ATTACKER = 0x80,
    SHARED_FX_MAX = 4,
    KIND_SHARED_2 = 9,
    KIND_APPLY_2_A = 16,
    KIND_APPLY_2_B = 18,
    FLASH_TIME = 320,
    FIXED_ANGLE = 28,
    FIXED_SPEED = 4,
};

enum Variant : uint8_t {
    V_TUMBLE,
    V_FLOAT,
    V_FLIP,
    V_ALT,
    V_FLASH,
};

void bump(guest_addr f, guest_addr field) { guest_st8(f + field, (uint8_t)(guest_ld8(f + field) + 1)); }

guest_addr attacker(guest_addr f) { return guest_ld32(f + FR_LINK); }

// +464: the attacker's attack entry that the record's +437 names.
guest_addr take_attack(guest_addr f)
{
    const guest_addr entry = guest_ld32(attacker(f) + FR_ATTACKS) +
                             FLIB_ATTACK_ENTRY_SIZE * (guest_ld8(f + FR_ATTACK_NUMBER) & 0x7F);
    guest_st32(f + FR_ATTACK_TAKEN, entry);
    return entry;
}

// The attacker's angle, mirrored when it faces the other way.
void angle_from_attacker(guest_addr f)
{
    if ((guest_ld8(f + FR_ATTACK_NUMBER) & ANGLE_FLAG_FROM_ATTACKER) == 0)
        return;
    const guest_addr a = attacker(f);
    const uint8_t angle = guest_ld8(a + ATTACKER_ANGLE);
    guest_st8(f + FR_ANGLE, guest_ld16(a + FR_DISPLAY_FACING) != 0 ? (uint8_t)(-angle & 31) : angle);
}

// The shared hit effect of the plain knock-back: at most four alive of one
// kind; a new kind starts the count again.
void shared_hit_effect(guest_addr f)
{
    const uint8_t kind = guest_ld8(f + FR_HOLD_STATE) == KIND_SHARED_2 ? 2 : 3;
    guest_st8(f + FR_HIT_EFFECT_KIND, kind);
    if (kind != guest_ld8(f + FR_HIT_EFFECT_PREV))
        guest_st8(f + FR_SHARED_FX_LIVE, 0);
    if ((int8_t)guest_ld8(f + FR_SHARED_FX_LIVE) >= (int8_t)SHARED_FX_MAX)
        return;
    guest_call_cdecl(kind == 2 ? gfn::effect_shared_spawn_3 : gfn::effect_shared_spawn_4, {f});
}

void hit_entry(guest_addr f, Variant v, GuestEntry working)
{
    bump(f, FR_STEP);
    bump(f, FR_COMBO_HITS);
    if (v != V_FLOAT)
        guest_st8(f + FR_EDGE_DONE, 0);
    guest_call_cdecl(gfn::fighter_score_award, {f});
    const guest_addr entry = take_attack(f);
    const uint8_t kind = guest_ld8(f + FR_HOLD_STATE);
    const bool second = v == V_ALT && (kind == KIND_APPLY_2_A || kind == KIND_APPLY_2_B);
    guest_call_cdecl(second ? gfn::hit_apply_attack_2 : gfn::hit_apply_attack, {f});
    if (v != V_FLOAT && (guest_ld8(entry + ATTACK_ENTRY_FLAGS) & ATTACK_HEAVY) != 0)
        guest_st8(f + FR_JUGGLE, 1); // +585: a heavy hit
    if (v == V_TUMBLE)
        shared_hit_effect(f);
    guest_st8(f + FR_RECOVER_COUNT, guest_ld8(f + FR_RECOVER_DELAY));
    guest_st16(f + FR_DISPLAY_FACING, guest_ld8(f + FR_FACING));
    uint8_t flip_variant = 0;
    if (v == V_FLIP) {
        const uint8_t angle = (uint8_t)((guest_ld8(f + FR_ANGLE) + 8) & 16);
        guest_st8(f + FR_ANGLE, angle);
        flip_variant = angle == 0 ? 28 : 29;
    }
    entry_convention(f);
    guest_st8(f + FR_GROUND, GROUND_AIRBORNE);
    if (v == V_FLOAT || v == V_ALT)
        angle_from_attacker(f);
    if (v == V_FLIP) {
        guest_st8(f + FR_ANIM_INDEX, flip_variant);
        guest_call_cdecl(gfn::anim_fighter_set, {f, 13, flip_variant});
    } else {
        guest_call_cdecl(gfn::fighter_set_hit_angle_anim_a, {f});
    }
    if (v == V_FLOAT) {
        guest_st32(f + FR_VEL_X, 0);
        guest_st32(f + FR_ACC_X, 0);
        guest_st32(f + FR_VEL_Y, FLOAT_RISE);
        guest_st32(f + FR_ACC_Y, FLOAT_GRAVITY);
    } else {
        guest_call_cdecl(gfn::fighter_hit_launch, {f});
        guest_st32(f + FR_VEL_X, guest_ld32(f + FR_LAUNCH_VX));
        guest_st32(f + FR_VEL_Y, guest_ld32(f + FR_LAUNCH_VY));
        if (v != V_FLIP)
            guest_st32(f + FR_ACC_Y, KNOCKBACK_GRAVITY);
    }
    if (v == V_FLIP)
        guest_st16(f + FR_STATE_TIMER, guest_ldf32(f + FR_LAUNCH_VY) <= guest_ldf32(K_FALLING) ? 1 : 0);
    else if (v == V_ALT)
        guest_st16(f + FR_DESCENT_30, 0);
    else
        guest_st16(f + FR_STATE_TIMER, 0);
    if (v == V_FLASH) {
        guest_st16(f + FR_DESCENT_30, FLASH_TIME);
        return;
    }
    guest_call_cdecl(working, {f});
}

// The entries that only start the tumble of a fighter whose velocity the
// caller set.
void start_tumble(guest_addr f, GuestEntry working)
{
    bump(f, FR_STEP);
    guest_call_cdecl(gfn::fighter_face_target, {f});
    entry_convention(f);
    guest_call_cdecl(gfn::fighter_set_hit_angle_anim_a, {f});
    if (guest_ldf32(f + FR_Y) < guest_ldf32(f + FR_FLOOR))
        guest_st32(f + FR_Y, guest_ld32(f + FR_FLOOR));
    guest_st16(f + FR_STATE_TIMER, 0);
    guest_call_cdecl(working, {f});
}

} // namespace

GUEST_FUNCTION(fighter_state_tumble_init) { hit_entry(guest_arg32(0), V_TUMBLE, gfn::fighter_state_tumble); }
GUEST_FUNCTION(fighter_state_tumble_float_init) { hit_entry(guest_arg32(0), V_FLOAT, gfn::fighter_state_tumble_float); }
GUEST_FUNCTION(fighter_state_tumble_flip_init) { hit_entry(guest_arg32(0), V_FLIP, gfn::fighter_state_tumble_flip); }
GUEST_FUNCTION(fighter_state_tumble_alt_init) { hit_entry(guest_arg32(0), V_ALT, gfn::fighter_state_tumble_alt); }
GUEST_FUNCTION(fighter_state_tumble_flash_init) { hit_entry(guest_arg32(0), V_FLASH, GuestEntry{0}); }

GUEST_FUNCTION(fighter_state_tumble_flash_init_esi_saved)
{
    const uint32_t esi = guest_pop32();
    hit_entry(guest_arg32(0), V_FLASH, GuestEntry{0});
    guest_cpu()->esi = esi;
}

GUEST_FUNCTION(fighter_state_tumble_hard_landing_init)
{
    const guest_addr f = guest_arg32(0);
    bump(f, FR_STEP);
    bump(f, FR_COMBO_HITS);
    take_attack(f);
    guest_st8(f + FR_HIT_RESULT, (int16_t)guest_ld16(f + FR_HEALTH) > 0 ? 1 : 2);
    guest_st16(f + FR_DISPLAY_FACING, guest_ld8(f + FR_FACING));
    entry_convention(f);
    guest_st8(f + FR_RECOVER_COUNT, 0);
    guest_st8(f + FR_ANGLE, FIXED_ANGLE);
    guest_st8(f + FR_SPEED_INDEX, FIXED_SPEED);
    guest_st16(f + FR_ATTACK_WORD_576, 0);
    guest_st8(f + FR_GROUND, GROUND_AIRBORNE);
    guest_call_cdecl(gfn::fighter_set_hit_angle_anim_a, {f});
    guest_call_cdecl(gfn::fighter_launch_velocity, {f, FIXED_SPEED});
    guest_st32(f + FR_VEL_X, guest_ld32(f + FR_LAUNCH_VX));
    guest_st32(f + FR_VEL_Y, guest_ld32(f + FR_LAUNCH_VY));
    guest_st32(f + FR_ACC_Y, KNOCKBACK_GRAVITY);
    guest_st16(f + FR_STATE_TIMER, 0);
    guest_call_cdecl(gfn::fighter_state_tumble_hard_landing, {f});
}

GUEST_FUNCTION(fighter_state_tumble_no_recover_init) { start_tumble(guest_arg32(0), gfn::fighter_state_tumble_no_recover); }
GUEST_FUNCTION(fighter_state_tumble_bounce_init) { start_tumble(guest_arg32(0), gfn::fighter_state_tumble_bounce); }

GUEST_MODULE_LIST(title_fighters_fstate_knockback_functions, "title/fighters/states/fstate_react_entry",
                  TITLE_FSTATE_KNOCKBACK_FUNCTIONS);
GUEST_MODULE_LIST(title_fighters_fstate_knockback_at_functions, "title/fighters/states/fstate_react_entry",
                  TITLE_FSTATE_KNOCKBACK_AT_FUNCTIONS);
