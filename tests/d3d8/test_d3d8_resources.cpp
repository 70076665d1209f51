// Buffers, textures and surfaces: creation bounds, level chains, locks and
// read-back.
#include "runtime/d3d8/d3d8_format.h"
#include "tests/d3d8/d3d8_test_util.h"

TEST_F(D3D8Test, buffer_locks_stay_inside_the_copy)
{
    D3D8VertexBuffer* vb = nullptr;
    ASSERT_EQ(dev_->CreateVertexBuffer(64, 0, D3D8_TEST_FVF, 0, &vb), D3D8_OK);
    EXPECT_EQ(vb->GetType(), (uint32_t)D3D8RTYPE_VERTEXBUFFER);
    EXPECT_EQ(vb->GetDesc(nullptr), D3D8_E_NOTIMPL);
    uint8_t* base = nullptr;
    ASSERT_EQ(vb->Lock(0, 0, &base, 0), D3D8_OK);
    ASSERT_EQ(vb->Unlock(), D3D8_OK);
    static const struct {
        UINT offset, size;
        HRESULT hr;
    } cases[] = {
        {0, 0, D3D8_OK},            // whole
        {0, 64, D3D8_OK},           // whole, sized
        {63, 1, D3D8_OK},           // last byte
        {16, 0, D3D8_OK},           // to the end
        {64, 0, D3D8_E_INVALIDARG}, // offset at the end: nothing to lock
        {64, 1, D3D8_E_INVALIDARG},
        {60, 8, D3D8_E_INVALIDARG}, // past the end
        {65, 0, D3D8_E_INVALIDARG},
        {0xFFFFFFF0u, 0x20, D3D8_E_INVALIDARG}, // would wrap in 32 bits
    };
    for (const auto& c : cases) {
        uint8_t* p = nullptr;
        EXPECT_EQ(vb->Lock(c.offset, c.size, &p, 0), c.hr) << c.offset << "+" << c.size;
        if (c.hr == D3D8_OK) {
            EXPECT_EQ(p, base + c.offset);
            EXPECT_EQ(vb->Unlock(), D3D8_OK);
        }
    }
    uint8_t* p = nullptr;
    EXPECT_EQ(vb->Lock(0, 0, nullptr, 0), D3D8_E_INVALIDARG);
    ASSERT_EQ(vb->Lock(0, 0, &p, 0), D3D8_OK);
    EXPECT_EQ(vb->Lock(0, 0, &p, 0), D3D8_E_FAIL); // a second lock
    EXPECT_EQ(vb->Unlock(), D3D8_OK);
    EXPECT_EQ(vb->Unlock(), D3D8_E_FAIL);
    EXPECT_EQ(vb->Release(), 0u);

    D3D8IndexBuffer* ib = nullptr;
    ASSERT_EQ(dev_->CreateIndexBuffer(8, 0, D3D8FMT_INDEX16, 0, &ib), D3D8_OK);
    EXPECT_EQ(ib->GetType(), (uint32_t)D3D8RTYPE_INDEXBUFFER);
    EXPECT_EQ(ib->Lock(8, 0, &p, 0), D3D8_E_INVALIDARG);
    EXPECT_EQ(ib->Release(), 0u);
}

TEST_F(D3D8Test, texture_level_chains_and_caps)
{
    static const struct {
        UINT w, h, levels;
        uint32_t format;
        HRESULT hr;
        UINT made;
    } cases[] = {
        {1024, 512, 0, 0, D3D8_OK, 11},
        {8192, 8192, 0, 0, D3D8_OK, 12}, // the full chain would be 14
        {16, 16, 20, 0, D3D8_OK, 5},     // a given count is bounded by the chain
        {16, 8, 2, 6, D3D8_OK, 2},
        {1, 1, 0, 6, D3D8_OK, 1},
        {16384, 16384, 1, 69, D3D8_E_OUTOFMEMORY, 0}, // 4 GiB copy refused up front
        {0, 4, 0, 6, D3D8_E_INVALIDARG, 0},
        {32768, 4, 1, 6, D3D8_E_INVALIDARG, 0},
    };
    for (const auto& c : cases) {
        D3D8Texture* t = nullptr;
        EXPECT_EQ(dev_->CreateTexture(c.w, c.h, c.levels, 0, c.format, 0, &t), c.hr) << c.w << "x" << c.h;
        if (t) {
            EXPECT_EQ(t->GetLevelCount(), c.made) << c.w << "x" << c.h;
            EXPECT_EQ(t->Release(), 0u);
        }
    }
    D3D8VolumeTexture* v = nullptr;
    ASSERT_EQ(dev_->CreateVolumeTexture(8, 4, 16, 0, 0, 6, 0, &v), D3D8_OK);
    EXPECT_EQ(v->GetLevelCount(), 5u);
    D3D8VolumeDesc vd = {};
    ASSERT_EQ(v->GetLevelDesc(2, &vd), D3D8_OK);
    EXPECT_EQ(vd.width, 2u);
    EXPECT_EQ(vd.height, 1u);
    EXPECT_EQ(vd.depth, 4u);
    EXPECT_EQ(vd.size, 2u * 4 * 1 * 4);
    D3D8LockedBox box = {};
    ASSERT_EQ(v->LockBox(2, &box, nullptr, 0), D3D8_OK);
    EXPECT_EQ(box.row_pitch, 8);
    EXPECT_EQ(box.slice_pitch, 8);
    EXPECT_EQ(v->LockBox(1, &box, nullptr, 0), D3D8_E_FAIL);
    EXPECT_EQ(v->UnlockBox(2), D3D8_OK);
    EXPECT_EQ(v->UnlockBox(2), D3D8_E_FAIL);
    EXPECT_EQ(v->Release(), 0u);
}

TEST_F(D3D8Test, texture_locks_and_descriptions)
{
    D3D8Texture* t = nullptr;
    ASSERT_EQ(dev_->CreateTexture(8, 4, 0, 0, D3D8FMT_DXT1, 0, &t), D3D8_OK);
    D3D8LockedRect lr = {};
    EXPECT_EQ(t->LockRect(4, &lr, nullptr, 0), D3D8_E_INVALIDARG); // 4 levels: 0-3
    ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D8_OK);
    EXPECT_EQ(lr.pitch, 16); // two 8-byte blocks
    uint8_t* level0 = (uint8_t*)lr.bits;
    EXPECT_EQ(t->LockRect(1, &lr, nullptr, 0), D3D8_E_FAIL); // one lock per texture
    EXPECT_EQ(t->UnlockRect(0), D3D8_OK);
    EXPECT_EQ(t->UnlockRect(0), D3D8_E_FAIL);
    ASSERT_EQ(t->LockRect(1, &lr, nullptr, 0), D3D8_OK);
    EXPECT_EQ((uint8_t*)lr.bits - level0, 16); // level 0 is one row of blocks
    EXPECT_EQ(t->UnlockRect(1), D3D8_OK);
    D3D8SurfaceDesc d;
    std::memset(&d, 0x5A, sizeof d);
    ASSERT_EQ(t->GetLevelDesc(1, &d), D3D8_OK);
    EXPECT_EQ(d.format, (uint32_t)D3D8FMT_DXT1);
    EXPECT_EQ(d.width, 4u);
    EXPECT_EQ(d.height, 2u);
    EXPECT_EQ(d.pool, 0u);
    EXPECT_EQ(d.type, 0x5A5A5A5Au); // left as the caller had it
    EXPECT_EQ(d.usage, 0x5A5A5A5Au);
    EXPECT_EQ(d.multisample_type, 0x5A5A5A5Au);
    EXPECT_EQ(t->Release(), 0u);

    D3D8CubeTexture* cube = nullptr;
    ASSERT_EQ(dev_->CreateCubeTexture(4, 0, 0, 6, 0, &cube), D3D8_OK);
    EXPECT_EQ(cube->LockRect(6, 0, &lr, nullptr, 0), D3D8_E_INVALIDARG);
    ASSERT_EQ(cube->LockRect(2, 0, &lr, nullptr, 0), D3D8_OK);
    EXPECT_EQ(cube->UnlockRect(6, 0), D3D8_E_FAIL);
    EXPECT_EQ(cube->UnlockRect(2, 0), D3D8_OK);
    ASSERT_EQ(cube->GetLevelDesc(1, &d), D3D8_OK);
    EXPECT_EQ(d.type, (uint32_t)D3D8RTYPE_CUBETEXTURE);
    EXPECT_EQ(d.size, 2u * 2 * 4);
    EXPECT_EQ(cube->Release(), 0u);
}

TEST_F(D3D8Test, swizzled_texture_uploads_in_linear_order)
{
    D3D8Texture* t = nullptr;
    ASSERT_EQ(dev_->CreateTexture(4, 4, 1, 0, D3D8FMT_A8R8G8B8, 0, &t), D3D8_OK);
    D3D8LockedRect lr = {};
    ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D8_OK);
    for (uint32_t i = 0; i < 16; ++i)
        ((uint32_t*)lr.bits)[i] = 0xFF000000u | i; // texel i of the swizzled order
    ASSERT_EQ(t->UnlockRect(0), D3D8_OK);
    D3D8Surface* s = nullptr;
    ASSERT_EQ(t->GetSurfaceLevel(0, &s), D3D8_OK);
    const std::vector<uint32_t> px = pixels(s, 4, 4);
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x) {
            const uint32_t i = (x & 1) | (y & 1) << 1 | (x >> 1) << 2 | (y >> 1) << 3;
            EXPECT_EQ(px[y * 4 + x], 0xFF000000u | i) << x << "," << y;
        }
    s->Release();
    EXPECT_EQ(t->Release(), 0u);
}

TEST_F(D3D8Test, surface_locks_and_render_target_read_back)
{
    D3D8Surface* rt = target(8, 8, 0xFF102030);
    ASSERT_NE(rt, nullptr);
    for (uint32_t v : pixels(rt, 8, 8))
        ASSERT_EQ(v, 0xFF102030u);
    static const struct {
        RECT r;
        bool null_rect;
        HRESULT hr;
    } cases[] = {
        {{0, 0, 0, 5}, false, D3D8_E_INVALIDARG}, // empty
        {{3, 3, 3, 3}, false, D3D8_E_INVALIDARG},
        {{0, 0, 9, 8}, false, D3D8_E_INVALIDARG}, // past the right edge
        {{-1, 0, 4, 4}, false, D3D8_E_INVALIDARG},
        {{0, 0, 8, 8}, false, D3D8_OK}, // whole
        {{7, 7, 8, 8}, false, D3D8_OK}, // last texel
        {{}, true, D3D8_OK},
    };
    for (const auto& c : cases) {
        D3D8LockedRect lr = {};
        EXPECT_EQ(rt->LockRect(&lr, c.null_rect ? nullptr : &c.r, D3D8_LOCK_READONLY), c.hr)
            << c.r.left << "," << c.r.top << "," << c.r.right << "," << c.r.bottom;
        if (c.hr == D3D8_OK) {
            uint32_t v = 0;
            std::memcpy(&v, lr.bits, 4);
            EXPECT_EQ(v, 0xFF102030u);
            EXPECT_EQ(rt->UnlockRect(), D3D8_OK);
        }
    }
    EXPECT_EQ(rt->UnlockRect(), D3D8_E_FAIL);
    // A written sub-rectangle goes back at its place.
    const RECT sub = {2, 3, 4, 5};
    D3D8LockedRect lr = {};
    ASSERT_EQ(rt->LockRect(&lr, &sub, 0), D3D8_OK);
    D3D8LockedRect again = {};
    EXPECT_EQ(rt->LockRect(&again, nullptr, 0), D3D8_E_FAIL);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            std::memcpy((uint8_t*)lr.bits + y * lr.pitch + x * 4, "\x11\x22\x33\xFF", 4);
    ASSERT_EQ(rt->UnlockRect(), D3D8_OK);
    const std::vector<uint32_t> px = pixels(rt, 8, 8);
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x) {
            const bool in = x >= 2 && x < 4 && y >= 3 && y < 5;
            EXPECT_EQ(px[y * 8 + x], in ? 0xFF332211u : 0xFF102030u) << x << "," << y;
        }
    rt->Release();
}

TEST_F(D3D8Test, depth_surfaces_and_multisampled_targets)
{
    StderrCapture err;
    D3D8Surface* ds = nullptr;
    ASSERT_EQ(dev_->CreateDepthStencilSurface(16, 16, D3D8FMT_F16, D3D8_MULTISAMPLE_NONE, &ds), D3D8_OK);
    EXPECT_EQ(err.take(), "D3D8: F16 depth surface falling back to D16\n");
    D3D8SurfaceDesc d = {};
    ds->GetDesc(&d);
    EXPECT_EQ(d.format, (uint32_t)D3D8FMT_D16);
    EXPECT_EQ(d.usage, (uint32_t)D3D8_USAGE_DEPTHSTENCIL);
    // Not a render target: the device's own depth stays in use with a message.
    EXPECT_EQ(dev_->SetRenderTarget(nullptr, ds), D3D8_OK);
    D3D8Surface* got = nullptr;
    ASSERT_EQ(dev_->GetDepthStencilSurface(&got), D3D8_OK);
    EXPECT_EQ(got, ds);
    got->Release();
    dev_->SetRenderTarget(nullptr, nullptr);
    ASSERT_EQ(dev_->GetDepthStencilSurface(&got), D3D8_OK);
    EXPECT_EQ(got, nullptr);
    EXPECT_EQ(ds->Release(), 0u);

    // Four samples (0x22): read through a resolve; a write-back is refused.
    D3D8Surface* ms = nullptr;
    ASSERT_EQ(dev_->CreateRenderTarget(8, 8, D3D8FMT_A8R8G8B8, 0x22, FALSE, &ms), D3D8_OK) << err.take();
    ASSERT_EQ(dev_->SetRenderTarget(ms, nullptr), D3D8_OK);
    dev_->Clear(0, nullptr, D3D8_CLEAR_TARGET, 0xFF405060, 1.0f, 0);
    const RECT part = {1, 1, 2, 2};
    D3D8LockedRect lr = {};
    ASSERT_EQ(ms->LockRect(&lr, &part, D3D8_LOCK_READONLY), D3D8_OK);
    uint32_t v = 0;
    std::memcpy(&v, (uint8_t*)lr.bits + 7 * lr.pitch + 7 * 4, 4); // locked whole
    EXPECT_EQ(v, 0xFF405060u);
    EXPECT_EQ(ms->UnlockRect(), D3D8_OK);
    ASSERT_EQ(ms->LockRect(&lr, nullptr, 0), D3D8_OK);
    err.take();
    EXPECT_EQ(ms->UnlockRect(), D3D8_E_NOTIMPL);
    EXPECT_EQ(err.take(), "D3D8: write-back to a multisampled surface is not supported\n");
    dev_->SetRenderTarget(nullptr, nullptr);
    EXPECT_EQ(ms->Release(), 0u);
}

TEST_F(D3D8Test, upload_without_its_temporary_is_skipped_whole)
{
    // A swizzled level (unswizzle temporary) and a converted one (conversion
    // temporary): when the temporary cannot be had, the texture keeps what
    // it held rather than taking the raw bytes at the wrong layout.
    static const struct {
        uint32_t format;
        uint32_t texel_bytes;
    } cases[] = {{D3D8FMT_A8R8G8B8, 4}, {D3D8FMT_YUY2, 2}};
    for (const auto& c : cases) {
        D3D8Texture* t = nullptr;
        ASSERT_EQ(dev_->CreateTexture(4, 4, 1, 0, c.format, 0, &t), D3D8_OK);
        D3D8Surface* s = nullptr;
        ASSERT_EQ(t->GetSurfaceLevel(0, &s), D3D8_OK);
        D3D8LockedRect lr = {};
        ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D8_OK);
        std::memset(lr.bits, 0x80, 16 * c.texel_bytes);
        ASSERT_EQ(t->UnlockRect(0), D3D8_OK);
        const std::vector<uint32_t> before = pixels(s, 4, 4);
        ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D8_OK);
        std::memset(lr.bits, 0x10, 16 * c.texel_bytes);
        d3d8_test_fail_allocations(1);
        ASSERT_EQ(t->UnlockRect(0), D3D8_OK);
        d3d8_test_fail_allocations(0);
        EXPECT_EQ(pixels(s, 4, 4), before) << "format " << c.format;
        ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D8_OK);
        ASSERT_EQ(t->UnlockRect(0), D3D8_OK); // with the temporary: the new bytes arrive
        EXPECT_NE(pixels(s, 4, 4), before) << "format " << c.format;
        s->Release();
        EXPECT_EQ(t->Release(), 0u);
    }
}

TEST_F(D3D8Test, cube_faces_and_volume_levels)
{
    D3D8CubeTexture* cube = nullptr;
    ASSERT_EQ(dev_->CreateCubeTexture(4, 2, 0, D3D8FMT_LIN_A8R8G8B8, 0, &cube), D3D8_OK);
    for (uint32_t face = 0; face < 6; ++face)
        for (uint32_t level = 0; level < 2; ++level) {
            D3D8LockedRect lr = {};
            ASSERT_EQ(cube->LockRect(face, level, &lr, nullptr, 0), D3D8_OK);
            const uint32_t n = level ? 4 : 16, v = 0xFF000000u | face << 8 | level;
            for (uint32_t i = 0; i < n; ++i)
                std::memcpy((uint8_t*)lr.bits + 4 * i, &v, 4);
            ASSERT_EQ(cube->UnlockRect(face, level), D3D8_OK);
        }
    D3D8Surface* s = nullptr;
    EXPECT_EQ(cube->GetCubeMapSurface(6, 0, &s), D3D8_E_INVALIDARG);
    EXPECT_EQ(cube->GetCubeMapSurface(0, 2, &s), D3D8_E_INVALIDARG);
    for (uint32_t face : {0u, 3u, 5u}) {
        ASSERT_EQ(cube->GetCubeMapSurface(face, 1, &s), D3D8_OK);
        D3D8SurfaceDesc d = {};
        s->GetDesc(&d);
        EXPECT_EQ(d.width, 2u);
        EXPECT_EQ(d.size, 16u);
        EXPECT_EQ(pixels(s, 2, 2)[3], 0xFF000000u | face << 8 | 1) << face;
        s->Release();
    }
    EXPECT_EQ(cube->Release(), 0u);

    D3D8VolumeTexture* vt = nullptr;
    ASSERT_EQ(dev_->CreateVolumeTexture(4, 4, 4, 2, 0, D3D8FMT_A8R8G8B8, 0, &vt), D3D8_OK);
    D3D8Volume* vol = nullptr;
    EXPECT_EQ(vt->GetVolumeLevel(2, &vol), D3D8_E_INVALIDARG);
    ASSERT_EQ(vt->GetVolumeLevel(1, &vol), D3D8_OK);
    D3D8VolumeDesc vd = {};
    ASSERT_EQ(vol->GetDesc(&vd), D3D8_OK);
    EXPECT_EQ(vd.depth, 2u);
    EXPECT_EQ(vd.size, 2u * 2 * 2 * 4);
    void* container = &vd;
    EXPECT_EQ(vol->GetContainer(GUID{}, &container), D3D8_E_NOINTERFACE);
    D3D8LockedBox box = {};
    ASSERT_EQ(vol->LockBox(&box, nullptr, 0), D3D8_OK);
    EXPECT_EQ(box.row_pitch, 8);
    EXPECT_EQ(vt->LockBox(0, &box, nullptr, 0), D3D8_E_FAIL); // the parent's one lock
    EXPECT_EQ(vol->UnlockBox(), D3D8_OK);
    EXPECT_EQ(vt->Release(), 1u); // the volume still holds its parent
    EXPECT_EQ(vol->Release(), 0u);
}

TEST_F(D3D8Test, unsupported_sample_counts_fall_back)
{
    // 0x33 asks for 9 samples; the first of 8, 4, 2 the format supports is
    // taken, with the fallback message.
    ID3D11Device* d11 = d3d8_device11();
    uint32_t want = 1;
    for (uint32_t c : {9u, 8u, 4u, 2u}) {
        UINT q = 0;
        if (SUCCEEDED(d11->CheckMultisampleQualityLevels(DXGI_FORMAT_B8G8R8A8_UNORM, c, &q)) && q) {
            want = c;
            break;
        }
    }
    StderrCapture err;
    D3D8Surface* s = nullptr;
    ASSERT_EQ(dev_->CreateRenderTarget(8, 8, D3D8FMT_A8R8G8B8, 0x33, FALSE, &s), D3D8_OK);
    const std::string text = err.take();
    if (want == 9)
        EXPECT_EQ(text, "");
    else if (want > 1)
        EXPECT_EQ(text, "D3D8: MSAA 9 unsupported, falling back to " + std::to_string(want) + " samples\n");
    else
        EXPECT_EQ(text, "");
    D3D8SurfaceDesc d = {};
    s->GetDesc(&d);
    EXPECT_EQ(d.multisample_type, 0x33u); // the request is what the surface reports
    EXPECT_EQ(static_cast<D3D8SurfaceImpl*>(s)->samples, want);
    EXPECT_EQ(s->Release(), 0u);
    EXPECT_EQ(d3d8_sample_count(0x11), 1u);
    EXPECT_EQ(d3d8_sample_count(0x00), 1u);
    EXPECT_EQ(d3d8_sample_count(0x21), 2u);
    EXPECT_EQ(d3d8_sample_count(0x04), 4u);
}

TEST_F(D3D8Test, palettised_level_surface_keeps_its_texture)
{
    D3D8Texture* t = nullptr;
    ASSERT_EQ(dev_->CreateTexture(8, 4, 2, 0, D3D8FMT_P8, 0, &t), D3D8_OK);
    D3D8Surface* s = nullptr;
    ASSERT_EQ(t->GetSurfaceLevel(1, &s), D3D8_OK);
    D3D8LockedRect tl = {};
    ASSERT_EQ(t->LockRect(1, &tl, nullptr, 0), D3D8_OK);
    ASSERT_EQ(t->UnlockRect(1), D3D8_OK);
    EXPECT_EQ(t->Release(), 1u); // the surface holds the texture and its copy
    const RECT part = {0, 0, 2, 2};
    D3D8LockedRect lr = {};
    EXPECT_EQ(s->LockRect(&lr, &part, 0), D3D8_E_NOTIMPL); // only whole
    ASSERT_EQ(s->LockRect(&lr, nullptr, 0), D3D8_OK);
    EXPECT_EQ(lr.bits, tl.bits); // the level's place in the copy
    EXPECT_EQ(lr.pitch, 4);
    std::memset(lr.bits, 3, 8);
    EXPECT_EQ(s->UnlockRect(), D3D8_OK);
    EXPECT_EQ(s->Release(), 0u);
}
