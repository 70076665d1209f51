// The shared checks that open every fighter's command chain (team combo,
// partner change by tap, partner call by two buttons, partner call from
// guard) and the two that close it (dash tracking; the down-then-up tap and
// the move-phase command), with the shared commands the move modules call.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/game/entries/fighter_library.h"

#define TITLE_FIGHTER_COMMAND_CHAIN_FUNCTIONS(FN)                                                   \
    FN(fighter_chain_team_combo, CDECL, 1)       /* al 1: acted */                                  \
    FN(fighter_chain_check_2, CDECL, 1)          /* partner change by tap */                        \
    FN(fighter_partner_tap_request, REGISTER, 1) /* esi fighter, [esp+4] k (3 or 4) */              \
    FN(fighter_chain_check_3, CDECL, 1)          /* partner call by two buttons */                  \
    FN(fighter_chain_check_4, CDECL, 1)          /* partner call from guard */                      \
    FN(fighter_guard_partner_call, REGISTER, 0)  /* esi fighter, ecx the entry that must be free */ \
    FN(fighter_chain_post_1, CDECL, 1)           /* dash tracking */                                \
    FN(fighter_chain_guard_gate, CDECL, 1)       /* al 0: no dash tracking in guard */              \
    FN(fighter_chain_post_2, CDECL, 1)           /* al: the chain's result */                       \
    FN(fighter_chain_move_command, CDECL, 1)     /* al 0 */                                         \
    FN(fighter_match_shared_command, CDECL, 1)   /* eax 1: completed */                             \
    FN(fighter_cmd_shared, CDECL, 2)             /* (fighter, s8 id): one-button action */          \
    FN(fighter_cmd_enter_state, CDECL, 2)        /* (fighter, slot): air action by tap */           \
    FN(fighter_cmd_air_state26, CDECL, 1)        /* air action by two buttons */
TITLE_FIGHTER_COMMAND_CHAIN_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_fighters_command_chain_functions;
