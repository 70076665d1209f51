// A minimal stand-in for the shader generators, built only while their
// sources are absent (CMake defines D3D8_STANDIN_* per missing group): it
// draws flexible-vertex-format vertices, transformed or pre-transformed,
// with diffuse colour times stage 0's texture.
#include <cstring>

#include "runtime/d3d8/d3d8_internal.h"
#include "runtime/gpu/gpu_d3d11_internal.h"

#if defined(D3D8_STANDIN_COMPILE)
HRESULT d3d8_hlsl_compile(const char* source, const char* name, const char* target, uint32_t, ID3DBlob** code,
                          char* message, size_t message_size)
{
    return gpu_hlsl_compile(source, name, "main", target, code, message, message_size) ? S_OK : E_FAIL;
}
#endif

#if defined(D3D8_STANDIN_FFP)
namespace {

const char VS_TEXT[] = R"HLSL(
cbuffer Transform : register(b0) { float4x4 wvp; float2 screen; uint pretransformed; float pad; };
struct VIn { float4 pos : POSITION; float4 diffuse : COLOR0; float2 tex : TEXCOORD0; };
struct VOut { float4 pos : SV_Position; float4 diffuse : COLOR0; float2 tex : TEXCOORD0; };
VOut main(VIn v)
{
    VOut o;
    if (pretransformed != 0) {
        float w = v.pos.w != 0 ? 1.0 / v.pos.w : 1.0;
        o.pos = float4((v.pos.x / screen.x * 2 - 1) * w, (1 - v.pos.y / screen.y * 2) * w, v.pos.z * w, w);
    } else {
        o.pos = mul(float4(v.pos.xyz, 1), wvp);
    }
    o.diffuse = v.diffuse;
    o.tex = v.tex;
    return o;
}
)HLSL";

const char PS_TEXT[] = R"HLSL(
Texture2D tex0 : register(t0);
SamplerState smp0 : register(s0);
cbuffer Pixel : register(b0) { uint textured; uint3 pad; };
float4 main(float4 pos : SV_Position, float4 diffuse : COLOR0, float2 tex : TEXCOORD0) : SV_Target
{
    return textured != 0 ? tex0.Sample(smp0, tex) * diffuse : diffuse;
}
)HLSL";

struct Standin {
    ID3D11VertexShader* vs;
    ID3DBlob* vs_code;
    ID3D11PixelShader* ps;
    ID3D11Buffer* vcb;
    ID3D11Buffer* pcb;
    ID3D11InputLayout* layouts[8];
    uint32_t layout_fvf[8];
    uint32_t layout_count;
};
Standin sd;

ID3D11InputLayout* layout_for(ID3D11Device* dev, uint32_t fvf)
{
    for (uint32_t i = 0; i < sd.layout_count; ++i)
        if (sd.layout_fvf[i] == fvf)
            return sd.layouts[i];
    if (sd.layout_count == 8)
        return nullptr;
    D3D11_INPUT_ELEMENT_DESC e[4];
    UINT n = 0, at = 0;
    const bool rhw = (fvf & D3D8FVF_POSITION_MASK) == D3D8FVF_XYZRHW;
    e[n++] = {"POSITION", 0, rhw ? DXGI_FORMAT_R32G32B32A32_FLOAT : DXGI_FORMAT_R32G32B32_FLOAT,
              0,          0, D3D11_INPUT_PER_VERTEX_DATA,
              0};
    at = rhw ? 16 : 12;
    if (fvf & D3D8FVF_NORMAL)
        at += 12;
    if (fvf & D3D8FVF_DIFFUSE) {
        e[n++] = {"COLOR", 0, DXGI_FORMAT_B8G8R8A8_UNORM, 0, at, D3D11_INPUT_PER_VERTEX_DATA, 0};
        at += 4;
    }
    if (fvf & D3D8FVF_SPECULAR)
        at += 4;
    if ((fvf >> D3D8FVF_TEXCOUNT_SHIFT) & 15)
        e[n++] = {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, at, D3D11_INPUT_PER_VERTEX_DATA, 0};
    ID3D11InputLayout* layout = nullptr;
    dev->CreateInputLayout(e, n, sd.vs_code->GetBufferPointer(), sd.vs_code->GetBufferSize(), &layout);
    sd.layout_fvf[sd.layout_count] = fvf;
    sd.layouts[sd.layout_count++] = layout;
    return layout;
}

void write_buffer(ID3D11DeviceContext* ctx, ID3D11Buffer* b, const void* data, size_t size)
{
    D3D11_MAPPED_SUBRESOURCE m;
    if (SUCCEEDED(ctx->Map(b, 0, D3D11_MAP_WRITE_DISCARD, 0, &m))) {
        std::memcpy(m.pData, data, size);
        ctx->Unmap(b, 0);
    }
}

} // namespace

HRESULT d3d8_ffp_init(ID3D11Device* dev)
{
    d3d8_ffp_shutdown();
    char message[512];
    ID3DBlob* ps_code = nullptr;
    if (FAILED(d3d8_hlsl_compile(VS_TEXT, "d3d8_standin_vs", "vs_5_0", 0, &sd.vs_code, message, sizeof message)) ||
        FAILED(d3d8_hlsl_compile(PS_TEXT, "d3d8_standin_ps", "ps_5_0", 0, &ps_code, message, sizeof message)))
        return E_FAIL;
    HRESULT hr = dev->CreateVertexShader(sd.vs_code->GetBufferPointer(), sd.vs_code->GetBufferSize(), nullptr, &sd.vs);
    if (SUCCEEDED(hr))
        hr = dev->CreatePixelShader(ps_code->GetBufferPointer(), ps_code->GetBufferSize(), nullptr, &sd.ps);
    ps_code->Release();
    D3D11_BUFFER_DESC bd = {};
    bd.Usage = D3D11_USAGE_DYNAMIC;
    bd.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
    bd.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
    bd.ByteWidth = 96;
    if (SUCCEEDED(hr))
        hr = dev->CreateBuffer(&bd, nullptr, &sd.vcb);
    bd.ByteWidth = 16;
    if (SUCCEEDED(hr))
        hr = dev->CreateBuffer(&bd, nullptr, &sd.pcb);
    return hr;
}

void d3d8_ffp_shutdown(void)
{
    for (uint32_t i = 0; i < sd.layout_count; ++i)
        d3d8_release(sd.layouts[i]);
    sd.layout_count = 0;
    d3d8_release(sd.vs);
    d3d8_release(sd.vs_code);
    d3d8_release(sd.ps);
    d3d8_release(sd.vcb);
    d3d8_release(sd.pcb);
}

void d3d8_ffp_apply(const D3D8GenState* s, uint32_t fvf)
{
    if (!sd.vs || !s->context)
        return;
    ID3D11DeviceContext* ctx = s->context;
    struct {
        float wvp[16];
        float screen[2];
        uint32_t pretransformed;
        float pad;
        float pad2[4];
    } v = {};
    float wv[16];
    d3d8_matrix_multiply(wv, s->world, s->view);
    float m[16];
    d3d8_matrix_multiply(m, wv, s->projection);
    // Row vectors on the Direct3D 8 side; the shader's column-major packing
    // reads the transpose, so each column is written as a row.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            v.wvp[c * 4 + r] = m[r * 4 + c];
    v.screen[0] = (float)s->backbuffer_width;
    v.screen[1] = (float)s->backbuffer_height;
    v.pretransformed = (fvf & D3D8FVF_POSITION_MASK) == D3D8FVF_XYZRHW;
    write_buffer(ctx, sd.vcb, &v, sizeof v);
    const uint32_t p[4] = {
        s->texture_type[0] == D3D8GEN_TEX_2D && s->stage_states[0][D3D8TSS_COLOROP] != D3D8TOP_DISABLE, 0, 0, 0};
    write_buffer(ctx, sd.pcb, p, sizeof p);
    if (ID3D11InputLayout* layout = layout_for(s->device, fvf))
        ctx->IASetInputLayout(layout);
    ctx->VSSetShader(sd.vs, nullptr, 0);
    ctx->VSSetConstantBuffers(0, 1, &sd.vcb);
    ctx->PSSetShader(sd.ps, nullptr, 0);
    ctx->PSSetConstantBuffers(0, 1, &sd.pcb);
}

void d3d8_matrix_multiply(float* out, const float* a, const float* b)
{
    float r[16];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r[i * 4 + j] =
                a[i * 4] * b[j] + a[i * 4 + 1] * b[4 + j] + a[i * 4 + 2] * b[8 + j] + a[i * 4 + 3] * b[12 + j];
    std::memcpy(out, r, sizeof r);
}
#endif

#if defined(D3D8_STANDIN_COMB)
HRESULT d3d8_combiner_init(ID3D11Device*) { return S_OK; }
void d3d8_combiner_shutdown(void) {}
void d3d8_combiner_mark_dirty(void) {}
void d3d8_combiner_set_shader(uint32_t) {}
int d3d8_combiner_apply(const D3D8GenState*) { return 0; }
#endif

#if defined(D3D8_STANDIN_VSH)
HRESULT d3d8_vsh_init(ID3D11Device*) { return S_OK; }
void d3d8_vsh_shutdown(void) {}
void d3d8_vsh_set_constants(int, const float*, int) {}
#endif
