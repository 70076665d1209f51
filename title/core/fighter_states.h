// Two of the common fighter states whose per-frame routines sit among the
// platform routines. The fighter library runs them from its state tables with
// the fighter record as the argument; both play the fighter's animation and
// hand control back to the library at a fixed condition.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/core/entries/platform.h"
#include "title/core/records.h"

enum : guest_addr {
    FIGHTER_STATE_ENTERED = 0x06,  // u8: 0 on a state's first frame (the state change clears it)
    FIGHTER_FALL_SPEED = 0x2C7B70, // f32 (title data): below this vertical velocity the rise ends
};

enum : uint32_t {
    FIGHTER_STATE_FALL = 15,
};

// Both cdecl with the fighter record; no result.
#define TITLE_FIGHTER_STATE_FUNCTIONS(FN)                                                          \
    FN(fighter_state_anim_once, CDECL, 1)       /* plays once, then the library's end of action */ \
    FN(fighter_state_rise_until_fall, CDECL, 1) /* rises until the velocity falls below the limit */
TITLE_FIGHTER_STATE_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_core_fighter_state_functions;
