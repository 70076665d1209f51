// End of frame: the off-screen target is copied to the back buffer with one
// screen-sized textured strip, the library's state is brought back in line
// with the title's packed words, and after the vertical blank and the swap
// the off-screen target is selected and cleared for the next frame.
#include <bit>

#include "title/core/guest_locals.h"
#include "title/gfx/gfx_setup.h"
#include "title/gfx/render_states.h"
#include "title/gfx/state_values.h"
#include "title/sdk/sdk_plan.h"
#include "title/sound/entries/sound.h"

namespace {

enum : uint32_t {
    VIEWPORT_BYTES = 24,
    QUAD_VERTEX_FLOATS = 6, // x, y, z, 1/w, u, v
    QUAD_BYTES = 4 * QUAD_VERTEX_FLOATS * 4,
    PRIMITIVE_TRIANGLE_STRIP = 6,
    VERTEX_FORMAT_XYZRHW_TEX1 = 0x104,
};

// Texture coordinates in texels: the target's format is linear.
const float QUAD[4][QUAD_VERTEX_FLOATS] = {
    {0, 0, 0, 1, 0, 0},
    {640, 0, 0, 1, 639, 0},
    {0, 480, 0, 1, 0, 479},
    {640, 480, 0, 1, 639, 479},
};

void copy_stage_state()
{
    gfx_dirty_set(0x801);
    guest_st32(D3DLIB_STAGE_ADDRESS_U, 3); // clamp
    guest_st32(D3DLIB_STAGE_ADDRESS_V, 3);
    guest_st32(D3DLIB_STAGE_COLOR_OP, 2); // select argument 1
    guest_st32(D3DLIB_STAGE_COLOR_ARG1, 2);
    guest_st32(D3DLIB_STAGE_COLOR_ARG2, 1);
    guest_st32(D3DLIB_STAGE_ALPHA_OP, 2);
    guest_st32(D3DLIB_STAGE_ALPHA_ARG1, 2);
    guest_st32(D3DLIB_STAGE_ALPHA_ARG2, 1);
    guest_st32(D3DLIB_STAGE_MIN_FILTER, 1); // point
    guest_st32(D3DLIB_STAGE_MAG_FILTER, 1);
    guest_st32(D3DLIB_STAGE_MIP_FILTER, 0);
    // The copy replaces the back buffer: add, one, zero.
    gfx_push_method(D3DLIB_M_BLEND_OP, 0x8006);
    guest_st32(D3DLIB_RS_BLEND_OP, 0x8006);
    gfx_push_method(D3DLIB_M_SRC_BLEND, 1);
    guest_st32(D3DLIB_RS_SRC_BLEND, 1);
    gfx_push_method(D3DLIB_M_DST_BLEND, 0);
    guest_st32(D3DLIB_RS_DST_BLEND, 0);
}

} // namespace

GUEST_FUNCTION(gfx_present)
{
    GuestLocals locals(VIEWPORT_BYTES * 2 + QUAD_BYTES);
    const guest_addr saved = locals.at(0), full = locals.at(VIEWPORT_BYTES), quad = locals.at(2 * VIEWPORT_BYTES);
    const guest_addr offscreen = guest_ld32(GFX_OFFSCREEN_TEXTURE);
    const guest_addr depth = guest_ld32(GFX_DEPTH_SURFACE);

    guest_call_stdcall(gfn::sdk_d3d_get_viewport, {saved});
    const uint32_t viewport[6] = {0, 0, GFX_SCREEN_WIDTH, GFX_SCREEN_HEIGHT, 0, std::bit_cast<uint32_t>(1.0f)};
    for (uint32_t i = 0; i < 6; i++)
        guest_st32(full + 4 * i, viewport[i]);
    guest_call_stdcall(gfn::sdk_d3d_set_viewport, {full});

    // Every raster field to its zero value for the copy.
    guest_call_cdecl(gfx_raster_word_apply, {guest_ld32(GFX_RASTER_APPLIED), 0});
    guest_st32(GFX_RASTER_APPLIED, 0);

    guest_call_stdcall(gfn::sdk_d3d_set_target_surfaces, {guest_ld32(GFX_BACK_BUFFER), depth});
    guest_call_stdcall(gfn::sdk_d3d_clear, {0, 0, GFX_CLEAR_ALL, 0, std::bit_cast<uint32_t>(1.0f), 0});
    guest_call_stdcall(gfn::sdk_d3d_set_texture, {0, offscreen});
    copy_stage_state();
    for (uint32_t v = 0; v < 4; v++)
        for (uint32_t i = 0; i < QUAD_VERTEX_FLOATS; i++)
            guest_stf32(quad + 4 * (QUAD_VERTEX_FLOATS * v + i), QUAD[v][i]);
    guest_call_stdcall(gfn::sdk_d3d_set_pixel_shader, {0});
    guest_call_stdcall(gfn::sdk_d3d_set_vertex_shader, {VERTEX_FORMAT_XYZRHW_TEX1});
    guest_call_stdcall(gfn::sdk_d3d_draw_vertices_up, {PRIMITIVE_TRIANGLE_STRIP, 4, quad, QUAD_VERTEX_FLOATS * 4});
    guest_call_stdcall(gfn::sdk_d3d_set_texture, {0, 0});

    // The desired raster word, then every field of it once more, so the
    // library's state agrees with it whatever the copy changed.
    const uint32_t a = guest_ld32(GFX_RASTER_WORD);
    guest_call_cdecl(gfx_raster_word_apply, {guest_ld32(GFX_RASTER_APPLIED) ^ a, a});
    guest_st32(GFX_RASTER_APPLIED, a);
    guest_call_cdecl(gfx_raster_word_apply, {0xFFFFFFFF, a});
    // Every blend field: all bits count as changed.
    const uint32_t b = guest_ld32(GFX_BLEND_APPLIED);
    guest_call_cdecl(gfx_blend_word_apply, {~b, b});

    guest_call_stdcall(gfn::sdk_d3d_block_until_vertical_blank);
    guest_call_stdcall(gfn::sdk_d3d_swap_buffers, {0});
    const uint32_t s = guest_call_stdcall(gfn::sdk_d3d_get_surface, {offscreen, 0});
    guest_call_stdcall(gfn::sdk_d3d_set_target_surfaces, {s, depth});
    guest_call_stdcall(gfn::sdk_d3d_resource_release, {s});
    guest_call_stdcall(gfn::sdk_d3d_clear,
                       {0, 0, GFX_CLEAR_ALL, guest_ld32(GFX_CLEAR_COLOUR), std::bit_cast<uint32_t>(1.0f), 0});
    guest_call_stdcall(gfn::sdk_d3d_set_viewport, {saved});
    guest_call_cdecl(gfn::sound_frame_tick);
    guest_cpu()->eax = 1;
}
