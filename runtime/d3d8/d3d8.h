// A host Direct3D 8 interface drawn on Direct3D 11, used by the host video
// player. It follows the published Direct3D 8 operations and enumerations,
// except that each interface's operations stand in this layer's own order,
// formats are the console's texture-format codes (plus the layer's own codes
// 66-122) and multisample types use the console's encoding: two 4-bit
// sample-count factors in the low byte (0 read as 1), 0x11 one sample.
//
// Objects are reference counted; one device is live at a time and its state
// is process-wide. The operations are declared in interface-table order.
#pragma once

#include <cstdint>

#include <windows.h>

// Result codes (the published values).
enum : HRESULT {
    D3D8_OK = 0,
    D3D8_FALSE = 1,
    D3D8_E_NOTIMPL = (HRESULT)0x80004001,
    D3D8_E_NOINTERFACE = (HRESULT)0x80004002,
    D3D8_E_FAIL = (HRESULT)0x80004005,
    D3D8_E_UNEXPECTED = (HRESULT)0x8000FFFF,
    D3D8_E_INVALIDARG = (HRESULT)0x80070057,
    D3D8_E_OUTOFMEMORY = (HRESULT)0x8007000E,
};

// Format codes used by name; the rest are the console's texture-format
// numbers and the layer's further codes.
enum : uint32_t {
    D3D8FMT_L8 = 0x00,
    D3D8FMT_A1R5G5B5 = 0x02,
    D3D8FMT_R5G6B5 = 0x05,
    D3D8FMT_A8R8G8B8 = 0x06,
    D3D8FMT_X8R8G8B8 = 0x07,
    D3D8FMT_P8 = 0x0B,
    D3D8FMT_DXT1 = 0x0C,
    D3D8FMT_DXT3 = 0x0E,
    D3D8FMT_DXT5 = 0x0F,
    D3D8FMT_LIN_A8R8G8B8 = 0x12,
    D3D8FMT_A8 = 0x19,
    D3D8FMT_YUY2 = 0x24,
    D3D8FMT_UYVY = 0x25,
    D3D8FMT_D24S8 = 0x2A,
    D3D8FMT_D16 = 0x2C,
    D3D8FMT_F16 = 0x2D,
    D3D8FMT_INDEX16 = 101,
    D3D8FMT_INDEX32 = 102,
};

enum : uint32_t {
    D3D8_USAGE_RENDERTARGET = 1,
    D3D8_USAGE_DEPTHSTENCIL = 2,
    D3D8_LOCK_READONLY = 0x10,
    D3D8_CLEAR_TARGET = 1,
    D3D8_CLEAR_ZBUFFER = 2,
    D3D8_CLEAR_STENCIL = 4,
    D3D8_MULTISAMPLE_NONE = 0x11,
};

// Resource types returned by GetType and written into descriptions.
enum : uint32_t {
    D3D8RTYPE_SURFACE = 1,
    D3D8RTYPE_VOLUME = 2,
    D3D8RTYPE_TEXTURE = 3,
    D3D8RTYPE_VOLUMETEXTURE = 4,
    D3D8RTYPE_CUBETEXTURE = 5,
    D3D8RTYPE_VERTEXBUFFER = 6,
    D3D8RTYPE_INDEXBUFFER = 7,
};

// Primitive types; 8 is the console's quad list.
enum : uint32_t {
    D3D8PT_POINTLIST = 1,
    D3D8PT_LINELIST = 2,
    D3D8PT_LINESTRIP = 3,
    D3D8PT_TRIANGLELIST = 4,
    D3D8PT_TRIANGLESTRIP = 5,
    D3D8PT_TRIANGLEFAN = 6,
    D3D8PT_QUADLIST = 8,
};

// Render-state numbers the layer gives a meaning to.
enum : uint32_t {
    D3D8RS_ZENABLE = 7,
    D3D8RS_FILLMODE = 8,
    D3D8RS_SHADEMODE = 9,
    D3D8RS_ZWRITEENABLE = 14,
    D3D8RS_ALPHATESTENABLE = 15,
    D3D8RS_SRCBLEND = 19,
    D3D8RS_DESTBLEND = 20,
    D3D8RS_CULLMODE = 22,
    D3D8RS_ZFUNC = 23,
    D3D8RS_ALPHAREF = 24,
    D3D8RS_ALPHAFUNC = 25,
    D3D8RS_ALPHABLENDENABLE = 27,
    D3D8RS_FOGENABLE = 28,
    D3D8RS_SPECULARENABLE = 29,
    D3D8RS_FOGCOLOR = 34,
    D3D8RS_FOGTABLEMODE = 35,
    D3D8RS_FOGSTART = 36,
    D3D8RS_FOGEND = 37,
    D3D8RS_FOGDENSITY = 38,
    D3D8RS_RANGEFOGENABLE = 48,
    D3D8RS_STENCILENABLE = 52,
    D3D8RS_STENCILFAIL = 53,
    D3D8RS_STENCILZFAIL = 54,
    D3D8RS_STENCILPASS = 55,
    D3D8RS_STENCILFUNC = 56,
    D3D8RS_STENCILREF = 57,
    D3D8RS_STENCILMASK = 58,
    D3D8RS_STENCILWRITEMASK = 59,
    D3D8RS_TEXTUREFACTOR = 60,
    D3D8RS_LIGHTING = 137,
    D3D8RS_AMBIENT = 139,
    D3D8RS_FOGVERTEXMODE = 140,
    D3D8RS_COLORWRITEENABLE = 168,
    D3D8RS_BLENDOP = 171,
    D3D8RS_COMBINER_FIRST = 200,
    D3D8RS_COMBINER_LAST = 253,
    D3D8_RENDER_STATES = 256,
};

// Texture-stage-state numbers.
enum : uint32_t {
    D3D8TSS_COLOROP = 1,
    D3D8TSS_COLORARG1 = 2,
    D3D8TSS_COLORARG2 = 3,
    D3D8TSS_ALPHAOP = 4,
    D3D8TSS_ALPHAARG1 = 5,
    D3D8TSS_ALPHAARG2 = 6,
    D3D8TSS_TEXCOORDINDEX = 11,
    D3D8TSS_ADDRESSU = 13,
    D3D8TSS_ADDRESSV = 14,
    D3D8TSS_MAGFILTER = 16,
    D3D8TSS_MINFILTER = 17,
    D3D8TSS_MIPFILTER = 18,
    D3D8TSS_MAXANISOTROPY = 21,
    D3D8_STAGE_STATES = 32,
    D3D8_STAGES = 4,
    D3D8TOP_DISABLE = 1,
    D3D8TOP_MODULATE = 4,
};

// Transform-state numbers.
enum : uint32_t {
    D3D8TS_VIEW = 2,
    D3D8TS_PROJECTION = 3,
    D3D8TS_TEXTURE0 = 16,
    D3D8TS_WORLD = 256,
    D3D8_TRANSFORMS = 512,
    D3D8_LIGHTS = 8,
};

// Flexible-vertex-format bits.
enum : uint32_t {
    D3D8FVF_XYZ = 0x002,
    D3D8FVF_XYZRHW = 0x004,
    D3D8FVF_POSITION_MASK = 0x00E,
    D3D8FVF_NORMAL = 0x010,
    D3D8FVF_DIFFUSE = 0x040,
    D3D8FVF_SPECULAR = 0x080,
    D3D8FVF_TEXCOUNT_SHIFT = 8,
};

// Published Direct3D 8 record layouts.
struct D3D8Matrix {
    float m[4][4];
};
struct D3D8ColorValue {
    float r, g, b, a;
};
struct D3D8Vector {
    float x, y, z;
};
struct D3D8Material {
    D3D8ColorValue diffuse, ambient, specular, emissive;
    float power;
};
struct D3D8Light {
    uint32_t type; // 1 point, 2 spot, 3 directional
    D3D8ColorValue diffuse, specular, ambient;
    D3D8Vector position, direction;
    float range, falloff, attenuation0, attenuation1, attenuation2, theta, phi;
};
struct D3D8Viewport {
    uint32_t x, y, width, height;
    float min_z, max_z;
};
struct D3D8Rect {
    LONG x1, y1, x2, y2;
};
struct D3D8Box {
    UINT left, top, right, bottom, front, back;
};
struct D3D8LockedRect {
    INT pitch;
    void* bits;
};
struct D3D8LockedBox {
    INT row_pitch;
    INT slice_pitch;
    void* bits;
};
struct D3D8SurfaceDesc {
    uint32_t format, type, usage, pool;
    UINT size;
    uint32_t multisample_type;
    UINT width, height;
};
struct D3D8VolumeDesc {
    uint32_t format, type, usage, pool;
    UINT size;
    UINT width, height, depth;
};
struct D3D8GammaRamp {
    uint16_t red[256], green[256], blue[256];
};
struct D3D8PresentParameters {
    UINT back_buffer_width, back_buffer_height;
    uint32_t back_buffer_format;
    UINT back_buffer_count;
    uint32_t multisample_type;
    uint32_t swap_effect;
    HWND device_window;
    BOOL windowed;
    BOOL enable_auto_depth_stencil;
    uint32_t auto_depth_stencil_format;
    DWORD flags;
    UINT refresh_rate;
    UINT presentation_interval;
};

struct D3D8Device;

// Operations every interface starts with.
struct D3D8Unknown {
    virtual HRESULT QueryInterface(const GUID& iid, void** out) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
};

struct D3D8Object : D3D8Unknown {
    virtual HRESULT CreateDevice(UINT adapter, uint32_t device_type, HWND focus_window, DWORD behaviour,
                                 D3D8PresentParameters* params, D3D8Device** out) = 0;
};

struct D3D8Resource : D3D8Unknown {
    virtual HRESULT GetDevice(D3D8Device** out) = 0;
    virtual HRESULT Reserved4() = 0;
    virtual HRESULT Reserved5() = 0;
    virtual void PreLoad() = 0;
    virtual uint32_t GetType() = 0;
};

struct D3D8Surface : D3D8Unknown {
    virtual HRESULT GetDevice(D3D8Device** out) = 0;
    virtual HRESULT GetDesc(D3D8SurfaceDesc* out) = 0;
    virtual HRESULT LockRect(D3D8LockedRect* out, const RECT* rect, DWORD flags) = 0;
    virtual HRESULT UnlockRect() = 0;
};

struct D3D8Volume : D3D8Unknown {
    virtual HRESULT GetDevice(D3D8Device** out) = 0;
    virtual HRESULT GetContainer(const GUID& iid, void** out) = 0;
    virtual HRESULT GetDesc(D3D8VolumeDesc* out) = 0;
    virtual HRESULT LockBox(D3D8LockedBox* out, const D3D8Box* box, DWORD flags) = 0;
    virtual HRESULT UnlockBox() = 0;
};

struct D3D8BaseTexture : D3D8Resource {
    virtual UINT GetLevelCount() = 0;
};

struct D3D8Texture : D3D8BaseTexture {
    virtual HRESULT GetLevelDesc(UINT level, D3D8SurfaceDesc* out) = 0;
    virtual HRESULT GetSurfaceLevel(UINT level, D3D8Surface** out) = 0;
    virtual HRESULT LockRect(UINT level, D3D8LockedRect* out, const RECT* rect, DWORD flags) = 0;
    virtual HRESULT UnlockRect(UINT level) = 0;
};

struct D3D8CubeTexture : D3D8BaseTexture {
    virtual HRESULT GetLevelDesc(UINT level, D3D8SurfaceDesc* out) = 0;
    virtual HRESULT GetCubeMapSurface(UINT face, UINT level, D3D8Surface** out) = 0;
    virtual HRESULT LockRect(UINT face, UINT level, D3D8LockedRect* out, const RECT* rect, DWORD flags) = 0;
    virtual HRESULT UnlockRect(UINT face, UINT level) = 0;
};

struct D3D8VolumeTexture : D3D8BaseTexture {
    virtual HRESULT GetLevelDesc(UINT level, D3D8VolumeDesc* out) = 0;
    virtual HRESULT GetVolumeLevel(UINT level, D3D8Volume** out) = 0;
    virtual HRESULT LockBox(UINT level, D3D8LockedBox* out, const D3D8Box* box, DWORD flags) = 0;
    virtual HRESULT UnlockBox(UINT level) = 0;
};

struct D3D8VertexBuffer : D3D8Resource {
    virtual HRESULT Lock(UINT offset, UINT size, uint8_t** out, DWORD flags) = 0;
    virtual HRESULT Unlock() = 0;
    virtual HRESULT GetDesc(void* out) = 0;
};

struct D3D8IndexBuffer : D3D8Resource {
    virtual HRESULT Lock(UINT offset, UINT size, uint8_t** out, DWORD flags) = 0;
    virtual HRESULT Unlock() = 0;
    virtual HRESULT GetDesc(void* out) = 0;
};

// The device: 59 operations in this order.
struct D3D8Device : D3D8Unknown {
    virtual HRESULT Reserved3() = 0; // E_NOTIMPL
    virtual HRESULT Reserved4() = 0; // the next four report success
    virtual HRESULT Reserved5() = 0;
    virtual HRESULT Reserved6() = 0;
    virtual HRESULT Reserved7() = 0;
    virtual HRESULT Present(const RECT* source, const RECT* dest, HWND window_override, const void* dirty) = 0;
    virtual HRESULT GetBackBuffer(UINT index, uint32_t type, D3D8Surface** out) = 0;
    virtual HRESULT BeginScene() = 0;
    virtual HRESULT EndScene() = 0;
    virtual HRESULT Clear(DWORD count, const D3D8Rect* rects, DWORD flags, uint32_t colour, float z, DWORD stencil) = 0;
    virtual HRESULT SetTransform(uint32_t state, const D3D8Matrix* matrix) = 0;
    virtual HRESULT GetTransform(uint32_t state, D3D8Matrix* out) = 0;
    virtual HRESULT SetRenderState(uint32_t state, uint32_t value) = 0;
    virtual HRESULT GetRenderState(uint32_t state, uint32_t* out) = 0;
    virtual HRESULT SetTextureStageState(uint32_t stage, uint32_t state, uint32_t value) = 0;
    virtual HRESULT GetTextureStageState(uint32_t stage, uint32_t state, uint32_t* out) = 0;
    virtual HRESULT SetTexture(uint32_t stage, D3D8BaseTexture* texture) = 0;
    virtual HRESULT GetTexture(uint32_t stage, D3D8BaseTexture** out) = 0;
    virtual HRESULT SetStreamSource(UINT stream, D3D8VertexBuffer* buffer, UINT stride) = 0;
    virtual HRESULT GetStreamSource(UINT stream, D3D8VertexBuffer** out, UINT* stride) = 0;
    virtual HRESULT SetIndices(D3D8IndexBuffer* buffer, UINT base_vertex) = 0;
    virtual HRESULT GetIndices(D3D8IndexBuffer** out, UINT* base_vertex) = 0;
    virtual HRESULT DrawPrimitive(uint32_t type, UINT start_vertex, UINT primitives) = 0;
    virtual HRESULT DrawIndexedPrimitive(uint32_t type, UINT min_index, UINT vertices, UINT start_index,
                                         UINT primitives) = 0;
    virtual HRESULT DrawPrimitiveUP(uint32_t type, UINT primitives, const void* vertex_data, UINT stride) = 0;
    virtual HRESULT DrawIndexedPrimitiveUP(uint32_t type, UINT min_index, UINT vertices, UINT primitives,
                                           const void* index_data, uint32_t index_format, const void* vertex_data,
                                           UINT stride) = 0;
    virtual HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, uint32_t format, uint32_t pool,
                                  D3D8Texture** out) = 0;
    virtual HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, uint32_t pool, D3D8VertexBuffer** out) = 0;
    virtual HRESULT CreateIndexBuffer(UINT length, DWORD usage, uint32_t format, uint32_t pool,
                                      D3D8IndexBuffer** out) = 0;
    virtual HRESULT CreateRenderTarget(UINT width, UINT height, uint32_t format, uint32_t multisample, BOOL lockable,
                                       D3D8Surface** out) = 0;
    virtual HRESULT CreateDepthStencilSurface(UINT width, UINT height, uint32_t format, uint32_t multisample,
                                              D3D8Surface** out) = 0;
    virtual HRESULT SetRenderTarget(D3D8Surface* target, D3D8Surface* depth) = 0;
    virtual HRESULT GetRenderTarget(D3D8Surface** out) = 0;
    virtual HRESULT GetDepthStencilSurface(D3D8Surface** out) = 0;
    virtual HRESULT SetViewport(const D3D8Viewport* viewport) = 0;
    virtual HRESULT GetViewport(D3D8Viewport* out) = 0;
    virtual HRESULT SetMaterial(const D3D8Material* material) = 0;
    virtual HRESULT GetMaterial(D3D8Material* out) = 0;
    virtual HRESULT SetLight(DWORD index, const D3D8Light* light) = 0;
    virtual HRESULT GetLight(DWORD index, D3D8Light* out) = 0;
    virtual HRESULT LightEnable(DWORD index, BOOL enable) = 0;
    virtual HRESULT SetVertexShader(DWORD handle) = 0;
    virtual HRESULT GetVertexShader(DWORD* out) = 0;
    virtual HRESULT SetVertexShaderConstant(int first_register, const void* data, DWORD count) = 0;
    virtual HRESULT SetPixelShader(DWORD handle) = 0;
    virtual HRESULT GetPixelShader(DWORD* out) = 0;
    virtual HRESULT Reserved49() = 0; // reports success
    virtual HRESULT SetGammaRamp(DWORD flags, const D3D8GammaRamp* ramp) = 0;
    virtual HRESULT GetGammaRamp(D3D8GammaRamp* out) = 0;
    virtual HRESULT SetPalette(uint32_t stage, const uint32_t* entries) = 0;
    virtual HRESULT Reserved53() = 0; // E_NOTIMPL
    virtual HRESULT Reserved54() = 0; // E_NOTIMPL
    virtual HRESULT PresentQuiet() = 0;
    virtual HRESULT CreateImageSurface(UINT width, UINT height, uint32_t format, D3D8Surface** out) = 0;
    virtual HRESULT CreateCubeTexture(UINT edge, UINT levels, DWORD usage, uint32_t format, uint32_t pool,
                                      D3D8CubeTexture** out) = 0;
    virtual HRESULT CreateVolumeTexture(UINT width, UINT height, UINT depth, UINT levels, DWORD usage, uint32_t format,
                                        uint32_t pool, D3D8VolumeTexture** out) = 0;
};

// The layer's one object; the SDK version is ignored. Never fails.
D3D8Object* Direct3DCreate8(uint32_t sdk_version);
