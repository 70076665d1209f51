// The draw entry and the screen-space path: which batches go to the
// transform, the rejects (off-surface, tiny, NaN passing), anti-aliasing
// scale, texture fallbacks and the back-end hand-over.
#include <cmath>
#include <limits>

#include "runtime/gpu/gpu_services.h"
#include "tests/gpu/golden_scene.h"

class CpuDraw : public PlacedWindow {
protected:
    void SetUp() override
    {
        PlacedWindow::SetUp();
        fresh();
    }
    // Forgets all graphics state between the cases of one test.
    static void fresh(void)
    {
        gpu_setenv("RECOMP_PB_EXEC", "1");
        nv2a_pb_reset_for_test();
        nv2a_pgraph_reset_for_test();
        nv2a_clear_reset_for_test();
        nv2a_draw_reset_for_test();
        nv2a_raster_reset_for_test();
        nv2a_cpu_draw_reset_for_test();
        gpu_services = GpuServices{};
    }
    void TearDown() override
    {
        gpu_services = GpuServices{};
        nv2a_register_backend(nullptr);
        gpu_setenv("RECOMP_PB_EXEC", nullptr);
        gpu_setenv("RECOMP_NO_VSH", nullptr);
        nv2a_pb_reset_for_test();
        PlacedWindow::TearDown();
    }
    static uint32_t px(uint32_t x, uint32_t y) { return guest_ld32(GS_SURFACE + 4 * (y * GS_SIZE + x)); }
    static uint32_t drawn(void)
    {
        uint32_t n = 0;
        for (uint32_t i = 0; i < GS_SIZE * GS_SIZE; ++i)
            n += guest_ld32(GS_SURFACE + 4 * i) != 0xFF000000;
        return n;
    }
};

static std::vector<SceneVertex> quad(float x0, float y0, float x1, float y1, uint32_t c)
{
    return {{x0, y0, 0, 1, c, 0, 0}, {x1, y0, 0, 1, c, 1, 0}, {x1, y1, 0, 1, c, 1, 1}, {x0, y1, 0, 1, c, 0, 1}};
}

TEST_F(CpuDraw, screen_space_rejects)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    static const struct {
        const char* name;
        float x0, y0, x1, y1;
        bool rejected;
        uint32_t pixels; // 0: not checked (the guards of the raster tests cover writes)
    } cases[] = {
        {"7 x 7 is tiny", 1, 1, 8, 8, true, 0},
        {"8 x 1 draws", 1, 1, 9, 2, false, 8},
        {"right of the clip", 70, 0, 90, 20, true, 0},
        {"below the clip", 0, 70, 20, 90, true, 0},
        {"whole surface", 0, 0, 64, 64, false, 64 * 64},
        {"NaN corner passes the rejects", nan, 0, 64, 64, false, 0},
        {"huge corners pass the rejects", -1e30f, -1e30f, 1e30f, 1e30f, false, 0},
    };
    for (const auto& c : cases) {
        fresh();
        SceneBuilder b;
        b.surface_and_clear(0xFF000000);
        b.arrays();
        b.draw(8, quad(c.x0, c.y0, c.x1, c.y1, 0xFF112233));
        b.run();
        EXPECT_EQ(nv2a_cpu_draw_counters()->rejected, c.rejected ? 1u : 0u) << c.name;
        if (c.pixels)
            EXPECT_EQ(drawn(), c.pixels) << c.name;
    }
}

TEST_F(CpuDraw, primitives_short_batches_and_colour_source)
{
    SceneBuilder b;
    b.surface_and_clear(0xFF000000);
    b.arrays();
    // A fan takes vertex 0's colour for every triangle.
    b.draw(7, {{32, 32, 0, 1, 0xFFFF0000, 0, 0},
               {0, 0, 0, 1, 0xFF00FF00, 0, 0},
               {64, 0, 0, 1, 0xFF0000FF, 0, 0},
               {64, 64, 0, 1, 0xFF00FF00, 0, 0}});
    b.draw(5, {{0, 0, 0, 1, 0xFF00FF00, 0, 0}, {10, 0, 0, 1, 0xFF00FF00, 0, 0}}); // two indices: short
    b.run();
    EXPECT_EQ(px(32, 5), 0xFFFF0000u);
    EXPECT_EQ(px(60, 32), 0xFFFF0000u);
    EXPECT_EQ(px(5, 40), 0xFF000000u);
    EXPECT_EQ(nv2a_cpu_draw_counters()->short_batches, 1u);
    EXPECT_EQ(nv2a_cpu_draw_counters()->batches, 1u);
}

TEST_F(CpuDraw, anti_aliasing_doubles_positions)
{
    SceneBuilder b;
    b.surface_and_clear(0xFF000000);
    b.m1(0x0208, 0x08 | 0x100 | 0x2000 | 6u << 16 | 6u << 24); // 2 x 2
    b.m1(0x0200, 32u << 16);
    b.m1(0x0204, 32u << 16); // clip 64 x 64 after scaling
    b.arrays();
    b.draw(8, quad(0, 0, 16, 8, 0xFF445566));
    b.run();
    EXPECT_EQ(drawn(), 32u * 16u);
    EXPECT_EQ(px(31, 15), 0xFF445566u);
}

TEST_F(CpuDraw, texture_fallbacks)
{
    SceneBuilder b;
    b.surface_and_clear(0xFF000000);
    b.arrays();
    // An 8 x 8 texture whose last 48 texels lie past the window's end: those
    // fetches fail and the vertex colour stays.
    guest_st32(0x83FFFFC0, 0xFFABCDEF);
    b.m1(0x1B00, 0x83FFFFC0);
    b.m1(0x1B04, 0x06u << 8 | 1u << 16 | 3u << 20 | 3u << 24);
    b.draw(8, quad(0, 0, 64, 64, 0xFF0000FF));
    b.run();
    EXPECT_EQ(nv2a_cpu_draw_counters()->textured, 1u);
    EXPECT_EQ(px(2, 2), 0xFFABCDEFu);   // texel (0, 0)
    EXPECT_EQ(px(60, 60), 0xFF0000FFu); // texel (7, 7): vertex colour
}

TEST_F(CpuDraw, program_batches_transform_unless_switched_off)
{
    for (const char* no_vsh : {(const char*)nullptr, "1"}) {
        fresh();
        gpu_setenv("RECOMP_NO_VSH", no_vsh);
        SceneBuilder b;
        b.surface_and_clear(0xFF000000);
        b.arrays();
        // A program that moves every vertex 32 pixels right.
        vsh_constant(20, 32, 0, 0, 0);
        VshIns add;
        add.mac = 3;
        add.c.source = VSRC_CONST;
        add.constant = 20;
        add.out_mask = 0xF;
        b.program({add, gs_mov_out(3, 3, true)});
        b.draw(8, quad(0, 0, 16, 16, 0xFF00FF00));
        b.run();
        const bool transformed = no_vsh == nullptr;
        EXPECT_EQ(px(40, 8), transformed ? 0xFF00FF00u : 0xFF000000u);
        EXPECT_EQ(px(8, 8), transformed ? 0xFF000000u : 0xFF00FF00u);
    }
}

static std::vector<GpuVertex> g_backend_vertices;
static uint32_t backend_draw(const GpuTarget*, const GpuDrawBatch* batch)
{
    g_backend_vertices.assign(batch->vertices, batch->vertices + batch->count);
    return 0;
}

TEST_F(CpuDraw, back_end_gets_screen_triangles)
{
    static const GpuBackendOps ops = {nullptr, backend_draw, nullptr};
    nv2a_register_backend(&ops);
    g_backend_vertices.clear();
    SceneBuilder b;
    b.surface_and_clear(0xFF000000);
    b.arrays();
    b.draw(8, quad(0, 0, 64, 32, 0xFF123456));
    b.run();
    ASSERT_EQ(g_backend_vertices.size(), 6u);
    EXPECT_EQ(g_backend_vertices[2].x, 64.0f);
    EXPECT_EQ(g_backend_vertices[2].y, 32.0f);
    EXPECT_EQ(g_backend_vertices[0].colour, 0xFF123456u);
    EXPECT_EQ(px(10, 10), 0xFF000000u); // nothing drawn on the CPU
}

static std::vector<std::pair<guest_addr, uint32_t>> g_presented;
static void record_slot(guest_addr a, uint32_t pitch) { g_presented.push_back({a, pitch}); }

TEST_F(CpuDraw, flip_presents_the_surface_the_frame_chose)
{
    gpu_services.present_slot_fill = record_slot;
    g_presented.clear();
    static const guest_addr small = GS_SURFACE + 0x10000;
    auto small_surface = [](SceneBuilder& b) {
        b.m1(0x0200, 16u << 16);
        b.m1(0x0204, 16u << 16);
        b.m1(0x020C, 64);
        b.m1(0x0210, small);
    };
    SceneBuilder b;
    b.surface_and_clear(0xFF000000);
    b.arrays();
    b.draw(8, quad(0, 0, 64, 64, 0xFF0000FF)); // the 64 x 64 surface is drawn first
    small_surface(b);
    b.draw(8, quad(0, 0, 16, 16, 0xFF00FF00)); // a smaller one later: not presented
    b.m1(0x0130, 0);
    b.draw(8, quad(0, 0, 16, 16, 0xFF00FF00)); // first draw of the next frame
    b.m1(0x0130, 0);
    b.run();
    ASSERT_EQ(g_presented.size(), 2u);
    EXPECT_EQ(g_presented[0].first, (guest_addr)GS_SURFACE);
    EXPECT_EQ(g_presented[0].second, GS_SIZE * 4);
    EXPECT_EQ(g_presented[1].first, small);
    EXPECT_EQ(g_presented[1].second, 64u);
}
