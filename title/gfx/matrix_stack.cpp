#include "title/gfx/matrix_stack.h"

#include "runtime/core/insn_helpers.h"
#include "title/core/guest_locals.h"
#include "title/gfx/vec_kernels.h"
#include "title/sdk/sdk_plan.h"

guest_addr gfx_current_matrix() { return MATRIX_SLOTS + GFX_MATRIX_BYTES * guest_ld32(MATRIX_SLOT_INDEX); }

namespace {

guest_addr stack_entry(int32_t i) { return guest_ld32(MATRIX_STACK_BASE) + GFX_MATRIX_BYTES * (uint32_t)i; }

// current := current x operand, through the general product (which copies
// its operands first, so the aliasing is fine).
void multiply_current(guest_addr operand)
{
    const guest_addr cur = gfx_current_matrix();
    guest_call_cdecl(gfx_matrix_multiply, {cur, cur, operand});
}

// Rotation of the current matrix by a 16-bit angle: the radians are formed
// at x87 precision and stored as a single-precision float.
void rotate_current(uint32_t angle, int axis)
{
    const double r = guest_ldf64(GFX_RADIANS_PER_UNIT);
    const float radians = (float)x87_round_to_float((double)(angle & 0xFFFF) * r);
    gfx_kernel_rotate(gfx_current_matrix(), axis, radians);
}

// A kernel entry point: the kernel itself, with the caller's arguments.
void forward(guest_host_fn kernel, int nargs)
{
    uint32_t a[4] = {};
    for (int i = 0; i < nargs; i++)
        a[i] = guest_arg32(i);
    uint32_t r;
    switch (nargs) {
    case 1:
        r = guest_call_cdecl(kernel, {a[0]});
        break;
    case 2:
        r = guest_call_cdecl(kernel, {a[0], a[1]});
        break;
    case 3:
        r = guest_call_cdecl(kernel, {a[0], a[1], a[2]});
        break;
    default:
        r = guest_call_cdecl(kernel, {a[0], a[1], a[2], a[3]});
        break;
    }
    guest_cpu()->eax = r;
}

} // namespace

GUEST_FUNCTION(gfx_matrix_stack_init)
{
    const uint32_t base = guest_arg32(0), capacity = guest_arg32(1);
    guest_st32(MATRIX_STACK_CAPACITY, capacity);
    guest_st32(MATRIX_STACK_BASE, base);
    guest_st32(MATRIX_STACK_DEPTH, 0);
    guest_st32(MATRIX_MARKER, 0);
}

GUEST_FUNCTION(gfx_matrix_slot_select)
{
    const uint32_t slot = guest_arg32(0);
    // Only four slots exist; a larger index would make the stack's own words
    // the current matrix, so it is refused and the slot kept.
    if (slot < MATRIX_SLOT_COUNT)
        guest_st32(MATRIX_SLOT_INDEX, slot);
    guest_cpu()->eax = guest_ld32(MATRIX_SLOT_INDEX);
}

GUEST_FUNCTION(gfx_matrix_push)
{
    const guest_addr source = guest_arg32(0);
    const int32_t depth = (int32_t)guest_ld32(MATRIX_STACK_DEPTH);
    gfx_kernel_copy(stack_entry(depth), gfx_current_matrix());
    // Every caller passes 0; a source is taken as 16 consecutive words.
    if (source != 0)
        gfx_kernel_copy(gfx_current_matrix(), source);
    // The entry is written before the test, so a full stack keeps the latest
    // attempt in its last entry.
    if ((int64_t)depth + 1 < (int32_t)guest_ld32(MATRIX_STACK_CAPACITY)) {
        guest_st32(MATRIX_STACK_DEPTH, (uint32_t)(depth + 1));
        guest_cpu()->eax = 1;
        return;
    }
    guest_cpu()->eax = 0;
}

GUEST_FUNCTION(gfx_matrix_pop)
{
    const int32_t count = (int32_t)guest_arg32(0);
    const int32_t depth = (int32_t)guest_ld32(MATRIX_STACK_DEPTH);
    // A negative count would raise the depth past what was pushed.
    if (count < 0) {
        guest_cpu()->eax = 0;
        return;
    }
    const int32_t next = depth - count;
    if (next < 0) {
        guest_st32(MATRIX_STACK_DEPTH, 0);
        guest_cpu()->eax = 0;
        return;
    }
    guest_st32(MATRIX_STACK_DEPTH, (uint32_t)next);
    gfx_kernel_copy(gfx_current_matrix(), stack_entry(next));
    guest_cpu()->eax = 1;
}

GUEST_FUNCTION(gfx_matrix_store_top)
{
    const guest_addr dest = guest_arg32(0);
    const guest_addr cur = gfx_current_matrix();
    gfx_kernel_copy(stack_entry((int32_t)guest_ld32(MATRIX_STACK_DEPTH)), cur);
    if (dest != 0)
        gfx_kernel_copy(dest, cur);
}

GUEST_FUNCTION(gfx_matrix_load)
{
    const guest_addr source = guest_arg32(0);
    const guest_addr cur = gfx_current_matrix();
    const guest_addr top = stack_entry((int32_t)guest_ld32(MATRIX_STACK_DEPTH));
    if (source != 0) {
        gfx_kernel_copy(cur, source);
        gfx_kernel_copy(top, cur);
    }
    gfx_kernel_copy(cur, top);
}

GUEST_FUNCTION(gfx_matrix_identity_current) { gfx_kernel_identity(gfx_current_matrix()); }

GUEST_FUNCTION(gfx_matrix_scale_current)
{
    const guest_addr v = guest_arg32(0);
    gfx_kernel_identity(GFX_WORK_MATRIX);
    guest_call_cdecl(gfx_matrix_scale_kernel, {GFX_WORK_MATRIX, guest_ld32(v), guest_ld32(v + 4), guest_ld32(v + 8)});
    multiply_current(GFX_WORK_MATRIX);
}

GUEST_FUNCTION(gfx_matrix_translate_current_v)
{
    const guest_addr v = guest_arg32(0);
    gfx_kernel_identity(GFX_WORK_MATRIX);
    guest_call_cdecl(gfx_matrix_set_translation,
                     {GFX_WORK_MATRIX, guest_ld32(v), guest_ld32(v + 4), guest_ld32(v + 8)});
    multiply_current(GFX_WORK_MATRIX);
}

GUEST_FUNCTION(gfx_matrix_translate_current)
{
    const uint32_t x = guest_arg32(0), y = guest_arg32(1), z = guest_arg32(2);
    gfx_kernel_identity(GFX_WORK_MATRIX);
    guest_call_cdecl(gfx_matrix_set_translation, {GFX_WORK_MATRIX, x, y, z});
    multiply_current(GFX_WORK_MATRIX);
}

GUEST_FUNCTION(gfx_matrix_rotate_current_x) { rotate_current(guest_arg32(0), 0); }
GUEST_FUNCTION(gfx_matrix_rotate_current_y) { rotate_current(guest_arg32(0), 1); }
GUEST_FUNCTION(gfx_matrix_rotate_current_z) { rotate_current(guest_arg32(0), 2); }

GUEST_FUNCTION(gfx_matrix_multiply)
{
    const guest_addr out = guest_arg32(0), a = guest_arg32(1), b = guest_arg32(2);
    // Both operands are copied first, so out may be a or b.
    GuestLocals locals(3 * GFX_MATRIX_BYTES + 16);
    const guest_addr la = (locals.at(0) + 15) & ~15u;
    const guest_addr lb = la + GFX_MATRIX_BYTES, lp = lb + GFX_MATRIX_BYTES;
    gfx_kernel_copy(la, a);
    gfx_kernel_copy(lb, b);
    guest_call_stdcall(gfn::sdk_xgmath_matrix_multiply, {lp, la, lb});
    gfx_kernel_copy(out, lp);
    guest_cpu()->eax = out;
}

GUEST_FUNCTION(gfx_matrix_project_point_current)
{
    const guest_addr point = guest_arg32(0), out = guest_arg32(1);
    GuestLocals locals(16);
    const guest_addr t = locals.at(0);
    guest_call_cdecl(gfx_point_project_kernel, {t, point, gfx_current_matrix()});
    for (uint32_t i = 0; i < 3; i++)
        guest_st32(out + 4 * i, guest_ld32(t + 4 * i));
}

GUEST_FUNCTION(gfx_transform_get)
{
    const guest_addr dest = guest_arg32(0);
    const uint32_t n = guest_arg32(1);
    // Only 35 slots exist; a larger number would copy other globals.
    if (n >= GFX_TRANSFORM_SLOT_COUNT)
        return;
    gfx_kernel_copy(dest, GFX_TRANSFORM_SLOTS + GFX_MATRIX_BYTES * n);
}

GUEST_FUNCTION(gfx_transform_flag_set)
{
    const float f = guest_argf32(1);
    // != is true for an unordered compare too, as the title's test is.
    if (!((double)f == (double)guest_ldf32(GFX_FLAG_CONSTANT)))
        guest_st32(MATRIX_MARKER, 1);
}

GUEST_FUNCTION(gfx_matrix_identity_fwd) { forward(gfx_matrix_identity, 1); }
GUEST_FUNCTION(gfx_matrix_identity_translate_fwd) { forward(gfx_matrix_identity_translate, 4); }
GUEST_FUNCTION(gfx_matrix_scale_fwd) { forward(gfx_matrix_scale_kernel, 4); }
GUEST_FUNCTION(gfx_matrix_set_translation_fwd) { forward(gfx_matrix_set_translation, 4); }
GUEST_FUNCTION(gfx_matrix_rotate_x_fwd) { forward(gfx_matrix_rotate_x, 2); }
GUEST_FUNCTION(gfx_matrix_rotate_y_fwd) { forward(gfx_matrix_rotate_y, 2); }
GUEST_FUNCTION(gfx_matrix_rotate_z_fwd) { forward(gfx_matrix_rotate_z, 2); }
GUEST_FUNCTION(gfx_matrix_set_rotation_xyz_fwd) { forward(gfx_matrix_set_rotation_xyz, 4); }
GUEST_FUNCTION(gfx_matrix_rotate_xyz_fwd) { forward(gfx_matrix_rotate_xyz, 4); }
GUEST_FUNCTION(gfx_matrix_copy_fwd) { forward(gfx_matrix_copy, 2); }
GUEST_FUNCTION(gfx_vec4_transform_fwd) { forward(gfx_vec4_transform, 3); }
GUEST_FUNCTION(gfx_point_project_fwd) { forward(gfx_point_project_kernel, 3); }
GUEST_FUNCTION(gfx_vec3_normalize_fwd) { forward(gfx_vec3_normalize, 1); }

GUEST_MODULE_LIST(title_gfx_matrix_stack_functions, "title/gfx/matrix_stack", TITLE_GFX_MATRIX_STACK_FUNCTIONS);
GUEST_MODULE_LIST(title_gfx_matrix_stack_planned_functions, "title/gfx/matrix_stack",
                  TITLE_GFX_MATRIX_STACK_PLANNED_FUNCTIONS);
