// The back end's texture cache: re-upload on content and palette changes,
// least-recently-used replacement, render targets as textures, bad textures
// and the byte range its hashes cover.
#include "tests/gpu/d3d11_test_util.h"

namespace {

class D3d11TexCache : public D3d11Test {
protected:
    void SetUp() override
    {
        D3d11Test::SetUp();
        start();
    }
    static GpuTextureDesc desc(guest_addr at, uint32_t format = 0x06, uint32_t size = 4, uint32_t pitch = 0)
    {
        GpuTextureDesc t = {};
        t.address = at;
        t.width = t.height = size;
        t.pitch = pitch;
        t.format = format;
        t.address_u = t.address_v = 3;
        t.mip_levels = 1;
        t.use_mask = 3;
        return t;
    }
    static uint32_t uploads() { return gpu_tex_counters.uploads; }
};

TEST(D3d11TexSize, BytesTheDecoderReads)
{
    struct Case {
        uint32_t format, size, pitch;
        uint64_t bytes;
    };
    const Case cases[] = {
        {0x06, 4, 0, 64},                     // swizzled 32-bit: w x h texels
        {0x0B, 4, 0, 16},                     // palettised
        {0x05, 4, 0, 32},                     // swizzled 16-bit
        {0x12, 4, 32, 128},                   // linear: pitch x rows, not 4 x w x h
        {0x12, 4, 8, 64},                     // a pitch below the row still covers the row
        {0x0C, 6, 0, 32},                     // DXT1: four whole 4 x 4 blocks of 8 bytes
        {0x0C, 2, 0, 8},    {0x0E, 6, 0, 64}, // DXT3/5: blocks of 16 bytes
        {0x0F, 4, 0, 16},
    };
    for (const Case& c : cases) {
        GpuTextureDesc t = {};
        t.width = t.height = c.size;
        t.format = c.format;
        t.pitch = c.pitch;
        EXPECT_EQ(gpu_texture_byte_size(&t), c.bytes) << std::hex << c.format << std::dec << " " << c.size;
    }
}

TEST_F(D3d11TexCache, ContentChangeReuploadsIntoTheSameEntry)
{
    // Each texture: one byte changed in the last place its decoder reads.
    struct Case {
        const char* name;
        GpuTextureDesc t;
        uint32_t last_byte;
    };
    const Case cases[] = {
        {"swizzled", desc(D3T_TEXTURE), 63},
        {"linear with a wide pitch", desc(D3T_TEXTURE + 0x1000, 0x12, 4, 32), 3 * 32 + 15},
        {"DXT1 6 x 6", desc(D3T_TEXTURE + 0x2000, 0x0C, 6), 31},
    };
    for (const Case& c : cases) {
        guest_fill(c.t.address, 0x40, 256);
        ID3D11ShaderResourceView* first = gpu_texture_cache_lookup(&c.t);
        ASSERT_NE(first, gpu_d3d.white) << c.name;
        const int entry = gpu_texture_cache_entry(&c.t, nullptr);
        const uint32_t n = uploads();
        EXPECT_EQ(gpu_texture_cache_lookup(&c.t), first) << c.name << ": a second use in the frame";
        gpu_frame_end(nullptr);
        EXPECT_EQ(gpu_texture_cache_lookup(&c.t), first) << c.name << ": unchanged in the next frame";
        EXPECT_EQ(uploads(), n) << c.name;
        guest_st8(c.t.address + c.last_byte, 0x41);
        gpu_frame_end(nullptr);
        ID3D11ShaderResourceView* again = gpu_texture_cache_lookup(&c.t);
        uint32_t changes = 0;
        EXPECT_NE(again, gpu_d3d.white) << c.name;
        EXPECT_EQ(uploads(), n + 1) << c.name;
        EXPECT_EQ(gpu_texture_cache_entry(&c.t, &changes), entry) << c.name;
        EXPECT_EQ(changes, 1u) << c.name;
    }
}

TEST_F(D3d11TexCache, PaletteChangeReuploads)
{
    const guest_addr palette = D3T_TEXTURE + 0x4000;
    GpuTextureDesc t = desc(D3T_TEXTURE, 0x0B);
    t.palette = palette;
    guest_fill(t.address, 1, 16);
    guest_fill(palette, 0x80, 1024);
    ASSERT_NE(gpu_texture_cache_lookup(&t), gpu_d3d.white);
    const uint32_t n = uploads();
    guest_st32(palette + 4, 0xFF00FF00);
    gpu_frame_end(nullptr);
    gpu_texture_cache_lookup(&t);
    EXPECT_EQ(uploads(), n + 1);
}

TEST_F(D3d11TexCache, The769thTextureEvictsTheLeastRecentlyUsed)
{
    const GpuTextureDesc oldest = desc(D3T_TEXTURE);
    ASSERT_NE(gpu_texture_cache_lookup(&oldest), gpu_d3d.white);
    gpu_frame_end(nullptr);
    for (uint32_t i = 1; i < 768; ++i) {
        const GpuTextureDesc t = desc(D3T_TEXTURE + i * 64);
        ASSERT_NE(gpu_texture_cache_lookup(&t), gpu_d3d.white) << i;
    }
    gpu_frame_end(nullptr);
    const GpuTextureDesc extra = desc(D3T_TEXTURE + 768 * 64);
    ASSERT_NE(gpu_texture_cache_lookup(&extra), gpu_d3d.white);
    EXPECT_EQ(gpu_texture_cache_entry(&oldest, nullptr), -1);
    const GpuTextureDesc second = desc(D3T_TEXTURE + 64);
    EXPECT_GE(gpu_texture_cache_entry(&second, nullptr), 0);
    EXPECT_EQ(uploads(), 769u);
}

TEST_F(D3d11TexCache, RenderTargetAddressBindsTheTarget)
{
    const GpuTarget t = target();
    const GpuRenderState s = opaque();
    gpu_clear(&t, &s, 0xF0, 0xFF0000FF, 0);
    const GpuTextureDesc tex = desc(D3T_SURFACE, 0x12, D3T_SIZE, D3T_SIZE * 4);
    EXPECT_EQ(gpu_texture_cache_lookup(&tex), gpu_render_target_get(&t)->srv);
    EXPECT_EQ(uploads(), 0u);
    EXPECT_EQ(gpu_tex_counters.rt_samples, 1u);
}

TEST_F(D3d11TexCache, BadTexturesAreSkippedWithALine)
{
    struct Case {
        const char* name;
        GpuTextureDesc t;
    };
    GpuTextureDesc wide = desc(D3T_TEXTURE, 0x12, 4, 4097 * 4);
    wide.width = 4097;
    const Case cases[] = {
        {"4097 texels wide", wide},
        {"past the end of the contiguous window", desc(0x83FFFFC0, 0x06, 8)},
    };
    for (const Case& c : cases) {
        StderrCapture err;
        EXPECT_EQ(gpu_texture_cache_lookup(&c.t), gpu_d3d.white) << c.name;
        EXPECT_NE(err.take().find("[GPUBE] bad texture skipped: offset"), std::string::npos) << c.name;
    }
    EXPECT_EQ(uploads(), 0u);
}

TEST_F(D3d11TexCache, UploadLogLine)
{
    env("RECOMP_GPU_TEXLOG", "1");
    const guest_addr palette = D3T_TEXTURE + 0x4000;
    GpuTextureDesc t = desc(D3T_TEXTURE, 0x0B);
    t.palette = palette;
    guest_fill(t.address, 1, 16); // every texel is entry 1
    guest_fill(palette, 0, 1024);
    guest_st32(palette + 4, 0xFFFFFFFF);
    StderrCapture err;
    gpu_texture_cache_lookup(&t);
    const std::string log = err.take();
    EXPECT_NE(log.find("[TEXLOG] f0 new tex off=80300000 4x4 fmt=0B pitch=0 pal=80304000 hash="), std::string::npos)
        << log;
    EXPECT_NE(log.find(" pal: alpha0=255 white=1 e0=00000000 e1=FFFFFFFF e255=00000000 palhash="), std::string::npos)
        << log;
    EXPECT_NE(log.find(" decoded: alpha0=0% white=100%\n"), std::string::npos) << log;
}

// A textured draw modulates the vertex colour by the texel.
TEST_F(D3d11TexCache, TexturedDrawModulates)
{
    const GpuTarget t = target();
    GpuRenderState s = opaque();
    GpuTextureDesc tex = desc(D3T_TEXTURE, 0x12, 4, 16);
    tex.filter = 0x01010000;
    for (int i = 0; i < 16; ++i)
        guest_st32(D3T_TEXTURE + 4 * i, 0xFF00FF80);
    gpu_clear(&t, &s, 0xF0, 0, 0);
    draw(t, quad(0xFF808080), s, &tex);
    flip2();
    EXPECT_EQ(count(0xFF008040), 256u);
}

} // namespace
