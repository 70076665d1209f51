#include "title/gfx/pic.h"

#include <cstring>

#include "title/core/callees.h"
#include "title/core/entries/unassigned.h"
#include "title/core/guest_locals.h"
#include "title/gfx/entries/graphics_api.h"
#include "title/gfx/pixels.h"

TITLE_CALLEE(gfx_tex_object_call_c);

namespace {

uint16_t be16(guest_addr a) { return (uint16_t)(guest_ld8(a) << 8 | guest_ld8(a + 1)); }
uint32_t be32(guest_addr a) { return (uint32_t)be16(a) << 16 | be16(a + 2); }

struct PicHeader {
    uint32_t width, height, bytes_per_pixel;
    guest_addr pixels;
};

bool pic_header(guest_addr file, PicHeader* h)
{
    if (be32(file + PIC_OFF_MAGIC) != PIC_MAGIC || be32(file + PIC_OFF_ID) != PIC_ID_PICT)
        return false;
    const uint32_t ratio_bits = be32(file + PIC_OFF_RATIO);
    float ratio;
    std::memcpy(&ratio, &ratio_bits, sizeof ratio);
    if (!(ratio == guest_ldf32(PIC_RATIO_CONSTANT)))
        return false; // a NaN never matches
    if (be16(file + PIC_OFF_FIELDS) != PIC_FIELDS_FULL_FRAME)
        return false;
    const uint32_t first = be32(file + PIC_OFF_PACKETS);
    if (first == PIC_PACKETS_RGB) {
        h->bytes_per_pixel = 3;
        h->pixels = file + PIC_DATA_RGB;
    } else if (first == PIC_PACKET_RGB_CHAINED && be32(file + PIC_OFF_PACKETS + 4) == PIC_PACKET_ALPHA) {
        h->bytes_per_pixel = 4;
        h->pixels = file + PIC_DATA_RGBA;
    } else {
        return false;
    }
    h->width = be16(file + PIC_OFF_WIDTH);
    h->height = be16(file + PIC_OFF_HEIGHT);
    return true;
}

PixelLayout pic_layout(const PicHeader& h)
{
    PixelLayout l{};
    l.width = (int32_t)h.width;
    l.height = (int32_t)h.height;
    l.bytes_per_pixel = h.bytes_per_pixel;
    l.pitch = h.width * h.bytes_per_pixel;
    l.red = {8, 16, 255};
    l.green = {8, 8, 255};
    l.blue = {8, 0, 255};
    if (h.bytes_per_pixel == 4)
        l.alpha = {8, 24, 255};
    return l;
}

// One channel group of one scanline: `channels` stream bytes per pixel,
// stored from byte offset `first` of each pixel in reverse stream order
// (red, green, blue arrive and land as blue, green, red). Runs are clipped
// at the row end; the stream is consumed as written.
guest_addr unpack_row(guest_addr in, guest_addr row, uint32_t width, uint32_t bpp, uint32_t channels, uint32_t first)
{
    auto store = [&](uint32_t x, guest_addr pixel) {
        if (x >= width)
            return;
        for (uint32_t c = 0; c < channels; c++)
            guest_st8(row + x * bpp + first + (channels - 1 - c), guest_ld8(pixel + c));
    };
    uint32_t x = 0;
    while (x < width) {
        const uint8_t n = guest_ld8(in++);
        if (n < PIC_RUN_LONG) {
            for (uint32_t i = 0; i <= n; i++, in += channels)
                store(x + i, in);
            x += n + 1u;
            continue;
        }
        uint32_t count = n - 127u;
        if (n == PIC_RUN_LONG) {
            count = be16(in);
            in += 2;
        }
        for (uint32_t i = 0; i < count && x + i < width; i++)
            store(x + i, in);
        in += channels;
        x += count;
    }
    return in;
}

} // namespace

uint32_t tex_pic_parse(guest_addr layout, guest_addr file)
{
    PicHeader h;
    if (!pic_header(file, &h))
        return 0;
    PixelLayout l = pic_layout(h);
    l.data = guest_ld32(layout + PIXEL_LAYOUT_DATA); // not written
    pixel_layout_store(layout, l);
    return 1;
}

uint32_t tex_pic_decode(guest_addr dst_layout, guest_addr file)
{
    PicHeader h;
    if (!pic_header(file, &h))
        return 0;
    PixelLayout src = pic_layout(h);
    // 16-bit sizes: the product can pass 32 bits.
    const uint64_t bytes = (uint64_t)src.pitch * h.height;
    if (bytes > 0x7FFFFFFF)
        return 0;
    GuestLocals marker(8);
    guest_call_cdecl(gfn::gfx_tex_object_call_b, {marker.at(0)});
    const guest_addr buffer = guest_call_cdecl(gfn::gfx_tex_object_call_a, {(uint32_t)bytes});
    if (buffer == 0) {
        title_callee_call(callee_gfx_tex_object_call_c, GUEST_CONV_CDECL, {marker.at(0)});
        return 0;
    }
    guest_addr in = h.pixels;
    for (uint32_t y = 0; y < h.height; y++) {
        const guest_addr row = buffer + y * src.pitch;
        in = unpack_row(in, row, h.width, h.bytes_per_pixel, 3, 0);
        if (h.bytes_per_pixel == 4)
            in = unpack_row(in, row, h.width, 4, 1, 3);
    }
    src.data = buffer;
    pixel_layout_convert(pixel_layout_load(dst_layout), src);
    title_callee_call(callee_gfx_tex_object_call_c, GUEST_CONV_CDECL, {marker.at(0)});
    return 1;
}

// ---- Guest entries ----------------------------------------------------------

GUEST_FUNCTION(tex_pic_parse) { guest_cpu()->eax = (uint32_t)tex_pic_parse(guest_arg32(0), guest_arg32(1)); }
GUEST_FUNCTION(tex_pic_decode) { guest_cpu()->eax = (uint32_t)tex_pic_decode(guest_arg32(0), guest_arg32(1)); }

GUEST_MODULE_LIST(title_gfx_pic_planned_functions, "title/gfx/pic", TITLE_GFX_PIC_PLANNED_FUNCTIONS);
