// The last step of drawing one sprite object: its display fields turned into
// a world matrix (screen position snapped to whole units, anchor, scale,
// mirror, rotation in the screen plane, depth), then its current animation
// cell drawn with its opacity and colour slot.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/core/entries/platform.h"
#include "title/core/records.h"

enum : guest_addr {
    SPRITE_SHEETS = 0x5C9A20,         // 20-byte sheet records, by the object's sheet number
    DISPLAY_OPACITY_SCALE = 0x2CDE88, // f32 K0 (title data): above it, fully opaque
    DISPLAY_ANGLE_RADIANS = 0x2CDE80, // f64 Kr (title data): radians per angle unit
};

enum : uint32_t {
    SPRITE_SHEET_SIZE = 20,
    RENDER_STATE_WORLD = 25,
    CELL_NONE = 0xFFFFFFFF,
    CELL_SMALL_SHEET = 0x8000, // the cell number is then its low 9 bits, else its low 15
    DISPLAY_DRAWN = 20,
};

#define TITLE_DISPLAY_TRANSFORM_FUNCTIONS(FN) \
    FN(object_draw_transform, CDECL, 1) /* uint32 (object): 20 drawn, 0 nothing to draw */
TITLE_DISPLAY_TRANSFORM_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_core_display_transform_functions;
