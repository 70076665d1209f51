// NV2A clears and draw batches as Direct3D 11 work: CPU culling into the
// vertex ring, one constant buffer per draw, cached state objects.
#include <cmath>
#include <cstring>

#include "runtime/core/mlog.h"
#include "runtime/core/switches.h"
#include "runtime/gpu/gpu_d3d11.h"
#include "runtime/gpu/gpu_d3d11_internal.h"
#include "runtime/gpu/gpu_d3d11_sprite.h"
#include "runtime/gpu/pgraph.h"

MLOG_MODULE("[GPUBE] ");

enum : uint32_t {
    GPU_BLEND_CACHE = 96,
    GPU_DEPTH_CACHE = 96,
    GPU_SAMPLER_CACHE = 48,
    GPU_KEY_BYTES = 48
};

template <class T> struct StateCache {
    struct Entry {
        uint8_t key[GPU_KEY_BYTES];
        T* object;
    };
    Entry entries[GPU_BLEND_CACHE > GPU_DEPTH_CACHE ? GPU_BLEND_CACHE : GPU_DEPTH_CACHE];
    uint32_t used, capacity;
};
static StateCache<ID3D11BlendState> gpu_blend_cache = {{}, 0, GPU_BLEND_CACHE};
static StateCache<ID3D11DepthStencilState> gpu_depth_cache = {{}, 0, GPU_DEPTH_CACHE};
static StateCache<ID3D11SamplerState> gpu_sampler_cache = {{}, 0, GPU_SAMPLER_CACHE};
static int gpu_blend_nozwrite = -1;

// The cached object for a key, or a new one. When the table is full the new
// object serves this draw only: it goes to the deferred-release list, which
// frees it once the GPU is done with the draw.
template <class T, class Make> static T* gpu_cache_get(StateCache<T>& c, const uint32_t* key, size_t words, Make make)
{
    uint8_t k[GPU_KEY_BYTES] = {};
    std::memcpy(k, key, words * 4);
    for (uint32_t i = 0; i < c.used; ++i)
        if (!std::memcmp(c.entries[i].key, k, sizeof k))
            return c.entries[i].object;
    T* o = make();
    if (!o)
        return nullptr;
    if (c.used < c.capacity) {
        std::memcpy(c.entries[c.used].key, k, sizeof k);
        c.entries[c.used++].object = o;
    } else {
        deferred_release(o);
    }
    return o;
}

template <class T> static void gpu_cache_release(StateCache<T>& c)
{
    for (uint32_t i = 0; i < c.used; ++i)
        c.entries[i].object->Release();
    c.used = 0;
}

void gpu_draw_caches_release(void)
{
    gpu_cache_release(gpu_blend_cache);
    gpu_cache_release(gpu_depth_cache);
    gpu_cache_release(gpu_sampler_cache);
    gpu_blend_nozwrite = -1;
}

uint32_t gpu_state_cache_size(int which)
{
    return which == 0 ? gpu_blend_cache.used : which == 1 ? gpu_depth_cache.used : gpu_sampler_cache.used;
}

static ID3D11BlendState* gpu_blend_state_get(const GpuRenderState* s)
{
    const uint32_t key[] = {s->blend_enable ? 1u : 0u, s->blend_src, s->blend_dst, s->blend_equation, s->colour_mask};
    return gpu_cache_get(gpu_blend_cache, key, 5, [&]() -> ID3D11BlendState* {
        const D3D11_BLEND_DESC d = gpu_blend_desc(s);
        ID3D11BlendState* o = nullptr;
        return SUCCEEDED(gpu_d3d.dev->CreateBlendState(&d, &o)) ? o : nullptr;
    });
}

static ID3D11DepthStencilState* gpu_depth_state_get(const GpuRenderState* s, int present)
{
    if (gpu_blend_nozwrite < 0)
        gpu_blend_nozwrite = switch_flag(SW_GPU_BLEND_NOZWRITE);
    const uint32_t src_alpha_blend = s->blend_enable && s->blend_src == 0x302 && s->blend_dst == 0x303;
    const uint32_t key[] = {present ? 1u : 0u,
                            s->depth_test_enable ? 1u : 0u,
                            s->depth_func,
                            s->depth_mask ? 1u : 0u,
                            s->stencil_enable ? 1u : 0u,
                            s->stencil_func,
                            s->stencil_func_mask & 0xFF,
                            s->stencil_write_mask & 0xFF,
                            s->stencil_fail,
                            s->stencil_zfail,
                            s->stencil_pass,
                            src_alpha_blend};
    return gpu_cache_get(gpu_depth_cache, key, 12, [&]() -> ID3D11DepthStencilState* {
        const D3D11_DEPTH_STENCIL_DESC d = gpu_depth_desc(s, present, gpu_blend_nozwrite);
        ID3D11DepthStencilState* o = nullptr;
        return SUCCEEDED(gpu_d3d.dev->CreateDepthStencilState(&d, &o)) ? o : nullptr;
    });
}

static ID3D11SamplerState* gpu_sampler_get(const GpuTextureDesc* t)
{
    const uint32_t key[] = {((t->filter >> 16) & 0xFF) == 1, t->address_u, t->address_v,
                            ((t->filter >> 24) & 0xF) == 1};
    return gpu_cache_get(gpu_sampler_cache, key, 4, [&]() -> ID3D11SamplerState* {
        const D3D11_SAMPLER_DESC d = gpu_sampler_desc(t);
        ID3D11SamplerState* o = nullptr;
        return SUCCEEDED(gpu_d3d.dev->CreateSamplerState(&d, &o)) ? o : nullptr;
    });
}

uint32_t gpu_clear(const GpuTarget* target, const GpuRenderState* state, uint32_t flags, uint32_t argb, uint32_t zst)
{
    gpu_sprite_layer_flush(); // sprites drawn before the clear stay under what follows
    if (!gpu_backend_ensure_init())
        return 0;
    GpuD3D& d = gpu_d3d;
    gpu_trace_clear(target, flags, argb, zst);
    RenderTargetRecord* r = gpu_render_target_get(target);
    if (!r)
        return 0;
    if (flags & 0xF0) {
        const float c[4] = {((argb >> 16) & 0xFF) / 255.0f, ((argb >> 8) & 0xFF) / 255.0f, (argb & 0xFF) / 255.0f,
                            (argb >> 24) / 255.0f};
        d.ctx->ClearRenderTargetView(r->rtv, c);
        r->drawn = 1;
        r->new_content = 1;
    }
    if (flags & 3) {
        if (ZetaBufferRecord* z = gpu_zeta_buffer_get(target, state ? state->zeta_address : 0)) {
            const UINT f = (flags & 1 ? D3D11_CLEAR_DEPTH : 0) | (flags & 2 ? D3D11_CLEAR_STENCIL : 0);
            // A 16-bit depth buffer holds the low 16 bits of the value on the
            // vertices' z scale, as the CPU path fills its depth buffer.
            const bool z16 = (nv2a_pgraph()->surface_format & 0xF0) == 0x10;
            const uint32_t depth = z16 ? zst & 0xFFFF : zst >> 8;
            d.ctx->ClearDepthStencilView(z->dsv, f, (float)((double)depth / 16777215.0), (UINT8)(zst & 0xFF));
        }
    }
    ++d.clears;
    return 0;
}

struct GpuDrawConstants {
    float surf[2], tdim[2];
    uint32_t textured, afunc;
    float aref;
    uint32_t pad;
};
static_assert(sizeof(GpuDrawConstants) == 32, "one constant buffer");

// Copies the kept triangles into dst; returns the vertices kept.
uint32_t gpu_cull_copy(const GpuDrawBatch* b, GpuVertex* dst, int cull_on, uint32_t* culled)
{
    const GpuRenderState* s = b->state;
    uint32_t kept = 0;
    for (uint32_t i = 0; i + 3 <= b->count; i += 3) {
        const GpuVertex* v = b->vertices + i;
        if (!(v[0].rhw > 0.0f) || !(v[1].rhw > 0.0f) || !(v[2].rhw > 0.0f))
            continue;
        const float a = (v[1].x - v[0].x) * (v[2].y - v[0].y) - (v[2].x - v[0].x) * (v[1].y - v[0].y);
        if (a == 0.0f || !std::isfinite(a))
            continue;
        if (cull_on && s && s->cull_enable) {
            const bool front = s->front_face == 0x901 ? a < 0.0f : a > 0.0f;
            const bool drop = s->cull_face == 0x405 ? !front : s->cull_face == 0x404 ? front : s->cull_face == 0x408;
            if (drop) {
                ++*culled;
                continue;
            }
        }
        std::memcpy(dst + kept, v, 3 * sizeof(GpuVertex));
        kept += 3;
    }
    return kept;
}

static float gpu_pixel_offset(void)
{
    static int read;
    static float offset = 0.5f;
    if (!read) {
        read = 1;
        if (switch_set(SW_GPU_PIXOFS))
            offset = (float)switch_real(SW_GPU_PIXOFS);
        if (!(offset > 0.0f))
            offset = 0.0f;
    }
    return offset;
}

uint32_t gpu_draw(const GpuTarget* target, const GpuDrawBatch* b)
{
    if (!gpu_backend_ensure_init() || !b || !b->count || !b->vertices || !b->state)
        return 0;
    GpuD3D& d = gpu_d3d;
    const GpuRenderState* s = b->state;
    if (gpu_frame_hash_on())
        gpu_frame_hash_draw(b);
    gpu_trace_draw(target, b);
    RenderTargetRecord* r = gpu_render_target_get(target);
    if (!r)
        return 0;
    ZetaBufferRecord* z = gpu_zeta_buffer_get(target, s->zeta_address);
    const uint64_t bytes = (uint64_t)b->count * sizeof(GpuVertex);
    if (bytes > GPU_VB_BYTES)
        return 0;
    if (d.vb_used + bytes > GPU_VB_BYTES) {
        d.vb_index = (d.vb_index + 1) % GPU_VB_COUNT;
        d.vb_used = 0;
    }
    ID3D11Buffer* vb = d.vb[d.vb_index];
    D3D11_MAPPED_SUBRESOURCE m;
    if (!vb || FAILED(d.ctx->Map(vb, 0, d.vb_used ? D3D11_MAP_WRITE_NO_OVERWRITE : D3D11_MAP_WRITE_DISCARD, 0, &m)))
        return 0;
    const uint32_t kept = gpu_cull_copy(b, (GpuVertex*)((uint8_t*)m.pData + d.vb_used), d.sw.cull, &d.culled);
    d.ctx->Unmap(vb, 0);
    if (!kept)
        return 0;

    GpuDrawConstants k = {};
    k.surf[0] = (float)target->width;
    k.surf[1] = (float)target->height;
    k.aref = (float)(s->alpha_ref & 0xFF);
    k.afunc = s->alpha_test_enable ? s->alpha_func : 0x207;
    ID3D11ShaderResourceView* view = d.white;
    ID3D11SamplerState* sampler;
    if (const GpuTextureDesc* t = b->texture) {
        view = gpu_texture_cache_lookup(t);
        sampler = gpu_sampler_get(t);
        k.textured = view != d.white;
        k.tdim[0] = (float)t->width;
        k.tdim[1] = (float)t->height;
        const uint32_t f = t->format;
        k.pad =
            (f == 0x07 || f == 0x1E || f == 0x1F ? 1u : 0u) | (t->use_mask & 1 ? 0u : 2u) | (t->use_mask & 2 ? 0u : 4u);
    } else {
        GpuTextureDesc plain = {};
        plain.address_u = plain.address_v = 3;
        sampler = gpu_sampler_get(&plain);
    }
    const GpuTextDrawInfo info = {k.textured, k.pad, k.afunc, k.aref, view == d.white};
    const int probe = gpu_trace_textdraw(target, b, info);
    ID3D11Buffer* cb = d.cb[d.cb_next];
    d.cb_next = (d.cb_next + 1) % GPU_CB_COUNT;
    if (!cb || FAILED(d.ctx->Map(cb, 0, D3D11_MAP_WRITE_DISCARD, 0, &m)))
        return 0;
    std::memcpy(m.pData, &k, sizeof k);
    d.ctx->Unmap(cb, 0);

    ID3D11BlendState* blend = gpu_blend_state_get(s);
    ID3D11DepthStencilState* depth = gpu_depth_state_get(s, z != nullptr);
    const uint32_t bc = s->blend_colour;
    const float factor[4] = {((bc >> 16) & 0xFF) / 255.0f, ((bc >> 8) & 0xFF) / 255.0f, (bc & 0xFF) / 255.0f,
                             (bc >> 24) / 255.0f};
    const float scale = (float)d.scale, ofs = gpu_pixel_offset();
    D3D11_VIEWPORT vp = {scale * ofs, scale * ofs, scale * (float)target->width, scale * (float)target->height,
                         0.0f,        1.0f};
    ID3D11RenderTargetView* rtv = r->rtv;
    ID3D11DepthStencilView* dsv = z ? z->dsv : nullptr;
    // Sprites go to the sprite layer, one texel per layer pixel, sampled
    // nearest; anything else first composites the sprites drawn before it.
    if (gpu_sprite_route(r, target, b, view)) {
        const GpuSpriteBind layer = gpu_sprite_layer_bind();
        rtv = layer.rtv;
        dsv = layer.dsv;
        blend = layer.blend;
        GpuTextureDesc nearest = *b->texture;
        nearest.filter = 0x01010000;
        sampler = gpu_sampler_get(&nearest);
        const float lw = (float)GPU_SPRITE_W, lh = (float)GPU_SPRITE_H;
        vp = {ofs * lw / (float)target->width, ofs * lh / (float)target->height, lw, lh, 0.0f, 1.0f};
    } else {
        gpu_sprite_layer_flush();
    }
    ID3D11DeviceContext* c = d.ctx;
    c->OMSetRenderTargets(1, &rtv, dsv);
    c->OMSetBlendState(blend, factor, 0xFFFFFFFFu);
    c->OMSetDepthStencilState(depth, s->stencil_ref & 0xFF);
    c->RSSetState(d.raster);
    c->RSSetViewports(1, &vp);
    c->IASetInputLayout(d.layout);
    c->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    const UINT stride = sizeof(GpuVertex), offset = 0;
    c->IASetVertexBuffers(0, 1, &vb, &stride, &offset);
    c->VSSetShader(d.vs, nullptr, 0);
    c->PSSetShader(d.ps, nullptr, 0);
    c->VSSetConstantBuffers(0, 1, &cb);
    c->PSSetConstantBuffers(0, 1, &cb);
    c->PSSetShaderResources(0, 1, &view);
    c->PSSetSamplers(0, 1, &sampler);
    c->Draw(kept, d.vb_used / (uint32_t)sizeof(GpuVertex));
    const bool big_palette = b->texture && b->texture->format == 0x0B && b->texture->width == 512;
    if (d.flush_mode >= 3 ||
        ((d.flush_mode == 1 || d.flush_mode == 2) && k.textured && (d.flush_mode == 2 || big_palette)))
        c->Flush();
    if (probe)
        gpu_texture_probe(r, view, b);
    ++d.draws;
    d.triangles += kept / 3;
    r->drawn = 1;
    r->new_content = 1;
    d.vb_used += kept * (uint32_t)sizeof(GpuVertex);
    return 0;
}
