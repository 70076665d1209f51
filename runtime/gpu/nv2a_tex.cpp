// Texture formats: classification, swizzle addressing, one texel in any
// supported format, DXT blocks, filtering and the texture-shader stage modes.
// Texel fetch and sampling run on the raster threads too: they read PGRAPH
// state and guest memory and write only their outputs and this thread's
// scratch.
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "runtime/gpu/nv2a_draw_guest.h"
#include "runtime/gpu/nv2a_tex.h"
#include "runtime/gpu/nv2a_tex_cache.h"
#include "runtime/gpu/pgraph.h"

static thread_local TexThreadScratch* tex_scratch_ptr;

namespace {
// Frees a thread's scratch when the thread ends; touched only on allocation.
struct TexScratchOwner {
    std::unique_ptr<TexThreadScratch> held;
};
thread_local TexScratchOwner tex_scratch_owner;
} // namespace

TexThreadScratch* nv2a_tex_scratch(void)
{
    if (tex_scratch_ptr)
        return tex_scratch_ptr;
    TexThreadScratch* s = new (std::nothrow) TexThreadScratch();
    if (!s)
        return nullptr;
    tex_scratch_owner.held.reset(s);
    tex_scratch_ptr = s;
    return s;
}

// Guest bytes of each stage's image and palette, checked once per batch: a
// texel inside them needs no further check. Written on the push-buffer thread
// before a batch is drawn, read by the raster threads during it.
struct TexExtent {
    uint64_t lo, end;
};
static TexExtent tex_image_extent[PGRAPH_STAGES], tex_palette_extent[PGRAPH_STAGES];

static const uint8_t* tex_span(uint32_t stage, uint64_t a, uint64_t n, const char* what)
{
    const TexExtent& i = tex_image_extent[stage];
    if (a >= i.lo && a + n <= i.end)
        return guest_ptr((guest_addr)a);
    const TexExtent& p = tex_palette_extent[stage];
    if (a >= p.lo && a + n <= p.end)
        return guest_ptr((guest_addr)a);
    return nv2a_draw_guest_span(a, n, what);
}

// Linear (pitch-addressed) and compressed codes; every other code is swizzled.
static constexpr bool tex_code_linear(uint32_t c)
{
    return c == 0x0C || (c >= 0x0E && c <= 0x18) || (c >= 0x1B && c <= 0x20) || c == 0x24 || c == 0x25 ||
           (c >= 0x2A && c <= 0x31) || (c >= 0x35 && c <= 0x37) || (c >= 0x3D && c <= 0x41) ||
           (c >= 0x54 && c <= 0x63) || (c >= 0x65 && c <= 0x7A);
}

// Bit 0: swizzled; bit 1: addressed with normalised coordinates.
struct TexClassTable {
    uint8_t bits[256];
    constexpr TexClassTable() : bits()
    {
        for (uint32_t c = 0; c < 256; ++c) {
            const bool swz = !tex_code_linear(c);
            bits[c] = (uint8_t)((swz ? 1 : 0) | (swz || c == 0x0C || c == 0x0E || c == 0x0F ? 2 : 0));
        }
    }
};
static constexpr TexClassTable tex_class;

int nv2a_texture_format_is_swizzled(uint32_t c) { return tex_class.bits[c & 0xFF] & 1; }
int nv2a_texture_format_is_normalized(uint32_t c) { return c < 256 ? (tex_class.bits[c] >> 1) & 1 : 1; }

uint32_t nv2a_texture_bytes_per_texel(uint32_t c)
{
    switch (c) {
    case 0x00:
    case 0x01:
    case 0x0B:
    case 0x13:
    case 0x19:
    case 0x1F:
        return 1;
    case 0x02:
    case 0x03:
    case 0x04:
    case 0x05:
    case 0x10:
    case 0x11:
    case 0x1C:
    case 0x1D:
        return 2;
    default:
        return 4;
    }
}

void nv2a_swizzle_masks(uint32_t width, uint32_t height, uint32_t* x_mask, uint32_t* y_mask)
{
    uint32_t xm = 0, ym = 0, b = 0;
    for (uint64_t d = 1; (d < width || d < height) && b < 32; d <<= 1) {
        if (d < width)
            xm |= 1u << b++;
        if (d < height && b < 32)
            ym |= 1u << b++;
    }
    *x_mask = xm;
    *y_mask = ym;
}

static uint32_t tex_deposit(uint32_t v, uint32_t mask)
{
    uint32_t out = 0;
    for (uint32_t bit = 1; mask; bit <<= 1) {
        const uint32_t low = mask & (0u - mask);
        if (v & bit)
            out |= low;
        mask &= mask - 1;
    }
    return out;
}

uint32_t nv2a_swizzle_index(uint32_t x, uint32_t y, uint32_t x_mask, uint32_t y_mask)
{
    return tex_deposit(x, x_mask) | tex_deposit(y, y_mask);
}

// Bits needed for coordinates below n (the mask walk's count for one axis).
static uint32_t tex_log2_ceil(uint32_t n)
{
    uint32_t l = 0;
    while (l < 31 && (1u << l) < n)
        ++l;
    return l;
}

static uint32_t tex_spread(uint32_t v)
{
    v &= 0xFFFF;
    v = (v | (v << 8)) & 0x00FF00FF;
    v = (v | (v << 4)) & 0x0F0F0F0F;
    v = (v | (v << 2)) & 0x33333333;
    v = (v | (v << 1)) & 0x55555555;
    return v;
}

// The swizzled index without building masks: interleave while both axes
// last, then the longer axis's remaining bits. Needs x < width, y < height.
static uint32_t tex_swizzle(uint32_t x, uint32_t y, uint32_t width, uint32_t height)
{
    const uint32_t lw = tex_log2_ceil(width), lh = tex_log2_ceil(height);
    const uint32_t m = lw < lh ? lw : lh;
    const uint32_t low = (1u << m) - 1;
    const uint32_t inter = tex_spread(x & low) | tex_spread(y & low) << 1;
    const uint64_t rest = lw > lh ? x >> m : y >> m; // 64-bit: m may be 16
    return inter | (uint32_t)(rest << (2 * m));
}

void nv2a_unpack_argb(uint32_t c, float out[4])
{
    out[0] = ((c >> 16) & 255) / 255.0f;
    out[1] = ((c >> 8) & 255) / 255.0f;
    out[2] = (c & 255) / 255.0f;
    out[3] = (c >> 24) / 255.0f;
}

static uint32_t tex_565(uint16_t c)
{
    const uint32_t r = ((c >> 11) & 31) * 255 / 31, g = ((c >> 5) & 63) * 255 / 63, b = (c & 31) * 255 / 31;
    return r << 16 | g << 8 | b;
}

void nv2a_dxt_block(const uint8_t* block, uint32_t code, uint32_t out[16])
{
    const uint8_t* colour = code == 0x0C ? block : block + 8;
    uint16_t c0, c1;
    uint32_t bits;
    std::memcpy(&c0, colour, 2);
    std::memcpy(&c1, colour + 2, 2);
    std::memcpy(&bits, colour + 4, 4);
    const uint32_t e0 = tex_565(c0), e1 = tex_565(c1);
    const bool four = code != 0x0C || c0 > c1;
    uint32_t palette[4] = {e0, e1, 0, 0};
    for (int sh = 0; sh < 24; sh += 8) {
        const uint32_t a = (e0 >> sh) & 255, b = (e1 >> sh) & 255;
        palette[2] |= (four ? (2 * a + b) / 3 : (a + b) / 2) << sh;
        palette[3] |= (four ? (a + 2 * b) / 3 : 0) << sh;
    }
    uint32_t alphas[8] = {255, 255, 255, 255, 255, 255, 255, 255};
    uint64_t abits = 0;
    if (code == 0x0F) {
        const uint32_t a0 = block[0], a1 = block[1];
        std::memcpy(&abits, block + 2, 6);
        alphas[0] = a0;
        alphas[1] = a1;
        for (uint32_t k = 2; k < 8; ++k)
            alphas[k] = a0 > a1  ? ((8 - k) * a0 + (k - 1) * a1) / 7
                        : k <= 5 ? ((6 - k) * a0 + (k - 1) * a1) / 5
                        : k == 6 ? 0u
                                 : 255u;
    }
    for (uint32_t t = 0; t < 16; ++t) {
        const uint32_t idx = (bits >> (2 * t)) & 3;
        uint32_t alpha = 255;
        if (code == 0x0C) {
            if (!four && idx == 3)
                alpha = 0;
        } else if (code == 0x0E) {
            const uint8_t byte = block[t / 2];
            alpha = ((t & 1) ? byte >> 4 : byte & 15) * 17;
        } else {
            alpha = alphas[(abits >> (3 * t)) & 7];
        }
        out[t] = alpha << 24 | palette[idx];
    }
}

int nv2a_dxt_texel(const uint8_t* block, uint32_t code, uint32_t x, uint32_t y, uint32_t* out)
{
    if (code != 0x0C && code != 0x0E && code != 0x0F)
        return 0;
    uint32_t texels[16];
    nv2a_dxt_block(block, code, texels);
    *out = texels[(y % 4) * 4 + x % 4];
    return 1;
}

static int32_t tex_address(int32_t x, uint32_t mode, uint32_t n)
{
    if (!n)
        return 0;
    const int64_t sn = n;
    if (mode == 1)
        return (int32_t)(((x % sn) + sn) % sn);
    if (mode == 2) {
        int64_t p = ((x % (2 * sn)) + 2 * sn) % (2 * sn);
        if (p >= sn)
            p = 2 * sn - p - 1;
        return (int32_t)p;
    }
    return x < 0 ? 0 : x >= (int32_t)n ? (int32_t)n - 1 : x;
}

static int tex_dxt_fetch(uint32_t stage, uint64_t base, uint32_t code, uint32_t width, uint32_t x, uint32_t y,
                         uint32_t* out)
{
    const uint32_t bs = code == 0x0C ? 8 : 16;
    const uint64_t addr = base + (uint64_t)bs * ((uint64_t)((width + 3) / 4) * (y / 4) + x / 4);
    const uint8_t* block = tex_span(stage, addr, bs, "DXT texture block");
    if (!block)
        return 0;
    uint64_t lo, hi = 0;
    std::memcpy(&lo, block, 8);
    if (bs == 16)
        std::memcpy(&hi, block + 8, 8);
    TexThreadScratch* s = nv2a_tex_scratch();
    if (!s)
        return nv2a_dxt_texel(block, code, x, y, out);
    const uintptr_t key = (uintptr_t)block;
    DxtBlockCacheEntry& e = s->dxt[((key / bs) ^ (key >> 16)) % TEX_DXT_CACHE];
    if (e.block != key || e.code != code || e.lo != lo || e.hi != hi) {
        nv2a_dxt_block(block, code, e.texels);
        e.block = key;
        e.code = code;
        e.lo = lo;
        e.hi = hi;
    }
    *out = e.texels[(y % 4) * 4 + x % 4];
    return 1;
}

static uint32_t tex_ld16(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

static uint32_t tex_ld32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

static uint8_t tex_clamp255(int32_t v) { return (uint8_t)(v < 0 ? 0 : v > 255 ? 255 : v); }

static uint32_t tex_yuv(uint32_t y, uint32_t cb, uint32_t cr)
{
    const int32_t Y = 298 * (int32_t)y, U = (int32_t)cb, V = (int32_t)cr;
    const uint32_t r = tex_clamp255((Y + 409 * V - 56992) >> 8);
    const uint32_t g = tex_clamp255((Y - 100 * U - 208 * V + 34784) >> 8);
    const uint32_t b = tex_clamp255((Y + 516 * U - 70688) >> 8);
    return 0xFF000000u | r << 16 | g << 8 | b;
}

// The linear counterpart of a swizzled code (same texel layout).
static uint32_t tex_linear_code(uint32_t c)
{
    switch (c) {
    case 0x00:
        return 0x13;
    case 0x02:
        return 0x10;
    case 0x03:
        return 0x1C;
    case 0x04:
        return 0x1D;
    case 0x05:
        return 0x11;
    case 0x06:
        return 0x12;
    case 0x07:
        return 0x1E;
    case 0x19:
        return 0x1F;
    default:
        return c;
    }
}

// Decodes one texel of a linear code at p; 0 for codes not listed.
static int tex_decode(uint32_t code, const uint8_t* p, uint32_t* out)
{
    switch (code) {
    case 0x10:
    case 0x1C: {
        const uint32_t c = tex_ld16(p);
        const uint32_t a = code == 0x1C || (c & 0x8000) ? 255u : 0u;
        *out = a << 24 | (((c >> 10) & 31) * 255 / 31) << 16 | (((c >> 5) & 31) * 255 / 31) << 8 | (c & 31) * 255 / 31;
        return 1;
    }
    case 0x11:
        *out = 0xFF000000u | tex_565((uint16_t)tex_ld16(p));
        return 1;
    case 0x12:
        *out = tex_ld32(p);
        return 1;
    case 0x13:
        *out = 0xFF000000u | p[0] * 0x010101u;
        return 1;
    case 0x1D: {
        const uint32_t c = tex_ld16(p);
        *out = ((c >> 12) & 15) * 17 << 24 | ((c >> 8) & 15) * 17 << 16 | ((c >> 4) & 15) * 17 << 8 | (c & 15) * 17;
        return 1;
    }
    case 0x1E:
        *out = tex_ld32(p) | 0xFF000000u;
        return 1;
    case 0x1F:
        *out = (uint32_t)p[0] << 24 | 0xFFFFFFu;
        return 1;
    case 0x3F: {
        const uint32_t c = tex_ld32(p);
        *out = (c & 0xFF00FF00u) | (c & 0xFF) << 16 | ((c >> 16) & 0xFF);
        return 1;
    }
    case 0x40:
        *out = __builtin_bswap32(tex_ld32(p));
        return 1;
    case 0x41: {
        const uint32_t c = tex_ld32(p);
        *out = c >> 8 | c << 24;
        return 1;
    }
    default:
        return 0;
    }
}

int nv2a_texel_fetch(uint32_t stage, uint32_t offset, int32_t x, int32_t y, uint32_t* out)
{
    if (stage >= PGRAPH_STAGES)
        return 0;
    const TextureStage& t = nv2a_pgraph()->stages[stage];
    if (!t.valid)
        return 0;
    if (t.border_source && ((t.address_u == 4 && x >= 0 && (uint32_t)x >= t.width) ||
                            (t.address_v == 4 && y >= 0 && (uint32_t)y >= t.height))) {
        *out = t.border_colour;
        return 1;
    }
    const uint32_t ux = (uint32_t)tex_address(x, t.address_u, t.width);
    const uint32_t uy = (uint32_t)tex_address(y, t.address_v, t.height);
    const uint64_t base = (uint64_t)t.address + offset;
    const uint32_t code = t.format;
    if (code == 0x0C || code == 0x0E || code == 0x0F)
        return tex_dxt_fetch(stage, base, code, t.width, ux, uy, out);
    if (code == 0x24 || code == 0x25) {
        const uint8_t* p = tex_span(stage, base + (uint64_t)uy * t.pitch + (ux / 2) * 4ull, 4, "texel");
        if (!p)
            return 0;
        const bool first = code == 0x24;
        const uint32_t y0 = first ? p[0] : p[1], y1 = first ? p[2] : p[3];
        const uint32_t cb = first ? p[1] : p[0], cr = first ? p[3] : p[2];
        *out = tex_yuv((ux & 1) ? y1 : y0, cb, cr);
        return 1;
    }
    const bool swizzled = nv2a_texture_format_is_swizzled(code) != 0;
    const uint32_t bpt = nv2a_texture_bytes_per_texel(code);
    const uint64_t at = swizzled ? base + (uint64_t)tex_swizzle(ux, uy, t.width, t.height) * bpt
                                 : base + (uint64_t)uy * t.pitch + (uint64_t)ux * bpt;
    const uint8_t* p = tex_span(stage, at, bpt, "texel");
    if (!p)
        return 0;
    if (code == 0x0B) {
        if (!t.palette)
            return 0;
        const uint8_t* e = tex_span(stage, (uint64_t)t.palette + 4ull * p[0], 4, "texture palette");
        if (!e)
            return 0;
        *out = tex_ld32(e);
        return 1;
    }
    return tex_decode(swizzled ? tex_linear_code(code) : code, p, out);
}

// floor(v) as an integer; NaN and huge values are clamped first.
static int32_t tex_floor_int(float v)
{
    const float f = std::floor(v);
    if (!(f > -16777216.0f))
        return std::isnan(f) ? 0 : -16777216;
    if (f > 16777216.0f)
        return 16777216;
    return (int32_t)f;
}

static void tex_fetch_unpacked(uint32_t stage, uint32_t offset, int32_t x, int32_t y, float out[4])
{
    uint32_t c;
    if (nv2a_texel_fetch(stage, offset, x, y, &c))
        nv2a_unpack_argb(c, out);
    else
        out[0] = out[1] = out[2] = out[3] = 1.0f;
}

void nv2a_texture_filter(uint32_t stage, uint32_t offset, float s, float t, float out[4])
{
    const TextureStage& st = nv2a_pgraph()->stages[stage & 3];
    if (nv2a_texture_format_is_normalized(st.format)) {
        s *= (float)st.width;
        t *= (float)st.height;
    }
    const uint32_t mag = (st.filter >> 24) & 0xF, min = (st.filter >> 16) & 0xFF;
    if (!(mag == 2 || min == 2 || min == 4 || min == 6)) {
        tex_fetch_unpacked(stage, offset, tex_floor_int(s), tex_floor_int(t), out);
        return;
    }
    const float sp = s - 0.5f, tp = t - 0.5f;
    const int32_t x0 = tex_floor_int(sp), y0 = tex_floor_int(tp);
    float fx = sp - (float)x0, fy = tp - (float)y0;
    if (!(fx >= 0.0f && fx <= 1.0f))
        fx = 0.0f;
    if (!(fy >= 0.0f && fy <= 1.0f))
        fy = 0.0f;
    float t00[4], t10[4], t01[4], t11[4];
    tex_fetch_unpacked(stage, offset, x0, y0, t00);
    tex_fetch_unpacked(stage, offset, x0 + 1, y0, t10);
    tex_fetch_unpacked(stage, offset, x0, y0 + 1, t01);
    tex_fetch_unpacked(stage, offset, x0 + 1, y0 + 1, t11);
    for (int i = 0; i < 4; ++i)
        out[i] = ((1 - fx) * t00[i] + fx * t10[i]) * (1 - fy) + ((1 - fx) * t01[i] + fx * t11[i]) * fy;
}

// Bytes of one cube face, rounded up to 128.
static uint64_t tex_face_size(const TextureStage& t)
{
    uint64_t size = 0;
    const uint32_t levels = t.mip_levels ? t.mip_levels : 1;
    if (t.format == 0x0C || t.format == 0x0E || t.format == 0x0F) {
        const uint32_t bs = t.format == 0x0C ? 8 : 16;
        for (uint32_t l = 0; l < levels; ++l) {
            const uint64_t w = t.width >> l ? t.width >> l : 1, h = t.height >> l ? t.height >> l : 1;
            size += ((w + 3) / 4) * ((h + 3) / 4) * bs;
        }
    } else if (nv2a_texture_format_is_normalized(t.format)) {
        for (uint32_t l = 0; l < levels; ++l) {
            const uint64_t w = t.width >> l ? t.width >> l : 1, h = t.height >> l ? t.height >> l : 1;
            size += w * h * nv2a_texture_bytes_per_texel(t.format);
        }
    } else {
        size = (uint64_t)t.pitch * t.height;
    }
    return (size + 127) & ~127ull;
}

static void tex_cube_sample(uint32_t stage, const float c[4], float out[4])
{
    const float s = c[0], t = c[1], r = c[2];
    const float as = std::fabs(s), at = std::fabs(t), ar = std::fabs(r);
    uint32_t face;
    float sc, tc, ma;
    if (as >= at && as >= ar) {
        face = s > 0 ? 0 : 1;
        sc = s > 0 ? -r : r;
        tc = -t;
        ma = as;
    } else if (at >= ar) {
        face = t > 0 ? 2 : 3;
        sc = s;
        tc = t > 0 ? r : -r;
        ma = at;
    } else {
        face = r > 0 ? 4 : 5;
        sc = r > 0 ? s : -s;
        tc = -t;
        ma = ar;
    }
    if (ma == 0.0f)
        ma = 1.0f;
    const uint64_t offset = face * tex_face_size(nv2a_pgraph()->stages[stage]);
    if (offset > 0xFFFFFFFFull) {
        out[0] = out[1] = out[2] = out[3] = 1.0f;
        return;
    }
    nv2a_texture_filter(stage, (uint32_t)offset, (sc / ma + 1) / 2, (tc / ma + 1) / 2, out);
}

int nv2a_texture_stage_sample(uint32_t stage, const float coords[4], float out[4])
{
    stage &= 3;
    const PgraphState* g = nv2a_pgraph();
    const uint32_t mode = (g->combiners.shader_program >> (5 * stage)) & 0x1F;
    switch (mode) {
    case 0:
        out[0] = out[1] = out[2] = 0.0f;
        out[3] = 1.0f;
        return 1;
    case 1:
    case 2: {
        const float q = coords[3] == 0.0f ? 1.0f : coords[3];
        nv2a_texture_filter(stage, 0, coords[0] / q, coords[1] / q, out);
        return 1;
    }
    case 3:
        if (g->stages[stage].cube_map)
            tex_cube_sample(stage, coords, out);
        else
            nv2a_texture_filter(stage, 0, coords[0], coords[1], out);
        return 1;
    case 4:
        for (int i = 0; i < 4; ++i)
            out[i] = coords[i] < 0.0f ? 0.0f : coords[i] > 1.0f ? 1.0f : coords[i];
        return 1;
    case 5:
        out[0] = out[1] = out[2] = out[3] = 0.0f;
        for (uint32_t i = 0; i < 4; ++i) {
            const bool set = (g->clip_plane_mode >> (4 * stage + i)) & 1;
            if (set ? coords[i] >= 0.0f : coords[i] < 0.0f)
                return 0;
        }
        return 1;
    default:
        out[0] = out[1] = out[2] = out[3] = 0.0f;
        return 1;
    }
}

// The bytes a stage's texel fetch can reach: every mip level of every cube
// face for normalised formats (the swizzled rounding to powers of two
// included), the rows for linear ones.
static uint64_t tex_footprint(const TextureStage& t)
{
    const uint32_t code = t.format;
    if (code == 0x0C || code == 0x0E || code == 0x0F || nv2a_texture_format_is_normalized(code)) {
        uint64_t size = tex_face_size(t);
        if (nv2a_texture_format_is_swizzled(code)) {
            const uint64_t pow2 = ((uint64_t)1 << tex_log2_ceil(t.width)) * ((uint64_t)1 << tex_log2_ceil(t.height)) *
                                  nv2a_texture_bytes_per_texel(code);
            size = size > pow2 ? size : pow2;
        }
        return t.cube_map ? 5 * tex_face_size(t) + size : size;
    }
    const uint64_t row = code == 0x24 || code == 0x25 ? (t.width + 1ull) / 2 * 4
                                                      : (uint64_t)t.width * nv2a_texture_bytes_per_texel(code);
    const uint64_t rows = (uint64_t)t.pitch * t.height, last = (uint64_t)t.pitch * (t.height - 1) + row;
    return rows > last ? rows : last;
}

void nv2a_texture_extents_update(void)
{
    const PgraphState* g = nv2a_pgraph();
    for (uint32_t s = 0; s < PGRAPH_STAGES; ++s) {
        const TextureStage& t = g->stages[s];
        tex_image_extent[s] = tex_palette_extent[s] = TexExtent{};
        if (!t.valid)
            continue;
        const uint64_t n = tex_footprint(t);
        if (nv2a_draw_guest_span(t.address, n, nullptr))
            tex_image_extent[s] = TexExtent{t.address, (uint64_t)t.address + n};
        if (t.format == 0x0B && t.palette && nv2a_draw_guest_span(t.palette, 1024, nullptr))
            tex_palette_extent[s] = TexExtent{t.palette, (uint64_t)t.palette + 1024};
    }
}

void nv2a_texture_extents_reset(void)
{
    for (uint32_t s = 0; s < PGRAPH_STAGES; ++s)
        tex_image_extent[s] = tex_palette_extent[s] = TexExtent{};
}
