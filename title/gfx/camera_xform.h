// The view and projection of the title's camera and screens: an eye, a
// target and a 16-bit roll become the view matrix; a 16-bit field of view, an
// aspect factor and near/far distances the projection; both go to the
// render-state cache, which also keeps the viewport mapping. World points are
// mapped to the screen through world, view, projection and viewport.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/gfx/gfx_plan.h"
#include "title/core/entries/unassigned.h"

enum : guest_addr {
    GFX_SCREEN_VIEWPORT = 0x6009C0, // the screen code's viewport record (24 bytes)
    GFX_LOOK_EYE = 0x37D384,        // last eye, target and up vectors
    GFX_LOOK_TARGET = 0x37D390,
    GFX_LOOK_UP = 0x37D3AC,
    GFX_PROJECT_POINT = 0x347DF4,  // scratch input point
    GFX_PROJECT_RESULT = 0x347DE0, // scratch result vector 4
    GFX_VIEWPORT_H = 0x2C7BC8,     // f32
    GFX_VIEWPORT_G = 0x2C7BDC,     // f32
};

enum : uint32_t {
    GFX_SLOT_WORLD = 0,
    GFX_SLOT_PROJECTION = 32,
    GFX_SLOT_VIEW = 33,
    GFX_SLOT_VIEWPORT = 34,
    GFX_STATE_VIEW = 22,
    GFX_STATE_PROJECTION = 23,
    GFX_STATE_VIEWPORT = 24,
    GFX_STATE_WORLD = 25,
};

#define TITLE_GFX_CAMERA_FUNCTIONS(FN)                                                              \
    FN(gfx_screen_transform_set, CDECL, 4) /* void (fov angle, aspect factor, near, far) */         \
    FN(gfx_perspective_set, CDECL, 5)      /* void (slot, far, near, fov radians, aspect factor) */ \
    FN(gfx_look_at, CDECL, 4)              /* (out, eye, target, up): the library's result */       \
    FN(gfx_world_to_screen_xy, CDECL, 2)   /* void (point, out x and y) */
TITLE_GFX_CAMERA_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_gfx_camera_functions;

#define TITLE_GFX_CAMERA_PLANNED_FUNCTIONS(FN)                                  \
    FN(gfx_transform_slot_apply, CDECL, 1) /* void (slot 32, 33 or 34) */       \
    FN(gfx_view_transform_set, CDECL, 3)   /* void (eye, target, roll angle) */ \
    FN(gfx_world_transform_reset, CDECL, 0)                                     \
    FN(gfx_point_to_screen, CDECL, 2) /* void (out vector 4, point) */          \
    FN(gfx_world_to_screen, CDECL, 6) /* void (x, y, z, &x, &y, &depth) */
TITLE_GFX_CAMERA_PLANNED_FUNCTIONS(GUEST_DECLARE)
