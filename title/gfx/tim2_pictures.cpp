#include "title/gfx/tim2_pictures.h"

#include <algorithm>

namespace {

enum : uint32_t {
    // Palette entries of an indexed picture: {R, G, B, A}.
    PALETTE_ENTRY_SIZE = 4,
    CSM1_BLOCK = 32, // colours per block; runs 8-15 and 16-23 trade places
    CSM1_RUN = 8,
};

uint32_t image_type_word(guest_addr table, uint8_t image_type)
{
    return image_type > TIM2_IMAGE_TYPE_LAST ? 0 : guest_ld32(table + 4u * image_type);
}

uint8_t descriptor_image_type(guest_addr d) { return guest_ld8(guest_ld32(d + TIM2D_PICTURE) + TIM2_PIC_IMAGE_TYPE); }

int32_t row_bytes(guest_addr d)
{
    const guest_addr pic = guest_ld32(d + TIM2D_PICTURE);
    const int32_t bits = (int32_t)tim2_bits_per_pixel(guest_ld8(pic + TIM2_PIC_IMAGE_TYPE));
    // Signed, rounding toward zero: 33 four-bit pixels give 16 bytes.
    return (int32_t)((int64_t)bits * guest_ld16(pic + TIM2_PIC_WIDTH) / 8);
}

struct BlitSide {
    int32_t width, height, pitch, bpp;
    guest_addr pixels, palette;
};

BlitSide blit_side(guest_addr layout)
{
    return BlitSide{(int32_t)guest_ld32(layout + PICTURE_WIDTH), (int32_t)guest_ld32(layout + PICTURE_HEIGHT),
                    (int32_t)guest_ld32(layout + PICTURE_PITCH), (int32_t)guest_ld32(layout + PICTURE_BYTES_PER_PIXEL),
                    guest_ld32(layout + PICTURE_PIXELS),         guest_ld32(layout + PICTURE_PALETTE)};
}

// 16-bit console colour of palette entry {R, G, B, A}: any alpha is opaque.
uint16_t indexed_to_1555(guest_addr palette, uint8_t index)
{
    const guest_addr e = palette + PALETTE_ENTRY_SIZE * index;
    const uint32_t r = guest_ld8(e), g = guest_ld8(e + 1), b = guest_ld8(e + 2), a = guest_ld8(e + 3);
    return (uint16_t)((a != 0) << 15 | (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
}

} // namespace

uint32_t tim2_bits_per_pixel(uint8_t image_type) { return image_type_word(TIM2_BITS_PER_PIXEL_TABLE, image_type); }

void tim2_picture_layout(guest_addr layout, guest_addr d, uint32_t bytes_per_pixel)
{
    const guest_addr pic = guest_ld32(d + TIM2D_PICTURE);
    for (uint32_t i = 0; i < PICTURE_LAYOUT_SIZE; i += 4)
        guest_st32(layout + i, 0);
    guest_st32(layout + PICTURE_WIDTH, guest_ld16(pic + TIM2_PIC_WIDTH));
    guest_st32(layout + PICTURE_HEIGHT, guest_ld16(pic + TIM2_PIC_HEIGHT));
    guest_st32(layout + PICTURE_PITCH, (uint32_t)row_bytes(d));
    guest_st32(layout + PICTURE_PIXELS, guest_ld32(d + TIM2D_PIXELS));
    guest_st32(layout + PICTURE_BYTES_PER_PIXEL, bytes_per_pixel);
    guest_st32(layout + PICTURE_PALETTE, guest_ld32(d + TIM2D_CLUT));
}

GUEST_FUNCTION(pack_entry_find)
{
    const guest_addr dir = guest_arg32(0);
    const int32_t index = (int32_t)guest_arg32(1);
    guest_addr result = 0;
    // A negative first word ends the directory; index 0 or below gives entry 0.
    bool ended = (int32_t)guest_ld32(dir) < 0;
    for (int32_t k = 1; !ended && k <= index; k++)
        ended = (int32_t)guest_ld32(dir + PACK_ENTRY_SIZE * (uint32_t)k) < 0;
    if (!ended) {
        const uint32_t at = index > 0 ? (uint32_t)index : 0;
        result = dir + guest_ld32(dir + PACK_ENTRY_SIZE * at + PACK_ENTRY_OFFSET);
    }
    guest_cpu()->eax = result;
}

GUEST_FUNCTION(pack16_entry_find)
{
    const guest_addr dir = guest_arg32(0);
    const int32_t index = (int32_t)guest_arg32(1);
    guest_addr rec = dir;
    // A key of 0 stops the walk (that record serves every later index); a
    // negative key ends the directory.
    if ((int16_t)guest_ld16(rec) > 0) {
        for (int32_t k = 0; k < index; k++) {
            rec += PACK16_RECORD_SIZE;
            if ((int16_t)guest_ld16(rec) <= 0)
                break;
        }
    }
    guest_cpu()->eax = (int16_t)guest_ld16(rec) < 0 ? 0 : dir + guest_ld32(rec + PACK16_RECORD_OFFSET);
}

GUEST_FUNCTION(tex_tim2_header_parse)
{
    const guest_addr d = guest_arg32(0);
    const guest_addr file = guest_arg32(1);
    guest_st32(d + TIM2D_FILE, file);
    guest_st32(d + TIM2D_FILE_COPY, file);
    uint32_t ok = 0;
    if (guest_ld32(file) == TIM2_MAGIC) {
        const guest_addr pic = file + TIM2_FILE_HEADER_BYTES;
        guest_st32(d + TIM2D_PICTURE, pic);
        if (guest_ld8(pic + TIM2_PIC_MIPMAPS) > 1)
            guest_st32(d + TIM2D_MIPMAP, pic + TIM2_PICTURE_HEADER_BYTES);
        const guest_addr pixels = pic + guest_ld16(pic + TIM2_PIC_HEADER_SIZE);
        guest_st32(d + TIM2D_PIXELS, pixels);
        guest_st32(d + TIM2D_CLUT, pixels + guest_ld32(pic + TIM2_PIC_IMAGE_SIZE));
        guest_st32(d + TIM2D_FILE_SIZE, guest_ld32(pic + TIM2_PIC_TOTAL_SIZE) + TIM2_FILE_HEADER_BYTES);
        ok = 1;
    }
    guest_cpu()->eax = ok;
}

GUEST_FUNCTION(tex_tim2_header_build)
{
    const guest_addr d = guest_arg32(0);
    const guest_addr buf = guest_arg32(1);
    const uint32_t width = guest_arg32(2);
    const uint32_t height = guest_arg32(3);
    const uint32_t depth = guest_arg32(4);

    guest_st32(d + TIM2D_FILE, buf);
    guest_st32(d + TIM2D_FILE_COPY, buf);
    guest_st32(buf, TIM2_MAGIC);
    guest_st8(buf + TIM2_FILE_VERSION, 0);
    guest_st8(buf + TIM2_FILE_FORMAT_ID, 0);
    guest_st16(buf + TIM2_FILE_PICTURES, 1);
    const guest_addr pic = buf + TIM2_FILE_HEADER_BYTES;
    guest_st32(d + TIM2D_PICTURE, pic);

    struct Setting {
        uint32_t depth, clut_size, clut_colours;
        uint8_t clut_type, image_type;
    };
    static const Setting SETTINGS[] = {
        {4, 0x80, 32, 0x43, 4}, {8, 0x400, 256, 3, 5}, {16, 0, 0, 0, 1}, {24, 0, 0, 0, 2}, {32, 0, 0, 0, 3},
    };
    for (const Setting& s : SETTINGS) {
        if (s.depth != depth)
            continue;
        guest_st32(pic + TIM2_PIC_CLUT_SIZE, s.clut_size);
        guest_st16(pic + TIM2_PIC_CLUT_COLOURS, (uint16_t)s.clut_colours);
        guest_st8(pic + TIM2_PIC_CLUT_TYPE, s.clut_type);
        guest_st8(pic + TIM2_PIC_IMAGE_TYPE, s.image_type);
    }
    // One byte per pixel whatever the depth, rows rounded up to 4 pixels:
    // the title sizes every work picture this way.
    const uint32_t image_size = ((width + 3) & ~3u) * height;
    guest_st32(pic + TIM2_PIC_IMAGE_SIZE, image_size);
    guest_st16(pic + TIM2_PIC_HEADER_SIZE, TIM2_PICTURE_HEADER_BYTES);
    guest_st8(pic + TIM2_PIC_FORMAT, 0);
    guest_st8(pic + TIM2_PIC_MIPMAPS, 1);
    guest_st16(pic + TIM2_PIC_WIDTH, (uint16_t)width);
    guest_st16(pic + TIM2_PIC_HEIGHT, (uint16_t)height);
    // The CLUT size is whatever the header holds: a depth outside the five
    // settings leaves it as the buffer had it.
    const uint32_t total = image_size + guest_ld32(pic + TIM2_PIC_CLUT_SIZE) + TIM2_PICTURE_HEADER_BYTES;
    guest_st32(pic + TIM2_PIC_TOTAL_SIZE, total);
    const guest_addr pixels = pic + TIM2_PICTURE_HEADER_BYTES;
    guest_st32(d + TIM2D_PIXELS, pixels);
    guest_st32(d + TIM2D_CLUT, pixels + image_size);
    guest_st32(d + TIM2D_FILE_SIZE, total + TIM2_FILE_HEADER_BYTES);
    guest_cpu()->eax = d;
}

GUEST_FUNCTION(tex_tim2_clut_mode_set)
{
    const guest_addr d = guest_arg32(0);
    const guest_addr pic = guest_ld32(d + TIM2D_PICTURE);
    if (guest_ld8(pic + TIM2_PIC_IMAGE_TYPE) == TIM2_IMAGE_TYPE_8BIT) {
        const uint8_t t = guest_ld8(pic + TIM2_PIC_CLUT_TYPE);
        guest_st8(pic + TIM2_PIC_CLUT_TYPE, (uint8_t)((t & ~TIM2_CLUT_TYPE_CSM2) | TIM2_CLUT_TYPE_CLUT_MODE));
    }
}

GUEST_FUNCTION(tex_tim2_bits_per_pixel)
{
    const guest_addr d = guest_arg32(0);
    guest_cpu()->eax = tim2_bits_per_pixel(descriptor_image_type(d));
}

GUEST_FUNCTION(tex_tim2_row_bytes)
{
    const guest_addr d = guest_arg32(0);
    guest_cpu()->eax = (uint32_t)row_bytes(d);
}

GUEST_FUNCTION(tex_tim2_palette_reorder)
{
    const guest_addr d = guest_arg32(0);
    const guest_addr pic = guest_ld32(d + TIM2D_PICTURE);
    const uint8_t type = guest_ld8(pic + TIM2_PIC_IMAGE_TYPE);
    const uint32_t key = type | (uint32_t)guest_ld8(pic + TIM2_PIC_CLUT_TYPE) << 8;
    switch (key) {
    case 0x105:
    case 0x205:
    case 0x305: // 8-bit, 16/24/32-bit CLUT in CSM1
    case 0x4104:
    case 0x4204:
    case 0x4304: // 4-bit with the storage bit set
        break;
    default:
        return;
    }
    // The count is title data; no TIM2 CLUT holds more than 256 colours, so
    // a larger table value cannot make the swap run on through memory.
    const uint32_t count = std::min<uint32_t>(image_type_word(TIM2_CLUT_COLOURS_TABLE, type), TIM2_CLUT_MAX_COLOURS);
    const guest_addr clut = guest_ld32(d + TIM2D_CLUT);
    for (uint32_t a = 0; a < count; a++) {
        if ((a & (CSM1_BLOCK - 1)) < CSM1_RUN || (a & (CSM1_BLOCK - 1)) >= 2 * CSM1_RUN)
            continue;
        const guest_addr x = clut + PALETTE_ENTRY_SIZE * a, y = x + PALETTE_ENTRY_SIZE * CSM1_RUN;
        const uint32_t t = guest_ld32(x);
        guest_st32(x, guest_ld32(y));
        guest_st32(y, t);
    }
}

GUEST_FUNCTION(tex_picture_blit)
{
    const guest_addr dst_layout = guest_arg32(0);
    const int32_t dx = (int32_t)guest_arg32(1);
    const int32_t dy = (int32_t)guest_arg32(2);
    const guest_addr src_layout = guest_arg32(3);
    const int32_t sx = (int32_t)guest_arg32(4);
    const int32_t sy = (int32_t)guest_arg32(5);
    const int32_t width = (int32_t)guest_arg32(6);
    const int32_t height = (int32_t)guest_arg32(7);

    const BlitSide dst = blit_side(dst_layout), src = blit_side(src_layout);
    const bool pair_8_8 = dst.bpp == 1 && src.bpp == 1, pair_16_16 = dst.bpp == 2 && src.bpp == 2;
    const bool pair_16_8 = dst.bpp == 2 && src.bpp == 1;
    if (!pair_8_8 && !pair_16_16 && !pair_16_8)
        return;
    // The rectangle is kept inside both pictures: the positions and sizes
    // come from title tables and picture headers.
    if (dx < 0 || dy < 0 || sx < 0 || sy < 0)
        return;
    const int64_t w = std::min<int64_t>({width, (int64_t)dst.width - dx, (int64_t)src.width - sx});
    const int64_t h = std::min<int64_t>({height, (int64_t)dst.height - dy, (int64_t)src.height - sy});
    if (w <= 0 || h <= 0)
        return;

    guest_addr d = dst.pixels + (uint32_t)dy * (uint32_t)dst.pitch + (uint32_t)dx * (uint32_t)dst.bpp;
    guest_addr s = src.pixels + (uint32_t)sy * (uint32_t)src.pitch + (uint32_t)sx * (uint32_t)src.bpp;
    // Rows advance by the records' width, not their pitch (equal for every
    // picture the title builds).
    const uint32_t d_step = (uint32_t)dst.width * (uint32_t)dst.bpp, s_step = (uint32_t)src.width * (uint32_t)src.bpp;
    for (int64_t y = 0; y < h; y++, d += d_step, s += s_step) {
        for (uint32_t x = 0; x < (uint32_t)w; x++) {
            if (pair_8_8)
                guest_st8(d + x, guest_ld8(s + x));
            else if (pair_16_16)
                guest_st16(d + 2 * x, guest_ld16(s + 2 * x));
            else
                guest_st16(d + 2 * x, indexed_to_1555(src.palette, guest_ld8(s + x)));
        }
    }
}

GUEST_MODULE_LIST(title_gfx_tim2_pictures_functions, "title/gfx/tim2_pictures", TITLE_GFX_TIM2_FUNCTIONS);
GUEST_MODULE_LIST(title_gfx_tim2_pictures_planned_functions, "title/gfx/tim2_pictures",
                  TITLE_GFX_TIM2_PLANNED_FUNCTIONS);
