#include "title/gfx/pixels.h"

#include <cstring>

#include "title/sdk/crt.h"

namespace {

// The x86 shift instructions mask their count to five bits; channel shifts
// and bit counts come from guest records.
uint32_t shl(uint32_t v, uint32_t n) { return v << (n & 31); }
uint32_t shr(uint32_t v, uint32_t n) { return v >> (n & 31); }

struct FormatMasks {
    uint32_t alpha, red, green, blue, bytes_per_pixel;
};

enum FormatKind : uint8_t {
    FK_EMPTY,
    FK_8BIT,
    FK_1555,
    FK_4444,
    FK_565,
    FK_8888,
    FK_X888
};

const FormatMasks FORMAT_MASKS[] = {
    {0, 0, 0, 0, 0},                                     // empty
    {0, 0, 0, 0, 1},                                     // 8-bit (P8)
    {0x8000, 0x7C00, 0x03E0, 0x001F, 2},                 // 1-5-5-5
    {0xF000, 0x0F00, 0x00F0, 0x000F, 2},                 // 4-4-4-4
    {0, 0xF800, 0x07E0, 0x001F, 2},                      // 5-6-5
    {0xFF000000, 0x00FF0000, 0x0000FF00, 0x000000FF, 4}, // 8-8-8-8
    {0, 0x00FF0000, 0x0000FF00, 0x000000FF, 4},          // X-8-8-8
};

// Format codes 2-30; the formats the title creates, each with its linear twin.
FormatKind format_kind(uint32_t code)
{
    switch (code) {
    case TEX_FORMAT_P8:
        return FK_8BIT;
    case TEX_FORMAT_A1R5G5B5:
    case TEX_FORMAT_LIN_A1R5G5B5:
        return FK_1555;
    case TEX_FORMAT_A4R4G4B4:
    case TEX_FORMAT_LIN_A4R4G4B4:
        return FK_4444;
    case TEX_FORMAT_R5G6B5:
    case TEX_FORMAT_LIN_R5G6B5:
        return FK_565;
    case TEX_FORMAT_A8R8G8B8:
    case TEX_FORMAT_LIN_A8R8G8B8:
        return FK_8888;
    case TEX_FORMAT_X8R8G8B8:
    case TEX_FORMAT_LIN_X8R8G8B8:
        return FK_X888;
    default:
        return FK_EMPTY;
    }
}

PixelChannel channel_from_mask(uint32_t mask)
{
    uint32_t shift = 0;
    while (shift < 32 && mask != 0 && ((mask >> shift) & 1) == 0)
        shift++;
    uint32_t bits = 0;
    while (shift + bits < 32 && ((mask >> (shift + bits)) & 1) != 0)
        bits++;
    return {bits, shift, shl(1, bits) - 1};
}

bool half_range(const PixelLayout& l) { return l.alpha.bits == PIXEL_HALF_RANGE_ALPHA_BITS; }

uint32_t channel_read(uint32_t v, const PixelChannel& c) { return shl(shr(v, c.shift) & c.max, 8 - c.bits); }
uint32_t channel_write(uint32_t v8, const PixelChannel& c) { return shl(shr(v8, 8 - c.bits) & c.max, c.shift); }

// Index nibble of pixel x: high when ((flags >> 4) ^ x) & 1 is 0.
bool nibble_is_high(uint32_t flags, int32_t x) { return (((flags >> 4) ^ (uint32_t)x) & 1) == 0; }

} // namespace

PixelLayout pixel_layout_load(guest_addr layout)
{
    uint32_t w[PIXEL_LAYOUT_BYTES / 4];
    for (uint32_t i = 0; i < PIXEL_LAYOUT_BYTES / 4; i++)
        w[i] = guest_ld32(layout + 4 * i);
    PixelLayout l;
    std::memcpy(&l, w, sizeof l);
    return l;
}

void pixel_layout_store(guest_addr layout, const PixelLayout& l)
{
    uint32_t w[PIXEL_LAYOUT_BYTES / 4];
    std::memcpy(w, &l, sizeof w);
    for (uint32_t i = 0; i < PIXEL_LAYOUT_BYTES / 4; i++)
        guest_st32(layout + 4 * i, w[i]);
}

uint32_t tex_format_masks(guest_addr desc, guest_addr alpha_mask, guest_addr red_mask, guest_addr green_mask,
                          guest_addr blue_mask)
{
    const uint32_t code = guest_ld32(desc + SURFACE_DESC_FORMAT);
    const FormatMasks& m = FORMAT_MASKS[code >= 2 && code <= 30 ? format_kind(code) : FK_EMPTY];
    guest_st32(alpha_mask, m.alpha);
    guest_st32(red_mask, m.red);
    guest_st32(green_mask, m.green);
    guest_st32(blue_mask, m.blue);
    return m.bytes_per_pixel;
}

uint32_t tex_layout_from_desc(guest_addr out, guest_addr desc)
{
    const uint32_t code = guest_ld32(desc + SURFACE_DESC_FORMAT);
    const FormatMasks& m = FORMAT_MASKS[code >= 2 && code <= 30 ? format_kind(code) : FK_EMPTY];
    PixelLayout l{};
    l.width = (int32_t)guest_ld32(desc + SURFACE_DESC_WIDTH);
    l.height = (int32_t)guest_ld32(desc + SURFACE_DESC_HEIGHT);
    l.bytes_per_pixel = m.bytes_per_pixel;
    l.pitch = (uint32_t)l.width * m.bytes_per_pixel;
    l.red = channel_from_mask(m.red);
    l.green = channel_from_mask(m.green);
    l.blue = channel_from_mask(m.blue);
    l.alpha = channel_from_mask(m.alpha);
    pixel_layout_store(out, l);
    return 1;
}

guest_addr pixel_address(const PixelLayout& l, int32_t x, int32_t y)
{
    if (x < 0 || y < 0 || x >= l.width || y >= l.height)
        return 0;
    const guest_addr row = l.data + (uint32_t)y * l.pitch;
    if (l.bytes_per_pixel != 0)
        return row + (uint32_t)x * l.bytes_per_pixel;
    if (l.flags & PIXEL_FLAG_BYTE_INDICES)
        return row + (uint32_t)x;
    return row + (uint32_t)(x / 2);
}

uint32_t pixel_get(const PixelLayout& l, int32_t x, int32_t y)
{
    const guest_addr a = pixel_address(l, x, y);
    if (a == 0)
        return 0;
    if (l.flags & PIXEL_FLAG_INDEXED) {
        switch (l.bytes_per_pixel) {
        case 0: {
            const uint8_t b = guest_ld8(a);
            if (l.flags & PIXEL_FLAG_BYTE_INDICES)
                return b;
            return nibble_is_high(l.flags, x) ? b >> 4 : b & 0x0F;
        }
        case 1:
            return guest_ld8(a);
        case 2:
            return guest_ld16(a);
        case 4:
            return guest_ld32(a);
        default:
            return 0;
        }
    }
    uint32_t v;
    switch (l.bytes_per_pixel) {
    case 2:
        v = guest_ld16(a);
        break;
    case 3:
        v = guest_ld8(a) | (uint32_t)guest_ld8(a + 1) << 8 | (uint32_t)guest_ld8(a + 2) << 16;
        break;
    case 4:
        v = guest_ld32(a);
        break;
    default:
        return 0; // direct colour in 0 or 1 bytes does not occur
    }
    uint32_t alpha = shr(v, l.alpha.shift) & l.alpha.max;
    if (half_range(l))
        alpha = alpha == 0x80 ? 0xFF : 2 * alpha;
    else
        alpha = shl(alpha, 8 - l.alpha.bits);
    return alpha << 24 | channel_read(v, l.red) << 16 | channel_read(v, l.green) << 8 | channel_read(v, l.blue);
}

uint32_t pixel_put(const PixelLayout& l, int32_t x, int32_t y, uint32_t value)
{
    const guest_addr a = pixel_address(l, x, y);
    if (a == 0)
        return 0;
    if (l.flags & PIXEL_FLAG_INDEXED) {
        switch (l.bytes_per_pixel) {
        case 4:
            guest_st32(a, value);
            break;
        case 2:
            guest_st16(a, (uint16_t)value);
            break;
        case 1:
            guest_st8(a, (uint8_t)value);
            break;
        case 0:
            if (l.flags & PIXEL_FLAG_BYTE_INDICES) {
                guest_st8(a, (uint8_t)value);
            } else {
                const uint8_t old = guest_ld8(a);
                const uint8_t n = value & 0x0F;
                guest_st8(a,
                          nibble_is_high(l.flags, x) ? (uint8_t)((old & 0x0F) | n << 4) : (uint8_t)((old & 0xF0) | n));
            }
            break;
        default:
            break; // 3-byte indices are not stored
        }
        return 1;
    }
    const uint32_t a8 = value >> 24;
    uint32_t alpha;
    if (half_range(l))
        alpha = shl(a8 == 0xFF ? 0x80 : a8 >> 1, l.alpha.shift);
    else
        alpha = channel_write(a8, l.alpha);
    const uint32_t w = alpha | channel_write(value >> 16 & 0xFF, l.red) | channel_write(value >> 8 & 0xFF, l.green) |
                       channel_write(value & 0xFF, l.blue);
    switch (l.bytes_per_pixel) {
    case 2:
        guest_st16(a, (uint16_t)w);
        break;
    case 3:
        guest_st8(a, (uint8_t)w);
        guest_st8(a + 1, (uint8_t)(w >> 8));
        guest_st8(a + 2, (uint8_t)(w >> 16));
        break;
    case 4:
        guest_st32(a, w);
        break;
    default:
        break;
    }
    return 1;
}

void pixel_layout_convert(const PixelLayout& dst, const PixelLayout& src)
{
    for (int32_t y = 0; y < dst.height; y++)
        for (int32_t x = 0; x < dst.width; x++)
            pixel_put(dst, x, y, pixel_get(src, x, y));
}

guest_addr tex_pixel_address(int32_t x, int32_t y, guest_addr layout)
{
    return pixel_address(pixel_layout_load(layout), x, y);
}

uint32_t tex_pixel_get(int32_t x, int32_t y, guest_addr layout) { return pixel_get(pixel_layout_load(layout), x, y); }

uint32_t tex_pixel_put(guest_addr layout, guest_addr sample)
{
    const int16_t x = (int16_t)guest_ld16(sample + PIXEL_SAMPLE_X);
    const int16_t y = (int16_t)guest_ld16(sample + PIXEL_SAMPLE_Y);
    return pixel_put(pixel_layout_load(layout), x, y, guest_ld32(sample + PIXEL_SAMPLE_VALUE));
}

uint32_t tex_pixel_put_xy(guest_addr layout, int16_t x, int16_t y, uint32_t value)
{
    return pixel_put(pixel_layout_load(layout), x, y, value);
}

uint32_t tex_layout_copy(guest_addr dst, guest_addr src)
{
    pixel_layout_convert(pixel_layout_load(dst), pixel_layout_load(src));
    return 1;
}

void tex_mem_fill(guest_addr dst, uint8_t byte, int32_t count)
{
    for (int32_t i = 0; i < count; i++)
        guest_st8(dst + (uint32_t)i, byte);
}

void tex_mem_move(guest_addr dst, guest_addr src, int32_t count)
{
    if (count <= 0)
        return;
    const uint32_t n = (uint32_t)count;
    // Byte by byte: the ranges come from title code and wrap inside the window.
    if (src < dst && dst < src + n) {
        for (uint32_t i = n; i-- > 0;)
            guest_st8(dst + i, guest_ld8(src + i));
    } else {
        for (uint32_t i = 0; i < n; i++)
            guest_st8(dst + i, guest_ld8(src + i));
    }
}

uint32_t tex_debug_format(guest_addr format, guest_addr cursor)
{
    crt_format(TEX_DEBUG_BUFFER, format, cursor);
    return 1;
}
