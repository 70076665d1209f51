// State shared by the files of the Direct3D 11 back end. Everything here is
// used on the push-buffer thread only.
#pragma once

#include <windows.h>

#include <d3d11.h>
#include <d3dcommon.h>

#include <cstddef>
#include <cstdint>

#include "runtime/gpu/gpu_backend.h"

enum : uint32_t {
    GPU_RT_RECORDS = 8,
    GPU_ZETA_RECORDS = 4,
    GPU_VB_COUNT = 3,
    GPU_VB_BYTES = 8u << 20,
    GPU_CB_COUNT = 1024,
    GPU_DEFERRED_MAX = 4096,
};

struct RenderTargetRecord {
    uint32_t offset, width, height, bpp, pitch;
    int drawn;
    uint32_t last_use;
    ID3D11Texture2D* tex;
    ID3D11RenderTargetView* rtv;
    ID3D11ShaderResourceView* srv;
    ID3D11Texture2D* down; // guest size, render scale above 1
    ID3D11RenderTargetView* down_rtv;
    ID3D11Texture2D* staging[2]; // A, and B unless read-back is synchronous
    uint32_t sampled_stamp;      // frame + 1 of the last use as a texture
    int in_flight;               // index of the staging copy in flight, -1 none
    int pending;
    uint32_t rb_offset, rb_width, rb_height, rb_pitch, rb_bpp;
    // A swizzled colour surface (the CPU path writes it in Morton order) is
    // read back in that order: its masks, 0 for a linear surface.
    uint32_t x_mask, y_mask, rb_x_mask, rb_y_mask;
    int new_content;
};

struct ZetaBufferRecord {
    uint32_t offset, width, height;
    ID3D11Texture2D* tex;
    ID3D11DepthStencilView* dsv;
};

struct GpuSwitches {
    int stats, trace, skip_rb, sync_rb, cull;
};

struct GpuD3D {
    ID3D11Device* dev;
    ID3D11DeviceContext* ctx;
    ID3D11VertexShader* vs;
    ID3D11PixelShader* ps;
    ID3D11InputLayout* layout;
    ID3D11Buffer* vb[GPU_VB_COUNT];
    uint32_t vb_index, vb_used;
    ID3D11Buffer* cb[GPU_CB_COUNT];
    uint32_t cb_next;
    ID3D11RasterizerState* raster;
    ID3D11Texture2D* white_tex;
    ID3D11ShaderResourceView* white;
    ID3D11VertexShader* blit_vs;
    ID3D11PixelShader* blit_ps;
    ID3D11Buffer* blit_cb;
    ID3D11SamplerState* blit_sampler;
    uint32_t vendor, flush_mode, flush_tex;
    RenderTargetRecord rt[GPU_RT_RECORDS];
    ZetaBufferRecord zeta[GPU_ZETA_RECORDS];
    GpuSwitches sw;
    uint32_t scale;         // render scale in force
    uint32_t scale_changes; // render-scale changes so far
    uint32_t frame;         // frame counter (= flip count)
    // Shared frame.
    ID3D11Texture2D* shared_tex;
    IDXGIKeyedMutex* shared_mutex;
    uint32_t shared_w, shared_h;
    int shared_published, shared_failed;
    // Counters for the statistics line.
    uint32_t draws, triangles, culled, clears;
};
extern GpuD3D gpu_d3d;

// Device (gpu_d3d11_device.cpp).
int gpu_device_create(void);
RenderTargetRecord* gpu_render_target_get(const GpuTarget* target);
ZetaBufferRecord* gpu_zeta_buffer_get(const GpuTarget* target, uint32_t zeta_offset);
void gpu_blit_fullscreen(ID3D11ShaderResourceView* src, ID3D11RenderTargetView* dst, uint32_t dst_w, uint32_t dst_h,
                         uint32_t src_w, uint32_t src_h);
void gpu_render_target_release(RenderTargetRecord* r);
void gpu_render_target_seed(RenderTargetRecord* r);
// Writes a staging copy into guest memory; x_mask | y_mask not 0: in
// swizzled order under those masks.
void gpu_readback_copy(ID3D11Texture2D* staging, uint32_t offset, uint32_t width, uint32_t height, uint32_t pitch,
                       uint32_t bpp, uint32_t x_mask, uint32_t y_mask);
void gpu_readback_sync(RenderTargetRecord* r);
void gpu_readback_step(void);
void gpu_shared_frame_publish(guest_addr displayed);
void gpu_shared_frame_release(void);
void deferred_release(IUnknown* object);
void gpu_deferred_drain(void);
void gpu_deferred_release_all(void);
size_t gpu_deferred_count(void);
// Tests: 1 makes device creation fail, 2 the draw program's compilation.
void gpu_d3d11_force_failure(int stage);
// Releases every object and forgets all state (tests; the program never ends
// its back end).
void gpu_d3d11_reset(void);

// HLSL compiled at run time with d3dcompiler_47.dll; on failure message
// holds the compiler's text (or "?").
int gpu_hlsl_compile(const char* source, const char* name, const char* entry, const char* target, ID3DBlob** code,
                     char* message, size_t message_size);
const char* gpu_hlsl_source(int which); // 0 draw program, 1 blit program

// Draw and clear (gpu_d3d11_draw.cpp).
uint32_t gpu_clear(const GpuTarget* target, const GpuRenderState* state, uint32_t flags, uint32_t argb, uint32_t zst);
uint32_t gpu_draw(const GpuTarget* target, const GpuDrawBatch* batch);
// The kept triangles of a batch copied into dst (room for count vertices):
// rhw not above 0, zero or non-finite area and (cull_on) culled faces are
// dropped; culled ones are counted. Returns the vertices kept.
uint32_t gpu_cull_copy(const GpuDrawBatch* batch, GpuVertex* dst, int cull_on, uint32_t* culled);
// Entries in the blend (0), depth-stencil (1) and sampler (2) caches.
uint32_t gpu_state_cache_size(int which);
void gpu_draw_caches_release(void);

// Value maps (gpu_d3d11_maps.cpp): pure, usable without a device.
D3D11_COMPARISON_FUNC gpu_compare_func(uint32_t nv2a);
D3D11_STENCIL_OP gpu_stencil_op(uint32_t nv2a);
D3D11_BLEND gpu_blend_colour_factor(uint32_t nv2a);
D3D11_BLEND gpu_blend_alpha_factor(uint32_t nv2a);
D3D11_BLEND_OP gpu_blend_op(uint32_t equation);
D3D11_FILTER gpu_filter(uint32_t filter_word);
D3D11_TEXTURE_ADDRESS_MODE gpu_address_mode(uint32_t nv2a);
D3D11_BLEND_DESC gpu_blend_desc(const GpuRenderState* state);
D3D11_DEPTH_STENCIL_DESC gpu_depth_desc(const GpuRenderState* state, int present, int blend_nozwrite);
D3D11_SAMPLER_DESC gpu_sampler_desc(const GpuTextureDesc* texture);

// Texture cache (gpu_d3d11_texcache.cpp).
struct GpuTextureCounters {
    uint32_t fast_hits, full_hashes, stale, rt_samples, uploads;
    uint32_t hash_us, decode_us, create_us;
};
extern GpuTextureCounters gpu_tex_counters;
ID3D11ShaderResourceView* gpu_texture_cache_lookup(const GpuTextureDesc* texture);
ID3D11ShaderResourceView* gpu_texture_upload(const GpuTextureDesc* texture);
int gpu_texture_valid(const GpuTextureDesc* texture);
uint64_t gpu_texture_byte_size(const GpuTextureDesc* texture);
uint64_t gpu_content_hash(const uint8_t* bytes, uint32_t length);
uint64_t gpu_fast_hash(const uint8_t* bytes, uint32_t length);
// Every entry to the deferred-release list (the hi-res setting changed).
void gpu_texture_cache_empty(void);
// Releases every entry at once and forgets all state (tests).
void gpu_texture_cache_reset(void);
// The entry holding a texture's key, -1 when none; changes: its change count.
int gpu_texture_cache_entry(const GpuTextureDesc* texture, uint32_t* changes);
// 1 when view belongs to an entry whose texture came from the texture pack.
int gpu_texture_view_replaced(ID3D11ShaderResourceView* view);

// Traces of the draw path (gpu_d3d11_trace.cpp).
struct GpuTextDrawInfo {
    uint32_t textured, pad, afunc;
    float aref;
    bool white;
};
// Switches read at the first initialisation.
void gpu_trace_read_switches(void);
int gpu_trace_once(uint64_t key);
void gpu_trace_clear(const GpuTarget* target, uint32_t flags, uint32_t argb, uint32_t zst);
void gpu_trace_draw(const GpuTarget* target, const GpuDrawBatch* batch);
// 1 when the draw was traced (the probe runs after it).
int gpu_trace_textdraw(const GpuTarget* target, const GpuDrawBatch* batch, const GpuTextDrawInfo& info);
void gpu_texture_probe(RenderTargetRecord* record, ID3D11ShaderResourceView* view, const GpuDrawBatch* batch);
void gpu_trace_reset(void);

// Frame diagnostics (gpu_d3d11_frame.cpp).
struct GpuStageTimes {
    uint32_t clear, draw, flip; // microseconds since the last statistics line
};
struct GpuFrameDiag {
    uint32_t flips; // since the last statistics line
    uint32_t last_stats_ms;
    uint64_t walk_ticks_base;
    uint32_t segments_base;
    Nv2aDrawCounters split_base;
    char dump_folder[260], trigger[260];
    int dump_folder_set, trigger_set, dump_active;
};
extern GpuFrameDiag gpu_frame_diag;
// 1 when RECOMP_GPU_FRAMEHASH is on (read on first use).
int gpu_frame_hash_on(void);
void gpu_frame_hash_draw(const GpuDrawBatch* batch);
void gpu_frame_hash_readback(const uint8_t* rows, uint32_t row_pitch, uint32_t width, uint32_t height);
void gpu_texture_dump(const GpuTextureDesc* texture);
// Frame end: counters and the dump trigger first, lines after the read-back;
// 1 when the statistics line was written (the stage times start again).
void gpu_frame_diag_begin(uint32_t frame);
int gpu_frame_diag_end(uint32_t frame, const GpuStageTimes& us);
void gpu_frame_diag_reset(void);

// Frame end (gpu_d3d11_backend.cpp).
uint32_t gpu_frame_end(const GpuBackendOps* ops);
// Video options in force (the requested ones take over at a frame end).
int gpu_hires_in_force(void);
void gpu_sprite_options_in_force(int* filter, int* smoothing, int* sharpen);
