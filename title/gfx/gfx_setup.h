// Graphics start-up (once, from the game frame's first frame), the clears,
// the debug print, the texture binder, the byte copy and the small system
// forwarders of the graphics core; and the end of frame (present.cpp).
#pragma once

#include "runtime/core/dispatch.h"
#include "title/gfx/gfx_plan.h"
#include "title/core/entries/unassigned.h"
#include "title/gfx/entries/graphics_api.h"

enum : guest_addr {
    GFX_SCRATCH_REGION = 0x38ED50,    // 17 MB region, 0 when its allocation failed
    GFX_TEXTURE_REGION = 0x38ED38,    // 8 MB region, 0 when its allocation failed
    GFX_OFFSCREEN_TEXTURE = 0x38ED48, // the 640 x 480 target every frame is drawn into
    GFX_DEPTH_SURFACE = 0x38ED64,
    GFX_FONT_FLAG = 0x38ED2C,
    GFX_PRINT_SUFFIX = 0x2D5FE4, // one-character string appended by gfx_debug_printf
    GFX_OUT_OF_MEMORY_TEXT = 0x2D600C,
    GFX_MODEL_HANDLES = 0x347F2C, // model handles 1-1023
    GFX_ALLOC_CALLBACK = 0x5991B4,
    GFX_RELEASE_CALLBACK = 0x5999C0,
    GFX_ARENA = 0x37DCA0,
    GFX_ARENA_ALLOC_ENTRY = 0x1EC380, // gfx_tex_object_call_a
    GFX_CRT_FREE_ENTRY = 0x278F79,
};

enum : uint32_t {
    GFX_SCRATCH_BYTES = 0x1100000,
    GFX_TEXTURE_BYTES = 0x800000,
    GFX_MODEL_HANDLE_COUNT = 1023,
    GFX_PRINT_BUFFER = 2048,
    GFX_SCREEN_WIDTH = 640,
    GFX_SCREEN_HEIGHT = 480,
    GFX_CLEAR_ALL = 0xF3,
    GFX_CLEAR_COLOUR_ONLY = 0xF0,
    GFX_CLEAR_DEPTH_ONLY = 1,
};

#define TITLE_GFX_SETUP_FUNCTIONS(FN)                                                                  \
    FN(gfx_tex_object_call_a, CDECL, 1) /* block (size) from the low end of the scratch arena, or 0 */ \
    FN(gfx_tex_object_call_b, CDECL, 1) /* (marker) */
TITLE_GFX_SETUP_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_gfx_setup_functions;

// Entries the title's data does not place: their guest addresses come from
// the graphics address plan (gfx_plan.tsv). All cdecl.
#define TITLE_GFX_SETUP_PLANNED_FUNCTIONS(FN)                                             \
    FN(gfx_frame_setup, CDECL, 2)     /* 1 (width, height: not read) */                   \
    FN(gfx_clear_all, CDECL, 0)       /* 1 */                                             \
    FN(gfx_clear_colour, CDECL, 0)    /* eax as the clear left it */                      \
    FN(gfx_clear_select, CDECL, 1)    /* 1 for mode 0 or 1, else 0 */                     \
    FN(gfx_debug_printf, CDECL, 1)    /* 1 (format, ...) */                               \
    FN(gfx_texture_select, CDECL, 2)  /* 1, or 0 (stage, texture index 1-767) */          \
    FN(gfx_byte_copy, CDECL, 3)       /* eax one past the last byte (dst, src, count) */  \
    FN(gfx_byte_copy_tail, CDECL, 3)  /* dst in eax, src in ecx, count as stack word 2 */ \
    FN(gfx_time_fields_get, CDECL, 5) /* (&month, &day, &hour, &minute, &second) */       \
    FN(gfx_tick_count, CDECL, 0)                                                          \
    FN(gfx_tex_object_call_c, CDECL, 1) /* (marker) */                                    \
    FN(gfx_frame_d3d_call, CDECL, 2)    /* (x, y floats): the device's screen offset */   \
    FN(gfx_return_true, CDECL, 0)       /* 1 */                                           \
    FN(gfx_font_load_default, CDECL, 0) /* al 1 when the font was created */              \
    FN(gfx_present, CDECL, 1)           /* 1 (not read) */
TITLE_GFX_SETUP_PLANNED_FUNCTIONS(GUEST_DECLARE)
