#include "title/gfx/tim2_reader.h"

#include <cstdio>

#include "title/core/callees.h"
#include "title/core/entries/unassigned.h"
#include "title/core/guest_locals.h"
#include "title/gfx/pixels.h"

TITLE_CALLEE(gfx_tex_object_call_c);

namespace {

uint32_t alignment(guest_addr file) { return guest_ld8(file + TIM2_FILE_FORMAT_ID) == 0 ? 16 : 128; }
uint32_t padded(uint32_t n, uint32_t align) { return (n + align - 1) & ~(align - 1); }
guest_addr picture0(guest_addr file) { return file + padded(TIM2_FILE_HEADER_BYTES, alignment(file)); }

// The layout of a picture's pixels (or colour-table entries) by image type;
// false for a type the reader does not know.
bool layout_for_type(uint32_t type, PixelLayout* l)
{
    const uint32_t width = (uint32_t)l->width;
    l->red = l->green = l->blue = l->alpha = {0, 0, 0};
    switch (type) {
    case TIM2_IMAGE_4BIT:
        l->flags = PIXEL_FLAG_INDEXED | PIXEL_FLAG_NIBBLE_SWAP;
        l->bytes_per_pixel = 0;
        l->pitch = width / 2;
        return true;
    case TIM2_IMAGE_8BIT:
        l->flags = PIXEL_FLAG_INDEXED;
        l->bytes_per_pixel = 1;
        l->pitch = width;
        return true;
    case TIM2_IMAGE_16BIT:
        l->bytes_per_pixel = 2;
        l->red = {5, 0, 0x1F};
        l->green = {5, 5, 0x1F};
        l->blue = {5, 10, 0x1F};
        l->alpha = {1, 15, 1};
        break;
    case TIM2_IMAGE_24BIT:
    case TIM2_IMAGE_32BIT:
        l->bytes_per_pixel = type == TIM2_IMAGE_24BIT ? 3 : 4;
        l->red = {8, 0, 0xFF};
        l->green = {8, 8, 0xFF};
        l->blue = {8, 16, 0xFF};
        if (type == TIM2_IMAGE_32BIT)
            l->alpha = {8, 24, 0xFF};
        break;
    default:
        return false;
    }
    l->pitch = width * l->bytes_per_pixel;
    return true;
}

// The colour table's layout: CLUT type 1, 2 or 3 with 16 colours for a 4-bit
// picture or 256 for an 8-bit one. The 32-bit table has half-range alpha.
bool clut_layout(guest_addr pic, PixelLayout* l)
{
    const uint32_t clut_type = guest_ld8(pic + TIM2_PIC_CLUT_TYPE);
    const uint32_t image_type = guest_ld8(pic + TIM2_PIC_IMAGE_TYPE);
    const uint32_t colours = guest_ld16(pic + TIM2_PIC_CLUT_COLOURS);
    if (clut_type < TIM2_IMAGE_16BIT || clut_type > TIM2_IMAGE_32BIT)
        return false;
    if (!(image_type == TIM2_IMAGE_4BIT && colours == 16) && !(image_type == TIM2_IMAGE_8BIT && colours == 256))
        return false;
    *l = PixelLayout{};
    l->width = (int32_t)colours;
    l->height = 1;
    layout_for_type(clut_type, l);
    if (clut_type == TIM2_IMAGE_32BIT)
        l->alpha.bits = PIXEL_HALF_RANGE_ALPHA_BITS;
    return true;
}

void byte_copy(guest_addr dst, guest_addr src, uint32_t count)
{
    for (uint32_t i = 0; i < count; i++)
        guest_st8(dst + i, guest_ld8(src + i));
}

void refuse_image_type(uint32_t type)
{
    std::fprintf(stderr, "[GFX] TIM2 image type %u is not a picture this reader knows: refused\n", type);
}

} // namespace

uint32_t tex_tim2_file_check(guest_addr file)
{
    if (guest_ld32(file) != TIM2_MAGIC)
        return 0;
    const uint8_t version = guest_ld8(file + TIM2_FILE_VERSION);
    const uint8_t format_id = guest_ld8(file + TIM2_FILE_FORMAT_ID);
    if (version != 3 && !(version == 4 && format_id < 2))
        return 0;
    return guest_ld16(file + TIM2_FILE_PICTURES) == 1 ? 1 : 0;
}

guest_addr tex_tim2_pixels_find(guest_addr file, uint32_t level)
{
    const uint32_t align = alignment(file);
    const guest_addr pic = picture0(file);
    uint32_t consumed = padded(TIM2_PICTURE_HEADER_BYTES, align);
    guest_addr at = pic + consumed;
    const guest_addr mipmap_header = at;
    const uint32_t mipmaps = guest_ld8(pic + TIM2_PIC_MIPMAPS);
    if (mipmaps > 1) {
        const uint32_t length = padded(mipmaps < 5 ? 0x20 : 0x30, align);
        at += length;
        consumed += length;
    }
    if (guest_ld16(pic + TIM2_PIC_HEADER_SIZE) > consumed)
        at += padded(16, align);
    if (level == 0)
        return at;
    // Level sizes are read where they lie, never gathered into a fixed array.
    if (level >= mipmaps)
        return 0;
    for (uint32_t i = 0; i < level; i++)
        at += guest_ld32(mipmap_header + TIM2_MIPMAP_SIZES + 4 * i);
    return at;
}

guest_addr tex_tim2_clut_find(guest_addr file)
{
    const guest_addr pic = picture0(file);
    if (guest_ld32(pic + TIM2_PIC_CLUT_SIZE) == 0)
        return 0;
    return tex_tim2_pixels_find(file, 0) + guest_ld32(pic + TIM2_PIC_IMAGE_SIZE);
}

uint32_t tex_tim2_image_layout(guest_addr layout, guest_addr file)
{
    if (!tex_tim2_file_check(file))
        return 0;
    const guest_addr pic = picture0(file);
    PixelLayout l = pixel_layout_load(layout);
    l.flags = 0;
    l.width = guest_ld16(pic + TIM2_PIC_WIDTH);
    l.height = guest_ld16(pic + TIM2_PIC_HEIGHT);
    const uint32_t type = guest_ld8(pic + TIM2_PIC_IMAGE_TYPE);
    if (!layout_for_type(type, &l)) {
        // Left as it was, a layout would describe pixels the file does not have.
        refuse_image_type(type);
        return 0;
    }
    pixel_layout_store(layout, l);
    return 1;
}

uint32_t tex_tim2_clut_layout(guest_addr layout, guest_addr file)
{
    if (!tex_tim2_file_check(file))
        return 0;
    PixelLayout l;
    if (!clut_layout(picture0(file), &l))
        return 0;
    l.data = guest_ld32(layout + PIXEL_LAYOUT_DATA); // not written
    pixel_layout_store(layout, l);
    return 1;
}

uint32_t tex_tim2_image_decode(guest_addr layout, guest_addr file)
{
    if (!tex_tim2_file_check(file))
        return 0;
    const guest_addr pic = picture0(file);
    const PixelLayout dst = pixel_layout_load(layout);
    PixelLayout src{};
    src.width = guest_ld16(pic + TIM2_PIC_WIDTH);
    src.height = guest_ld16(pic + TIM2_PIC_HEIGHT);
    const uint32_t type = guest_ld8(pic + TIM2_PIC_IMAGE_TYPE);
    if (!layout_for_type(type, &src)) {
        refuse_image_type(type);
        return 0;
    }
    src.data = tex_tim2_pixels_find(file, 0);
    if (type == TIM2_IMAGE_4BIT || type == TIM2_IMAGE_8BIT) {
        // Indices are copied as stored, within the caller's own size.
        uint64_t bytes = (uint64_t)src.pitch * (uint32_t)src.height;
        const uint64_t room = dst.height > 0 ? (uint64_t)dst.pitch * (uint32_t)dst.height : 0;
        if (bytes > room)
            bytes = room;
        byte_copy(dst.data, src.data, (uint32_t)bytes);
        return 1;
    }
    pixel_layout_convert(dst, src);
    return 1;
}

uint32_t tex_tim2_clut_decode(guest_addr layout, guest_addr file)
{
    if (!tex_tim2_file_check(file))
        return 0;
    const guest_addr colours = tex_tim2_clut_find(file);
    PixelLayout table;
    if (!clut_layout(picture0(file), &table))
        return 0;
    GuestLocals marker(8);
    guest_call_cdecl(gfn::gfx_tex_object_call_b, {marker.at(0)});
    const guest_addr buffer = guest_call_indirect(guest_ld32(TIM2_ALLOC_HOOK), GUEST_CONV_CDECL, {table.pitch});
    if (buffer == 0) {
        title_callee_call(callee_gfx_tex_object_call_c, GUEST_CONV_CDECL, {marker.at(0)});
        return 0;
    }
    if (table.width == 16) {
        byte_copy(buffer, colours, table.pitch);
    } else {
        // Undo the CSM1 storage order block by block; an order byte from the
        // title's data stays inside its block.
        const uint32_t entry = table.bytes_per_pixel;
        for (uint32_t i = 0; i < 256; i++) {
            const uint32_t from = (i & ~(TIM2_CSM1_BLOCK - 1)) + (guest_ld8(TIM2_CSM1_ORDER + (i & 0x1F)) & 0x1F);
            byte_copy(buffer + i * entry, colours + from * entry, entry);
        }
    }
    table.data = buffer;
    pixel_layout_convert(pixel_layout_load(layout), table);
    title_callee_call(callee_gfx_tex_object_call_c, GUEST_CONV_CDECL, {marker.at(0)});
    return 1;
}

// ---- Guest entries ----------------------------------------------------------

GUEST_FUNCTION(tex_tim2_image_layout)
{
    guest_cpu()->eax = (uint32_t)tex_tim2_image_layout(guest_arg32(0), guest_arg32(1));
}
GUEST_FUNCTION(tex_tim2_clut_layout)
{
    guest_cpu()->eax = (uint32_t)tex_tim2_clut_layout(guest_arg32(0), guest_arg32(1));
}
GUEST_FUNCTION(tex_tim2_image_decode)
{
    guest_cpu()->eax = (uint32_t)tex_tim2_image_decode(guest_arg32(0), guest_arg32(1));
}
GUEST_FUNCTION(tex_tim2_clut_decode)
{
    guest_cpu()->eax = (uint32_t)tex_tim2_clut_decode(guest_arg32(0), guest_arg32(1));
}

GUEST_MODULE_LIST(title_gfx_tim2_reader_planned_functions, "title/gfx/tim2_reader",
                  TITLE_GFX_TIM2_READER_PLANNED_FUNCTIONS);
