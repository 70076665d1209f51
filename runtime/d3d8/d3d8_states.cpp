// Render-state translation: the loose Direct3D 8 blend, depth, stencil,
// cull, fill and sampling states become Direct3D 11 state objects at each
// draw. Blend, depth-stencil and rasterizer objects are rebuilt only when
// their inputs change; samplers are made anew on every draw.
#include <cfloat>
#include <cstdio>
#include <cstring>

#include "runtime/d3d8/d3d8_internal.h"
#include "runtime/d3d8/d3d8_states.h"

namespace {

// The inputs each object is made from, compared whole: packing them into
// one integer would let values of 16 and above collide.
struct BlendKey {
    uint32_t write_mask, op, dest, src, enable;
};
struct RasterKey {
    uint32_t cull, fill;
};

struct States {
    ID3D11BlendState* blend;
    BlendKey blend_key;
    ID3D11DepthStencilState* depth;
    D3D11_DEPTH_STENCIL_DESC depth_desc;
    ID3D11RasterizerState* raster;
    RasterKey raster_key;
    ID3D11SamplerState* samplers[D3D8_STAGES];
};
States st;

} // namespace

uint32_t d3d8_blend_factor_map(uint32_t v) { return v == 1 || (v >= 3 && v <= 11) ? v : 2; }

uint32_t d3d8_blend_alpha_form(uint32_t f)
{
    switch (f) {
    case 3:
        return 5;
    case 4:
        return 6;
    case 9:
        return 7;
    case 10:
        return 8;
    default:
        return f;
    }
}

uint32_t d3d8_blend_op_map(uint32_t v) { return v >= 2 && v <= 5 ? v : 1; }
uint32_t d3d8_compare_func_map(uint32_t v) { return v >= 1 && v <= 8 ? v : 4; }
uint32_t d3d8_stencil_op_map(uint32_t v) { return v >= 2 && v <= 8 ? v : 1; }
uint32_t d3d8_address_map(uint32_t v) { return v >= 2 && v <= 5 ? v : 1; }

void d3d8_blend_desc(const uint32_t* rs, D3D11_BLEND_DESC* bd)
{
    std::memset(bd, 0, sizeof *bd);
    D3D11_RENDER_TARGET_BLEND_DESC& t = bd->RenderTarget[0];
    t.BlendEnable = rs[D3D8RS_ALPHABLENDENABLE] != 0;
    t.SrcBlend = (D3D11_BLEND)d3d8_blend_factor_map(rs[D3D8RS_SRCBLEND]);
    t.DestBlend = (D3D11_BLEND)d3d8_blend_factor_map(rs[D3D8RS_DESTBLEND]);
    t.BlendOp = (D3D11_BLEND_OP)d3d8_blend_op_map(rs[D3D8RS_BLENDOP]);
    t.SrcBlendAlpha = (D3D11_BLEND)d3d8_blend_alpha_form(t.SrcBlend);
    t.DestBlendAlpha = (D3D11_BLEND)d3d8_blend_alpha_form(t.DestBlend);
    t.BlendOpAlpha = t.BlendOp;
    t.RenderTargetWriteMask = (UINT8)(rs[D3D8RS_COLORWRITEENABLE] & 0xF);
}

void d3d8_depth_desc(const uint32_t* rs, D3D11_DEPTH_STENCIL_DESC* dd)
{
    std::memset(dd, 0, sizeof *dd);
    dd->DepthEnable = rs[D3D8RS_ZENABLE] != 0;
    dd->DepthWriteMask = rs[D3D8RS_ZWRITEENABLE] ? D3D11_DEPTH_WRITE_MASK_ALL : D3D11_DEPTH_WRITE_MASK_ZERO;
    dd->DepthFunc = (D3D11_COMPARISON_FUNC)d3d8_compare_func_map(rs[D3D8RS_ZFUNC]);
    dd->StencilEnable = rs[D3D8RS_STENCILENABLE] != 0;
    dd->StencilReadMask = (UINT8)rs[D3D8RS_STENCILMASK];
    dd->StencilWriteMask = (UINT8)rs[D3D8RS_STENCILWRITEMASK];
    dd->FrontFace.StencilFailOp = (D3D11_STENCIL_OP)d3d8_stencil_op_map(rs[D3D8RS_STENCILFAIL]);
    dd->FrontFace.StencilDepthFailOp = (D3D11_STENCIL_OP)d3d8_stencil_op_map(rs[D3D8RS_STENCILZFAIL]);
    dd->FrontFace.StencilPassOp = (D3D11_STENCIL_OP)d3d8_stencil_op_map(rs[D3D8RS_STENCILPASS]);
    dd->FrontFace.StencilFunc = (D3D11_COMPARISON_FUNC)d3d8_compare_func_map(rs[D3D8RS_STENCILFUNC]);
    dd->BackFace = dd->FrontFace;
}

void d3d8_raster_desc(const uint32_t* rs, D3D11_RASTERIZER_DESC* r)
{
    std::memset(r, 0, sizeof *r);
    const uint32_t fill = rs[D3D8RS_FILLMODE], cull = rs[D3D8RS_CULLMODE];
    r->FillMode = fill == 1 || fill == 2 ? D3D11_FILL_WIREFRAME : D3D11_FILL_SOLID;
    r->CullMode = cull == 1 ? D3D11_CULL_NONE : cull == 2 ? D3D11_CULL_FRONT : D3D11_CULL_BACK;
    r->FrontCounterClockwise = FALSE;
    r->DepthClipEnable = TRUE;
}

void d3d8_sampler_desc(const uint32_t* ss, D3D11_SAMPLER_DESC* s)
{
    std::memset(s, 0, sizeof *s);
    const uint32_t mag = ss[D3D8TSS_MAGFILTER], min = ss[D3D8TSS_MINFILTER], mip = ss[D3D8TSS_MIPFILTER];
    if (mag == 3 || min == 3)
        s->Filter = D3D11_FILTER_ANISOTROPIC;
    else if (min == 2)
        s->Filter = mag == 2 ? (mip == 2 ? D3D11_FILTER_MIN_MAG_MIP_LINEAR : D3D11_FILTER_MIN_MAG_LINEAR_MIP_POINT)
                             : D3D11_FILTER_MIN_LINEAR_MAG_MIP_POINT;
    else
        s->Filter = mag == 2 ? D3D11_FILTER_MIN_POINT_MAG_LINEAR_MIP_POINT : D3D11_FILTER_MIN_MAG_MIP_POINT;
    s->AddressU = (D3D11_TEXTURE_ADDRESS_MODE)d3d8_address_map(ss[D3D8TSS_ADDRESSU]);
    s->AddressV = (D3D11_TEXTURE_ADDRESS_MODE)d3d8_address_map(ss[D3D8TSS_ADDRESSV]);
    s->AddressW = D3D11_TEXTURE_ADDRESS_WRAP;
    // Direct3D 11 refuses anisotropy above 16; such a stage keeps the
    // largest it accepts instead of losing its sampler.
    const uint32_t an = ss[D3D8TSS_MAXANISOTROPY];
    s->MaxAnisotropy = an == 0 ? 1 : an > 16 ? 16 : an;
    s->ComparisonFunc = D3D11_COMPARISON_NEVER;
    s->MinLOD = 0.0f;
    s->MaxLOD = FLT_MAX;
}

static void blend_apply(const uint32_t* rs, ID3D11Device* dev)
{
    const BlendKey key = {rs[D3D8RS_COLORWRITEENABLE], rs[D3D8RS_BLENDOP], rs[D3D8RS_DESTBLEND], rs[D3D8RS_SRCBLEND],
                          rs[D3D8RS_ALPHABLENDENABLE]};
    if (st.blend && std::memcmp(&key, &st.blend_key, sizeof key) == 0)
        return;
    st.blend_key = key;
    d3d8_release(st.blend);
    D3D11_BLEND_DESC bd;
    d3d8_blend_desc(rs, &bd);
    const HRESULT hr = dev->CreateBlendState(&bd, &st.blend);
    if (FAILED(hr)) {
        std::fprintf(stderr, "D3D8: CreateBlendState failed: 0x%08lX\n", (unsigned long)hr);
        st.blend = nullptr;
    }
}

static void sampler_apply(uint32_t stage, ID3D11Device* dev, ID3D11DeviceContext* ctx)
{
    d3d8_release(st.samplers[stage]);
    D3D11_SAMPLER_DESC sd;
    d3d8_sampler_desc(d3d8_dev.stage_states[stage], &sd);
    if (SUCCEEDED(dev->CreateSamplerState(&sd, &st.samplers[stage])))
        ctx->PSSetSamplers(stage, 1, &st.samplers[stage]);
    else
        st.samplers[stage] = nullptr;
}

void d3d8_states_apply(void)
{
    ID3D11Device* dev = d3d8_dev.device;
    ID3D11DeviceContext* ctx = d3d8_dev.context;
    const uint32_t* rs = d3d8_dev.render_states;
    if (!dev || !ctx)
        return;
    blend_apply(rs, dev);

    D3D11_DEPTH_STENCIL_DESC dd;
    d3d8_depth_desc(rs, &dd);
    if (!st.depth || std::memcmp(&dd, &st.depth_desc, sizeof dd) != 0) {
        d3d8_release(st.depth);
        const HRESULT hr = dev->CreateDepthStencilState(&dd, &st.depth);
        if (SUCCEEDED(hr))
            st.depth_desc = dd;
        else {
            std::fprintf(stderr, "D3D8: CreateDepthStencilState failed: 0x%08lX\n", (unsigned long)hr);
            st.depth = nullptr;
        }
    }

    const RasterKey rk = {rs[D3D8RS_CULLMODE], rs[D3D8RS_FILLMODE]};
    if (!st.raster || std::memcmp(&rk, &st.raster_key, sizeof rk) != 0) {
        st.raster_key = rk;
        d3d8_release(st.raster);
        D3D11_RASTERIZER_DESC rd;
        d3d8_raster_desc(rs, &rd);
        const HRESULT hr = dev->CreateRasterizerState(&rd, &st.raster);
        if (FAILED(hr)) {
            std::fprintf(stderr, "D3D8: CreateRasterizerState failed: 0x%08lX\n", (unsigned long)hr);
            st.raster = nullptr;
        }
    }

    static const float ONE[4] = {1, 1, 1, 1};
    if (st.blend)
        ctx->OMSetBlendState(st.blend, ONE, 0xFFFFFFFFu);
    if (st.depth)
        ctx->OMSetDepthStencilState(st.depth, rs[D3D8RS_STENCILREF]);
    if (st.raster)
        ctx->RSSetState(st.raster);
    for (uint32_t s = 0; s < D3D8_STAGES; ++s)
        sampler_apply(s, dev, ctx);
}

void d3d8_states_shutdown(void)
{
    d3d8_release(st.blend);
    d3d8_release(st.depth);
    d3d8_release(st.raster);
    for (auto& s : st.samplers)
        d3d8_release(s);
    std::memset(&st.blend_key, 0, sizeof st.blend_key);
    std::memset(&st.raster_key, 0, sizeof st.raster_key);
}

uint32_t d3d8_states_created(int which)
{
    switch (which) {
    case 0:
        return st.blend != nullptr;
    case 1:
        return st.depth != nullptr;
    case 2:
        return st.raster != nullptr;
    default:
        return which >= 3 && which < 3 + (int)D3D8_STAGES ? st.samplers[which - 3] != nullptr : 0;
    }
}
