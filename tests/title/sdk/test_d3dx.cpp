// The D3DX helpers: vertex sizes of the title's formats, and textures from
// image files in memory read with the size their own header gives (the
// title passes 0), refusing headers that claim more than the block.
#include <vector>

#include "runtime/gpu/nv2a_tex.h"
#include "tests/title/sdk/test_d3d_fixture.h"
#include "title/sdk/d3dx.h"

namespace {

// A 24-bit bottom-up BMP of w x h pixels, colours 0xRRGGBB in rows top first.
std::vector<uint8_t> bmp24(uint32_t w, uint32_t h, const std::vector<uint32_t>& rgb)
{
    const uint32_t row = (w * 3 + 3) & ~3u, size = 54 + row * h;
    std::vector<uint8_t> f(size, 0);
    auto le32 = [&f](size_t at, uint32_t v) {
        for (int i = 0; i < 4; i++)
            f[at + i] = (uint8_t)(v >> (8 * i));
    };
    f[0] = 'B';
    f[1] = 'M';
    le32(2, size);
    le32(10, 54);
    le32(14, 40);
    le32(18, w);
    le32(22, h);
    f[26] = 1;
    f[28] = 24;
    for (uint32_t y = 0; y < h; y++)
        for (uint32_t x = 0; x < w; x++) {
            const uint32_t c = rgb[y * w + x];
            uint8_t* p = &f[54 + (h - 1 - y) * row + 3 * x];
            p[0] = (uint8_t)c;
            p[1] = (uint8_t)(c >> 8);
            p[2] = (uint8_t)(c >> 16);
        }
    return f;
}

} // namespace

TEST(D3dx, vertex_sizes_of_the_title_formats)
{
    static const struct {
        uint32_t fvf, bytes;
    } cases[] = {
        {0x052, 28}, {0x152, 36}, {0x15C, 52}, {0x044, 20}, {0x104, 24},
        {0x144, 28}, {0x002, 12}, {0x0C2, 20}, {0x202, 28}, {0x10102, 24}, // two sets; a set of three floats
    };
    for (const auto& c : cases)
        EXPECT_EQ(d3dx_fvf_vertex_size(c.fvf), c.bytes) << std::hex << c.fvf;
}

class D3dxTexture : public D3dTest {
protected:
    uint32_t load(const std::vector<uint8_t>& file, uint32_t size, guest_addr* tex)
    {
        const guest_addr data = 0x00590000, out = 0x0058F000;
        guest_write(data, file.data(), file.size());
        guest_st32(out, 0);
        const uint32_t hr = guest_call_stdcall(gfn::sdk_d3dx_texture_from_memory,
                                               {guest_ld32(D3D_TITLE_DEVICE_VAR), data, size, 0xFFFFFFFF, 0xFFFFFFFF, 0,
                                                0, 0xFFFFFFFF, 1, 2, 2, 0, 0, 0, out});
        *tex = guest_ld32(out);
        return hr;
    }
};

TEST_F(D3dxTexture, bmp_with_size_zero_becomes_a_swizzled_texture)
{
    create();
    const std::vector<uint32_t> px = {0xFF0000, 0x00FF00, 0x0000FF, 0x102030, 0x405060, 0x708090};
    guest_addr tex = 0;
    ASSERT_EQ(load(bmp24(3, 2, px), 0, &tex), 0u);
    ASSERT_NE(tex, 0u);
    const D3dResource* t = d3d_resource(tex);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->format, 7u);
    EXPECT_EQ(t->width, 4u) << "swizzled sides round up";
    EXPECT_EQ(t->height, 2u);
    uint32_t xm, ym;
    nv2a_swizzle_masks(4, 2, &xm, &ym);
    for (uint32_t y = 0; y < 2; y++)
        for (uint32_t x = 0; x < 3; x++)
            EXPECT_EQ(guest_ld32(t->va + 4 * nv2a_swizzle_index(x, y, xm, ym)), 0xFF000000u | px[y * 3 + x])
                << x << "," << y;
}

TEST_F(D3dxTexture, headers_that_claim_more_than_the_block_are_refused)
{
    create();
    const std::vector<uint32_t> px(16 * 16, 0x336699);
    std::vector<uint8_t> good = bmp24(16, 16, px);
    guest_addr tex = 0;
    // The caller's size smaller than the file: refused.
    EXPECT_EQ(load(good, (uint32_t)good.size(), &tex), 0u);
    EXPECT_NE(load(good, (uint32_t)good.size() - 1, &tex), 0u);
    EXPECT_EQ(tex, 0u);
    // A file size too small for its pixel rows, and a pixel offset past it.
    std::vector<uint8_t> short_file = good;
    short_file[2] = (uint8_t)(good.size() - 4);
    short_file[3] = (uint8_t)((good.size() - 4) >> 8);
    EXPECT_NE(load(short_file, 0, &tex), 0u);
    std::vector<uint8_t> far_offset = good;
    far_offset[11] = 0x10; // pixels at 0x1036
    EXPECT_NE(load(far_offset, 0, &tex), 0u);
    // Sizes and kinds not read.
    std::vector<uint8_t> huge = good;
    huge[19] = 0x40; // width 0x4010
    EXPECT_NE(load(huge, 0, &tex), 0u);
    std::vector<uint8_t> unknown = good;
    unknown[0] = 'X';
    EXPECT_NE(load(unknown, 0, &tex), 0u);
    EXPECT_EQ(tex, 0u);
}

TEST_F(D3dxTexture, dds_sixteen_and_thirty_two_bit)
{
    create();
    std::vector<uint8_t> f(128 + 2 * 2 * 4, 0);
    auto le32 = [&f](size_t at, uint32_t v) {
        for (int i = 0; i < 4; i++)
            f[at + i] = (uint8_t)(v >> (8 * i));
    };
    le32(0, 0x20534444);
    le32(4, 124);
    le32(12, 2);
    le32(16, 2);
    le32(80, 0x41);
    le32(88, 32);
    le32(92, 0xFF0000);
    le32(96, 0xFF00);
    le32(100, 0xFF);
    le32(104, 0xFF000000);
    for (uint32_t i = 0; i < 4; i++)
        le32(128 + 4 * i, 0x80000000u | i);
    guest_addr tex = 0;
    ASSERT_EQ(load(f, 0, &tex), 0u);
    EXPECT_EQ(d3d_resource(tex)->format, 6u);
    EXPECT_EQ(guest_ld32(d3d_resource(tex)->va + 4 * 3), 0x80000003u) << "(1,1) is the last texel of a 2 x 2 swizzle";
    // 16-bit R5G6B5.
    le32(80, 0x40);
    le32(88, 16);
    le32(92, 0xF800);
    le32(96, 0x07E0);
    le32(100, 0x001F);
    le32(104, 0);
    ASSERT_EQ(load(f, 0, &tex), 0u);
    EXPECT_EQ(d3d_resource(tex)->format, 5u);
    // Pixels (1,0) and (0,1) are the high and low halves of the second word.
    EXPECT_EQ(guest_ld16(d3d_resource(tex)->va + 2), 0x8000u);
    EXPECT_EQ(guest_ld16(d3d_resource(tex)->va + 4), 0x0001u);
    // A caller's size below what the header claims.
    EXPECT_NE(load(f, 128 + 7, &tex), 0u);
}
