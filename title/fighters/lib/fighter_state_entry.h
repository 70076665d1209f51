// The library's state entry routines: the state entry table of the title
// image names them, and the full state change calls the new state's routine
// with the fighter. Each prepares the record for its state and starts the
// state's animation.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/game/entries/fighter_library.h"

// All cdecl with the fighter record; no result.
#define TITLE_FIGHTER_STATE_ENTRY_FUNCTIONS(FN)                                                    \
    FN(fighter_state_init_anim0, CDECL, 1)     /* standing; characters 23, 33, 35 their own way */ \
    FN(fighter_state_init_anim0_dir, CDECL, 1) /* standing, direction from the back input */       \
    FN(fighter_state_init_anim3, CDECL, 1)                                                         \
    FN(fighter_state_init_anim4_stand, CDECL, 1)                                                   \
    FN(fighter_state_init_anim4_crouch, CDECL, 1)                                                  \
    FN(fighter_state_init_anim26, CDECL, 1)  /* air action with its sound */                       \
    FN(fighter_state_init_air_519, CDECL, 1) /* airborne with a short input lock */                \
    FN(fighter_state_init_anim14, CDECL, 1)                                                        \
    FN(fighter_state_init_anim13_30, CDECL, 1)                                                     \
    FN(fighter_state_init_anim1_9, CDECL, 1)      /* falling, horizontal motion kept */            \
    FN(fighter_state_init_anim17, CDECL, 1)       /* crouching step by travel direction */         \
    FN(fighter_state_init_anim6, CDECL, 1)        /* airborne, facing the opponent */              \
    FN(fighter_state_init_side_flags, CDECL, 1)   /* variant from the round's winning side */      \
    FN(fighter_state_init_anim13_31, CDECL, 1)    /* lying */                                      \
    FN(fighter_state_init_anim13_32_33, CDECL, 1) /* slide on the floor or launch */               \
    FN(fighter_state_init_side_flags_entry2, REGISTER, 0)
TITLE_FIGHTER_STATE_ENTRY_FUNCTIONS(GUEST_DECLARE)
// The side-flags routine's second entry, at its variant computation: cl the
// signed side byte, esi the fighter, and the first entry's saved esi on the
// stack below the return address (popped back into esi on the way out), so
// it leaves esp 4 bytes further than a plain call.

extern const GuestFunctionList title_fighters_state_entry_functions;
