// The back end's HLSL compiles at run time with the full compiler placed
// beside the program, for the shader models the back end asks for, and the
// bytecode draws exact pixels on Wine's Direct3D 11.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "runtime/gpu/gpu_d3d11_internal.h"

namespace {

struct Compiled {
    ID3DBlob* code = nullptr;
    char message[2048] = {};
    int ok = 0;
    Compiled(const char* src, const char* entry, const char* target)
    {
        ok = gpu_hlsl_compile(src, "gb", entry, target, &code, message, sizeof message);
    }
    ~Compiled()
    {
        if (code)
            code->Release();
    }
};

TEST(D3d11Shader, ProgramsCompileForShaderModel4)
{
    for (int which = 0; which < 2; ++which) {
        for (const char* entry : {"vs", "ps"}) {
            Compiled c(gpu_hlsl_source(which), entry, entry[0] == 'v' ? "vs_4_0" : "ps_4_0");
            EXPECT_TRUE(c.ok) << "program " << which << " " << entry << ": " << c.message;
            EXPECT_GT(c.code ? c.code->GetBufferSize() : 0u, 0u);
        }
    }
}

// A broken shader fails with the compiler's own message, naming the source.
TEST(D3d11Shader, ErrorCarriesCompilerMessage)
{
    Compiled c("float4 ps() : SV_Target { return undefined_name; }", "ps", "ps_4_0");
    EXPECT_FALSE(c.ok);
    EXPECT_EQ(c.code, nullptr);
    EXPECT_NE(std::strstr(c.message, "undefined_name"), nullptr) << c.message;
    EXPECT_NE(std::strstr(c.message, "gb"), nullptr) << c.message;
}

template <class T> void release(T*& p)
{
    if (p)
        p->Release();
    p = nullptr;
}

// The draw program, vertex layout and constants as the back end uses them:
// a flat triangle over the lower-left half of a 16 x 16 target.
TEST(D3d11Shader, DrawProgramDrawsExactPixels)
{
    ID3D11Device* dev = nullptr;
    ID3D11DeviceContext* ctx = nullptr;
    HRESULT hr = D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, D3D11_CREATE_DEVICE_BGRA_SUPPORT,
                                   nullptr, 0, D3D11_SDK_VERSION, &dev, nullptr, &ctx);
    ASSERT_TRUE(SUCCEEDED(hr)) << "D3D11CreateDevice " << std::hex << hr << " (needs an X display)";
    Compiled vsc(gpu_hlsl_source(0), "vs", "vs_4_0"), psc(gpu_hlsl_source(0), "ps", "ps_4_0");
    ASSERT_TRUE(vsc.ok && psc.ok) << vsc.message << psc.message;
    ID3D11VertexShader* vs = nullptr;
    ID3D11PixelShader* ps = nullptr;
    ID3D11InputLayout* layout = nullptr;
    ASSERT_TRUE(
        SUCCEEDED(dev->CreateVertexShader(vsc.code->GetBufferPointer(), vsc.code->GetBufferSize(), nullptr, &vs)));
    ASSERT_TRUE(
        SUCCEEDED(dev->CreatePixelShader(psc.code->GetBufferPointer(), psc.code->GetBufferSize(), nullptr, &ps)));
    const D3D11_INPUT_ELEMENT_DESC el[] = {
        {"POSITION", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"COLOR", 0, DXGI_FORMAT_B8G8R8A8_UNORM, 0, 16, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 20, D3D11_INPUT_PER_VERTEX_DATA, 0},
    };
    ASSERT_TRUE(
        SUCCEEDED(dev->CreateInputLayout(el, 3, vsc.code->GetBufferPointer(), vsc.code->GetBufferSize(), &layout)));

    const GpuVertex v[3] = {
        {0, 0, 0, 1, 0xFF204080u, 0, 0}, {16, 16, 0, 1, 0xFF204080u, 0, 0}, {0, 16, 0, 1, 0xFF204080u, 0, 0}};
    D3D11_BUFFER_DESC bd = {sizeof v, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0};
    D3D11_SUBRESOURCE_DATA init = {v, 0, 0};
    ID3D11Buffer* vb = nullptr;
    ASSERT_TRUE(SUCCEEDED(dev->CreateBuffer(&bd, &init, &vb)));
    struct {
        float surf[2], tdim[2];
        uint32_t textured, afunc;
        float aref;
        uint32_t pad;
    } k = {{16, 16}, {0, 0}, 0, 0x207, 0, 0};
    D3D11_BUFFER_DESC cbd = {32, D3D11_USAGE_DEFAULT, D3D11_BIND_CONSTANT_BUFFER, 0, 0, 0};
    D3D11_SUBRESOURCE_DATA cinit = {&k, 0, 0};
    ID3D11Buffer* cb = nullptr;
    ASSERT_TRUE(SUCCEEDED(dev->CreateBuffer(&cbd, &cinit, &cb)));

    D3D11_TEXTURE2D_DESC td = {
        16, 16, 1, 1, DXGI_FORMAT_B8G8R8A8_UNORM, {1, 0}, D3D11_USAGE_DEFAULT, D3D11_BIND_RENDER_TARGET, 0, 0};
    ID3D11Texture2D* rt = nullptr;
    ID3D11RenderTargetView* rtv = nullptr;
    ASSERT_TRUE(SUCCEEDED(dev->CreateTexture2D(&td, nullptr, &rt)));
    ASSERT_TRUE(SUCCEEDED(dev->CreateRenderTargetView(rt, nullptr, &rtv)));
    td.Usage = D3D11_USAGE_STAGING;
    td.BindFlags = 0;
    td.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    ID3D11Texture2D* staging = nullptr;
    ASSERT_TRUE(SUCCEEDED(dev->CreateTexture2D(&td, nullptr, &staging)));

    const float black[4] = {0, 0, 0, 0};
    ctx->ClearRenderTargetView(rtv, black);
    ctx->OMSetRenderTargets(1, &rtv, nullptr);
    const D3D11_VIEWPORT vp = {0.5f, 0.5f, 16, 16, 0, 1};
    ctx->RSSetViewports(1, &vp);
    ctx->IASetInputLayout(layout);
    ctx->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    const UINT stride = 28, offset = 0;
    ctx->IASetVertexBuffers(0, 1, &vb, &stride, &offset);
    ctx->VSSetShader(vs, nullptr, 0);
    ctx->PSSetShader(ps, nullptr, 0);
    ctx->VSSetConstantBuffers(0, 1, &cb);
    ctx->PSSetConstantBuffers(0, 1, &cb);
    ctx->Draw(3, 0);
    ctx->CopyResource(staging, rt);
    D3D11_MAPPED_SUBRESOURCE m;
    ASSERT_TRUE(SUCCEEDED(ctx->Map(staging, 0, D3D11_MAP_READ, 0, &m)));
    int inside = 0, outside = 0;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            uint32_t p;
            std::memcpy(&p, (const uint8_t*)m.pData + y * m.RowPitch + x * 4, 4);
            // Pixel centres strictly below the diagonal are inside.
            if (x < y) {
                EXPECT_EQ(p, 0xFF204080u) << x << "," << y;
                ++inside;
            } else if (x > y) {
                EXPECT_EQ(p, 0u) << x << "," << y;
                ++outside;
            }
        }
    }
    ctx->Unmap(staging, 0);
    EXPECT_EQ(inside, 120);
    EXPECT_EQ(outside, 120);
    release(staging), release(rtv), release(rt), release(cb), release(vb), release(layout), release(ps), release(vs);
    release(ctx), release(dev);
}

} // namespace
