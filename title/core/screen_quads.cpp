#include "title/core/screen_quads.h"

#include "title/core/callees.h"
#include "title/core/draw_common.h"
#include "title/core/x87_math.h"
#include "title/game/entries/camera.h"
#include "title/gfx/pixels.h"

TITLE_CALLEE(tex_upload_unswizzle);
TITLE_CALLEE(tex_upload_swizzle);
TITLE_CALLEE(tex_width_get);
TITLE_CALLEE(tex_height_get);
TITLE_CALLEE(gfx_view_projection_set);

namespace {

std::atomic<bool> s_unregistered_reported{false};

// Multiply, truncate, multiply: the texture-coordinate grid of the title.
float quantised(double v)
{
    return title_x87_to_f32((double)title_x87_trunc32(v * guest_ldf32(QUAD_UV_IN)) * guest_ldf32(QUAD_UV_OUT));
}

// World transform identity, then the depth of (0, 0, -z) through the view.
float quad_depth(float z)
{
    GuestLocals locals(MATRIX_BYTES + 16 + 16);
    const guest_addr m = locals.at(0);
    const guest_addr point = locals.at(MATRIX_BYTES);
    const guest_addr out = locals.at(MATRIX_BYTES + 16);
    guest_call_cdecl(gfn::gfx_matrix_identity_fwd, {m});
    render_state_set(DRAW_RS_WORLD, m);
    guest_stf32(point, 0.0f);
    guest_stf32(point + 4, 0.0f);
    guest_stf32(point + 8, -z);
    title_callee_call(callee_gfx_view_projection_set, GUEST_CONV_CDECL, {out, point});
    return guest_ldf32(out + 8);
}

void corners_draw(const float xy[4], float z, uint32_t colour, const float uv[4])
{
    GuestLocals locals(4 * QUAD_CORNERS_WORDS);
    const guest_addr b = locals.at(0);
    const float head[8] = {xy[0], xy[1], z, 1.0f, xy[2], xy[3], z, 1.0f};
    for (int i = 0; i < 8; i++)
        guest_stf32(b + 4 * i, head[i]);
    guest_st32(b + 0x20, colour);
    for (int i = 0; i < 4; i++)
        guest_stf32(b + 0x24 + 4 * i, uv[i]);
    guest_call_cdecl(gfn::gfx_vertices_draw_d, {b});
}

} // namespace

bool image_texture_handle(uint32_t image, uint32_t* handle)
{
    const int8_t slot = image < IMAGE_INDEX_LIMIT ? (int8_t)guest_ld8(IMAGE_SLOTS + image) : -1;
    if (slot < 0) {
        draw_report_once(s_unregistered_reported, "quad of an image that is not registered: not drawn", image);
        return false;
    }
    *handle = guest_ld32(TEXTURE_HANDLES + 4 * (uint32_t)slot);
    return true;
}

GUEST_FUNCTION(object_texture_draw)
{
    const guest_addr r = guest_arg32(0);
    const uint32_t centred = guest_arg32(1);
    guest_cpu()->eax = 0;
    const uint32_t image = guest_ld32(r + QUAD_RECORD_IMAGE);
    uint32_t handle;
    if (!image_texture_handle(image, &handle))
        return;
    const uint32_t id = handle & 0xFFFF;
    {
        GuestLocals scratch(QUAD_SCRATCH_BYTES);
        tex_mem_fill(scratch.at(0), 0, QUAD_SCRATCH_BYTES);
        if (image == IMAGE_SWIZZLED_COPY) {
            title_callee_call(callee_tex_upload_unswizzle, GUEST_CONV_CDECL, {0, id, scratch.at(0), 3});
            title_callee_call(callee_tex_upload_swizzle, GUEST_CONV_CDECL, {id});
        }
    }
    const int32_t width = (int32_t)title_callee_call(callee_tex_width_get, GUEST_CONV_CDECL, {id});
    const int32_t height = (int32_t)title_callee_call(callee_tex_height_get, GUEST_CONV_CDECL, {id});
    const float z = quad_depth(guest_ldf32(r + QUAD_RECORD_Z));
    render_state_set(DRAW_RS_TEXTURE, handle);
    render_state_set(DRAW_RS_99, 0x20000);

    const double x = guest_ldf32(r + QUAD_RECORD_X), y = guest_ldf32(r + QUAD_RECORD_Y);
    const double w = guest_ldf32(r + QUAD_RECORD_SCALE_X) * (double)width;
    const double h = guest_ldf32(r + QUAD_RECORD_SCALE_Y) * (double)height;
    float xy[4];
    if (centred != 0) {
        const double hw = w * guest_ldf32(QUAD_HALF), hh = h * guest_ldf32(QUAD_HALF);
        const double cx = guest_ldf32(QUAD_CENTRE_X), cy = guest_ldf32(QUAD_CENTRE_Y);
        xy[0] = title_x87_to_f32((x + cx) - hw);
        xy[2] = title_x87_to_f32((x + hw) + cx);
        xy[1] = title_x87_to_f32((y + cy) - hh);
        xy[3] = title_x87_to_f32((y + hh) + cy);
    } else {
        xy[0] = (float)x;
        xy[2] = title_x87_to_f32(x + w);
        xy[1] = (float)y;
        xy[3] = title_x87_to_f32(y + h);
    }
    float uv[4];
    for (int i = 0; i < 4; i++)
        uv[i] = guest_ldf32(r + QUAD_RECORD_UV + 4 * i);
    if (guest_ld8(game_state() + GS_STEP) != STEP_UNQUANTISED) {
        uv[2] = quantised(uv[2]);
        uv[3] = quantised(uv[3]);
    }
    corners_draw(xy, z, 0xFFFFFFFF, uv);
    render_state_set(DRAW_RS_99, 0);
    guest_cpu()->eax = 0;
}

void quad_texture_draw(guest_addr q, uint32_t image)
{
    uint32_t handle;
    if (!image_texture_handle(image, &handle))
        return;
    const float z = quad_depth(guest_ldf32(q + 0x08));
    render_state_set(DRAW_RS_98, 0x10000);
    render_state_set(DRAW_RS_99, 0x20000);
    render_state_set(DRAW_RS_TEXTURE, handle);
    const double base = guest_ldf32(QUAD_V_BASE);
    const float xy[4] = {guest_ldf32(q + 0x00), guest_ldf32(q + 0x04), guest_ldf32(q + 0x54), guest_ldf32(q + 0x58)};
    const float uv[4] = {guest_ldf32(q + 0x0C), title_x87_to_f32(base - guest_ldf32(q + 0x10)),
                         quantised(guest_ldf32(q + 0x60)), quantised(title_x87_to_f32(base - guest_ldf32(q + 0x64)))};
    corners_draw(xy, z, guest_ld32(q + 0x14), uv);
    render_state_set(DRAW_RS_98, 0);
    render_state_set(DRAW_RS_99, 0);
}

void screen_overlay_quad_draw()
{
    if (guest_ld8(FADE_HOLD) != 0)
        return;
    const uint32_t colour = guest_ld32(FADE_COLOUR_WORD);
    for (uint32_t v = 0; v < 4; v++)
        guest_st32(FADE_TEMPLATE + FADE_VERTEX_SIZE * v + 12, colour);
    guest_call_cdecl(gfn::camera_apply_view_alt2);
    GuestLocals locals(4 * FADE_VERTEX_SIZE);
    const guest_addr quad = locals.at(0);
    guest_copy(quad, FADE_TEMPLATE, 4 * FADE_VERTEX_SIZE);
    const float ox = guest_ldf32(SCREEN_OFFSET_X_ADDR), oy = guest_ldf32(SCREEN_OFFSET_Y_ADDR);
    const float threshold = guest_ldf32(QUAD_OFFSET_THRESHOLD);
    // Ordered comparisons: an offset equal to the threshold, or NaN, moves nothing.
    auto shift = [&](uint32_t vertex, uint32_t field, float by) {
        const guest_addr a = quad + FADE_VERTEX_SIZE * vertex + field;
        guest_stf32(a, title_x87_to_f32((double)guest_ldf32(a) - by));
    };
    if (ox > threshold) {
        shift(0, 0, ox);
        shift(1, 0, ox);
    }
    if (ox < threshold) {
        shift(2, 0, ox);
        shift(3, 0, ox);
    }
    if (oy > threshold) {
        shift(0, 4, oy);
        shift(2, 4, oy);
    }
    if (oy < threshold) {
        shift(1, 4, oy);
        shift(3, 4, oy);
    }
    guest_call_cdecl(gfn::gfx_quad_draw, {4, quad});
}

GUEST_MODULE_LIST(title_core_screen_quad_functions, "title/core/screen_quads", TITLE_SCREEN_QUAD_FUNCTIONS);
