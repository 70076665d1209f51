// Gamma presentation: before the swap, a full-screen pass maps the back
// buffer through the ramp; after it the uncorrected image is put back, so
// the caller's next frame starts from what it drew.
#include <cstdio>
#include <cstring>

#include "runtime/d3d8/d3d8_internal.h"
#include "runtime/gpu/gpu_d3d11_internal.h"

static const char GAMMA_HLSL[] = R"HLSL(
Texture2D pixels : register(t0);
cbuffer Gamma : register(b0) { float4 ramp[256]; };
float4 vs(uint id : SV_VertexID) : SV_Position
{
    float2 p = id == 0 ? float2(-1, -1) : id == 1 ? float2(-1, 3) : float2(3, -1);
    return float4(p, 0, 1);
}
float4 ps(float4 pos : SV_Position) : SV_Target
{
    float4 c = pixels.Load(int3(pos.xy, 0));
    uint3 i = uint3(saturate(c.rgb) * 255 + 0.5);
    return float4(ramp[i.r].r, ramp[i.g].g, ramp[i.b].b, c.a);
}
)HLSL";

void d3d8_gamma_release(void)
{
    D3D8Gamma& g = d3d8_dev.gamma;
    d3d8_release(g.vs);
    d3d8_release(g.ps);
    d3d8_release(g.constants);
    d3d8_release(g.copy_view);
    d3d8_release(g.copy);
    d3d8_release(g.deferred);
    g.pending = g.not_identity = g.ramp_set = 0;
}

// Drops the pass objects after a failure; the ramp stays as set.
static HRESULT fail(HRESULT hr)
{
    D3D8Gamma& g = d3d8_dev.gamma;
    d3d8_release(g.vs);
    d3d8_release(g.ps);
    d3d8_release(g.constants);
    d3d8_release(g.copy_view);
    d3d8_release(g.copy);
    d3d8_release(g.deferred);
    return hr;
}

static HRESULT compile(const char* entry, const char* profile, ID3DBlob** code)
{
    char message[512];
    if (gpu_hlsl_compile(GAMMA_HLSL, "d3d8_gamma", entry, profile, code, message, sizeof message))
        return D3D8_OK;
    std::fprintf(stderr, "D3D8: gamma %s: %s\n", profile, message);
    return D3D8_E_FAIL;
}

static HRESULT create_pass_objects(void)
{
    D3D8DeviceState& d = d3d8_dev;
    D3D8Gamma& g = d.gamma;
    ID3DBlob* code = nullptr;
    HRESULT hr = compile("vs", "vs_4_0", &code);
    if (SUCCEEDED(hr))
        hr = d.device->CreateVertexShader(code->GetBufferPointer(), code->GetBufferSize(), nullptr, &g.vs);
    d3d8_release(code);
    if (SUCCEEDED(hr))
        hr = compile("ps", "ps_4_0", &code);
    if (SUCCEEDED(hr))
        hr = d.device->CreatePixelShader(code->GetBufferPointer(), code->GetBufferSize(), nullptr, &g.ps);
    d3d8_release(code);
    if (SUCCEEDED(hr)) {
        D3D11_BUFFER_DESC bd = {};
        bd.ByteWidth = 4096;
        bd.Usage = D3D11_USAGE_DEFAULT;
        bd.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
        hr = d.device->CreateBuffer(&bd, nullptr, &g.constants);
    }
    if (SUCCEEDED(hr))
        hr = d.device->CreateDeferredContext(0, &g.deferred);
    return FAILED(hr) ? fail(hr) : D3D8_OK;
}

HRESULT d3d8_gamma_pass(void)
{
    D3D8DeviceState& d = d3d8_dev;
    D3D8Gamma& g = d.gamma;
    if (g.pending)
        return D3D8_E_UNEXPECTED;
    if (!g.ramp_set || !g.not_identity)
        return D3D8_FALSE;
    if (!d.device || !d.context || !d.back_view)
        return D3D8_E_INVALIDARG;
    HRESULT hr;
    if (!g.vs || !g.ps || !g.constants || !g.deferred) {
        if (FAILED(hr = create_pass_objects()))
            return hr;
    }
    ID3D11Resource* back_res = nullptr;
    d.back_view->GetResource(&back_res);
    ID3D11Texture2D* back = nullptr;
    hr = back_res ? back_res->QueryInterface(__uuidof(ID3D11Texture2D), (void**)&back) : D3D8_E_FAIL;
    d3d8_release(back_res);
    if (FAILED(hr))
        return fail(hr);
    D3D11_TEXTURE2D_DESC bd;
    back->GetDesc(&bd);
    if (bd.SampleDesc.Count != 1) {
        back->Release();
        return D3D8_E_NOTIMPL;
    }
    if (g.copy) {
        D3D11_TEXTURE2D_DESC cd;
        g.copy->GetDesc(&cd);
        if (cd.Width != bd.Width || cd.Height != bd.Height || cd.Format != bd.Format) {
            d3d8_release(g.copy_view);
            d3d8_release(g.copy);
        }
    }
    if (!g.copy) {
        D3D11_TEXTURE2D_DESC cd = {};
        cd.Width = bd.Width;
        cd.Height = bd.Height;
        cd.MipLevels = cd.ArraySize = 1;
        cd.Format = bd.Format;
        cd.SampleDesc.Count = 1;
        cd.Usage = D3D11_USAGE_DEFAULT;
        cd.BindFlags = D3D11_BIND_SHADER_RESOURCE;
        hr = d.device->CreateTexture2D(&cd, nullptr, &g.copy);
        if (SUCCEEDED(hr))
            hr = d.device->CreateShaderResourceView(g.copy, nullptr, &g.copy_view);
        if (FAILED(hr)) {
            back->Release();
            return fail(hr);
        }
    }
    float ramp[256][4];
    for (int i = 0; i < 256; ++i) {
        ramp[i][0] = g.ramp.red[i] / 65535.0f;
        ramp[i][1] = g.ramp.green[i] / 65535.0f;
        ramp[i][2] = g.ramp.blue[i] / 65535.0f;
        ramp[i][3] = 0.0f;
    }
    d.context->UpdateSubresource(g.constants, 0, nullptr, ramp, 0, 0);

    ID3D11DeviceContext* dc = g.deferred;
    dc->CopyResource(g.copy, back);
    const D3D11_VIEWPORT vp = {0, 0, (float)bd.Width, (float)bd.Height, 0.0f, 1.0f};
    dc->RSSetViewports(1, &vp);
    dc->OMSetRenderTargets(1, &d.back_view, nullptr);
    dc->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    dc->IASetInputLayout(nullptr);
    dc->VSSetShader(g.vs, nullptr, 0);
    dc->PSSetShader(g.ps, nullptr, 0);
    dc->PSSetConstantBuffers(0, 1, &g.constants);
    dc->PSSetShaderResources(0, 1, &g.copy_view);
    dc->Draw(3, 0);
    ID3D11CommandList* list = nullptr;
    hr = dc->FinishCommandList(FALSE, &list);
    back->Release();
    if (FAILED(hr))
        return fail(hr);
    d.context->ExecuteCommandList(list, TRUE);
    list->Release();
    g.pending = 1;
    return D3D8_OK;
}

void d3d8_gamma_restore(void)
{
    D3D8DeviceState& d = d3d8_dev;
    D3D8Gamma& g = d.gamma;
    if (!g.pending)
        return;
    g.pending = 0;
    if (!g.copy || !d.back_view || !d.context)
        return;
    ID3D11Resource* back = nullptr;
    d.back_view->GetResource(&back);
    if (back) {
        d.context->CopyResource(back, g.copy);
        back->Release();
    }
}
