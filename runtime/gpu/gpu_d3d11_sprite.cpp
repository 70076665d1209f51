// The sprite layer: which draws are sprites, the layer they are collected
// in, and its composite over the render target.
#include <cmath>

#include "runtime/core/mlog.h"
#include "runtime/gpu/gpu_d3d11_sprite.h"

MLOG_MODULE("[GPUBE] ");

struct SpriteLayer {
    ID3D11Texture2D* tex;
    ID3D11RenderTargetView* rtv;
    ID3D11ShaderResourceView* srv;
    ID3D11Texture2D* depth;
    ID3D11DepthStencilView* dsv;
    ID3D11BlendState* blend;
    uint32_t w, h;
    int pending;
    RenderTargetRecord* record;
};
static SpriteLayer gpu_sprite;

template <class T> static void sprite_release(T*& p)
{
    if (p)
        p->Release();
    p = nullptr;
}

int gpu_sprite_ratios(const GpuVertex* v, uint32_t count)
{
    const uint32_t n = count < 6 ? count : 6;
    int inside = 0;
    for (uint32_t i = 0; i < n; ++i) {
        for (uint32_t j = i + 1; j < n; ++j) {
            const float du = std::fabs(v[i].u - v[j].u), dx = std::fabs(v[i].x - v[j].x);
            const float dv = std::fabs(v[i].v - v[j].v), dy = std::fabs(v[i].y - v[j].y);
            if (du > 1.0f && dx > 1.0f) {
                const float r = dx / du;
                if (!(r >= 1.6f && r <= 1.73f))
                    return 0;
                inside = 1;
            }
            if (dv > 1.0f && dy > 1.0f) {
                const float r = dy / dv;
                if (!(r >= 2.07f && r <= 2.21f))
                    return 0;
                inside = 1;
            }
        }
    }
    return inside;
}

int gpu_sprite_layer_create(uint32_t w, uint32_t h)
{
    SpriteLayer& l = gpu_sprite;
    if (l.rtv && l.srv && l.dsv && l.w == w && l.h == h)
        return 1;
    sprite_release(l.rtv);
    sprite_release(l.srv);
    sprite_release(l.tex);
    sprite_release(l.dsv);
    sprite_release(l.depth);
    l.pending = 0;
    ID3D11Device* dev = gpu_d3d.dev;
    if (!sprite_filter_init(dev, gpu_d3d.ctx))
        return 0;
    if (!l.blend) {
        // Straight colour in, premultiplied colour kept: the layer is
        // composited with the "over" operation for premultiplied colour.
        D3D11_BLEND_DESC d = {};
        D3D11_RENDER_TARGET_BLEND_DESC& t = d.RenderTarget[0];
        t.BlendEnable = TRUE;
        t.SrcBlend = D3D11_BLEND_SRC_ALPHA;
        t.DestBlend = D3D11_BLEND_INV_SRC_ALPHA;
        t.BlendOp = D3D11_BLEND_OP_ADD;
        t.SrcBlendAlpha = D3D11_BLEND_ONE;
        t.DestBlendAlpha = D3D11_BLEND_INV_SRC_ALPHA;
        t.BlendOpAlpha = D3D11_BLEND_OP_ADD;
        t.RenderTargetWriteMask = D3D11_COLOR_WRITE_ENABLE_ALL;
        dev->CreateBlendState(&d, &l.blend);
    }
    D3D11_TEXTURE2D_DESC td = {w,
                               h,
                               1,
                               1,
                               DXGI_FORMAT_B8G8R8A8_UNORM,
                               {1, 0},
                               D3D11_USAGE_DEFAULT,
                               D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE,
                               0,
                               0};
    if (SUCCEEDED(dev->CreateTexture2D(&td, nullptr, &l.tex))) {
        dev->CreateRenderTargetView(l.tex, nullptr, &l.rtv);
        dev->CreateShaderResourceView(l.tex, nullptr, &l.srv);
    }
    td.Format = DXGI_FORMAT_D24_UNORM_S8_UINT;
    td.BindFlags = D3D11_BIND_DEPTH_STENCIL;
    if (SUCCEEDED(dev->CreateTexture2D(&td, nullptr, &l.depth)))
        dev->CreateDepthStencilView(l.depth, nullptr, &l.dsv);
    l.w = w;
    l.h = h;
    return l.rtv && l.srv && l.dsv && l.blend;
}

GpuSpriteBind gpu_sprite_layer_bind(void) { return {gpu_sprite.rtv, gpu_sprite.dsv, gpu_sprite.blend}; }

int gpu_sprite_route(RenderTargetRecord* r, const GpuTarget* target, const GpuDrawBatch* b,
                     ID3D11ShaderResourceView* view)
{
    int filter, smoothing, sharpen;
    gpu_sprite_options_in_force(&filter, &smoothing, &sharpen);
    const GpuTextureDesc* t = b->texture;
    const GpuRenderState* s = b->state;
    if (!filter || !t || t->format != 0x0B || t->width != 128 || t->height != 128 || !s->blend_enable ||
        s->blend_src != 0x302 || s->blend_dst != 0x303 || target->width < 512 || view == gpu_d3d.white)
        return 0;
    if (gpu_texture_view_replaced(view) || !gpu_sprite_ratios(b->vertices, b->count))
        return 0;
    // Every shader the chosen filters need exists before a sprite is taken
    // from the normal path; otherwise sprites stay as the title drew them.
    if (!gpu_sprite_layer_create(GPU_SPRITE_W, GPU_SPRITE_H) || !sprite_filter_ready(filter, smoothing, sharpen))
        return 0;
    SpriteLayer& l = gpu_sprite;
    if (!l.pending || l.record != r) {
        gpu_sprite_layer_flush();
        const float clear[4] = {0, 0, 0, 0};
        gpu_d3d.ctx->ClearRenderTargetView(l.rtv, clear);
        gpu_d3d.ctx->ClearDepthStencilView(l.dsv, D3D11_CLEAR_DEPTH | D3D11_CLEAR_STENCIL, 1.0f, 0);
        l.pending = 1;
        l.record = r;
    }
    return 1;
}

void gpu_sprite_layer_flush(void)
{
    SpriteLayer& l = gpu_sprite;
    if (!l.pending)
        return;
    l.pending = 0;
    RenderTargetRecord* r = l.record;
    if (!r || !r->tex || !r->rtv)
        return;
    int filter, smoothing, sharpen;
    gpu_sprite_options_in_force(&filter, &smoothing, &sharpen);
    const uint32_t scale = gpu_d3d.scale;
    sprite_filter_apply(l.srv, l.w, l.h, r->rtv, r->width * scale, r->height * scale, filter, smoothing, sharpen);
    r->drawn = 1;
    r->new_content = 1;
}

void gpu_sprite_reset(void)
{
    SpriteLayer& l = gpu_sprite;
    sprite_release(l.rtv);
    sprite_release(l.srv);
    sprite_release(l.tex);
    sprite_release(l.dsv);
    sprite_release(l.depth);
    sprite_release(l.blend);
    l = SpriteLayer{};
    sprite_filter_reset();
}
