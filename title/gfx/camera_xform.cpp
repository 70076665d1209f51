#include "title/gfx/camera_xform.h"

#include <bit>

#include "runtime/core/insn_helpers.h"
#include "title/core/guest_locals.h"
#include "title/gfx/angles.h"
#include "title/gfx/matrix_stack.h"
#include "title/gfx/render_states.h"
#include "title/gfx/vec_kernels.h"
#include "title/sdk/sdk_plan.h"

namespace {

double fr(double v) { return x87_round_to_float(v); }

guest_addr slot(uint32_t n) { return GFX_TRANSFORM_SLOT_BASE + GFX_MATRIX_BYTES * n; }

void state_set(uint32_t state, uint32_t value) { guest_call_cdecl(gfn::gfx_render_state_set, {state, value}); }

float radians_of(uint32_t angle) { return (float)fr((double)(angle & 0xFFFF) * guest_ldf64(GFX_RADIANS_PER_UNIT)); }

// The C library's truncation toward zero.
uint32_t ftol(double v)
{
    guest_fpush(v);
    return guest_call(gfn::guest_crt_ftol, GUEST_CONV_REGISTER, {});
}

void words_copy(guest_addr dst, guest_addr src, uint32_t n)
{
    for (uint32_t i = 0; i < n; i++)
        guest_st32(dst + 4 * i, guest_ld32(src + 4 * i));
}

void transform_slot_apply(uint32_t n)
{
    if (n == GFX_SLOT_PROJECTION) {
        state_set(GFX_STATE_PROJECTION, slot(n));
    } else if (n == GFX_SLOT_VIEW) {
        state_set(GFX_STATE_VIEW, slot(n));
    } else if (n == GFX_SLOT_VIEWPORT) {
        const guest_addr m = slot(n);
        const double sx = guest_ldf32(m), sy = guest_ldf32(m + 20), sz = guest_ldf32(m + 40);
        const double tx = guest_ldf32(m + 48), ty = guest_ldf32(m + 52), tz = guest_ldf32(m + 56);
        GuestLocals locals(24);
        const guest_addr v = locals.at(0);
        guest_st32(v, ftol(fr(tx - sx)));
        guest_st32(v + 4, ftol(fr(ty + sy)));
        guest_st32(v + 8, ftol(fr(sx + sx)));
        guest_st32(v + 12, ftol(fr(guest_ldf32(GFX_VIEWPORT_H) - fr(guest_ldf32(GFX_VIEWPORT_G) * sy))));
        guest_st32(v + 16, guest_ld32(m + 56));
        guest_stf32(v + 20, (float)fr(tz + sz));
        state_set(GFX_STATE_VIEWPORT, v);
    }
}

void point_to_screen(guest_addr out, guest_addr p)
{
    GuestLocals locals(GFX_MATRIX_BYTES + 16 + 16);
    const guest_addr m = (locals.at(0) + 15) & ~15u;
    const guest_addr v = m + GFX_MATRIX_BYTES;
    gfx_kernel_copy(m, slot(GFX_SLOT_WORLD));
    for (uint32_t n : {GFX_SLOT_VIEW, GFX_SLOT_PROJECTION, GFX_SLOT_VIEWPORT})
        guest_call_stdcall(gfn::sdk_xgmath_matrix_multiply, {m, m, slot(n)});
    words_copy(v, p, 3);
    guest_stf32(v + 12, 1.0f);
    guest_call_stdcall(gfn::sdk_xgmath_vec4_transform, {v, v, m});
    const double k2 = guest_ldf32(GFX_KERNEL_K2);
    const double x = guest_ldf32(v), y = guest_ldf32(v + 4), z = guest_ldf32(v + 8), w = guest_ldf32(v + 12);
    const double r = fr(k2 / w); // no zero test: a w of 0 gives infinities
    guest_stf32(out, (float)fr(x * r));
    guest_stf32(out + 4, (float)fr(y * r));
    guest_stf32(out + 12, (float)fr(w * r));
    guest_stf32(out + 8, (float)fr(fr(fr(z * r) * 2) - k2));
}

// Identity world, then the point through the scratch globals.
void world_point_to_screen(uint32_t x, uint32_t y, uint32_t z)
{
    GuestLocals locals(GFX_MATRIX_BYTES);
    gfx_kernel_identity(locals.at(0));
    state_set(GFX_STATE_WORLD, locals.at(0));
    guest_st32(GFX_PROJECT_POINT, x);
    guest_st32(GFX_PROJECT_POINT + 4, y);
    guest_st32(GFX_PROJECT_POINT + 8, z);
    guest_call_cdecl(gfx_point_to_screen, {GFX_PROJECT_RESULT, GFX_PROJECT_POINT});
}

} // namespace

GUEST_FUNCTION(gfx_screen_transform_set)
{
    const uint32_t angle = guest_arg32(0), k = guest_arg32(1), near_z = guest_arg32(2), far_z = guest_arg32(3);
    GuestLocals locals(24);
    words_copy(locals.at(0), GFX_SCREEN_VIEWPORT, 6);
    const float fov = radians_of(angle);
    guest_call_cdecl(gfn::gfx_perspective_set, {GFX_SLOT_PROJECTION, far_z, near_z, std::bit_cast<uint32_t>(fov), k});
    state_set(GFX_STATE_VIEWPORT, locals.at(0));
}

GUEST_FUNCTION(gfx_perspective_set)
{
    const uint32_t n = guest_arg32(0), far_z = guest_arg32(1), near_z = guest_arg32(2), fov = guest_arg32(3);
    const float k = guest_argf32(4);
    GuestLocals locals(24);
    const guest_addr vp = locals.at(0);
    guest_call_stdcall(gfn::sdk_d3d_get_viewport, {vp});
    const double w = (int32_t)guest_ld32(vp + 8), h = (int32_t)guest_ld32(vp + 12);
    const float aspect = (float)fr(fr(w / h) * k);
    guest_call_stdcall(gfn::sdk_xgmath_perspective, {slot(n), fov, std::bit_cast<uint32_t>(aspect), near_z, far_z});
    guest_call_cdecl(gfx_transform_slot_apply, {n});
}

GUEST_FUNCTION(gfx_transform_slot_apply) { transform_slot_apply(guest_arg32(0)); }

GUEST_FUNCTION(gfx_view_transform_set)
{
    const guest_addr eye = guest_arg32(0), target = guest_arg32(1);
    const uint32_t roll = guest_arg32(2);
    GuestLocals locals(48);
    const guest_addr e = locals.at(0), t = locals.at(16), up = locals.at(32);
    words_copy(e, eye, 3);
    words_copy(t, target, 3);
    const double r = radians_of(roll);
    guest_stf32(up, (float)x87_fsin(r));
    guest_stf32(up + 4, (float)x87_fcos(r));
    guest_stf32(up + 8, 0.0f);
    gfx_kernel_identity(GFX_WORK_MATRIX);
    guest_call_cdecl(gfn::gfx_look_at, {GFX_WORK_MATRIX, e, t, up});
    state_set(GFX_STATE_VIEW, GFX_WORK_MATRIX);
}

GUEST_FUNCTION(gfx_look_at)
{
    const guest_addr out = guest_arg32(0), eye = guest_arg32(1), target = guest_arg32(2), up = guest_arg32(3);
    words_copy(GFX_LOOK_EYE, eye, 3);
    words_copy(GFX_LOOK_TARGET, target, 3);
    words_copy(GFX_LOOK_UP, up, 3);
    guest_cpu()->eax = guest_call_stdcall(gfn::sdk_xgmath_look_at, {out, eye, target, up});
}

GUEST_FUNCTION(gfx_world_transform_reset)
{
    gfx_kernel_identity(GFX_WORK_MATRIX);
    state_set(GFX_STATE_WORLD, GFX_WORK_MATRIX);
}

GUEST_FUNCTION(gfx_point_to_screen)
{
    const guest_addr out = guest_arg32(0), p = guest_arg32(1);
    point_to_screen(out, p);
}

GUEST_FUNCTION(gfx_world_to_screen)
{
    const uint32_t x = guest_arg32(0), y = guest_arg32(1), z = guest_arg32(2);
    const guest_addr px = guest_arg32(3), py = guest_arg32(4), pz = guest_arg32(5);
    world_point_to_screen(x, y, z);
    guest_st32(px, guest_ld32(GFX_PROJECT_RESULT));
    guest_st32(py, guest_ld32(GFX_PROJECT_RESULT + 4));
    guest_st32(pz, guest_ld32(GFX_PROJECT_RESULT + 8));
}

GUEST_FUNCTION(gfx_world_to_screen_xy)
{
    const guest_addr p = guest_arg32(0), out = guest_arg32(1);
    world_point_to_screen(guest_ld32(p), guest_ld32(p + 4), guest_ld32(p + 8));
    guest_st32(out, guest_ld32(GFX_PROJECT_RESULT));
    guest_st32(out + 4, guest_ld32(GFX_PROJECT_RESULT + 4));
}

GUEST_MODULE_LIST(title_gfx_camera_functions, "title/gfx/camera_xform", TITLE_GFX_CAMERA_FUNCTIONS);
GUEST_MODULE_LIST(title_gfx_camera_xform_planned_functions, "title/gfx/camera_xform",
                  TITLE_GFX_CAMERA_PLANNED_FUNCTIONS);
