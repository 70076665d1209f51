#include "title/fighters/states/fstate_react_tumble.h"

#include "title/fighters/states/fstate_ground.h"
#include "title/game/entries/common_effects.h"
#include "title/game/entries/fighter_behaviour.h"
#include "title/sound/entries/sound.h"

using namespace fstate;

namespace {

inline constexpr guest_addr K_FALLING = 0x2C7B70; // f32: y velocity at or below it is falling

enum : guest_addr {
    FR_DESCENT_30 = 30,     // s16: the alternative member's descent flag; the flash timer
    FR_ENDING_511 = 511,    // u8
    FR_HIT_RESULT = 583,    // u8: 1 plain hit, 2 no recovery
    FR_EDGE_DONE = 588,     // u8
    FR_RECOVER_COUNT = 589, // s8
};

enum : uint32_t {
    ANIM_REACTION = 13,
    VARIANT_ON_BACK = 26,
    VARIANT_ON_FEET = 27,
    VARIANT_FIXED_DESCENT = 29,
    VARIANT_RECOVER = 30,
    HIT_NO_RECOVERY = 2,
    HIT_PLAIN = 1,
    DOWNED_TIMER = 5,
    HIT_STRENGTH_LARGE = 5,
};

enum Edge : uint8_t {
    EDGE_NONE,
    EDGE_PLAIN,
    EDGE_SHAKE, // with a camera shake on a heavy hit
    EDGE_FLASH,
};

enum Landing : uint8_t {
    LAND_FALLING,    // tested only while falling
    LAND_BY_RESULT,  // every frame; feet or back by the hit result
    LAND_HARD,       // every frame; sound, effects and shake
};

struct Member {
    uint8_t recover_phase; // 0: no air recovery
    uint8_t land_ground;
    Edge edge;
    guest_addr descent_flag;
    bool fixed_descent;
    Landing landing;
};

void camera_shake(guest_addr f, uint8_t large_only)
{
    const uint8_t strength = large_only != 0 ? 3 : (guest_ld8(f + FR_WEIGHT) < HIT_STRENGTH_LARGE ? 1 : 3);
    guest_st8(CAMERA_SHAKE_REQUEST, strength);
    guest_st8(CAMERA_SHAKE_RESTART, 1);
}

void flash_burst(guest_addr f)
{
    guest_call_cdecl(gfn::effect_spawn_limited, {f, f + FR_X, 1, 8});
    guest_st16(f + FR_DESCENT_30, 0xFFFF);
    guest_call_cdecl(gfn::object_color_effect_update, {f, 1});
}

void edge_impact(guest_addr f, Edge edge)
{
    if (edge == EDGE_NONE || guest_ld8(f + FR_EDGE_DONE) != 0 || guest_ld8(f + FR_EDGE_CONTACT) == 0)
        return;
    if (edge == EDGE_FLASH)
        flash_burst(f);
    guest_st8(f + FR_EDGE_DONE, 1);
    guest_call_cdecl(gfn::sound_play_hit48, {f});
    guest_call_cdecl(gfn::effect_edge_impact, {f});
    if (edge != EDGE_PLAIN && guest_ld8(f + FR_JUGGLE) != 0) // +585: a heavy hit
        camera_shake(f, edge == EDGE_FLASH);
}

void land_lying(guest_addr f, uint8_t ground)
{
    guest_st8(f + FR_STEP, (uint8_t)(guest_ld8(f + FR_STEP) + 1));
    guest_st8(f + FR_ENDING_511, 2);
    guest_st16(f + FR_SUBSTEP_COUNTDOWN, DOWNED_TIMER);
    guest_st8(f + FR_GROUND, ground);
    guest_call_cdecl(gfn::anim_fighter_set, {f, ANIM_REACTION, VARIANT_ON_BACK});
}

void tumble(const Member& m)
{
    const guest_addr f = guest_arg32(0);
    if (m.edge == EDGE_FLASH && (int16_t)guest_ld16(f + FR_DESCENT_30) > 0)
        guest_call_cdecl(gfn::object_color_effect_update, {f, 6});
    guest_call_cdecl(gfn::anim_fighter_step, {f});
    move_xy(f);
    edge_impact(f, m.edge);
    const float k = guest_ldf32(K_FALLING);
    if (guest_ld16(f + m.descent_flag) == 0 && guest_ldf32(f + FR_VEL_Y) <= k) {
        guest_st16(f + m.descent_flag, 1);
        if (m.fixed_descent)
            guest_call_cdecl(gfn::anim_fighter_set, {f, ANIM_REACTION, VARIANT_FIXED_DESCENT});
        else
            guest_call_cdecl(gfn::fighter_set_hit_angle_anim_b, {f});
    }
    if (m.recover_phase != 0 && guest_ld8(f + FR_HIT_RESULT) != HIT_NO_RECOVERY) {
        const int8_t count = (int8_t)(guest_ld8(f + FR_RECOVER_COUNT) - 1);
        guest_st8(f + FR_RECOVER_COUNT, (uint8_t)count);
        if (count < 0 && guest_ld16(f + FR_HEALTH) != 0) {
            guest_st8(f + FR_STEP, m.recover_phase);
            guest_st8(f + FR_AIR_NIBBLES, 255);
            guest_st8(f + FR_JUMP_PHASE, 1);
            guest_call_cdecl(gfn::anim_fighter_set, {f, ANIM_REACTION, VARIANT_RECOVER});
            guest_call_cdecl(gfn::fighter_state_air_recover, {f});
            return;
        }
    }
    if (m.landing == LAND_FALLING && guest_ldf32(f + FR_VEL_Y) > k)
        return;
    if (!al_of(gfn::fighter_reached_floor, f))
        return;
    switch (m.landing) {
    case LAND_FALLING:
        if (m.edge == EDGE_FLASH && guest_ld8(f + FR_EDGE_DONE) == 0)
            flash_burst(f);
        land_lying(f, m.land_ground);
        break;
    case LAND_BY_RESULT: {
        guest_st8(f + FR_STEP, (uint8_t)(guest_ld8(f + FR_STEP) + 1));
        guest_st8(f + FR_ENDING_511, 2);
        guest_st16(f + FR_SUBSTEP_COUNTDOWN, DOWNED_TIMER);
        guest_st8(f + FR_ANIM_INDEX, VARIANT_ON_FEET);
        if (!(guest_ld8(f + FR_HIT_RESULT) == HIT_PLAIN && guest_ld16(f + FR_HEALTH) != 0)) {
            guest_st8(f + FR_STEP, (uint8_t)(guest_ld8(f + FR_STEP) + 1));
            guest_st8(f + FR_ANIM_INDEX, VARIANT_ON_BACK);
            guest_st8(f + FR_GROUND, GROUND_LYING);
        }
        guest_call_cdecl(gfn::anim_fighter_set, {f, ANIM_REACTION, guest_ld8(f + FR_ANIM_INDEX)});
        break;
    }
    case LAND_HARD:
        guest_call_cdecl(gfn::sound_play_hit44, {f});
        guest_call_cdecl(gfn::effect_spawn_set_a, {f + FR_X, guest_ld8(f + FR_SIDE)});
        camera_shake(f, 0);
        guest_st8(f + FR_STEP, (uint8_t)(guest_ld8(f + FR_STEP) + 1));
        guest_st8(f + FR_GROUND, GROUND_LYING);
        guest_call_cdecl(gfn::anim_fighter_set, {f, ANIM_REACTION, VARIANT_ON_BACK});
        break;
    }
}

constexpr Member BASE{3, GROUND_LYING, EDGE_PLAIN, FR_STATE_TIMER, false, LAND_FALLING};

} // namespace

GUEST_FUNCTION(fighter_state_tumble) { tumble(BASE); }
GUEST_FUNCTION(fighter_state_tumble_bounce) { tumble({4, GROUND_AIRBORNE, EDGE_PLAIN, FR_STATE_TIMER, false, LAND_FALLING}); }
GUEST_FUNCTION(fighter_state_tumble_late) { tumble({4, GROUND_LYING, EDGE_PLAIN, FR_STATE_TIMER, false, LAND_FALLING}); }
GUEST_FUNCTION(fighter_state_tumble_alt) { tumble({3, GROUND_LYING, EDGE_PLAIN, FR_DESCENT_30, false, LAND_FALLING}); }
GUEST_FUNCTION(fighter_state_tumble_float) { tumble({3, GROUND_AIRBORNE, EDGE_NONE, FR_STATE_TIMER, false, LAND_FALLING}); }
GUEST_FUNCTION(fighter_state_tumble_flip) { tumble({3, GROUND_LYING, EDGE_SHAKE, FR_STATE_TIMER, true, LAND_FALLING}); }
GUEST_FUNCTION(fighter_state_tumble_flash) { tumble({0, GROUND_LYING, EDGE_FLASH, FR_STATE_TIMER, false, LAND_FALLING}); }
GUEST_FUNCTION(fighter_state_tumble_no_recover) { tumble({0, GROUND_LYING, EDGE_PLAIN, FR_STATE_TIMER, false, LAND_BY_RESULT}); }
GUEST_FUNCTION(fighter_state_tumble_hard_landing) { tumble({0, GROUND_LYING, EDGE_NONE, FR_STATE_TIMER, false, LAND_HARD}); }

GUEST_FUNCTION(fighter_state_tumble_alt_landing)
{
    const guest_addr f = guest_cpu()->esi;
    const uint32_t esi = guest_pop32();
    land_lying(f, GROUND_LYING);
    guest_cpu()->esi = esi;
}

GUEST_MODULE_LIST(title_fighters_fstate_tumble_functions, "title/fighters/states/fstate_react_tumble",
                  TITLE_FSTATE_TUMBLE_FUNCTIONS);
GUEST_MODULE_LIST(title_fighters_fstate_tumble_at_functions, "title/fighters/states/fstate_react_tumble",
                  TITLE_FSTATE_TUMBLE_AT_FUNCTIONS);
