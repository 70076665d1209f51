// How team members enter and leave the fight, and the pose states of
// animation 24: the three jump-in entries and their falls, the exit hop off
// the screen, the entry pose, and the short poses whose end the match flow
// waits for through +616 and +618.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/game/entries/fighter_states.h"

#define TITLE_FSTATE_ENTRY_FUNCTIONS(FN)                              \
    FN(fighter_launch_hop, REGISTER, 0) /* eax fighter */             \
    FN(fighter_state_exit_hop, CDECL, 1)                              \
    FN(fighter_enter_jump_in, CDECL, 1)                               \
    FN(fighter_state_jump_in, CDECL, 1)                               \
    FN(fighter_enter_jump_in_b, CDECL, 1)                             \
    FN(fighter_state_jump_in_b, CDECL, 1)                             \
    FN(fighter_enter_jump_in_c, CDECL, 1)                             \
    FN(fighter_state_jump_in_c, CDECL, 1)                             \
    FN(fighter_state_jump_in_attack, CDECL, 1)                        \
    FN(fighter_enter_entry_pose, CDECL, 1)                            \
    FN(fighter_enter_hop_pose, CDECL, 1)                              \
    FN(fighter_state_pose_countdown, CDECL, 1)                        \
    FN(fighter_state_pose_end, CDECL, 1)                              \
    FN(fighter_pose_flags_done, CDECL, 1)                             \
    FN(fighter_pose_flags_reset, CDECL, 1)                            \
    FN(fighter_state_floor_pose, CDECL, 1)                            \
    FN(fighter_state_timed_pose, CDECL, 1)
TITLE_FSTATE_ENTRY_FUNCTIONS(GUEST_DECLARE)

// Further entries: the first jump-in's fall, jumped to with the fighter in
// ESI and the saved ESI and EBX on top of the stack; the pose flags with the
// fighter in EAX and +618's value in CL; the floor pose's running part with
// the fighter in ESI and the saved ESI on top of the stack.
#define TITLE_FSTATE_ENTRY_AT_FUNCTIONS(FN)                      \
    FN(fighter_state_jump_in_fall, 0x5395B, REGISTER, 0)         \
    FN(fighter_pose_flags_set, 0x537FC, REGISTER, 0)             \
    FN(fighter_state_floor_pose_running, 0x53D72, REGISTER, 0)
TITLE_FSTATE_ENTRY_AT_FUNCTIONS(GUEST_DECLARE_AT)

extern const GuestFunctionList title_fighters_fstate_entry_functions;
extern const GuestFunctionList title_fighters_fstate_entry_at_functions;
