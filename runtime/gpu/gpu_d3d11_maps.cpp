// NV2A state values as Direct3D 11 state: compare functions, stencil
// operations, blend factors and equations, sampler filters and addressing.
#include <cfloat>

#include "runtime/gpu/gpu_d3d11_internal.h"

D3D11_COMPARISON_FUNC gpu_compare_func(uint32_t nv2a)
{
    switch (nv2a) {
    case 0x200:
        return D3D11_COMPARISON_NEVER;
    case 0x201:
        return D3D11_COMPARISON_LESS;
    case 0x202:
        return D3D11_COMPARISON_EQUAL;
    case 0x203:
        return D3D11_COMPARISON_LESS_EQUAL;
    case 0x204:
        return D3D11_COMPARISON_GREATER;
    case 0x205:
        return D3D11_COMPARISON_NOT_EQUAL;
    case 0x206:
        return D3D11_COMPARISON_GREATER_EQUAL;
    default:
        return D3D11_COMPARISON_ALWAYS;
    }
}

D3D11_STENCIL_OP gpu_stencil_op(uint32_t nv2a)
{
    switch (nv2a) {
    case 0:
        return D3D11_STENCIL_OP_ZERO;
    case 0x1E01:
        return D3D11_STENCIL_OP_REPLACE;
    case 0x1E02:
        return D3D11_STENCIL_OP_INCR_SAT;
    case 0x1E03:
        return D3D11_STENCIL_OP_DECR_SAT;
    case 0x150A:
        return D3D11_STENCIL_OP_INVERT;
    case 0x8507:
        return D3D11_STENCIL_OP_INCR;
    case 0x8508:
        return D3D11_STENCIL_OP_DECR;
    default:
        return D3D11_STENCIL_OP_KEEP;
    }
}

// The colour map; the alpha map differs only where a colour factor has an
// alpha counterpart.
D3D11_BLEND gpu_blend_colour_factor(uint32_t nv2a)
{
    switch (nv2a) {
    case 0:
        return D3D11_BLEND_ZERO;
    case 0x300:
        return D3D11_BLEND_SRC_COLOR;
    case 0x301:
        return D3D11_BLEND_INV_SRC_COLOR;
    case 0x302:
        return D3D11_BLEND_SRC_ALPHA;
    case 0x303:
        return D3D11_BLEND_INV_SRC_ALPHA;
    case 0x304:
        return D3D11_BLEND_DEST_ALPHA;
    case 0x305:
        return D3D11_BLEND_INV_DEST_ALPHA;
    case 0x306:
        return D3D11_BLEND_DEST_COLOR;
    case 0x307:
        return D3D11_BLEND_INV_DEST_COLOR;
    case 0x308:
        return D3D11_BLEND_SRC_ALPHA_SAT;
    case 0x8001:
    case 0x8003:
        return D3D11_BLEND_BLEND_FACTOR;
    case 0x8002:
    case 0x8004:
        return D3D11_BLEND_INV_BLEND_FACTOR;
    default:
        return D3D11_BLEND_ONE;
    }
}

D3D11_BLEND gpu_blend_alpha_factor(uint32_t nv2a)
{
    switch (nv2a) {
    case 0x300:
        return D3D11_BLEND_SRC_ALPHA;
    case 0x301:
        return D3D11_BLEND_INV_SRC_ALPHA;
    case 0x306:
        return D3D11_BLEND_DEST_ALPHA;
    case 0x307:
        return D3D11_BLEND_INV_DEST_ALPHA;
    default:
        return gpu_blend_colour_factor(nv2a);
    }
}

D3D11_BLEND_OP gpu_blend_op(uint32_t equation)
{
    switch (equation) {
    case 0x8007:
        return D3D11_BLEND_OP_MIN;
    case 0x8008:
        return D3D11_BLEND_OP_MAX;
    case 0x800A:
        return D3D11_BLEND_OP_SUBTRACT;
    case 0x800B:
        return D3D11_BLEND_OP_REV_SUBTRACT;
    default:
        return D3D11_BLEND_OP_ADD;
    }
}

// Minification in bits 16-23, magnification in bits 24-27; 1 is nearest.
D3D11_FILTER gpu_filter(uint32_t filter_word)
{
    const bool min_point = ((filter_word >> 16) & 0xFF) == 1;
    const bool mag_point = ((filter_word >> 24) & 0xF) == 1;
    if (min_point && mag_point)
        return D3D11_FILTER_MIN_MAG_MIP_POINT;
    if (min_point)
        return D3D11_FILTER_MIN_POINT_MAG_MIP_LINEAR;
    if (mag_point)
        return D3D11_FILTER_MIN_LINEAR_MAG_POINT_MIP_LINEAR;
    return D3D11_FILTER_MIN_MAG_LINEAR_MIP_POINT;
}

D3D11_TEXTURE_ADDRESS_MODE gpu_address_mode(uint32_t nv2a)
{
    switch (nv2a) {
    case 2:
        return D3D11_TEXTURE_ADDRESS_MIRROR;
    case 3:
    case 5:
        return D3D11_TEXTURE_ADDRESS_CLAMP;
    case 4:
        return D3D11_TEXTURE_ADDRESS_BORDER;
    default:
        return D3D11_TEXTURE_ADDRESS_WRAP;
    }
}

D3D11_BLEND_DESC gpu_blend_desc(const GpuRenderState* s)
{
    D3D11_BLEND_DESC d = {};
    D3D11_RENDER_TARGET_BLEND_DESC& t = d.RenderTarget[0];
    t.BlendEnable = s->blend_enable ? TRUE : FALSE;
    t.SrcBlend = gpu_blend_colour_factor(s->blend_src);
    t.DestBlend = gpu_blend_colour_factor(s->blend_dst);
    t.SrcBlendAlpha = gpu_blend_alpha_factor(s->blend_src);
    t.DestBlendAlpha = gpu_blend_alpha_factor(s->blend_dst);
    t.BlendOp = t.BlendOpAlpha = gpu_blend_op(s->blend_equation);
    const uint32_t m = s->colour_mask;
    t.RenderTargetWriteMask =
        (uint8_t)(((m >> 16) & 1 ? D3D11_COLOR_WRITE_ENABLE_RED : 0) |
                  ((m >> 8) & 1 ? D3D11_COLOR_WRITE_ENABLE_GREEN : 0) | (m & 1 ? D3D11_COLOR_WRITE_ENABLE_BLUE : 0) |
                  ((m >> 24) & 1 ? D3D11_COLOR_WRITE_ENABLE_ALPHA : 0));
    return d;
}

D3D11_DEPTH_STENCIL_DESC gpu_depth_desc(const GpuRenderState* s, int present, int blend_nozwrite)
{
    D3D11_DEPTH_STENCIL_DESC d = {};
    d.DepthEnable = present && s->depth_test_enable ? TRUE : FALSE;
    const bool src_alpha_blend = s->blend_enable && s->blend_src == 0x302 && s->blend_dst == 0x303;
    d.DepthWriteMask = s->depth_mask && !(blend_nozwrite && src_alpha_blend) ? D3D11_DEPTH_WRITE_MASK_ALL
                                                                             : D3D11_DEPTH_WRITE_MASK_ZERO;
    d.DepthFunc = gpu_compare_func(s->depth_func);
    d.StencilEnable = present && s->stencil_enable ? TRUE : FALSE;
    d.StencilReadMask = (uint8_t)s->stencil_func_mask;
    d.StencilWriteMask = (uint8_t)s->stencil_write_mask;
    D3D11_DEPTH_STENCILOP_DESC f;
    f.StencilFailOp = gpu_stencil_op(s->stencil_fail);
    f.StencilDepthFailOp = gpu_stencil_op(s->stencil_zfail);
    f.StencilPassOp = gpu_stencil_op(s->stencil_pass);
    f.StencilFunc = gpu_compare_func(s->stencil_func);
    d.FrontFace = d.BackFace = f;
    return d;
}

D3D11_SAMPLER_DESC gpu_sampler_desc(const GpuTextureDesc* t)
{
    D3D11_SAMPLER_DESC d = {};
    d.Filter = gpu_filter(t->filter);
    d.AddressU = gpu_address_mode(t->address_u);
    d.AddressV = gpu_address_mode(t->address_v);
    d.AddressW = D3D11_TEXTURE_ADDRESS_CLAMP;
    d.MipLODBias = 0.0f;
    d.MaxAnisotropy = 1;
    d.ComparisonFunc = D3D11_COMPARISON_NEVER;
    d.MinLOD = 0.0f;
    d.MaxLOD = FLT_MAX;
    return d;
}
