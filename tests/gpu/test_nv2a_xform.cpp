// The primitive-to-triangle split, the clipper (w and near plane), the
// fixed-function transform and lighting, and the vertex-program transform
// with its w fix-up, seen through a recording back end.
#include <cmath>

#include "tests/gpu/draw_test_util.h"
#include "tests/gpu/vsh_builder.h"

static void record_triangle(uint32_t a, uint32_t b, uint32_t c, uint32_t first, void* ctx)
{
    static_cast<std::vector<uint32_t>*>(ctx)->insert(static_cast<std::vector<uint32_t>*>(ctx)->end(), {a, b, c, first});
}

TEST(PrimitiveSplit, table)
{
    static const struct {
        uint32_t primitive, n;
        std::vector<uint32_t> want; // a, b, c, colour index per triangle
    } rows[] = {
        {5, 7, {0, 1, 2, 0, 3, 4, 5, 3}},
        {6, 5, {0, 1, 2, 0, 1, 2, 3, 1, 2, 3, 4, 2}},
        {8, 9, {0, 1, 2, 0, 0, 2, 3, 0, 4, 5, 6, 4, 4, 6, 7, 4}},
        {9, 6, {0, 1, 3, 0, 0, 3, 2, 0, 2, 3, 5, 2, 2, 5, 4, 2}},
        {7, 5, {0, 1, 2, 0, 0, 2, 3, 0, 0, 3, 4, 0}},
        {10, 4, {0, 1, 2, 0, 0, 2, 3, 0}},
        {1, 6, {}},
        {4, 6, {}},
        {5, 2, {}},
    };
    for (const auto& r : rows) {
        std::vector<uint32_t> got;
        const uint32_t n = nv2a_primitive_triangles(r.primitive, r.n, record_triangle, &got);
        EXPECT_EQ(got, r.want) << "primitive " << r.primitive;
        EXPECT_EQ(n * 4, got.size());
    }
}

static TransformedVertex tv(float x, float y, float z, float w)
{
    TransformedVertex v{};
    v.pos[0] = x;
    v.pos[1] = y;
    v.pos[2] = z;
    v.pos[3] = w;
    v.diffuse[0] = x; // an attribute that follows the interpolation
    return v;
}

struct Clipped {
    std::vector<TransformedVertex> v;
    std::vector<const TransformedVertex*> ptrs;
};

static void record_clipped(const TransformedVertex* a, const TransformedVertex* b, const TransformedVertex* c,
                           void* ctx)
{
    auto* out = static_cast<Clipped*>(ctx);
    for (const TransformedVertex* p : {a, b, c}) {
        out->v.push_back(*p);
        out->ptrs.push_back(p);
    }
}

class Clip : public ::testing::Test {
protected:
    void SetUp() override
    {
        nv2a_xform_reset_for_test();
        *nv2a_draw_counters() = Nv2aDrawCounters{};
    }
    void TearDown() override { gpu_setenv("RECOMP_CLIP_NEAR_Z", nullptr); }
    static Clipped clip(const TransformedVertex& a, const TransformedVertex& b, const TransformedVertex& c)
    {
        Clipped out;
        nv2a_clip_triangle_to(&a, &b, &c, record_clipped, &out);
        return out;
    }
};

TEST_F(Clip, inside_passes_the_originals)
{
    const TransformedVertex a = tv(0, 0, 0.5f, 1), b = tv(10, 0, 0.5f, 2), c = tv(0, 10, 0.5f, 1);
    const Clipped r = clip(a, b, c);
    ASSERT_EQ(r.ptrs.size(), 3u);
    EXPECT_EQ(r.ptrs[0], &a);
    EXPECT_EQ(r.ptrs[2], &c);
}

TEST_F(Clip, one_vertex_behind_the_eye_makes_a_quadrilateral)
{
    // Positions are divided by w: homogeneous (10, 0) at w 2 etc.
    const TransformedVertex a = tv(5, 0, 0.5f, 2), b = tv(0, 5, 0.5f, 2), c = tv(3, 3, -0.5f, -1);
    const Clipped r = clip(a, b, c);
    ASSERT_EQ(r.v.size(), 6u);
    int new_vertices = 0;
    for (const TransformedVertex& v : r.v)
        if (v.pos[3] == 0.001f)
            ++new_vertices;
    EXPECT_EQ(new_vertices, 3); // two new vertices, one shared by both triangles
    for (const TransformedVertex& v : r.v)
        EXPECT_GT(v.pos[3], 0.0f);
    // b -> c at t = (2 - 0.001) / 3: X = 0 + (-3 - 0) t, divided by w 0.001.
    const float t = (2.0f - 0.001f) / 3.0f;
    EXPECT_NEAR(r.v[2].pos[0] * 0.001f, -3.0f * t, 1e-3);
    EXPECT_NEAR(r.v[2].diffuse[0], 3.0f * t, 1e-5);
}

TEST_F(Clip, near_plane_on_and_off)
{
    const TransformedVertex a = tv(0, 0, 0.5f, 1), b = tv(10, 0, 0.5f, 1), c = tv(0, 10, -0.5f, 1);
    const Clipped on = clip(a, b, c);
    ASSERT_EQ(on.v.size(), 6u);
    for (const TransformedVertex& v : on.v)
        EXPECT_GE(v.pos[2], -1e-6f);
    gpu_setenv("RECOMP_CLIP_NEAR_Z", "0");
    nv2a_xform_reset_for_test();
    const Clipped off = clip(a, b, c);
    ASSERT_EQ(off.ptrs.size(), 3u);
    EXPECT_EQ(off.ptrs[2], &c);
}

TEST_F(Clip, dropped_triangles)
{
    const TransformedVertex ok = tv(0, 0, 0.5f, 1);
    // NaN or infinite plane distances drop the triangle; a NaN x or y does
    // not enter them and is left to the set-up.
    EXPECT_TRUE(clip(ok, tv(0, 0, NAN, 1), tv(0, 1, 0.5f, 1)).v.empty());
    EXPECT_TRUE(clip(ok, tv(1, 0, 0.5f, INFINITY), tv(0, 1, 0.5f, 1)).v.empty());
    EXPECT_TRUE(clip(ok, tv(1, 0, 1e30f, 1e30f), tv(0, 1, 0.5f, 1)).v.empty()); // z w overflows
    EXPECT_EQ(clip(ok, tv(NAN, 0, 0.5f, 1), tv(0, 1, 0.5f, 1)).v.size(), 3u);
    EXPECT_EQ(nv2a_draw_counters()->behind_eye, 0u);
    EXPECT_TRUE(clip(tv(0, 0, 0.5f, -1), tv(1, 0, 0.5f, -2), tv(0, 1, 0.5f, -0.0f)).v.empty());
    EXPECT_EQ(nv2a_draw_counters()->behind_eye, 1u);
}

class Xform : public DrawPath {
protected:
    void draw(uint32_t primitive, uint32_t n)
    {
        m(0x17FC, primitive);
        m(0x1810, (n - 1) << 24);
        m(0x17FC, 0);
    }
    void positions(std::initializer_list<std::array<float, 4>> p)
    {
        uint32_t i = 0;
        for (const auto& v : p)
            guest_write(DRAW_VERTS + 16 * i++, v.data(), 16);
        attr(0, DRAW_VERTS, 2, 4, 16);
    }
};

TEST_F(Xform, fixed_function_composite_viewport_and_aa)
{
    identity_composite();
    mf(0x0680 + 4 * 0, 2.0f);  // x scale 2
    mf(0x0680 + 4 * 15, 2.0f); // w' = 2w
    mf(0x0A20, 8.0f);          // viewport offset x (constant 59)
    mf(0x0A24, 4.0f);
    m(0x0208, 0x1005); // two samples across: x factor 2
    m(0x0200, 32u << 16);
    positions({{{4, 2, 1, 1}}, {{8, 2, 1, 1}}, {{4, 6, 1, 1}}});
    draw(5, 3);
    ASSERT_EQ(captured_batches().size(), 1u);
    const auto& v = captured_batches()[0].vertices;
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v[0].x, (8.0f / 2 + 8) * 2); // (M.v / w' + c59.x) x factor
    EXPECT_EQ(v[0].y, 2.0f / 2 + 4);
    EXPECT_EQ(v[0].z, 0.5f);
    EXPECT_EQ(v[0].rhw, 0.5f);
    EXPECT_EQ(v[0].colour, 0xFFFFFFFFu); // no colour: white
    EXPECT_EQ(captured_batches()[0].target.x_factor, 2u);
}

TEST_F(Xform, tiny_w_abandons_the_batch)
{
    identity_composite();
    positions({{{0, 0, 0, 1}}, {{1, 0, 0, 1}}, {{0, 1, 0, 1e-7f}}});
    draw(5, 3);
    EXPECT_EQ(nv2a_draw_counters()->xff, 1u);
    EXPECT_TRUE(captured_batches().empty());
}

// Lighting: scene ambient plus the enabled lights, with the material
// sources from the colour-material word.
TEST_F(Xform, lighting)
{
    identity_composite();
    positions({{{0, 0, 0, 1}}, {{10, 0, 0, 1}}, {{0, 10, 0, 1}}});
    const float normal[3] = {0, 0, 1};
    for (int i = 0; i < 3; ++i)
        guest_write(DRAW_VERTS + 0x100 + 12 * i, normal, 12);
    attr(2, DRAW_VERTS + 0x100, 2, 3, 12);
    for (uint32_t i = 0; i < 12; ++i) // model-view identity
        mf(0x0480 + 4 * i, i % 5 == 0 ? 1.0f : 0.0f);
    m(0x0314, 1);
    mf(0x0A10, 0.25f);
    mf(0x0A14, 1.5f); // clamped to 1
    mf(0x0A18, 0.0f);
    mf(0x03B4, 0.5f); // material alpha
    float out[4];
    ASSERT_EQ(nv2a_ffp_light(0, out), 1);
    EXPECT_EQ(out[0], 0.25f);
    EXPECT_EQ(out[1], 1.0f);
    EXPECT_EQ(out[2], 0.0f);
    EXPECT_EQ(out[3], 0.5f);
    mf(0x0A10, 0.0f);
    mf(0x0A14, 0.0f);
    // Light 0: local at (0, 0, 10) from vertex 0, diffuse (1, 0.5, 0).
    m(0x03BC, 2);
    mf(0x1000 + 0x5C, 0.0f);
    mf(0x1000 + 0x60, 0.0f);
    mf(0x1000 + 0x64, 10.0f);
    mf(0x1000 + 0x0C, 1.0f);
    mf(0x1000 + 0x10, 0.5f);
    mf(0x1000 + 0x68, 0.5f); // attenuation 1 / (0.5 + 0.05 d) = 1 at d 10
    mf(0x1000 + 0x6C, 0.05f);
    mf(0x1000 + 0x24, 5.0f); // range 5: out of reach
    ASSERT_EQ(nv2a_ffp_light(0, out), 1);
    EXPECT_EQ(out[0], 0.0f);
    mf(0x1000 + 0x24, 0.0f); // range 0: no limit
    ASSERT_EQ(nv2a_ffp_light(0, out), 1);
    EXPECT_FLOAT_EQ(out[0], 1.0f);
    EXPECT_FLOAT_EQ(out[1], 0.5f);
    m(0x0314, 0);
    EXPECT_EQ(nv2a_ffp_light(0, out), 0);
}

TEST_F(Xform, vertex_program_w_fix_up)
{
    VshIns pos;
    pos.mac = 1;
    pos.out_mask = 0xF;
    pos.final = 1;
    vsh_load({pos});
    m(0x1E94, 2);
    static const struct {
        float w;
        size_t vertices;
    } rows[] = {
        {0.0f, 3},  // +0.0 becomes 1.0
        {-0.0f, 0}, // -0.0 stays: behind the w plane, clipped to nothing visible
        {NAN, 0},   // a NaN w drops the triangle
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.w);
        captured_batches().clear();
        positions({{{0, 0, 0.5f, 1}}, {{20, 0, 0.5f, 1}}, {{0, 20, 0.5f, r.w}}});
        draw(5, 3);
        const size_t got = captured_batches().empty() ? 0 : captured_batches()[0].vertices.size();
        EXPECT_EQ(got, r.vertices);
        if (got)
            EXPECT_EQ(captured_batches()[0].vertices[2].rhw, 1.0f);
    }
    // A program without FINAL fails the batch.
    pos.final = 0;
    vsh_load({pos});
    captured_batches().clear();
    draw(5, 3);
    EXPECT_TRUE(captured_batches().empty());
    EXPECT_EQ(nv2a_draw_counters()->xff, 1u);
}

// Title positions that are NaN, infinite or huge, through both transforms:
// nothing crashes and nothing with a non-finite w reaches the back end.
TEST_F(Xform, hostile_positions)
{
    static const float wild[] = {NAN, INFINITY, -INFINITY, 1e30f, -1e30f, 3e38f};
    for (int program = 0; program < 2; ++program) {
        if (program) {
            VshIns pos;
            pos.mac = 1;
            pos.out_mask = 0xF;
            pos.final = 1;
            vsh_load({pos});
            m(0x1E94, 2);
        } else {
            identity_composite();
            m(0x1E94, 0);
        }
        for (float v : wild)
            for (int component = 0; component < 4; ++component) {
                SCOPED_TRACE(testing::Message()
                             << "program " << program << " value " << v << " component " << component);
                captured_batches().clear();
                std::array<float, 4> bad = {{5, 30, 0.5f, 1}};
                bad[component] = v;
                positions({{{0, 0, 0.5f, 1}}, {{40, 0, 0.5f, 1}}, bad});
                draw(5, 3);
                for (const CapturedBatch& b : captured_batches())
                    for (const GpuVertex& gv : b.vertices)
                        EXPECT_TRUE(std::isfinite(gv.rhw));
            }
    }
}
