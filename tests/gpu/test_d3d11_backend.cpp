// The Direct3D 11 back end: start and fall-back, value maps, clear and draw
// rules, read-back into guest memory and the render scale.
#include "tests/gpu/d3d11_test_util.h"

namespace {

// ---- Value maps (no device).

TEST(D3d11Maps, CompareStencilBlendAndSampler)
{
    struct Row {
        uint32_t nv2a;
        D3D11_COMPARISON_FUNC cmp;
    };
    const Row cmp[] = {
        {0x200, D3D11_COMPARISON_NEVER},         {0x201, D3D11_COMPARISON_LESS},    {0x202, D3D11_COMPARISON_EQUAL},
        {0x203, D3D11_COMPARISON_LESS_EQUAL},    {0x204, D3D11_COMPARISON_GREATER}, {0x205, D3D11_COMPARISON_NOT_EQUAL},
        {0x206, D3D11_COMPARISON_GREATER_EQUAL}, {0x207, D3D11_COMPARISON_ALWAYS},  {0x1234, D3D11_COMPARISON_ALWAYS}};
    for (const Row& r : cmp)
        EXPECT_EQ(gpu_compare_func(r.nv2a), r.cmp) << std::hex << r.nv2a;
    const std::pair<uint32_t, D3D11_STENCIL_OP> ops[] = {
        {0, D3D11_STENCIL_OP_ZERO},          {0x1E00, D3D11_STENCIL_OP_KEEP},     {0x1E01, D3D11_STENCIL_OP_REPLACE},
        {0x1E02, D3D11_STENCIL_OP_INCR_SAT}, {0x1E03, D3D11_STENCIL_OP_DECR_SAT}, {0x150A, D3D11_STENCIL_OP_INVERT},
        {0x8507, D3D11_STENCIL_OP_INCR},     {0x8508, D3D11_STENCIL_OP_DECR},     {7, D3D11_STENCIL_OP_KEEP}};
    for (const auto& o : ops)
        EXPECT_EQ(gpu_stencil_op(o.first), o.second) << std::hex << o.first;
    struct Factor {
        uint32_t nv2a;
        D3D11_BLEND colour, alpha;
    };
    const Factor factors[] = {
        {0, D3D11_BLEND_ZERO, D3D11_BLEND_ZERO},
        {1, D3D11_BLEND_ONE, D3D11_BLEND_ONE},
        {0x300, D3D11_BLEND_SRC_COLOR, D3D11_BLEND_SRC_ALPHA},
        {0x301, D3D11_BLEND_INV_SRC_COLOR, D3D11_BLEND_INV_SRC_ALPHA},
        {0x302, D3D11_BLEND_SRC_ALPHA, D3D11_BLEND_SRC_ALPHA},
        {0x303, D3D11_BLEND_INV_SRC_ALPHA, D3D11_BLEND_INV_SRC_ALPHA},
        {0x304, D3D11_BLEND_DEST_ALPHA, D3D11_BLEND_DEST_ALPHA},
        {0x305, D3D11_BLEND_INV_DEST_ALPHA, D3D11_BLEND_INV_DEST_ALPHA},
        {0x306, D3D11_BLEND_DEST_COLOR, D3D11_BLEND_DEST_ALPHA},
        {0x307, D3D11_BLEND_INV_DEST_COLOR, D3D11_BLEND_INV_DEST_ALPHA},
        {0x308, D3D11_BLEND_SRC_ALPHA_SAT, D3D11_BLEND_SRC_ALPHA_SAT},
        {0x8001, D3D11_BLEND_BLEND_FACTOR, D3D11_BLEND_BLEND_FACTOR},
        {0x8003, D3D11_BLEND_BLEND_FACTOR, D3D11_BLEND_BLEND_FACTOR},
        {0x8002, D3D11_BLEND_INV_BLEND_FACTOR, D3D11_BLEND_INV_BLEND_FACTOR},
        {0x8004, D3D11_BLEND_INV_BLEND_FACTOR, D3D11_BLEND_INV_BLEND_FACTOR},
        {0x999, D3D11_BLEND_ONE, D3D11_BLEND_ONE},
    };
    for (const Factor& f : factors) {
        EXPECT_EQ(gpu_blend_colour_factor(f.nv2a), f.colour) << std::hex << f.nv2a;
        EXPECT_EQ(gpu_blend_alpha_factor(f.nv2a), f.alpha) << std::hex << f.nv2a;
    }
    const std::pair<uint32_t, D3D11_BLEND_OP> eqs[] = {{0x8006, D3D11_BLEND_OP_ADD},
                                                       {0x8007, D3D11_BLEND_OP_MIN},
                                                       {0x8008, D3D11_BLEND_OP_MAX},
                                                       {0x800A, D3D11_BLEND_OP_SUBTRACT},
                                                       {0x800B, D3D11_BLEND_OP_REV_SUBTRACT}};
    for (const auto& e : eqs)
        EXPECT_EQ(gpu_blend_op(e.first), e.second) << std::hex << e.first;
    const std::pair<uint32_t, D3D11_FILTER> filters[] = {{0x01010000, D3D11_FILTER_MIN_MAG_MIP_POINT},
                                                         {0x02010000, D3D11_FILTER_MIN_POINT_MAG_MIP_LINEAR},
                                                         {0x01020000, D3D11_FILTER_MIN_LINEAR_MAG_POINT_MIP_LINEAR},
                                                         {0x02020000, D3D11_FILTER_MIN_MAG_LINEAR_MIP_POINT},
                                                         {0, D3D11_FILTER_MIN_MAG_LINEAR_MIP_POINT}};
    for (const auto& f : filters)
        EXPECT_EQ(gpu_filter(f.first), f.second) << std::hex << f.first;
    const std::pair<uint32_t, D3D11_TEXTURE_ADDRESS_MODE> modes[] = {
        {1, D3D11_TEXTURE_ADDRESS_WRAP},   {2, D3D11_TEXTURE_ADDRESS_MIRROR}, {3, D3D11_TEXTURE_ADDRESS_CLAMP},
        {4, D3D11_TEXTURE_ADDRESS_BORDER}, {5, D3D11_TEXTURE_ADDRESS_CLAMP},  {0, D3D11_TEXTURE_ADDRESS_WRAP}};
    for (const auto& m : modes)
        EXPECT_EQ(gpu_address_mode(m.first), m.second) << m.first;
}

TEST(D3d11Maps, BlendAndDepthDescriptions)
{
    GpuRenderState s = {};
    s.blend_enable = 1;
    s.blend_src = 0x302;
    s.blend_dst = 0x303;
    s.colour_mask = 0x01000100; // alpha and green only
    s.depth_test_enable = 1;
    s.depth_mask = 1;
    s.depth_func = 0x201;
    s.stencil_enable = 1;
    s.stencil_func_mask = 0x1F0;
    const D3D11_BLEND_DESC b = gpu_blend_desc(&s);
    EXPECT_TRUE(b.RenderTarget[0].BlendEnable);
    EXPECT_EQ(b.RenderTarget[0].RenderTargetWriteMask, D3D11_COLOR_WRITE_ENABLE_ALPHA | D3D11_COLOR_WRITE_ENABLE_GREEN);
    D3D11_DEPTH_STENCIL_DESC d = gpu_depth_desc(&s, 1, 0);
    EXPECT_TRUE(d.DepthEnable);
    EXPECT_EQ(d.DepthWriteMask, D3D11_DEPTH_WRITE_MASK_ALL);
    EXPECT_EQ(d.DepthFunc, D3D11_COMPARISON_LESS);
    EXPECT_EQ(d.StencilReadMask, 0xF0); // the low byte
    // No depth buffer: neither test is on. Source-alpha blending with the
    // switch: no depth writes.
    d = gpu_depth_desc(&s, 0, 0);
    EXPECT_FALSE(d.DepthEnable);
    EXPECT_FALSE(d.StencilEnable);
    EXPECT_EQ(gpu_depth_desc(&s, 1, 1).DepthWriteMask, D3D11_DEPTH_WRITE_MASK_ZERO);
}

// ---- Start and fall-back.

using D3d11Start = D3d11Test;

TEST_F(D3d11Start, SwitchDecidesWhetherTheBackEndRegisters)
{
    struct Case {
        const char* value;
        bool registered;
    };
    const Case cases[] = {{"0", false}, {"00", false}, {"1", true}, {"", true}, {nullptr, true}};
    for (const Case& c : cases) {
        gpu_d3d11_reset();
        env("RECOMP_GPU", c.value);
        StderrCapture err;
        gpu_backend_init();
        const std::string log = err.take();
        EXPECT_EQ(nv2a_backend() != nullptr, c.registered) << (c.value ? c.value : "unset") << "\n" << log;
        if (c.registered)
            EXPECT_NE(log.find("[GPUBE] D3D11 NV2A back end registered"), std::string::npos) << log;
        else
            EXPECT_NE(log.find("[GPUBE] disabled (RECOMP_GPU=0): CPU rasteriser"), std::string::npos) << log;
    }
}

TEST_F(D3d11Start, DeviceOrShaderFailureFallsBackToTheCpu)
{
    struct Case {
        int stage;
        const char* first_line;
    };
    const Case cases[] = {{1, "[GPUBE] D3D11CreateDevice failed 0x887A0004"}, {2, "[GPUBE] vs: "}};
    for (const Case& c : cases) {
        gpu_d3d11_reset();
        gpu_d3d11_force_failure(c.stage);
        StderrCapture err;
        gpu_backend_init();
        const std::string log = err.take();
        EXPECT_EQ(nv2a_backend(), nullptr);
        const size_t first = log.find(c.first_line), failed = log.find("[GPUBE] init failed\n"),
                     cpu = log.find("[GPUBE] D3D11 init failed, using CPU rasteriser\n");
        EXPECT_NE(first, std::string::npos) << log;
        EXPECT_TRUE(first < failed && failed < cpu && cpu != std::string::npos) << log;
        // The compiler's message reaches the line.
        if (c.stage == 2)
            EXPECT_NE(log.find("missing"), std::string::npos) << log;
        // Never retried; clears, draws and frame ends do nothing.
        EXPECT_EQ(gpu_backend_ensure_init(), 0);
        gpu_frame_end(nullptr);
        EXPECT_EQ(gpu_frame_count(), 0u);
    }
}

// ---- Clear, draw and read-back.

TEST_F(D3d11Test, FrameReachesGuestMemoryOneFlipLate)
{
    start();
    const GpuTarget t = target();
    const GpuRenderState s = opaque();
    gpu_clear(&t, &s, 0xF0, 0xFF102030, 0);
    draw(t, quad(0xFF4080C0, 8), s); // upper-left triangle pair: an 8 x 8 square
    gpu_frame_end(nullptr);
    EXPECT_EQ(px(0, 0), 0xEEEEEEEEu) << "nothing before the second frame end";
    gpu_frame_end(nullptr);
    EXPECT_EQ(count(0xFF4080C0), 64u);
    EXPECT_EQ(count(0xFF102030), 256u - 64u);
    EXPECT_EQ(px(7, 7), 0xFF4080C0u);
    EXPECT_EQ(px(8, 8), 0xFF102030u);
    EXPECT_EQ(gpu_frame_count(), 2u);
}

TEST_F(D3d11Test, SynchronousReadBackAtTheFlip)
{
    env("RECOMP_GPU_SYNC_RB", "1");
    start();
    const GpuTarget t = target();
    const GpuRenderState s = opaque();
    gpu_clear(&t, &s, 0xF0, 0xFF102030, 0);
    gpu_frame_end(nullptr);
    EXPECT_EQ(count(0xFF102030), 256u);
}

// Clear flags 0x10 (red only) clear all four channels; flags 1 without a
// depth buffer only count.
TEST_F(D3d11Test, ClearRows)
{
    start();
    const GpuTarget t = target();
    GpuRenderState s = opaque();
    gpu_clear(&t, &s, 0x10, 0x80402010, 0);
    gpu_clear(&t, &s, 0x01, 0, 0);
    EXPECT_EQ(gpu_d3d.clears, 2u);
    flip2();
    EXPECT_EQ(count(0x80402010), 256u);
}

TEST_F(D3d11Test, DrawRows)
{
    start();
    const GpuTarget t = target();
    const GpuRenderState s = opaque();
    struct Case {
        const char* name;
        std::vector<GpuVertex> v;
        uint32_t triangles, culled;
    };
    const uint32_t c = 0xFF00FF00;
    const GpuVertex a = {0, 0, 0, 1, c, 0, 0}, b = {16, 0, 0, 1, c, 0, 0}, d = {0, 16, 0, 1, c, 0, 0};
    GpuVertex zero_rhw = d;
    zero_rhw.rhw = 0;
    const Case cases[] = {
        {"5 vertices: one triangle", {a, b, d, a, b}, 1, 0},
        {"2 vertices: nothing", {a, b}, 0, 0},
        {"rhw 0: dropped, not culled", {a, b, zero_rhw}, 0, 0},
        {"zero area", {a, a, b}, 0, 0},
    };
    for (const Case& k : cases) {
        const uint32_t tri0 = gpu_d3d.triangles, culled0 = gpu_d3d.culled, used0 = gpu_d3d.vb_used;
        draw(t, k.v, s);
        EXPECT_EQ(gpu_d3d.triangles - tri0, k.triangles) << k.name;
        EXPECT_EQ(gpu_d3d.culled - culled0, k.culled) << k.name;
        EXPECT_EQ(gpu_d3d.vb_used - used0, k.triangles * 3 * 28) << k.name;
    }
}

// Cull face 0x405 with front face 0x900 keeps triangles of positive doubled
// area (y down); 0x404 the others; 0x408 none; the switch turns culling off.
TEST(D3d11Cull, FacesByDoubledArea)
{
    const GpuVertex p[3] = {{0, 0, 0, 1, 0, 0, 0}, {16, 0, 0, 1, 0, 0, 0}, {0, 16, 0, 1, 0, 0, 0}}; // area > 0
    const GpuVertex n[3] = {p[0], p[2], p[1]};
    struct Case {
        uint32_t face, front;
        int cull_on;
        uint32_t kept_pos, kept_neg;
    };
    const Case cases[] = {{0x405, 0x900, 1, 3, 0}, {0x404, 0x900, 1, 0, 3}, {0x405, 0x901, 1, 0, 3},
                          {0x408, 0x900, 1, 0, 0}, {0x999, 0x900, 1, 3, 3}, {0x408, 0x900, 0, 3, 3}};
    for (const Case& c : cases) {
        GpuRenderState s = {};
        s.cull_enable = 1;
        s.cull_face = c.face;
        s.front_face = c.front;
        GpuVertex out[3];
        uint32_t culled = 0;
        GpuDrawBatch b = {p, 3, nullptr, &s};
        EXPECT_EQ(gpu_cull_copy(&b, out, c.cull_on, &culled), c.kept_pos) << std::hex << c.face << " " << c.front;
        b.vertices = n;
        EXPECT_EQ(gpu_cull_copy(&b, out, c.cull_on, &culled), c.kept_neg) << std::hex << c.face << " " << c.front;
        EXPECT_EQ(culled, 2u - (c.kept_pos + c.kept_neg) / 3);
    }
}

// Alpha function 0x203 (less or equal) at reference 128: alpha 128 is kept
// (128 < 128.5), alpha 129 discarded.
TEST_F(D3d11Test, AlphaTestAtTheReference)
{
    start();
    const GpuTarget t = target();
    GpuRenderState s = opaque();
    s.alpha_test_enable = 1;
    s.alpha_func = 0x203;
    s.alpha_ref = 0x180; // low byte used
    gpu_clear(&t, &s, 0xF0, 0, 0);
    std::vector<GpuVertex> v = quad(0x80FF0000, 16);
    for (int i = 3; i < 6; ++i)
        v[i].colour = 0x8100FF00;
    draw(t, v, s);
    flip2();
    EXPECT_GT(count(0x80FF0000), 100u);
    EXPECT_EQ(count(0x8100FF00), 0u);
}

TEST_F(D3d11Test, SixteenBitSurfacesAndBadPitches)
{
    start();
    GpuRenderState s = opaque();
    struct Case {
        const char* name;
        GpuTarget t;
        bool written;
    };
    const Case cases[] = {
        {"R5G6B5", {D3T_SURFACE, 16, 16, 32, 2, 1, 1}, true},
        {"pitch below width x bytes", {D3T_SURFACE, 16, 16, 30, 2, 1, 1}, false},
        // The last row would run past the end of the contiguous window.
        {"footprint past the window", {0x83FFFE00, 16, 16, 32, 2, 1, 1}, false},
    };
    for (const Case& c : cases) {
        guest_fill(D3T_SURFACE, 0xEE, 1024);
        gpu_clear(&c.t, &s, 0xF0, 0xFF8844CC, 0); // low bits of each channel dropped
        flip2();
        const uint16_t want = (0x88 >> 3) << 11 | (0x44 >> 2) << 5 | (0xCC >> 3);
        EXPECT_EQ(guest_ld16(D3T_SURFACE + 2 * 17), c.written ? want : 0xEEEE) << c.name;
    }
}

// A swizzled colour surface (type 2) keeps Morton order in guest memory.
TEST_F(D3d11Test, SwizzledSurfaceReadBackKeepsItsOrder)
{
    nv2a_pgraph()->surface_format = 0x08 | 0x200 | 4u << 16 | 4u << 24;
    start();
    const GpuTarget t = target();
    GpuRenderState s = opaque();
    gpu_clear(&t, &s, 0xF0, 0xFF000000, 0);
    // Column 1 only: linear rows would put it at word y * 16 + 1.
    std::vector<GpuVertex> v = {{1, 0, 0, 1, 0xFFFFFFFF, 0, 0},  {2, 0, 0, 1, 0xFFFFFFFF, 0, 0},
                                {2, 16, 0, 1, 0xFFFFFFFF, 0, 0}, {1, 0, 0, 1, 0xFFFFFFFF, 0, 0},
                                {2, 16, 0, 1, 0xFFFFFFFF, 0, 0}, {1, 16, 0, 1, 0xFFFFFFFF, 0, 0}};
    draw(t, v, s);
    flip2();
    uint32_t xm, ym;
    nv2a_swizzle_masks(16, 16, &xm, &ym);
    for (uint32_t y = 0; y < 16; ++y)
        EXPECT_EQ(guest_ld32(D3T_SURFACE + 4 * nv2a_swizzle_index(1, y, xm, ym)), 0xFFFFFFFFu) << y;
    EXPECT_EQ(count(0xFFFFFFFF), 16u);
}

// The render scale takes effect at a frame end, re-creates the targets and
// reads back averaged pixels; a sprite change alone releases nothing.
TEST_F(D3d11Test, RenderScaleChange)
{
    start();
    const GpuTarget t = target();
    GpuRenderState s = opaque();
    gpu_clear(&t, &s, 0xF0, 0xFF000000, 0);
    ID3D11Texture2D* before = gpu_render_target_get(&t)->tex;
    gpu_set_video_options(1, 1, 2, 1, 1);
    gpu_frame_end(nullptr);
    EXPECT_EQ(gpu_render_target_get(&t)->tex, before);
    StderrCapture err;
    gpu_set_video_options(3, 1, 0, 0, 0);
    gpu_frame_end(nullptr);
    EXPECT_NE(err.take().find("[GPUBE] video: render scale 3x\n"), std::string::npos);
    EXPECT_EQ(gpu_d3d.rt[0].tex, nullptr);
    // A half-covering triangle at scale 3: the pixels on the diagonal
    // average the 3 x 3 samples of each.
    gpu_clear(&t, &s, 0xF0, 0xFF000000, 0);
    draw(t, {{0, 0, 0, 1, 0xFFFFFFFF, 0, 0}, {16, 16, 0, 1, 0xFFFFFFFF, 0, 0}, {0, 16, 0, 1, 0xFFFFFFFF, 0, 0}}, s);
    flip2();
    // Away from the diagonal the pixels are exact; on it they average the
    // 3 x 3 samples of each guest pixel.
    EXPECT_EQ(px(2, 12), 0xFFFFFFFFu);
    EXPECT_EQ(px(12, 2), 0xFF000000u);
    EXPECT_GT(count(0xFFFFFFFF) + count(0xFF000000), 200u);
    const uint32_t diag = px(5, 5) & 0xFF;
    EXPECT_GT(diag, 0u);
    EXPECT_LT(diag, 255u);
}

// A state object made after its cache is full serves its draw and is then
// released through the deferred list, not leaked once per draw.
TEST_F(D3d11Test, StateBeyondAFullCacheIsReleasedAfterItsDraw)
{
    start();
    const GpuTarget t = target();
    GpuRenderState s = opaque();
    s.blend_enable = 1;
    s.blend_src = 1;
    for (uint32_t i = 0; i < 96; ++i) {
        s.colour_mask = 0x02000000 | i; // the raw mask is part of the key
        draw(t, quad(0xFFFFFFFF), s);
    }
    s.colour_mask = 0x01010101;
    EXPECT_EQ(gpu_state_cache_size(0), 96u);
    const size_t deferred = gpu_deferred_count();
    // A 97th key: destination factor zero, source one: the draw still shows.
    s.blend_dst = 0;
    s.blend_src = 0x8001; // blend factor
    s.blend_colour = 0xFF00FF00;
    gpu_clear(&t, &s, 0xF0, 0xFF000000, 0);
    draw(t, quad(0xFFFFFFFF), s);
    EXPECT_EQ(gpu_state_cache_size(0), 96u);
    EXPECT_EQ(gpu_deferred_count(), deferred + 1);
    flip2();
    EXPECT_EQ(count(0xFF00FF00), 256u);
    gpu_frame_end(nullptr);
    EXPECT_EQ(gpu_deferred_count(), deferred);
}

} // namespace
