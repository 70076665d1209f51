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

// Every scene clears to this; beyond the surface's edge it stands for what
// a pixel on the edge may be averaged with when geometry starts exactly there.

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

TEST_P(D3d11Golden, flat_quad) { check(GOLDEN(flat_quad), 0, gs_scene_flat_quad); }

TEST_P(D3d11Golden, textured_modulated_triangle)
{
    check(GOLDEN(textured_modulated_triangle), 1, gs_scene_textured_modulated_triangle);
}

TEST_P(D3d11Golden, alpha_blended_overlap) { check(GOLDEN(alpha_blended_overlap), 1, gs_scene_alpha_blended_overlap); }

TEST_P(D3d11Golden, depth_tested_pair) { check(GOLDEN(depth_tested_pair), 0, gs_scene_depth_tested_pair); }

INSTANTIATE_TEST_SUITE_P(RenderScale, D3d11Golden, ::testing::Values(1, 2));

} // namespace
