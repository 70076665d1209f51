// What a batch hands to a graphics back end: the back-end vertex list, the
// render state, texture stage 0 with the probe of whether the combiners read
// it, and the submission; the presented-surface record; the unhandled-method
// inventory and the guest-RAM quad search of the GPU report.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "runtime/core/mlog.h"
#include "runtime/core/switches.h"
#include "runtime/gpu/gpu_backend.h"
#include "runtime/gpu/nv2a_draw.h"
#include "runtime/gpu/nv2a_draw_guest.h"
#include "runtime/gpu/nv2a_raster.h"
#include "runtime/gpu/nv2a_tex.h"
#include "runtime/gpu/nv2a_xform.h"
#include "runtime/gpu/pgraph.h"

MLOG_MODULE("[RCDBG] ");
MLOG_MODULE_NAMED(mlog_gpu, "[GPU] ");
MLOG_MODULE_NAMED(mlog_gpu_indented, "  [GPU] ");

uint64_t nv2a_draw_ticks(void);

enum : uint32_t {
    SUBMIT_UNHANDLED_ROWS = 2048
};

static GpuVertex* submit_vertices;
// The unhandled-method table (28 KB) stays beside the state and is cleared
// in place.
struct DrawSubmitState {
    uint32_t count;
    PresentedSurface presented;
    uint32_t row_count;
    uint32_t unhandled_total;
    int rc_debug = -1;
    uint32_t rc_lines;
    uint32_t rc_last[4];
};
static DrawSubmitState s_submit;
static UnhandledMethodRow submit_rows[SUBMIT_UNHANDLED_ROWS];
static uint16_t submit_row_of[SUBMIT_UNHANDLED_ROWS];

GpuVertex* nv2a_backend_vertex_reserve(void)
{
    if (!submit_vertices) {
        submit_vertices = new (std::nothrow) GpuVertex[NV2A_BACKEND_VERTEX_MAX]();
        if (!submit_vertices)
            return nullptr;
    }
    if (s_submit.count + 3 > NV2A_BACKEND_VERTEX_MAX)
        return nullptr;
    return submit_vertices + s_submit.count;
}

void nv2a_backend_vertex_commit(void)
{
    if (submit_vertices && s_submit.count + 3 <= NV2A_BACKEND_VERTEX_MAX)
        s_submit.count += 3;
}

uint32_t nv2a_backend_vertex_count(void) { return s_submit.count; }

static bool submit_stage0_normalized(void)
{
    return nv2a_texture_format_is_normalized(nv2a_pgraph()->stages[0].format) != 0;
}

void nv2a_backend_vertex_convert(const TransformedVertex* v, GpuVertex* out)
{
    const TextureStage& t = nv2a_pgraph()->stages[0];
    out->x = v->pos[0];
    out->y = v->pos[1];
    out->z = v->pos[2];
    out->rhw = 1.0f / v->pos[3];
    out->colour = nv2a_pack_argb(v->diffuse[0], v->diffuse[1], v->diffuse[2], v->diffuse[3]);
    const bool scale = submit_stage0_normalized();
    out->u = scale ? v->tex[0][0] * (float)t.width : v->tex[0][0];
    out->v = scale ? v->tex[0][1] * (float)t.height : v->tex[0][1];
}

static float submit_float(uint32_t w)
{
    float f;
    std::memcpy(&f, &w, 4);
    return f;
}

void nv2a_render_state_fill(GpuRenderState* out)
{
    const PgraphState* g = nv2a_pgraph();
    const uint32_t* sh = g->shadow;
    *out = GpuRenderState{};
    out->blend_enable = g->blend_enable;
    out->blend_src = g->blend_src;
    out->blend_dst = g->blend_dst;
    out->blend_equation = g->blend_equation;
    out->blend_colour = g->blend_colour;
    out->alpha_test_enable = g->alpha_test_enable;
    out->alpha_func = g->alpha_func;
    out->alpha_ref = g->alpha_ref;
    out->depth_test_enable = g->depth_test_enable;
    out->depth_func = g->depth_func;
    out->depth_mask = g->depth_mask;
    out->colour_mask = g->colour_mask;
    out->cull_enable = sh[0x308 >> 2];
    out->cull_face = sh[0x39C >> 2];
    out->front_face = sh[0x3A0 >> 2];
    out->zeta_address = g->zeta_offset ? nv2a_gpu_to_guest_address(g->zeta_offset) : 0;
    out->depth_clip_min = submit_float(sh[0x394 >> 2]);
    out->depth_clip_max = submit_float(sh[0x398 >> 2]);
    out->stencil_enable = sh[0x32C >> 2];
    out->stencil_func = sh[0x364 >> 2];
    out->stencil_ref = sh[0x368 >> 2];
    out->stencil_func_mask = sh[0x36C >> 2];
    out->stencil_write_mask = sh[0x360 >> 2];
    out->stencil_fail = sh[0x370 >> 2];
    out->stencil_zfail = sh[0x374 >> 2];
    out->stencil_pass = sh[0x378 >> 2];
}

// Evaluates the combiners with two different texture-0 values; a result that
// moves means the combiners read texture 0 for that part.
static void submit_texture_probe(const PgraphState* g, int* colour_use, int* alpha_use)
{
    static const float diffuse[4] = {0.3f, 0.6f, 0.9f, 0.5f}, specular[4] = {0.2f, 0.4f, 0.6f, 0.8f},
                       fog[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    float tex[4][4] = {
        {0.2f, 0.4f, 0.6f, 0.2f}, {0.5f, 0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f, 0.5f}};
    float a[4], b[4];
    nv2a_combiners_evaluate(&g->combiners, diffuse, specular, fog, tex, a);
    const float second[4] = {0.8f, 0.9f, 0.7f, 0.9f};
    std::memcpy(tex[0], second, sizeof second);
    nv2a_combiners_evaluate(&g->combiners, diffuse, specular, fog, tex, b);
    *colour_use = std::fabs(a[0] - b[0]) > 0.004f || std::fabs(a[1] - b[1]) > 0.004f || std::fabs(a[2] - b[2]) > 0.004f;
    *alpha_use = std::fabs(a[3] - b[3]) > 0.004f;
}

static void submit_rc_debug_line(const PgraphState* g, int colour_use, int alpha_use, int textured, int in_textured)
{
    if (s_submit.rc_debug < 0)
        s_submit.rc_debug = switch_flag(SW_RC_DEBUG) ? 1 : 0;
    if (!s_submit.rc_debug || s_submit.rc_lines >= 400)
        return;
    const CombinerState& c = g->combiners;
    const uint32_t sig[4] = {c.shader_program, c.colour_in[0] ^ c.alpha_in[0],
                             (uint32_t)(colour_use + 2 * alpha_use + 4 * textured), c.alpha_out[0] ^ c.final0};
    if (std::memcmp(sig, s_submit.rc_last, sizeof sig) == 0)
        return;
    std::memcpy(s_submit.rc_last, sig, sizeof sig);
    ++s_submit.rc_lines;
    const TextureStage& t = g->stages[0];
    LOG_INFO("n=%u stage=%08X cicw0=%08X aicw0=%08X cocw0=%08X aocw0=%08X fin0=%08X fin1=%08X texfmt=%02X "
             "use_rgb=%d use_a=%d textured=%d in_textured=%d valid=%d off=%08X pal=%08X",
             s_submit.count, c.shader_program, c.colour_in[0], c.alpha_in[0], c.colour_out[0], c.alpha_out[0], c.final0,
             c.final1, t.format, colour_use, alpha_use, textured, in_textured, t.valid, t.address, t.palette);
}

void nv2a_backend_submit(int textured)
{
    const GpuBackendOps* ops = nv2a_backend();
    if (!s_submit.count) {
        ++nv2a_draw_counters()->fl0;
        return;
    }
    if (!ops || !ops->draw) {
        s_submit.count = 0;
        return;
    }
    const PgraphState* g = nv2a_pgraph();
    const GpuTarget target = {nv2a_gpu_to_guest_address(g->colour_offset),
                              g->clip_w,
                              g->clip_h,
                              g->colour_pitch,
                              nv2a_surface_bytes_per_pixel(),
                              g->aa_scale_x > 1.5f ? 2u : 1u,
                              g->aa_scale_y > 1.5f ? 2u : 1u};
    GpuRenderState state;
    nv2a_render_state_fill(&state);
    GpuDrawBatch batch = {submit_vertices, s_submit.count, nullptr, &state};
    const int in_textured = textured;
    int colour_use = 1, alpha_use = 1;
    if (textured && g->combiners.control_written) {
        colour_use = alpha_use = 0;
        if (g->combiners.shader_program & 0x1F)
            submit_texture_probe(g, &colour_use, &alpha_use);
        if (!colour_use && !alpha_use)
            textured = 0;
    }
    submit_rc_debug_line(g, colour_use, alpha_use, textured, in_textured);
    GpuTextureDesc tex;
    const TextureStage& t = g->stages[0];
    if (textured && t.valid) {
        tex = GpuTextureDesc{t.address,
                             t.width,
                             t.height,
                             t.pitch,
                             t.format,
                             t.address_u,
                             t.address_v,
                             t.pitch ? 1u : t.mip_levels,
                             t.filter,
                             t.palette,
                             (uint32_t)(colour_use + 2 * alpha_use)};
        batch.texture = &tex;
    }
    ops->draw(&target, &batch);
    nv2a_raster_triangles_add(s_submit.count / 3);
    s_submit.count = 0;
    nv2a_display_surface_track();
}

PresentedSurface* nv2a_presented_surface(void) { return &s_submit.presented; }
void nv2a_presented_new_frame(void) { s_submit.presented.new_frame = 1; }

void nv2a_display_surface_track(void)
{
    const PgraphState* g = nv2a_pgraph();
    PresentedSurface& p = s_submit.presented;
    const uint64_t area = (uint64_t)g->clip_w * g->clip_h;
    if (!p.new_frame && p.offset && area < (uint64_t)p.width * p.height)
        return;
    p = PresentedSurface{g->colour_offset,
                         g->colour_pitch,
                         g->clip_x,
                         g->clip_y,
                         g->clip_w,
                         g->clip_h,
                         nv2a_surface_bytes_per_pixel(),
                         0};
}

void nv2a_unhandled_method_note(uint32_t method, uint32_t parameter)
{
    ++s_submit.unhandled_total;
    uint16_t& slot = submit_row_of[(method >> 2) % SUBMIT_UNHANDLED_ROWS];
    if (slot) {
        UnhandledMethodRow& r = submit_rows[slot - 1];
        ++r.count;
        r.last_parameter = parameter;
        return;
    }
    if (s_submit.row_count >= SUBMIT_UNHANDLED_ROWS)
        return;
    submit_rows[s_submit.row_count] = UnhandledMethodRow{method, 1, parameter};
    slot = (uint16_t)++s_submit.row_count;
}

const UnhandledMethodRow* nv2a_unhandled_rows(uint32_t* rows, uint32_t* total)
{
    *rows = s_submit.row_count;
    *total = s_submit.unhandled_total;
    return submit_rows;
}

// Guest RAM is walked in 64 KB chunks; a chunk outside guest memory (the
// unmapped first 64 KB) is skipped.
static uint32_t submit_ram_word(uint32_t i, bool* ok)
{
    const uint8_t* chunk = nv2a_draw_guest_span((uint64_t)i * 4 & ~0xFFFFull, 0x10000, nullptr);
    *ok = chunk != nullptr;
    uint32_t w = 0;
    if (chunk)
        std::memcpy(&w, chunk + ((uint64_t)i * 4 & 0xFFFF), 4);
    return w;
}

void nv2a_find_quad(void)
{
    MLOG(mlog_gpu, MLOG_INFO, "searching guest RAM for 640.0f/480.0f pairs...");
    uint32_t groups = 0;
    const uint32_t words = (uint32_t)(NV2A_GUEST_RAM_END / 4);
    for (uint32_t i = 1024; i < words && groups < 12; ++i) {
        bool ok;
        const uint32_t w = submit_ram_word(i, &ok);
        if (!ok) {
            i |= 0x3FFF; // the next chunk
            continue;
        }
        if (w != 0x44200000u && w != 0x43F00000u)
            continue;
        uint32_t g[8] = {};
        bool w640 = false, h480 = false;
        for (uint32_t k = 0; k < 8 && i + k < words; ++k) {
            g[k] = submit_ram_word(i + k, &ok);
            w640 |= g[k] == 0x44200000u;
            h480 |= g[k] == 0x43F00000u;
        }
        if (!(w640 && h480))
            continue;
        MlogLine group{};
        for (uint32_t k = 0; k < 8; ++k)
            mlog_line_add(&group, " %08X", g[k]);
        MLOG(mlog_gpu_indented, MLOG_INFO, "  0x%08X:%s", i * 4, group.text);
        ++groups;
        i += 7;
    }
    if (!groups)
        MLOG(mlog_gpu_indented, MLOG_INFO, "  none found -- the quad is not in RAM in that form");
    std::fflush(stderr);
}

void nv2a_draw_submit_reset_for_test(void)
{
    std::memset(submit_rows, 0, sizeof submit_rows);
    std::memset(submit_row_of, 0, sizeof submit_row_of);
    s_submit = DrawSubmitState{};
}
