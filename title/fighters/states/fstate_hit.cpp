#include "title/fighters/states/fstate_hit.h"

#include "title/fighters/states/fstate_fields.h"
#include "title/game/entries/fighter_library.h"

const HitPhaseSwitch FSTATE_HIT_SWITCHES[10] = {
    {gfn::fighter_hit_phase_switch_drift, 0x2EE144, 3},    {gfn::fighter_hit_phase_switch_1, 0x2EE150, 2},
    {gfn::fighter_hit_phase_switch_2, 0x2EE158, 4},        {gfn::fighter_hit_phase_switch_3, 0x2EE168, 3},
    {gfn::fighter_hit_phase_switch_clamped, 0x2EE174, 3},  {gfn::fighter_hit_phase_switch_4, 0x2EE180, 4},
    {gfn::fighter_hit_phase_switch_onscreen, 0x2EE190, 5}, {gfn::fighter_hit_phase_switch_5, 0x2EE1A4, 4},
    {gfn::fighter_hit_phase_switch_flagged, 0x2EE1B4, 4},  {gfn::fighter_hit_phase_switch_6, 0x2EE1C4, 4},
};

namespace {

enum : uint32_t {
    FS_REACTION_KIND = 583, // u8
    FS_EDGE_SOUND = 588,    // u8
    UNHITTABLE_TIME = 2,
    MATCH_PHASE_OVER = 5,
};

// The title does not check the index against its table: it keeps the phase
// within it. A stray index reads a neighbouring table's entry, which the
// dispatch resolves or reports like any other target.
void jump_entry(guest_addr table, uint8_t index, guest_addr f)
{
    guest_call_indirect(guest_ld32(table + 4 * (uint32_t)index), GUEST_CONV_CDECL, {f});
}

void phase_jump(uint32_t which, guest_addr f)
{
    jump_entry(FSTATE_HIT_SWITCHES[which].table, guest_ld8(f + FS_MOVE_STEP), f);
}

// While the round is on, a fighter with both +496 and its edge-sound byte
// set stays out of hit detection.
void unhittable_rule(guest_addr f)
{
    if (guest_ld8(MATCH_PHASE_BYTE) < MATCH_PHASE_OVER && guest_ld8(f + FR_KO_DONE) != 0 &&
        guest_ld8(f + FS_EDGE_SOUND) != 0)
        guest_st8(f + FR_RECOVERY, UNHITTABLE_TIME);
}

} // namespace

GUEST_FUNCTION(fighter_state_reaction_dispatch)
{
    const guest_addr f = guest_arg32(0);
    jump_entry(FSTATE_REACTION_TABLE, guest_ld8(f + FS_REACTION_KIND), f);
}

GUEST_FUNCTION(fighter_hit_phase_switch_drift)
{
    const guest_addr f = guest_arg32(0);
    guest_call_cdecl(gfn::fighter_air_drift_input, {f});
    unhittable_rule(f);
    phase_jump(0, f);
}

GUEST_FUNCTION(fighter_hit_phase_switch_1)
{
    const guest_addr f = guest_arg32(0);
    guest_st8(f + FR_RECOVERY, UNHITTABLE_TIME);
    guest_st8(f + FR_HIT_433, 0);
    phase_jump(1, f);
}

GUEST_FUNCTION(fighter_hit_phase_switch_2) { phase_jump(2, guest_arg32(0)); }
GUEST_FUNCTION(fighter_hit_phase_switch_3) { phase_jump(3, guest_arg32(0)); }

GUEST_FUNCTION(fighter_hit_phase_switch_clamped)
{
    const guest_addr f = guest_arg32(0);
    guest_st8(f + FR_CLAMP_SUSPEND, UNHITTABLE_TIME);
    const float c = guest_ldf32(FSTATE_CAMERA_X);
    const float w = guest_ldf32(FSTATE_WINDOW_HALF);
    const float m = guest_ldf32(FSTATE_WINDOW_INNER);
    const float x = guest_ldf32(f + FR_X);
    const float left = (c - w) + m;
    if (!(left < x)) {
        guest_stf32(f + FR_X, left);
    } else {
        const float right = (c + w) - m;
        if (right <= x)
            guest_stf32(f + FR_X, right);
    }
    phase_jump(4, f);
}

GUEST_FUNCTION(fighter_hit_phase_switch_4) { phase_jump(5, guest_arg32(0)); }

GUEST_FUNCTION(fighter_hit_phase_switch_onscreen)
{
    const guest_addr f = guest_arg32(0);
    guest_st8(f + FR_CLAMP_SUSPEND, UNHITTABLE_TIME);
    guest_st8(f + FS_LINKED_FLAG, UNHITTABLE_TIME);
    guest_st8(f + FR_DISPLAY_ACTIVE, 1);
    const float c = guest_ldf32(FSTATE_CAMERA_X);
    const float x = guest_ldf32(f + FR_X);
    const float left = (c - guest_ldf32(FSTATE_WINDOW_HALF)) - guest_ldf32(FSTATE_WINDOW_LEFT);
    if (!(left < x))
        guest_st8(f + FR_DISPLAY_ACTIVE, 0);
    else if (c + guest_ldf32(FSTATE_WINDOW_RIGHT) <= x)
        guest_st8(f + FR_DISPLAY_ACTIVE, 0);
    phase_jump(6, f);
}

GUEST_FUNCTION(fighter_hit_phase_switch_5) { phase_jump(7, guest_arg32(0)); }

GUEST_FUNCTION(fighter_hit_phase_switch_flagged)
{
    const guest_addr f = guest_arg32(0);
    unhittable_rule(f);
    phase_jump(8, f);
}

GUEST_FUNCTION(fighter_hit_phase_switch_6) { phase_jump(9, guest_arg32(0)); }

GUEST_MODULE_LIST(title_fighters_fstate_hit_functions, "title/fighters/states/fstate_hit", TITLE_FSTATE_HIT_FUNCTIONS);
