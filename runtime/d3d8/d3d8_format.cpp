// Format table, size rules, texel conversion and unswizzling of the
// Direct3D 8 layer.
#include "runtime/d3d8/d3d8_format.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "runtime/d3d8/d3d8_state.h"
#include "runtime/gpu/nv2a_tex.h"

namespace {

struct FormatRow {
    DXGI_FORMAT dxgi;
    uint8_t codes[9];
    uint8_t count;
};

// Codes per DXGI format; 0 stands only where count says so.
const FormatRow FORMAT_ROWS[] = {
    {DXGI_FORMAT_R8_UNORM, {0, 19}, 2},
    {DXGI_FORMAT_R8G8_UNORM, {1, 22, 23, 26, 27, 32, 40, 41}, 8},
    {DXGI_FORMAT_B5G5R5A1_UNORM, {2, 3, 16, 28, 56, 61}, 6},
    {DXGI_FORMAT_B4G4R4A4_UNORM, {4, 29, 57, 62}, 4},
    {DXGI_FORMAT_B5G6R5_UNORM, {5, 17, 39, 55}, 4},
    {DXGI_FORMAT_B8G8R8A8_UNORM, {6, 11, 18, 36, 37, 59, 64}, 7},
    {DXGI_FORMAT_B8G8R8X8_UNORM, {7, 30}, 2},
    {DXGI_FORMAT_R8G8B8A8_SNORM, {8, 13}, 2},
    {DXGI_FORMAT_R8G8_SNORM, {9, 10, 21, 24}, 4},
    {DXGI_FORMAT_BC1_UNORM, {12, 88, 120}, 3},
    {DXGI_FORMAT_BC2_UNORM, {14, 89, 118}, 3},
    {DXGI_FORMAT_BC3_UNORM, {15, 90, 119}, 3},
    {DXGI_FORMAT_A8_UNORM, {25, 31}, 2},
    {DXGI_FORMAT_R16_FLOAT, {33, 45, 49, 91}, 4},
    {DXGI_FORMAT_R32_FLOAT, {34, 71, 92, 103}, 4},
    {DXGI_FORMAT_R16G16_FLOAT, {35, 93}, 2},
    {DXGI_FORMAT_R32G32_FLOAT, {38, 70, 72, 73, 94, 104, 105, 122}, 8},
    {DXGI_FORMAT_D24_UNORM_S8_UINT, {42, 43, 46, 47, 84, 85, 114, 115}, 8},
    {DXGI_FORMAT_D16_UNORM, {44, 48}, 2},
    {DXGI_FORMAT_R16_UNORM, {50, 53}, 2},
    {DXGI_FORMAT_R16G16_SNORM, {51, 54}, 2},
    {DXGI_FORMAT_R16G16B16A16_FLOAT, {52, 95}, 2},
    {DXGI_FORMAT_R8G8B8A8_UNORM, {58, 60, 63, 65}, 4},
    {DXGI_FORMAT_R16G16_UNORM, {66, 67, 97, 98}, 4},
    {DXGI_FORMAT_R16G16B16A16_UNORM, {68, 99}, 2},
    {DXGI_FORMAT_R32G32B32A32_FLOAT, {69, 75, 96, 121}, 4},
    {DXGI_FORMAT_R16G16B16A16_SNORM, {74, 106}, 2},
    {DXGI_FORMAT_R10G10B10A2_UNORM, {76, 78, 79, 80, 108, 109, 110, 111}, 8},
    {DXGI_FORMAT_R32G32B32A32_SINT, {81, 107}, 2},
    {DXGI_FORMAT_R11G11B10_FLOAT, {82, 83, 112, 113}, 4},
    {DXGI_FORMAT_D32_FLOAT, {86, 116}, 2},
    {DXGI_FORMAT_BC5_UNORM, {87, 117}, 2},
    {DXGI_FORMAT_R16_UINT, {101}, 1},
    {DXGI_FORMAT_R32_UINT, {102}, 1},
};

enum {
    FORMAT_CODES = 123
};

struct FormatTable {
    DXGI_FORMAT dxgi[FORMAT_CODES];
    FormatTable()
    {
        for (auto& d : dxgi)
            d = DXGI_FORMAT_UNKNOWN;
        for (const FormatRow& r : FORMAT_ROWS)
            for (uint8_t i = 0; i < r.count; ++i)
                dxgi[r.codes[i]] = r.dxgi;
    }
};

const FormatTable& format_table()
{
    static const FormatTable t;
    return t;
}

bool in_list(uint32_t code, std::initializer_list<uint32_t> list)
{
    for (uint32_t c : list)
        if (c == code)
            return true;
    return false;
}

} // namespace

DXGI_FORMAT d3d8_format_to_dxgi(uint32_t code)
{
    if (code < FORMAT_CODES && format_table().dxgi[code] != DXGI_FORMAT_UNKNOWN)
        return format_table().dxgi[code];
    std::fprintf(stderr, "D3D8: Unknown format 0x%X, using R8G8B8A8\n", code);
    return DXGI_FORMAT_R8G8B8A8_UNORM;
}

uint32_t d3d8_format_bits(uint32_t code)
{
    if (in_list(code, {12, 88, 120}))
        return 4;
    if (in_list(code, {0, 1, 11, 14, 15, 19, 25, 27, 31, 87, 89, 90, 117, 118, 119}))
        return 8;
    if ((code >= 2 && code <= 5) || (code >= 21 && code <= 24) || (code >= 39 && code <= 41) ||
        (code >= 48 && code <= 50) || (code >= 55 && code <= 57) ||
        in_list(code, {9, 10, 16, 17, 26, 28, 29, 32, 33, 36, 37, 44, 45, 53, 61, 62, 91, 101}))
        return 16;
    if (in_list(code, {38, 52, 68, 70, 72, 73, 74, 94, 95, 99, 104, 105, 106, 122}))
        return 64;
    if (in_list(code, {69, 75, 81, 96, 107, 121}))
        return 128;
    return 32;
}

int d3d8_format_is_compressed(uint32_t code) { return in_list(code, {12, 14, 15, 87, 88, 89, 90, 117, 118, 119, 120}); }

int d3d8_format_is_depth(uint32_t code)
{
    return (code >= 42 && code <= 49) || (code >= 84 && code <= 86) || (code >= 114 && code <= 116);
}

int d3d8_format_is_palettised(uint32_t code) { return code == 11; }

int d3d8_format_needs_conversion(uint32_t code)
{
    return in_list(code, {1, 9, 11, 24, 27, 36, 37, 52, 56, 57, 61, 62, 68, 69, 75, 76, 78, 95, 96, 99, 108, 109, 121});
}

uint32_t d3d8_format_converted_bits(uint32_t code)
{
    if (code == 1 || code == 27)
        return 16;
    if (code == 11 || code == 36 || code == 37)
        return 32;
    return d3d8_format_bits(code);
}

int d3d8_format_is_swizzled(uint32_t code)
{
    // The graphics side classifies the console's codes and the layer's own;
    // codes past the layer's table count as swizzled there too.
    return code >= FORMAT_CODES ? 1 : nv2a_texture_format_is_swizzled(code);
}

uint64_t d3d8_format_row_bytes(uint32_t code, uint32_t width)
{
    if (d3d8_format_is_compressed(code)) {
        const uint64_t block = d3d8_format_bits(code) == 4 ? 8 : 16;
        return ((uint64_t)width + 3) / 4 * block;
    }
    return (uint64_t)width * d3d8_format_bits(code) / 8;
}

uint32_t d3d8_format_rows(uint32_t code, uint32_t height)
{
    return d3d8_format_is_compressed(code) ? (uint32_t)(((uint64_t)height + 3) / 4) : height;
}

// Converts one row of `width` texels.
static void convert_row(uint32_t code, uint32_t width, const uint8_t* s, uint8_t* d, const uint32_t* palette)
{
    switch (code) {
    case 1:
    case 27:
        for (uint32_t x = 0; x < width; ++x) {
            d[2 * x] = (uint8_t)((s[x] & 15) * 17);
            d[2 * x + 1] = (uint8_t)((s[x] >> 4) * 17);
        }
        return;
    case 9:
    case 24:
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t v = s[2 * x] | (uint32_t)s[2 * x + 1] << 8;
            d[2 * x] = (uint8_t)((v & 31) * 8);
            d[2 * x + 1] = (uint8_t)(((v >> 11) & 31) * 8);
        }
        return;
    case 11:
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t e = palette[s[x]];
            d[4 * x] = (uint8_t)(e >> 16);
            d[4 * x + 1] = (uint8_t)(e >> 8);
            d[4 * x + 2] = (uint8_t)e;
            d[4 * x + 3] = (uint8_t)(e >> 24);
        }
        return;
    case 36:
    case 37: {
        const bool uyvy = code == 37;
        for (uint32_t p = 0; 2 * p + 2 <= width; ++p) {
            const uint8_t* q = s + 4 * p;
            const int y0 = uyvy ? q[1] : q[0], u = uyvy ? q[0] : q[1];
            const int y1 = uyvy ? q[3] : q[2], v = uyvy ? q[2] : q[3];
            const int dd = u - 128, e = v - 128;
            const int ys[2] = {y0, y1};
            for (int k = 0; k < 2; ++k) {
                const int c = 298 * (ys[k] - 16);
                const int rgb[3] = {(c + 516 * dd + 128) >> 8, (c - 100 * dd - 208 * e + 128) >> 8,
                                    (c + 409 * e + 128) >> 8};
                uint8_t* o = d + 4 * (2 * p + k);
                for (int i = 0; i < 3; ++i)
                    o[i] = (uint8_t)(rgb[i] < 0 ? 0 : rgb[i] > 255 ? 255 : rgb[i]);
                o[3] = 255;
            }
        }
        if (width & 1) {
            uint8_t* last = d + 4 * (width - 1);
            if (width > 1)
                std::memcpy(last, last - 4, 4);
            else
                std::memset(last, 0, 4);
        }
        return;
    }
    case 52:
    case 68:
    case 95:
    case 99:
    case 69:
    case 75:
    case 96:
    case 121: {
        const uint32_t ch = d3d8_format_bits(code) / 32; // bytes per channel
        for (uint32_t x = 0; x < width; ++x)
            for (uint32_t c = 0; c < 4; ++c)
                std::memcpy(d + (4 * x + c) * ch, s + (4 * x + 3 - c) * ch, ch);
        return;
    }
    case 56:
    case 61:
    case 57:
    case 62: {
        const uint32_t r = code == 56 || code == 61 ? 1 : 4;
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t v = s[2 * x] | (uint32_t)s[2 * x + 1] << 8;
            const uint32_t o = ((v >> r) | (v << (16 - r))) & 0xFFFF;
            d[2 * x] = (uint8_t)o;
            d[2 * x + 1] = (uint8_t)(o >> 8);
        }
        return;
    }
    case 76:
    case 78:
    case 108:
    case 109:
        for (uint32_t x = 0; x < width; ++x) {
            uint32_t v;
            std::memcpy(&v, s + 4 * x, 4);
            v = (v & 0xC00FFC00u) | (v & 0x3FFu) << 20 | ((v >> 20) & 0x3FFu);
            std::memcpy(d + 4 * x, &v, 4);
        }
        return;
    default:
        std::memcpy(d, s, (size_t)d3d8_format_row_bytes(code, width));
        return;
    }
}

static void convert_image(uint32_t code, uint32_t width, uint32_t height, const uint8_t* src, size_t src_pitch,
                          uint8_t* dst, uint32_t palette_stage)
{
    const uint32_t* palette = code == 11 ? d3d8_palette(palette_stage) : nullptr;
    const size_t dst_pitch = (size_t)width * d3d8_format_converted_bits(code) / 8;
    for (uint32_t y = 0; y < height; ++y)
        convert_row(code, width, src + y * src_pitch, dst + y * dst_pitch, palette);
}

void d3d8_convert_pixels(uint32_t code, uint32_t width, uint32_t height, const void* src, void* dst,
                         uint32_t palette_stage)
{
    convert_image(code, width, height, (const uint8_t*)src, (size_t)d3d8_format_row_bytes(code, width), (uint8_t*)dst,
                  palette_stage);
}

void d3d8_unswizzle_2d(void* dst, const void* src, size_t src_bytes, uint32_t width, uint32_t height,
                       uint32_t texel_bytes)
{
    uint32_t xm = 0, ym = 0, bit = 0;
    for (uint64_t m = 1; m < width || m < height; m <<= 1) {
        if (m < width)
            xm |= 1u << bit++;
        if (m < height)
            ym |= 1u << bit++;
    }
    const uint64_t texels = texel_bytes ? src_bytes / texel_bytes : 0;
    const uint8_t* s = (const uint8_t*)src;
    uint8_t* d = (uint8_t*)dst;
    uint32_t py = 0;
    for (uint32_t y = 0; y < height; ++y) {
        uint32_t px = 0;
        for (uint32_t x = 0; x < width; ++x) {
            const uint64_t i = px | py;
            if (i < texels)
                std::memcpy(d, s + i * texel_bytes, texel_bytes);
            else
                std::memset(d, 0, texel_bytes);
            d += texel_bytes;
            px = (px - xm) & xm;
        }
        py = (py - ym) & ym;
    }
}

void d3d8_unswizzle_volume(void* dst, const void* src, size_t src_bytes, uint32_t width, uint32_t height,
                           uint32_t depth, uint32_t texel_bytes)
{
    uint32_t xm = 0, ym = 0, zm = 0, bit = 0;
    for (uint32_t w = width, h = height, dd = depth; (w >= 2 || h >= 2 || dd >= 2) && bit < 32;) {
        if (w >= 2) {
            xm |= 1u << bit++;
            w >>= 1;
        }
        if (h >= 2 && bit < 32) {
            ym |= 1u << bit++;
            h >>= 1;
        }
        if (dd >= 2 && bit < 32) {
            zm |= 1u << bit++;
            dd >>= 1;
        }
    }
    const uint64_t texels = texel_bytes ? src_bytes / texel_bytes : 0;
    const uint8_t* s = (const uint8_t*)src;
    uint8_t* d = (uint8_t*)dst;
    uint32_t pz = 0;
    for (uint32_t z = 0; z < depth; ++z) {
        uint32_t py = 0;
        for (uint32_t y = 0; y < height; ++y) {
            uint32_t px = 0;
            for (uint32_t x = 0; x < width; ++x) {
                const uint64_t i = px | py | pz;
                if (i < texels)
                    std::memcpy(d, s + i * texel_bytes, texel_bytes);
                else
                    std::memset(d, 0, texel_bytes);
                d += texel_bytes;
                px = (px - xm) & xm;
            }
            py = (py - ym) & ym;
        }
        pz = (pz - zm) & zm;
    }
}

static int fail_allocations; // tests: temporaries that fail from now on

void d3d8_test_fail_allocations(int count) { fail_allocations = count; }

static uint8_t* temp_alloc(uint64_t bytes)
{
    if (fail_allocations > 0) {
        --fail_allocations;
        return nullptr;
    }
    return bytes && bytes <= SIZE_MAX ? (uint8_t*)std::malloc((size_t)bytes) : nullptr;
}

// Unswizzles and converts one image (depth 1 for 2-D) into linear rows at
// the converted size. Returns the buffer to upload (src itself when nothing
// was needed, a heap buffer to free otherwise) with its pitch, or null when a
// temporary could not be allocated: the caller then uploads nothing, since
// the raw data is not laid out at the pitch the texture expects.
static const uint8_t* prepare(uint32_t code, uint32_t width, uint32_t height, uint32_t depth, const uint8_t* src,
                              uint64_t pitch, uint32_t palette_stage, uint8_t** owned, uint64_t* out_pitch)
{
    *owned = nullptr;
    *out_pitch = pitch;
    const uint32_t rows = d3d8_format_rows(code, height);
    const uint8_t* data = src;
    uint8_t* swz = nullptr;
    if (!d3d8_format_is_compressed(code) && d3d8_format_is_swizzled(code)) {
        const uint32_t tb = d3d8_format_bits(code) / 8;
        const uint64_t bytes = (uint64_t)width * height * depth * tb;
        swz = temp_alloc(bytes);
        if (!swz)
            return nullptr;
        if (depth > 1)
            d3d8_unswizzle_volume(swz, src, (size_t)(pitch * rows * depth), width, height, depth, tb);
        else
            d3d8_unswizzle_2d(swz, src, (size_t)(pitch * rows), width, height, tb);
        data = swz;
        *out_pitch = pitch = (uint64_t)width * tb;
    }
    if (d3d8_format_needs_conversion(code)) {
        const uint64_t cpitch = (uint64_t)width * d3d8_format_converted_bits(code) / 8;
        uint8_t* conv = temp_alloc(cpitch * height * depth);
        if (!conv) {
            std::free(swz);
            return nullptr;
        }
        for (uint32_t z = 0; z < depth; ++z)
            convert_image(code, width, height, data + z * pitch * rows, (size_t)pitch, conv + z * cpitch * height,
                          palette_stage);
        std::free(swz);
        swz = conv;
        data = conv;
        *out_pitch = cpitch;
    }
    *owned = swz;
    return data;
}

void d3d8_upload_level(ID3D11Resource* texture, uint32_t code, uint32_t width, uint32_t height, UINT subresource,
                       const void* src, uint32_t pitch, uint32_t palette_stage)
{
    ID3D11DeviceContext* ctx = d3d8_context();
    if (!texture || !ctx || !src)
        return;
    uint8_t* owned;
    uint64_t out_pitch;
    const uint8_t* data =
        prepare(code, width, height, 1, (const uint8_t*)src, pitch, palette_stage, &owned, &out_pitch);
    if (!data)
        return;
    const uint32_t rows = d3d8_format_needs_conversion(code) ? height : d3d8_format_rows(code, height);
    ctx->UpdateSubresource(texture, subresource, nullptr, data, (UINT)out_pitch, (UINT)(out_pitch * rows));
    std::free(owned);
}

void d3d8_upload_volume_level(ID3D11Resource* texture, uint32_t code, uint32_t width, uint32_t height, uint32_t depth,
                              UINT subresource, const void* src, uint32_t palette_stage)
{
    ID3D11DeviceContext* ctx = d3d8_context();
    if (!texture || !ctx || !src)
        return;
    const uint64_t pitch = d3d8_format_row_bytes(code, width);
    uint8_t* owned;
    uint64_t out_pitch;
    const uint8_t* data =
        prepare(code, width, height, depth, (const uint8_t*)src, pitch, palette_stage, &owned, &out_pitch);
    if (!data)
        return;
    const uint32_t rows = d3d8_format_needs_conversion(code) ? height : d3d8_format_rows(code, height);
    ctx->UpdateSubresource(texture, subresource, nullptr, data, (UINT)out_pitch, (UINT)(out_pitch * rows));
    std::free(owned);
}
