// The team requests that change who is on screen for a side: the tag
// switch, a member leaving, a partner coming in at the point fighter's place,
// the team super join, the switch in place, the switch from the edge, the
// single join and the jump-in from the screen edge.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/game/entries/modes.h"
#include "title/game/team_fields.h"

inline constexpr guest_addr CAMERA_BOUND_LEFT = 0x5C9EC8;   // f32
inline constexpr guest_addr CAMERA_BOUND_RIGHT = 0x5C9ECC;  // f32
inline constexpr guest_addr TEAM_ENTRY_MARGIN = 0x2CFDB0;   // f32 (title data)
inline constexpr guest_addr TEAM_JUMP_IN_HEIGHT = 0x2CFDA0; // f32 (title data)
inline constexpr guest_addr TEAM_TAG_HEIGHT = 0x2CDFE8;     // f32 (title data)

enum : uint32_t {
    TEAM_SWITCH_SOUND = 81,
    TEAM_HANDLER_SLOT_REQUEST = 16,
    // Jump-in motion, as the console's floats.
    TEAM_JUMP_VEL_Y = 0xC1092492,   // -8.571428
    TEAM_JUMP_ACCEL_Y = 0xBF4DB6DB, // -0.8035714
    TEAM_JUMP_VEL_X = 0x41555555,   // 13.333333
    TEAM_JUMP_VEL_X_NEG = 0xC1555555,
};

// Partner modes of the partner action state.
enum : uint8_t {
    PARTNER_LEAVE = 2,
    PARTNER_SUPER = 3,
    PARTNER_IN_PLACE = 5,
    PARTNER_SINGLE = 7,
    PARTNER_SWITCH_IN = 8,
    PARTNER_TAG = 9,
};

#define TITLE_TEAM_REQUEST_FUNCTIONS(FN)                                                 \
    FN(team_tag_switch, CDECL, 1)                                                        \
    FN(team_member_leave, CDECL, 1)                                                      \
    FN(team_member_leave_swap_entry, REGISTER, 0) /* edi outgoing point, esi incoming */ \
    FN(team_partner_appear_in_place, CDECL, 1)                                           \
    FN(team_request_character_slot, CDECL, 1)                                            \
    FN(team_super_join, CDECL, 1)                                                        \
    FN(team_switch_in_place, CDECL, 1)                                                   \
    FN(team_switch_from_edge, CDECL, 1)                                                  \
    FN(team_partner_join_single, REGISTER, 0)    /* edi point fighter */                 \
    FN(team_member_enter_from_edge, REGISTER, 0) /* esi member */
TITLE_TEAM_REQUEST_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_game_team_requests_functions;
