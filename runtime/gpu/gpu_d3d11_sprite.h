// The sprite layer and its filters: sprite draws of the title (128 x 128
// palettised textures scaled by about 5/3 x 15/7) are collected at their own
// resolution in a 384 x 224 layer, which a pixel-art scaler, smoothing and
// sharpening then composite over the render target they belong to.
#pragma once

#include "runtime/gpu/gpu_d3d11_internal.h"

enum : uint32_t {
    GPU_SPRITE_W = 384,
    GPU_SPRITE_H = 224,
    GPU_SPRITE_PASSES = 11,
    GPU_SPRITE_SLOTS = 7,
};

// 1 when the batch's texel-to-pixel ratios are those of a sprite: among the
// first six vertices, every pair more than one texel and pixel apart lies
// within [1.6, 1.73] across and [2.07, 2.21] down, and at least one does.
int gpu_sprite_ratios(const GpuVertex* v, uint32_t count);
// The draw path's routing: 1 when the batch goes into the layer (pending now
// for record r; a layer pending for another record was composited first).
// Only a layer whose every needed shader exists takes sprites.
int gpu_sprite_route(RenderTargetRecord* r, const GpuTarget* target, const GpuDrawBatch* batch,
                     ID3D11ShaderResourceView* view);
struct GpuSpriteBind {
    ID3D11RenderTargetView* rtv;
    ID3D11DepthStencilView* dsv;
    ID3D11BlendState* blend;
};
GpuSpriteBind gpu_sprite_layer_bind(void);
int gpu_sprite_layer_create(uint32_t w, uint32_t h);
// Composites a pending layer (every clear, non-sprite draw and frame end).
void gpu_sprite_layer_flush(void);

// Filter passes (gpu_d3d11_sprite_filter.cpp).
int sprite_filter_init(ID3D11Device* dev, ID3D11DeviceContext* ctx);
// 1 when every pass the choice needs is compiled (compiling them now).
int sprite_filter_ready(int filter, int smoothing, int sharpen);
void sprite_filter_apply(ID3D11ShaderResourceView* layer, uint32_t a, uint32_t b, ID3D11RenderTargetView* dst,
                         uint32_t c, uint32_t d, int filter, int smoothing, int sharpen);
// Tests: pass n's compile fails (-1 none).
void sprite_filter_force_failure(int pass);
// Releases the layer and the filter objects and forgets all state (tests).
void gpu_sprite_reset(void);
void sprite_filter_reset(void);
