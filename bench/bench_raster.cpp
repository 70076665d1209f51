// Rasteriser throughput: a 640 x 480 scene of 2,000 textured, blended
// triangles drawn by the CPU rasteriser at 1, 4 and 16 threads, and the same
// scene drawn by Direct3D 11 (Mesa llvmpipe under Wine and Xvfb) in the same
// run. Prints pixels per second and the ratios; no goal is asserted.
#include <windows.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "bench/bench_raster.h"
#include "bench/bench_raster_backend.h"
#include "runtime/gpu/nv2a_cpu_draw.h"
#include "runtime/gpu/nv2a_draw.h"
#include "runtime/gpu/nv2a_raster.h"
#include "runtime/gpu/nv2a_tex.h"
#include "runtime/gpu/pgraph.h"
#include "runtime/kernel/memory/guest_range.h"

enum : uint32_t {
    BR_SURFACE = 0x80200000,
    BR_TEXTURE_AT = 0x80400000,
    BR_FRAMES = 20,
    BR_RUNS = 7,
};

std::vector<BrVertex> br_scene(void)
{
    std::vector<BrVertex> v;
    uint32_t seed = 7;
    auto rnd = [&seed](float lo, float hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * (float)(seed >> 8) / 16777216.0f;
    };
    for (uint32_t i = 0; i < BR_TRIANGLES; ++i) {
        const float cx = rnd(0, BR_W), cy = rnd(0, BR_H), r = rnd(12, 36);
        const uint32_t colour = 0x80000000u | (seed & 0xFFFFFF);
        for (int k = 0; k < 3; ++k) {
            const float a = (float)k * 2.0944f + rnd(0, 0.5f);
            v.push_back({cx + r * std::cos(a), cy + r * std::sin(a), rnd(0, 1), 1.0f, colour, 0.5f + 0.5f * std::cos(a),
                         0.5f + 0.5f * std::sin(a)});
        }
    }
    return v;
}

std::vector<uint32_t> br_texture(void)
{
    std::vector<uint32_t> t(BR_TEX * BR_TEX);
    for (uint32_t y = 0; y < BR_TEX; ++y)
        for (uint32_t x = 0; x < BR_TEX; ++x)
            t[y * BR_TEX + x] = 0xFF000000u | (x * 4) << 16 | (y * 4) << 8 | (((x / 8) ^ (y / 8)) & 1 ? 0xFF : 0x40);
    return t;
}

// A guest window with only the pages the scene uses committed.
static bool br_guest_window(void)
{
    uint8_t* base = static_cast<uint8_t*>(VirtualAlloc(nullptr, 0x100000000ull, MEM_RESERVE, PAGE_NOACCESS));
    if (!base || !VirtualAlloc(base + 0x80000000ull, 0x01000000, MEM_COMMIT, PAGE_READWRITE))
        return false;
    guest_base = base;
    static const GuestRangeLayout layout = {GUEST_WIN_CONTIG, 0x10000};
    guest_range_use_layout(&layout);
    return true;
}

static void br_state(void)
{
    nv2a_pgraph_reset_for_test();
    auto m = [](uint32_t method, uint32_t p) { nv2a_method_dispatch(0, method, p); };
    m(0x0208, 0x08 | 0x100 | 10u << 16 | 9u << 24);
    m(0x0200, BR_W << 16);
    m(0x0204, BR_H << 16);
    m(0x020C, BR_W * 4);
    m(0x0210, BR_SURFACE);
    m(0x0304, 1);
    m(0x0344, 0x302);
    m(0x0348, 0x303);
    m(0x0350, 0x8006);
    // The texture, swizzled as the console keeps it.
    const std::vector<uint32_t> tex = br_texture();
    uint32_t xm, ym;
    nv2a_swizzle_masks(BR_TEX, BR_TEX, &xm, &ym);
    for (uint32_t y = 0; y < BR_TEX; ++y)
        for (uint32_t x = 0; x < BR_TEX; ++x)
            guest_st32(BR_TEXTURE_AT + 4 * nv2a_swizzle_index(x, y, xm, ym), tex[y * BR_TEX + x]);
    m(0x1B00, BR_TEXTURE_AT);
    m(0x1B04, 0x06u << 8 | 1u << 16 | 6u << 20 | 6u << 24);
    m(0x1B08, 1 | 1 << 8);
}

static uint64_t br_covered(void)
{
    uint64_t n = 0;
    for (uint32_t i = 0; i < BR_W * BR_H; ++i)
        n += (guest_ld32(BR_SURFACE + 4 * i) & 0xFFFFFF) != 0;
    return n;
}

// One run of BR_FRAMES frames at `threads` threads: seconds per frame, and
// the part of it the triangle set-up took.
static double br_cpu_run(int32_t threads, const std::vector<TransformedVertex>& tv, uint64_t* pixels,
                         double* setup_share)
{
    nv2a_raster_threads_set_for_test(threads);
    nv2a_raster_reset_for_test();
    nv2a_raster_threads_set_for_test(threads);
    br_state();
    nv2a_raster_counters()->colour_writes = 0;
    double setup = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (uint32_t f = 0; f < BR_FRAMES; ++f) {
        guest_fill(BR_SURFACE, 0, BR_W * BR_H * 4); // the clear, as the Direct3D side does
        const auto s0 = std::chrono::steady_clock::now();
        for (size_t i = 0; i + 2 < tv.size(); i += 3)
            nv2a_triangle_setup(&tv[i], &tv[i + 1], &tv[i + 2]);
        setup += std::chrono::duration<double>(std::chrono::steady_clock::now() - s0).count();
        nv2a_raster_parallel();
    }
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / (double)BR_FRAMES;
    *setup_share = setup / (double)BR_FRAMES / s;
    *pixels = nv2a_raster_counters()->colour_writes / BR_FRAMES;
    return s;
}

int main()
{
    if (!br_guest_window()) {
        std::fprintf(stderr, "bench_raster: no guest window\n");
        return 1;
    }
    const std::vector<BrVertex> scene = br_scene();
    std::vector<TransformedVertex> tv(scene.size());
    for (size_t i = 0; i < scene.size(); ++i) {
        TransformedVertex& t = tv[i];
        std::memset(&t, 0, sizeof t);
        const BrVertex& s = scene[i];
        t.pos[0] = s.x, t.pos[1] = s.y, t.pos[2] = s.z, t.pos[3] = s.w;
        t.diffuse[0] = (float)((s.argb >> 16) & 0xFF) / 255.0f;
        t.diffuse[1] = (float)((s.argb >> 8) & 0xFF) / 255.0f;
        t.diffuse[2] = (float)(s.argb & 0xFF) / 255.0f;
        t.diffuse[3] = (float)(s.argb >> 24) / 255.0f;
        t.tex[0][0] = s.u, t.tex[0][1] = s.v, t.tex[0][3] = 1.0f;
    }
    std::printf("rasteriser: %u textured, blended triangles on %ux%u, best of %u rounds of %u frames\n", BR_TRIANGLES,
                BR_W, BR_H, BR_RUNS, BR_FRAMES);
    // Best of several rounds, each round measuring every thread count and
    // Direct3D once in turn: other processes share the machine, and a busy
    // moment then hurts one round rather than one configuration.
    const int32_t counts[3] = {1, 4, 16};
    double cpu[3] = {1e30, 1e30, 1e30}, setup[3] = {};
    uint64_t px[3] = {}, dpx = 0;
    double d3d = -1;
    for (uint32_t run = 0; run < BR_RUNS; ++run) {
        for (int i = 0; i < 3; ++i) {
            double share = 0;
            const double t = br_cpu_run(counts[i], tv, &px[i], &share);
            if (t < cpu[i])
                cpu[i] = t, setup[i] = share;
        }
        const double t = br_d3d11_seconds_per_frame(BR_FRAMES, &dpx);
        if (t > 0 && (d3d < 0 || t < d3d))
            d3d = t;
    }
    for (int i = 0; i < 3; ++i)
        std::printf("  cpu %2d thread(s): %8.3f ms/frame  %7.1f Mpixels/s  (%llu pixels/frame, set-up %.0f%%)\n",
                    counts[i], cpu[i] * 1e3, (double)px[i] / cpu[i] / 1e6, (unsigned long long)px[i], 100.0 * setup[i]);
    std::printf("  pixels covered on the surface: %llu\n", (unsigned long long)br_covered());
    if (!nv2a_pgraph()->stages[0].valid)
        std::printf("  (texture stage 0 did not become valid: the scene was drawn untextured)\n");
    std::printf("  16 threads vs 1: %.2fx (goal: at least 8)\n", cpu[0] / cpu[2]);
    if (d3d > 0) {
        std::printf("  d3d11 (llvmpipe): %8.3f ms/frame  (%llu of %u pixels covered)\n", d3d * 1e3,
                    (unsigned long long)dpx, BR_W * BR_H);
        std::printf(
            "  our time / llvmpipe's: 1 thread %.2f, 4 threads %.2f, 16 threads %.2f (goal: at most 0.67 at 16)\n",
            cpu[0] / d3d, cpu[1] / d3d, cpu[2] / d3d);
    } else {
        std::printf("  d3d11: no device (run under Xvfb with DISPLAY set)\n");
    }
    // The same scene through the back end, as the NV2A model drives it.
    const double be = br_backend_seconds_per_frame(BR_FRAMES, BR_SURFACE, BR_TEXTURE_AT);
    if (be > 0)
        std::printf("  back end (d3d11): %.1f frames/s beside cpu 1 thread %.1f, 16 threads %.1f\n", 1.0 / be,
                    1.0 / cpu[0], 1.0 / cpu[2]);
    const int64_t uploads = br_backend_uploads(600, BR_TEXTURE_AT + 0x100000);
    if (uploads >= 0)
        std::printf("  back-end texture cache: %lld uploads over 600 frames of 8 textures, one changed per frame\n",
                    (long long)uploads);
    return 0;
}
