#include "title/gfx/state_values.h"

#include "runtime/core/insn_helpers.h"
#include "title/core/guest_locals.h"
#include "title/gfx/render_states.h"
#include "title/gfx/vec_kernels.h"
#include "title/sdk/sdk_plan.h"

guest_addr gfx_texture_object(uint32_t n)
{
    if (n < 1 || n > GFX_TEXTURE_LAST)
        return 0;
    return guest_ld32(GFX_TEXTURE_OBJECTS + GFX_TEXTURE_RECORD_BYTES * n);
}

namespace {

void copy_words(guest_addr dst, guest_addr src, uint32_t n)
{
    for (uint32_t i = 0; i < n; i++)
        guest_st32(dst + 4 * i, guest_ld32(src + 4 * i));
}

void stage_binding(uint32_t k, uint32_t value)
{
    guest_st32(GFX_STAGE_BINDINGS + 4 * k, value);
    const uint32_t n = value & 0xFFFF;
    if (const guest_addr t = gfx_texture_object(n)) {
        guest_st32(GFX_LAST_TEXTURE, n);
        guest_call_stdcall(gfn::sdk_d3d_set_texture, {k, t});
    }
    const uint32_t p = value >> 16;
    // Slot numbers past the 512 slots would read another record's words.
    if (p != 0 && p <= GFX_PALETTE_LAST)
        guest_call_stdcall(gfn::sdk_d3d_set_palette, {0, guest_ld32(GFX_PALETTE_OBJECTS + GFX_PALETTE_SLOT_BYTES * p)});
}

void stage_mode(uint32_t k, uint32_t value)
{
    guest_st32(GFX_STAGE_MODES + 4 * k, value);
    const uint32_t op = value == 1 ? 4 : value == 2 ? 7 : 1; // modulate, add, disable
    guest_st32(D3DLIB_STAGE_COLOR_OP + D3DLIB_STAGE_STRIDE * k, op);
    guest_st32(D3DLIB_STAGE_COLOR_ARG1 + D3DLIB_STAGE_STRIDE * k, 2); // texture
    guest_st32(D3DLIB_STAGE_COLOR_ARG2 + D3DLIB_STAGE_STRIDE * k, 1); // current
    gfx_dirty_set(0x800);
}

void viewport(guest_addr v)
{
    copy_words(GFX_VIEWPORT_RECORD, v, 6);
    const int32_t x = (int32_t)guest_ld32(v), y = (int32_t)guest_ld32(v + 4);
    const int32_t w = (int32_t)guest_ld32(v + 8), h = (int32_t)guest_ld32(v + 12);
    const float min_z = guest_ldf32(v + 16), max_z = guest_ldf32(v + 20);
    {
        GuestLocals locals(24);
        const guest_addr s = locals.at(0);
        copy_words(s, v, 6);
        if (y < 0)
            guest_st32(s + 4, 0); // the device takes no negative origin
        guest_call_stdcall(gfn::sdk_d3d_set_viewport, {s});
    }
    const double c = guest_ldf32(GFX_VIEWPORT_SCALE);
    const guest_addr m = GFX_VIEWPORT_MATRIX;
    gfx_kernel_identity(m);
    guest_stf32(m + 0, (float)((double)w * c));
    guest_stf32(m + 20, (float)(-(double)h * c));
    guest_stf32(m + 40, (float)((double)max_z - min_z));
    // Integer halves rounding toward zero; the sums in 64 bits, as floats.
    guest_stf32(m + 48, (float)((int64_t)x + w / 2));
    guest_stf32(m + 52, (float)((int64_t)y + h / 2));
    guest_st32(m + 56, guest_ld32(v + 16));
    guest_stf32(m + 60, 1.0f);
}

void render_target(uint32_t value)
{
    if (value == GFX_RENDER_TARGET_BACK_BUFFER) {
        guest_call_stdcall(gfn::sdk_d3d_set_target_surfaces, {guest_ld32(GFX_BACK_BUFFER), 0});
        return;
    }
    // Only a texture index that holds a texture can be a target.
    const guest_addr t = gfx_texture_object(value);
    if (t == 0)
        return;
    const uint32_t s = guest_call_stdcall(gfn::sdk_d3d_get_surface, {t, 0});
    guest_call_stdcall(gfn::sdk_d3d_set_target_surfaces, {s, 0});
    guest_call_stdcall(gfn::sdk_d3d_resource_release, {s});
}

void value_case(guest_addr handler, uint32_t state, uint32_t value)
{
    switch (handler) {
    case 0x1ECB29:
        stage_binding((state - 4) & 3, value);
        break;
    case 0x1ECB71:
        stage_mode((state - 8) & 3, value);
        break;
    case 0x1ECBD4:
        guest_st32(GFX_COLOUR_A, value);
        guest_st32(GFX_AMBIENT_COLOUR, value);
        guest_st32(D3DLIB_RS_AMBIENT, value);
        gfx_dirty_set(0x1000);
        break;
    case 0x1ECC04:
        guest_st32(GFX_FOG_COLOUR, value);
        guest_call_stdcall(gfn::sdk_d3d_set_fog_colour, {value});
        break;
    case 0x1ECC1E:
        guest_st32(GFX_FOG_START, value);
        guest_st32(D3DLIB_RS_FOG_A, value ^ 0x80000000u); // the float negated
        gfx_dirty_set(0x2000);
        break;
    case 0x1ECC54:
        guest_st32(D3DLIB_RS_FOG_B, value ^ 0x80000000u);
        gfx_dirty_set(0x2000);
        guest_st32(GFX_FOG_END, value);
        break;
    case 0x1ECC8A:
        if (value == 0) {
            gfx_dirty_set(0x2000);
            guest_st32(D3DLIB_RS_SWITCH_15, 0);
        } else if (value == 0x8000) {
            gfx_dirty_set(0x2000);
            guest_st32(D3DLIB_RS_WORD_FD4, 3);
            guest_st32(D3DLIB_RS_SWITCH_15, 1);
        }
        break;
    case 0x1ECCE6:
        guest_st32(GFX_CLEAR_COLOUR, value);
        break;
    case 0x1ECCFB:
        gfx_dirty_set(0x1000);
        guest_st32(D3DLIB_RS_SWITCH_0, value == 1);
        break;
    case 0x1ECD3D:
        copy_words(GFX_VIEW_MATRIX, value, 16);
        guest_call_stdcall(gfn::sdk_d3d_set_transform, {0, GFX_VIEW_MATRIX});
        break;
    case 0x1ECD64:
        copy_words(GFX_PROJECTION_MATRIX, value, 16);
        guest_call_stdcall(gfn::sdk_d3d_set_transform, {1, GFX_PROJECTION_MATRIX});
        break;
    case 0x1ECD8B:
        viewport(value);
        break;
    case 0x1ECE6A:
        gfx_blend_op_send(value);
        break;
    case 0x1ECEF5:
        gfx_blend_factors_send(value, true, true, GFX_VALUE_SRC_FACTORS, GFX_VALUE_DST_INDEX, GFX_VALUE_DST_FACTORS);
        break;
    case 0x1ED19F:
        guest_st32(GFX_WORD_340, value);
        guest_st32(GFX_WORD_340_COPY, value);
        gfx_push_method(D3DLIB_M_WORD_340, value);
        guest_st32(D3DLIB_RS_WORD_F54, value);
        break;
    case 0x1ED1CC: {
        GuestLocals locals(16);
        const guest_addr rec = locals.at(0);
        guest_call_thiscall(gfx_colour_unpack, rec, {value});
        copy_words(GFX_TINT_COLOUR, rec, 4);
        guest_st32(GFX_TINT_PACKED, guest_call_thiscall(gfx_colour_pack, GFX_TINT_COLOUR));
        break;
    }
    case 0x1ED21B:
        render_target(value);
        break;
    case 0x1ED25E:
        break;
    default:
        guest_call_indirect(handler, GUEST_CONV_CDECL, {state, value});
        break;
    }
}

} // namespace

GUEST_FUNCTION(gfx_state_value_set)
{
    const uint32_t state = guest_arg32(0), value = guest_arg32(1);
    const uint32_t index = state - 4;
    if (index <= 98) {
        const uint32_t i = guest_ld8(GFX_VALUE_INDEX + index);
        value_case(guest_ld32(GFX_VALUE_HANDLERS + 4 * i), state, value);
    }
    guest_cpu()->eax = 1;
}

GUEST_FUNCTION(gfx_colour_unpack)
{
    const guest_addr rec = guest_cpu()->ecx;
    const uint32_t c = guest_arg32(0);
    const double k = guest_ldf32(GFX_COLOUR_UNIT);
    const uint32_t channels[4] = {(c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF, c >> 24};
    for (uint32_t i = 0; i < 4; i++)
        guest_stf32(rec + 4 * i, (float)(channels[i] * k));
    guest_cpu()->eax = rec;
}

GUEST_FUNCTION(gfx_colour_pack)
{
    const guest_addr rec = guest_cpu()->ecx;
    const double one = guest_ldf32(GFX_COLOUR_ONE), zero = guest_ldf32(GFX_COLOUR_ZERO);
    const double scale = guest_ldf32(GFX_COLOUR_SCALE), bias = guest_ldf32(GFX_VIEWPORT_SCALE);
    uint32_t ch[4];
    for (uint32_t i = 0; i < 4; i++) {
        const double v = guest_ldf32(rec + 4 * i);
        double c;
        if (!(v < one))
            c = 255.0;
        else if (!(v > zero))
            c = 0.0;
        else
            c = x87_round_to_float(x87_round_to_float(v * scale) + bias);
        ch[i] = (uint32_t)sse_convert_to_int32(c, guest_cpu()->mxcsr, 0);
    }
    // r, g, b, a in the record; A8R8G8B8 out.
    guest_cpu()->eax = ch[3] << 24 | (ch[0] & 0xFF) << 16 | (ch[1] & 0xFF) << 8 | (ch[2] & 0xFF);
}

GUEST_FUNCTION(gfx_matrix_set_identity) { gfx_kernel_identity(guest_arg32(0)); }
GUEST_MODULE_LIST(title_gfx_state_values_planned_functions, "title/gfx/state_values",
                  TITLE_GFX_STATE_VALUE_PLANNED_FUNCTIONS);
