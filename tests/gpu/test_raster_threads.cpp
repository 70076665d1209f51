// Parallel rasterisation: the row split, the area threshold, the thread-count
// switch, and parallel flushes equal to serial ones bit for bit.
#include <vector>

#include "runtime/gpu/nv2a_raster_threads.h"
#include "tests/gpu/raster_test_util.h"

using RasterThreads = RasterWindow;

// First in this program: no worker exists yet. Workers that cannot be made
// lower the count, and a parallel flush waits only for those that exist.
TEST_F(RasterThreads, failed_workers_lower_the_count)
{
    nv2a_rt_fail_after_for_test(3);
    nv2a_raster_threads_set_for_test(16);
    EXPECT_EQ(nv2a_raster_thread_count(), 4u);
    surface(128, 128);
    const uint32_t before = nv2a_raster_parallel_flushes_for_test();
    tri(vtx(0, 0), vtx(128, 0), vtx(0, 128));
    flush();
    EXPECT_EQ(nv2a_raster_parallel_flushes_for_test(), before + 1);
    EXPECT_EQ(count(0xFFFFFFFF), 128u * 129u / 2u);
    nv2a_rt_fail_after_for_test(-1);
    nv2a_raster_threads_reset_for_test();
}

TEST(raster_threads, row_split)
{
    // Four threads and y min 10: workers 0-2 start at 12, 13, 10 and the
    // calling thread (k = 3) at 11.
    EXPECT_EQ(nv2a_raster_first_row(0, 4, 10), 12);
    EXPECT_EQ(nv2a_raster_first_row(1, 4, 10), 13);
    EXPECT_EQ(nv2a_raster_first_row(2, 4, 10), 10);
    EXPECT_EQ(nv2a_raster_first_row(3, 4, 10), 11);
    EXPECT_EQ(nv2a_raster_first_row(0, 16, 0), 0);
    EXPECT_EQ(nv2a_raster_first_row(5, 3, 7), 8);
}

TEST(raster_threads, count_switch)
{
    static const struct {
        const char* value;
        uint32_t want;
    } cases[] = {{"1", 1}, {"0", 1}, {"-3", 1}, {"4", 4}, {"40", 16}};
    for (const auto& c : cases) {
        gpu_setenv("RECOMP_RASTER_THREADS", c.value);
        nv2a_raster_threads_reset_for_test();
        EXPECT_EQ(nv2a_raster_thread_count(), c.want) << c.value;
    }
    gpu_setenv("RECOMP_RASTER_THREADS", nullptr);
    nv2a_raster_threads_reset_for_test();
}

TEST_F(RasterThreads, area_threshold)
{
    nv2a_raster_threads_set_for_test(4);
    surface(128, 128);
    static const struct {
        float w, h;
        bool parallel;
    } cases[] = {{50, 100, false}, {100, 100, true}, {128, 64, true}, {127, 64, false}};
    for (const auto& c : cases) {
        const uint32_t before = nv2a_raster_parallel_flushes_for_test();
        tri(vtx(0, 0), vtx(c.w, 0), vtx(0, c.h));
        flush();
        EXPECT_EQ(nv2a_raster_parallel_flushes_for_test() > before, c.parallel) << c.w << "x" << c.h;
    }
    nv2a_raster_threads_reset_for_test();
}

TEST_F(RasterThreads, parallel_equals_serial)
{
    // Overlapping triangles with additive blending and a depth test, so any
    // change of order or a lost row shows in the pixels.
    std::vector<std::vector<uint32_t>> images;
    for (int32_t c : {1, 4, 16}) {
        nv2a_raster_threads_set_for_test(c);
        surface(64, 64);
        m(0x1D8C, 0xFFFFFF00);
        m(0x1D94, 0x01);
        m(0x030C, 1);
        m(0x0354, 0x203);
        m(0x035C, 1);
        m(0x0304, 1);
        m(0x0344, 0x302);
        m(0x0348, 1);
        m(0x0350, 0x8006);
        uint32_t seed = 12345;
        auto rnd = [&seed](float lo, float hi) {
            seed = seed * 1103515245u + 12345u;
            return lo + (hi - lo) * (float)((seed >> 8) & 0xFFFF) / 65535.0f;
        };
        for (int i = 0; i < 200; ++i) {
            const uint32_t colour = 0x40000000u | (seed & 0xFFFFFF);
            tri(vtx(rnd(-8, 72), rnd(-8, 72), rnd(0, 1), colour), vtx(rnd(-8, 72), rnd(-8, 72), rnd(0, 1), colour),
                vtx(rnd(-8, 72), rnd(-8, 72), rnd(0, 1), colour));
        }
        flush();
        std::vector<uint32_t> img(64 * 64);
        for (uint32_t i = 0; i < 64 * 64; ++i)
            img[i] = pixel(i % 64, i / 64);
        images.push_back(img);
        EXPECT_TRUE(guards_intact());
    }
    EXPECT_EQ(images[0], images[1]);
    EXPECT_EQ(images[0], images[2]);
    EXPECT_GT(count(0), 0u); // some background left, some drawn
    EXPECT_LT(count(0), 64u * 64u);
    nv2a_raster_threads_reset_for_test();
}
