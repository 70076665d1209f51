// Taking a fighter off the field, the two horizontal pushes of the body
// collision, and the clear of a fighter's attached objects.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/game/entries/fighter_states.h"

#define TITLE_FSTATE_PLACE_FUNCTIONS(FN)                                                   \
    FN(fighter_park_offscreen, CDECL, 1)                                                   \
    FN(fighter_push_pair, CDECL, 1) /* ecx A, esi B, edx two floats; (distance) */         \
    FN(fighter_push_one, CDECL, 1)  /* edx stays, esi moved, edi two floats; (distance) */ \
    FN(fighter_call_slot23_b, CDECL, 1)
TITLE_FSTATE_PLACE_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_fighters_fstate_place_functions;

inline constexpr guest_addr FSTATE_CAMERA_LEFT = 0x5C9ED8;   // f32
inline constexpr guest_addr FSTATE_CAMERA_RIGHT = 0x5C9EDC;  // f32
inline constexpr guest_addr FSTATE_PARK_MARGIN = 0x2CFCE0;   // f32
inline constexpr guest_addr FSTATE_PAIR_LIMIT = 0x2CFD10;    // f32
inline constexpr guest_addr FSTATE_ONE_LIMIT = 0x2CFD14;     // f32
inline constexpr guest_addr FSTATE_PUSH_FACTOR = 0x2C7BC8;   // f32
inline constexpr uint32_t FSTATE_PAIR_CAP_BITS = 0x42555555; // 53.333332
