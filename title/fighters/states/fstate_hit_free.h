// The timed free-control state: the fighter stands, crouches, walks, jumps,
// attacks and can be knocked back under a reduced control scheme, each a
// phase of one state, with a fixed box set, until its timer or the round
// ends it.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/game/entries/fighter_states.h"

#define TITLE_FSTATE_FREE_FUNCTIONS(FN)       \
    FN(fighter_state_free_control, CDECL, 1)  \
    FN(fighter_free_phase_stand, CDECL, 1)    \
    FN(fighter_free_phase_crouch, CDECL, 1)   \
    FN(fighter_free_phase_jump, CDECL, 1)     \
    FN(fighter_free_phase_attack, CDECL, 1)   \
    FN(fighter_free_phase_walk, CDECL, 1)     \
    FN(fighter_free_knockback_init, CDECL, 1) \
    FN(fighter_free_stand_body, CDECL, 1)     \
    FN(fighter_free_crouch_body, CDECL, 1)    \
    FN(fighter_free_jump_body, CDECL, 1)      \
    FN(fighter_free_attack_body, CDECL, 1)    \
    FN(fighter_free_knockback_body, CDECL, 1) \
    FN(fighter_free_walk_body, CDECL, 1)      \
    FN(fighter_free_try_attack, REGISTER, 0) /* edx fighter; eax 1: attacking */
TITLE_FSTATE_FREE_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_fighters_fstate_free_functions;

inline constexpr guest_addr FSTATE_FREE_PHASES = 0x2EE1E4;  // by +6
inline constexpr guest_addr FSTATE_FREE_SLOTS = 0x2EE21C;   // slots 0-5
inline constexpr guest_addr FSTATE_FREE_BOX_SET = 0x2EE1D4; // 16-byte box set
inline constexpr guest_addr FSTATE_FREE_JUMPS = 0x2EE208;   // 8 bytes by direction -1..1

enum : uint32_t {
    FSTATE_FREE_SLOT_STAND = 0,
    FSTATE_FREE_SLOT_CROUCH = 1,
    FSTATE_FREE_SLOT_JUMP = 2,
    FSTATE_FREE_SLOT_ATTACK = 3,
    FSTATE_FREE_SLOT_WALK = 5,
};
