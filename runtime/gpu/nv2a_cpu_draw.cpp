// The CPU draw entry and the screen-space path: batches the NV2A would not
// transform are in surface pixels already (the title's 2D drawing); they are
// rejected when off the surface or tiny, split into triangles and drawn flat
// or with point-sampled texture 0, or handed to a back end.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "runtime/core/switches.h"
#include "runtime/gpu/nv2a_cpu_draw.h"
#include "runtime/core/mlog.h"
#include "runtime/gpu/nv2a_draw.h"
#include "runtime/gpu/nv2a_flip.h"
#include "runtime/gpu/nv2a_raster.h"
#include "runtime/gpu/nv2a_tex.h"
#include "runtime/gpu/nv2a_xform.h"

MLOG_MODULE("  [GPU] ");

enum : uint32_t {
    CD_TINY = 8,      // boxes narrower and lower than this are not drawn
    CD_DUMPS_MAX = 8, // framebuffer dumps after the first drawing batches
    CD_TRIANGLE_LINE = 500,
};

struct CpuDrawState {
    CpuDrawCounters counters;
    int no_vsh = -1;
};
static CpuDrawState s_cd;

CpuDrawCounters* nv2a_cpu_draw_counters(void) { return &s_cd.counters; }

static inline int32_t cd_clamp_int(float v, int32_t lo, int32_t hi)
{
    if (!(v >= (float)lo))
        return lo;
    if (v >= (float)hi)
        return hi;
    return (int32_t)v;
}

void nv2a_flat_triangle_raster(const float p0[4], const float p1[4], const float p2[4], uint32_t colour,
                               const float uv[3][2])
{
    const PgraphState* g = nv2a_pgraph();
    const uint32_t bpp = nv2a_surface_bytes_per_pixel();
    if (bpp != 2 && bpp != 4)
        return;
    const float d = (p1[0] - p0[0]) * (p2[1] - p0[1]) - (p1[1] - p0[1]) * (p2[0] - p0[0]);
    if (d == 0.0f || std::isnan(d) || !nv2a_colour_surface_resolve())
        return;
    const int32_t cx = (int32_t)g->clip_x, cy = (int32_t)g->clip_y;
    const int32_t xr = (int32_t)(g->clip_x + g->clip_w), yb = (int32_t)(g->clip_y + g->clip_h);
    const int32_t x0 = nv2a_floor_clamped((std::fmin(p0[0], std::fmin(p1[0], p2[0]))), cx, xr);
    const int32_t x1 = nv2a_ceil_clamped((std::fmax(p0[0], std::fmax(p1[0], p2[0]))), cx, xr);
    const int32_t y0 = nv2a_floor_clamped((std::fmin(p0[1], std::fmin(p1[1], p2[1]))), cy, yb);
    const int32_t y1 = nv2a_ceil_clamped((std::fmax(p0[1], std::fmax(p1[1], p2[1]))), cy, yb);
    RasterCounters* rc = nv2a_raster_counters();
    if (x0 >= x1 || y0 >= y1) {
        ++rc->fully_off;
        return;
    }
    const bool textured = uv && g->stages[0].valid;
    RasterStats stats = {};
    for (int32_t y = y0; y < y1; ++y) {
        const float py = (float)y + 0.5f;
        for (int32_t x = x0; x < x1; ++x) {
            const float px = (float)x + 0.5f;
            const float e2 = (py - p0[1]) * (p1[0] - p0[0]) - (p1[1] - p0[1]) * (px - p0[0]);
            const float e1 = (py - p2[1]) * (p0[0] - p2[0]) - (p0[1] - p2[1]) * (px - p2[0]);
            const float e0 = (py - p1[1]) * (p2[0] - p1[0]) - (p2[1] - p1[1]) * (px - p1[0]);
            if (!((e0 >= 0.0f && e1 >= 0.0f && e2 >= 0.0f) || (e0 <= 0.0f && e1 <= 0.0f && e2 <= 0.0f)))
                continue;
            uint32_t c = colour;
            if (textured) {
                const float u = (e0 * uv[0][0] + e1 * uv[1][0] + e2 * uv[2][0]) / d;
                const float v = (e0 * uv[0][1] + e1 * uv[1][1] + e2 * uv[2][1]) / d;
                uint32_t texel;
                if (nv2a_texel_fetch(0, 0, cd_clamp_int(u, 0, 1 << 24), cd_clamp_int(v, 0, 1 << 24), &texel))
                    c = texel;
            }
            nv2a_pixel_write(bpp, x, y, c, &stats);
        }
    }
    nv2a_raster_stats_add(&stats);
    nv2a_raster_triangles_add(1);
    nv2a_display_surface_track();
}

static int cd_position(uint32_t index, float out[4]) { return nv2a_vertex_fetch(0, index, out); }

void nv2a_screen_triangle(uint32_t i0, uint32_t i1, uint32_t i2, uint32_t colour)
{
    const PgraphState* g = nv2a_pgraph();
    const uint32_t idx[3] = {i0, i1, i2};
    float p[3][4], uv[3][2];
    const float fx = g->aa_scale_x > 1.0f ? g->aa_scale_x : 1.0f, fy = g->aa_scale_y > 1.0f ? g->aa_scale_y : 1.0f;
    bool have_uv = true;
    for (int k = 0; k < 3; ++k) {
        if (!cd_position(idx[k], p[k]))
            return;
        p[k][0] *= fx;
        p[k][1] *= fy;
    }
    for (int k = 0; k < 3; ++k)
        have_uv = nv2a_texcoord_fetch(idx[k], uv[k]) && have_uv;
    const GpuBackendOps* ops = nv2a_backend();
    if (!ops || !ops->draw) {
        nv2a_flat_triangle_raster(p[0], p[1], p[2], colour, have_uv ? uv : nullptr);
        return;
    }
    GpuVertex* out = nv2a_backend_vertex_reserve();
    if (!out)
        return;
    for (int k = 0; k < 3; ++k) {
        out[k] = GpuVertex{p[k][0],
                           p[k][1],
                           p[k][2],
                           p[k][3],
                           nv2a_diffuse_fetch(idx[k]),
                           have_uv ? uv[k][0] : 0.0f,
                           have_uv ? uv[k][1] : 0.0f};
    }
    nv2a_backend_vertex_commit();
}

static void cd_triangle(uint32_t i0, uint32_t i1, uint32_t i2, uint32_t first, void* ctx)
{
    const uint32_t* indices = static_cast<const uint32_t*>(ctx);
    nv2a_screen_triangle(indices[i0], indices[i1], indices[i2], nv2a_diffuse_fetch(indices[first]));
}

// 1 when the screen-space batch cannot be on the surface or is tiny. Compares
// with NaN are false, so NaN positions pass and the rasteriser bounds them.
static bool cd_rejected(const PgraphState* g)
{
    if (!g->clip_w || !g->clip_h)
        return true;
    float min_x = 1e30f, max_x = -1e30f, min_y = 1e30f, max_y = -1e30f;
    for (uint32_t k = 0; k < g->index_count; ++k) {
        float p[4];
        if (!cd_position(g->indices[k], p))
            return true;
        min_x = p[0] < min_x ? p[0] : min_x;
        max_x = p[0] > max_x ? p[0] : max_x;
        min_y = p[1] < min_y ? p[1] : min_y;
        max_y = p[1] > max_y ? p[1] : max_y;
    }
    const float fx = g->aa_scale_x > 1.0f ? g->aa_scale_x : 1.0f, fy = g->aa_scale_y > 1.0f ? g->aa_scale_y : 1.0f;
    if ((float)g->clip_x > fx * max_x || fx * min_x > (float)(g->clip_x + g->clip_w))
        return true;
    if ((float)g->clip_y > fy * max_y || fy * min_y > (float)(g->clip_y + g->clip_h))
        return true;
    return max_x - min_x < (float)CD_TINY && max_y - min_y < (float)CD_TINY;
}

void nv2a_cpu_draw(void)
{
    const PgraphState* g = nv2a_pgraph();
    if (g->index_count < 3) {
        ++s_cd.counters.short_batches;
        return;
    }
    ++s_cd.counters.batches;
    if (s_cd.no_vsh < 0)
        s_cd.no_vsh = switch_flag(SW_NO_VSH) ? 1 : 0;
    const bool program = (g->transform_mode & 3) == 2;
    if ((program && !s_cd.no_vsh) || (g->composite_set && !program && !nv2a_draw_inline_mode())) {
        nv2a_vertex_transform();
        return;
    }
    if (cd_rejected(g)) {
        ++s_cd.counters.rejected;
        return;
    }
    const VertexAttributeSlot& tc = g->attrs[nv2a_texcoord_attribute() & (PGRAPH_ATTRS - 1)];
    int textured = 0;
    if (!tc.offset || !tc.stride) {
        ++s_cd.counters.no_texcoords;
    } else if (g->stages[0].valid) {
        ++s_cd.counters.textured;
        nv2a_texture_use_note();
        textured = 1;
    } else {
        ++s_cd.counters.no_stage;
    }
    const uint32_t before = nv2a_raster_triangles();
    nv2a_primitive_triangles(g->primitive, g->index_count, cd_triangle, const_cast<uint32_t*>(g->indices));
    const GpuBackendOps* ops = nv2a_backend();
    if (ops && ops->draw)
        nv2a_backend_submit(textured);
    const uint32_t after = nv2a_raster_triangles();
    if (after && after % CD_TRIANGLE_LINE == 0)
        LOG_INFO("%u triangles rasterised", after);
    if (after != before && s_cd.counters.dumps < CD_DUMPS_MAX && !nv2a_flip_dumps_on()) {
        ++s_cd.counters.dumps;
        nv2a_framebuffer_dump();
    }
}

void nv2a_flat_triangle_raster_2d(float x0, float y0, float x1, float y1, float x2, float y2, uint32_t colour)
{
    const float p0[4] = {x0, y0, 0.0f, 1.0f}, p1[4] = {x1, y1, 0.0f, 1.0f}, p2[4] = {x2, y2, 0.0f, 1.0f};
    nv2a_flat_triangle_raster(p0, p1, p2, colour, nullptr);
}

void nv2a_cpu_draw_reset_for_test(void) { s_cd = CpuDrawState{}; }
