// One draw batch per SET_BEGIN_END pair: from arrays and indices, from
// immediate-mode vertices or from INLINE_ARRAY words; its counters and
// traces. The batch itself is drawn by the CPU draw entry.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/core/mlog.h"
#include "runtime/core/switches.h"
#include "runtime/gpu/gpu_backend.h"
#include "runtime/gpu/nv2a_draw.h"
#include "runtime/gpu/nv2a_draw_guest.h"
#include "runtime/gpu/nv2a_flip.h"
#include "runtime/gpu/nv2a_tex.h"
#include "runtime/gpu/nv2a_vp.h"
#include "runtime/gpu/nv2a_xform.h"
#include "runtime/gpu/pgraph.h"

MLOG_MODULE("  [GPU] ");
MLOG_MODULE_NAMED(mlog_ftrace, "[FTRACE] ");

static Nv2aDrawCounters batch_counters;
static int batch_verbose_once = -1, batch_trace_verts = -1;
static uint32_t batch_verbose_dumps;

Nv2aDrawCounters* nv2a_draw_counters(void) { return &batch_counters; }

uint64_t nv2a_draw_ticks(void) { return (uint64_t)std::chrono::steady_clock::now().time_since_epoch().count(); }

static void batch_trace(const PgraphState* g, uint32_t tris, uint64_t pixels)
{
    const TextureStage& t = g->stages[0];
    const bool program = (g->transform_mode & 3) == 2;
    MLOG(mlog_ftrace, MLOG_TRACE,
         "%s prim %u n %u surf %08X %ux%u+%u+%u pitch %u | tex %s %08X %ux%u fmt %02X | blend %u "
         "%X/%X eq %X | z test %u func %X mask %u | tris %u px %llu",
         program ? "PRG" : "FIX", g->primitive, g->index_count, g->colour_offset, g->clip_w, g->clip_h, g->clip_x,
         g->clip_y, g->colour_pitch, t.valid ? "on" : "off", t.address, t.width, t.height, t.format, g->blend_enable,
         g->blend_src, g->blend_dst, g->blend_equation, g->depth_test_enable, g->depth_func, g->depth_mask, tris,
         (unsigned long long)pixels);
    const TransformedVertex* v = nv2a_transformed_vertices();
    if (program && v)
        MLOG(mlog_ftrace, MLOG_TRACE, "    v0 %g %g %g %g  v1 %g %g  v2 %g %g", v[0].pos[0], v[0].pos[1], v[0].pos[2],
             v[0].pos[3], v[1].pos[0], v[1].pos[1], v[2].pos[0], v[2].pos[1]);
    if (batch_trace_verts < 0)
        batch_trace_verts = switch_flag(SW_FRAME_TRACE_VERTS) ? 1 : 0;
    if (program && v && batch_trace_verts) {
        MLOG(mlog_ftrace, MLOG_TRACE, "    tex0 addr %X/%X", t.address_u, t.address_v);
        const uint32_t n = g->index_count < 96 ? g->index_count : 96;
        for (uint32_t i = 0; i < n; ++i)
            MLOG(mlog_ftrace, MLOG_TRACE, "    vx%u %.1f %.1f w %g | t0 %g %g %g %g", i, v[i].pos[0], v[i].pos[1],
                 v[i].pos[3], v[i].tex[0][0], v[i].tex[0][1], v[i].tex[0][2], v[i].tex[0][3]);
    }
    const CombinerState& c = g->combiners;
    if (c.control_written) {
        MlogLine used{};
        for (uint32_t s = 0; s < PGRAPH_STAGES; ++s)
            if ((c.shader_program >> (5 * s)) & 0x1F)
                mlog_line_add(&used, " | t%u %08X %ux%u fmt %02X%s", s, g->stages[s].address, g->stages[s].width,
                              g->stages[s].height, g->stages[s].format, g->stages[s].valid ? "" : " (invalid)");
        MLOG(mlog_ftrace, MLOG_TRACE, "    rc stages %u ctl %08X prog %05X fin %08X %08X%s", c.control & 0xFF,
             c.control, c.shader_program, c.final0, c.final1, used.text);
        const uint32_t stages = (c.control & 0xFF) < 8 ? (c.control & 0xFF) : 8;
        for (uint32_t s = 0; s < stages; ++s)
            MLOG(mlog_ftrace, MLOG_TRACE, "      s%u icw %08X %08X ocw %08X %08X c %08X %08X", s, c.colour_in[s],
                 c.alpha_in[s], c.colour_out[s], c.alpha_out[s], c.const0[s], c.const1[s]);
    }
    if (program)
        for (uint32_t k = 112; k < 116; ++k) {
            const float* cv = nv2a_vsh_constant(k);
            MLOG(mlog_ftrace, MLOG_TRACE, "    c[%u] %g %g %g %g", k, cv[0], cv[1], cv[2], cv[3]);
        }
}

// The verbose dump of a batch; guest bytes are read only inside guest memory.
static void batch_verbose_dump(const PgraphState* g)
{
    const VertexAttributeSlot& a0 = g->attrs[0];
    const TextureStage& t = g->stages[0];
    LOG_INFO("prim %u, %u indices, pos attr: off 0x%08X type %u size %u stride %u", g->primitive, g->index_count,
             a0.offset, a0.type, a0.size, a0.stride);
    LOG_INFO("  tex: off 0x%08X %ux%u pitch %u colour 0x%02X swizzled %d valid %d", t.address, t.width, t.height,
             t.pitch, t.format, nv2a_texture_format_is_swizzled(t.format), t.valid);
    const uint32_t n = g->index_count;
    for (uint32_t i = 0; i < n && i < 3; ++i) {
        float uv[2];
        if (nv2a_texcoord_fetch(g->indices[i], uv))
            LOG_INFO("  uv[%u] = %.3f %.3f", i, uv[0], uv[1]);
    }
    if (nv2a_draw_inline_mode()) {
        MlogLine words{};
        for (uint32_t i = 0; i < g->inline_count && i < 16; ++i)
            mlog_line_add(&words, " %08X", g->inline_words[i]);
        LOG_INFO("  inline %u dwords:%s", g->inline_count, words.text);
        for (uint32_t i = 0; i < n && i < 4; ++i) {
            float uv[2];
            if (nv2a_texcoord_fetch(g->indices[i], uv))
                LOG_INFO("  uv[%u] = %.3f %.3f", i, uv[0], uv[1]);
        }
        LOG_INFO("  tex: off 0x%08X %ux%u pitch %u colour 0x%02X valid %d", t.address, t.width, t.height, t.pitch,
                 t.format, t.valid);
    }
    for (uint32_t s = 0; s < PGRAPH_ATTRS; ++s) {
        const VertexAttributeSlot& a = g->attrs[s];
        if (!a.offset || !a.size)
            continue;
        const uint8_t* p = nv2a_draw_guest_span(a.offset, 64, nullptr);
        uint32_t set = 0;
        for (uint32_t i = 0; p && i < 64; ++i)
            set += p[i] != 0;
        LOG_INFO("  attr%-2u off 0x%08X type %u size %u stride %-3u  %u/64 bytes set", s, a.offset, a.type, a.size,
                 a.stride, set);
    }
    if (const uint8_t* p = nv2a_draw_guest_span(a0.offset, 32, nullptr)) {
        MlogLine bytes{};
        for (int i = 0; i < 32; ++i)
            mlog_line_add(&bytes, " %02X", p[i]);
        LOG_INFO("  bytes @0x%08X:%s", a0.offset, bytes.text);
    }
    MlogLine indices{};
    for (uint32_t i = 0; i < n && i < 8; ++i)
        mlog_line_add(&indices, " %u", g->indices[i]);
    LOG_INFO("  indices:%s", indices.text);
    for (uint32_t i = 0, shown = 0; i < n && shown < 3; ++i) {
        float v[4];
        if (nv2a_vertex_fetch(0, g->indices[i], v)) {
            LOG_INFO("  v[%u] = %.3f %.3f %.3f %.3f", g->indices[i], v[0], v[1], v[2], v[3]);
            ++shown;
        }
    }
}

void nv2a_draw_batch(void)
{
    PgraphState* g = nv2a_pgraph();
    Nv2aDrawCounters& c = batch_counters;
    if (!g->primitive || !g->index_count) {
        ++c.dpn;
        return;
    }
    ++c.dp;
    ++c.batches;
    if (batch_verbose_once < 0)
        batch_verbose_once = switch_flag(SW_PB_EXEC_VERBOSE) ? 1 : 0;
    if (batch_verbose_once && c.batches % 200 == 0)
        LOG_DEBUG("draw #%u", c.batches);
    c.indices += g->index_count;
    float p[4];
    // A NaN counts as not zero.
    if (nv2a_vertex_fetch(0, g->indices[0], p) && !(p[0] == 0.0f && p[1] == 0.0f && p[2] == 0.0f)) {
        ++c.batches_with_coords;
        c.first_min_x = std::fmin(c.first_min_x, p[0]);
        c.first_max_x = std::fmax(c.first_max_x, p[0]);
        c.first_min_y = std::fmin(c.first_min_y, p[1]);
        c.first_max_y = std::fmax(c.first_max_y, p[1]);
    }
    const uint32_t tris = nv2a_raster_triangles();
    const uint64_t pixels = nv2a_raster_pixels();
    nv2a_texture_extents_update();
    const uint64_t t0 = nv2a_draw_ticks();
    nv2a_cpu_draw();
    c.batch_ticks += nv2a_draw_ticks() - t0;
    if (nv2a_frame_trace_recording())
        batch_trace(g, nv2a_raster_triangles() - tris, nv2a_raster_pixels() - pixels);
    if (switch_flag(SW_PB_EXEC_VERBOSE) && batch_verbose_dumps < 6) {
        ++batch_verbose_dumps;
        batch_verbose_dump(g);
    }
}

static void batch_fill_indices(PgraphState* g, uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i)
        g->indices[i] = i;
    g->index_count = n;
}

void nv2a_draw_immediate(void)
{
    PgraphState* g = nv2a_pgraph();
    const uint32_t n = g->immediate_vertices;
    if (n < 3)
        return;
    VertexAttributeSlot saved[PGRAPH_ATTRS];
    std::memcpy(saved, g->attrs, sizeof saved);
    // Each immediate vertex is 64 inline words: slot i at words 4i..4i+3.
    for (uint32_t i = 0; i < PGRAPH_ATTRS; ++i)
        g->attrs[i] = VertexAttributeSlot{16 * i, 2, 4, 256};
    batch_fill_indices(g, n);
    g->inline_count = 64 * n;
    nv2a_draw_set_inline_mode(1);
    nv2a_draw_batch();
    nv2a_draw_set_inline_mode(0);
    std::memcpy(g->attrs, saved, sizeof saved);
    g->index_count = g->inline_count = 0;
}

// Bytes one enabled attribute takes in an inline vertex. The 16-bit types
// take two bytes per component, as the fetch reads them.
static uint32_t batch_inline_bytes(const VertexAttributeSlot& a)
{
    switch (a.type) {
    case 0:
        return 4;
    case 4:
        return a.size;
    case 1:
    case 5:
        return 2 * a.size;
    default:
        return 4 * a.size;
    }
}

void nv2a_draw_inline_array(void)
{
    PgraphState* g = nv2a_pgraph();
    VertexAttributeSlot saved[PGRAPH_ATTRS];
    std::memcpy(saved, g->attrs, sizeof saved);
    uint32_t total = 0;
    for (auto& a : g->attrs)
        if (a.size) {
            a.offset = total;
            total += (batch_inline_bytes(a) + 3) & ~3u;
        }
    if (total) {
        const uint32_t n = (uint32_t)((uint64_t)g->inline_count * 4 / total);
        if (n < 3 || n > PGRAPH_LIST_MAX) {
            ++batch_counters.ilf;
        } else {
            for (auto& a : g->attrs)
                if (a.size)
                    a.stride = total;
            batch_fill_indices(g, n);
            nv2a_draw_set_inline_mode(1);
            nv2a_draw_batch();
            nv2a_draw_set_inline_mode(0);
        }
    }
    std::memcpy(g->attrs, saved, sizeof saved);
    g->index_count = 0;
}

void nv2a_draw_batch_reset_for_test(void)
{
    batch_counters = Nv2aDrawCounters{};
    batch_counters.first_min_x = batch_counters.first_min_y = 1e30f;
    batch_counters.first_max_x = batch_counters.first_max_y = -1e30f;
    batch_verbose_once = batch_trace_verts = -1;
    batch_verbose_dumps = 0;
    nv2a_draw_set_inline_mode(0);
}
