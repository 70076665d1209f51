// TIM2 pictures: the shared toolkit of every 2-D picture user (portraits,
// name plates, menu and glyph sheets). Finds members of packs held in
// memory, reads and writes TIM2 headers into a 28-byte descriptor, fixes the
// colour table's storage order, and copies rectangles between pictures with
// an 8-bit indexed to 16-bit colour conversion. Plain functions over guest
// memory: nothing is allocated and the graphics device is never touched.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/gfx/gfx_plan.h"
#include "title/gfx/tim2_reader.h"
#include "title/core/entries/unassigned.h"

// The header fields are tim2_reader.h's; these are the picture builder's own.
enum : uint32_t {
    TIM2_PIC_FORMAT = 16,     // u8
    TIM2_IMAGE_TYPE_LAST = 5, // 4 = 4-bit, 5 = 8-bit indexed
    TIM2_IMAGE_TYPE_8BIT = 5,
    TIM2_CLUT_TYPE_CSM2 = 0x40,      // bit 6
    TIM2_CLUT_TYPE_CLUT_MODE = 0x80, // bit 7
    TIM2_CLUT_MAX_COLOURS = 256,
};

// Tim2Descriptor (28 bytes).
enum : uint32_t {
    TIM2D_FILE = 0,
    TIM2D_FILE_COPY = 4,
    TIM2D_PICTURE = 8,
    TIM2D_MIPMAP = 12, // written only when the picture has more than one level
    TIM2D_PIXELS = 16,
    TIM2D_CLUT = 20,
    TIM2D_FILE_SIZE = 24,
    TIM2D_SIZE = 28,
};

// PictureLayout (76 bytes): a 72-byte PixelLayout and the palette's address.
enum : uint32_t {
    PICTURE_FLAGS = 0,
    PICTURE_WIDTH = 4,
    PICTURE_HEIGHT = 8,
    PICTURE_PITCH = 12,
    PICTURE_PIXELS = 16,
    PICTURE_BYTES_PER_PIXEL = 20,
    PICTURE_PALETTE = 72,
    PICTURE_LAYOUT_SIZE = 76,
};

// Pack directories: 12-byte entries {s32 first, u32 second, u32 offset} and
// 16-byte records {s16 key, 6 bytes, u32 offset, 4 bytes}.
enum : uint32_t {
    PACK_ENTRY_SIZE = 12,
    PACK_ENTRY_OFFSET = 8,
    PACK16_RECORD_SIZE = 16,
    PACK16_RECORD_OFFSET = 8,
};

// Title data: per-image-type tables, six u32 each, indexed by image type.
enum : guest_addr {
    TIM2_BITS_PER_PIXEL_TABLE = 0x2D5D1C,
    TIM2_CLUT_COLOURS_TABLE = 0x2D5D44,
};

// Placed entries. All cdecl.
#define TITLE_GFX_TIM2_FUNCTIONS(FN)                                                                 \
    FN(tex_tim2_header_parse, CDECL, 2)    /* 1, or 0 when the magic is wrong: (descriptor, file) */ \
    FN(tex_tim2_palette_reorder, CDECL, 1) /* void (descriptor): CSM1 colour order to linear, in place */
TITLE_GFX_TIM2_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_gfx_tim2_pictures_functions;

// Entries the title's data does not place: their guest addresses come from
// the graphics address plan (gfx_plan.tsv). All cdecl.
#define TITLE_GFX_TIM2_PLANNED_FUNCTIONS(FN)                                                           \
    FN(pack_entry_find, CDECL, 2)         /* member address or 0: (directory, index) */                \
    FN(pack16_entry_find, CDECL, 2)       /* member address or 0: (directory, index) */                \
    FN(tex_tim2_header_build, CDECL, 5)   /* descriptor: (descriptor, buffer, width, height, depth) */ \
    FN(tex_tim2_clut_mode_set, CDECL, 1)  /* void (descriptor) */                                      \
    FN(tex_tim2_bits_per_pixel, CDECL, 1) /* bits per pixel of the image type, 0 above type 5 */       \
    FN(tex_tim2_row_bytes, CDECL, 1)      /* bytes per row, 0 above type 5 */                          \
    FN(tex_picture_blit, CDECL, 8)        /* void (destination, dx, dy, source, sx, sy, width, height) */
TITLE_GFX_TIM2_PLANNED_FUNCTIONS(GUEST_DECLARE)

// Host forms for the picture code of this area.
uint32_t tim2_bits_per_pixel(uint8_t image_type);
// Fills a PictureLayout for the parsed picture of descriptor d (flags 0,
// pitch from the row size, palette = the CLUT) with the given bytes per pixel.
void tim2_picture_layout(guest_addr layout, guest_addr d, uint32_t bytes_per_pixel);
