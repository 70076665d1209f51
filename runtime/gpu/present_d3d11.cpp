// The framebuffer window's Direct3D 11 presenter: device and swap chain,
// the full-window pass with its box filter, the upscalers, the back end's
// shared frame and screenshots. All of it runs on the window thread.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "runtime/core/mlog.h"
#include "runtime/core/switches.h"
#include "runtime/gpu/gpu_d3d11_internal.h"
#include "runtime/gpu/present_d3d11_internal.h"

#include "present_d3d11_shaders.inc"

MLOG_MODULE("  [D3D] ");

enum : uint32_t {
    PRESENT_IDLE_SHARED_MS = 1,
    PRESENT_IDLE_MS = 16,
    PRESENT_MUTEX_WAIT_MS = 50,
    PRESENT_MESSAGE_MAX = 512,
};

PresentD3D present_d3d;
static int present_forced;
// Device and swap chain made (the back buffer's view may lag a resize). Read
// by the window loop and, in tests, by other threads.
static std::atomic<int> present_ready{0};

void present_d3d_force_failure(int stage) { present_forced = stage; }

template <class T> static void pd_release(T*& p)
{
    if (p)
        p->Release();
    p = nullptr;
}

int present_d3d_active(void) { return present_ready.load(std::memory_order_acquire); }

// Polling every millisecond pays only while the back end's frame is open
// here: a published frame this device could not open is not watched for new
// frames, so each loop would redraw the display buffer at once.
uint32_t present_idle_ms(void)
{
    return present_d3d.shared_tex && !present_vsync() ? PRESENT_IDLE_SHARED_MS : PRESENT_IDLE_MS;
}

// ---- Objects -------------------------------------------------------------------

static ID3DBlob* pd_compile(const char* source, const char* name, const char* entry, const char* target, int forced)
{
    ID3DBlob* code = nullptr;
    char message[PRESENT_MESSAGE_MAX] = "failed";
    if (forced || !gpu_hlsl_compile(source, name, entry, target, &code, message, sizeof message)) {
        if (!forced && std::strcmp(message, "?") == 0)
            std::snprintf(message, sizeof message, "failed");
        if (std::strcmp(name, "present") == 0)
            LOG_ERROR("present shader %s: %s", entry, message);
        return nullptr;
    }
    return code;
}

static ID3D11RenderTargetView* pd_back_buffer_view(void)
{
    PresentD3D& p = present_d3d;
    ID3D11Texture2D* bb = nullptr;
    ID3D11RenderTargetView* view = nullptr;
    if (SUCCEEDED(p.swap->GetBuffer(0, __uuidof(ID3D11Texture2D), (void**)&bb)))
        p.dev->CreateRenderTargetView(bb, nullptr, &view);
    pd_release(bb);
    return view;
}

int present_d3d_objects_create(uint32_t w, uint32_t h)
{
    PresentD3D& p = present_d3d;
    const int forced = present_forced == 2;
    ID3DBlob* vs = pd_compile(present_hlsl_present, "present", "vs", "vs_4_0", forced);
    ID3DBlob* ps = pd_compile(present_hlsl_present, "present", "ps", "ps_4_0", forced);

    const D3D11_BUFFER_DESC bd = {16, D3D11_USAGE_DYNAMIC, D3D11_BIND_CONSTANT_BUFFER, D3D11_CPU_ACCESS_WRITE, 0, 0};
    p.dev->CreateBuffer(&bd, nullptr, &p.cb);
    const D3D11_TEXTURE2D_DESC td = {
        w, h, 1, 1, DXGI_FORMAT_B8G8R8A8_UNORM, {1, 0}, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0, 0};
    if (SUCCEEDED(p.dev->CreateTexture2D(&td, nullptr, &p.frame_tex)))
        p.dev->CreateShaderResourceView(p.frame_tex, nullptr, &p.frame_srv);
    p.frame_w = w, p.frame_h = h;
    char filter[16];
    p.point = present_filter_is_point(switch_text(SW_PRESENT_FILTER, filter, sizeof filter) ? filter : nullptr);
    D3D11_SAMPLER_DESC sd = {};
    sd.Filter = p.point ? D3D11_FILTER_MIN_MAG_MIP_POINT : D3D11_FILTER_MIN_MAG_MIP_LINEAR;
    sd.AddressU = sd.AddressV = sd.AddressW = D3D11_TEXTURE_ADDRESS_CLAMP;
    sd.ComparisonFunc = D3D11_COMPARISON_NEVER;
    sd.MaxLOD = D3D11_FLOAT32_MAX;
    p.dev->CreateSamplerState(&sd, &p.sampler);
    if (vs)
        p.dev->CreateVertexShader(vs->GetBufferPointer(), vs->GetBufferSize(), nullptr, &p.vs);
    if (ps)
        p.dev->CreatePixelShader(ps->GetBufferPointer(), ps->GetBufferSize(), nullptr, &p.ps);
    pd_release(vs);
    pd_release(ps);
    return p.cb && p.frame_srv && p.sampler && p.vs && p.ps;
}

static void pd_release_upscaler_target(void)
{
    PresentD3D& p = present_d3d;
    pd_release(p.up_srv);
    pd_release(p.up_rtv);
    pd_release(p.up_tex);
    p.up_w = p.up_h = 0;
}

static void pd_release_shared(void)
{
    PresentD3D& p = present_d3d;
    pd_release(p.shared_srv);
    pd_release(p.shared_mutex);
    pd_release(p.shared_tex);
    p.shared_w = p.shared_h = 0;
}

void present_d3d_release_targets(void)
{
    pd_release_upscaler_target();
    pd_release_shared();
}

void present_d3d_release(void)
{
    PresentD3D& p = present_d3d;
    present_ready.store(0, std::memory_order_release);
    if (p.ctx)
        p.ctx->ClearState();
    present_d3d_release_targets();
    pd_release(p.up_ps);
    pd_release(p.cas_ps);
    pd_release(p.vs);
    pd_release(p.ps);
    pd_release(p.cb);
    pd_release(p.sampler);
    pd_release(p.frame_srv);
    pd_release(p.frame_tex);
    pd_release(p.bb_rtv);
    pd_release(p.swap);
    pd_release(p.ctx);
    pd_release(p.dev);
    const int up_failed = p.up_failed; // a failed compile is not tried again this run
    p = PresentD3D{};
    p.up_failed = up_failed;
}

int present_d3d_init(void* window, uint32_t frame_w, uint32_t frame_h)
{
    PresentD3D& p = present_d3d;
    if (present_d3d_active())
        return 1;
    if (switch_set(SW_PRESENT_VSYNC) && !switch_flag(SW_PRESENT_VSYNC))
        present_set_vsync(0);
    HWND w = (HWND)window;
    RECT rc = {0, 0, 1, 1};
    GetClientRect(w, &rc);
    const UINT cw = (UINT)std::max<LONG>(rc.right - rc.left, 1), ch = (UINT)std::max<LONG>(rc.bottom - rc.top, 1);
    DXGI_SWAP_CHAIN_DESC sd = {};
    sd.BufferDesc.Width = cw;
    sd.BufferDesc.Height = ch;
    sd.BufferDesc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
    sd.SampleDesc.Count = 1;
    sd.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    sd.BufferCount = 1;
    sd.OutputWindow = w;
    sd.Windowed = TRUE;
    sd.SwapEffect = DXGI_SWAP_EFFECT_DISCARD;
    const HRESULT hr = present_forced == 1
                           ? DXGI_ERROR_UNSUPPORTED
                           : D3D11CreateDeviceAndSwapChain(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0,
                                                           D3D11_SDK_VERSION, &sd, &p.swap, &p.dev, nullptr, &p.ctx);
    if (FAILED(hr) || !p.swap || !p.dev || !p.ctx) {
        LOG_ERROR("device/swap chain failed (0x%08lX); staying on GDI", (unsigned long)hr);
        present_d3d_release();
        return 0;
    }
    // Full screen is the window's borderless mode, not DXGI's.
    IDXGIFactory* factory = nullptr;
    if (SUCCEEDED(p.swap->GetParent(__uuidof(IDXGIFactory), (void**)&factory)))
        factory->MakeWindowAssociation(w, DXGI_MWA_NO_ALT_ENTER);
    pd_release(factory);
    p.window = w;
    p.bb_rtv = pd_back_buffer_view();
    p.client_w = cw, p.client_h = ch;
    if (!present_d3d_objects_create(frame_w, frame_h) || !p.bb_rtv) {
        LOG_ERROR("present resources failed; staying on GDI");
        present_d3d_release();
        return 0;
    }
    char shot[MAX_PATH];
    if (switch_text(SW_PRESENT_SHOT, shot, sizeof shot))
        std::snprintf(p.shot, sizeof p.shot, "%s", shot);
    p.shared_generation = present_shared_frame_get().generation - 1; // open what is published now
    p.shared_presented = -1;
    present_ready.store(1, std::memory_order_release);
    LOG_INFO("presenting through D3D11 (%ux%u frame, vsync %s, %s filter)", frame_w, frame_h,
             present_vsync() ? "on" : "off", p.point ? "point" : "linear");
    return 1;
}

// ---- Drawing -------------------------------------------------------------------

static void pd_constants(float a, float b, float c, float d)
{
    PresentD3D& p = present_d3d;
    D3D11_MAPPED_SUBRESOURCE m;
    if (FAILED(p.ctx->Map(p.cb, 0, D3D11_MAP_WRITE_DISCARD, 0, &m)))
        return;
    const float v[4] = {a, b, c, d};
    std::memcpy(m.pData, v, sizeof v);
    p.ctx->Unmap(p.cb, 0);
}

static void pd_pass(ID3D11PixelShader* ps, ID3D11ShaderResourceView* src, ID3D11RenderTargetView* rtv,
                    const D3D11_VIEWPORT& vp)
{
    PresentD3D& p = present_d3d;
    ID3D11ShaderResourceView* none = nullptr;
    p.ctx->PSSetShaderResources(0, 1, &none);
    p.ctx->OMSetRenderTargets(1, &rtv, nullptr);
    p.ctx->RSSetViewports(1, &vp);
    p.ctx->PSSetShader(ps, nullptr, 0);
    p.ctx->PSSetShaderResources(0, 1, &src);
    p.ctx->Draw(3, 0);
    p.ctx->PSSetShaderResources(0, 1, &none);
}

int present_upscaler_prepare(uint32_t w, uint32_t h)
{
    PresentD3D& p = present_d3d;
    if (p.up_failed)
        return 0;
    if (!p.up_ps || !p.cas_ps) {
        const int forced = present_forced == 3;
        ID3DBlob* up = pd_compile(present_hlsl_up, "up", "ps_up", "ps_4_0", forced);
        ID3DBlob* cas = up ? pd_compile(present_hlsl_up, "up", "ps_cas", "ps_4_0", forced) : nullptr;
        if (up)
            p.dev->CreatePixelShader(up->GetBufferPointer(), up->GetBufferSize(), nullptr, &p.up_ps);
        if (cas)
            p.dev->CreatePixelShader(cas->GetBufferPointer(), cas->GetBufferSize(), nullptr, &p.cas_ps);
        pd_release(up);
        pd_release(cas);
        if (!p.up_ps || !p.cas_ps) {
            LOG_ERROR("upscaler shaders failed; using the plain stretch");
            pd_release(p.up_ps);
            pd_release(p.cas_ps);
            p.up_failed = 1;
            return 0;
        }
    }
    if (p.up_tex && p.up_w == w && p.up_h == h)
        return 1;
    pd_release_upscaler_target();
    const D3D11_TEXTURE2D_DESC td = {w,
                                     h,
                                     1,
                                     1,
                                     DXGI_FORMAT_B8G8R8A8_UNORM,
                                     {1, 0},
                                     D3D11_USAGE_DEFAULT,
                                     D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE,
                                     0,
                                     0};
    if (SUCCEEDED(p.dev->CreateTexture2D(&td, nullptr, &p.up_tex)) &&
        SUCCEEDED(p.dev->CreateRenderTargetView(p.up_tex, nullptr, &p.up_rtv)) &&
        SUCCEEDED(p.dev->CreateShaderResourceView(p.up_tex, nullptr, &p.up_srv))) {
        p.up_w = w, p.up_h = h;
        return 1;
    }
    pd_release_upscaler_target();
    return 0;
}

void present_d3d_draw(ID3D11ShaderResourceView* src, uint32_t src_w, uint32_t src_h, ID3D11RenderTargetView* rtv,
                      uint32_t w, uint32_t h)
{
    PresentD3D& p = present_d3d;
    p.ctx->OMSetRenderTargets(1, &rtv, nullptr);
    const float black[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    p.ctx->ClearRenderTargetView(rtv, black);
    const PresentViewport v = present_d3d_viewport(w, h, src_w, src_h, present_stretch());
    const D3D11_VIEWPORT vp = {v.x, v.y, v.w, v.h, 0.0f, 1.0f};
    p.ctx->OMSetBlendState(nullptr, nullptr, 0xFFFFFFFF);
    p.ctx->OMSetDepthStencilState(nullptr, 0);
    p.ctx->RSSetState(nullptr);
    p.ctx->IASetInputLayout(nullptr);
    p.ctx->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    p.ctx->VSSetShader(p.vs, nullptr, 0);
    p.ctx->PSSetSamplers(0, 1, &p.sampler);
    p.ctx->PSSetConstantBuffers(0, 1, &p.cb);
    uint32_t u = 0, uv = 0;
    if (present_upscaling() && present_upscale_size(v, src_w, src_h, &u, &uv) && present_upscaler_prepare(u, uv)) {
        const D3D11_VIEWPORT whole = {0.0f, 0.0f, (float)u, (float)uv, 0.0f, 1.0f};
        pd_constants((float)src_w, (float)src_h, 1.0f / (float)src_w, 1.0f / (float)src_h);
        pd_pass(p.up_ps, src, p.up_rtv, whole);
        pd_constants((float)u, (float)uv, 1.0f / (float)u, 1.0f / (float)uv);
        pd_pass(p.cas_ps, p.up_srv, rtv, vp);
    } else {
        pd_constants((float)src_w, (float)src_h, (float)src_w / v.w, (float)src_h / v.h);
        pd_pass(p.ps, src, rtv, vp);
    }
}

// ---- The shared frame ------------------------------------------------------------

void present_shared_frame_follow(void)
{
    PresentD3D& p = present_d3d;
    const PresentSharedFrame s = present_shared_frame_get();
    if (s.generation == p.shared_generation)
        return;
    p.shared_generation = s.generation;
    pd_release_shared();
    if (!s.handle)
        return;
    bool ok =
        SUCCEEDED(p.dev->OpenSharedResource((HANDLE)s.handle, __uuidof(ID3D11Texture2D), (void**)&p.shared_tex)) &&
        SUCCEEDED(p.shared_tex->QueryInterface(__uuidof(IDXGIKeyedMutex), (void**)&p.shared_mutex)) &&
        SUCCEEDED(p.dev->CreateShaderResourceView(p.shared_tex, nullptr, &p.shared_srv));
    if (ok) {
        // The texture's own size: what the view samples, whatever was published.
        D3D11_TEXTURE2D_DESC td;
        p.shared_tex->GetDesc(&td);
        ok = td.Width && td.Height;
        p.shared_w = td.Width, p.shared_h = td.Height;
    }
    if (!ok) {
        LOG_WARN("could not open the render back end's frame; using the guest's pixels");
        pd_release_shared();
        return;
    }
    p.shared_presented = -1;
}

// ---- Screenshots -------------------------------------------------------------------

void present_screenshot_poll(void)
{
    PresentD3D& p = present_d3d;
    if (!p.shot[0])
        return;
    char req[MAX_PATH + 8], bmp[MAX_PATH + 8];
    std::snprintf(req, sizeof req, "%s.req", p.shot);
    if (GetFileAttributesA(req) == INVALID_FILE_ATTRIBUTES)
        return;
    std::snprintf(bmp, sizeof bmp, "%s.bmp", p.shot);
    ID3D11Texture2D* bb = nullptr;
    ID3D11Texture2D* staging = nullptr;
    if (SUCCEEDED(p.swap->GetBuffer(0, __uuidof(ID3D11Texture2D), (void**)&bb))) {
        D3D11_TEXTURE2D_DESC td;
        bb->GetDesc(&td);
        td.Usage = D3D11_USAGE_STAGING;
        td.BindFlags = 0;
        td.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
        td.MiscFlags = 0;
        D3D11_MAPPED_SUBRESOURCE m;
        if (SUCCEEDED(p.dev->CreateTexture2D(&td, nullptr, &staging))) {
            p.ctx->CopyResource(staging, bb);
            if (SUCCEEDED(p.ctx->Map(staging, 0, D3D11_MAP_READ, 0, &m))) {
                present_write_bmp32(bmp, (const uint8_t*)m.pData, m.RowPitch, td.Width, td.Height);
                p.ctx->Unmap(staging, 0);
            }
        }
    }
    pd_release(staging);
    pd_release(bb);
    DeleteFileA(req); // consumed, written or not
}

// ---- One frame -------------------------------------------------------------------

int present_d3d_frame(const uint32_t* display)
{
    PresentD3D& p = present_d3d;
    if (!present_d3d_active())
        return 0;
    present_shared_frame_follow();
    RECT rc = {0, 0, 1, 1};
    GetClientRect(p.window, &rc);
    const uint32_t cw = (uint32_t)std::max<LONG>(rc.right - rc.left, 1);
    const uint32_t ch = (uint32_t)std::max<LONG>(rc.bottom - rc.top, 1);
    const bool resized = cw != p.client_w || ch != p.client_h || !p.bb_rtv;
    const uint32_t frames = present_shared_frame_count();
    const int vsync = present_vsync();
    if (p.shared_tex && !vsync && !resized && (int64_t)frames == p.shared_presented)
        return 0;
    if (resized) {
        p.ctx->OMSetRenderTargets(0, nullptr, nullptr);
        pd_release(p.bb_rtv);
        // A failed resize skips this frame only: the size is not taken, so
        // the next frame tries again.
        if (FAILED(p.swap->ResizeBuffers(1, cw, ch, DXGI_FORMAT_B8G8R8A8_UNORM, 0)))
            return 0;
        p.bb_rtv = pd_back_buffer_view();
        if (!p.bb_rtv)
            return 0;
        p.client_w = cw, p.client_h = ch;
    }
    ID3D11ShaderResourceView* src = p.shared_srv;
    uint32_t sw = p.shared_w, sh = p.shared_h;
    if (!p.shared_tex) {
        if (!display)
            return 0;
        p.ctx->UpdateSubresource(p.frame_tex, 0, nullptr, display, p.frame_w * 4, 0);
        src = p.frame_srv, sw = p.frame_w, sh = p.frame_h;
    } else if (p.shared_mutex->AcquireSync(0, PRESENT_MUTEX_WAIT_MS) != S_OK) {
        return 0; // a time-out also answers a success code
    }
    present_d3d_draw(src, sw, sh, p.bb_rtv, cw, ch);
    if (p.shared_tex) {
        p.ctx->Flush();
        p.shared_mutex->ReleaseSync(0);
        p.shared_presented = frames;
    }
    present_screenshot_poll();
    const HRESULT hr = p.swap->Present(vsync ? 1 : 0, 0);
    return SUCCEEDED(hr) && vsync ? 1 : 0;
}
