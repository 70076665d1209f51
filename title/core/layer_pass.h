// The draw-layer pass: the fight's sprite objects (list 0 and the fighters'
// objects of lists 1-4) are drawn through the 16 draw layers, opaque ones in
// a first walk and translucent ones in a second. Each object is projected to
// the screen, its display block filled, and its sprite submitted by the
// display transform; each drawn sprite pushes its layer's running depth on.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/core/frame_tail.h"

enum : guest_addr {
    CAMERA_VERTICAL_OFFSET = 0x5C9EC0, // f32
    STATE_93_WORD_A = 0x2E9628,        // table A entry 4 (title data)
    STATE_93_WORD_B = 0x2E964C,        // table B entry 5 (title data)
    // Constants (f32, title data).
    LAYER_OPACITY_THRESHOLD = 0x2C80A0,
    LAYER_VERTICAL_FACTOR = 0x2CDDF4,
    LAYER_DEPTH_FACTOR = 0x2CB71C,
    LAYER_SCALE_X = 0x2CDE90,
    LAYER_SCALE_Y = 0x2C7BDC,
    LAYER_PERSPECTIVE = 0x2CDE8C,
    LAYER_STEP = 0x2CB7E0,
};

// Object fields of the layer drawing not named by the shared records.
enum : guest_addr {
    OBJ_ANCHOR_SOURCE_X = 0x4C, // s16, then y at +0x4E
    OBJ_DISPLAY_WORD_11C = 0x11C,
    OBJ_FRAME_ENTRY = 0x15D,  // u8, 0 = none
    OBJ_FRAME_TABLE = 0x178,  // u32, 16-byte frame entries
    OBJ_OWNER_RECORD = 0x1B8, // u8, owning fighter record 0-5
    FRAME_ENTRY_SIZE = 16,
};

// draw_layer_pass: no arguments; ends with sprite_slots_age.
void draw_layer_pass();
// Objects of list 0, and of lists 1-4 (frame data from their fighter).
void object_layer_draw(guest_addr obj);
void object_layer_draw_owned(guest_addr obj);
