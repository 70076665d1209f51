// The colour surface the CPU rasteriser draws into and the pixel writer:
// surface size and clip, swizzled render targets, the checked host range,
// blending, colour mask and the framebuffer dump.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "runtime/core/mlog.h"
#include "runtime/core/switches.h"
#include "runtime/gpu/nv2a_draw.h"
#include "runtime/gpu/nv2a_raster.h"
#include "runtime/gpu/nv2a_tex.h"
#include "runtime/kernel/memory/guest_range.h"
#include "runtime/kernel/memory/xbe_image.h"

MLOG_MODULE("  [GPU] ");

enum {
    RS_DUMP_PREFIX_MAX = 400
}; // the framebuffer dumps' path prefix

alignas(64) static RasterSurface rs_surface; // read by every raster thread
static int rs_swizzled_switch = -1;
static uint32_t rs_dump_count;

struct RsByteUnits {
    float v[256];
    constexpr RsByteUnits() : v()
    {
        for (int i = 0; i < 256; ++i)
            v[i] = (float)i / 255.0f;
    }
};
static constexpr RsByteUnits RS_BYTE_UNITS;
const float NV2A_BYTE_UNIT[256] = {
#define RS_U(i)  RS_BYTE_UNITS.v[i]
#define RS_U8(i) RS_U(i), RS_U(i + 1), RS_U(i + 2), RS_U(i + 3), RS_U(i + 4), RS_U(i + 5), RS_U(i + 6), RS_U(i + 7)
#define RS_U64(i) \
    RS_U8(i), RS_U8(i + 8), RS_U8(i + 16), RS_U8(i + 24), RS_U8(i + 32), RS_U8(i + 40), RS_U8(i + 48), RS_U8(i + 56)
    RS_U64(0), RS_U64(64), RS_U64(128), RS_U64(192)
#undef RS_U64
#undef RS_U8
#undef RS_U
};

static inline void rs_unpack(uint32_t c, float out[4]) { nv2a_argb_to_floats(c, out); }

const RasterSurface* nv2a_raster_surface(void) { return &rs_surface; }

uint32_t nv2a_surface_bytes_per_pixel(void)
{
    const PgraphState* g = nv2a_pgraph();
    switch (g->surface_format & 0xF) {
    case 1:
    case 2:
    case 3:
    case 10:
        return 2;
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
        return 4;
    case 9:
        return 1;
    default:
        return g->clip_w ? g->colour_pitch / g->clip_w : 0;
    }
}

int nv2a_swizzled_target_update(uint32_t* x_mask, uint32_t* y_mask)
{
    const PgraphState* g = nv2a_pgraph();
    if (rs_swizzled_switch < 0) {
        rs_swizzled_switch = switch_flag(SW_SWIZZLED_RT);
    }
    rs_surface.log2_w = (g->surface_format >> 16) & 0xF;
    rs_surface.log2_h = (g->surface_format >> 24) & 0xF;
    rs_surface.swizzled = rs_swizzled_switch && ((g->surface_format >> 8) & 0xF) == 2;
    rs_surface.x_mask = rs_surface.y_mask = 0;
    if (rs_surface.swizzled)
        nv2a_swizzle_masks(1u << rs_surface.log2_w, 1u << rs_surface.log2_h, &rs_surface.x_mask, &rs_surface.y_mask);
    if (x_mask)
        *x_mask = rs_surface.x_mask;
    if (y_mask)
        *y_mask = rs_surface.y_mask;
    return (int)rs_surface.swizzled;
}

// The one place the rasteriser turns a guest range into host memory: RAM or
// the contiguous window, never the title's image or the main stack. A range
// outside guest memory is reported once and skipped.
static uint8_t* rs_guest_span(guest_addr a, uint64_t len, const char* what)
{
    const uint64_t end = (uint64_t)a + len;
    if (const XbeLayout* l = xbe_layout()) {
        const uint64_t sb = l->stack_base, se = (uint64_t)l->stack_base + l->stack_size;
        if (sb < se && a < se && sb < end)
            return nullptr;
        if (l->image_low < l->image_high && a < l->image_high && l->image_low < end)
            return nullptr;
    }
    uint8_t* p = guest_range_host(a, len, GUEST_WIN_MEMORY);
    if (!p)
        guest_range_report("GPU", what, a, len);
    return p;
}

int nv2a_colour_surface_resolve(void)
{
    const PgraphState* g = nv2a_pgraph();
    nv2a_swizzled_target_update(nullptr, nullptr);
    const uint32_t bpp = nv2a_surface_bytes_per_pixel();
    rs_surface.host = nullptr;
    rs_surface.bytes_per_pixel = bpp;
    rs_surface.pitch = g->colour_pitch;
    rs_surface.clip_x = g->clip_x;
    rs_surface.clip_y = g->clip_y;
    rs_surface.clip_w = g->clip_w;
    rs_surface.clip_h = g->clip_h;
    rs_surface.blend = g->blend_enable && !(g->blend_src == 1 && g->blend_dst == 0);
    rs_surface.blend_src = g->blend_src;
    rs_surface.blend_dst = g->blend_dst;
    rs_surface.blend_equation = g->blend_equation;
    rs_surface.colour_mask = g->colour_mask;
    rs_unpack(g->blend_colour, rs_surface.blend_colour);
    if (!g->colour_offset || !g->clip_w || !g->clip_h || !bpp)
        return 0;
    // The range every write can reach: the whole image of a swizzled target,
    // else up to the clip's right edge on its last row (also with pitch 0).
    uint64_t len;
    if (rs_surface.swizzled)
        len = ((uint64_t)1 << (rs_surface.log2_w + rs_surface.log2_h)) * bpp;
    else
        len = (uint64_t)(g->clip_y + g->clip_h - 1) * g->colour_pitch + (uint64_t)(g->clip_x + g->clip_w) * bpp;
    rs_surface.host = rs_guest_span(nv2a_gpu_to_guest_address(g->colour_offset), len, "colour surface");
    return rs_surface.host != nullptr;
}

uint32_t nv2a_pack_argb(float r, float g, float b, float a) { return nv2a_pack_argb_fast(r, g, b, a); }

int nv2a_alpha_test(float alpha)
{
    const PgraphState* g = nv2a_pgraph();
    const float v = alpha * 255.0f + 0.5f;
    const uint32_t a = v > 0.0f ? (v < 4294967040.0f ? (uint32_t)v : 0xFFFFFF00u) : 0;
    const uint32_t ref = g->alpha_ref & 0xFF;
    switch (g->alpha_func) {
    case 0x200:
        return 0;
    case 0x201:
        return a < ref;
    case 0x202:
        return a == ref;
    case 0x203:
        return a <= ref;
    case 0x204:
        return a > ref;
    case 0x205:
        return a != ref;
    case 0x206:
        return a >= ref;
    default:
        return 1;
    }
}

static inline void rs_fill(float out[4], float v) { out[0] = out[1] = out[2] = out[3] = v; }

static inline void rs_factor(uint32_t code, const float src[4], const float dst[4], const float cc[4], float out[4])
{
    switch (code) {
    case 0:
        rs_fill(out, 0.0f);
        return;
    case 0x302:
        rs_fill(out, src[3]);
        return;
    case 0x303:
        rs_fill(out, 1.0f - src[3]);
        return;
    case 0x304:
        rs_fill(out, dst[3]);
        return;
    case 0x305:
        rs_fill(out, 1.0f - dst[3]);
        return;
    case 0x308:
        rs_fill(out, std::fmin(src[3], 1.0f - dst[3]));
        out[3] = 1.0f;
        return;
    case 0x8003:
        rs_fill(out, cc[3]);
        return;
    case 0x8004:
        rs_fill(out, 1.0f - cc[3]);
        return;
    default:
        break;
    }
    for (int k = 0; k < 4; ++k) {
        switch (code) {
        case 0x300:
            out[k] = src[k];
            break;
        case 0x301:
            out[k] = 1.0f - src[k];
            break;
        case 0x306:
            out[k] = dst[k];
            break;
        case 0x307:
            out[k] = 1.0f - dst[k];
            break;
        case 0x8001:
            out[k] = cc[k];
            break;
        case 0x8002:
            out[k] = 1.0f - cc[k];
            break;
        default:
            out[k] = 1.0f;
            break;
        }
    }
}

void nv2a_blend_factor(uint32_t code, const float src[4], const float dst[4], float out[4])
{
    float cc[4];
    rs_unpack(nv2a_pgraph()->blend_colour, cc);
    rs_factor(code, src, dst, cc, out);
}

static inline uint32_t rs_deposit(uint32_t v, uint32_t mask)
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

// R5G6B5 with each field at the top of its byte (no low-bit fill).
static inline uint32_t rs_expand565(uint32_t v, uint32_t alpha)
{
    return alpha << 24 | ((v >> 11) & 0x1F) << 19 | ((v >> 5) & 0x3F) << 10 | (v & 0x1F) << 3;
}

static uint32_t rs_blend(const RasterSurface& g, uint32_t colour, uint32_t dest)
{
    float s[4], d[4], sf[4], df[4], r[4];
    rs_unpack(colour, s);
    rs_unpack(dest, d);
    rs_factor(g.blend_src, s, d, g.blend_colour, sf);
    rs_factor(g.blend_dst, s, d, g.blend_colour, df);
    // The equation is chosen once, not per channel.
    switch (g.blend_equation) {
    case 0x8007:
        for (int k = 0; k < 4; ++k)
            r[k] = std::fmin(s[k], d[k]);
        break;
    case 0x8008:
        for (int k = 0; k < 4; ++k)
            r[k] = std::fmax(s[k], d[k]);
        break;
    case 0x800A:
        for (int k = 0; k < 4; ++k)
            r[k] = s[k] * sf[k] - d[k] * df[k];
        break;
    case 0x800B:
        for (int k = 0; k < 4; ++k)
            r[k] = d[k] * df[k] - s[k] * sf[k];
        break;
    default:
        for (int k = 0; k < 4; ++k)
            r[k] = s[k] * sf[k] + d[k] * df[k];
        break;
    }
    return nv2a_pack_argb_fast(r[0], r[1], r[2], r[3]);
}

void nv2a_pixel_write(uint32_t bpp, int32_t x, int32_t y, uint32_t colour, RasterStats* stats)
{
    const RasterSurface& s = rs_surface;
    if (!s.host || bpp != s.bytes_per_pixel || (bpp != 2 && bpp != 4))
        return;
    if (x < (int32_t)s.clip_x || y < (int32_t)s.clip_y || (uint32_t)x >= s.clip_x + s.clip_w ||
        (uint32_t)y >= s.clip_y + s.clip_h)
        return;
    if (s.swizzled && ((uint32_t)x >> s.log2_w || (uint32_t)y >> s.log2_h))
        return;
    ++stats->pixels_written;
    if ((colour & 0xFFFFFF) > (stats->brightest & 0xFFFFFF))
        stats->brightest = colour;
    uint8_t* p = s.swizzled
                     ? s.host + (size_t)(rs_deposit((uint32_t)x, s.x_mask) | rs_deposit((uint32_t)y, s.y_mask)) * bpp
                     : s.host + (size_t)y * s.pitch + (size_t)x * bpp;
    const bool blend = s.blend != 0;
    const bool masked = s.colour_mask != 0x01010101;
    if (blend || masked) {
        uint32_t stored;
        if (bpp == 4)
            __builtin_memcpy(&stored, p, 4);
        else {
            uint16_t v;
            __builtin_memcpy(&v, p, 2);
            stored = v;
        }
        if (blend)
            colour = rs_blend(s, colour, bpp == 4 ? stored : rs_expand565(stored, 255));
        if (masked) {
            const uint32_t m = s.colour_mask;
            if (!(m & 0x01010101))
                return;
            const uint32_t dest = bpp == 4 ? stored : rs_expand565(stored, 0);
            uint32_t keep = 0;
            if (!(m & 0x01000000))
                keep |= 0xFF000000;
            if (!(m & 0x00010000))
                keep |= 0x00FF0000;
            if (!(m & 0x00000100))
                keep |= 0x0000FF00;
            if (!(m & 0x00000001))
                keep |= 0x000000FF;
            colour = (colour & ~keep) | (dest & keep);
        }
    }
    if (bpp == 4) {
        __builtin_memcpy(p, &colour, 4);
    } else {
        const uint16_t v = (uint16_t)(((colour >> 8) & 0xF800) | ((colour >> 5) & 0x07E0) | ((colour >> 3) & 0x001F));
        __builtin_memcpy(p, &v, 2);
    }
}

static void rs_le16(uint8_t* p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}
static void rs_le32(uint8_t* p, uint32_t v)
{
    rs_le16(p, v);
    rs_le16(p + 2, v >> 16);
}

void nv2a_framebuffer_dump(void)
{
    char prefix[RS_DUMP_PREFIX_MAX];
    if (!switch_text(SW_FB_DUMP, prefix, sizeof prefix))
        return;
    const PgraphState* g = nv2a_pgraph();
    const PresentedSurface* ps = nv2a_presented_surface();
    uint32_t offset, pitch, x0, y0, w, h, bpp;
    if (ps && ps->offset) {
        offset = ps->offset, pitch = ps->pitch, x0 = ps->clip_x, y0 = ps->clip_y;
        w = ps->width, h = ps->height, bpp = ps->bytes_per_pixel;
    } else {
        offset = g->colour_offset, pitch = g->colour_pitch, x0 = g->clip_x, y0 = g->clip_y;
        w = g->clip_w, h = g->clip_h, bpp = nv2a_surface_bytes_per_pixel();
    }
    if (!w || !h || (bpp != 2 && bpp != 4) || !offset)
        return;
    // The dump reads only a checked range: rows y0 .. y0 + h - 1, up to x0 + w.
    const uint64_t len = (uint64_t)(y0 + h - 1) * pitch + (uint64_t)(x0 + w) * bpp;
    const uint8_t* src = rs_guest_span(nv2a_gpu_to_guest_address(offset), len, "framebuffer dump");
    if (!src)
        return;
    char name[512];
    std::snprintf(name, sizeof name, "%s%05u.bmp", prefix, rs_dump_count++);
    FILE* f = std::fopen(name, "wb");
    if (!f)
        return;
    const uint32_t row_bytes = (w * 3 + 3) & ~3u;
    uint8_t hdr[54] = {'B', 'M'};
    rs_le32(hdr + 2, 54 + row_bytes * h);
    rs_le32(hdr + 10, 54);
    rs_le32(hdr + 14, 40);
    rs_le32(hdr + 18, w);
    rs_le32(hdr + 22, h);
    rs_le16(hdr + 26, 1);
    rs_le16(hdr + 28, 24);
    rs_le32(hdr + 34, row_bytes * h);
    std::fwrite(hdr, 1, sizeof hdr, f);
    uint8_t* row = new uint8_t[row_bytes]();
    for (uint32_t r = h; r-- > 0;) {
        const uint8_t* line = src + (size_t)(y0 + r) * pitch + (size_t)x0 * bpp;
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t* o = row + x * 3;
            if (bpp == 4) {
                o[0] = line[x * 4], o[1] = line[x * 4 + 1], o[2] = line[x * 4 + 2];
            } else {
                const uint32_t v = line[x * 2] | line[x * 2 + 1] << 8;
                o[0] = (uint8_t)(v << 3), o[1] = (uint8_t)(v >> 5 << 2), o[2] = (uint8_t)(v >> 11 << 3);
            }
        }
        std::fwrite(row, 1, row_bytes, f);
    }
    delete[] row;
    std::fclose(f);
    if (rs_dump_count == 1)
        LOG_DEBUG("framebuffer dump: %s (%ux%u from 0x%08X %ubpp)", name, w, h, g->colour_offset, bpp);
}

void nv2a_raster_surface_reset_for_test(void)
{
    rs_surface = RasterSurface{};
    rs_swizzled_switch = -1;
    rs_dump_count = 0;
}
