// The scene step that the title's step tables run to move a scene on, and
// the team-order exchange it lets every human-controlled side make with the
// buttons it holds at that moment.
#pragma once

#include <cstdint>

enum : uint32_t {
    SCENE_KIND_FIXED_ORDER = 5, // game-state byte +0x4C: no order changes
    TEAM_BUTTONS = 0x90,        // bits 7 and 4 of a side's held buttons
    TEAM_BUTTON_BOTH = 0x90,
    TEAM_BUTTON_7 = 0x80,
    TEAM_BUTTON_4 = 0x10,
    FADE_STOP_COLOUR = 0xFFFFFFFF,
};

// Host routines (no guest entry of their own); no arguments, no result.
void scene_step_advance();
void team_member_bytes_swap();
