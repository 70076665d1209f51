// Format table, sizes, texel conversions and unswizzling of the Direct3D 8
// layer (no device needed).
#include <cstring>
#include <map>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/d3d8/d3d8_format.h"
#include "runtime/d3d8/d3d8_internal.h"
#include "tests/kit/test_guest.h"

TEST(d3d8_format, every_code_maps_to_its_dxgi_format)
{
    // DXGI format numbers with their codes.
    const std::map<int, std::vector<uint32_t>> table = {
        {61, {0, 19}},
        {49, {1, 22, 23, 26, 27, 32, 40, 41}},
        {86, {2, 3, 16, 28, 56, 61}},
        {115, {4, 29, 57, 62}},
        {85, {5, 17, 39, 55}},
        {87, {6, 11, 18, 36, 37, 59, 64}},
        {88, {7, 30}},
        {31, {8, 13}},
        {51, {9, 10, 21, 24}},
        {71, {12, 88, 120}},
        {74, {14, 89, 118}},
        {77, {15, 90, 119}},
        {65, {25, 31}},
        {54, {33, 45, 49, 91}},
        {41, {34, 71, 92, 103}},
        {34, {35, 93}},
        {16, {38, 70, 72, 73, 94, 104, 105, 122}},
        {45, {42, 43, 46, 47, 84, 85, 114, 115}},
        {55, {44, 48}},
        {56, {50, 53}},
        {37, {51, 54}},
        {10, {52, 95}},
        {28, {58, 60, 63, 65}},
        {35, {66, 67, 97, 98}},
        {11, {68, 99}},
        {2, {69, 75, 96, 121}},
        {13, {74, 106}},
        {24, {76, 78, 79, 80, 108, 109, 110, 111}},
        {4, {81, 107}},
        {26, {82, 83, 112, 113}},
        {40, {86, 116}},
        {83, {87, 117}},
        {57, {101}},
        {42, {102}},
    };
    std::map<uint32_t, int> expected;
    for (const auto& row : table)
        for (uint32_t c : row.second)
            expected[c] = row.first;
    for (uint32_t code = 0; code < 123; ++code) {
        StderrCapture err;
        const int got = (int)d3d8_format_to_dxgi(code);
        const std::string text = err.take();
        char message[64];
        std::snprintf(message, sizeof message, "D3D8: Unknown format 0x%X, using R8G8B8A8\n", code);
        if (expected.count(code)) {
            EXPECT_EQ(got, expected[code]) << "code " << code;
            EXPECT_EQ(text, "") << "code " << code;
        } else {
            EXPECT_EQ(got, 28) << "code " << code;
            EXPECT_EQ(text, message) << "code " << code;
        }
    }
    StderrCapture err;
    EXPECT_EQ((int)d3d8_format_to_dxgi(200), 28);
    EXPECT_EQ(err.take(), "D3D8: Unknown format 0xC8, using R8G8B8A8\n");
}

TEST(d3d8_format, sizes_and_classes)
{
    static const struct {
        uint32_t code, width, height;
        uint64_t row_bytes;
        uint32_t rows;
    } cases[] = {
        {12, 4, 4, 8, 1},                         // one BC1 block
        {15, 2, 2, 16, 1},                        // a 2 x 2 BC3 level still takes one block
        {14, 9, 5, 48, 2},                        // partial blocks round up
        {0, 7, 3, 7, 3},                          // 8-bit
        {5, 7, 3, 14, 3},                         // 16-bit
        {6, 7, 3, 28, 3},                         // 32-bit
        {69, 3, 1, 48, 1},                        // 128-bit
        {38, 3, 1, 24, 1},                        // 64-bit
        {6, 0xFFFFFFFF, 1, 0xFFFFFFFFull * 4, 1}, // no 32-bit overflow
    };
    for (const auto& c : cases) {
        EXPECT_EQ(d3d8_format_row_bytes(c.code, c.width), c.row_bytes) << c.code;
        EXPECT_EQ(d3d8_format_rows(c.code, c.height), c.rows) << c.code;
    }
    EXPECT_FALSE(d3d8_format_needs_conversion(7));
    EXPECT_TRUE(d3d8_format_needs_conversion(11));
    EXPECT_EQ(d3d8_format_converted_bits(11), 32u);
    EXPECT_EQ(d3d8_format_converted_bits(1), 16u);
    EXPECT_EQ(d3d8_format_converted_bits(36), 32u);
    for (uint32_t c : {42u, 49u, 84u, 86u, 114u, 116u})
        EXPECT_TRUE(d3d8_format_is_depth(c)) << c;
    for (uint32_t c : {41u, 50u, 87u, 113u, 117u})
        EXPECT_FALSE(d3d8_format_is_depth(c)) << c;
    EXPECT_TRUE(d3d8_format_is_swizzled(6));
    EXPECT_FALSE(d3d8_format_is_swizzled(18));
    EXPECT_TRUE(d3d8_format_is_swizzled(300));
}

TEST(d3d8_format, one_texel_per_conversion)
{
    uint32_t palette[256] = {};
    palette[7] = 0x80112233; // alpha 0x80, then the three colour bytes
    ASSERT_EQ(d3d8_device.SetPalette(2, palette), D3D8_OK);
    static const struct {
        uint32_t code;
        std::vector<uint8_t> src, dst;
        uint32_t stage;
    } cases[] = {
        {1, {0x3A}, {0xAA, 0x33}, 0},
        {27, {0xF0}, {0x00, 0xFF}, 0},
        {9, {0x1F, 0xF8}, {0xF8, 0xF8}, 0}, // low 5 bits and bits 11-15
        {24, {0x01, 0x08}, {0x08, 0x08}, 0},
        {11, {7}, {0x11, 0x22, 0x33, 0x80}, 2},
        {52, {1, 2, 3, 4, 5, 6, 7, 8}, {7, 8, 5, 6, 3, 4, 1, 2}, 0},
        {69,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
         {13, 14, 15, 16, 9, 10, 11, 12, 5, 6, 7, 8, 1, 2, 3, 4},
         0},
        {56, {0x03, 0x00}, {0x01, 0x80}, 0},                         // rotate right by 1
        {62, {0x21, 0x43}, {0x32, 0x14}, 0},                         // rotate right by 4
        {76, {0xFF, 0x03, 0x00, 0x00}, {0x00, 0x00, 0xF0, 0x3F}, 0}, // bits 0-9 to 20-29
        {76, {0x00, 0x00, 0xF0, 0xFF}, {0xFF, 0x03, 0x00, 0xC0}, 0}, // and back; 30-31 kept
        {6, {1, 2, 3, 4}, {1, 2, 3, 4}, 0},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> out(c.dst.size(), 0xEE);
        d3d8_convert_pixels(c.code, 1, 1, c.src.data(), out.data(), c.stage);
        EXPECT_EQ(out, c.dst) << "code " << c.code;
    }
    d3d8_device.SetPalette(2, nullptr);
}

TEST(d3d8_format, packed_yuv_rows)
{
    // White, black, then an odd final texel that repeats the last one.
    const uint8_t yuy2[] = {235, 128, 16, 128, 99, 99};
    const uint8_t uyvy[] = {128, 235, 128, 16, 99, 99};
    const uint8_t red[] = {81, 90, 81, 240};
    const uint8_t white_black_black[] = {255, 255, 255, 255, 0, 0, 0, 255, 0, 0, 0, 255};
    for (uint32_t code : {36u, 37u}) {
        uint8_t out[12];
        std::memset(out, 0xEE, sizeof out);
        d3d8_convert_pixels(code, 3, 1, code == 36 ? yuy2 : uyvy, out, 0);
        EXPECT_EQ(0, std::memcmp(out, white_black_black, 12)) << code;
    }
    uint8_t out[8];
    d3d8_convert_pixels(36, 2, 1, red, out, 0);
    const uint8_t bgra[] = {0, 0, 255, 255, 0, 0, 255, 255};
    EXPECT_EQ(0, std::memcmp(out, bgra, 8));
}

TEST(d3d8_format, unswizzle_2d_follows_the_mask_rule)
{
    // 8 x 2 of one byte: index bits x0 y0 x1 x2, x0 lowest.
    uint8_t src[16], dst[16];
    for (int i = 0; i < 16; ++i)
        src[i] = (uint8_t)i;
    d3d8_unswizzle_2d(dst, src, sizeof src, 8, 2, 1);
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 8; ++x) {
            const uint32_t i = (x & 1) | y << 1 | ((x >> 1) & 1) << 2 | ((x >> 2) & 1) << 3;
            EXPECT_EQ(dst[y * 8 + x], i) << x << "," << y;
        }
}

// The index the 2-D mask rule gives, evaluated bit by bit.
static uint32_t mask_rule_index(uint32_t x, uint32_t y, uint32_t w, uint32_t h)
{
    uint32_t i = 0, bit = 0, xb = 0, yb = 0;
    for (uint32_t m = 1; m < w || m < h; m <<= 1) {
        if (m < w)
            i |= ((x >> xb++) & 1) << bit++;
        if (m < h)
            i |= ((y >> yb++) & 1) << bit++;
    }
    return i;
}

TEST(d3d8_format, unswizzle_2d_non_power_of_two_stays_inside_the_source)
{
    static const struct {
        uint32_t w, h, bytes;
    } cases[] = {{3, 3, 1}, {5, 2, 2}, {6, 7, 4}, {4, 4, 4}, {1, 9, 1}};
    for (const auto& c : cases) {
        const size_t n = (size_t)c.w * c.h;
        std::vector<uint8_t> src(n * c.bytes + 64, 0xEE); // bytes past the source are 0xEE
        for (size_t i = 0; i < n * c.bytes; ++i)
            src[i] = (uint8_t)(i / c.bytes + 1);
        std::vector<uint8_t> dst(n * c.bytes, 0x55);
        d3d8_unswizzle_2d(dst.data(), src.data(), n * c.bytes, c.w, c.h, c.bytes);
        for (uint32_t y = 0; y < c.h; ++y)
            for (uint32_t x = 0; x < c.w; ++x) {
                const uint32_t i = mask_rule_index(x, y, c.w, c.h);
                const uint8_t want = i < n ? (uint8_t)(i + 1) : 0;
                for (uint32_t b = 0; b < c.bytes; ++b)
                    EXPECT_EQ(dst[((size_t)y * c.w + x) * c.bytes + b], want)
                        << c.w << "x" << c.h << " " << x << "," << y;
            }
    }
}

// The 3-D index: per round one bit of x, then y, then z, each while its
// halved dimension is 2 or more.
static uint32_t volume_index(uint32_t x, uint32_t y, uint32_t z, uint32_t w, uint32_t h, uint32_t d)
{
    uint32_t i = 0, bit = 0, xb = 0, yb = 0, zb = 0;
    while (w >= 2 || h >= 2 || d >= 2) {
        if (w >= 2) {
            i |= ((x >> xb++) & 1) << bit++;
            w >>= 1;
        }
        if (h >= 2) {
            i |= ((y >> yb++) & 1) << bit++;
            h >>= 1;
        }
        if (d >= 2) {
            i |= ((z >> zb++) & 1) << bit++;
            d >>= 1;
        }
    }
    return i;
}

TEST(d3d8_format, unswizzle_volume_matches_direct_evaluation)
{
    static const struct {
        uint32_t w, h, d, bytes;
    } cases[] = {{4, 2, 2, 1}, {2, 4, 8, 2}, {8, 8, 1, 1}, {3, 2, 5, 1}, {5, 3, 3, 4}};
    for (const auto& c : cases) {
        const size_t n = (size_t)c.w * c.h * c.d;
        std::vector<uint8_t> src(n * c.bytes + 64, 0xEE);
        for (size_t i = 0; i < n * c.bytes; ++i)
            src[i] = (uint8_t)(i / c.bytes + 1);
        std::vector<uint8_t> dst(n * c.bytes, 0x55);
        d3d8_unswizzle_volume(dst.data(), src.data(), n * c.bytes, c.w, c.h, c.d, c.bytes);
        for (uint32_t z = 0; z < c.d; ++z)
            for (uint32_t y = 0; y < c.h; ++y)
                for (uint32_t x = 0; x < c.w; ++x) {
                    const uint32_t i = volume_index(x, y, z, c.w, c.h, c.d);
                    const uint8_t want = i < n ? (uint8_t)(i + 1) : 0;
                    const size_t at = (((size_t)z * c.h + y) * c.w + x) * c.bytes;
                    EXPECT_EQ(dst[at], want) << c.w << "x" << c.h << "x" << c.d << " " << x << "," << y << "," << z;
                }
    }
}
