// The phases of the states in which a fighter is thrown or held by the
// fighter its +476 names: the impacts that apply the thrower's attack entry
// (slam, launch, release, thrown landing), the shared hit pause, and the
// phases that keep a held fighter, count its stun, run a held multi-hit
// attack or drop it beside the holder.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/game/entries/fighter_states.h"

#define TITLE_FSTATE_THROW_FUNCTIONS(FN)                 \
    FN(fighter_state_throw_launch, CDECL, 1)             \
    FN(fighter_state_throw_launch_attach, CDECL, 1)      \
    FN(fighter_state_throw_slam, CDECL, 1)               \
    FN(fighter_state_throw_ground_hit, CDECL, 1)         \
    FN(fighter_state_throw_release, CDECL, 1)            \
    FN(fighter_state_thrown_land, CDECL, 1)              \
    FN(fighter_state_held, CDECL, 1)                     \
    FN(fighter_state_hold_stun, CDECL, 1)                \
    FN(fighter_phase_multi_hit_entry, CDECL, 1)          \
    FN(fighter_state_multi_hit_hold, CDECL, 1)           \
    FN(fighter_state_hold_drop_init, CDECL, 1)
TITLE_FSTATE_THROW_FUNCTIONS(GUEST_DECLARE)

// Further entries, both with the victim in ESI: the launch from its impact
// effects on (its 16-byte local area on top of the stack, the vector's x at
// +0 and z at +8 stored, the saved ESI above it; ECX the side, EDX the floor
// height's bits); the release from its floor clamp (the saved ESI on top,
// the x87 status word of the comparison of y with the floor).
#define TITLE_FSTATE_THROW_AT_FUNCTIONS(FN)                         \
    FN(fighter_state_throw_launch_effects, 0x54090, REGISTER, 0)    \
    FN(fighter_state_throw_release_clamp, 0x543D8, REGISTER, 0)
TITLE_FSTATE_THROW_AT_FUNCTIONS(GUEST_DECLARE_AT)

extern const GuestFunctionList title_fighters_fstate_throw_functions;
extern const GuestFunctionList title_fighters_fstate_throw_at_functions;
