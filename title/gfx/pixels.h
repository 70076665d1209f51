// Pixel layouts and pixel access: the one description of every image the
// graphics layer touches (a decoded picture, a texture level, a palette, the
// scratch copy of a texture being edited), per-pixel addressing, reading and
// writing, and whole-image conversion between any two layouts.
//
// These routines have no known guest entry of their own: the title's other
// graphics code calls them as typed host functions. Every layout, sample and
// pixel they touch lies in guest memory; addresses wrap inside the guest
// window, and nothing is checked beyond the layout's own size (the caller
// owns height × pitch bytes at the data address).
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/core/dispatch.h"

// One channel of a direct-colour layout: maximum = (1 << bits) - 1.
struct PixelChannel {
    uint32_t bits;
    uint32_t shift;
    uint32_t max;
};

// The 72-byte guest record.
struct PixelLayout {
    uint32_t flags;
    int32_t width;
    int32_t height;
    uint32_t pitch;
    guest_addr data;          // pixel (0, 0); 0 when the layout describes a format only
    uint32_t bytes_per_pixel; // 0: 4-bit or 8-bit indices (flag PIXEL_FLAG_BYTE_INDICES)
    PixelChannel red, green, blue, alpha;
};
static_assert(sizeof(PixelLayout) == 72, "PixelLayout is 72 bytes");
static_assert(offsetof(PixelLayout, data) == 0x10, "data at +0x10");
static_assert(offsetof(PixelLayout, bytes_per_pixel) == 0x14, "bytes per pixel at +0x14");
static_assert(offsetof(PixelLayout, red) == 0x18, "red at +0x18");
static_assert(offsetof(PixelLayout, green) == 0x24, "green at +0x24");
static_assert(offsetof(PixelLayout, blue) == 0x30, "blue at +0x30");
static_assert(offsetof(PixelLayout, alpha) == 0x3C, "alpha at +0x3C");

enum : uint32_t {
    PIXEL_LAYOUT_BYTES = 72,
    PIXEL_LAYOUT_WIDTH = 0x04,
    PIXEL_LAYOUT_HEIGHT = 0x08,
    PIXEL_LAYOUT_PITCH = 0x0C,
    PIXEL_LAYOUT_DATA = 0x10,
    PIXEL_LAYOUT_BPP = 0x14,
    PIXEL_LAYOUT_ALPHA_BITS = 0x3C,

    PIXEL_FLAG_EDIT = 0x02,         // handed out by texture editing
    PIXEL_FLAG_INDEXED = 0x04,      // palette indices, stored without colour conversion
    PIXEL_FLAG_NIBBLE_SWAP = 0x10,  // 4-bit indices: even pixels in the low nibble
    PIXEL_FLAG_BYTE_INDICES = 0x40, // bytes per pixel 0: one byte per pixel

    // An alpha bit count of 7 marks half-range alpha: 0-128 in an 8-bit
    // field, 128 opaque.
    PIXEL_HALF_RANGE_ALPHA_BITS = 7,

    // The 28-byte surface description of a texture level.
    SURFACE_DESC_BYTES = 28,
    SURFACE_DESC_FORMAT = 0x00,
    SURFACE_DESC_WIDTH = 0x14,
    SURFACE_DESC_HEIGHT = 0x18,

    // PixelSample: int16 x, int16 y, 32-bit value.
    PIXEL_SAMPLE_X = 0,
    PIXEL_SAMPLE_Y = 2,
    PIXEL_SAMPLE_VALUE = 4,

    // Where the image readers' messages are formatted; nothing prints it.
    TEX_DEBUG_BUFFER = 0x5991C0,
};

// The console's texture format codes that the title names.
enum : uint32_t {
    TEX_FORMAT_A1R5G5B5 = 0x02,
    TEX_FORMAT_A4R4G4B4 = 0x04,
    TEX_FORMAT_R5G6B5 = 0x05,
    TEX_FORMAT_A8R8G8B8 = 0x06,
    TEX_FORMAT_X8R8G8B8 = 0x07,
    TEX_FORMAT_P8 = 0x0B,
    TEX_FORMAT_LIN_A1R5G5B5 = 0x10,
    TEX_FORMAT_LIN_R5G6B5 = 0x11,
    TEX_FORMAT_LIN_A8R8G8B8 = 0x12,
    TEX_FORMAT_LIN_A4R4G4B4 = 0x1D,
    TEX_FORMAT_LIN_X8R8G8B8 = 0x1E,
    TEX_FORMAT_LIN_D24S8 = 0x2E,
    TEX_FORMAT_LIN_D16 = 0x30,
};

PixelLayout pixel_layout_load(guest_addr layout);
void pixel_layout_store(guest_addr layout, const PixelLayout& l);

// Bytes per pixel of the description's format; the four masks are stored.
uint32_t tex_format_masks(guest_addr desc, guest_addr alpha_mask, guest_addr red_mask, guest_addr green_mask,
                          guest_addr blue_mask);
// Fills the 72 bytes at out from a surface description (flags and data 0); 1.
uint32_t tex_layout_from_desc(guest_addr out, guest_addr desc);

// Guest address of the pixel's first byte, 0 outside the image.
guest_addr tex_pixel_address(int32_t x, int32_t y, guest_addr layout);
// 0xAARRGGBB or an index; 0 outside.
uint32_t tex_pixel_get(int32_t x, int32_t y, guest_addr layout);
// Writes the PixelSample at sample: 1 inside (written or not), 0 outside.
uint32_t tex_pixel_put(guest_addr layout, guest_addr sample);
uint32_t tex_pixel_put_xy(guest_addr layout, int16_t x, int16_t y, uint32_t value);
// Converts pixel by pixel; the destination's size drives the loop. 1.
uint32_t tex_layout_copy(guest_addr dst, guest_addr src);

// The same on a layout already read (the layout's record is not re-read).
guest_addr pixel_address(const PixelLayout& l, int32_t x, int32_t y);
uint32_t pixel_get(const PixelLayout& l, int32_t x, int32_t y);
uint32_t pixel_put(const PixelLayout& l, int32_t x, int32_t y, uint32_t value);
void pixel_layout_convert(const PixelLayout& dst, const PixelLayout& src);

// Byte routines: nothing for count <= 0; the move is overlap-safe.
void tex_mem_fill(guest_addr dst, uint8_t byte, int32_t count);
void tex_mem_move(guest_addr dst, guest_addr src, int32_t count);

// Formats the guest format text with the arguments at the guest cursor into
// TEX_DEBUG_BUFFER (bounded); 1. Nothing is printed.
uint32_t tex_debug_format(guest_addr format, guest_addr cursor);
