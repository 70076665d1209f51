// Swizzling between linear images and the processor's Morton-ordered
// textures: x and y bits interleave from x's lowest bit while both sides
// have bits left; the longer side's remaining bits follow.
//
// swizzle_rect(src, pitch, rect*, dst, width, height, point*, bpp): the
//   source rectangle (source coordinates, all of width x height when null)
//   goes to the texture at point (0, 0 when null); pitch 0 = rectangle width.
// unswizzle_rect(src, width, height, rect*, dst, pitch, point*, bpp): the
//   texture rectangle (all when null) goes to the linear image at point.
// Rectangles are clipped to the texture; nothing is written outside it.
#include "title/sdk/xgraphics.h"

#include "title/sdk/sdk_common.h"

SDK_PLAN_XGRAPHICS(GUEST_DECLARE)

enum : uint32_t {
    XG_MAX_SIDE = 4096,
};

// The Morton masks of a width x height texture (powers of two).
void xgraphics_masks(uint32_t width, uint32_t height, uint32_t* xm, uint32_t* ym)
{
    uint32_t x = 0, y = 0, bit = 1;
    uint32_t w = width > 1 ? width - 1 : 0, h = height > 1 ? height - 1 : 0;
    while (w || h) {
        if (w) {
            x |= bit;
            bit <<= 1;
            w >>= 1;
        }
        if (h) {
            y |= bit;
            bit <<= 1;
            h >>= 1;
        }
    }
    *xm = x;
    *ym = y;
}

// Spreads the bits of v over the set bits of mask, lowest first.
static uint32_t xg_spread(uint32_t v, uint32_t mask)
{
    uint32_t out = 0;
    for (uint32_t bit = 1; mask && v; bit <<= 1) {
        if (mask & bit) {
            if (v & 1)
                out |= bit;
            v >>= 1;
            mask &= ~bit;
        }
    }
    return out;
}

uint32_t xgraphics_index(uint32_t x, uint32_t y, uint32_t xm, uint32_t ym)
{
    return xg_spread(x, xm) | xg_spread(y, ym);
}

struct XgRect {
    uint32_t left, top, right, bottom;
};

static bool xg_bpp_ok(uint32_t bpp) { return bpp == 1 || bpp == 2 || bpp == 4 || bpp == 8; }

static XgRect xg_rect(guest_addr p, uint32_t width, uint32_t height)
{
    if (!p)
        return {0, 0, width, height};
    return {guest_ld32(p), guest_ld32(p + 4), guest_ld32(p + 8), guest_ld32(p + 12)};
}

static void xg_point(guest_addr p, uint32_t* x, uint32_t* y)
{
    *x = p ? guest_ld32(p) : 0;
    *y = p ? guest_ld32(p + 4) : 0;
}

static void xg_copy_pixel(guest_addr dst, guest_addr src, uint32_t bpp)
{
    switch (bpp) {
    case 1:
        guest_st8(dst, guest_ld8(src));
        break;
    case 2:
        guest_st16(dst, guest_ld16(src));
        break;
    case 4:
        guest_st32(dst, guest_ld32(src));
        break;
    default:
        guest_st64(dst, guest_ld64(src));
        break;
    }
}

void xgraphics_swizzle_rect(guest_addr src, uint32_t pitch, guest_addr prect, guest_addr dst, uint32_t width,
                            uint32_t height, guest_addr ppoint, uint32_t bpp)
{
    if (!width || !height || width > XG_MAX_SIDE || height > XG_MAX_SIDE || !xg_bpp_ok(bpp))
        return;
    const XgRect r = xg_rect(prect, width, height);
    if (r.right <= r.left || r.bottom <= r.top)
        return;
    uint32_t px, py;
    xg_point(ppoint, &px, &py);
    if (px >= width || py >= height)
        return;
    // Clipped to the texture.
    const uint32_t w = r.right - r.left < width - px ? r.right - r.left : width - px;
    const uint32_t h = r.bottom - r.top < height - py ? r.bottom - r.top : height - py;
    const uint32_t sp = pitch ? pitch : (r.right - r.left) * bpp;
    uint32_t xm, ym;
    xgraphics_masks(width, height, &xm, &ym);
    const guest_addr base = src + r.top * sp + r.left * bpp;
    for (uint32_t y = 0; y < h; y++)
        for (uint32_t x = 0; x < w; x++)
            xg_copy_pixel(dst + xgraphics_index(px + x, py + y, xm, ym) * bpp, base + y * sp + x * bpp, bpp);
}

void xgraphics_unswizzle_rect(guest_addr src, uint32_t width, uint32_t height, guest_addr prect, guest_addr dst,
                              uint32_t pitch, guest_addr ppoint, uint32_t bpp)
{
    if (!width || !height || width > XG_MAX_SIDE || height > XG_MAX_SIDE || !xg_bpp_ok(bpp))
        return;
    XgRect r = xg_rect(prect, width, height);
    r.right = r.right < width ? r.right : width;
    r.bottom = r.bottom < height ? r.bottom : height;
    if (r.right <= r.left || r.bottom <= r.top)
        return;
    uint32_t px, py;
    xg_point(ppoint, &px, &py);
    const uint32_t w = r.right - r.left, h = r.bottom - r.top;
    const uint32_t dp = pitch ? pitch : w * bpp;
    uint32_t xm, ym;
    xgraphics_masks(width, height, &xm, &ym);
    const guest_addr base = dst + py * dp + px * bpp;
    for (uint32_t y = 0; y < h; y++)
        for (uint32_t x = 0; x < w; x++)
            xg_copy_pixel(base + y * dp + x * bpp, src + xgraphics_index(r.left + x, r.top + y, xm, ym) * bpp, bpp);
}

GUEST_FUNCTION(sdk_xgraphics_swizzle_rect)
{
    const guest_addr src = guest_arg32(0), pitch = guest_arg32(1), rect = guest_arg32(2), dst = guest_arg32(3);
    const uint32_t width = guest_arg32(4), height = guest_arg32(5), point = guest_arg32(6), bpp = guest_arg32(7);
    xgraphics_swizzle_rect(src, pitch, rect, dst, width, height, point, bpp);
}

GUEST_FUNCTION(sdk_xgraphics_unswizzle_rect)
{
    const guest_addr src = guest_arg32(0);
    const uint32_t width = guest_arg32(1), height = guest_arg32(2), rect = guest_arg32(3), dst = guest_arg32(4);
    const uint32_t pitch = guest_arg32(5), point = guest_arg32(6), bpp = guest_arg32(7);
    xgraphics_unswizzle_rect(src, width, height, rect, dst, pitch, point, bpp);
}

GUEST_MODULE_LIST(title_sdk_xgraphics_functions, "title/sdk/xgraphics", SDK_PLAN_XGRAPHICS);
