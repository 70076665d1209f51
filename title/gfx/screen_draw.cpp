#include "title/gfx/screen_draw.h"

#include <bit>

#include "runtime/core/insn_helpers.h"
#include "title/core/guest_locals.h"
#include "title/gfx/render_states.h"
#include "title/gfx/vec_kernels.h"
#include "title/sdk/sdk_plan.h"

namespace {

enum : uint32_t {
    FVF_XYZRHW_DIFFUSE = 0x44,
    FVF_XYZRHW_DIFFUSE_TEX1 = 0x144,
    PRIMITIVE_TRIANGLE_LIST = 5,
    PRIMITIVE_TRIANGLE_STRIP = 6,
    OP_DISABLE = 1,
    OP_MODULATE = 4,
    VERTEX_REG_DIFFUSE = 3,
    VERTEX_REG_TEX0 = 9,
    VERTEX_REG_SUBMIT = 0xFFFFFFFF,
};

// The triangle forms: where the colours and texture coordinates lie.
enum TriForm {
    TRI_COLOUR,
    TRI_TEX_FLAT,
    TRI_TEX
};

// z' = (z + K2) x H, the depth map of every screen vertex.
float depth_of(float z)
{
    const double k2 = guest_ldf32(GFX_KERNEL_K2), h = guest_ldf32(GFX_SCREEN_SHIFT);
    return (float)x87_round_to_float(x87_round_to_float((double)z + k2) * h);
}

void begin(uint32_t textured)
{
    const uint32_t w1 = guest_ld32(D3DLIB_RS_W1);
    guest_st32(GFX_BRACKET_W1, w1);
    if (w1 == 1) {
        guest_st32(GFX_BRACKET_W1_CHANGED, 1);
        gfx_dirty_set(0x1200);
        guest_st32(D3DLIB_RS_W1, 0);
    } else {
        guest_st32(GFX_BRACKET_W1_CHANGED, 0);
    }
    gfx_dirty_set(0x2000);
    const uint32_t w2 = guest_ld32(GFX_BRACKET_W2_VALUE);
    guest_st32(D3DLIB_RS_W2, w2);
    if (w2 == 1) {
        guest_st32(GFX_BRACKET_W2_CHANGED, 1);
        gfx_dirty_set(0x2000);
        guest_st32(D3DLIB_RS_W2, 0);
    } else {
        guest_st32(GFX_BRACKET_W2_CHANGED, 0);
    }
    if (textured & 1) {
        gfx_dirty_set(0x800);
        guest_st32(D3DLIB_STAGE_COLOR_OP, OP_MODULATE);
        guest_st32(D3DLIB_STAGE_ALPHA_OP, OP_MODULATE);
        guest_st32(GFX_BRACKET_OPS_CHANGED, 0);
    } else {
        guest_call_stdcall(gfn::sdk_d3d_set_texture, {0, 0});
        guest_st32(GFX_BRACKET_COLOR_OP, guest_ld32(D3DLIB_STAGE_COLOR_OP));
        guest_st32(GFX_BRACKET_ALPHA_OP, guest_ld32(D3DLIB_STAGE_ALPHA_OP));
        gfx_dirty_set(0x800);
        guest_st32(D3DLIB_STAGE_COLOR_OP, OP_DISABLE);
        guest_st32(D3DLIB_STAGE_ALPHA_OP, OP_DISABLE);
        guest_st32(GFX_BRACKET_OPS_CHANGED, 1);
    }
    const uint32_t cull = guest_ld32(D3DLIB_CULL_MODE);
    guest_st32(GFX_BRACKET_CULL, cull);
    guest_st32(GFX_BRACKET_CULL_CHANGED, cull != 0);
    if (cull != 0)
        guest_call_stdcall(gfn::sdk_d3d_set_render_state_cull, {0});
    guest_call_stdcall(gfn::sdk_d3d_flush_transforms, {0});
}

void end()
{
    if (guest_ld32(GFX_BRACKET_W1_CHANGED) != 0) {
        guest_lock_or32(D3DLIB_DIRTY, 0x1200);
        guest_st32(D3DLIB_RS_W1, guest_ld32(GFX_BRACKET_W1));
    }
    if (guest_ld32(GFX_BRACKET_W2_CHANGED) != 0) {
        gfx_dirty_set(0x2000);
        guest_st32(D3DLIB_RS_W2, guest_ld32(GFX_BRACKET_W2_VALUE));
    }
    if (guest_ld32(GFX_BRACKET_CULL_CHANGED) != 0)
        guest_call_stdcall(gfn::sdk_d3d_set_render_state_cull, {guest_ld32(GFX_BRACKET_CULL)});
    if (guest_ld32(GFX_BRACKET_OPS_CHANGED) != 0) {
        guest_st32(D3DLIB_STAGE_COLOR_OP, guest_ld32(GFX_BRACKET_COLOR_OP));
        guest_lock_or32(D3DLIB_DIRTY, 0x800);
        guest_st32(D3DLIB_STAGE_ALPHA_OP, guest_ld32(GFX_BRACKET_ALPHA_OP));
    }
}

void tri_emit(guest_addr t, TriForm form)
{
    if (guest_ld32(GFX_DEVICE) == 0)
        return;
    const bool textured = form != TRI_COLOUR;
    const uint32_t stride = textured ? 28 : 20;
    GuestLocals locals(3 * 28);
    const guest_addr v = locals.at(0);
    for (uint32_t i = 0; i < 3; i++) {
        const guest_addr src = t + 16 * i, dst = v + stride * i;
        guest_st32(dst, guest_ld32(src));
        guest_st32(dst + 4, guest_ld32(src + 4));
        guest_stf32(dst + 8, depth_of(guest_ldf32(src + 8)));
        guest_st32(dst + 12, guest_ld32(src + 12));
        const uint32_t colour_word = form == TRI_TEX_FLAT ? 12 : 12 + i;
        guest_st32(dst + 16, guest_ld32(t + 4 * colour_word));
        if (textured) {
            const uint32_t uv = (form == TRI_TEX_FLAT ? 13 : 15) + 2 * i;
            guest_st32(dst + 20, guest_ld32(t + 4 * uv));
            guest_st32(dst + 24, guest_ld32(t + 4 * uv + 4));
        }
    }
    guest_call_stdcall(gfn::sdk_d3d_set_vertex_shader, {textured ? FVF_XYZRHW_DIFFUSE_TEX1 : FVF_XYZRHW_DIFFUSE});
    guest_call_stdcall(gfn::sdk_d3d_draw_vertices_up, {PRIMITIVE_TRIANGLE_LIST, 3, v, stride});
}

void rect_emit(guest_addr r)
{
    if (guest_ld32(GFX_DEVICE) == 0)
        return;
    const double h = guest_ldf32(GFX_SCREEN_SHIFT);
    guest_call_stdcall(gfn::sdk_d3d_set_vertex_shader, {FVF_XYZRHW_DIFFUSE_TEX1});
    guest_call_stdcall(gfn::sdk_d3d_begin, {PRIMITIVE_TRIANGLE_STRIP});
    guest_call_stdcall(gfn::sdk_d3d_set_vertex_data_color, {VERTEX_REG_DIFFUSE, guest_ld32(r + RECT_COLOUR)});
    const uint32_t z = std::bit_cast<uint32_t>(depth_of(guest_ldf32(r + RECT_Z)));
    static const struct {
        uint32_t x, y, u, v;
    } CORNERS[4] = {
        {RECT_LEFT, RECT_TOP, RECT_U_LEFT, RECT_V_TOP},
        {RECT_RIGHT, RECT_TOP, RECT_U_RIGHT, RECT_V_TOP},
        {RECT_LEFT, RECT_BOTTOM, RECT_U_LEFT, RECT_V_BOTTOM},
        {RECT_RIGHT, RECT_BOTTOM, RECT_U_RIGHT, RECT_V_BOTTOM},
    };
    for (const auto& c : CORNERS) {
        guest_call_stdcall(gfn::sdk_d3d_set_vertex_data_2f,
                           {VERTEX_REG_TEX0, guest_ld32(r + c.u), guest_ld32(r + c.v)});
        const float x = (float)x87_round_to_float(guest_ldf32(r + c.x) - h);
        const float y = (float)x87_round_to_float(guest_ldf32(r + c.y) - h);
        guest_call_stdcall(gfn::sdk_d3d_set_vertex_data_4f, {VERTEX_REG_SUBMIT, std::bit_cast<uint32_t>(x),
                                                             std::bit_cast<uint32_t>(y), z, guest_ld32(r + RECT_RHW)});
    }
    guest_call_stdcall(gfn::sdk_d3d_end);
}

// One primitive inside the bracket; the emitter's eax survives the end step.
void draw(uint32_t textured, void (*emit)(guest_addr, TriForm), guest_addr p, TriForm form)
{
    begin(textured);
    guest_cpu()->eax = 0;
    emit(p, form);
    const uint32_t eax = guest_cpu()->eax;
    end();
    guest_cpu()->eax = eax;
}

void rect_as_form(guest_addr r, TriForm) { rect_emit(r); }

} // namespace

GUEST_FUNCTION(gfx_screen_draw_begin) { begin(guest_arg32(0) & 0xFF); }
GUEST_FUNCTION(gfx_screen_draw_end) { end(); }
GUEST_FUNCTION(gfx_tri_emit_colour) { tri_emit(guest_arg32(0), TRI_COLOUR); }
GUEST_FUNCTION(gfx_tri_emit_tex_flat) { tri_emit(guest_arg32(0), TRI_TEX_FLAT); }
GUEST_FUNCTION(gfx_tri_emit_tex) { tri_emit(guest_arg32(0), TRI_TEX); }
GUEST_FUNCTION(gfx_rect_emit_strip) { rect_emit(guest_arg32(0)); }

GUEST_FUNCTION(gfx_vertices_draw_a) { draw(0, tri_emit, guest_arg32(0), TRI_COLOUR); }
GUEST_FUNCTION(gfx_vertices_draw_b) { draw(1, tri_emit, guest_arg32(0), TRI_TEX_FLAT); }
GUEST_FUNCTION(gfx_vertices_draw_c) { draw(1, tri_emit, guest_arg32(0), TRI_TEX); }
GUEST_FUNCTION(gfx_vertices_draw_d) { draw(1, rect_as_form, guest_arg32(0), TRI_TEX); }

GUEST_MODULE_LIST(title_gfx_screen_draw_functions, "title/gfx/screen_draw", TITLE_GFX_SCREEN_DRAW_FUNCTIONS);
GUEST_MODULE_LIST(title_gfx_screen_draw_planned_functions, "title/gfx/screen_draw",
                  TITLE_GFX_SCREEN_DRAW_PLANNED_FUNCTIONS);
