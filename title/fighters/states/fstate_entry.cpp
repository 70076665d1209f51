#include "title/fighters/states/fstate_entry.h"

#include "runtime/core/mlog.h"
#include "title/core/guest_locals.h"
#include "title/fighters/states/fstate_ground.h"
#include "title/game/entries/fighter_behaviour.h"
#include "title/game/entries/hud.h"
#include "title/sound/entries/sound.h"

MLOG_MODULE("[FIGHTER] ");

using namespace fstate;

namespace {

inline constexpr guest_addr K_RAISED_FLOOR_MARGIN = 0x2CFCD4; // f32

enum : guest_addr {
    FR_ACTIVE = 0,             // u8
    FR_ENTRY_501 = 501,        // u8
    FR_MOVE_ID = 509,          // u8
    FR_LANDED_514 = 514,       // u8
    FR_JUMP_IN_1028 = 1028,    // u8
    FR_JUMP_IN_1029 = 1029,    // u8
    FR_POSE_DONE = 618,        // u8
    FR_ENTRY_MOVE_ID = 620,    // u8
    FR_BOUNCE_X = 608,         // f32, with +612 y
    FR_BOUNCE_Y = 612,
    MR_TEAM_RECORD = 24,       // u32 + 12 x side
    SIDE_RECORD_ENDING = 5,    // u8 of that record
};

enum : uint32_t {
    HOP_VX = 0x41855555,       // 16.666666
    HOP_VX_BACK = 0xC1855555,  // -16.666666
    HOP_VY = 0x41892492,       // 17.142857
    ANIM_POSE = 24,
    JUMP_IN_DELAY_STEP = 10,
    SOUND_ENTRY = 63,
    POSE_COUNT = 16,
    TIMED_POSE_COUNT = 40,
    HANDLER_SLOT_ARRIVE = 17,
    HANDLER_SLOT_ARRIVE_B = 19,
    HANDLER_SLOT_ARRIVE_C = 18,
};

void clear_motion(guest_addr f)
{
    for (guest_addr o : {FR_VEL_X, FR_VEL_Y, FR_ACC_X, FR_ACC_Y})
        guest_st32(f + o, 0);
}

void bump(guest_addr f, guest_addr field) { guest_st8(f + field, (uint8_t)(guest_ld8(f + field) + 1)); }

void launch_hop(guest_addr f)
{
    guest_cpu()->eax = f;
    guest_call(gfn::fighter_launch_hop, GUEST_CONV_REGISTER, {});
}

void floor_y(guest_addr f) { guest_st32(f + FR_Y, guest_ld32(f + FR_FLOOR)); }

// One frame of a jump-in fall; true on the frame it lands (standing then).
bool fall(guest_addr f)
{
    guest_call_cdecl(gfn::anim_fighter_step, {f});
    move_xy(f);
    if (!(guest_ldf32(f + FR_Y) <= guest_ldf32(f + FR_FLOOR)))
        return false;
    floor_y(f);
    guest_st8(f + FR_GROUND, GROUND_STANDING);
    clear_motion(f);
    guest_call_cdecl(gfn::anim_fighter_set, {f, 0, 0});
    return true;
}

void jump_in_fall(guest_addr f)
{
    if (!fall(f))
        return;
    guest_st8(f + FR_JUMP_IN_1028, 0);
    guest_st8(f + FR_JUMP_IN_1029, 0);
    handler(f, HANDLER_SLOT_ARRIVE);
    guest_call_cdecl(gfn::fighter_spawn_floor_impact, {f});
}

// The entries' shared work; place: the placement routine, or none.
void enter_jump_in(guest_addr f, GuestEntry place, bool flags)
{
    bump(f, FR_STEP);
    if (flags) {
        guest_st8(f + FR_JUMP_IN_1028, 255);
        guest_st8(f + FR_JUMP_IN_1029, 16);
    }
    guest_st8(f + FR_EDGE_CONTACT, 0);
    guest_st8(f + FR_DISPLAY_ACTIVE, 1);
    if (place.addr != 0)
        guest_call_cdecl(place, {f});
    guest_st8(f + FR_ENTRY_501, 80);
    guest_call_cdecl(gfn::anim_fighter_set, {f, 1, 1});
    guest_call_cdecl(gfn::object_color_effect_update, {f, 1});
}

void floor_pose_running(guest_addr f)
{
    if (anim_step_ended(f))
        guest_call_cdecl(gfn::fighter_end_action, {f});
}

void pose_over(guest_addr f)
{
    guest_st8(f + FR_POSE_DONE, 2);
    guest_st8(f + FR_SUB_STEP, 0);
    guest_st8(f + FR_STEP, 0);
}

} // namespace

GUEST_FUNCTION(fighter_launch_hop)
{
    const guest_addr f = guest_cpu()->eax;
    floor_y(f);
    guest_st32(f + FR_VEL_X, guest_ld8(f + FR_FACING) != 0 ? HOP_VX_BACK : HOP_VX);
    guest_st32(f + FR_ACC_X, 0);
    guest_st32(f + FR_VEL_Y, HOP_VY);
    guest_st32(f + FR_ACC_Y, FLIB_GRAVITY_BITS);
    guest_st8(f + FR_GROUND, GROUND_AIRBORNE);
    guest_call_cdecl(gfn::anim_fighter_set, {f, ANIM_POSE, 2});
}

GUEST_FUNCTION(fighter_state_exit_hop)
{
    const guest_addr f = guest_arg32(0);
    if (guest_ld8(f + FR_SUB_STEP) == 0) {
        guest_st8(f + FR_SUB_STEP, 1);
        launch_hop(f);
        return;
    }
    guest_call_cdecl(gfn::anim_fighter_step, {f});
    move_xy(f);
    if (al_of(gfn::fighter_reached_floor, f))
        launch_hop(f);
    if (guest_call_cdecl(gfn::object_screen_pos_scaled, {f}) != 0)
        return;
    guest_st8(f + FR_ACTIVE, 0);
    guest_st8(f + FR_DISPLAY_ACTIVE, 0);
    guest_call_cdecl(gfn::fighter_park_offscreen, {f});
    guest_call_cdecl(gfn::hud_fighter_event_spawn_timed, {f});
}

GUEST_FUNCTION(fighter_enter_jump_in)
{
    const guest_addr f = guest_arg32(0);
    enter_jump_in(f, gfn::fighter_jump_in_place, true);
    // Ten frames per place after the first. The first member (position 0)
    // would wrap to 65526 frames as an unsigned word: it waits none.
    const uint8_t position = guest_ld8(f + FR_TEAM_POSITION);
    if (position == 0) {
        static bool reported = false;
        if (!reported) {
            reported = true;
            LOG_WARN("jump-in entry at team position 0: it enters without a delay\n");
        }
    }
    guest_st16(f + FR_STATE_TIMER, position == 0 ? 0 : (uint16_t)(JUMP_IN_DELAY_STEP * position - JUMP_IN_DELAY_STEP));
}

GUEST_FUNCTION(fighter_enter_jump_in_b) { enter_jump_in(guest_arg32(0), GuestEntry{0}, true); }

GUEST_FUNCTION(fighter_enter_jump_in_c) { enter_jump_in(guest_arg32(0), gfn::fighter_jump_in_place_by_character, false); }

GUEST_FUNCTION(fighter_state_jump_in)
{
    const guest_addr f = guest_arg32(0);
    const uint16_t delay = guest_ld16(f + FR_STATE_TIMER);
    if (delay != 0) {
        guest_st16(f + FR_STATE_TIMER, (uint16_t)(delay - 1));
        return;
    }
    jump_in_fall(f);
}

GUEST_FUNCTION(fighter_state_jump_in_fall)
{
    const guest_addr f = guest_cpu()->esi;
    const uint32_t esi = guest_pop32();
    const uint32_t ebx = guest_pop32();
    jump_in_fall(f);
    guest_cpu()->esi = esi;
    guest_cpu()->ebx = ebx;
}

GUEST_FUNCTION(fighter_state_jump_in_b)
{
    const guest_addr f = guest_arg32(0);
    if (!fall(f))
        return;
    guest_st8(f + FR_JUMP_IN_1028, 0);
    guest_st8(f + FR_JUMP_IN_1029, 0);
    handler(f, HANDLER_SLOT_ARRIVE_B);
    guest_st8(f + FR_LANDED_514, 60);
    guest_call_cdecl(gfn::fighter_spawn_floor_impact, {f});
}

GUEST_FUNCTION(fighter_state_jump_in_c)
{
    const guest_addr f = guest_arg32(0);
    if (!fall(f))
        return;
    guest_call_cdecl(gfn::fighter_spawn_floor_impact, {f});
    const uint32_t side = guest_ld8(f + FR_SIDE);
    const guest_addr r = guest_ld32(guest_ld32(MATCH_RECORD_PTR) + MR_TEAM_RECORD + 12 * side);
    if (guest_ld8(r + SIDE_RECORD_ENDING) > 1)
        enter(f, FSTATE_STAND);
    else
        handler(f, HANDLER_SLOT_ARRIVE_C);
}

GUEST_FUNCTION(fighter_state_jump_in_attack)
{
    const guest_addr f = guest_arg32(0);
    if (!fall(f))
        return;
    guest_st8(f + FR_MOVE_PHASE, 0);
    guest_st8(f + FR_SUB_STEP, 0);
    guest_st8(f + FR_STEP, 0);
    guest_st8(f + FR_MOVE_ID, guest_ld8(f + FR_ENTRY_MOVE_ID));
    guest_call_cdecl(gfn::fighter_set_state, {f, FSTATE_SUPER});
    guest_call_cdecl(gfn::fighter_spawn_floor_impact, {f});
}

GUEST_FUNCTION(fighter_enter_entry_pose)
{
    const guest_addr f = guest_arg32(0);
    bump(f, FR_STEP);
    guest_call_cdecl(gfn::anim_fighter_set, {f, ANIM_POSE, 1});
    floor_y(f);
    guest_st8(f + FR_GROUND, GROUND_STANDING);
    guest_st8(f + FR_SPECIAL_MARKER, 3);
    GuestLocals point(12);
    guest_stf32(point.at(0), guest_ldf32(f + FR_BOUNCE_X));
    guest_stf32(point.at(4), guest_ldf32(f + FR_BOUNCE_Y));
    guest_stf32(point.at(8), guest_ldf32(f + FR_Z));
    guest_call_cdecl(gfn::effect_burst_spawn,
                     {point.at(0), (uint32_t)(int32_t)(int16_t)guest_ld16(f + FR_DISPLAY_FACING), f});
    guest_call_cdecl(gfn::sound_play_at_object, {f, SOUND_ENTRY});
}

GUEST_FUNCTION(fighter_enter_hop_pose)
{
    const guest_addr f = guest_arg32(0);
    bump(f, FR_STEP);
    floor_y(f);
    guest_st16(f + FR_STATE_TIMER, POSE_COUNT);
    guest_st8(f + FR_GROUND, GROUND_STANDING);
    guest_call_cdecl(gfn::fighter_face_opponent, {f});
    guest_call_cdecl(gfn::anim_fighter_set, {f, ANIM_POSE, 0});
}

GUEST_FUNCTION(fighter_state_pose_countdown)
{
    const guest_addr f = guest_arg32(0);
    guest_call_cdecl(gfn::anim_fighter_step, {f});
    const int16_t t = (int16_t)(guest_ld16(f + FR_STATE_TIMER) - 1);
    guest_st16(f + FR_STATE_TIMER, (uint16_t)t);
    if (t >= 0)
        return;
    bump(f, FR_STEP);
    guest_st8(f + FR_SPECIAL_MARKER, 1);
}

GUEST_FUNCTION(fighter_state_pose_end)
{
    const guest_addr f = guest_arg32(0);
    guest_st8(f + FR_CLAMP_SUSPEND, 2);
    if (anim_step_ended(f))
        pose_over(f);
}

GUEST_FUNCTION(fighter_pose_flags_done)
{
    const guest_addr f = guest_arg32(0);
    guest_st8(f + FR_RECOVERY, 2);
    guest_st8(f + FR_SPECIAL_MARKER, 1);
    guest_st8(f + FR_POSE_DONE, 2);
}

GUEST_FUNCTION(fighter_pose_flags_set)
{
    const guest_addr f = guest_cpu()->eax;
    guest_st8(f + FR_SPECIAL_MARKER, 1);
    guest_st8(f + FR_POSE_DONE, (uint8_t)guest_cpu()->ecx);
}

GUEST_FUNCTION(fighter_pose_flags_reset) { pose_over(guest_arg32(0)); }

GUEST_FUNCTION(fighter_state_floor_pose)
{
    const guest_addr f = guest_arg32(0);
    if (guest_ld8(f + FR_STEP) != 0) {
        floor_pose_running(f);
        return;
    }
    guest_st8(f + FR_STEP, 1);
    guest_st8(f + FR_GROUND, GROUND_STANDING);
    clear_motion(f);
    if (guest_ld8(f + FR_SAVED_FLOOR_ON) == 0)
        floor_y(f);
    else if (guest_ldf32(f + FR_FLOOR) + guest_ldf32(K_RAISED_FLOOR_MARGIN) > guest_ldf32(f + FR_Y))
        guest_st32(f + FR_Y, guest_ld32(f + FR_SAVED_Y));
    guest_call_cdecl(gfn::anim_fighter_set, {f, ANIM_POSE, 3});
}

GUEST_FUNCTION(fighter_state_floor_pose_running)
{
    const guest_addr f = guest_cpu()->esi;
    const uint32_t esi = guest_pop32();
    floor_pose_running(f);
    guest_cpu()->esi = esi;
}

GUEST_FUNCTION(fighter_state_timed_pose)
{
    const guest_addr f = guest_arg32(0);
    if (guest_ld8(f + FR_STEP) == 0) {
        guest_st8(f + FR_STEP, 1);
        clear_motion(f);
        guest_st16(f + FR_STATE_TIMER, TIMED_POSE_COUNT);
        guest_call_cdecl(gfn::anim_fighter_set, {f, ANIM_POSE, 4});
        return;
    }
    guest_call_cdecl(gfn::anim_fighter_step, {f});
    const int16_t t = (int16_t)(guest_ld16(f + FR_STATE_TIMER) - 1);
    guest_st16(f + FR_STATE_TIMER, (uint16_t)t);
    if (t >= 0)
        return;
    pose_over(f);
    guest_st8(f + FR_RECOVERY, 2);
}

GUEST_MODULE_LIST(title_fighters_fstate_entry_functions, "title/fighters/states/fstate_entry",
                  TITLE_FSTATE_ENTRY_FUNCTIONS);
GUEST_MODULE_LIST(title_fighters_fstate_entry_at_functions, "title/fighters/states/fstate_entry",
                  TITLE_FSTATE_ENTRY_AT_FUNCTIONS);
