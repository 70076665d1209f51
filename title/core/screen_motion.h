// Where objects stand on the 640 x 480 screen and how they move along their
// direction: the projection of a world point, the on-screen tests of an
// object's box (168 callers use the horizontal one alone), the direction from
// one point to another and the polar motion along an object's 32 directions.
//
// The routines compute on the guest x87 stack: every product and sum is
// rounded to single precision when the guest control word selects 24-bit
// precision; conversions to integers truncate toward zero, and the screen
// tests compare the low 16 bits of those integers as unsigned numbers.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/core/entries/platform.h"
#include "title/core/records.h"

// Title constants (f32, title data).
enum : guest_addr {
    SCREEN_UNIT_X = 0x2CDE90, // Kx: horizontal unit of the extents and of the polar motion
    SCREEN_UNIT_Y = 0x2C7BDC, // Ky
    SCREEN_H0 = 0x2CFCE0,
    SCREEN_H1 = 0x2CFCDC,
    SCREEN_H2 = 0x2CC4DC,
    SCREEN_V0 = 0x2CFCD8,
    SCREEN_V1 = 0x2CFCD4,
    SCREEN_V2 = 0x2CFCD0,
    SCREEN_TOP = 0x2C7B70,  // T
    POLAR_SPEED = 0x2CF844, // S
    POLAR_C = 0x2CB804,
    POLAR_P = 0x2CF820,
    POLAR_QX = 0x2CFCE8,
    POLAR_QY = 0x2CFCE4,
    CAMERA_EDGE_VALUE = 0x5C9EE0, // f32 of the camera block
};

enum : uint32_t {
    SCREEN_WIDTH_F32 = 0x44200000,  // 640.0f
    SCREEN_HEIGHT_F32 = 0x43F00000, // 480.0f
    POLAR_DIRECTIONS = 32,
    POLAR_ZERO_DIRECTION = 8, // direction 8 is angle 0
    POLAR_ANGLE_STEP = 2048,  // 65536 per turn
};

// All cdecl.
#define TITLE_SCREEN_MOTION_FUNCTIONS(FN)                                                          \
    FN(object_screen_project, CDECL, 2)     /* void (point: 3 f32, out: 2 f32) */                  \
    FN(object_screen_pos_scaled, CDECL, 1)  /* uint32 (object): on screen both ways */             \
    FN(object_screen_pos, CDECL, 1)         /* uint32 (object): on screen horizontally */          \
    FN(object_screen_pos_offset, CDECL, 1)  /* uint32 (object): on screen vertically */            \
    FN(object_screen_top_test, CDECL, 1)    /* uint32 (object) */                                  \
    FN(object_screen_edge_test, CDECL, 1)   /* uint32 (object): world-space, against the camera */ \
    FN(object_screen_edge_test_b, CDECL, 1) /* uint32 (object) */                                  \
    FN(object_direction_to, CDECL, 2)       /* uint32 (from: 2 f32, to: 2 f32): 0-255 */           \
    FN(object_move_polar, CDECL, 2)         /* void (object, speed s16) */                         \
    FN(object_place_polar, CDECL, 2)        /* void (object, distance s16) */
TITLE_SCREEN_MOTION_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_core_screen_motion_functions;
