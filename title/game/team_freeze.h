// The step routines of the super-freeze effect object: arm a hold timer,
// hold the freeze, release it (stop counters for the frozen side, the
// owner's counters, the team colours), and the white flash with the end of
// a slow motion.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/game/entries/modes.h"
#include "title/game/team_fields.h"

inline constexpr guest_addr CAMERA_REQUESTS = 0x5C9E41;      // u8 per side
inline constexpr guest_addr CAMERA_REQUESTS_HELD = 0x5C9E43; // u8 per side

// Fields of the effect object.
enum : guest_addr {
    TFX_SIDE = OBJ_SIDE,    // u8
    TFX_STEP = 0x04,        // u8 index into the kind's step table
    TFX_WAIT = 0x05,        // u8 set once the owner's partner entry is over
    TFX_OWNER = OBJ_PARENT, // u32 fighter record
    TFX_TIMER = 0x1C,       // s16 hold timer
    TFX_TIMER2 = 0x1E,      // s16 second timer
    TFX_KIND = 0x20,        // u8 0-5
};

enum : uint32_t {
    FREEZE_HOLD_LONG = 44,
    FREEZE_HOLD_SHORT = 20,
    FREEZE_STOP_FRAMES = 10,
    FLASH_COLOUR = 0xFFFFFFFF,
    FLASH_FADE_FRAMES = 32,
    FLASH_TIMER = 92,
    FLASH_RESET_AT = 40,
    FLASH_AFTER = 48,
};

#define TITLE_TEAM_FREEZE_FUNCTIONS(FN)      \
    FN(team_freeze_hold_long, CDECL, 1)      \
    FN(team_freeze_hold_short, CDECL, 1)     \
    FN(team_freeze_hold_camera, CDECL, 1)    \
    FN(team_freeze_release_kind, CDECL, 1)   \
    FN(team_freeze_release_team, CDECL, 1)   \
    FN(team_freeze_release_camera, CDECL, 1) \
    FN(team_slowmo_end_wait, CDECL, 1)       \
    FN(team_flash_begin, CDECL, 1)           \
    FN(team_flash_wait, CDECL, 1)
TITLE_TEAM_FREEZE_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_game_team_freeze_functions;
