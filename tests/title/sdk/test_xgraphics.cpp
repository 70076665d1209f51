// Swizzle and unswizzle against the runtime's texture decoder (the Morton
// order the processor reads), for every texel size and the shapes the title
// uses, with and without rectangles and points.
#include <vector>

#include "runtime/gpu/nv2a_tex.h"
#include "tests/kit/title/title_kit.h"
#include "title/sdk/sdk_plan.h"
#include "title/sdk/xgraphics.h"

namespace {

struct Shape {
    uint32_t w, h, bpp;
};

const Shape SHAPES[] = {
    {1, 1, 4}, {4, 4, 4}, {16, 8, 2}, {8, 32, 2}, {64, 64, 1}, {256, 16, 4}, {2, 128, 1}, {512, 512, 4},
};

// A recognisable texel value for (x, y), truncated to the texel size.
uint32_t texel(uint32_t x, uint32_t y, uint32_t bpp)
{
    const uint32_t v = 0x9E3779B9u * (x + 1) ^ (y + 7) * 0x85EBCA6Bu;
    return bpp == 4 ? v : bpp == 2 ? v & 0xFFFF : v & 0xFF;
}

uint32_t load(guest_addr a, uint32_t bpp) { return bpp == 4 ? guest_ld32(a) : bpp == 2 ? guest_ld16(a) : guest_ld8(a); }

void store(guest_addr a, uint32_t bpp, uint32_t v)
{
    if (bpp == 4)
        guest_st32(a, v);
    else if (bpp == 2)
        guest_st16(a, (uint16_t)v);
    else
        guest_st8(a, (uint8_t)v);
}

} // namespace

TEST(XGraphics, masks_and_swizzle_match_the_runtime_decoder_and_round_trip)
{
    TitleGuest g;
    for (const Shape& s : SHAPES) {
        SCOPED_TRACE(testing::Message() << s.w << "x" << s.h << " bpp " << s.bpp);
        uint32_t xm, ym, rxm, rym;
        xgraphics_masks(s.w, s.h, &xm, &ym);
        nv2a_swizzle_masks(s.w, s.h, &rxm, &rym);
        EXPECT_EQ(xm, rxm);
        EXPECT_EQ(ym, rym);
        const uint32_t bytes = s.w * s.h * s.bpp;
        const guest_addr linear = g.alloc(bytes), swz = g.alloc(bytes), back = g.alloc(bytes);
        for (uint32_t y = 0; y < s.h; y++)
            for (uint32_t x = 0; x < s.w; x++)
                store(linear + (y * s.w + x) * s.bpp, s.bpp, texel(x, y, s.bpp));
        g.call_stdcall(gfn::sdk_xgraphics_swizzle_rect, {linear, 0, 0, swz, s.w, s.h, 0, s.bpp});
        size_t wrong = 0;
        for (uint32_t y = 0; y < s.h; y++)
            for (uint32_t x = 0; x < s.w; x++)
                wrong += load(swz + nv2a_swizzle_index(x, y, rxm, rym) * s.bpp, s.bpp) != texel(x, y, s.bpp);
        EXPECT_EQ(wrong, 0u) << "texels where the processor does not read them";
        g.call_stdcall(gfn::sdk_xgraphics_unswizzle_rect, {swz, s.w, s.h, 0, back, 0, 0, s.bpp});
        std::vector<uint8_t> a(bytes), b(bytes);
        guest_read(a.data(), linear, bytes);
        guest_read(b.data(), back, bytes);
        EXPECT_EQ(a, b);
    }
}

TEST(XGraphics, rectangles_land_at_their_points_and_stay_inside_the_texture)
{
    TitleGuest g;
    const uint32_t w = 16, h = 16, bpp = 4;
    uint32_t xm, ym;
    nv2a_swizzle_masks(w, h, &xm, &ym);
    const guest_addr img = g.alloc(w * h * bpp), swz = g.alloc(w * h * bpp + 64), lin = g.alloc(w * h * bpp);
    const guest_addr rect = g.alloc(16), point = g.alloc(8);
    for (uint32_t i = 0; i < w * h; i++)
        guest_st32(img + 4 * i, 0x1000 + i);
    guest_st32(swz + w * h * bpp, 0xA5A5A5A5); // guard after the texture
    // Source rectangle (2,3)-(6,5) of a 16-wide image to the texture at (12, 14):
    // clipped at the texture's right and bottom edges (4 x 2 fits 4 x 2).
    g.write_table32(rect, {2, 3, 6, 5});
    g.write_table32(point, {12, 14});
    g.call_stdcall(gfn::sdk_xgraphics_swizzle_rect, {img, w * bpp, rect, swz, w, h, point, bpp});
    for (uint32_t y = 0; y < 2; y++)
        for (uint32_t x = 0; x < 4; x++)
            EXPECT_EQ(guest_ld32(swz + 4 * nv2a_swizzle_index(12 + x, 14 + y, xm, ym)), 0x1000 + (3 + y) * w + 2 + x);
    EXPECT_EQ(guest_ld32(swz + 4 * nv2a_swizzle_index(11, 14, xm, ym)), 0u);
    // Wider than the room at the point: clipped, nothing past the texture.
    g.write_table32(rect, {0, 0, 16, 16});
    g.write_table32(point, {8, 8});
    g.call_stdcall(gfn::sdk_xgraphics_swizzle_rect, {img, w * bpp, rect, swz, w, h, point, bpp});
    EXPECT_EQ(guest_ld32(swz + 4 * nv2a_swizzle_index(15, 15, xm, ym)), 0x1000 + 7 * w + 7);
    EXPECT_EQ(guest_ld32(swz + w * h * bpp), 0xA5A5A5A5u);
    // Unswizzle of a texture rectangle lands at its own position in a full-size image.
    g.write_table32(rect, {12, 14, 16, 16});
    g.write_table32(point, {12, 14});
    g.call_stdcall(gfn::sdk_xgraphics_unswizzle_rect, {swz, w, h, rect, lin, w * bpp, point, bpp});
    EXPECT_EQ(guest_ld32(lin + 4 * (14 * w + 12)), guest_ld32(swz + 4 * nv2a_swizzle_index(12, 14, xm, ym)));
    EXPECT_EQ(guest_ld32(lin + 4 * (15 * w + 15)), guest_ld32(swz + 4 * nv2a_swizzle_index(15, 15, xm, ym)));
    EXPECT_EQ(guest_ld32(lin + 4 * (13 * w + 12)), 0u);
    // Refused: zero or oversized sides, odd texel sizes, a point outside.
    g.write_table32(point, {16, 0});
    g.call_stdcall(gfn::sdk_xgraphics_swizzle_rect, {img, 0, 0, swz, w, h, point, bpp});
    g.call_stdcall(gfn::sdk_xgraphics_swizzle_rect, {img, 0, 0, swz, 8192, 8192, 0, bpp});
    g.call_stdcall(gfn::sdk_xgraphics_swizzle_rect, {img, 0, 0, swz, w, h, 0, 3});
    EXPECT_EQ(guest_ld32(swz + w * h * bpp), 0xA5A5A5A5u);
}
