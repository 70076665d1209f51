// A bare Direct3D 11 device with a small render target, for drawing through
// the generated shaders and reading pixels back.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/d3d8/d3d8_shadergen.h"

enum : uint32_t {
    SG_SIZE = 16
};

// Compiles `text` with the run-time compiler; the message when it fails.
inline std::string sg_compile_error(const char* text, const char* target)
{
    ID3DBlob* code = nullptr;
    char message[4096];
    const HRESULT hr = d3d8_hlsl_compile(text, "test", target, 0, &code, message, sizeof(message));
    if (code)
        code->Release();
    return SUCCEEDED(hr) ? std::string() : std::string(message[0] ? message : "failed");
}

class ShaderGenDevice : public ::testing::Test {
protected:
    ID3D11Device* dev = nullptr;
    ID3D11DeviceContext* ctx = nullptr;
    ID3D11Texture2D* rt = nullptr;
    ID3D11RenderTargetView* rtv = nullptr;
    ID3D11Texture2D* staging = nullptr;
    ID3D11RasterizerState* raster = nullptr;
    uint32_t rs[D3D8GEN_RENDER_STATES] = {};
    uint32_t ts[D3D8GEN_STAGES][D3D8GEN_STAGE_STATES] = {};
    D3D8GenState st = {};

    void SetUp() override
    {
        const D3D_FEATURE_LEVEL want = D3D_FEATURE_LEVEL_11_0;
        HRESULT hr = D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, &want, 1, D3D11_SDK_VERSION, &dev,
                                       nullptr, &ctx);
        ASSERT_TRUE(SUCCEEDED(hr)) << std::hex << hr;
        D3D11_TEXTURE2D_DESC d = {};
        d.Width = d.Height = SG_SIZE;
        d.MipLevels = d.ArraySize = 1;
        d.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
        d.SampleDesc.Count = 1;
        d.Usage = D3D11_USAGE_DEFAULT;
        d.BindFlags = D3D11_BIND_RENDER_TARGET;
        ASSERT_TRUE(SUCCEEDED(dev->CreateTexture2D(&d, nullptr, &rt)));
        ASSERT_TRUE(SUCCEEDED(dev->CreateRenderTargetView(rt, nullptr, &rtv)));
        d.Usage = D3D11_USAGE_STAGING;
        d.BindFlags = 0;
        d.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
        ASSERT_TRUE(SUCCEEDED(dev->CreateTexture2D(&d, nullptr, &staging)));
        D3D11_RASTERIZER_DESC r = {};
        r.FillMode = D3D11_FILL_SOLID;
        r.CullMode = D3D11_CULL_NONE;
        r.DepthClipEnable = TRUE;
        ASSERT_TRUE(SUCCEEDED(dev->CreateRasterizerState(&r, &raster)));
        st.device = dev;
        st.context = ctx;
        st.render_states = rs;
        for (int i = 0; i < D3D8GEN_STAGES; ++i)
            st.stage_states[i] = ts[i];
        st.backbuffer_width = st.backbuffer_height = SG_SIZE;
    }
    void TearDown() override
    {
        d3d8_vsh_shutdown();
        d3d8_combiner_shutdown();
        d3d8_ffp_shutdown();
        if (ctx)
            ctx->ClearState();
        for (IUnknown* u : std::initializer_list<IUnknown*>{raster, staging, rtv, rt, ctx, dev})
            if (u)
                u->Release();
    }
    // Clears the target, draws a 4-vertex strip of `stride`-byte vertices,
    // and returns the pixel at (x, y) as 0xAABBGGRR.
    void clear(float r, float g, float b, float a)
    {
        const float c[4] = {r, g, b, a};
        ctx->ClearRenderTargetView(rtv, c);
    }
    void draw_strip(const void* vertices, UINT stride, UINT count = 4)
    {
        D3D11_BUFFER_DESC bd = {};
        bd.ByteWidth = stride * count;
        bd.Usage = D3D11_USAGE_DEFAULT;
        bd.BindFlags = D3D11_BIND_VERTEX_BUFFER;
        D3D11_SUBRESOURCE_DATA init = {vertices, 0, 0};
        ID3D11Buffer* vb = nullptr;
        ASSERT_TRUE(SUCCEEDED(dev->CreateBuffer(&bd, &init, &vb)));
        const UINT offset = 0;
        ctx->IASetVertexBuffers(0, 1, &vb, &stride, &offset);
        ctx->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
        ctx->OMSetRenderTargets(1, &rtv, nullptr);
        ctx->RSSetState(raster);
        D3D11_VIEWPORT vp = {0, 0, (float)SG_SIZE, (float)SG_SIZE, 0, 1};
        ctx->RSSetViewports(1, &vp);
        ctx->Draw(count, 0);
        vb->Release();
    }
    uint32_t pixel(uint32_t x, uint32_t y)
    {
        ctx->CopyResource(staging, rt);
        D3D11_MAPPED_SUBRESOURCE m;
        if (FAILED(ctx->Map(staging, 0, D3D11_MAP_READ, 0, &m)))
            return 0xDEADBEEF;
        uint32_t v;
        std::memcpy(&v, (const uint8_t*)m.pData + y * m.RowPitch + x * 4, 4);
        ctx->Unmap(staging, 0);
        return v;
    }
    // A 1 x 1 texture of `format` holding `texel`, bound at `stage`.
    void bind_texel(int stage, DXGI_FORMAT format, const void* texel, UINT bytes)
    {
        D3D11_TEXTURE2D_DESC d = {};
        d.Width = d.Height = 1;
        d.MipLevels = d.ArraySize = 1;
        d.Format = format;
        d.SampleDesc.Count = 1;
        d.Usage = D3D11_USAGE_DEFAULT;
        d.BindFlags = D3D11_BIND_SHADER_RESOURCE;
        D3D11_SUBRESOURCE_DATA init = {texel, bytes, 0};
        ID3D11Texture2D* t = nullptr;
        ASSERT_TRUE(SUCCEEDED(dev->CreateTexture2D(&d, &init, &t)));
        ID3D11ShaderResourceView* srv = nullptr;
        ASSERT_TRUE(SUCCEEDED(dev->CreateShaderResourceView(t, nullptr, &srv)));
        D3D11_SAMPLER_DESC sd = {};
        sd.Filter = D3D11_FILTER_MIN_MAG_MIP_POINT;
        sd.AddressU = sd.AddressV = sd.AddressW = D3D11_TEXTURE_ADDRESS_CLAMP;
        sd.MaxLOD = D3D11_FLOAT32_MAX;
        ID3D11SamplerState* ss = nullptr;
        ASSERT_TRUE(SUCCEEDED(dev->CreateSamplerState(&sd, &ss)));
        ctx->PSSetShaderResources(stage, 1, &srv);
        ctx->PSSetSamplers(stage, 1, &ss);
        srv->Release();
        ss->Release();
        t->Release();
    }
};

// Packs 0xAABBGGRR from bytes.
constexpr uint32_t sg_rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return r | g << 8 | b << 16 | a << 24; }

// Channels within `tol` of each other.
inline bool sg_near(uint32_t got, uint32_t want)
{
    for (int s = 0; s < 32; s += 8) {
        const int d = (int)((got >> s) & 0xFF) - (int)((want >> s) & 0xFF);
        if (d > 2 || d < -2)
            return false;
    }
    return true;
}
