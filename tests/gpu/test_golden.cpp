// Golden images: whole scenes on a 64 x 64 surface, built as push buffers and
// drawn by the CPU path, compared with stored images (run-length coded in
// golden_images.h). A failing scene writes its image beside the build as
// golden_<scene>.bmp and its run-length form as golden_<scene>.txt.
#include <cmath>
#include <cstdio>
#include <functional>

#include "runtime/gpu/gpu_services.h"
#include "tests/gpu/golden_images.h"
#include "tests/gpu/golden_scene.h"

static std::vector<uint32_t> gs_image(void)
{
    std::vector<uint32_t> img(GS_SIZE * GS_SIZE);
    for (uint32_t i = 0; i < img.size(); ++i)
        img[i] = guest_ld32(GS_SURFACE + 4 * i);
    return img;
}

static std::vector<uint32_t> gs_rle(const std::vector<uint32_t>& img)
{
    std::vector<uint32_t> out;
    for (size_t i = 0; i < img.size();) {
        size_t j = i;
        while (j < img.size() && img[j] == img[i])
            ++j;
        out.push_back((uint32_t)(j - i));
        out.push_back(img[i]);
        i = j;
    }
    return out;
}

static void gs_write_failure(const char* name, const std::vector<uint32_t>& img)
{
    const std::string bmp = std::string("golden_") + name + ".bmp";
    if (FILE* f = std::fopen(bmp.c_str(), "wb")) {
        uint8_t h[54] = {'B', 'M'};
        auto le32 = [&h](int at, uint32_t v) { std::memcpy(h + at, &v, 4); };
        le32(2, 54 + GS_SIZE * GS_SIZE * 4);
        le32(10, 54);
        le32(14, 40);
        le32(18, GS_SIZE);
        le32(22, (uint32_t) - (int32_t)GS_SIZE); // top row first
        h[26] = 1;
        h[28] = 32;
        std::fwrite(h, 1, sizeof h, f);
        std::fwrite(img.data(), 4, img.size(), f);
        std::fclose(f);
    }
    const std::string txt = std::string("golden_") + name + ".txt";
    if (FILE* f = std::fopen(txt.c_str(), "w")) {
        const std::vector<uint32_t> rle = gs_rle(img);
        std::fprintf(f, "static const uint32_t GOLDEN_%s[] = {", name);
        for (size_t i = 0; i < rle.size(); ++i)
            std::fprintf(f, "%s%u, 0x%08X", i == 0 ? "\n    " : i % 8 ? ", " : ",\n    ", rle[i], rle[i + 1]), ++i;
        std::fprintf(f, "\n};\n");
        std::fclose(f);
    }
}

class Golden : public PlacedWindow {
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
    }
    void TearDown() override
    {
        gpu_services = GpuServices{};
        gpu_setenv("RECOMP_PB_EXEC", nullptr);
        nv2a_pb_reset_for_test();
        PlacedWindow::TearDown();
    }
    // Draws the scene, compares with the stored image.
    void check(const char* name, const uint32_t* golden, size_t golden_words,
               const std::function<void(SceneBuilder&)>& scene)
    {
        SceneBuilder b;
        scene(b);
        StderrCapture quiet;
        b.run();
        const std::vector<uint32_t> img = gs_image();
        const std::vector<uint32_t> rle = gs_rle(img);
        const bool same = golden && rle == std::vector<uint32_t>(golden, golden + golden_words);
        if (!same)
            gs_write_failure(name, img);
        EXPECT_TRUE(same) << name << " differs from its stored image; see golden_" << name << ".bmp beside the build";
    }
    static uint32_t count(uint32_t value)
    {
        uint32_t n = 0;
        for (uint32_t v : gs_image())
            n += v == value;
        return n;
    }
};

#define GOLDEN(name) #name, GOLDEN_##name, sizeof GOLDEN_##name / sizeof GOLDEN_##name[0]

TEST_F(Golden, flat_quad)
{
    check(GOLDEN(flat_quad), gs_scene_flat_quad);
    // The shared diagonal is drawn by both triangles: the colour is flat, so
    // the quad covers exactly its 48 x 32 pixels.
    EXPECT_EQ(count(0xFF2040C0), 48u * 32u);
}

TEST_F(Golden, textured_modulated_triangle)
{
    check(GOLDEN(textured_modulated_triangle), gs_scene_textured_modulated_triangle);
    EXPECT_GT(count(0xFF808080), 100u); // white texels times grey
    EXPECT_GT(count(0xFF008000), 100u); // green texels times grey
}

TEST_F(Golden, alpha_blended_overlap)
{
    check(GOLDEN(alpha_blended_overlap), gs_scene_alpha_blended_overlap);
    // Red over black, blue over black and blue over red; the shared diagonals
    // of each quad are blended twice, so count away from them.
    const uint32_t overlap = guest_ld32(GS_SURFACE + 4 * (36 * GS_SIZE + 28));
    EXPECT_EQ(overlap & 0xFF, 0x80u);
    EXPECT_EQ((overlap >> 16) & 0xFF, 0x40u);
}

TEST_F(Golden, depth_tested_pair)
{
    check(GOLDEN(depth_tested_pair), gs_scene_depth_tested_pair);
    EXPECT_EQ(guest_ld32(GS_SURFACE + 4 * (20 * GS_SIZE + 20)), 0xFFFF0000u); // green hidden
    EXPECT_EQ(guest_ld32(GS_SURFACE + 4 * (60 * GS_SIZE + 60)), 0xFF000000u); // outside all
    EXPECT_EQ(guest_ld32(GS_SURFACE + 4 * (50 * GS_SIZE + 20)), 0xFF00FF00u); // green over the clear
    EXPECT_EQ(guest_ld32(GS_SURFACE + 4 * (8 * GS_SIZE + 32)), 0xFF0000FFu);  // blue in front
}

TEST_F(Golden, fog_through_the_combiners)
{
    check(GOLDEN(fog_through_the_combiners), [](SceneBuilder& b) {
        b.surface_and_clear(0xFF000000);
        b.arrays();
        b.program({gs_mov_out(0, 0), gs_mov_out(3, 3), gs_mov_out(0, 5, true)}); // fog coordinate = x
        b.m1(0x1E60, 0);                                                         // no general stage
        b.m1(0x0288, 0x13u << 24 | 0x04u << 16 | 0x03u << 8); // fog.a * diffuse + (1 - fog.a) * fog colour
        b.m1(0x028C, 0x14u << 8);                             // alpha: diffuse alpha
        b.m1(0x02A4, 1);
        b.m1(0x029C, 0x2601); // linear: L = p1 f + p0 - 1
        b.mf(0x09C0, 2.0f);
        b.mf(0x09C4, -1.0f / 64);
        b.m1(0x02A8, 0x0000FF); // red
        const uint32_t white = 0xFFFFFFFF;
        b.draw(8, {{0, 0, 0.5f, 1, white, 0, 0},
                   {64, 0, 0.5f, 1, white, 0, 0},
                   {64, 64, 0.5f, 1, white, 0, 0},
                   {0, 64, 0.5f, 1, white, 0, 0}});
    });
    // Left is clear of fog, right is nearly all fog colour.
    const uint32_t left = guest_ld32(GS_SURFACE + 4 * (32 * GS_SIZE + 0));
    const uint32_t right = guest_ld32(GS_SURFACE + 4 * (32 * GS_SIZE + 63));
    EXPECT_GT(left & 0xFF, 0xF0u);
    EXPECT_LT(right & 0xFF, 0x10u);
    EXPECT_EQ((right >> 16) & 0xFF, 0xFFu);
}

TEST_F(Golden, combiner_program)
{
    check(GOLDEN(combiner_program), [](SceneBuilder& b) {
        b.surface_and_clear(0xFF000000);
        b.arrays();
        b.checker_texture(0xFFFFFFFF, 0xFF0000FF);
        b.program({gs_mov_out(0, 0), gs_mov_out(3, 3), gs_mov_out(9, 9, true)});
        b.m1(0x1E70, 1);                                              // stage 0: 2D texture
        b.m1(0x0AC0, 0x08u << 24 | 0x01u << 16 | 0x04u << 8 | 0x02u); // tex0 * c0 + diffuse * c1
        b.m1(0x1E40, 0xC00);                                          // sum into spare 0
        b.m1(0x0A60, 0xFF808080);
        b.m1(0x0A80, 0xFF404000);
        b.m1(0x1E60, 1);
        const uint32_t c = 0xFF00FF00;
        b.draw(8, {{0, 0, 0.5f, 1, c, 0, 0},
                   {64, 0, 0.5f, 1, c, 1, 0},
                   {64, 64, 0.5f, 1, c, 1, 1},
                   {0, 64, 0.5f, 1, c, 0, 1}});
    });
    // A white texel: (0.5, 0.5 + 0.25, 0.5); a blue one: (0, 0.25, 0.5).
    EXPECT_EQ(count(0xFF80C080) + count(0xFF004080), 64u * 64u);
}

TEST_F(Golden, vertex_program_transform)
{
    check(GOLDEN(vertex_program_transform), [](SceneBuilder& b) {
        b.surface_and_clear(0xFF000000);
        b.arrays();
        // R1 = x * c10 + y * c11 + c13: a 30 degree turn about (32, 32).
        const float a = std::cos(0.5236f), s = std::sin(0.5236f);
        vsh_constant(10, a, s, 0, 0);
        vsh_constant(11, -s, a, 0, 0);
        vsh_constant(13, 32, 32, 0.5f, 1);
        VshIns mul;
        mul.mac = 2;
        mul.a.swizzle[0] = mul.a.swizzle[1] = mul.a.swizzle[2] = mul.a.swizzle[3] = 0;
        mul.b.source = VSRC_CONST;
        mul.constant = 10;
        mul.mac_mask = 0xF;
        mul.temp = 1;
        VshIns mad = mul;
        mad.mac = 4;
        mad.a.swizzle[0] = mad.a.swizzle[1] = mad.a.swizzle[2] = mad.a.swizzle[3] = 1;
        mad.constant = 11;
        mad.c.source = VSRC_TEMP;
        mad.c.temp = 1;
        VshIns add;
        add.mac = 3;
        add.a.source = VSRC_TEMP;
        add.a.temp = 1;
        add.c.source = VSRC_CONST; // the NV2A adds A and C
        add.constant = 13;
        add.out_mask = 0xF;
        add.out_address = 0;
        b.program({mul, mad, add, gs_mov_out(3, 3, true)});
        const uint32_t c = 0xFFFFC000;
        b.draw(
            8,
            {{-20, -12, 0, 1, c, 0, 0}, {20, -12, 0, 1, c, 0, 0}, {20, 12, 0, 1, c, 0, 0}, {-20, 12, 0, 1, c, 0, 0}});
    });
    // Turned: the unturned rectangle's corner (12, 20) stays empty, the centre is drawn.
    EXPECT_EQ(guest_ld32(GS_SURFACE + 4 * (21 * GS_SIZE + 13)), 0xFF000000u);
    EXPECT_EQ(guest_ld32(GS_SURFACE + 4 * (32 * GS_SIZE + 32)), 0xFFFFC000u);
    EXPECT_GT(count(0xFFFFC000), 40u * 24u - 40u);
}

TEST_F(Golden, screen_space_textured)
{
    check(GOLDEN(screen_space_textured), [](SceneBuilder& b) {
        b.surface_and_clear(0xFF000000);
        b.arrays();
        b.checker_texture(0xFFFFFFFF, 0xFFFF0000);
        const uint32_t c = 0xFF0000FF;
        b.draw(8, {{0, 0, 0, 1, c, 0, 0}, {64, 0, 0, 1, c, 1, 0}, {64, 64, 0, 1, c, 1, 1}, {0, 64, 0, 1, c, 0, 1}});
        // A 7 x 7 batch is rejected as tiny.
        b.draw(5, {{1, 1, 0, 1, c, 0, 0}, {8, 1, 0, 1, c, 0, 0}, {1, 8, 0, 1, c, 0, 0}});
    });
    // Point-sampled 8 x 8 checker magnified 8 times, no modulation.
    EXPECT_EQ(count(0xFFFFFFFF) + count(0xFFFF0000), 64u * 64u);
    EXPECT_EQ(count(0xFFFFFFFF), 32u * 64u);
    EXPECT_EQ(nv2a_cpu_draw_counters()->rejected, 1u);
}

TEST_F(Golden, gpu_report_after_a_scene)
{
    SceneBuilder b;
    b.surface_and_clear(0xFF000000);
    b.arrays();
    const uint32_t c = 0xFF2040C0;
    b.draw(8, {{8, 8, 0, 1, c, 0, 0}, {56, 8, 0, 1, c, 0, 0}, {56, 40, 0, 1, c, 0, 0}, {8, 40, 0, 1, c, 0, 0}});
    StderrCapture err;
    b.run();
    err.take();
    nv2a_gpu_report();
    const std::string log = err.take();
    for (const char* line :
         {"[GPU] surface 0x80200000 pitch 256 clip 64x64+0+0 clears 1", "[GPU] brightest pixel written 0xFF2040C0",
          "[GPU] 1536 pixels written",
          "[GPU] rasterised 2 triangles; 0 batches skipped as not screen-space, 0 triangles fully off-surface",
          "[GPU] batches: 0 textured, 0 with no texcoords, 1 with texcoords but no usable stage"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}
