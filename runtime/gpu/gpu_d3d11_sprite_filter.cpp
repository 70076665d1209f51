// The sprite filters' passes: eleven pixel shaders over one full-screen
// triangle, with the intermediate targets they render into.
#include <cstdio>
#include <cstring>
#include <string>

#include "runtime/core/mlog.h"
#include "runtime/gpu/gpu_d3d11_sprite.h"

#include "gpu_sprite_shaders.inc"

MLOG_MODULE("[SPRITEFILTER] ");

struct SpriteTarget {
    ID3D11Texture2D* tex;
    ID3D11RenderTargetView* rtv;
    ID3D11ShaderResourceView* srv;
    uint32_t w, h;
    DXGI_FORMAT format;
};

struct SpriteFilter {
    int state; // 0 not tried, 1 made, -1 failed for the run
    ID3D11Device* dev;
    ID3D11DeviceContext* ctx;
    ID3D11VertexShader* vs;
    ID3D11Buffer* cb;
    ID3D11SamplerState *point, *linear;
    ID3D11BlendState* composite;
    ID3D11RasterizerState* raster;
    ID3D11PixelShader* ps[GPU_SPRITE_PASSES];
    int compile_failed;
    SpriteTarget slot[GPU_SPRITE_SLOTS];
};
static SpriteFilter sprite_f;
static int sprite_forced_failure = -1;

static const float SPRITE_SMOOTHING[3] = {0.0f, 0.45f, 0.9f};
static const float SPRITE_SHARPEN[3] = {0.0f, 0.35f, 0.85f};

template <class T> static void sf_release(T*& p)
{
    if (p)
        p->Release();
    p = nullptr;
}

void sprite_filter_force_failure(int pass) { sprite_forced_failure = pass; }

// Shader n's source: its pass number, the shared part, its algorithm.
static std::string sprite_source(int n)
{
    const char* body = n == 0   ? gpu_hlsl_sprite_omniscale
                       : n <= 2 ? gpu_hlsl_sprite_xbr
                       : n <= 7 ? gpu_hlsl_sprite_scalefx
                                : gpu_hlsl_sprite_post;
    std::string s = "#define SPRITE_PASS " + std::to_string(n) + "\n";
    s += gpu_hlsl_sprite_common;
    s += body;
    if (n == sprite_forced_failure)
        s += "\nfloat4 broken() { return missing; }\n";
    return s;
}

int sprite_filter_init(ID3D11Device* dev, ID3D11DeviceContext* ctx)
{
    SpriteFilter& f = sprite_f;
    if (f.state)
        return f.state > 0;
    f.state = -1;
    f.dev = dev;
    f.ctx = ctx;
    char message[2048];
    ID3DBlob* code = nullptr;
    const std::string src = std::string(gpu_hlsl_sprite_common) + "float4 ps(VsOut i) : SV_Target { return 0; }\n";
    if (!gpu_hlsl_compile(src.c_str(), "sprite_filter", "vs", "vs_4_0", &code, message, sizeof message)) {
        LOG_ERROR("vertex shader: %s", message);
        return 0;
    }
    dev->CreateVertexShader(code->GetBufferPointer(), code->GetBufferSize(), nullptr, &f.vs);
    code->Release();
    D3D11_BUFFER_DESC cb = {32, D3D11_USAGE_DYNAMIC, D3D11_BIND_CONSTANT_BUFFER, D3D11_CPU_ACCESS_WRITE, 0, 0};
    dev->CreateBuffer(&cb, nullptr, &f.cb);
    D3D11_SAMPLER_DESC sd = {};
    sd.AddressU = sd.AddressV = sd.AddressW = D3D11_TEXTURE_ADDRESS_CLAMP;
    sd.MaxAnisotropy = 1;
    sd.ComparisonFunc = D3D11_COMPARISON_NEVER;
    sd.MaxLOD = D3D11_FLOAT32_MAX;
    sd.Filter = D3D11_FILTER_MIN_MAG_MIP_POINT;
    dev->CreateSamplerState(&sd, &f.point);
    sd.Filter = D3D11_FILTER_MIN_MAG_MIP_LINEAR;
    dev->CreateSamplerState(&sd, &f.linear);
    D3D11_BLEND_DESC bd = {};
    D3D11_RENDER_TARGET_BLEND_DESC& t = bd.RenderTarget[0];
    t.BlendEnable = TRUE;
    t.SrcBlend = t.SrcBlendAlpha = D3D11_BLEND_ONE;
    t.DestBlend = t.DestBlendAlpha = D3D11_BLEND_INV_SRC_ALPHA;
    t.BlendOp = t.BlendOpAlpha = D3D11_BLEND_OP_ADD;
    t.RenderTargetWriteMask = D3D11_COLOR_WRITE_ENABLE_ALL;
    dev->CreateBlendState(&bd, &f.composite);
    D3D11_RASTERIZER_DESC rs = {};
    rs.FillMode = D3D11_FILL_SOLID;
    rs.CullMode = D3D11_CULL_NONE;
    rs.DepthClipEnable = TRUE;
    dev->CreateRasterizerState(&rs, &f.raster);
    if (!f.vs || !f.cb || !f.point || !f.linear || !f.composite || !f.raster)
        return 0;
    f.state = 1;
    return 1;
}

// Compiles shader n once; the first failure is reported and stops every
// later compile for the run.
static ID3D11PixelShader* sprite_shader(int n)
{
    SpriteFilter& f = sprite_f;
    if (f.ps[n] || f.compile_failed)
        return f.ps[n];
    char message[2048];
    ID3DBlob* code = nullptr;
    const std::string src = sprite_source(n);
    if (!gpu_hlsl_compile(src.c_str(), "sprite_filter", "ps", "ps_4_0", &code, message, sizeof message)) {
        f.compile_failed = 1;
        LOG_ERROR("shader %d: %s", n, message[0] ? message : "failed");
        return nullptr;
    }
    if (FAILED(f.dev->CreatePixelShader(code->GetBufferPointer(), code->GetBufferSize(), nullptr, &f.ps[n]))) {
        f.compile_failed = 1;
        LOG_ERROR("shader %d: failed", n);
    }
    code->Release();
    return f.ps[n];
}

int sprite_filter_ready(int filter, int smoothing, int sharpen)
{
    if (sprite_f.state <= 0)
        return 0;
    int need[GPU_SPRITE_PASSES] = {};
    need[10] = 1;
    if (filter == 2)
        need[0] = 1;
    if (filter == 1)
        need[1] = need[2] = 1;
    if (filter == 3)
        for (int n = 3; n <= 7; ++n)
            need[n] = 1;
    need[8] = smoothing == 1 || smoothing == 2;
    need[9] = sharpen == 1 || sharpen == 2;
    for (int n = 0; n < (int)GPU_SPRITE_PASSES; ++n)
        if (need[n] && !sprite_shader(n))
            return 0;
    return 1;
}

static SpriteTarget* sprite_filter_target(int slot, uint32_t w, uint32_t h, DXGI_FORMAT format)
{
    SpriteTarget& t = sprite_f.slot[slot];
    if (t.rtv && t.srv && t.w == w && t.h == h && t.format == format)
        return &t;
    sf_release(t.rtv);
    sf_release(t.srv);
    sf_release(t.tex);
    const D3D11_TEXTURE2D_DESC d = {
        w, h, 1, 1, format, {1, 0}, D3D11_USAGE_DEFAULT, D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE, 0, 0};
    if (FAILED(sprite_f.dev->CreateTexture2D(&d, nullptr, &t.tex)) ||
        FAILED(sprite_f.dev->CreateRenderTargetView(t.tex, nullptr, &t.rtv)) ||
        FAILED(sprite_f.dev->CreateShaderResourceView(t.tex, nullptr, &t.srv))) {
        sf_release(t.rtv);
        sf_release(t.srv);
        sf_release(t.tex);
        return nullptr;
    }
    t.w = w;
    t.h = h;
    t.format = format;
    return &t;
}

static void sprite_filter_pass(int n, ID3D11RenderTargetView* dst, uint32_t dw, uint32_t dh,
                               ID3D11ShaderResourceView* src, ID3D11ShaderResourceView* second, uint32_t sw,
                               uint32_t sh, bool blend, ID3D11SamplerState* sampler, float param, float radius)
{
    SpriteFilter& f = sprite_f;
    ID3D11PixelShader* ps = sprite_shader(n);
    if (!ps)
        return;
    ID3D11DeviceContext* c = f.ctx;
    D3D11_MAPPED_SUBRESOURCE m;
    if (FAILED(c->Map(f.cb, 0, D3D11_MAP_WRITE_DISCARD, 0, &m)))
        return;
    const float k[8] = {(float)sw,        (float)sh, n == 8 ? radius : 1.0f / (float)sw,
                        1.0f / (float)sh, (float)dw, (float)dh,
                        1.0f / (float)dw, param};
    std::memcpy(m.pData, k, sizeof k);
    c->Unmap(f.cb, 0);
    ID3D11ShaderResourceView* none[2] = {nullptr, nullptr};
    ID3D11ShaderResourceView* views[2] = {src, second};
    c->PSSetShaderResources(0, 2, none);
    c->OMSetRenderTargets(1, &dst, nullptr);
    c->OMSetBlendState(blend ? f.composite : nullptr, nullptr, 0xFFFFFFFFu);
    c->OMSetDepthStencilState(nullptr, 0);
    c->RSSetState(f.raster);
    const D3D11_VIEWPORT vp = {0, 0, (float)dw, (float)dh, 0, 1};
    c->RSSetViewports(1, &vp);
    c->IASetInputLayout(nullptr);
    c->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    c->VSSetShader(f.vs, nullptr, 0);
    c->PSSetShader(ps, nullptr, 0);
    c->PSSetConstantBuffers(0, 1, &f.cb);
    c->PSSetShaderResources(0, 2, views);
    c->PSSetSamplers(0, 1, &sampler);
    c->Draw(3, 0);
    c->PSSetShaderResources(0, 2, none);
    c->OMSetRenderTargets(0, nullptr, nullptr);
}

void sprite_filter_apply(ID3D11ShaderResourceView* layer, uint32_t a, uint32_t b, ID3D11RenderTargetView* dst,
                         uint32_t c, uint32_t d, int filter, int smoothing, int sharpen)
{
    SpriteFilter& f = sprite_f;
    if (f.state <= 0)
        return;
    const DXGI_FORMAT RGBA8 = DXGI_FORMAT_R8G8B8A8_UNORM, RGBA32F = DXGI_FORMAT_R32G32B32A32_FLOAT;
    ID3D11ShaderResourceView* cur = layer;
    uint32_t cw = a, ch = b;
    int cur_slot = -1;
    // A target that cannot be made ends the filtering, not the sprites:
    // whatever was reached so far is composited.
    SpriteTarget* s5 = sprite_filter_target(5, c, d, RGBA8);
    if (s5 && filter == 2) {
        sprite_filter_pass(0, s5->rtv, c, d, layer, nullptr, a, b, false, f.point, 0, 0);
        cur = s5->srv, cw = c, ch = d, cur_slot = 5;
    } else if (s5 && filter == 1) {
        SpriteTarget* s0 = sprite_filter_target(0, a, b, RGBA8);
        SpriteTarget* s1 = s0 ? sprite_filter_target(1, 3 * a, 3 * b, RGBA8) : nullptr;
        if (s1) {
            sprite_filter_pass(1, s0->rtv, a, b, layer, nullptr, a, b, false, f.point, 0, 0);
            sprite_filter_pass(2, s1->rtv, 3 * a, 3 * b, s0->srv, layer, a, b, false, f.point, 0, 0);
            cur = s1->srv, cw = 3 * a, ch = 3 * b, cur_slot = 1;
        }
    } else if (s5 && filter == 3) {
        SpriteTarget* t[5] = {};
        const DXGI_FORMAT fmt[5] = {RGBA32F, RGBA32F, RGBA8, RGBA8, RGBA8};
        bool ok = true;
        for (int i = 0; i < 5 && ok; ++i)
            ok = (t[i] = sprite_filter_target(i, i == 4 ? 3 * a : a, i == 4 ? 3 * b : b, fmt[i])) != nullptr;
        if (ok) {
            sprite_filter_pass(3, t[0]->rtv, a, b, layer, nullptr, a, b, false, f.point, 0, 0);
            sprite_filter_pass(4, t[1]->rtv, a, b, t[0]->srv, nullptr, a, b, false, f.point, 0, 0);
            sprite_filter_pass(5, t[2]->rtv, a, b, t[1]->srv, t[0]->srv, a, b, false, f.point, 0, 0);
            sprite_filter_pass(6, t[3]->rtv, a, b, t[2]->srv, nullptr, a, b, false, f.point, 0, 0);
            sprite_filter_pass(7, t[4]->rtv, 3 * a, 3 * b, t[3]->srv, layer, a, b, false, f.point, 0, 0);
            cur = t[4]->srv, cw = 3 * a, ch = 3 * b, cur_slot = 4;
        }
    }
    const int post[2] = {smoothing == 1 || smoothing == 2 ? 8 : -1, sharpen == 1 || sharpen == 2 ? 9 : -1};
    for (int n : post) {
        if (n < 0)
            continue;
        const int slot = cur_slot == 5 ? 6 : 5;
        SpriteTarget* t = sprite_filter_target(slot, cw, ch, RGBA8);
        if (!t)
            break;
        const float param = n == 8 ? SPRITE_SMOOTHING[smoothing] : SPRITE_SHARPEN[sharpen];
        const float radius = (float)cw / (float)a * 0.5f;
        sprite_filter_pass(n, t->rtv, cw, ch, cur, nullptr, cw, ch, false, f.point, param, radius < 1 ? 1 : radius);
        cur = t->srv, cur_slot = slot;
    }
    sprite_filter_pass(10, dst, c, d, cur, nullptr, cw, ch, true, cw == c && ch == d ? f.point : f.linear, 0, 0);
}

void sprite_filter_reset(void)
{
    SpriteFilter& f = sprite_f;
    for (auto& t : f.slot) {
        sf_release(t.rtv);
        sf_release(t.srv);
        sf_release(t.tex);
    }
    for (auto*& p : f.ps)
        sf_release(p);
    sf_release(f.vs);
    sf_release(f.cb);
    sf_release(f.point);
    sf_release(f.linear);
    sf_release(f.composite);
    sf_release(f.raster);
    f = SpriteFilter{};
}
