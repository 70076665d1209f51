// The layer's process-wide device state and the objects' inner records,
// shared by the layer's own sources.
#pragma once

#include <cstdint>

#include <d3d11.h>
#include <dxgi.h>

#include "runtime/d3d8/d3d8.h"
#include "runtime/d3d8/d3d8_shadergen.h"

enum : uint32_t {
    D3D8_RING_BYTES = 4u << 20,
    // Largest CPU copy a resource may have; larger requests fail with
    // E_OUTOFMEMORY before anything is allocated.
    D3D8_MAX_RESOURCE_BYTES = 512u << 20,
    D3D8_MAX_TEXTURE_DIM = 16384,
    D3D8_MAX_VOLUME_DIM = 2048,
};

struct D3D8SurfaceImpl;

struct D3D8Stats {
    uint32_t presents, begins, ends, clears, draws, transforms, render_states, textures;
    uint32_t interval_start; // tick count; 0 until the first present
    int interval_begun;
};

struct D3D8Gamma {
    D3D8GammaRamp ramp;
    int ramp_set, not_identity, pending;
    ID3D11VertexShader* vs;
    ID3D11PixelShader* ps;
    ID3D11Buffer* constants;
    ID3D11Texture2D* copy;
    ID3D11ShaderResourceView* copy_view;
    ID3D11DeviceContext* deferred;
};

struct D3D8DeviceState {
    ID3D11Device* device;
    ID3D11DeviceContext* context;
    IDXGISwapChain* swap_chain;
    ID3D11RenderTargetView* back_view;
    ID3D11Texture2D* depth_texture;
    ID3D11DepthStencilView* depth_view;
    HWND window;
    uint32_t width, height;
    volatile LONG refs;
    int live;

    uint32_t render_states[D3D8_RENDER_STATES];
    uint32_t stage_states[D3D8_STAGES][D3D8_STAGE_STATES];
    D3D8Matrix transforms[D3D8_TRANSFORMS];
    D3D8Viewport viewport;
    D3D8Material material;
    D3D8Light lights[D3D8_LIGHTS];
    uint8_t light_enabled[D3D8_LIGHTS];
    uint32_t vertex_shader, pixel_shader;

    uint32_t palettes[D3D8_STAGES][256];
    int palettes_filled;
    D3D8BaseTexture* textures[D3D8_STAGES];
    D3D8VertexBuffer* stream0;
    UINT stream0_stride;
    D3D8IndexBuffer* indices;
    UINT base_vertex;
    ID3D11Buffer* ring;
    uint32_t ring_pos;

    D3D8SurfaceImpl* render_target;
    D3D8SurfaceImpl* depth_surface;

    D3D8Stats stats;
    D3D8Gamma gamma;
};

extern D3D8DeviceState d3d8_dev;

// The device: one static object over the process-wide state.
struct D3D8DeviceImpl final : D3D8Device {
    HRESULT QueryInterface(const GUID&, void**) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT Reserved3() override;
    HRESULT Reserved4() override;
    HRESULT Reserved5() override;
    HRESULT Reserved6() override;
    HRESULT Reserved7() override;
    HRESULT Present(const RECT* source, const RECT* dest, HWND window_override, const void* dirty) override;
    HRESULT GetBackBuffer(UINT index, uint32_t type, D3D8Surface** out) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Clear(DWORD count, const D3D8Rect* rects, DWORD flags, uint32_t colour, float z, DWORD stencil) override;
    HRESULT SetTransform(uint32_t state, const D3D8Matrix* matrix) override;
    HRESULT GetTransform(uint32_t state, D3D8Matrix* out) override;
    HRESULT SetRenderState(uint32_t state, uint32_t value) override;
    HRESULT GetRenderState(uint32_t state, uint32_t* out) override;
    HRESULT SetTextureStageState(uint32_t stage, uint32_t state, uint32_t value) override;
    HRESULT GetTextureStageState(uint32_t stage, uint32_t state, uint32_t* out) override;
    HRESULT SetTexture(uint32_t stage, D3D8BaseTexture* texture) override;
    HRESULT GetTexture(uint32_t stage, D3D8BaseTexture** out) override;
    HRESULT SetStreamSource(UINT stream, D3D8VertexBuffer* buffer, UINT stride) override;
    HRESULT GetStreamSource(UINT stream, D3D8VertexBuffer** out, UINT* stride) override;
    HRESULT SetIndices(D3D8IndexBuffer* buffer, UINT base_vertex) override;
    HRESULT GetIndices(D3D8IndexBuffer** out, UINT* base_vertex) override;
    HRESULT DrawPrimitive(uint32_t type, UINT start_vertex, UINT primitives) override;
    HRESULT DrawIndexedPrimitive(uint32_t type, UINT min_index, UINT vertices, UINT start_index,
                                 UINT primitives) override;
    HRESULT DrawPrimitiveUP(uint32_t type, UINT primitives, const void* vertex_data, UINT stride) override;
    HRESULT DrawIndexedPrimitiveUP(uint32_t type, UINT min_index, UINT vertices, UINT primitives,
                                   const void* index_data, uint32_t index_format, const void* vertex_data,
                                   UINT stride) override;
    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, uint32_t format, uint32_t pool,
                          D3D8Texture** out) override;
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, uint32_t pool, D3D8VertexBuffer** out) override;
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, uint32_t format, uint32_t pool, D3D8IndexBuffer** out) override;
    HRESULT CreateRenderTarget(UINT width, UINT height, uint32_t format, uint32_t multisample, BOOL lockable,
                               D3D8Surface** out) override;
    HRESULT CreateDepthStencilSurface(UINT width, UINT height, uint32_t format, uint32_t multisample,
                                      D3D8Surface** out) override;
    HRESULT SetRenderTarget(D3D8Surface* target, D3D8Surface* depth) override;
    HRESULT GetRenderTarget(D3D8Surface** out) override;
    HRESULT GetDepthStencilSurface(D3D8Surface** out) override;
    HRESULT SetViewport(const D3D8Viewport* viewport) override;
    HRESULT GetViewport(D3D8Viewport* out) override;
    HRESULT SetMaterial(const D3D8Material* material) override;
    HRESULT GetMaterial(D3D8Material* out) override;
    HRESULT SetLight(DWORD index, const D3D8Light* light) override;
    HRESULT GetLight(DWORD index, D3D8Light* out) override;
    HRESULT LightEnable(DWORD index, BOOL enable) override;
    HRESULT SetVertexShader(DWORD handle) override;
    HRESULT GetVertexShader(DWORD* out) override;
    HRESULT SetVertexShaderConstant(int first_register, const void* data, DWORD count) override;
    HRESULT SetPixelShader(DWORD handle) override;
    HRESULT GetPixelShader(DWORD* out) override;
    HRESULT Reserved49() override;
    HRESULT SetGammaRamp(DWORD flags, const D3D8GammaRamp* ramp) override;
    HRESULT GetGammaRamp(D3D8GammaRamp* out) override;
    HRESULT SetPalette(uint32_t stage, const uint32_t* entries) override;
    HRESULT Reserved53() override;
    HRESULT Reserved54() override;
    HRESULT PresentQuiet() override;
    HRESULT CreateImageSurface(UINT width, UINT height, uint32_t format, D3D8Surface** out) override;
    HRESULT CreateCubeTexture(UINT edge, UINT levels, DWORD usage, uint32_t format, uint32_t pool,
                              D3D8CubeTexture** out) override;
    HRESULT CreateVolumeTexture(UINT width, UINT height, UINT depth, UINT levels, DWORD usage, uint32_t format,
                                uint32_t pool, D3D8VolumeTexture** out) override;
};
extern D3D8DeviceImpl d3d8_device;

template <class T> inline void d3d8_release(T*& p)
{
    if (p) {
        p->Release();
        p = nullptr;
    }
}

// Surfaces.
struct D3D8SurfaceImpl final : D3D8Surface {
    volatile LONG refs;
    ID3D11Texture2D* texture;
    UINT subresource;
    ID3D11RenderTargetView* rtv;
    ID3D11DepthStencilView* dsv;
    uint32_t width, height, format, pool, usage, multisample, samples;
    int locked, read_only;
    uint32_t lock_left, lock_top;
    ID3D11Texture2D* staging;
    uint32_t lock_pitch;
    uint8_t* lock_data;
    int cpu_backed;
    uint8_t* cpu_data;
    uint32_t cpu_pitch;
    uint32_t palette_stage;
    // The texture whose CPU copy a CPU-backed surface points into, held so
    // the copy outlives the surface.
    D3D8BaseTexture* owner;

    HRESULT QueryInterface(const GUID&, void**) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetDevice(D3D8Device** out) override;
    HRESULT GetDesc(D3D8SurfaceDesc* out) override;
    HRESULT LockRect(D3D8LockedRect* out, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect() override;
};

D3D8SurfaceImpl* d3d8_surface_create(ID3D11Texture2D* texture, UINT level, UINT face, uint32_t width, uint32_t height,
                                     uint32_t format, uint32_t pool, uint32_t usage, uint32_t multisample,
                                     uint8_t* cpu_data, uint32_t palette_stage);

// Texture record shared by the three kinds.
struct D3D8TexData {
    volatile LONG refs;
    uint32_t type; // D3D8RTYPE_TEXTURE, _CUBETEXTURE or _VOLUMETEXTURE
    ID3D11Resource* resource;
    ID3D11ShaderResourceView* view;
    uint32_t width, height, depth, levels, format, usage;
    DXGI_FORMAT dxgi;
    uint8_t* cpu;
    uint64_t face_bytes; // all levels of one face (cubes) or of the texture
    int locked;
    uint32_t palette_stage;
};

D3D8TexData* d3d8_tex_data(D3D8BaseTexture* texture);
ID3D11ShaderResourceView* d3d8_texture_view(D3D8BaseTexture* texture);
void d3d8_texture_set_palette_stage(D3D8BaseTexture* texture, uint32_t stage);
void d3d8_texture_reupload_palettised(D3D8BaseTexture* texture);
// Level arithmetic: size of level l of dimension n; the full chain length.
uint32_t d3d8_level_dim(uint32_t n, uint32_t level);
uint32_t d3d8_full_chain(uint32_t largest);

// Buffers: the CPU copy of a stored buffer (for expanding fans and quads).
struct D3D8BufferData {
    volatile LONG refs;
    ID3D11Buffer* buffer;
    uint32_t length, format, usage;
    uint8_t* cpu;
    int locked;
};
D3D8BufferData* d3d8_vertex_buffer_data(D3D8VertexBuffer* buffer);
D3D8BufferData* d3d8_index_buffer_data(D3D8IndexBuffer* buffer);

// Sample count of a console multisample type, and the count the format
// supports (with the messages `what` names).
uint32_t d3d8_sample_count(uint32_t multisample);
uint32_t d3d8_supported_samples(DXGI_FORMAT format, uint32_t requested, const char* message);

// Device-side steps.
void d3d8_state_defaults(void);
void d3d8_ring_release(void);
void d3d8_gamma_release(void);
HRESULT d3d8_gamma_pass(void);
void d3d8_gamma_restore(void);
void d3d8_states_apply(void);
void d3d8_states_shutdown(void);
// Fills the generators' view of the state.
void d3d8_gen_state(D3D8GenState* view);
// Tests: the millisecond clock of the statistics interval (null: the
// system's tick count).
void d3d8_test_set_clock(uint32_t (*clock)(void));
// Tests: the next `count` upload temporaries fail to allocate.
void d3d8_test_fail_allocations(int count);
