// The graphics layer's matrix and vector kernels: 4 x 4 float matrices in
// guest memory, row-major with row vectors (a point is the row (x, y, z, 1)
// times the matrix, so row 3 holds the translation and A.B applies A first),
// and 3- and 4-component float vectors. The stack, the quad and sprite
// placement and the node walk of loaded models all reach them.
//
// Rotations are left-handed (angles in radians, as 32-bit floats):
//   X: (x, y, z) -> (x, y cos a - z sin a, z cos a + y sin a)
//   Y: (x, y, z) -> (x cos a + z sin a, y, z cos a - x sin a)
//   Z: (x, y, z) -> (x cos a - y sin a, y cos a + x sin a, z)
#pragma once

#include "runtime/core/dispatch.h"
#include "title/gfx/gfx_plan.h"
#include "title/gfx/entries/graphics_api.h"

// The title's float constants the kernels read (its constant data).
enum : guest_addr {
    GFX_KERNEL_Z1 = 0x2D603C, // angle that takes the rotation shortcut
    GFX_KERNEL_K1 = 0x2CFD44, // factor of the shortcut
    GFX_KERNEL_Z2 = 0x2C7B70, // zero guard of normalisation and projection
    GFX_KERNEL_K2 = 0x2C80A0, // reciprocal numerator
};

enum : uint32_t {
    GFX_MATRIX_BYTES = 64,
    GFX_MATRIX_FLOATS = 16,
};

// Kernels with a known guest entry.
#define TITLE_GFX_KERNEL_FUNCTIONS(FN)                  \
    FN(gfx_matrix_rotate_x, CDECL, 2) /* void (m, a) */ \
    FN(gfx_matrix_rotate_y, CDECL, 2)                   \
    FN(gfx_matrix_rotate_z, CDECL, 2)
TITLE_GFX_KERNEL_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_gfx_kernel_functions;

// Kernels whose guest entry the title's data does not give: their guest
// addresses come from the graphics address plan (gfx_plan.tsv). All cdecl.
#define TITLE_GFX_KERNEL_PLANNED_FUNCTIONS(FN)                                                      \
    FN(gfx_matrix_identity, CDECL, 1)           /* void (m) */                                      \
    FN(gfx_matrix_identity_translate, CDECL, 4) /* void (m, x, y, z) */                             \
    FN(gfx_matrix_set_translation, CDECL, 4)    /* m (m, x, y, z) */                                \
    FN(gfx_matrix_set_rotation_xyz, CDECL, 4)   /* m (m, ax, ay, az) */                             \
    FN(gfx_matrix_mul4, CDECL, 3)               /* void (out, a, b): out must not overlap a or b */ \
    FN(gfx_matrix_mul3, CDECL, 3)               /* void (out, a, b): 3 x 3 parts only */            \
    FN(gfx_matrix_mul3_inplace, CDECL, 2)       /* void (m, r) */                                   \
    FN(gfx_matrix_scale_kernel, CDECL, 4)       /* void (m, sx, sy, sz) */                          \
    FN(gfx_matrix_inverse_affine, CDECL, 2)     /* out (out, m) */                                  \
    FN(gfx_matrix_copy, CDECL, 2)               /* void (dst, src) */                               \
    FN(gfx_matrix_rotate_xyz, CDECL, 4)         /* void (m, ax, ay, az) */                          \
    FN(gfx_vec3_rotate_x, CDECL, 2)             /* void (v, a) */                                   \
    FN(gfx_vec3_rotate_y, CDECL, 2)                                                                 \
    FN(gfx_vec3_rotate_z, CDECL, 2)                                                                 \
    FN(gfx_vec3_normalize, CDECL, 1)       /* 0 when v was zeroed, else 1 */                        \
    FN(gfx_vec4_transform, CDECL, 3)       /* void (out, v, m) */                                   \
    FN(gfx_point_project_kernel, CDECL, 3) /* (out, p, m): 0 when out was zeroed, else 1 */
TITLE_GFX_KERNEL_PLANNED_FUNCTIONS(GUEST_DECLARE)

// Host forms over guest addresses, for the graphics layer's own callers.
void gfx_kernel_identity(guest_addr m);
void gfx_kernel_copy(guest_addr dst, guest_addr src);
void gfx_kernel_mul3_inplace(guest_addr m, guest_addr r);
void gfx_kernel_rotate(guest_addr m, int axis, float a); // axis 0 x, 1 y, 2 z
uint32_t gfx_kernel_normalize(guest_addr v);
uint32_t gfx_kernel_point_project(guest_addr out, guest_addr p, guest_addr m);
