// Texture editing: a begin that makes a CPU-addressable copy of a texture's
// level 0 (unswizzled into scratch buffer A, converted into the layout of
// the image the texture was made from in scratch buffer B when the two
// differ) and hands out its layout, and an end that converts the edited copy
// back and swizzles it into the texture. Linear textures are edited in
// place. One edit is open at a time: the scratch buffers are shared.
//
// Typed host functions; their guest entries (arguments on the stack, cdecl)
// take addresses from the graphics address plan (gfx_plan.tsv).
#pragma once

#include <cstdint>

#include "runtime/core/dispatch.h"
#include "title/gfx/gfx_plan.h"

inline constexpr guest_addr TEX_EDIT_BUFFER_A = 0x4902C0;
inline constexpr guest_addr TEX_EDIT_BUFFER_B = 0x3901C0; // directly below A
// A ends at the title's device pointer (0x590340); B ends where A begins.
inline constexpr uint32_t TEX_EDIT_BUFFER_A_BYTES = 0x100080;
inline constexpr uint32_t TEX_EDIT_BUFFER_B_BYTES = 0x100100;
inline constexpr guest_addr TEX_EDIT_MSG_CONVERT = 0x2D664C;

enum : uint32_t {
    TEX_EDIT_CONVERT = 0,   // unswizzle, convert, hand out; end converts back and swizzles
    TEX_EDIT_IN_PLACE = 1,  // the texture memory itself; end does nothing
    TEX_EDIT_OVERWRITE = 2, // no unswizzle (the caller writes every pixel)
    TEX_EDIT_CONVERT_B = 3, // as 0
};

// rect: 0 or four int16 (left, top, right, bottom). 1, or 0 when the record
// holds no texture or its level does not fit the scratch buffers.
uint32_t tex_upload_unswizzle(guest_addr rect, uint32_t index, guest_addr layout_out, uint32_t mode);
// 1, or 0 when the record holds no texture.
uint32_t tex_upload_swizzle(uint32_t index);

// The guest entries of the routines above: each reads its stack arguments
// and calls the host function.
#define TITLE_GFX_TEX_EDIT_PLANNED_FUNCTIONS(FN)                                          \
    FN(tex_upload_unswizzle, CDECL, 4) /* (rectangle, texture index, layout out, mode) */ \
    FN(tex_upload_swizzle, CDECL, 1)   /* (texture index) */
TITLE_GFX_TEX_EDIT_PLANNED_FUNCTIONS(GUEST_DECLARE)
