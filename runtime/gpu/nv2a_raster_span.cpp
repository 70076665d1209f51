// The rasteriser's wide path: eight pixels of a row at a time with AVX2, for
// the common draws (no combiners, a linear 32-bit colour surface, untextured
// or with the fast stage-0 fetch). Every lane does the per-pixel path's
// operations in the same order with the same rounding (no fused multiply-add
// is enabled here), so the pixels, depth values and statistics are the ones
// nv2a_raster_rows' per-pixel loop gives; anything else takes that loop.
#include <cpuid.h>
#include <immintrin.h>

#include "runtime/gpu/nv2a_raster.h"
#include "runtime/gpu/nv2a_tex.h"

static int rs_wide_usable = -1;
static int rs_wide_forced = -1;

static int rs_cpu_has_avx2(void)
{
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & bit_OSXSAVE) || !(c & bit_AVX))
        return 0;
    uint32_t lo, hi;
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    if ((lo & 6) != 6) // the system saves the vector registers
        return 0;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d))
        return 0;
    return (b & bit_AVX2) != 0;
}

int nv2a_raster_wide_available(void)
{
    if (rs_wide_forced >= 0)
        return rs_wide_forced && rs_cpu_has_avx2();
    if (rs_wide_usable < 0)
        rs_wide_usable = rs_cpu_has_avx2();
    return rs_wide_usable;
}

void nv2a_raster_wide_set_for_test(int on) { rs_wide_forced = on; }

// Whether [a, a + an) and [b, b + bn) share a byte.
static bool rs_overlap(const uint8_t* a, uint64_t an, const uint8_t* b, uint64_t bn)
{
    return a < b + bn && b < a + an;
}

int nv2a_raster_span_prepare(const TriangleSetup* s, RasterSpan* w)
{
    if (!nv2a_raster_wide_available())
        return 0;
    const PgraphState* g = nv2a_pgraph();
    const RasterSurface& rs = *nv2a_raster_surface();
    if (s->combiners || s->bytes_per_pixel != 4 || !rs.host || rs.bytes_per_pixel != 4 || rs.swizzled)
        return 0;
    if (!(g->colour_mask & 0x01010101) && !g->alpha_test_enable)
        return 0; // depth only: the per-pixel loop has little to do
    *w = RasterSpan{};
    if (s->textured) {
        if (!s->fast_texture)
            return 0;
        nv2a_raster_tex_view(&w->tex);
        // A texture that is also the target would see this row's own writes
        // pixel by pixel; only the per-pixel loop keeps that order.
        const uint64_t surface_len =
            (uint64_t)(rs.clip_y + rs.clip_h - 1) * rs.pitch + (uint64_t)(rs.clip_x + rs.clip_w) * 4;
        if (!w->tex.host || rs_overlap(w->tex.host, w->tex.bytes, rs.host, surface_len))
            return 0;
    }
    for (int i = 0; i < 3; ++i) {
        const TransformedVertex* v = s->p[i];
        for (int k = 0; k < 3; ++k)
            w->pos[i][k] = v->pos[k];
        for (int k = 0; k < 4; ++k)
            w->diffuse[i][k] = v->diffuse[k];
        w->inv_w[i] = s->inv_w[i];
        w->uv[i][0] = s->uv0[i][0];
        w->uv[i][1] = s->uv0[i][1];
    }
    w->k2 = w->pos[1][1] - w->pos[0][1];
    w->k1 = w->pos[0][1] - w->pos[2][1];
    w->k0 = w->pos[2][1] - w->pos[1][1];
    w->inv_area = s->inv_area;
    w->textured = s->textured;
    w->depth_test = s->depth && g->depth_test_enable;
    w->depth_write = s->depth && g->depth_mask;
    w->depth_func = g->depth_func;
    w->alpha_test = g->alpha_test_enable;
    w->pixel_count = g->pixel_count_enable;
    w->write_colour = (g->colour_mask & 0x01010101) != 0;
    w->host = rs.host;
    w->pitch = rs.pitch;
    w->clip_x0 = (int32_t)rs.clip_x;
    w->clip_x1 = (int32_t)(rs.clip_x + rs.clip_w);
    w->clip_y0 = (int32_t)rs.clip_y;
    w->clip_y1 = (int32_t)(rs.clip_y + rs.clip_h);
    w->blend = rs.blend;
    w->blend_src = rs.blend_src;
    w->blend_dst = rs.blend_dst;
    w->blend_equation = rs.blend_equation;
    for (int k = 0; k < 4; ++k)
        w->blend_colour[k] = rs.blend_colour[k];
    w->masked = rs.colour_mask != 0x01010101;
    w->mask_writes = (rs.colour_mask & 0x01010101) != 0;
    uint32_t keep = 0;
    if (!(rs.colour_mask & 0x01000000))
        keep |= 0xFF000000;
    if (!(rs.colour_mask & 0x00010000))
        keep |= 0x00FF0000;
    if (!(rs.colour_mask & 0x00000100))
        keep |= 0x0000FF00;
    if (!(rs.colour_mask & 0x00000001))
        keep |= 0x000000FF;
    w->keep = keep;
    return 1;
}

#define RS_WIDE   __attribute__((target("avx2")))
#define RS_INLINE static inline __attribute__((always_inline)) RS_WIDE

// (b0 * a0 + b1 * a1) + b2 * a2, as the per-pixel path sums it.
RS_INLINE __m256 rs_interp(__m256 b0, __m256 b1, __m256 b2, float a0, float a1, float a2)
{
    return _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(b0, _mm256_set1_ps(a0)), _mm256_mul_ps(b1, _mm256_set1_ps(a1))),
                         _mm256_mul_ps(b2, _mm256_set1_ps(a2)));
}

// nv2a_pack_channel on eight lanes: clamp (NaN to 0), x 255 + 0.5, truncate.
RS_INLINE __m256i rs_pack_channel(__m256 c)
{
    c = _mm256_max_ps(c, _mm256_setzero_ps());  // c > 0 ? c : 0
    c = _mm256_min_ps(c, _mm256_set1_ps(1.0f)); // c < 1 ? c : 1
    return _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(c, _mm256_set1_ps(255.0f)), _mm256_set1_ps(0.5f)));
}

RS_INLINE __m256i rs_pack(__m256 r, __m256 g, __m256 b, __m256 a)
{
    return _mm256_or_si256(
        _mm256_or_si256(_mm256_slli_epi32(rs_pack_channel(a), 24), _mm256_slli_epi32(rs_pack_channel(r), 16)),
        _mm256_or_si256(_mm256_slli_epi32(rs_pack_channel(g), 8), rs_pack_channel(b)));
}

// Byte `shift` of each lane as byte / 255: the same division as the table's.
RS_INLINE __m256 rs_unit(__m256i c, int shift)
{
    const __m256i v = _mm256_and_si256(_mm256_srlv_epi32(c, _mm256_set1_epi32(shift)), _mm256_set1_epi32(0xFF));
    return _mm256_div_ps(_mm256_cvtepi32_ps(v), _mm256_set1_ps(255.0f));
}

RS_WIDE static void rs_units8(int first, float* out)
{
    _mm256_storeu_ps(out,
                     rs_unit(_mm256_add_epi32(_mm256_set1_epi32(first), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)), 0));
}

int nv2a_raster_wide_units_for_test(float out[256])
{
    if (!nv2a_raster_wide_available())
        return 0;
    for (int i = 0; i < 256; i += 8)
        rs_units8(i, out + i);
    return 1;
}

RS_INLINE void rs_unpack(__m256i c, __m256 out[4])
{
    out[0] = rs_unit(c, 16);
    out[1] = rs_unit(c, 8);
    out[2] = rs_unit(c, 0);
    out[3] = rs_unit(c, 24);
}

// The blend factor `code` (as the per-pixel writer has it) on eight lanes.
RS_INLINE void rs_factor(uint32_t code, const __m256 s[4], const __m256 d[4], const float cc[4], __m256 out[4])
{
    const __m256 one = _mm256_set1_ps(1.0f);
    __m256 all;
    switch (code) {
    case 0:
        all = _mm256_setzero_ps();
        break;
    case 0x302:
        all = s[3];
        break;
    case 0x303:
        all = _mm256_sub_ps(one, s[3]);
        break;
    case 0x304:
        all = d[3];
        break;
    case 0x305:
        all = _mm256_sub_ps(one, d[3]);
        break;
    case 0x308:
        // Both operands are byte values: min is fmin.
        out[0] = out[1] = out[2] = _mm256_min_ps(s[3], _mm256_sub_ps(one, d[3]));
        out[3] = one;
        return;
    case 0x8003:
        all = _mm256_set1_ps(cc[3]);
        break;
    case 0x8004:
        all = _mm256_set1_ps(1.0f - cc[3]);
        break;
    default:
        for (int k = 0; k < 4; ++k) {
            switch (code) {
            case 0x300:
                out[k] = s[k];
                break;
            case 0x301:
                out[k] = _mm256_sub_ps(one, s[k]);
                break;
            case 0x306:
                out[k] = d[k];
                break;
            case 0x307:
                out[k] = _mm256_sub_ps(one, d[k]);
                break;
            case 0x8001:
                out[k] = _mm256_set1_ps(cc[k]);
                break;
            case 0x8002:
                out[k] = _mm256_set1_ps(1.0f - cc[k]);
                break;
            default:
                out[k] = one;
                break;
            }
        }
        return;
    }
    out[0] = out[1] = out[2] = out[3] = all;
}

RS_INLINE __m256i rs_blend(const RasterSpan* w, __m256i colour, __m256i dest)
{
    __m256 s[4], d[4], sf[4], df[4], r[4];
    rs_unpack(colour, s);
    rs_unpack(dest, d);
    rs_factor(w->blend_src, s, d, w->blend_colour, sf);
    rs_factor(w->blend_dst, s, d, w->blend_colour, df);
    for (int k = 0; k < 4; ++k) {
        switch (w->blend_equation) {
        case 0x8007:
            r[k] = _mm256_min_ps(s[k], d[k]);
            break;
        case 0x8008:
            r[k] = _mm256_max_ps(s[k], d[k]);
            break;
        case 0x800A:
            r[k] = _mm256_sub_ps(_mm256_mul_ps(s[k], sf[k]), _mm256_mul_ps(d[k], df[k]));
            break;
        case 0x800B:
            r[k] = _mm256_sub_ps(_mm256_mul_ps(d[k], df[k]), _mm256_mul_ps(s[k], sf[k]));
            break;
        default:
            r[k] = _mm256_add_ps(_mm256_mul_ps(s[k], sf[k]), _mm256_mul_ps(d[k], df[k]));
            break;
        }
    }
    return rs_pack(r[0], r[1], r[2], r[3]);
}

RS_INLINE __m256 rs_depth_pass(uint32_t func, __m256 z, __m256 d)
{
    switch (func) {
    case 0x200:
        return _mm256_setzero_ps();
    case 0x201:
        return _mm256_cmp_ps(z, d, _CMP_LT_OQ);
    case 0x202:
        return _mm256_cmp_ps(z, d, _CMP_EQ_OQ);
    case 0x203:
        return _mm256_cmp_ps(z, d, _CMP_LE_OQ);
    case 0x204:
        return _mm256_cmp_ps(z, d, _CMP_GT_OQ);
    case 0x205:
        return _mm256_cmp_ps(z, d, _CMP_NEQ_UQ);
    case 0x206:
        return _mm256_cmp_ps(z, d, _CMP_GE_OQ);
    default:
        return _mm256_castsi256_ps(_mm256_set1_epi32(-1));
    }
}

// nv2a_floor_clamped(v, -2^24, 2^24) on eight lanes (NaN gives the minimum).
RS_INLINE __m256i rs_floor_coord(__m256 v)
{
    __m256 f = _mm256_round_ps(v, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
    f = _mm256_max_ps(f, _mm256_set1_ps(-16777216.0f));
    f = _mm256_min_ps(f, _mm256_set1_ps(16777216.0f));
    return _mm256_cvttps_epi32(f);
}

// The fast fetch's wrap (mode 1) or clamp of one axis.
RS_INLINE __m256i rs_axis(__m256i v, uint32_t mode, uint32_t n)
{
    if (mode == 1)
        return _mm256_and_si256(v, _mm256_set1_epi32((int32_t)(n - 1)));
    return _mm256_min_epi32(_mm256_max_epi32(v, _mm256_setzero_si256()), _mm256_set1_epi32((int32_t)(n - 1)));
}

RS_WIDE void nv2a_raster_span(const RasterSpan* w, int32_t y, int32_t x_first, int32_t x_end, const float r[3],
                              float* depth_row, RasterStats* stats)
{
    const __m256 k0 = _mm256_set1_ps(w->k0), k1 = _mm256_set1_ps(w->k1), k2 = _mm256_set1_ps(w->k2);
    const __m256 r0 = _mm256_set1_ps(r[0]), r1 = _mm256_set1_ps(r[1]), r2 = _mm256_set1_ps(r[2]);
    const __m256 x0 = _mm256_set1_ps(w->pos[0][0]), x1 = _mm256_set1_ps(w->pos[1][0]),
                 x2 = _mm256_set1_ps(w->pos[2][0]);
    const __m256 inv_area = _mm256_set1_ps(w->inv_area);
    const __m256 zero = _mm256_setzero_ps();
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const bool row_in_clip = y >= w->clip_y0 && y < w->clip_y1;
    uint8_t* row = w->host + (size_t)y * w->pitch;
    for (int32_t x = x_first; x < x_end; x += 8) {
        const __m256i xi = _mm256_add_epi32(_mm256_set1_epi32(x), lane);
        const __m256 active = _mm256_castsi256_ps(_mm256_cmpgt_epi32(_mm256_set1_epi32(x_end), xi));
        const __m256 px = _mm256_add_ps(_mm256_cvtepi32_ps(xi), _mm256_set1_ps(0.5f));
        const __m256 e2 = _mm256_sub_ps(r2, _mm256_mul_ps(k2, _mm256_sub_ps(px, x0)));
        const __m256 e1 = _mm256_sub_ps(r1, _mm256_mul_ps(k1, _mm256_sub_ps(px, x2)));
        const __m256 e0 = _mm256_sub_ps(r0, _mm256_mul_ps(k0, _mm256_sub_ps(px, x1)));
        const __m256 pos =
            _mm256_and_ps(_mm256_and_ps(_mm256_cmp_ps(e0, zero, _CMP_GE_OQ), _mm256_cmp_ps(e1, zero, _CMP_GE_OQ)),
                          _mm256_cmp_ps(e2, zero, _CMP_GE_OQ));
        const __m256 neg =
            _mm256_and_ps(_mm256_and_ps(_mm256_cmp_ps(e0, zero, _CMP_LE_OQ), _mm256_cmp_ps(e1, zero, _CMP_LE_OQ)),
                          _mm256_cmp_ps(e2, zero, _CMP_LE_OQ));
        __m256 m = _mm256_and_ps(_mm256_or_ps(pos, neg), active);
        if (!_mm256_movemask_ps(m))
            continue;
        const __m256 b0 = _mm256_mul_ps(e0, inv_area), b1 = _mm256_mul_ps(e1, inv_area),
                     b2 = _mm256_mul_ps(e2, inv_area);
        const __m256 z = rs_interp(b0, b1, b2, w->pos[0][2], w->pos[1][2], w->pos[2][2]);
        if (w->depth_test) {
            const __m256 d = _mm256_maskload_ps(depth_row + x, _mm256_castps_si256(m));
            const __m256 pass = rs_depth_pass(w->depth_func, z, d);
            stats->depth_failures += (uint64_t)__builtin_popcount(_mm256_movemask_ps(_mm256_andnot_ps(pass, m)));
            m = _mm256_and_ps(m, pass);
            if (!_mm256_movemask_ps(m))
                continue;
        }
        // The colour: the vertex colour, times the texel when textured.
        __m256 c[4];
        for (int k = 0; k < 4; ++k)
            c[k] = rs_interp(b0, b1, b2, w->diffuse[0][k], w->diffuse[1][k], w->diffuse[2][k]);
        if (w->textured) {
            const __m256 inv_w = rs_interp(b0, b1, b2, w->inv_w[0], w->inv_w[1], w->inv_w[2]);
            const __m256i u =
                rs_floor_coord(_mm256_div_ps(rs_interp(b0, b1, b2, w->uv[0][0], w->uv[1][0], w->uv[2][0]), inv_w));
            const __m256i v =
                rs_floor_coord(_mm256_div_ps(rs_interp(b0, b1, b2, w->uv[0][1], w->uv[1][1], w->uv[2][1]), inv_w));
            const RasterTexView& t = w->tex;
            const __m256i ax = rs_axis(u, t.address_u, t.width), ay = rs_axis(v, t.address_v, t.height);
            const __m256i offset = _mm256_add_epi32(_mm256_i32gather_epi32((const int*)t.x_offset, ax, 4),
                                                    _mm256_i32gather_epi32((const int*)t.y_offset, ay, 4));
            const __m256i texel =
                _mm256_or_si256(_mm256_mask_i32gather_epi32(_mm256_setzero_si256(), (const int*)t.host, offset,
                                                            _mm256_castps_si256(m), 1),
                                _mm256_set1_epi32((int32_t)t.alpha_or));
            __m256 tf[4];
            rs_unpack(texel, tf);
            for (int k = 0; k < 4; ++k)
                c[k] = _mm256_mul_ps(tf[k], c[k]);
        }
        __m256i colour = rs_pack(c[0], c[1], c[2], c[3]);
        if (w->alpha_test) {
            alignas(32) uint32_t cl[8];
            _mm256_store_si256(reinterpret_cast<__m256i*>(cl), colour);
            int bits = _mm256_movemask_ps(m);
            for (int l = 0; l < 8; ++l)
                if ((bits >> l & 1) && !nv2a_alpha_test(NV2A_BYTE_UNIT[cl[l] >> 24]))
                    bits &= ~(1 << l);
            const __m256i bit = _mm256_sllv_epi32(_mm256_set1_epi32(1), lane);
            m = _mm256_castsi256_ps(_mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(bits), bit), bit));
            if (!bits)
                continue;
        }
        const int bits = _mm256_movemask_ps(m);
        if (w->depth_write)
            _mm256_maskstore_ps(depth_row + x, _mm256_castps_si256(m), z);
        if (w->pixel_count)
            stats->counted_pixels += (uint32_t)__builtin_popcount(bits);
        if (!w->write_colour)
            continue;
        stats->colour_writes += (uint64_t)__builtin_popcount(bits);
        if (!row_in_clip)
            continue;
        const __m256i in_clip = _mm256_andnot_si256(_mm256_cmpgt_epi32(_mm256_set1_epi32(w->clip_x0), xi),
                                                    _mm256_cmpgt_epi32(_mm256_set1_epi32(w->clip_x1), xi));
        const __m256i wm = _mm256_and_si256(_mm256_castps_si256(m), in_clip);
        const int wbits = _mm256_movemask_ps(_mm256_castsi256_ps(wm));
        if (!wbits)
            continue;
        stats->pixels_written += (uint64_t)__builtin_popcount(wbits);
        // The brightest colour: the first lane holding the largest value
        // above the one so far, as a left-to-right scan finds it.
        const __m256i rgb = _mm256_and_si256(colour, _mm256_set1_epi32(0xFFFFFF));
        const __m256i cand = _mm256_blendv_epi8(_mm256_set1_epi32(-1), rgb, wm);
        __m256i mx = _mm256_max_epi32(cand, _mm256_shuffle_epi32(cand, 0x4E));
        mx = _mm256_max_epi32(mx, _mm256_shuffle_epi32(mx, 0xB1));
        mx = _mm256_max_epi32(mx, _mm256_permute2x128_si256(mx, mx, 1));
        const int32_t best = _mm256_cvtsi256_si32(mx);
        if ((uint32_t)best > (stats->brightest & 0xFFFFFF)) {
            const int at =
                __builtin_ctz((unsigned)_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(cand, mx))));
            alignas(32) uint32_t cl[8];
            _mm256_store_si256(reinterpret_cast<__m256i*>(cl), colour);
            stats->brightest = cl[at];
        }
        uint8_t* p = row + (size_t)x * 4;
        if (w->blend || w->masked) {
            const __m256i dest = _mm256_maskload_epi32((const int*)p, wm);
            if (w->blend)
                colour = rs_blend(w, colour, dest);
            if (w->masked) {
                if (!w->mask_writes)
                    continue;
                const __m256i keep = _mm256_set1_epi32((int32_t)w->keep);
                colour = _mm256_or_si256(_mm256_andnot_si256(keep, colour), _mm256_and_si256(dest, keep));
            }
        }
        _mm256_maskstore_epi32((int*)p, wm, colour);
    }
}
