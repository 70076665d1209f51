// The golden scenes whose features both paths share, drawn through the
// Direct3D 11 back end and compared with the CPU path's stored images within
// a per-channel tolerance, at render scale 1 and (down-scaled) 2.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <functional>

#include "runtime/gpu/gpu_d3d11.h"
#include "runtime/gpu/gpu_d3d11_internal.h"
#include "runtime/gpu/gpu_services.h"
#include "tests/gpu/golden_images.h"
#include "tests/gpu/golden_scene.h"

namespace {

const uint32_t GS_ZETA = 0x80280000;
// Every scene clears to this; beyond the surface's edge it stands for what
// a pixel on the edge may be averaged with when geometry starts exactly there.
const uint32_t GS_CLEAR = 0xFF000000;

std::vector<uint32_t> unrle(const uint32_t* rle, size_t words)
{
    std::vector<uint32_t> img;
    for (size_t i = 0; i + 1 < words; i += 2)
        img.insert(img.end(), rle[i], rle[i + 1]);
    return img;
}

class D3d11Golden : public PlacedWindow, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override
    {
        PlacedWindow::SetUp();
        gpu_setenv("RECOMP_PB_EXEC", "1");
        nv2a_pb_reset_for_test();
        nv2a_pgraph_reset_for_test();
        nv2a_clear_reset_for_test();
        nv2a_draw_reset_for_test();
        nv2a_raster_reset_for_test();
        nv2a_cpu_draw_reset_for_test();
        gpu_services = GpuServices{};
        gpu_d3d11_reset();
    }
    void TearDown() override
    {
        gpu_d3d11_reset();
        gpu_services = GpuServices{};
        gpu_setenv("RECOMP_PB_EXEC", nullptr);
        nv2a_pb_reset_for_test();
        PlacedWindow::TearDown();
    }
    // Draws the scene with the CPU path (which must give the stored image),
    // then through the back end with two frame ends, and compares. Pixels
    // inside a flat area of the stored image (its 3 x 3 neighbourhood, 5 x 5
    // when down-scaled, all one value) must match within tolerance; pixels on a boundary may take
    // any value within the range of their neighbourhood, since the two
    // rasterisers round a boundary through pixel centres differently and
    // the down-scaled picture averages across it.
    void check(const char* name, const uint32_t* golden, size_t words, int tolerance,
               const std::function<void(SceneBuilder&)>& scene)
    {
        const std::vector<uint32_t> want = unrle(golden, words);
        ASSERT_EQ(want.size(), (size_t)GS_SIZE * GS_SIZE);
        run(scene);
        for (uint32_t i = 0; i < want.size(); ++i)
            ASSERT_EQ(guest_ld32(GS_SURFACE + 4 * i), want[i]) << name << ": the CPU path no longer gives its image";
        {
            StderrCapture err;
            gpu_backend_init();
            ASSERT_NE(nv2a_backend(), nullptr) << err.take();
            if (GetParam() > 1) {
                gpu_set_video_options(GetParam(), 1, 0, 0, 0);
                nv2a_backend()->flip(nv2a_backend());
            }
        }
        guest_fill(GS_SURFACE, 0xEE, GS_SIZE * GS_SIZE * 4);
        run(scene);
        nv2a_backend()->flip(nv2a_backend());
        nv2a_backend()->flip(nv2a_backend());
        // Down-scaled, a slanted edge's samples reach into the next pixel.
        const int reach = GetParam() > 1 ? 2 : 1;
        uint32_t beyond = 0, edges = 0;
        std::string where;
        for (int y = 0; y < (int)GS_SIZE; ++y) {
            for (int x = 0; x < (int)GS_SIZE; ++x) {
                const uint32_t w = want[y * GS_SIZE + x], got = guest_ld32(GS_SURFACE + 4 * (y * GS_SIZE + x));
                int lo[4] = {255, 255, 255, 255}, hi[4] = {0, 0, 0, 0};
                bool flat = true;
                for (int dy = -reach; dy <= reach; ++dy) {
                    for (int dx = -reach; dx <= reach; ++dx) {
                        const int nx = x + dx, ny = y + dy;
                        const bool inside = nx >= 0 && ny >= 0 && nx < (int)GS_SIZE && ny < (int)GS_SIZE;
                        const uint32_t n = inside ? want[ny * GS_SIZE + nx] : GS_CLEAR;
                        flat = flat && n == w;
                        for (int c = 0; c < 4; ++c) {
                            lo[c] = std::min(lo[c], (int)(n >> (8 * c) & 0xFF));
                            hi[c] = std::max(hi[c], (int)(n >> (8 * c) & 0xFF));
                        }
                    }
                }
                edges += !flat;
                bool ok = true;
                for (int c = 0; c < 4; ++c) {
                    const int g = (int)(got >> (8 * c) & 0xFF);
                    ok = ok && g >= lo[c] - tolerance && g <= hi[c] + tolerance;
                }
                if (!ok && ++beyond <= 12) {
                    char at[64];
                    std::snprintf(at, sizeof at, " (%d,%d) %08X/%08X", x, y, got, w);
                    where += at;
                }
            }
        }
        EXPECT_EQ(beyond, 0u) << name << " at scale " << GetParam() << " (" << edges << " boundary pixels); got/want at"
                              << where;
    }
    static void run(const std::function<void(SceneBuilder&)>& scene)
    {
        nv2a_pb_reset_for_test();
        SceneBuilder b;
        scene(b);
        StderrCapture quiet;
        b.run();
    }
};

#define GOLDEN(name) #name, GOLDEN_##name, sizeof GOLDEN_##name / sizeof GOLDEN_##name[0]

TEST_P(D3d11Golden, flat_quad)
{
    check(GOLDEN(flat_quad), 0, [](SceneBuilder& b) {
        b.surface_and_clear(GS_CLEAR);
        b.arrays();
        const uint32_t c = 0xFF2040C0;
        b.draw(8, {{8, 8, 0, 1, c, 0, 0}, {56, 8, 0, 1, c, 0, 0}, {56, 40, 0, 1, c, 0, 0}, {8, 40, 0, 1, c, 0, 0}});
    });
}

TEST_P(D3d11Golden, textured_modulated_triangle)
{
    check(GOLDEN(textured_modulated_triangle), 1, [](SceneBuilder& b) {
        b.surface_and_clear(GS_CLEAR);
        b.arrays();
        b.checker_texture(0xFFFFFFFF, 0xFF00FF00);
        b.m1(0x1B14, 0x01010000); // point sampling, as the CPU path samples
        b.program({gs_mov_out(0, 0), gs_mov_out(3, 3), gs_mov_out(9, 9, true)});
        const uint32_t c = 0xFF808080;
        b.draw(5, {{4, 4, 0.5f, 1, c, 0, 0}, {60, 10, 0.5f, 1, c, 1, 0}, {20, 60, 0.5f, 1, c, 0, 1}});
    });
}

TEST_P(D3d11Golden, alpha_blended_overlap)
{
    check(GOLDEN(alpha_blended_overlap), 1, [](SceneBuilder& b) {
        b.surface_and_clear(GS_CLEAR);
        b.arrays();
        b.m1(0x0304, 1);
        b.m1(0x0344, 0x302);
        b.m1(0x0348, 0x303);
        b.m1(0x0350, 0x8006);
        const uint32_t red = 0x80FF0000, blue = 0x800000FF;
        b.draw(
            8,
            {{8, 8, 0, 1, red, 0, 0}, {40, 8, 0, 1, red, 0, 0}, {40, 40, 0, 1, red, 0, 0}, {8, 40, 0, 1, red, 0, 0}});
        b.draw(8, {{24, 24, 0, 1, blue, 0, 0},
                   {56, 24, 0, 1, blue, 0, 0},
                   {56, 56, 0, 1, blue, 0, 0},
                   {24, 56, 0, 1, blue, 0, 0}});
    });
}

TEST_P(D3d11Golden, depth_tested_pair)
{
    check(GOLDEN(depth_tested_pair), 0, [](SceneBuilder& b) {
        b.m1(0x0214, GS_ZETA); // the back end keeps a depth buffer per zeta surface
        b.surface_and_clear(GS_CLEAR);
        b.arrays();
        b.m1(0x030C, 1);
        b.m1(0x0354, 0x201);
        b.m1(0x035C, 1);
        b.program({gs_mov_out(0, 0), gs_mov_out(3, 3, true)});
        b.draw(5, {{0, 0, 2000, 1, 0xFFFF0000, 0, 0},
                   {64, 0, 2000, 1, 0xFFFF0000, 0, 0},
                   {0, 64, 2000, 1, 0xFFFF0000, 0, 0}});
        b.draw(5, {{16, 16, 3000, 1, 0xFF00FF00, 0, 0},
                   {64, 16, 3000, 1, 0xFF00FF00, 0, 0},
                   {16, 64, 3000, 1, 0xFF00FF00, 0, 0}});
        b.draw(5, {{24, 4, 1000, 1, 0xFF0000FF, 0, 0},
                   {40, 4, 1000, 1, 0xFF0000FF, 0, 0},
                   {32, 20, 1000, 1, 0xFF0000FF, 0, 0}});
    });
}

INSTANTIATE_TEST_SUITE_P(RenderScale, D3d11Golden, ::testing::Values(1, 2));

} // namespace
