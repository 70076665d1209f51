// The team intro before a match (both teams' display objects over a fogged
// backdrop while the fighters' data loads): three sub-states of the mode,
// set-up, hold and fade, each moving the sub-state on itself. And the small
// dispatcher through which stage objects call their stage's routine.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/core/fog_screen.h"
#include "title/core/objects.h"
#include "title/game/entries/stages.h"

inline constexpr guest_addr STAGE_ROUTINES = 0x3116D8;     // u32 routine by number (title data)
inline constexpr guest_addr INTRO_FOG_STEP = 0x2D5854;     // f32 distance step per frame (title data)
inline constexpr guest_addr INTRO_FOG_FADE_END = 0x2C7BCC; // f32 distance at which the fade is done (title data)
inline constexpr guest_addr CAMERA_EYE = 0x5C9E4C;         // 3 x f32, copied to +0x0C
inline constexpr guest_addr CAMERA_TARGET = 0x5C9E94;      // 3 x f32, copied to +0x0C
inline constexpr guest_addr CAMERA_WORD_C0 = 0x5C9EC0;     // u32
inline constexpr guest_addr INPUT_SLOT_WORDS[2] = {0x600940, 0x600958};

// The fog block's fields as the intro writes them.
inline constexpr guest_addr INTRO_FOG_ON = FOG_BLOCK + FOG_MODE;
inline constexpr guest_addr INTRO_FOG_NEAR = FOG_BLOCK + FOG_NEAR;
inline constexpr guest_addr INTRO_FOG_COLOUR = FOG_BLOCK + FOG_COLOUR;
inline constexpr guest_addr INTRO_FOG_DISTANCE = FOG_BLOCK + FOG_FAR;

enum : uint32_t {
    INTRO_FRAMES = 300,
    INTRO_STEP_ONE_AT = 150,
    INTRO_WAIT_AT = 60,
    INTRO_STEP_THREE_AT = 10,
    INTRO_SOUND_FADE_AT = 30,
    INTRO_BLOCKED_BUTTONS = 0x0360,
    CHARACTER_TRIO_A = 24, // a side of three 24s becomes 24, 25, 26
};

// Game-state fields of the intro.
enum : guest_addr {
    GS_INTRO_TIMER = 0x08, // s16
    GS_INTRO_STEP = 0x0E,  // s16
};

#define TITLE_TEAM_INTRO_FUNCTIONS(FN) FN(stage_routine_dispatch, CDECL, 1) /* (n): the stage's routine n */
TITLE_TEAM_INTRO_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_core_team_intro_functions;

// Reached through the mode flow's sub-state table (no guest entry known).
void scene_team_intro_setup();
void scene_team_intro_hold();
void scene_team_intro_fade();
