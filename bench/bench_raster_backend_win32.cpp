// The benchmark scene through the Direct3D 11 back end as the NV2A model
// drives it: one clear, one batch and one frame end per frame (the frame end
// reads the previous frame back, so the GPU work is really done).
#include <chrono>
#include <vector>

#include "bench/bench_raster.h"
#include "bench/bench_raster_backend.h"
#include "runtime/gpu/gpu_d3d11.h"
#include "runtime/gpu/gpu_d3d11_internal.h"

static GpuRenderState brb_state(void)
{
    GpuRenderState s = {};
    s.blend_enable = 1;
    s.blend_src = 0x302;
    s.blend_dst = 0x303;
    s.blend_equation = 0x8006;
    s.colour_mask = 0x01010101;
    s.alpha_func = 0x207;
    return s;
}

static GpuTextureDesc brb_texture(uint32_t at)
{
    return GpuTextureDesc{at, BR_TEX, BR_TEX, 0, 0x06, 1, 1, 1, 0x01010000, 0, 3};
}

double br_backend_seconds_per_frame(int frames, uint32_t surface_at, uint32_t texture_at)
{
    if (!gpu_backend_ensure_init())
        return -1;
    const std::vector<BrVertex> scene = br_scene();
    std::vector<GpuVertex> v(scene.size());
    for (size_t i = 0; i < scene.size(); ++i) {
        const BrVertex& s = scene[i];
        v[i] = GpuVertex{s.x, s.y, s.z * 16777215.0f, 1.0f / s.w, s.argb, s.u * (float)BR_TEX, s.v * (float)BR_TEX};
    }
    const GpuTarget target = {surface_at, BR_W, BR_H, BR_W * 4, 4, 1, 1};
    const GpuRenderState state = brb_state();
    const GpuTextureDesc tex = brb_texture(texture_at);
    const GpuDrawBatch batch = {v.data(), (uint32_t)v.size(), &tex, &state};
    auto frame = [&] {
        gpu_clear(&target, &state, 0xF0, 0, 0);
        gpu_draw(&target, &batch);
        gpu_frame_end(nullptr);
    };
    frame(); // device objects, texture upload, render target
    const auto t0 = std::chrono::steady_clock::now();
    for (int f = 0; f < frames; ++f)
        frame();
    gpu_frame_end(nullptr);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / frames;
}

int64_t br_backend_uploads(int frames, uint32_t texture_area)
{
    if (!gpu_backend_ensure_init())
        return -1;
    const GpuTarget target = {texture_area + 0x00100000, 256, 256, 1024, 4, 1, 1};
    const GpuRenderState state = brb_state();
    const uint32_t before = gpu_tex_counters.uploads;
    uint32_t uploads = 0;
    for (int f = 0; f < frames; ++f) {
        guest_st32(texture_area + (uint32_t)(f % 8) * 0x4000, (uint32_t)f); // one texture changes
        for (uint32_t t = 0; t < 8; ++t) {
            const GpuTextureDesc tex = brb_texture(texture_area + t * 0x4000);
            const float x = (float)(t * 32);
            const GpuVertex q[6] = {{x, 0, 0, 1, 0xFFFFFFFF, 0, 0},         {x + 32, 0, 0, 1, 0xFFFFFFFF, 64, 0},
                                    {x + 32, 32, 0, 1, 0xFFFFFFFF, 64, 64}, {x, 0, 0, 1, 0xFFFFFFFF, 0, 0},
                                    {x + 32, 32, 0, 1, 0xFFFFFFFF, 64, 64}, {x, 32, 0, 1, 0xFFFFFFFF, 0, 64}};
            const GpuDrawBatch b = {q, 6, &tex, &state};
            gpu_draw(&target, &b);
        }
        // The statistics line resets the counters; keep a running sum.
        uploads += gpu_tex_counters.uploads - (f == 0 ? before : 0);
        gpu_tex_counters.uploads = 0;
        gpu_frame_end(nullptr);
    }
    return uploads;
}
