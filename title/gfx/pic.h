// Softimage PIC pictures read from memory: a big-endian header, then
// run-length-compressed scanlines of 8-bit channels (red-green-blue, then
// alpha for RGBA pictures). The header describes the picture as a layout of
// 3- or 4-byte pixels in blue-green-red(-alpha) byte order; decoding unpacks
// into a temporary buffer at the low end of the graphics arena and converts
// into any destination layout.
//
// Typed host functions; their guest entries (arguments on the stack, cdecl)
// take addresses from the graphics address plan (gfx_plan.tsv).
#pragma once

#include <cstdint>

#include "runtime/core/dispatch.h"
#include "title/gfx/gfx_plan.h"

enum : uint32_t {
    PIC_MAGIC = 0x5380F634,
    PIC_ID_PICT = 0x50494354,
    PIC_FIELDS_FULL_FRAME = 3,
    PIC_PACKETS_RGB = 0x000802E0, // last, 8 bits, mixed run-length, red+green+blue
    PIC_PACKET_RGB_CHAINED = 0x010802E0,
    PIC_PACKET_ALPHA = 0x00080210, // last, 8 bits, mixed run-length, alpha

    PIC_OFF_MAGIC = 0,
    PIC_OFF_ID = 88,
    PIC_OFF_WIDTH = 92,
    PIC_OFF_HEIGHT = 94,
    PIC_OFF_RATIO = 96,
    PIC_OFF_FIELDS = 100,
    PIC_OFF_PACKETS = 104,
    PIC_DATA_RGB = 108,
    PIC_DATA_RGBA = 112,

    PIC_RUN_LONG = 0x80, // count byte of a run with a 16-bit count
};

enum : guest_addr {
    PIC_RATIO_CONSTANT = 0x2C80A0, // f32, the one pixel ratio accepted
};

// Fills the layout (all but its data word) from the header at file: 1, or 0
// with the layout untouched.
uint32_t tex_pic_parse(guest_addr layout, guest_addr file);
// Decodes the picture into the destination layout (its data address set): 1, or 0.
uint32_t tex_pic_decode(guest_addr dst_layout, guest_addr file);

// The guest entries of the routines above: each reads its stack arguments
// and calls the host function.
#define TITLE_GFX_PIC_PLANNED_FUNCTIONS(FN)           \
    FN(tex_pic_parse, CDECL, 2)  /* (layout, file) */ \
    FN(tex_pic_decode, CDECL, 2) /* (destination layout, file) */
TITLE_GFX_PIC_PLANNED_FUNCTIONS(GUEST_DECLARE)
