// Triangle set-up and the per-pixel pipeline of the CPU rasteriser: the
// set-up queues screen-space triangles (or hands them to a back end), the
// rows routine rasterises them on the raster threads.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <new>

#include "runtime/core/switches.h"
#include "runtime/gpu/nv2a_comb.h"
#include "runtime/gpu/nv2a_draw.h"
#include "runtime/gpu/nv2a_raster.h"
#include "runtime/gpu/nv2a_tex.h"
#include "runtime/gpu/nv2a_xform.h"

static RasterJob* rq_jobs;
static bool rq_alloc_failed;
// Written for every triangle: on cache lines of their own, away from what
// the raster threads read while a chunk is drawn.
alignas(64) static uint32_t rq_count;
static uint64_t rq_area;
alignas(64) static RasterCounters rq_counters = {0, 0, 0,     0,      0,     0,      0,     0,
                                                 0, 0, 1e30f, -1e30f, 1e30f, -1e30f, 1e30f, -1e30f};
alignas(64) static int rq_no_combiners = -1;

RasterCounters* nv2a_raster_counters(void) { return &rq_counters; }
uint32_t nv2a_raster_triangles(void) { return rq_counters.triangles; }
uint64_t nv2a_raster_pixels(void) { return rq_counters.pixels_written; }
void nv2a_raster_triangles_add(uint32_t n) { rq_counters.triangles += n; }

void nv2a_raster_stats_add(const RasterStats* s)
{
    rq_counters.depth_failures += s->depth_failures;
    rq_counters.colour_writes += s->colour_writes;
    rq_counters.pixels_written += s->pixels_written;
    if ((s->brightest & 0xFFFFFF) > (rq_counters.brightest & 0xFFFFFF))
        rq_counters.brightest = s->brightest;
    nv2a_pgraph()->pixel_count += s->counted_pixels;
}

RasterJob* nv2a_raster_queue(uint32_t* count, uint64_t* area)
{
    *count = rq_count;
    *area = rq_area;
    return rq_jobs;
}

void nv2a_raster_queue_clear(void)
{
    rq_count = 0;
    rq_area = 0;
}

static float rq_fog_factor(const PgraphState* g, float f)
{
    if (!g->fog_enable)
        return 1.0f;
    float p0, p1;
    __builtin_memcpy(&p0, &g->fog_p0, 4);
    __builtin_memcpy(&p1, &g->fog_p1, 4);
    float l;
    switch (g->fog_mode) {
    case 0x800:
    case 0x802:
        l = std::exp2(p1 * f * 16.0f) + p0 - 1.5f;
        break;
    case 0x801:
    case 0x803:
        l = std::exp2(-(f * p1) * (f * p1) * 32.0f) + p0 - 1.5f;
        break;
    default:
        l = p1 * f + p0 - 1.0f;
        break;
    }
    if (g->fog_mode == 0x802 || g->fog_mode == 0x803 || g->fog_mode == 0x804)
        l = std::fabs(l);
    if (std::isnan(l))
        return 1.0f;
    return l < 0.0f ? 0.0f : (l > 1.0f ? 1.0f : l);
}

static void rq_widen(const TransformedVertex* v)
{
    RasterCounters& c = rq_counters;
    c.min_x = std::fmin(c.min_x, v->pos[0]);
    c.max_x = std::fmax(c.max_x, v->pos[0]);
    c.min_y = std::fmin(c.min_y, v->pos[1]);
    c.max_y = std::fmax(c.max_y, v->pos[1]);
    c.min_z = std::fmin(c.min_z, v->pos[2]);
    c.max_z = std::fmax(c.max_z, v->pos[2]);
}

// The PGRAPH words the colour surface resolve reads, as of the last
// successful resolve.
struct RqSurfaceKey {
    uint32_t format, offset, pitch, clip_x, clip_y, clip_w, clip_h;
    uint32_t blend, src, dst, equation, mask, colour;
};
static RqSurfaceKey rq_surface_key;
static bool rq_surface_ok; // the key describes a resolve that succeeded

// True when triangles are queued and the state the resolve reads has not
// changed since it last succeeded: the resolved surface (which the queued
// triangles will be drawn into anyway) stands, and a resolve per triangle
// is saved. Otherwise notes the state for the resolve that follows (the
// caller sets rq_surface_ok when it succeeds).
static bool rq_surface_current(const PgraphState* g)
{
    const RqSurfaceKey k = {g->surface_format, g->colour_offset, g->colour_pitch, g->clip_x,    g->clip_y,
                            g->clip_w,         g->clip_h,        g->blend_enable, g->blend_src, g->blend_dst,
                            g->blend_equation, g->colour_mask,   g->blend_colour};
    if (rq_count && rq_surface_ok && __builtin_memcmp(&k, &rq_surface_key, sizeof k) == 0)
        return true;
    rq_surface_key = k;
    rq_surface_ok = false;
    return false;
}

static void rq_backend(const TransformedVertex* const p[3])
{
    GpuVertex* out = nv2a_backend_vertex_reserve();
    if (!out)
        return;
    for (int i = 0; i < 3; ++i)
        nv2a_backend_vertex_convert(p[i], &out[i]);
    nv2a_backend_vertex_commit();
}

void nv2a_triangle_setup(const TransformedVertex* p0, const TransformedVertex* p1, const TransformedVertex* p2)
{
    const PgraphState* g = nv2a_pgraph();
    const TransformedVertex* const p[3] = {p0, p1, p2};
    if (rq_no_combiners < 0)
        rq_no_combiners = switch_flag(SW_NO_COMBINERS) ? 1 : 0;
    TriangleSetup s = {};
    s.combiners = g->combiners.control_written && !rq_no_combiners;
    s.textured = g->stages[0].valid && !nv2a_batch_no_texcoords();
    s.bytes_per_pixel = nv2a_surface_bytes_per_pixel();
    if (s.bytes_per_pixel != 2 && s.bytes_per_pixel != 4)
        return;
    if (p0->pos[3] <= 0.0f || p1->pos[3] <= 0.0f || p2->pos[3] <= 0.0f) { // a NaN w passes
        ++rq_counters.behind_eye;
        return;
    }
    const float d =
        (p2->pos[1] - p0->pos[1]) * (p1->pos[0] - p0->pos[0]) - (p1->pos[1] - p0->pos[1]) * (p2->pos[0] - p0->pos[0]);
    if (d == 0.0f || std::isnan(d)) {
        ++rq_counters.degenerate;
        return;
    }
    const GpuBackendOps* ops = nv2a_backend();
    if (ops && ops->draw) {
        rq_backend(p);
        return;
    }
    rq_widen(p0);
    if (!rq_surface_current(g)) {
        nv2a_raster_launch_wait(); // a chunk still drawing reads the surface
        if (!nv2a_colour_surface_resolve())
            return;
        rq_surface_ok = true;
    }
    if (g->depth_test_enable || g->depth_mask)
        s.depth = nv2a_depth_buffer(0);
    s.fast_texture = s.textured && !s.combiners && nv2a_raster_tex_prepare();

    const TextureStage& t0 = g->stages[0];
    const bool normalised = nv2a_texture_format_is_normalized(t0.format);
    const float scale_x = normalised ? (float)t0.width : 1.0f, scale_y = normalised ? (float)t0.height : 1.0f;
    for (int i = 0; i < 3; ++i) {
        s.inv_w[i] = 1.0f / p[i]->pos[3];
        s.uv0[i][0] = p[i]->tex[0][0] * scale_x * s.inv_w[i];
        s.uv0[i][1] = p[i]->tex[0][1] * scale_y * s.inv_w[i];
        s.fog[i] = 1.0f;
    }
    float tex[3][16];
    if (s.combiners) {
        for (int i = 0; i < 3; ++i) {
            for (int k = 0; k < 16; ++k)
                tex[i][k] = p[i]->tex[k >> 2][k & 3] * s.inv_w[i];
            s.fog[i] = rq_fog_factor(g, p[i]->fog[0]);
        }
        s.fog_colour[0] = (float)(g->fog_colour & 0xFF) / 255.0f;
        s.fog_colour[1] = (float)((g->fog_colour >> 8) & 0xFF) / 255.0f;
        s.fog_colour[2] = (float)((g->fog_colour >> 16) & 0xFF) / 255.0f;
    }

    const float min_x = std::fmin(p0->pos[0], std::fmin(p1->pos[0], p2->pos[0]));
    const float max_x = std::fmax(p0->pos[0], std::fmax(p1->pos[0], p2->pos[0]));
    const float min_y = std::fmin(p0->pos[1], std::fmin(p1->pos[1], p2->pos[1]));
    const float max_y = std::fmax(p0->pos[1], std::fmax(p1->pos[1], p2->pos[1]));
    const int32_t cx = (int32_t)g->clip_x, cy = (int32_t)g->clip_y;
    int32_t xr = (int32_t)std::min<uint32_t>(g->clip_x + g->clip_w, NV2A_RASTER_W);
    int32_t yb = (int32_t)std::min<uint32_t>(g->clip_y + g->clip_h, NV2A_RASTER_H);
    s.x_min = nv2a_floor_clamped(min_x, cx, INT32_MAX / 2);
    s.x_max = nv2a_ceil_clamped(max_x, cx, xr);
    s.y_min = nv2a_floor_clamped(min_y, cy, INT32_MAX / 2);
    s.y_max = nv2a_ceil_clamped(max_y, cy, yb);
    if (s.x_min >= s.x_max || s.y_min >= s.y_max) {
        ++rq_counters.off_surface;
        ++rq_counters.fully_off;
        return;
    }
    ++rq_counters.drawn;
    s.inv_area = 1.0f / d;

    if (!rq_jobs && !rq_alloc_failed) {
        rq_jobs = new (std::nothrow) RasterJob[NV2A_RASTER_QUEUE_MAX];
        rq_alloc_failed = rq_jobs == nullptr;
    }
    auto fill = [&](RasterJob& job) {
        job.setup = s;
        // Only the position and colours: the rest of a vertex was taken in
        // above, and the smaller copy is most of the set-up's cost.
        for (int i = 0; i < 3; ++i) {
            __builtin_memcpy(job.v[i].pos, p[i]->pos, sizeof p[i]->pos);
            __builtin_memcpy(job.v[i].diffuse, p[i]->diffuse, sizeof p[i]->diffuse);
            __builtin_memcpy(job.v[i].specular, p[i]->specular, sizeof p[i]->specular);
            job.setup.p[i] = &job.v[i];
        }
        if (s.combiners)
            __builtin_memcpy(job.tex, tex, sizeof tex);
        job.setup.tex = job.tex;
    };
    if (!rq_jobs) {
        RasterJob job;
        fill(job);
        RasterStats stats = {};
        nv2a_raster_direct(&job.setup, 1, 0, &stats);
        nv2a_raster_stats_add(&stats);
    } else {
        if (rq_count == NV2A_RASTER_QUEUE_MAX)
            nv2a_raster_parallel();
        fill(rq_jobs[rq_count++]);
        rq_area += (uint64_t)(s.y_max - s.y_min) * (uint64_t)(s.x_max - s.x_min);
        nv2a_raster_launch();
    }
    ++rq_counters.triangles;
    nv2a_display_surface_track();
}

static inline bool rq_depth_pass(uint32_t func, float z, float d)
{
    switch (func) {
    case 0x200:
        return false;
    case 0x201:
        return z < d;
    case 0x202:
        return z == d;
    case 0x203:
        return z <= d;
    case 0x204:
        return z > d;
    case 0x205:
        return !(z == d);
    case 0x206:
        return z >= d;
    default:
        return true;
    }
}

// One covered pixel's colour; false when the pixel is discarded.
static bool rq_shade(const PgraphState* g, const TriangleSetup* s, const float b[3], uint32_t* colour)
{
    const TransformedVertex* const* v = s->p;
    float diffuse[4];
    for (int k = 0; k < 4; ++k)
        diffuse[k] = b[0] * v[0]->diffuse[k] + b[1] * v[1]->diffuse[k] + b[2] * v[2]->diffuse[k];
    const float inv_w = b[0] * s->inv_w[0] + b[1] * s->inv_w[1] + b[2] * s->inv_w[2];
    if (s->combiners) {
        float specular[4], fog[4], textures[4][4], out[4];
        for (int k = 0; k < 4; ++k)
            specular[k] = b[0] * v[0]->specular[k] + b[1] * v[1]->specular[k] + b[2] * v[2]->specular[k];
        fog[0] = s->fog_colour[0], fog[1] = s->fog_colour[1], fog[2] = s->fog_colour[2];
        fog[3] = b[0] * s->fog[0] + b[1] * s->fog[1] + b[2] * s->fog[2];
        const uint32_t program = g->combiners.shader_program;
        for (uint32_t j = 0; j < 4; ++j) {
            if (!((program >> (5 * j)) & 0x1F)) {
                textures[j][0] = textures[j][1] = textures[j][2] = 0.0f;
                textures[j][3] = 1.0f;
                continue;
            }
            float c[4];
            for (int k = 0; k < 4; ++k)
                c[k] =
                    (b[0] * s->tex[0][4 * j + k] + b[1] * s->tex[1][4 * j + k] + b[2] * s->tex[2][4 * j + k]) / inv_w;
            if (!nv2a_texture_stage_sample(j, c, textures[j]))
                return false;
        }
        nv2a_combiners_evaluate(&g->combiners, diffuse, specular, fog, textures, out);
        if (g->alpha_test_enable && !nv2a_alpha_test(out[3]))
            return false;
        *colour = nv2a_pack_argb_fast(out[0], out[1], out[2], out[3]);
        return true;
    }
    uint32_t texel = 0;
    uint32_t c;
    bool sampled = false;
    if (s->textured) {
        const int32_t u = nv2a_floor_clamped((b[0] * s->uv0[0][0] + b[1] * s->uv0[1][0] + b[2] * s->uv0[2][0]) / inv_w,
                                             -(1 << 24), 1 << 24);
        const int32_t v = nv2a_floor_clamped((b[0] * s->uv0[0][1] + b[1] * s->uv0[1][1] + b[2] * s->uv0[2][1]) / inv_w,
                                             -(1 << 24), 1 << 24);
        if (s->fast_texture) {
            texel = nv2a_raster_tex_fetch(u, v);
            sampled = true;
        } else {
            sampled = nv2a_texel_fetch(0, 0, u, v, &texel) != 0;
        }
    }
    if (sampled) {
        // Modulation of the texel by the vertex colour; no filtering.
        float t[4];
        nv2a_argb_to_floats(texel, t);
        c = nv2a_pack_argb_fast(t[0] * diffuse[0], t[1] * diffuse[1], t[2] * diffuse[2], t[3] * diffuse[3]);
    } else {
        c = nv2a_pack_argb_fast(diffuse[0], diffuse[1], diffuse[2], diffuse[3]);
    }
    if (g->alpha_test_enable && !nv2a_alpha_test(NV2A_BYTE_UNIT[c >> 24]))
        return false;
    *colour = c;
    return true;
}

// Narrows [lo, hi] (pixel-centre x) to where the edge value r - k (px - x0)
// can have the sign sd. NaN never narrows.
static inline void rq_edge_span(float r, float k, float x0, float sd, float* lo, float* hi)
{
    if (k == 0.0f) {
        if (r * sd < 0.0f)
            *lo = INFINITY;
        return;
    }
    const float cross = x0 + r / k;
    if (-k * sd > 0.0f) {
        if (cross > *lo)
            *lo = cross;
    } else if (cross < *hi) {
        *hi = cross;
    }
}

void nv2a_raster_rows(const TriangleSetup* s, int32_t row, int32_t step, RasterStats* stats)
{
    nv2a_raster_rows_until(s, row, step, s->y_max, stats);
}

void nv2a_raster_rows_until(const TriangleSetup* s, int32_t row, int32_t step, int32_t y_end, RasterStats* stats)
{
    if (y_end > s->y_max)
        y_end = s->y_max;
    const PgraphState* g = nv2a_pgraph();
    const float* P0 = s->p[0]->pos;
    const float* P1 = s->p[1]->pos;
    const float* P2 = s->p[2]->pos;
    const bool want_colour = (g->colour_mask & 0x01010101) || g->alpha_test_enable;
    const bool write_colour = (g->colour_mask & 0x01010101) != 0;
    const bool depth_test = s->depth && g->depth_test_enable;
    const bool depth_write = s->depth && g->depth_mask;
    const float inv_area = s->inv_area;
    const float sd = inv_area > 0.0f ? 1.0f : -1.0f;
    RasterSpan wide;
    const bool use_wide = nv2a_raster_span_prepare(s, &wide) != 0;
    for (int32_t y = row; y < y_end; y += step) {
        const float py = (float)y + 0.5f;
        // The terms that do not depend on x, as the per-pixel formula has them.
        const float r2 = (py - P0[1]) * (P1[0] - P0[0]), k2 = P1[1] - P0[1];
        const float r1 = (py - P2[1]) * (P0[0] - P2[0]), k1 = P0[1] - P2[1];
        const float r0 = (py - P1[1]) * (P2[0] - P1[0]), k0 = P2[1] - P1[1];
        float* depth_row = s->depth ? s->depth + (size_t)y * NV2A_RASTER_W : nullptr;
        // Columns that can be covered, with a column of margin each side: the
        // exact test below still decides every pixel, so this only skips work.
        float lo = -INFINITY, hi = INFINITY;
        rq_edge_span(r2, k2, P0[0], sd, &lo, &hi);
        rq_edge_span(r1, k1, P2[0], sd, &lo, &hi);
        rq_edge_span(r0, k0, P1[0], sd, &lo, &hi);
        if (!(lo <= hi))
            continue;
        const int32_t x_first = nv2a_floor_clamped(lo - 1.5f, s->x_min, s->x_max);
        const int32_t x_end = nv2a_ceil_clamped(hi + 1.5f, x_first, s->x_max);
        if (use_wide) {
            const float r[3] = {r0, r1, r2};
            nv2a_raster_span(&wide, y, x_first, x_end, r, depth_row, stats);
            continue;
        }
        for (int32_t x = x_first; x < x_end; ++x) {
            const float px = (float)x + 0.5f;
            const float e2 = r2 - k2 * (px - P0[0]);
            const float e1 = r1 - k1 * (px - P2[0]);
            const float e0 = r0 - k0 * (px - P1[0]);
            if (!((e0 >= 0.0f && e1 >= 0.0f && e2 >= 0.0f) || (e0 <= 0.0f && e1 <= 0.0f && e2 <= 0.0f)))
                continue;
            const float b[3] = {e0 * inv_area, e1 * inv_area, e2 * inv_area};
            const float z = b[0] * P0[2] + b[1] * P1[2] + b[2] * P2[2];
            if (depth_test && !rq_depth_pass(g->depth_func, z, depth_row[x])) {
                ++stats->depth_failures;
                continue;
            }
            uint32_t colour = 0;
            if (want_colour && !rq_shade(g, s, b, &colour))
                continue;
            if (depth_write)
                depth_row[x] = z;
            if (g->pixel_count_enable)
                ++stats->counted_pixels;
            if (write_colour) {
                ++stats->colour_writes;
                nv2a_pixel_write(s->bytes_per_pixel, x, y, colour, stats);
            }
        }
    }
}

void nv2a_raster_surface_reset_for_test(void);

void nv2a_raster_reset_for_test(void)
{
    rq_count = 0;
    rq_area = 0;
    rq_counters = RasterCounters{};
    rq_counters.min_x = rq_counters.min_y = rq_counters.min_z = 1e30f;
    rq_counters.max_x = rq_counters.max_y = rq_counters.max_z = -1e30f;
    rq_no_combiners = -1;
    rq_surface_ok = false;
    nv2a_raster_surface_reset_for_test();
    nv2a_raster_threads_reset_for_test();
    nv2a_raster_tex_reset_for_test();
}
