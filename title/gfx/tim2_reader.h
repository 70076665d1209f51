// The TIM2 reader of the texture registration: checks that a file in memory
// holds exactly one picture, describes the picture and its colour table as
// pixel layouts, and copies or converts pixels and colours into memory the
// caller provides. It always reads picture 0 and mipmap level 0.
//
// Typed host functions; their guest entries (arguments on the stack, cdecl)
// take addresses from the graphics address plan (gfx_plan.tsv).
#pragma once

#include <cstdint>

#include "runtime/core/dispatch.h"
#include "title/gfx/gfx_plan.h"

enum : uint32_t {
    TIM2_MAGIC = 0x324D4954, // "TIM2" read little-endian
    TIM2_FILE_HEADER_BYTES = 16,
    TIM2_PICTURE_HEADER_BYTES = 48,
    TIM2_FILE_VERSION = 4,
    TIM2_FILE_FORMAT_ID = 5,
    TIM2_FILE_PICTURES = 6,
    TIM2_PIC_TOTAL_SIZE = 0,
    TIM2_PIC_CLUT_SIZE = 4,
    TIM2_PIC_IMAGE_SIZE = 8,
    TIM2_PIC_HEADER_SIZE = 12,
    TIM2_PIC_CLUT_COLOURS = 14,
    TIM2_PIC_MIPMAPS = 17,
    TIM2_PIC_CLUT_TYPE = 18,
    TIM2_PIC_IMAGE_TYPE = 19,
    TIM2_PIC_WIDTH = 20,
    TIM2_PIC_HEIGHT = 22,
    TIM2_MIPMAP_SIZES = 16, // after two 8-byte register words

    TIM2_IMAGE_16BIT = 1,
    TIM2_IMAGE_24BIT = 2,
    TIM2_IMAGE_32BIT = 3,
    TIM2_IMAGE_4BIT = 4,
    TIM2_IMAGE_8BIT = 5,

    TIM2_CSM1_BLOCK = 32,
};

enum : guest_addr {
    TIM2_CSM1_ORDER = 0x32BA58, // 32 bytes: where the file stores each colour of a block
    TIM2_MSG_IMAGE_CONVERT = 0x2D6EB0,
    TIM2_MSG_CLUT_CONVERT = 0x2D6EE4,
    TIM2_ALLOC_HOOK = 0x5991B4, // guest code address of the arena's low-end allocator
};

// 1 for a one-picture TIM2 file of version 3, or 4 with format id 0 or 1.
uint32_t tex_tim2_file_check(guest_addr file);
// Picture 0's level pixels (levels past the mipmap count give 0).
guest_addr tex_tim2_pixels_find(guest_addr file, uint32_t level);
// Picture 0's colour table, or 0.
guest_addr tex_tim2_clut_find(guest_addr file);

// 1 and the layout (all but its data word), or 0.
uint32_t tex_tim2_image_layout(guest_addr layout, guest_addr file);
uint32_t tex_tim2_clut_layout(guest_addr layout, guest_addr file);
// 1 with the pixels or colours in the layout's data, or 0.
uint32_t tex_tim2_image_decode(guest_addr layout, guest_addr file);
uint32_t tex_tim2_clut_decode(guest_addr layout, guest_addr file);

// The guest entries of the routines above: each reads its stack arguments
// and calls the host function.
#define TITLE_GFX_TIM2_READER_PLANNED_FUNCTIONS(FN)          \
    FN(tex_tim2_image_layout, CDECL, 2) /* (layout, file) */ \
    FN(tex_tim2_clut_layout, CDECL, 2)  /* (layout, file) */ \
    FN(tex_tim2_image_decode, CDECL, 2) /* (layout, file) */ \
    FN(tex_tim2_clut_decode, CDECL, 2)  /* (layout, file) */
TITLE_GFX_TIM2_READER_PLANNED_FUNCTIONS(GUEST_DECLARE)
