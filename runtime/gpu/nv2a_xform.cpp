// The CPU transform of a batch: every vertex through the title's vertex
// program or the fixed-function model (composite matrix, lighting), then the
// triangles through the clipper, the raster flush and the submission.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "runtime/core/mlog.h"
#include "runtime/core/switches.h"
#include "runtime/gpu/gpu_backend.h"
#include "runtime/gpu/nv2a_draw.h"
#include "runtime/gpu/nv2a_tex.h"
#include "runtime/gpu/nv2a_vp.h"
#include "runtime/gpu/nv2a_xform.h"
#include "runtime/gpu/pgraph.h"

MLOG_MODULE("[VTRACE] ");
MLOG_MODULE_NAMED(mlog_ffp, "  [FFP] ");

uint64_t nv2a_draw_ticks(void);
void nv2a_clip_reset_for_test(void);

enum : uint32_t {
    XFORM_INVENTORY = 16
};

static TransformedVertex* xform_buffer;
struct XformState {
    float near;
    int no_texcoords;
    int no_vsh = -1;
    int ffp_trace = -1;
    int flip_normals = -1;
    int vsh_trace = -1;
    uint32_t ffp_traced;
    uint32_t blend_count;
    uint32_t format_count;
};
static XformState s_xform;
static uint32_t xform_blend_pairs[XFORM_INVENTORY];
static uint32_t xform_formats[XFORM_INVENTORY];

const TransformedVertex* nv2a_transformed_vertices(void) { return xform_buffer; }
int nv2a_batch_no_texcoords(void) { return s_xform.no_texcoords; }
float nv2a_near_plane_depth(void) { return s_xform.near; }
float nv2a_xform_near_depth(void) { return s_xform.near; }

const uint32_t* nv2a_blend_pairs(uint32_t* count)
{
    *count = s_xform.blend_count;
    return xform_blend_pairs;
}

const uint32_t* nv2a_attribute_formats(uint32_t* count)
{
    *count = s_xform.format_count;
    return xform_formats;
}

static int xform_switch(int* cache, SwitchFlag id)
{
    if (*cache < 0)
        *cache = switch_flag(id) ? 1 : 0;
    return *cache;
}

int nv2a_xform_no_vsh(void) { return xform_switch(&s_xform.no_vsh, SW_NO_VSH); }

static float xform_shadow_float(const PgraphState* g, uint32_t method)
{
    float f;
    std::memcpy(&f, &g->shadow[(method >> 2) & (PGRAPH_SHADOW_WORDS - 1)], 4);
    return f;
}

static void xform_shadow_vec3(const PgraphState* g, uint32_t method, float out[3])
{
    for (int i = 0; i < 3; ++i)
        out[i] = xform_shadow_float(g, method + 4 * i);
}

static float xform_clamp01(float v) { return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v; }

static float xform_dot3(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

static void xform_normalise(float v[3], float* len_out)
{
    const float len = std::sqrt(xform_dot3(v, v));
    if (len_out)
        *len_out = len;
    if (len > 1e-8f)
        for (int i = 0; i < 3; ++i)
            v[i] /= len;
}

int nv2a_ffp_light(uint32_t index, float out[4])
{
    const PgraphState* g = nv2a_pgraph();
    if (!g->shadow[0x314 >> 2] || !g->attrs[2].size)
        return 0;
    float pos[4], nrm[4], vc[4];
    if (!nv2a_vertex_fetch(0, index, pos) || !nv2a_vertex_fetch(2, index, nrm))
        return 0;
    const bool has_colour = nv2a_vertex_fetch(nv2a_diffuse_attribute(), index, vc) != 0;
    float mv[12];
    for (int i = 0; i < 12; ++i)
        mv[i] = xform_shadow_float(g, 0x480 + 4 * i);
    float P[3], N[3];
    for (int r = 0; r < 3; ++r) {
        P[r] = mv[4 * r] * pos[0] + mv[4 * r + 1] * pos[1] + mv[4 * r + 2] * pos[2] + mv[4 * r + 3];
        N[r] = mv[4 * r] * nrm[0] + mv[4 * r + 1] * nrm[1] + mv[4 * r + 2] * nrm[2];
    }
    xform_normalise(N, nullptr);
    if (xform_switch(&s_xform.flip_normals, SW_FFP_FLIP_NORMALS) && xform_dot3(N, P) > 0.0f)
        for (float& n : N)
            n = -n;
    float colour[3];
    xform_shadow_vec3(g, 0xA10, colour);
    const uint32_t material = g->shadow[0x298 >> 2];
    const bool ambient_vertex = has_colour && ((material >> 2) & 3) == 1;
    const bool diffuse_vertex = has_colour && ((material >> 4) & 3) == 1;
    const uint32_t mask = g->shadow[0x3BC >> 2];
    for (uint32_t i = 0; i < 8; ++i) {
        const uint32_t mode = (mask >> (2 * i)) & 3;
        if (!mode)
            continue;
        const uint32_t base = 0x1000 + 0x80 * i;
        float L[3], atten = 1.0f;
        if (mode == 1) {
            xform_shadow_vec3(g, base + 0x34, L);
        } else {
            float lp[3], d;
            xform_shadow_vec3(g, base + 0x5C, lp);
            for (int k = 0; k < 3; ++k)
                L[k] = lp[k] - P[k];
            d = std::sqrt(xform_dot3(L, L));
            const float range = xform_shadow_float(g, base + 0x24);
            if (range > 0.0f && d > range)
                continue;
            xform_normalise(L, nullptr);
            const float sum = xform_shadow_float(g, base + 0x68) + xform_shadow_float(g, base + 0x6C) * d +
                              xform_shadow_float(g, base + 0x70) * d * d;
            if (sum > 1e-8f)
                atten = 1.0f / sum;
        }
        const float f = std::fmax(xform_dot3(N, L), 0.0f);
        float la[3], ld[3];
        xform_shadow_vec3(g, base + 0x00, la);
        xform_shadow_vec3(g, base + 0x0C, ld);
        for (int c = 0; c < 3; ++c) {
            const float amb = ambient_vertex ? la[c] * vc[c] : la[c];
            const float dif = diffuse_vertex ? ld[c] * vc[c] : ld[c];
            colour[c] += (dif * f + amb) * atten;
        }
    }
    const float alpha = diffuse_vertex ? vc[3] : xform_shadow_float(g, 0x3B4);
    for (int c = 0; c < 3; ++c)
        out[c] = xform_clamp01(colour[c]);
    out[3] = xform_clamp01(alpha);
    return 1;
}

int nv2a_ffp_vertex(uint32_t index, TransformedVertex* out)
{
    const PgraphState* g = nv2a_pgraph();
    float v[4];
    if (!nv2a_vertex_fetch(0, index, v))
        return 0;
    const float* M = g->composite;
    auto row = [&](int r) { return M[4 * r] * v[0] + M[4 * r + 1] * v[1] + M[4 * r + 2] * v[2] + M[4 * r + 3] * v[3]; };
    const float w = row(3);
    if (!(std::fabs(w) > 1e-6f))
        return 0;
    const float* c59 = nv2a_vsh_constant(59);
    *out = TransformedVertex{};
    out->pos[0] = (row(0) / w + c59[0]) * g->aa_scale_x;
    out->pos[1] = (row(1) / w + c59[1]) * g->aa_scale_y;
    out->pos[2] = row(2) / w + c59[2];
    out->pos[3] = w;
    float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    if (!nv2a_ffp_light(index, colour)) {
        float d[4];
        if (nv2a_vertex_fetch(nv2a_diffuse_attribute(), index, d))
            std::memcpy(colour, d, sizeof d);
    }
    for (int c = 0; c < 4; ++c)
        out->diffuse[c] = xform_clamp01(colour[c]);
    static const uint32_t tex_slots[3] = {10, 11, 12};
    nv2a_vertex_fetch(nv2a_texcoord_attribute(), index, out->tex[0]);
    for (int t = 0; t < 3; ++t)
        nv2a_vertex_fetch(tex_slots[t], index, out->tex[t + 1]);
    return 1;
}

static void xform_inventory_add(uint32_t* rows, uint32_t* count, uint32_t value)
{
    for (uint32_t i = 0; i < *count; ++i)
        if (rows[i] == value)
            return;
    if (*count < XFORM_INVENTORY)
        rows[(*count)++] = value;
}

static void xform_ffp_trace_lines(const PgraphState* g, uint32_t batch)
{
    const float* M = g->composite;
    MLOG(mlog_ffp, MLOG_INFO,
         "batch %u prim %u n %u mode 0x%X clip %ux%u+%u+%u aa %gx%g\n  [FFP]   M = %g %g %g %g | %g %g "
         "%g %g | %g %g %g %g | %g %g %g %g",
         batch, g->primitive, g->index_count, g->transform_mode, g->clip_w, g->clip_h, g->clip_x, g->clip_y,
         g->aa_scale_x, g->aa_scale_y, M[0], M[1], M[2], M[3], M[4], M[5], M[6], M[7], M[8], M[9], M[10], M[11], M[12],
         M[13], M[14], M[15]);
    for (uint32_t k = 0; k < g->index_count && k < 4; ++k) {
        float v[4];
        nv2a_vertex_fetch(0, g->indices[k], v);
        const TransformedVertex& t = xform_buffer[k];
        MLOG(mlog_ffp, MLOG_INFO, "  v%u (%g %g %g %g) -> (%g %g %g, w %g)", g->indices[k], v[0], v[1], v[2], v[3],
             t.pos[0], t.pos[1], t.pos[2], t.pos[3]);
    }
}

static void xform_vsh_trace_lines(const PgraphState* g)
{
    LOG_TRACE("prim %u n %u idx %u %u %u", g->primitive, g->index_count, g->indices[0], g->indices[1], g->indices[2]);
    for (uint32_t s = 0; s < PGRAPH_ATTRS; ++s) {
        const VertexAttributeSlot& a = g->attrs[s];
        if (!a.size)
            continue;
        float v[4];
        nv2a_vertex_fetch(s, g->indices[0], v);
        LOG_TRACE("  v%u off %08X type %u size %u stride %u = %g %g %g %g", s, a.offset, a.type, a.size, a.stride, v[0],
                  v[1], v[2], v[3]);
    }
    static const uint32_t constants[8] = {58, 59, 96, 97, 112, 113, 114, 115};
    for (uint32_t c : constants) {
        const float* k = nv2a_vsh_constant(c);
        LOG_TRACE("  c[%u] %g %g %g %g", c, k[0], k[1], k[2], k[3]);
    }
    for (uint32_t i = 0; i < 3; ++i)
        LOG_TRACE("  out%u pos %g %g %g %g", i, xform_buffer[i].pos[0], xform_buffer[i].pos[1], xform_buffer[i].pos[2],
                  xform_buffer[i].pos[3]);
}

// Runs the vertex program on entry k; 0 when the runner fails.
static int xform_program_vertex(const PgraphState* g, uint32_t index, TransformedVertex* out, uint64_t* vsh_ticks)
{
    float in[NV2A_VSH_INPUTS][4];
    for (uint32_t s = 0; s < PGRAPH_ATTRS; ++s)
        if (g->attrs[s].size)
            nv2a_vertex_fetch(s, index, in[s]);
        else
            std::memcpy(in[s], g->current_attr[s], sizeof in[s]);
    const uint64_t t0 = nv2a_draw_ticks();
    const int ok = nv2a_vsh_run(in, out);
    *vsh_ticks += nv2a_draw_ticks() - t0;
    if (!ok)
        return 0;
    uint32_t wbits;
    std::memcpy(&wbits, &out->pos[3], 4);
    if (wbits == 0) // +0.0 only; -0.0 and NaN stay
        out->pos[3] = 1.0f;
    out->pos[0] *= g->aa_scale_x;
    out->pos[1] *= g->aa_scale_y;
    return 1;
}

static void xform_clip_entry(uint32_t i0, uint32_t i1, uint32_t i2, uint32_t, void*)
{
    nv2a_clip_triangle(&xform_buffer[i0], &xform_buffer[i1], &xform_buffer[i2]);
}

void nv2a_vertex_transform(void)
{
    PgraphState* g = nv2a_pgraph();
    Nv2aDrawCounters& c = *nv2a_draw_counters();
    if (!xform_buffer) {
        xform_buffer = new (std::nothrow) TransformedVertex[NV2A_TRANSFORMED_MAX]();
        if (!xform_buffer)
            return;
    }
    const uint32_t n = g->index_count < NV2A_TRANSFORMED_MAX ? g->index_count : NV2A_TRANSFORMED_MAX;
    const bool program = (g->transform_mode & 3) == 2 && !nv2a_xform_no_vsh();
    const uint64_t t0 = nv2a_draw_ticks();
    uint64_t vsh_ticks = 0;
    for (uint32_t k = 0; k < n; ++k) {
        const int ok = program ? xform_program_vertex(g, g->indices[k], &xform_buffer[k], &vsh_ticks)
                               : nv2a_ffp_vertex(g->indices[k], &xform_buffer[k]);
        if (!ok) {
            ++c.xff;
            return;
        }
    }
    c.xfverts += n;
    c.xf_ticks += nv2a_draw_ticks() - t0;
    c.vsh_ticks += vsh_ticks;
    s_xform.near = nv2a_vsh_constant(59)[2];
    const VertexAttributeSlot& tc = g->attrs[nv2a_texcoord_attribute()];
    s_xform.no_texcoords = !program && !(tc.offset && tc.stride);
    if (program) {
        ++c.vp_batches;
        c.vp_vertices += n;
    } else {
        ++c.ffp_batches;
        if (xform_switch(&s_xform.ffp_trace, SW_FFP_TRACE) && s_xform.ffp_traced < 4)
            xform_ffp_trace_lines(g, s_xform.ffp_traced++);
    }
    if (g->blend_enable)
        xform_inventory_add(xform_blend_pairs, &s_xform.blend_count, g->blend_src << 16 | (g->blend_dst & 0xFFFF));
    for (uint32_t s = 0; s < PGRAPH_ATTRS; ++s)
        if (g->attrs[s].size && g->attrs[s].stride)
            xform_inventory_add(xform_formats, &s_xform.format_count,
                                s << 8 | g->attrs[s].size << 4 | g->attrs[s].type);
    if (s_xform.vsh_trace < 0) {
        s_xform.vsh_trace = (int)switch_int(SW_VSH_TRACE);
    }
    if (s_xform.vsh_trace > 0 && n > 2 && c.vp_batches % 20000 == 0) {
        --s_xform.vsh_trace;
        xform_vsh_trace_lines(g);
    }
    if (g->stages[0].valid)
        nv2a_texture_use_note();
    const uint64_t t1 = nv2a_draw_ticks();
    nv2a_primitive_triangles(g->primitive, n, xform_clip_entry, nullptr);
    nv2a_raster_parallel();
    const uint64_t t2 = nv2a_draw_ticks();
    c.clip_ticks += t2 - t1;
    const GpuBackendOps* ops = nv2a_backend();
    if (ops && ops->draw) {
        nv2a_backend_submit(s_xform.no_texcoords ? 0 : 1);
        c.flush_ticks += nv2a_draw_ticks() - t2;
    }
}

void nv2a_xform_reset_for_test(void)
{
    s_xform = XformState{};
    nv2a_clip_reset_for_test();
}
