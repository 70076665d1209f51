#include "title/core/display_transform.h"

#include <bit>
#include <cstring>

#include "runtime/core/title_hooks.h"
#include "title/core/callees.h"
#include "title/core/entries/unassigned.h"
#include "title/core/guest_locals.h"
#include "title/core/x87_math.h"
#include "title/game/entries/stages.h"
#include "title/sdk/sdk_plan.h"

TITLE_CALLEE(gfx_view_projection_set);
TITLE_CALLEE(gfx_matrix_clear);
TITLE_CALLEE(sprite_draw_cell);

namespace {

double r(double x) { return title_x87_round(x); }
uint32_t bits(double v) { return std::bit_cast<uint32_t>(title_x87_to_f32(v)); }

enum : uint32_t {
    MATRIX_BYTES = 64,
    LOCAL_MATRIX = 0,
    LOCAL_POINT = 64, // 3 f32
    LOCAL_OUT = 80,   // 4 f32
    LOCAL_BYTES = 96,
};

// The title runtime's rounding routine: a double in, a double out on the x87
// stack.
double crt_math(double x)
{
    uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    guest_call_cdecl(gfn::guest_crt_math_c, {(uint32_t)b, (uint32_t)(b >> 32)});
    return guest_fpop();
}

double angle_fn(GuestEntry fn, uint32_t angle)
{
    guest_call_cdecl(fn, {angle});
    return guest_fpop();
}

} // namespace

GUEST_FUNCTION(object_draw_transform)
{
    const guest_addr obj = guest_arg32(0);
    hook_object_trace();
    guest_cpu()->eax = 0;
    const uint32_t cell = guest_ld32(obj + DS_CELL);
    if (cell == CELL_NONE)
        return;

    GuestLocals local(LOCAL_BYTES);
    const guest_addr m = local.at(LOCAL_MATRIX);
    guest_call_cdecl(gfn::gfx_matrix_identity_fwd, {m});
    guest_call_cdecl(gfn::gfx_render_state_set, {RENDER_STATE_WORLD, m});

    // The depth through the current transforms.
    const guest_addr point = local.at(LOCAL_POINT), out = local.at(LOCAL_OUT);
    guest_stf32(point, 0.0f);
    guest_stf32(point + 4, 0.0f);
    guest_stf32(point + 8, -guest_ldf32(obj + DS_DEPTH));
    title_callee_call(callee_gfx_view_projection_set, GUEST_CONV_CDECL, {out, point});
    guest_stf32(obj + DS_DEPTH, guest_ldf32(out + 8));

    const double k0 = guest_ldf32(DISPLAY_OPACITY_SCALE);
    double alpha = r(guest_ldf32(obj + DS_OPACITY) * k0);
    if (alpha > k0)
        alpha = 255.0;

    const int16_t x0 = title_x87_trunc16(crt_math(guest_ldf32(obj + DS_X)));
    const int16_t y0 = title_x87_trunc16(crt_math(guest_ldf32(obj + DS_Y)));
    const bool mirror = guest_ld32(obj + DS_MIRROR) != 0;
    const uint32_t angle = guest_ld32(obj + DS_ANGLE);
    const double scale_x = guest_ldf32(obj + DS_SCALE_X), scale_y = guest_ldf32(obj + DS_SCALE_Y);
    double x = x0, y = y0;
    if (angle != 0) {
        const double b =
            mirror ? -(double)(int16_t)guest_ld16(obj + DS_ANCHOR_X) : (int16_t)guest_ld16(obj + DS_ANCHOR_X);
        const double p = (int16_t)guest_ld16(obj + DS_ANCHOR_Y);
        const uint32_t a = mirror ? 0u - angle : angle;
        const double c = angle_fn(gfn::gfx_angle_cos, a);
        const double s = angle_fn(gfn::gfx_angle_sin, a);
        const double ox = title_x87_trunc16(r(-b * scale_x));
        const double oy = title_x87_trunc16(r(-p * scale_y));
        x = r(r(x0 + r(b * scale_x)) + r(r(ox * c) + r(oy * s)));
        y = r(r(r(y0 + r(p * scale_y)) - r(ox * s)) + r(oy * c));
    }
    const double depth = guest_ldf32(obj + DS_DEPTH);
    title_callee_call(callee_gfx_matrix_clear, GUEST_CONV_CDECL, {m, bits(x), bits(y), bits(depth)});
    guest_call_cdecl(gfn::gfx_matrix_scale, {m, bits(scale_x), bits(scale_y), bits(1.0)});
    if (mirror)
        guest_call_cdecl(gfn::gfx_matrix_rotation_fwd_b, {m, bits(3.1415927f)});
    if (angle != 0) {
        const double theta = r((angle & 0xFFFF) * guest_ldf64(DISPLAY_ANGLE_RADIANS));
        guest_call_cdecl(gfn::gfx_matrix_rotation_fwd_a, {m, bits(mirror ? theta : -theta)});
    }
    guest_call_cdecl(gfn::gfx_render_state_set, {RENDER_STATE_WORLD, m});

    const uint32_t number = (cell & CELL_SMALL_SHEET) ? cell & 0x1FF : cell & 0x7FFF;
    const uint32_t slot =
        guest_ld8(obj + DS_USE_SLOT) == 1 ? (uint32_t)(int32_t)(int16_t)guest_ld16(obj + DS_FIRST_SLOT) : 0;
    const uint32_t colour = (uint32_t)(uint8_t)title_x87_trunc32(alpha) << 24 | 0xFFFFFF;
    title_callee_call(callee_sprite_draw_cell, GUEST_CONV_CDECL,
                      {SPRITE_SHEETS + SPRITE_SHEET_SIZE * guest_ld8(obj + DS_SHEET), number, slot, colour});
    guest_cpu()->eax = DISPLAY_DRAWN;
}

GUEST_MODULE_LIST(title_core_display_transform_functions, "title/core/display_transform",
                  TITLE_DISPLAY_TRANSFORM_FUNCTIONS);
