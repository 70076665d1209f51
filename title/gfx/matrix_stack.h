// The title's matrix stack: four current-matrix slots, a caller-owned stack
// of 64-byte entries, and the operations that build a placement on the
// current matrix (scale, translate, rotate by 16-bit angles) before the
// drawing code stores it. Also the general 4 x 4 product and the entry points
// through which the title reaches the matrix kernels.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/gfx/gfx_plan.h"
#include "title/core/entries/platform.h"
#include "title/core/entries/unassigned.h"
#include "title/gfx/angles.h"
#include "title/gfx/entries/graphics_api.h"

// MatrixStack: guest globals.
enum : guest_addr {
    MATRIX_SLOTS = 0x347E00,          // 4 x 64 bytes: the current-matrix slots
    MATRIX_STACK_BASE = 0x347F00,     // u32: guest address of entry 0
    MATRIX_STACK_DEPTH = 0x347F04,    // s32: top entry, the one the next push writes
    MATRIX_STACK_CAPACITY = 0x347F08, // s32: entries
    MATRIX_SLOT_INDEX = 0x347F0C,     // u32: the current slot
    MATRIX_MARKER = 0x347DF0,         // u32: set by gfx_transform_flag_set; nothing reads it
    GFX_WORK_MATRIX = 0x347DA0,       // 64 bytes: scratch operand of scale and translate
    GFX_TRANSFORM_SLOTS = 0x37D3C0,   // 35 x 64 bytes (the render-state cache's)
    GFX_FLAG_CONSTANT = 0x2C7B70,     // f32 compared by gfx_transform_flag_set
};

enum : uint32_t {
    MATRIX_SLOT_COUNT = 4,
    GFX_TRANSFORM_SLOT_COUNT = 35,
};

// All cdecl; the caller removes the arguments.
#define TITLE_GFX_MATRIX_STACK_FUNCTIONS(FN)                                                \
    FN(gfx_matrix_push, CDECL, 1) /* 1, or 0 when full (source: every caller passes 0) */   \
    FN(gfx_matrix_pop, CDECL, 1)  /* (count): 1, or 0 on underflow */                       \
    FN(gfx_matrix_load, CDECL, 1) /* void (source or 0) */                                  \
    FN(gfx_matrix_identity_current, CDECL, 0)                                               \
    FN(gfx_matrix_rotate_current_x, CDECL, 1) /* void (16-bit angle) */                     \
    FN(gfx_matrix_rotate_current_y, CDECL, 1)                                               \
    FN(gfx_matrix_rotate_current_z, CDECL, 1)                                               \
    FN(gfx_matrix_project_point_current, CDECL, 2) /* void (point, out) */                  \
    FN(gfx_matrix_multiply, CDECL, 3)              /* out (out, a, b); out may be a or b */ \
    FN(gfx_matrix_identity_fwd, CDECL, 1)                                                   \
    FN(gfx_matrix_scale_fwd, CDECL, 4)                                                      \
    FN(gfx_matrix_set_translation_fwd, CDECL, 4)                                            \
    FN(gfx_matrix_rotate_x_fwd, CDECL, 2)                                                   \
    FN(gfx_matrix_rotate_y_fwd, CDECL, 2)                                                   \
    FN(gfx_matrix_rotate_z_fwd, CDECL, 2)                                                   \
    FN(gfx_matrix_copy_fwd, CDECL, 2)
TITLE_GFX_MATRIX_STACK_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_gfx_matrix_stack_functions;

// Entries the title's data does not place: their guest addresses come from
// the graphics address plan (gfx_plan.tsv). All cdecl.
#define TITLE_GFX_MATRIX_STACK_PLANNED_FUNCTIONS(FN)                                           \
    FN(gfx_matrix_stack_init, CDECL, 2)          /* void (base, capacity) */                   \
    FN(gfx_matrix_slot_select, CDECL, 1)         /* the slot (0-3); a larger one is refused */ \
    FN(gfx_matrix_store_top, CDECL, 1)           /* void (destination or 0) */                 \
    FN(gfx_matrix_scale_current, CDECL, 1)       /* void (vector) */                           \
    FN(gfx_matrix_translate_current_v, CDECL, 1) /* void (vector) */                           \
    FN(gfx_matrix_translate_current, CDECL, 3)   /* void (x, y, z) */                          \
    FN(gfx_transform_get, CDECL, 2)              /* void (destination, n 0-34) */              \
    FN(gfx_transform_flag_set, CDECL, 2)         /* void (word, f) */                          \
    FN(gfx_matrix_identity_translate_fwd, CDECL, 4)                                            \
    FN(gfx_matrix_set_rotation_xyz_fwd, CDECL, 4)                                              \
    FN(gfx_matrix_rotate_xyz_fwd, CDECL, 4)                                                    \
    FN(gfx_vec4_transform_fwd, CDECL, 3)                                                       \
    FN(gfx_point_project_fwd, CDECL, 3)                                                        \
    FN(gfx_vec3_normalize_fwd, CDECL, 1)
TITLE_GFX_MATRIX_STACK_PLANNED_FUNCTIONS(GUEST_DECLARE)

// Guest address of the current matrix.
guest_addr gfx_current_matrix();
