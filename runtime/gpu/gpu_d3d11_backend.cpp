// The Direct3D 11 back end's start, its timed operations table, the video
// options and the frame end. Without a device nothing is registered and the
// NV2A model draws with its CPU rasteriser.
#include <cstring>

#include "runtime/core/mlog.h"
#include "runtime/core/overlay.h"
#include "runtime/core/switches.h"
#include "runtime/gpu/gpu_d3d11.h"
#include "runtime/gpu/gpu_d3d11_diag.h"
#include "runtime/gpu/gpu_d3d11_internal.h"
#include "runtime/gpu/gpu_d3d11_sprite.h"
#include "runtime/gpu/nv2a_draw.h"
#include "runtime/gpu/pgraph.h"

MLOG_MODULE("[GPUBE] ");

enum : uint32_t {
    GPU_STAGE_IDLE,
    GPU_STAGE_CLEAR,
    GPU_STAGE_DRAW,
    GPU_STAGE_READBACK,
    GPU_STAGE_FLIP
};

// Watchdog and statistics state: plain stores, read without locks.
static volatile uint32_t gpu_stage, gpu_stage_tick, gpu_calls;
static volatile uint32_t gpu_us_clear, gpu_us_draw, gpu_us_flip;
static int gpu_init_attempted, gpu_init_failed;

struct GpuVideoOptions {
    int scale, hires, sprite_filter, sprite_smoothing, sprite_sharpen;
};
static const GpuVideoOptions gpu_video_defaults = {1, 1, 0, 0, 0};
static GpuVideoOptions gpu_video_requested = gpu_video_defaults;
static GpuVideoOptions gpu_video_in_force = gpu_video_defaults;

static GpuSharedFrameSink gpu_sink;
static char gpu_prof_arg[64];
static int gpu_watchdog_started, gpu_profiler_started;

uint32_t gpu_watchdog_calls(void) { return gpu_calls; }
uint32_t gpu_watchdog_stage(void) { return gpu_stage; }
uint32_t gpu_watchdog_stage_tick(void) { return gpu_stage_tick; }

static void gpu_stage_set(uint32_t stage)
{
    gpu_stage = stage;
    gpu_stage_tick = GetTickCount();
    gpu_calls = gpu_calls + 1;
}

static uint64_t gpu_now_us(void)
{
    static LARGE_INTEGER freq;
    if (!freq.QuadPart)
        QueryPerformanceFrequency(&freq);
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    return (uint64_t)c.QuadPart * 1000000ull / (uint64_t)freq.QuadPart;
}

template <class F> static uint32_t gpu_timed(uint32_t stage, volatile uint32_t* total, F&& op)
{
    const uint64_t t0 = gpu_now_us();
    gpu_stage_set(stage);
    op();
    gpu_stage_set(GPU_STAGE_IDLE);
    const uint32_t us = (uint32_t)(gpu_now_us() - t0);
    *total = *total + us;
    return us;
}

static uint32_t gpu_timed_clear(const GpuTarget* t, const GpuRenderState* s, uint32_t flags, uint32_t argb,
                                uint32_t zst)
{
    return gpu_timed(GPU_STAGE_CLEAR, &gpu_us_clear, [&] { gpu_clear(t, s, flags, argb, zst); });
}
static uint32_t gpu_timed_draw(const GpuTarget* t, const GpuDrawBatch* b)
{
    return gpu_timed(GPU_STAGE_DRAW, &gpu_us_draw, [&] { gpu_draw(t, b); });
}
static uint32_t gpu_timed_flip(const GpuBackendOps* ops)
{
    return gpu_timed(GPU_STAGE_FLIP, &gpu_us_flip, [&] { gpu_frame_end(ops); });
}

static const GpuBackendOps gpu_ops = {gpu_timed_clear, gpu_timed_draw, gpu_timed_flip};

int gpu_backend_ensure_init(void)
{
    if (gpu_init_failed)
        return 0;
    if (gpu_init_attempted)
        return 1;
    gpu_init_attempted = 1;
    GpuSwitches& sw = gpu_d3d.sw;
    sw.stats = switch_flag(SW_GPU_STATS);
    sw.skip_rb = switch_flag(SW_GPU_SKIPRB);
    sw.sync_rb = switch_flag(SW_GPU_SYNC_RB);
    sw.cull = switch_flag(SW_GPU_CULL);
    gpu_d3d.scale = (uint32_t)gpu_video_in_force.scale;
    gpu_trace_read_switches();
    if (!gpu_device_create()) {
        gpu_init_failed = 1;
        LOG_ERROR("init failed");
        return 0;
    }
    return 1;
}

void gpu_backend_init(void)
{
    if (!switch_flag(SW_GPU)) {
        LOG_INFO("disabled (RECOMP_GPU=0): CPU rasteriser");
        return;
    }
    if (!gpu_backend_ensure_init()) {
        LOG_ERROR("D3D11 init failed, using CPU rasteriser");
        return;
    }
    nv2a_register_backend(&gpu_ops);
    if (switch_text(SW_PROF, gpu_prof_arg, sizeof gpu_prof_arg) && !gpu_profiler_started) {
        gpu_profiler_started = 1;
        if (HANDLE h = CreateThread(nullptr, 0, gpu_profiler_thread, gpu_prof_arg, 0, nullptr))
            CloseHandle(h);
    }
    if (switch_flag(SW_GPU_WATCHDOG) && !gpu_watchdog_started) {
        gpu_watchdog_started = 1;
        if (HANDLE h = CreateThread(nullptr, 0, gpu_watchdog_thread, nullptr, 0, nullptr))
            CloseHandle(h);
    }
    LOG_INFO("D3D11 NV2A back end registered");
}

void gpu_set_video_options(int render_scale, int hires_textures, int sprite_filter, int sprite_smoothing,
                           int sprite_sharpen)
{
    gpu_video_requested.scale = render_scale;
    gpu_video_requested.hires = hires_textures;
    gpu_video_requested.sprite_filter = sprite_filter;
    gpu_video_requested.sprite_smoothing = sprite_smoothing;
    gpu_video_requested.sprite_sharpen = sprite_sharpen;
}

uint32_t gpu_frame_count(void) { return gpu_d3d.frame; }

int gpu_hires_in_force(void) { return gpu_video_in_force.hires; }

void gpu_sprite_options_in_force(int* filter, int* smoothing, int* sharpen)
{
    *filter = gpu_video_in_force.sprite_filter;
    *smoothing = gpu_video_in_force.sprite_smoothing;
    *sharpen = gpu_video_in_force.sprite_sharpen;
}

void gpu_shared_frame_sink_install(const GpuSharedFrameSink* sink) { gpu_sink = sink ? *sink : GpuSharedFrameSink{}; }

static void gpu_apply_video_options(void)
{
    GpuD3D& d = gpu_d3d;
    GpuVideoOptions& f = gpu_video_in_force;
    f.sprite_filter = gpu_video_requested.sprite_filter;
    f.sprite_smoothing = gpu_video_requested.sprite_smoothing;
    f.sprite_sharpen = gpu_video_requested.sprite_sharpen;
    if (gpu_video_requested.hires != f.hires) {
        gpu_texture_cache_empty();
        f.hires = gpu_video_requested.hires;
    }
    const int scale = gpu_video_requested.scale;
    if (scale != f.scale && scale >= 1) {
        d.ctx->OMSetRenderTargets(0, nullptr, nullptr);
        for (auto& r : d.rt)
            gpu_render_target_release(&r);
        for (auto& z : d.zeta) {
            if (z.dsv)
                z.dsv->Release();
            if (z.tex)
                z.tex->Release();
            z = ZetaBufferRecord{};
        }
        ++d.scale_changes;
        f.scale = scale;
        d.scale = (uint32_t)scale;
        LOG_INFO("video: render scale %dx", scale);
    }
}

void gpu_shared_frame_release(void)
{
    GpuD3D& d = gpu_d3d;
    if (d.shared_published && gpu_sink.set)
        gpu_sink.set(nullptr, 0, 0);
    d.shared_published = 0;
    if (d.shared_mutex)
        d.shared_mutex->Release();
    if (d.shared_tex)
        d.shared_tex->Release();
    d.shared_mutex = nullptr;
    d.shared_tex = nullptr;
    d.shared_w = d.shared_h = 0;
}

void gpu_shared_frame_publish(guest_addr displayed)
{
    GpuD3D& d = gpu_d3d;
    if (d.shared_failed || !gpu_sink.set)
        return;
    RenderTargetRecord* r = nullptr;
    for (auto& c : d.rt)
        if (c.tex && displayed && c.offset == displayed) {
            r = &c;
            break;
        }
    if (!r) {
        if (d.shared_published) {
            gpu_sink.set(nullptr, 0, 0);
            d.shared_published = 0;
        }
        return;
    }
    if (!r->new_content && d.shared_published)
        return;
    const uint32_t w = r->width * d.scale, h = r->height * d.scale;
    if (!d.shared_tex || d.shared_w != w || d.shared_h != h) {
        gpu_shared_frame_release();
        D3D11_TEXTURE2D_DESC td = {w,
                                   h,
                                   1,
                                   1,
                                   DXGI_FORMAT_B8G8R8A8_UNORM,
                                   {1, 0},
                                   D3D11_USAGE_DEFAULT,
                                   D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE,
                                   0,
                                   D3D11_RESOURCE_MISC_SHARED_KEYEDMUTEX};
        HANDLE handle = nullptr;
        IDXGIResource* res = nullptr;
        bool ok = SUCCEEDED(d.dev->CreateTexture2D(&td, nullptr, &d.shared_tex)) &&
                  SUCCEEDED(d.shared_tex->QueryInterface(__uuidof(IDXGIKeyedMutex), (void**)&d.shared_mutex)) &&
                  SUCCEEDED(d.shared_tex->QueryInterface(__uuidof(IDXGIResource), (void**)&res)) &&
                  SUCCEEDED(res->GetSharedHandle(&handle)) && handle;
        if (res)
            res->Release();
        if (!ok) {
            LOG_ERROR("shared frame texture failed: the window shows guest memory");
            gpu_shared_frame_release();
            d.shared_failed = 1;
            return;
        }
        d.shared_w = w;
        d.shared_h = h;
        gpu_sink.set(handle, w, h);
        d.shared_published = 1;
    }
    if (d.shared_mutex->AcquireSync(0, 4) != S_OK)
        return;
    d.ctx->CopyResource(d.shared_tex, r->tex);
    d.shared_mutex->ReleaseSync(0);
    r->new_content = 0;
    if (gpu_sink.signal)
        gpu_sink.signal();
}

// The surface the flip presents, as the flip handling chose it.
static guest_addr gpu_displayed_surface(void)
{
    const PresentedSurface* ps = nv2a_presented_surface();
    const uint32_t shown = ps && ps->offset ? ps->offset : nv2a_pgraph()->colour_offset;
    return shown ? nv2a_gpu_to_guest_address(shown) : 0;
}

uint32_t gpu_frame_end(const GpuBackendOps*)
{
    if (!gpu_init_attempted || gpu_init_failed)
        return 0;
    GpuD3D& d = gpu_d3d;
    ++d.frame;
    gpu_frame_diag_begin(d.frame);
    gpu_deferred_drain();
    gpu_sprite_layer_flush();
    gpu_stage_set(GPU_STAGE_READBACK);
    gpu_readback_step();
    gpu_stage_set(GPU_STAGE_FLIP);
    gpu_stage_set(GPU_STAGE_IDLE);
    const GpuStageTimes us = {gpu_us_clear, gpu_us_draw, gpu_us_flip};
    if (gpu_frame_diag_end(d.frame, us)) {
        gpu_us_clear = 0;
        gpu_us_draw = 0;
        gpu_us_flip = 0;
    }
    gpu_shared_frame_publish(gpu_displayed_surface());
    // The settings overlay pauses the title here, at a frame boundary; what
    // it changed takes effect as the next frame starts.
    overlay_wait_closed();
    gpu_apply_video_options();
    return 0;
}

void gpu_d3d11_reset(void)
{
    GpuD3D& d = gpu_d3d;
    if (d.ctx) {
        d.ctx->ClearState();
        gpu_deferred_release_all();
    }
    gpu_draw_caches_release();
    gpu_sprite_reset();
    gpu_texture_cache_reset();
    gpu_frame_diag_reset();
    gpu_trace_reset();
    gpu_shared_frame_release();
    for (auto& r : d.rt)
        gpu_render_target_release(&r);
    for (auto& z : d.zeta) {
        if (z.dsv)
            z.dsv->Release();
        if (z.tex)
            z.tex->Release();
    }
    IUnknown* objects[] = {d.vs,        d.ps,      d.layout,  d.raster,  d.white,
                           d.white_tex, d.blit_vs, d.blit_ps, d.blit_cb, d.blit_sampler};
    for (IUnknown* o : objects)
        if (o)
            o->Release();
    for (auto* b : d.vb)
        if (b)
            b->Release();
    for (auto* b : d.cb)
        if (b)
            b->Release();
    if (d.ctx)
        d.ctx->Release();
    if (d.dev)
        d.dev->Release();
    d = GpuD3D{};
    gpu_init_attempted = gpu_init_failed = 0;
    gpu_video_in_force = gpu_video_defaults;
    gpu_set_video_options(1, 1, 0, 0, 0);
    nv2a_register_backend(nullptr);
}
