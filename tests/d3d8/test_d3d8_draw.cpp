// Drawing: the user-memory vertex ring, fans and quads from every source,
// render-state translation and a textured quad read back.
#include "runtime/d3d8/d3d8_states.h"
#include "tests/d3d8/d3d8_test_util.h"

namespace {

// 24-byte pre-transformed vertex: position, rhw, diffuse, specular.
struct Vertex24 {
    float x, y, z, rhw;
    uint32_t diffuse, specular;
};
const uint32_t FVF24 = D3D8FVF_XYZRHW | D3D8FVF_DIFFUSE | D3D8FVF_SPECULAR;

D3D8TestVertex v(float x, float y, uint32_t c) { return {x, y, 0.5f, 1.0f, c, 0, 0}; }

const uint32_t RED = 0xFFFF0000, GREEN = 0xFF00FF00, BLACK = 0xFF000000;

} // namespace

TEST_F(D3D8Test, user_memory_ring_steps_and_wraps)
{
    dev_->SetVertexShader(FVF24);
    const Vertex24 strip[4] = {};
    ASSERT_EQ(d3d8_dev.ring_pos, 0u);
    ASSERT_EQ(dev_->DrawPrimitiveUP(D3D8PT_TRIANGLESTRIP, 2, strip, 24), D3D8_OK);
    EXPECT_EQ(d3d8_dev.ring_pos, 96u);
    ASSERT_EQ(dev_->DrawPrimitiveUP(D3D8PT_TRIANGLESTRIP, 2, strip, 24), D3D8_OK);
    EXPECT_EQ(d3d8_dev.ring_pos, 192u);
    ASSERT_EQ(dev_->DrawPrimitiveUP(D3D8PT_TRIANGLELIST, 1, strip, 20), D3D8_OK);
    EXPECT_EQ(d3d8_dev.ring_pos, 256u); // 60 bytes, rounded up to 16
    d3d8_dev.ring_pos = D3D8_RING_BYTES - 64;
    ASSERT_EQ(dev_->DrawPrimitiveUP(D3D8PT_TRIANGLESTRIP, 2, strip, 24), D3D8_OK);
    EXPECT_EQ(d3d8_dev.ring_pos, 96u); // started again at 0
    std::vector<uint8_t> big(D3D8_RING_BYTES + 48);
    EXPECT_EQ(dev_->DrawPrimitiveUP(D3D8PT_TRIANGLELIST, (D3D8_RING_BYTES + 48) / 48, big.data(), 16),
              D3D8_E_OUTOFMEMORY);
    EXPECT_EQ(d3d8_dev.ring_pos, 96u);
    static const struct {
        uint32_t type, count;
        const void* data;
        UINT stride;
        HRESULT hr;
    } bad[] = {
        {D3D8PT_TRIANGLELIST, 1, nullptr, 24, D3D8_E_INVALIDARG},
        {D3D8PT_TRIANGLELIST, 1, strip, 0, D3D8_E_INVALIDARG},
        {7, 1, strip, 24, D3D8_E_INVALIDARG},
        {D3D8PT_TRIANGLELIST, 0, strip, 24, D3D8_E_INVALIDARG},
    };
    for (const auto& c : bad)
        EXPECT_EQ(dev_->DrawPrimitiveUP(c.type, c.count, c.data, c.stride), c.hr) << c.type;
}

// Two quads (left half red, right half green of a 32 x 32 target) or a fan
// of two triangles covering the whole target, drawn from each source.
class D3D8ShapeTest : public D3D8Test {
protected:
    void SetUp() override
    {
        D3D8Test::SetUp();
        rt_ = target(32, 32, BLACK);
        dev_->SetRenderState(D3D8RS_CULLMODE, 1);
        dev_->SetRenderState(D3D8RS_ZENABLE, 0);
        dev_->SetVertexShader(D3D8_TEST_FVF);
        // Stage 0 starts as modulate with its texture; no texture disables
        // it, so the vertex colour is drawn.
        dev_->SetTexture(0, nullptr);
    }
    void TearDown() override
    {
        if (rt_)
            rt_->Release();
        D3D8Test::TearDown();
    }
    void expect_quads(const char* what)
    {
        const std::vector<uint32_t> px = pixels(rt_, 32, 32);
        for (uint32_t y : {1u, 16u, 30u})
            for (uint32_t x : {1u, 8u, 14u, 17u, 24u, 30u})
                EXPECT_EQ(px[y * 32 + x], x < 16 ? RED : GREEN) << what << " at " << x << "," << y;
    }
    void expect_fan(const char* what)
    {
        const std::vector<uint32_t> px = pixels(rt_, 32, 32);
        for (uint32_t y : {1u, 16u, 30u})
            for (uint32_t x : {1u, 16u, 30u})
                EXPECT_EQ(px[y * 32 + x], RED) << what << " at " << x << "," << y;
    }
    D3D8VertexBuffer* stored(const std::vector<D3D8TestVertex>& vs)
    {
        D3D8VertexBuffer* vb = nullptr;
        EXPECT_EQ(dev_->CreateVertexBuffer((UINT)(vs.size() * sizeof vs[0]), 0, D3D8_TEST_FVF, 0, &vb), D3D8_OK);
        uint8_t* p = nullptr;
        EXPECT_EQ(vb->Lock(0, 0, &p, 0), D3D8_OK);
        std::memcpy(p, vs.data(), vs.size() * sizeof vs[0]);
        vb->Unlock();
        dev_->SetStreamSource(0, vb, sizeof vs[0]);
        return vb;
    }
    D3D8IndexBuffer* stored_indices(const std::vector<uint16_t>& is)
    {
        D3D8IndexBuffer* ib = nullptr;
        EXPECT_EQ(dev_->CreateIndexBuffer((UINT)(is.size() * 2), 0, D3D8FMT_INDEX16, 0, &ib), D3D8_OK);
        uint8_t* p = nullptr;
        EXPECT_EQ(ib->Lock(0, 0, &p, 0), D3D8_OK);
        std::memcpy(p, is.data(), is.size() * 2);
        ib->Unlock();
        return ib;
    }
    static std::vector<D3D8TestVertex> quads()
    {
        return {v(0, 0, RED),    v(16, 0, RED),   v(16, 32, RED),   v(0, 32, RED),
                v(16, 0, GREEN), v(32, 0, GREEN), v(32, 32, GREEN), v(16, 32, GREEN)};
    }
    static std::vector<D3D8TestVertex> fan() { return {v(0, 0, RED), v(32, 0, RED), v(32, 32, RED), v(0, 32, RED)}; }
    void clear() { dev_->Clear(0, nullptr, D3D8_CLEAR_TARGET, BLACK, 1.0f, 0); }

    D3D8Surface* rt_ = nullptr;
};

TEST_F(D3D8ShapeTest, quads_and_fans_from_user_memory)
{
    const std::vector<D3D8TestVertex> q = quads(), f = fan();
    ASSERT_EQ(dev_->DrawPrimitiveUP(D3D8PT_QUADLIST, 2, q.data(), sizeof q[0]), D3D8_OK);
    expect_quads("quads, user memory");
    clear();
    ASSERT_EQ(dev_->DrawPrimitiveUP(D3D8PT_TRIANGLEFAN, 2, f.data(), sizeof f[0]), D3D8_OK);
    expect_fan("fan, user memory");
    // Indexed: vertices in reverse order; exactly n + 2 (fan) or 4n (quads)
    // indices are given.
    std::vector<D3D8TestVertex> rq(q.rbegin(), q.rend());
    const std::vector<uint16_t> qi = {7, 6, 5, 4, 3, 2, 1, 0};
    clear();
    ASSERT_EQ(
        dev_->DrawIndexedPrimitiveUP(D3D8PT_QUADLIST, 0, 8, 2, qi.data(), D3D8FMT_INDEX16, rq.data(), sizeof rq[0]),
        D3D8_OK);
    expect_quads("quads, indexed user memory");
    const std::vector<uint32_t> fi = {3, 2, 1, 0};
    std::vector<D3D8TestVertex> rf(f.rbegin(), f.rend());
    clear();
    ASSERT_EQ(
        dev_->DrawIndexedPrimitiveUP(D3D8PT_TRIANGLEFAN, 0, 4, 2, fi.data(), D3D8FMT_INDEX32, rf.data(), sizeof rf[0]),
        D3D8_OK);
    expect_fan("fan, indexed user memory (32-bit)");
}

TEST_F(D3D8ShapeTest, quads_and_fans_from_stored_buffers)
{
    // Two unused vertices first: the draws start at vertex 2.
    std::vector<D3D8TestVertex> q = quads();
    q.insert(q.begin(), 2, v(0, 0, 0xFF0000FF));
    D3D8VertexBuffer* vb = stored(q);
    ASSERT_EQ(dev_->DrawPrimitive(D3D8PT_QUADLIST, 2, 2), D3D8_OK);
    expect_quads("quads, stored");
    // Indexed, with base vertex 2 and the indices at the end of the buffer.
    D3D8IndexBuffer* ib = stored_indices({9, 9, 9, 0, 1, 2, 3, 4, 5, 6, 7});
    dev_->SetIndices(ib, 2);
    clear();
    ASSERT_EQ(dev_->DrawIndexedPrimitive(D3D8PT_QUADLIST, 0, 8, 3, 2), D3D8_OK);
    expect_quads("quads, stored indexed");
    // Reading past the index buffer is refused.
    EXPECT_EQ(dev_->DrawIndexedPrimitive(D3D8PT_QUADLIST, 0, 8, 4, 2), D3D8_E_INVALIDARG);
    dev_->SetIndices(nullptr, 0);
    ib->Release();
    vb->Release();

    std::vector<D3D8TestVertex> f = fan();
    f.insert(f.begin(), v(0, 0, 0xFF0000FF));
    vb = stored(f);
    clear();
    ASSERT_EQ(dev_->DrawPrimitive(D3D8PT_TRIANGLEFAN, 1, 2), D3D8_OK);
    expect_fan("fan, stored");
    ib = stored_indices({3, 2, 1, 0});
    dev_->SetIndices(ib, 1);
    // Vertices 1-4 reversed by the indices: 3 2 1 0 -> the fan's 4 3 2 1.
    std::vector<D3D8TestVertex> rf = {v(0, 0, 0xFF0000FF), f[4], f[3], f[2], f[1]};
    dev_->SetStreamSource(0, nullptr, 0);
    vb->Release();
    vb = stored(rf);
    clear();
    ASSERT_EQ(dev_->DrawIndexedPrimitive(D3D8PT_TRIANGLEFAN, 0, 4, 0, 2), D3D8_OK);
    expect_fan("fan, stored indexed");
    dev_->SetIndices(nullptr, 0);
    dev_->SetStreamSource(0, nullptr, 0);
    ib->Release();
    vb->Release();
}

TEST_F(D3D8Test, creation_defaults_translate_to_the_usual_state)
{
    const uint32_t* rs = d3d8_render_states();
    D3D11_DEPTH_STENCIL_DESC dd;
    d3d8_depth_desc(rs, &dd);
    EXPECT_TRUE(dd.DepthEnable);
    EXPECT_EQ(dd.DepthWriteMask, D3D11_DEPTH_WRITE_MASK_ALL);
    EXPECT_EQ(dd.DepthFunc, D3D11_COMPARISON_LESS_EQUAL);
    EXPECT_FALSE(dd.StencilEnable);
    D3D11_RASTERIZER_DESC rd;
    d3d8_raster_desc(rs, &rd);
    EXPECT_EQ(rd.CullMode, D3D11_CULL_BACK);
    EXPECT_EQ(rd.FillMode, D3D11_FILL_SOLID);
    EXPECT_TRUE(rd.DepthClipEnable);
    D3D11_BLEND_DESC bd;
    d3d8_blend_desc(rs, &bd);
    EXPECT_FALSE(bd.RenderTarget[0].BlendEnable);
    EXPECT_EQ(bd.RenderTarget[0].SrcBlend, D3D11_BLEND_ONE);
    EXPECT_EQ(bd.RenderTarget[0].DestBlend, D3D11_BLEND_ZERO);
    EXPECT_EQ(bd.RenderTarget[0].RenderTargetWriteMask, 15);
}

TEST(d3d8_states, value_mappings_and_sampler_filters)
{
    static const struct {
        uint32_t value, factor, alpha;
    } blends[] = {{1, 1, 1},    {3, 3, 5},  {4, 4, 6},  {9, 9, 7}, {10, 10, 8},
                  {11, 11, 11}, {12, 2, 2}, {13, 2, 2}, {0, 2, 2}};
    for (const auto& c : blends) {
        EXPECT_EQ(d3d8_blend_factor_map(c.value), c.factor) << c.value;
        EXPECT_EQ(d3d8_blend_alpha_form(d3d8_blend_factor_map(c.value)), c.alpha) << c.value;
    }
    EXPECT_EQ(d3d8_compare_func_map(9), 4u);
    EXPECT_EQ(d3d8_stencil_op_map(0), 1u);
    EXPECT_EQ(d3d8_address_map(3), 3u);
    EXPECT_EQ(d3d8_address_map(6), 1u);

    static const struct {
        uint32_t mag, min, mip, aniso;
        D3D11_FILTER filter;
        UINT max_aniso;
    } samplers[] = {
        {1, 2, 0, 0, D3D11_FILTER_MIN_LINEAR_MAG_MIP_POINT, 1},
        {2, 2, 2, 0, D3D11_FILTER_MIN_MAG_MIP_LINEAR, 1},
        {2, 2, 1, 0, D3D11_FILTER_MIN_MAG_LINEAR_MIP_POINT, 1},
        {2, 1, 0, 0, D3D11_FILTER_MIN_POINT_MAG_LINEAR_MIP_POINT, 1},
        {1, 1, 2, 0, D3D11_FILTER_MIN_MAG_MIP_POINT, 1},
        {3, 1, 0, 8, D3D11_FILTER_ANISOTROPIC, 8},
        {1, 3, 0, 32, D3D11_FILTER_ANISOTROPIC, 16}, // clamped, not refused
    };
    for (const auto& c : samplers) {
        uint32_t ss[32] = {};
        ss[D3D8TSS_MAGFILTER] = c.mag;
        ss[D3D8TSS_MINFILTER] = c.min;
        ss[D3D8TSS_MIPFILTER] = c.mip;
        ss[D3D8TSS_MAXANISOTROPY] = c.aniso;
        D3D11_SAMPLER_DESC sd;
        d3d8_sampler_desc(ss, &sd);
        EXPECT_EQ(sd.Filter, c.filter) << c.mag << "/" << c.min << "/" << c.mip;
        EXPECT_EQ(sd.MaxAnisotropy, c.max_aniso);
    }
}

TEST_F(D3D8Test, state_objects_follow_changes_of_any_value)
{
    D3D8Surface* rt = target(8, 8);
    dev_->SetVertexShader(D3D8_TEST_FVF);
    const D3D8TestVertex tri[3] = {v(0, 0, RED), v(8, 0, RED), v(0, 8, RED)};
    auto draw_and_read = [&]() {
        EXPECT_EQ(dev_->DrawPrimitiveUP(D3D8PT_TRIANGLELIST, 1, tri, sizeof tri[0]), D3D8_OK);
        ID3D11BlendState* bs = nullptr;
        FLOAT f[4];
        UINT mask;
        d3d8_context()->OMGetBlendState(&bs, f, &mask);
        D3D11_BLEND_DESC bd = {};
        if (bs) {
            bs->GetDesc(&bd);
            bs->Release();
        }
        return bd.RenderTarget[0];
    };
    // Packed in 4-bit steps these two settings would share one key.
    dev_->SetRenderState(D3D8RS_ALPHABLENDENABLE, 1);
    dev_->SetRenderState(D3D8RS_DESTBLEND, 1);
    dev_->SetRenderState(D3D8RS_SRCBLEND, 16);
    EXPECT_EQ(draw_and_read().DestBlend, D3D11_BLEND_ZERO);
    dev_->SetRenderState(D3D8RS_DESTBLEND, 0);
    dev_->SetRenderState(D3D8RS_SRCBLEND, 0);
    EXPECT_EQ(draw_and_read().DestBlend, D3D11_BLEND_ONE);
    // Anisotropy above 16 still gives the stage a sampler.
    dev_->SetTextureStageState(0, D3D8TSS_MINFILTER, 3);
    dev_->SetTextureStageState(0, D3D8TSS_MAXANISOTROPY, 64);
    draw_and_read();
    EXPECT_EQ(d3d8_states_created(3), 1u);
    rt->Release();
}

TEST_F(D3D8Test, textured_quad_block_centres)
{
    // 32 x 32 linear texture of 8 x 8 blocks, drawn 1:1 as the video player
    // draws its frame: a pre-transformed quad shifted by half a pixel.
    const uint32_t W = 32;
    D3D8Surface* rt = target(W, W);
    D3D8Texture* tex = nullptr;
    ASSERT_EQ(dev_->CreateTexture(W, W, 1, 0, D3D8FMT_LIN_A8R8G8B8, 0, &tex), D3D8_OK);
    auto block_colour = [](uint32_t bx, uint32_t by) {
        return 0xFF000000u | (bx * 60 + 20) << 16 | (by * 60 + 10) << 8 | 0x40;
    };
    D3D8LockedRect lr = {};
    ASSERT_EQ(tex->LockRect(0, &lr, nullptr, 0), D3D8_OK);
    for (uint32_t y = 0; y < W; ++y)
        for (uint32_t x = 0; x < W; ++x) {
            const uint32_t c = block_colour(x / 8, y / 8);
            std::memcpy((uint8_t*)lr.bits + y * lr.pitch + x * 4, &c, 4);
        }
    ASSERT_EQ(tex->UnlockRect(0), D3D8_OK);
    // A disabled stage becomes modulate when a texture is bound; other
    // operations stay.
    dev_->SetTextureStageState(1, D3D8TSS_COLOROP, 7);
    dev_->SetTexture(1, tex);
    dev_->SetTexture(0, nullptr);
    uint32_t op = 0;
    dev_->GetTextureStageState(0, D3D8TSS_COLOROP, &op);
    EXPECT_EQ(op, (uint32_t)D3D8TOP_DISABLE);
    dev_->SetTexture(0, tex);
    dev_->GetTextureStageState(0, D3D8TSS_COLOROP, &op);
    EXPECT_EQ(op, (uint32_t)D3D8TOP_MODULATE);
    dev_->GetTextureStageState(1, D3D8TSS_COLOROP, &op);
    EXPECT_EQ(op, 7u);
    dev_->SetTexture(1, nullptr);
    dev_->SetRenderState(D3D8RS_CULLMODE, 1);
    dev_->SetRenderState(D3D8RS_ZENABLE, 0);
    dev_->SetVertexShader(D3D8_TEST_FVF);
    const float e = W - 0.5f;
    const D3D8TestVertex quad[4] = {{-0.5f, -0.5f, 0.5f, 1, ~0u, 0, 0},
                                    {e, -0.5f, 0.5f, 1, ~0u, 1, 0},
                                    {-0.5f, e, 0.5f, 1, ~0u, 0, 1},
                                    {e, e, 0.5f, 1, ~0u, 1, 1}};
    ASSERT_EQ(dev_->DrawPrimitiveUP(D3D8PT_TRIANGLESTRIP, 2, quad, sizeof quad[0]), D3D8_OK);
    const std::vector<uint32_t> px = pixels(rt, W, W);
    for (uint32_t by = 0; by < 4; ++by)
        for (uint32_t bx = 0; bx < 4; ++bx)
            EXPECT_EQ(px[(by * 8 + 4) * W + bx * 8 + 4], block_colour(bx, by)) << bx << "," << by;
    dev_->SetTexture(0, nullptr);
    dev_->GetTextureStageState(0, D3D8TSS_COLOROP, &op);
    EXPECT_EQ(op, (uint32_t)D3D8TOP_DISABLE);
    tex->Release();
    rt->Release();
}

TEST_F(D3D8Test, palettised_texture_follows_its_stage_palette)
{
    D3D8Surface* rt = target(32, 32);
    D3D8Texture* tex = nullptr;
    ASSERT_EQ(dev_->CreateTexture(2, 2, 1, 0, D3D8FMT_P8, 0, &tex), D3D8_OK);
    D3D8LockedRect lr = {};
    ASSERT_EQ(tex->LockRect(0, &lr, nullptr, 0), D3D8_OK);
    const uint8_t indices[4] = {1, 2, 3, 4}; // 2 x 2: swizzled order is linear order
    std::memcpy(lr.bits, indices, 4);
    ASSERT_EQ(tex->UnlockRect(0), D3D8_OK);
    dev_->SetRenderState(D3D8RS_CULLMODE, 1);
    dev_->SetRenderState(D3D8RS_ZENABLE, 0);
    dev_->SetVertexShader(D3D8_TEST_FVF);
    ASSERT_EQ(dev_->SetTexture(2, tex), D3D8_OK); // the palette stage follows the binding
    ASSERT_EQ(dev_->SetTexture(2, nullptr), D3D8_OK);
    ASSERT_EQ(dev_->SetTexture(0, tex), D3D8_OK);
    const D3D8TestVertex quad[4] = {{-0.5f, -0.5f, 0.5f, 1, ~0u, 0, 0},
                                    {31.5f, -0.5f, 0.5f, 1, ~0u, 1, 0},
                                    {-0.5f, 31.5f, 0.5f, 1, ~0u, 0, 1},
                                    {31.5f, 31.5f, 0.5f, 1, ~0u, 1, 1}};
    auto quadrants = [&]() {
        dev_->Clear(0, nullptr, D3D8_CLEAR_TARGET, BLACK, 1.0f, 0);
        EXPECT_EQ(dev_->DrawPrimitiveUP(D3D8PT_TRIANGLESTRIP, 2, quad, sizeof quad[0]), D3D8_OK);
        const std::vector<uint32_t> px = pixels(rt, 32, 32);
        return std::vector<uint32_t>{px[8 * 32 + 8], px[8 * 32 + 24], px[24 * 32 + 8], px[24 * 32 + 24]};
    };
    // Grey ramps until a palette is set.
    EXPECT_EQ(quadrants(), (std::vector<uint32_t>{0xFF010101, 0xFF020202, 0xFF030303, 0xFF040404}));
    // Entries hold red lowest, then green, blue and alpha.
    uint32_t pal[256] = {};
    pal[1] = 0xFF0000FF;
    pal[2] = 0xFF00FF00;
    pal[3] = 0xFFFF0000;
    pal[4] = 0xFF336699;
    ASSERT_EQ(dev_->SetPalette(0, pal), D3D8_OK);
    EXPECT_EQ(quadrants(), (std::vector<uint32_t>{0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF996633}));
    // Another stage's palette leaves this texture alone.
    pal[1] = 0xFFFFFFFF;
    ASSERT_EQ(dev_->SetPalette(1, pal), D3D8_OK);
    EXPECT_EQ(quadrants()[0], 0xFFFF0000u);
    ASSERT_EQ(dev_->SetPalette(0, nullptr), D3D8_OK);
    EXPECT_EQ(quadrants()[3], 0xFF040404u);
    EXPECT_EQ(dev_->SetPalette(4, pal), D3D8_E_INVALIDARG);
    dev_->SetTexture(0, nullptr);
    tex->Release();
    rt->Release();
}
