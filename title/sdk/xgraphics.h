// Swizzling between linear images and the processor's Morton-ordered
// textures (the graphics helper library's swizzle and unswizzle).
#pragma once

#include <cstdint>

#include "runtime/core/guest_mem.h"

// The Morton masks of a width x height texture (powers of two) and the
// swizzled index of (x, y) under them.
void xgraphics_masks(uint32_t width, uint32_t height, uint32_t* xm, uint32_t* ym);
uint32_t xgraphics_index(uint32_t x, uint32_t y, uint32_t xm, uint32_t ym);

// Linear rectangle (source coordinates; null: width x height) into the
// texture at point (null: 0, 0); pitch 0 = the rectangle's width.
void xgraphics_swizzle_rect(guest_addr src, uint32_t pitch, guest_addr rect, guest_addr dst, uint32_t width,
                            uint32_t height, guest_addr point, uint32_t bpp);
// Texture rectangle (null: all) into the linear image at point; pitch 0 =
// the rectangle's width.
void xgraphics_unswizzle_rect(guest_addr src, uint32_t width, uint32_t height, guest_addr rect, guest_addr dst,
                              uint32_t pitch, guest_addr point, uint32_t bpp);
