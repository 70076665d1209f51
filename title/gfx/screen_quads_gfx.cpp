#include "title/gfx/screen_quads_gfx.h"

#include <bit>

#include "runtime/core/insn_helpers.h"
#include "title/core/guest_locals.h"
#include "title/gfx/camera_xform.h"
#include "title/gfx/gfx_setup.h"
#include "title/gfx/screen_draw.h"
#include "title/gfx/vec_kernels.h"
#include "title/sdk/sdk_plan.h"

namespace {

enum : uint32_t {
    STATE_WORLD = 25,
    STATE_13 = 13,
    STATE_93 = 93,
    STATE_OPAQUE_COLOUR = 102,
};

// One triangle of corners a, b, c of the quad at depth d.
void triangle(guest_addr t, guest_addr q, const int corners[3], uint32_t d)
{
    for (int v = 0; v < 3; v++) {
        const guest_addr c = q + QUAD_CORNER_BYTES * (uint32_t)corners[v];
        guest_st32(t + 16 * v + 0, guest_ld32(c + QUAD_X));
        guest_st32(t + 16 * v + 4, guest_ld32(c + QUAD_Y));
        guest_st32(t + 16 * v + 8, d);
        guest_stf32(t + 16 * v + 12, 1.0f);
        guest_st32(t + SCREEN_TRIANGLE_COLOURS + 4 * v, guest_ld32(c + QUAD_COLOUR));
    }
}

uint32_t channel(float v)
{
    guest_fpush(x87_round_to_float((double)v * guest_ldf32(GFX_CHANNEL_SCALE)));
    return guest_call(gfn::guest_crt_ftol, GUEST_CONV_REGISTER, {}) & 0xFF;
}

} // namespace

GUEST_FUNCTION(gfx_quad_draw)
{
    const guest_addr q = guest_arg32(1);
    GuestLocals locals(64 + 16 + 16 + 2 * SCREEN_TRIANGLE_BYTES);
    const guest_addr world = locals.at(0), point = locals.at(64), screen = locals.at(80);
    const guest_addr first = locals.at(96), second = first + SCREEN_TRIANGLE_BYTES;
    gfx_kernel_identity(world);
    guest_call_cdecl(gfn::gfx_render_state_set, {STATE_WORLD, world});
    // The depth of the point straight ahead at corner 0's distance.
    guest_stf32(point, 0.0f);
    guest_stf32(point + 4, 0.0f);
    guest_st32(point + 8, guest_ld32(q + QUAD_Z) ^ 0x80000000u);
    guest_st32(screen + 8, 0);
    guest_call_cdecl(gfx_point_to_screen, {screen, point});
    const uint32_t d = guest_ld32(screen + 8);
    static const int FIRST[3] = {0, 1, 2}, SECOND[3] = {1, 2, 3};
    triangle(first, q, FIRST, d);
    triangle(second, q, SECOND, d);
    guest_call_cdecl(gfn::gfx_render_state_set, {STATE_13, 0});
    guest_call_cdecl(gfn::gfx_render_state_set, {STATE_93, 50});
    guest_call_cdecl(gfx_vertices_draw_a, {first});
    guest_call_cdecl(gfx_vertices_draw_a, {second});
}

GUEST_FUNCTION(gfx_rect_draw)
{
    const float x = guest_argf32(0), y = guest_argf32(1);
    const uint32_t z = guest_arg32(2);
    float w = guest_argf32(3), h = guest_argf32(4);
    const uint32_t tl = guest_arg32(5), tr = guest_arg32(6), bl = guest_arg32(7), br = guest_arg32(8);
    const float min_size = guest_ldf32(GFX_QUAD_MIN_SIZE);
    // A NaN compares unordered and stays.
    if (w < min_size)
        w = 1.0f;
    if (h < min_size)
        h = 1.0f;
    const float x2 = (float)x87_round_to_float((double)x + w), y2 = (float)x87_round_to_float((double)y + h);
    GuestLocals locals(QUAD_RECORD_BYTES);
    const guest_addr q = locals.at(0);
    const struct {
        float x, y;
        uint32_t colour;
    } corners[4] = {{x, y, tl}, {x, y2, bl}, {x2, y, tr}, {x2, y2, br}};
    for (uint32_t k = 0; k < 4; k++) {
        const guest_addr c = q + QUAD_CORNER_BYTES * k;
        guest_stf32(c + QUAD_X, corners[k].x);
        guest_stf32(c + QUAD_Y, corners[k].y);
        if (k < 3)
            guest_st32(c + QUAD_Z, z); // corner 3's z is never read
        guest_st32(c + QUAD_COLOUR, corners[k].colour);
    }
    guest_call_cdecl(gfx_quad_draw, {4, q});
}

GUEST_FUNCTION(gfx_colour_state_set_rgb)
{
    const float r = guest_argf32(0), g = guest_argf32(1), b = guest_argf32(2);
    const uint32_t r8 = channel(r), g8 = channel(g), b8 = channel(b);
    guest_call_cdecl(gfn::gfx_render_state_set, {STATE_OPAQUE_COLOUR, 0xFF000000u | r8 << 16 | g8 << 8 | b8});
}

GUEST_FUNCTION(gfx_present_default) { guest_cpu()->eax = guest_call_cdecl(gfx_present, {0}); }

GUEST_MODULE_LIST(title_gfx_screen_quad_functions, "title/gfx/screen_quads_gfx", TITLE_GFX_SCREEN_QUAD_FUNCTIONS);
GUEST_MODULE_LIST(title_gfx_screen_quads_gfx_planned_functions, "title/gfx/screen_quads_gfx",
                  TITLE_GFX_SCREEN_QUAD_PLANNED_FUNCTIONS);
