// Cost of the sprite filters: a frame of 40 sprites over a cleared 640 x 480
// target drawn through the Direct3D 11 back end (clear, draws, frame end with
// its composite and read-back), at render scales 2 and 3, with each filter
// and as a ratio to the same frame with no filter in the same run. Needs a
// display (Xvfb under Wine); no goal is asserted.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "runtime/gpu/gpu_d3d11.h"
#include "runtime/gpu/gpu_d3d11_internal.h"
#include "runtime/gpu/nv2a_tex.h"
#include "runtime/gpu/pgraph.h"
#include "runtime/kernel/memory/guest_range.h"

enum : uint32_t {
    BS_SURFACE = 0x80200000,
    BS_TEXTURE = 0x80400000,
    BS_PALETTE = 0x80410000,
    BS_W = 640,
    BS_H = 480,
    BS_SPRITES = 40,
    BS_FRAMES = 30,
    BS_RUNS = 3,
};

static bool bs_guest_window(void)
{
    uint8_t* base = static_cast<uint8_t*>(VirtualAlloc(nullptr, 0x100000000ull, MEM_RESERVE, PAGE_NOACCESS));
    if (!base || !VirtualAlloc(base + 0x80000000ull, 0x01000000, MEM_COMMIT, PAGE_READWRITE))
        return false;
    guest_base = base;
    static const GuestRangeLayout layout = {GUEST_WIN_CONTIG, 0x10000};
    guest_range_use_layout(&layout);
    return true;
}

// A 128 x 128 palettised sprite sheet: discs of two colours on clear.
static void bs_texture(void)
{
    for (uint32_t i = 0; i < 256; ++i)
        guest_st32(BS_PALETTE + 4 * i, i == 0 ? 0 : 0xFF000000u | (i * 37 % 256) << 16 | (i * 91 % 256) << 8 | i);
    uint32_t xm, ym;
    nv2a_swizzle_masks(128, 128, &xm, &ym);
    for (uint32_t y = 0; y < 128; ++y) {
        for (uint32_t x = 0; x < 128; ++x) {
            const int dx = (int)(x % 32) - 16, dy = (int)(y % 32) - 16, r = dx * dx + dy * dy;
            const uint8_t index = r < 100 ? (uint8_t)(1 + (x / 32 + y / 32 * 4)) : r < 196 ? 200 : 0;
            guest_st8(BS_TEXTURE + nv2a_swizzle_index(x, y, xm, ym), index);
        }
    }
}

static double bs_frame_us(int scale, int filter, int smoothing, int sharpen)
{
    gpu_set_video_options(scale, 1, filter, smoothing, sharpen);
    gpu_frame_end(nullptr);
    const GpuTarget t = {BS_SURFACE, BS_W, BS_H, BS_W * 4, 4, 1, 1};
    GpuRenderState s = {};
    s.colour_mask = 0x01010101;
    s.alpha_func = 0x207;
    s.depth_func = 0x203;
    s.stencil_func = 0x207;
    s.blend_enable = 1;
    s.blend_src = 0x302;
    s.blend_dst = 0x303;
    s.blend_equation = 0x8006;
    GpuTextureDesc tex = {};
    tex.address = BS_TEXTURE;
    tex.palette = BS_PALETTE;
    tex.width = tex.height = 128;
    tex.format = 0x0B;
    tex.address_u = tex.address_v = 3;
    tex.mip_levels = 1;
    tex.use_mask = 3;
    std::vector<GpuVertex> v;
    const float w = 64.0f * 5.0f / 3.0f, h = 64.0f * 15.0f / 7.0f;
    for (uint32_t i = 0; i < BS_SPRITES; ++i) {
        const float x = (float)(i % 8) * 75.0f, y = (float)(i / 8) * 90.0f, u = (float)(i % 2) * 64.0f;
        const uint32_t c = 0xFFFFFFFF;
        const GpuVertex q[6] = {
            {x, y, 0, 1, c, u, 0}, {x + w, y, 0, 1, c, u + 64, 0},      {x + w, y + h, 0, 1, c, u + 64, 64},
            {x, y, 0, 1, c, u, 0}, {x + w, y + h, 0, 1, c, u + 64, 64}, {x, y + h, 0, 1, c, u, 64}};
        v.insert(v.end(), q, q + 6);
    }
    auto frame = [&] {
        gpu_clear(&t, &s, 0xF0, 0xFF304050, 0);
        for (uint32_t i = 0; i < BS_SPRITES; ++i) {
            const GpuDrawBatch b = {v.data() + 6 * i, 6, &tex, &s};
            gpu_draw(&t, &b);
        }
        gpu_frame_end(nullptr);
    };
    for (int i = 0; i < 3; ++i) // warm up: shaders, targets, texture upload
        frame();
    double best = 1e30;
    for (uint32_t run = 0; run < BS_RUNS; ++run) {
        const auto t0 = std::chrono::steady_clock::now();
        for (uint32_t i = 0; i < BS_FRAMES; ++i)
            frame();
        const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count() /
                          (double)BS_FRAMES;
        best = us < best ? us : best;
    }
    return best;
}

int main()
{
    if (!bs_guest_window()) {
        std::fprintf(stderr, "bench_sprite_filter: no guest window\n");
        return 1;
    }
    nv2a_pgraph_reset_for_test();
    bs_texture();
    if (!gpu_backend_ensure_init()) {
        std::fprintf(stderr, "bench_sprite_filter: no Direct3D 11 device (a display is needed)\n");
        return 1;
    }
    struct Filter {
        const char* name;
        int filter, smoothing, sharpen;
    };
    const Filter filters[] = {{"xBR", 1, 0, 0},
                              {"OmniScale", 2, 0, 0},
                              {"ScaleFX", 3, 0, 0},
                              {"xBR + smoothing High", 1, 2, 0},
                              {"OmniScale + sharpen High", 2, 0, 2}};
    for (int scale : {2, 3}) {
        const double plain = bs_frame_us(scale, 0, 0, 0);
        std::printf("render scale %dx, no sprite filter: %.0f us/frame (%u sprites)\n", scale, plain, BS_SPRITES);
        for (const Filter& f : filters) {
            const double us = bs_frame_us(scale, f.filter, f.smoothing, f.sharpen);
            std::printf("render scale %dx, %-24s %.0f us/frame, %.2fx the unfiltered frame\n", scale, f.name, us,
                        us / plain);
        }
    }
    return 0;
}
