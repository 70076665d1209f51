// The Direct3D 8 object, device creation and release, presentation with its
// statistics line and message pump, and the gamma ramp.
#include <cstdio>
#include <cstring>

#include "runtime/d3d8/d3d8_format.h"
#include "runtime/d3d8/d3d8_internal.h"
#include "runtime/d3d8/d3d8_state.h"
#include "runtime/kernel/hal/kernel_hal.h"

D3D8DeviceState d3d8_dev;
D3D8DeviceImpl d3d8_device;

namespace {

struct D3D8ObjectImpl final : D3D8Object {
    volatile LONG refs = 0;
    HRESULT QueryInterface(const GUID&, void** out) override
    {
        if (out)
            *out = nullptr;
        return D3D8_E_NOINTERFACE;
    }
    ULONG AddRef() override { return (ULONG)InterlockedIncrement(&refs); }
    ULONG Release() override { return (ULONG)InterlockedDecrement(&refs); }
    HRESULT CreateDevice(UINT adapter, uint32_t device_type, HWND focus_window, DWORD behaviour,
                         D3D8PresentParameters* params, D3D8Device** out) override;
};

D3D8ObjectImpl d3d8_object;

uint32_t default_clock(void) { return (uint32_t)GetTickCount(); }
uint32_t (*d3d8_clock)(void) = default_clock;

// Releases every Direct3D 11 object of the device and the caches built on
// it; the recorded state stays.
void release_device_objects(void)
{
    d3d8_ring_release();
    d3d8_gamma_release();
    d3d8_vsh_shutdown();
    d3d8_combiner_shutdown();
    d3d8_states_shutdown();
    d3d8_ffp_shutdown();
    D3D8DeviceState& d = d3d8_dev;
    d3d8_release(d.depth_view);
    d3d8_release(d.depth_texture);
    d3d8_release(d.back_view);
    d3d8_release(d.swap_chain);
    d3d8_release(d.context);
    d3d8_release(d.device);
}

void identity(D3D8Matrix* m)
{
    std::memset(m, 0, sizeof *m);
    for (int i = 0; i < 4; ++i)
        m->m[i][i] = 1.0f;
}

} // namespace

void d3d8_test_set_clock(uint32_t (*clock)(void)) { d3d8_clock = clock ? clock : default_clock; }

D3D8Object* Direct3DCreate8(uint32_t)
{
    d3d8_object.refs = 1;
    return &d3d8_object;
}

void d3d8_state_defaults(void)
{
    D3D8DeviceState& d = d3d8_dev;
    std::memset(d.render_states, 0, sizeof d.render_states);
    d.render_states[D3D8RS_ZENABLE] = 1;
    d.render_states[D3D8RS_FILLMODE] = 3;
    d.render_states[D3D8RS_SHADEMODE] = 2;
    d.render_states[D3D8RS_ZWRITEENABLE] = 1;
    d.render_states[D3D8RS_SRCBLEND] = 2;
    d.render_states[D3D8RS_DESTBLEND] = 1;
    d.render_states[D3D8RS_CULLMODE] = 3;
    d.render_states[D3D8RS_ZFUNC] = 4;
    d.render_states[D3D8RS_ALPHAFUNC] = 8;
    d.render_states[D3D8RS_COLORWRITEENABLE] = 15;
    std::memset(d.stage_states, 0, sizeof d.stage_states);
    for (uint32_t s = 0; s < D3D8_STAGES; ++s)
        d.stage_states[s][D3D8TSS_TEXCOORDINDEX] = s;
    for (D3D8Matrix& m : d.transforms)
        identity(&m);
    d.viewport = {0, 0, d.width, d.height, 0.0f, 1.0f};
}

HRESULT D3D8ObjectImpl::CreateDevice(UINT, uint32_t, HWND focus_window, DWORD, D3D8PresentParameters* params,
                                     D3D8Device** out)
{
    if (!params || !out)
        return D3D8_E_INVALIDARG;
    D3D8DeviceState& d = d3d8_dev;
    // A device still live gives up its Direct3D 11 objects first: the layer
    // holds one device's objects at a time and would leak the old ones.
    if (d.device || d.context || d.swap_chain)
        release_device_objects();
    // Targets and bindings name objects of an earlier Direct3D 11 device,
    // which the new one cannot use: the new device starts without them.
    if (d.render_target)
        d.render_target->Release();
    if (d.depth_surface)
        d.depth_surface->Release();
    d.render_target = d.depth_surface = nullptr;
    std::memset(d.textures, 0, sizeof d.textures);
    d.stream0 = nullptr;
    d.stream0_stride = 0;
    d.indices = nullptr;
    d.base_vertex = 0;
    d.width = d.height = 0;
    std::memset(d.render_states, 0, sizeof d.render_states);
    std::memset(d.stage_states, 0, sizeof d.stage_states);
    std::memset(d.transforms, 0, sizeof d.transforms);
    std::memset(&d.viewport, 0, sizeof d.viewport);
    std::memset(&d.material, 0, sizeof d.material);
    std::memset(d.lights, 0, sizeof d.lights);
    std::memset(d.light_enabled, 0, sizeof d.light_enabled);
    d.vertex_shader = d.pixel_shader = 0;
    d.live = 0;
    d.refs = 1;
    if (!params->device_window)
        params->device_window = focus_window;
    d.window = params->device_window;

    const UINT w = params->back_buffer_width ? params->back_buffer_width : 640;
    const UINT h = params->back_buffer_height ? params->back_buffer_height : 480;
    DXGI_SWAP_CHAIN_DESC sc = {};
    sc.BufferDesc.Width = w;
    sc.BufferDesc.Height = h;
    sc.BufferDesc.RefreshRate = {60, 1};
    sc.BufferDesc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    sc.SampleDesc.Count = 1;
    sc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    sc.BufferCount = params->back_buffer_count ? params->back_buffer_count : 1;
    sc.OutputWindow = d.window;
    sc.Windowed = params->windowed;
    sc.SwapEffect = DXGI_SWAP_EFFECT_DISCARD;
    HRESULT hr = D3D11CreateDeviceAndSwapChain(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0,
                                               D3D11_SDK_VERSION, &sc, &d.swap_chain, &d.device, nullptr, &d.context);
    if (FAILED(hr)) {
        std::fprintf(stderr, "D3D8: Failed to create D3D11 device: 0x%08lX\n", (unsigned long)hr);
        release_device_objects();
        return hr;
    }
    d.width = w;
    d.height = h;
    ID3D11Texture2D* back = nullptr;
    hr = d.swap_chain->GetBuffer(0, __uuidof(ID3D11Texture2D), (void**)&back);
    if (SUCCEEDED(hr))
        hr = d.device->CreateRenderTargetView(back, nullptr, &d.back_view);
    d3d8_release(back);
    if (SUCCEEDED(hr)) {
        D3D11_TEXTURE2D_DESC td = {};
        td.Width = w;
        td.Height = h;
        td.MipLevels = td.ArraySize = 1;
        td.Format = DXGI_FORMAT_D24_UNORM_S8_UINT;
        td.SampleDesc.Count = 1;
        td.Usage = D3D11_USAGE_DEFAULT;
        td.BindFlags = D3D11_BIND_DEPTH_STENCIL;
        hr = d.device->CreateTexture2D(&td, nullptr, &d.depth_texture);
    }
    if (SUCCEEDED(hr))
        hr = d.device->CreateDepthStencilView(d.depth_texture, nullptr, &d.depth_view);
    if (FAILED(hr)) {
        release_device_objects();
        return hr;
    }
    d.context->OMSetRenderTargets(1, &d.back_view, d.depth_view);

    d3d8_state_defaults();
    const D3D11_VIEWPORT vp = {0, 0, (float)w, (float)h, 0.0f, 1.0f};
    d.context->RSSetViewports(1, &vp);

    hr = d3d8_ffp_init(d.device);
    if (FAILED(hr)) {
        std::fprintf(stderr, "D3D8: Shader init failed: 0x%08lX\n", (unsigned long)hr);
        release_device_objects();
        return hr;
    }
    hr = d3d8_combiner_init(d.device);
    if (FAILED(hr))
        std::fprintf(stderr, "D3D8: Combiner init failed: 0x%08lX\n", (unsigned long)hr);
    hr = d3d8_vsh_init(d.device);
    if (FAILED(hr))
        std::fprintf(stderr, "D3D8: VSH init failed: 0x%08lX\n", (unsigned long)hr);

    d.live = 1;
    *out = &d3d8_device;
    std::fprintf(stderr, "D3D8: Device created (%ux%u)\n", w, h);
    return D3D8_OK;
}

HRESULT D3D8DeviceImpl::QueryInterface(const GUID&, void** out)
{
    if (out)
        *out = nullptr;
    return D3D8_E_NOINTERFACE;
}

ULONG D3D8DeviceImpl::AddRef() { return (ULONG)InterlockedIncrement(&d3d8_dev.refs); }

ULONG D3D8DeviceImpl::Release()
{
    const LONG left = InterlockedDecrement(&d3d8_dev.refs);
    if (left > 0)
        return (ULONG)left;
    if (left < 0) { // more releases than references: nothing left to free
        d3d8_dev.refs = 0;
        return 0;
    }
    release_device_objects();
    d3d8_dev.live = 0;
    return 0;
}

HRESULT D3D8DeviceImpl::Reserved3() { return D3D8_E_NOTIMPL; }
HRESULT D3D8DeviceImpl::Reserved4() { return D3D8_OK; }
HRESULT D3D8DeviceImpl::Reserved5() { return D3D8_OK; }
HRESULT D3D8DeviceImpl::Reserved6() { return D3D8_OK; }
HRESULT D3D8DeviceImpl::Reserved7() { return D3D8_OK; }
HRESULT D3D8DeviceImpl::Reserved49() { return D3D8_OK; }
HRESULT D3D8DeviceImpl::Reserved53() { return D3D8_E_NOTIMPL; }
HRESULT D3D8DeviceImpl::Reserved54() { return D3D8_E_NOTIMPL; }

static void pump_messages(void)
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            kernel_exit_hooks_run("window");
            ExitProcess(0);
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

static HRESULT present_with_gamma(void)
{
    pump_messages();
    const HRESULT g = d3d8_gamma_pass();
    if (FAILED(g)) {
        std::fprintf(stderr, "D3D8: Gamma presentation failed: 0x%08lX\n", (unsigned long)g);
        return g;
    }
    if (!d3d8_dev.swap_chain)
        return D3D8_E_FAIL;
    const HRESULT hr = d3d8_dev.swap_chain->Present(1, 0);
    d3d8_gamma_restore();
    return hr;
}

HRESULT D3D8DeviceImpl::Present(const RECT*, const RECT*, HWND, const void*)
{
    D3D8Stats& s = d3d8_dev.stats;
    ++s.presents;
    const uint32_t now = d3d8_clock();
    if (!s.interval_begun) {
        s.interval_begun = 1;
        s.interval_start = now;
    }
    const uint32_t ms = now - s.interval_start;
    if (ms >= 2000) {
        std::fprintf(stderr,
                     "  [D3D] %.1fs: %u present (%.1f fps), %u begin, %u end, %u clear, %u draw, %u xform, %u rs, "
                     "%u tex\n",
                     ms / 1000.0, s.presents, s.presents * 1000.0 / ms, s.begins, s.ends, s.clears, s.draws,
                     s.transforms, s.render_states, s.textures);
        std::fflush(stderr);
        s.presents = s.begins = s.ends = s.clears = s.draws = s.transforms = s.render_states = s.textures = 0;
        s.interval_start = now;
    }
    return present_with_gamma();
}

HRESULT D3D8DeviceImpl::PresentQuiet() { return present_with_gamma(); }

static void identity_ramp(D3D8GammaRamp* r)
{
    for (int i = 0; i < 256; ++i)
        r->red[i] = r->green[i] = r->blue[i] = (uint16_t)(i * 257);
}

HRESULT D3D8DeviceImpl::GetGammaRamp(D3D8GammaRamp* out)
{
    D3D8Gamma& g = d3d8_dev.gamma;
    if (!g.ramp_set) {
        identity_ramp(&g.ramp);
        g.ramp_set = 1;
    }
    if (out)
        std::memcpy(out, &g.ramp, sizeof g.ramp);
    return D3D8_OK;
}

HRESULT D3D8DeviceImpl::SetGammaRamp(DWORD, const D3D8GammaRamp* ramp)
{
    if (!ramp)
        return D3D8_OK;
    D3D8Gamma& g = d3d8_dev.gamma;
    std::memcpy(&g.ramp, ramp, sizeof g.ramp);
    g.ramp_set = 1;
    g.not_identity = 0;
    for (int i = 0; i < 256; ++i)
        if (ramp->red[i] != i * 257 || ramp->green[i] != i * 257 || ramp->blue[i] != i * 257)
            g.not_identity = 1;
    return D3D8_OK;
}

// Accessors.
const uint32_t* d3d8_render_states(void) { return d3d8_dev.render_states; }
const uint32_t* d3d8_stage_states(uint32_t stage)
{
    return stage < D3D8_STAGES ? d3d8_dev.stage_states[stage] : nullptr;
}
D3D8BaseTexture* d3d8_stage_texture(uint32_t stage) { return stage < D3D8_STAGES ? d3d8_dev.textures[stage] : nullptr; }
uint32_t d3d8_texture_format(D3D8BaseTexture* texture)
{
    const D3D8TexData* t = d3d8_tex_data(texture);
    return t ? t->format : 0;
}
const uint32_t* d3d8_palette(uint32_t stage)
{
    D3D8DeviceState& d = d3d8_dev;
    if (!d.palettes_filled) {
        for (auto& p : d.palettes)
            for (uint32_t i = 0; i < 256; ++i)
                p[i] = 0xFF000000u | i * 0x010101u;
        d.palettes_filled = 1;
    }
    return d.palettes[stage < D3D8_STAGES ? stage : 0];
}
const D3D8Matrix* d3d8_transform(uint32_t index)
{
    return index < D3D8_TRANSFORMS ? &d3d8_dev.transforms[index] : nullptr;
}
const D3D8Light* d3d8_light(uint32_t index) { return index < D3D8_LIGHTS ? &d3d8_dev.lights[index] : nullptr; }
int d3d8_light_enabled(uint32_t index) { return index < D3D8_LIGHTS ? d3d8_dev.light_enabled[index] : 0; }
uint32_t d3d8_light_count(void) { return D3D8_LIGHTS; }
const D3D8Material* d3d8_material(void) { return &d3d8_dev.material; }
uint32_t d3d8_stream0_fvf(void)
{
    const D3D8BufferData* b = d3d8_vertex_buffer_data(d3d8_dev.stream0);
    return b ? b->format : 0;
}
uint32_t d3d8_backbuffer_width(void) { return d3d8_dev.width; }
uint32_t d3d8_backbuffer_height(void) { return d3d8_dev.height; }
ID3D11Device* d3d8_device11(void) { return d3d8_dev.device; }
ID3D11DeviceContext* d3d8_context(void) { return d3d8_dev.context; }
D3D8Device* d3d8_device_object(void) { return &d3d8_device; }
uint32_t d3d8_pixel_shader(void) { return d3d8_dev.pixel_shader; }

void d3d8_gen_state(D3D8GenState* v)
{
    static_assert(sizeof(D3D8Light) == sizeof(D3D8GenLight), "light layouts agree");
    static_assert(sizeof(D3D8Material) == sizeof(D3D8GenMaterial), "material layouts agree");
    D3D8DeviceState& d = d3d8_dev;
    std::memset(v, 0, sizeof *v);
    v->device = d.device;
    v->context = d.context;
    v->render_states = d.render_states;
    for (uint32_t s = 0; s < D3D8_STAGES; ++s) {
        v->stage_states[s] = d.stage_states[s];
        D3D8TexData* t = d3d8_tex_data(d.textures[s]);
        v->texture_type[s] = t ? t->type : D3D8GEN_TEX_NONE;
        v->texture_format[s] = t ? t->format : 0;
        v->texture_matrix[s] = &d.transforms[D3D8TS_TEXTURE0 + s].m[0][0];
    }
    v->world = &d.transforms[D3D8TS_WORLD].m[0][0];
    v->view = &d.transforms[D3D8TS_VIEW].m[0][0];
    v->projection = &d.transforms[D3D8TS_PROJECTION].m[0][0];
    v->lights = (const D3D8GenLight*)d.lights;
    v->light_enabled = d.light_enabled;
    v->light_count = D3D8_LIGHTS;
    v->material = (const D3D8GenMaterial*)&d.material;
    v->backbuffer_width = d.width;
    v->backbuffer_height = d.height;
    v->stream0_fvf = d3d8_stream0_fvf();
}
