// The benchmark scene through Direct3D 11: positions in pixels turned into
// clip space by the vertex shader, texture 0 point-sampled and modulated by
// the vertex colour, source-alpha blending; timed over several frames, ended
// by a read-back so the work is really done.
#include <d3d11.h>
#include <d3dcompiler.h>
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "bench/bench_raster.h"

static const char BR_VS[] = "struct I { float4 p : POSITION; float4 c : COLOR; float2 t : TEXCOORD; };\n"
                            "struct O { float4 p : SV_Position; float4 c : COLOR; float2 t : TEXCOORD; };\n"
                            "O main(I i) { O o; o.p = float4(i.p.x / 320.0 - 1.0, 1.0 - i.p.y / 240.0, i.p.z, 1.0);\n"
                            "  o.c = i.c; o.t = i.t; return o; }\n";
static const char BR_PS[] = "Texture2D tex : register(t0); SamplerState smp : register(s0);\n"
                            "float4 main(float4 p : SV_Position, float4 c : COLOR, float2 t : TEXCOORD) : SV_Target\n"
                            "{ return tex.Sample(smp, t) * c; }\n";

template <typename T> static void br_release(T*& p)
{
    if (p)
        p->Release();
    p = nullptr;
}

static ID3DBlob* br_compile(const char* src, const char* target)
{
    ID3DBlob* code = nullptr;
    ID3DBlob* errors = nullptr;
    if (FAILED(D3DCompile(src, std::strlen(src), nullptr, nullptr, nullptr, "main", target, 0, 0, &code, &errors))) {
        std::fprintf(stderr, "bench_raster: %s: %s\n", target, errors ? (const char*)errors->GetBufferPointer() : "?");
        br_release(errors);
        return nullptr;
    }
    br_release(errors);
    return code;
}

double br_d3d11_seconds_per_frame(int frames, uint64_t* pixels)
{
    ID3D11Device* dev = nullptr;
    ID3D11DeviceContext* ctx = nullptr;
    const D3D_FEATURE_LEVEL want = D3D_FEATURE_LEVEL_11_0;
    HRESULT hr = D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, &want, 1, D3D11_SDK_VERSION, &dev,
                                   nullptr, &ctx);
    if (FAILED(hr)) {
        std::fprintf(stderr, "bench_raster: D3D11CreateDevice failed 0x%08lX\n", (unsigned long)hr);
        return -1;
    }
    double result = -1;
    ID3DBlob *vsb = br_compile(BR_VS, "vs_4_0"), *psb = br_compile(BR_PS, "ps_4_0");
    ID3D11VertexShader* vs = nullptr;
    ID3D11PixelShader* ps = nullptr;
    ID3D11InputLayout* layout = nullptr;
    ID3D11Buffer* vb = nullptr;
    ID3D11Texture2D *rt = nullptr, *staging = nullptr, *tex = nullptr;
    ID3D11RenderTargetView* rtv = nullptr;
    ID3D11ShaderResourceView* srv = nullptr;
    ID3D11SamplerState* smp = nullptr;
    ID3D11BlendState* blend = nullptr;
    ID3D11RasterizerState* raster = nullptr;
    do {
        if (!vsb || !psb)
            break;
        if (FAILED(dev->CreateVertexShader(vsb->GetBufferPointer(), vsb->GetBufferSize(), nullptr, &vs)) ||
            FAILED(dev->CreatePixelShader(psb->GetBufferPointer(), psb->GetBufferSize(), nullptr, &ps)))
            break;
        const D3D11_INPUT_ELEMENT_DESC el[] = {
            {"POSITION", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
            {"COLOR", 0, DXGI_FORMAT_B8G8R8A8_UNORM, 0, 16, D3D11_INPUT_PER_VERTEX_DATA, 0},
            {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 20, D3D11_INPUT_PER_VERTEX_DATA, 0},
        };
        if (FAILED(dev->CreateInputLayout(el, 3, vsb->GetBufferPointer(), vsb->GetBufferSize(), &layout)))
            break;
        const std::vector<BrVertex> scene = br_scene();
        D3D11_BUFFER_DESC bd = {
            (UINT)(scene.size() * sizeof(BrVertex)), D3D11_USAGE_IMMUTABLE, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0};
        D3D11_SUBRESOURCE_DATA init = {scene.data(), 0, 0};
        if (FAILED(dev->CreateBuffer(&bd, &init, &vb)))
            break;
        D3D11_TEXTURE2D_DESC td = {
            BR_W, BR_H, 1, 1, DXGI_FORMAT_B8G8R8A8_UNORM, {1, 0}, D3D11_USAGE_DEFAULT, D3D11_BIND_RENDER_TARGET, 0, 0};
        if (FAILED(dev->CreateTexture2D(&td, nullptr, &rt)) || FAILED(dev->CreateRenderTargetView(rt, nullptr, &rtv)))
            break;
        td.Usage = D3D11_USAGE_STAGING;
        td.BindFlags = 0;
        td.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
        if (FAILED(dev->CreateTexture2D(&td, nullptr, &staging)))
            break;
        const std::vector<uint32_t> texels = br_texture();
        D3D11_TEXTURE2D_DESC xd = {
            BR_TEX, BR_TEX, 1, 1, DXGI_FORMAT_B8G8R8A8_UNORM, {1, 0}, D3D11_USAGE_IMMUTABLE, D3D11_BIND_SHADER_RESOURCE,
            0,      0};
        D3D11_SUBRESOURCE_DATA xinit = {texels.data(), BR_TEX * 4, 0};
        if (FAILED(dev->CreateTexture2D(&xd, &xinit, &tex)) ||
            FAILED(dev->CreateShaderResourceView(tex, nullptr, &srv)))
            break;
        D3D11_SAMPLER_DESC sd = {};
        sd.Filter = D3D11_FILTER_MIN_MAG_MIP_POINT;
        sd.AddressU = sd.AddressV = sd.AddressW = D3D11_TEXTURE_ADDRESS_WRAP;
        sd.MaxLOD = D3D11_FLOAT32_MAX;
        if (FAILED(dev->CreateSamplerState(&sd, &smp)))
            break;
        D3D11_BLEND_DESC bl = {};
        bl.RenderTarget[0] = {TRUE,
                              D3D11_BLEND_SRC_ALPHA,
                              D3D11_BLEND_INV_SRC_ALPHA,
                              D3D11_BLEND_OP_ADD,
                              D3D11_BLEND_SRC_ALPHA,
                              D3D11_BLEND_INV_SRC_ALPHA,
                              D3D11_BLEND_OP_ADD,
                              D3D11_COLOR_WRITE_ENABLE_ALL};
        if (FAILED(dev->CreateBlendState(&bl, &blend)))
            break;
        D3D11_RASTERIZER_DESC rd = {};
        rd.FillMode = D3D11_FILL_SOLID;
        rd.CullMode = D3D11_CULL_NONE;
        rd.DepthClipEnable = TRUE;
        if (FAILED(dev->CreateRasterizerState(&rd, &raster)))
            break;
        const UINT stride = sizeof(BrVertex), offset = 0;
        ctx->IASetInputLayout(layout);
        ctx->IASetVertexBuffers(0, 1, &vb, &stride, &offset);
        ctx->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
        ctx->VSSetShader(vs, nullptr, 0);
        ctx->PSSetShader(ps, nullptr, 0);
        ctx->PSSetShaderResources(0, 1, &srv);
        ctx->PSSetSamplers(0, 1, &smp);
        ctx->OMSetBlendState(blend, nullptr, 0xFFFFFFFF);
        ctx->RSSetState(raster);
        ctx->OMSetRenderTargets(1, &rtv, nullptr);
        const D3D11_VIEWPORT vp = {0, 0, BR_W, BR_H, 0, 1};
        ctx->RSSetViewports(1, &vp);
        auto frame = [&] {
            const float black[4] = {0, 0, 0, 1};
            ctx->ClearRenderTargetView(rtv, black);
            ctx->Draw((UINT)scene.size(), 0);
        };
        // Reads the target back; counts the pixels the scene covered.
        auto finish = [&] {
            ctx->CopyResource(staging, rt);
            D3D11_MAPPED_SUBRESOURCE map;
            uint64_t covered = 0;
            if (SUCCEEDED(ctx->Map(staging, 0, D3D11_MAP_READ, 0, &map))) {
                for (uint32_t y = 0; y < BR_H; ++y)
                    for (uint32_t x = 0; x < BR_W; ++x)
                        covered += (static_cast<const uint32_t*>(map.pData)[y * map.RowPitch / 4 + x] & 0xFFFFFF) != 0;
                ctx->Unmap(staging, 0);
            }
            return covered;
        };
        frame(); // warm-up: shader set-up and first allocations
        finish();
        const auto t0 = std::chrono::steady_clock::now();
        for (int f = 0; f < frames; ++f)
            frame();
        *pixels = finish();
        result = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / frames;
    } while (false);
    br_release(raster);
    br_release(blend);
    br_release(smp);
    br_release(srv);
    br_release(tex);
    br_release(staging);
    br_release(rtv);
    br_release(rt);
    br_release(vb);
    br_release(layout);
    br_release(ps);
    br_release(vs);
    br_release(psb);
    br_release(vsb);
    br_release(ctx);
    br_release(dev);
    return result;
}
