// CLEAR_SURFACE: through the back end when there is one, else in software
// into the guest colour surface; the host depth buffers.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "runtime/core/mlog.h"
#include "runtime/core/switches.h"
#include "runtime/gpu/gpu_backend.h"
#include "runtime/gpu/gpu_services.h"
#include "runtime/gpu/nv2a_cpu_draw.h"
#include "runtime/gpu/nv2a_draw.h"
#include "runtime/gpu/nv2a_flip.h"
#include "runtime/gpu/nv2a_raster.h"
#include "runtime/gpu/pgraph.h"
#include "runtime/kernel/memory/guest_range.h"
#include "runtime/kernel/memory/memory_window.h"
#include "runtime/kernel/memory/xbe_image.h"

MLOG_MODULE("  [GPU] ");
MLOG_MODULE_NAMED(mlog_ftrace, "[FTRACE] ");

static float* pg_depth[PGRAPH_DEPTH_BUFFERS];
static uint32_t pg_depth_tag[PGRAPH_DEPTH_BUFFERS];
struct ClearState {
    bool depth_tagged[PGRAPH_DEPTH_BUFFERS];
    uint32_t depth_turn;
    bool refusal_said;
    int colour_count;
    int raster_test_said;
};
static ClearState s_clear;
static uint32_t pg_colours[8];

float* nv2a_depth_buffer(int create)
{
    const PgraphState* g = nv2a_pgraph();
    if (!g)
        return nullptr;
    const uint32_t zeta = g->zeta_offset;
    for (uint32_t i = 0; i < PGRAPH_DEPTH_BUFFERS; ++i)
        if (pg_depth[i] && s_clear.depth_tagged[i] && pg_depth_tag[i] == zeta)
            return pg_depth[i];
    if (!create)
        return nullptr;
    const uint32_t slot = s_clear.depth_turn++ & 3;
    if (!pg_depth[slot])
        pg_depth[slot] = new (std::nothrow) float[PGRAPH_DEPTH_W * PGRAPH_DEPTH_H];
    if (!pg_depth[slot])
        return nullptr;
    pg_depth_tag[slot] = zeta;
    s_clear.depth_tagged[slot] = true;
    const uint32_t far_bits = 0x7F7FC99E; // 3.4e38
    float far_value;
    std::memcpy(&far_value, &far_bits, 4);
    for (uint32_t i = 0; i < PGRAPH_DEPTH_W * PGRAPH_DEPTH_H; ++i)
        pg_depth[slot][i] = far_value;
    return pg_depth[slot];
}

static bool pg_overlaps(uint64_t a, uint64_t b, uint64_t lo, uint64_t hi) { return lo < hi && a < hi && lo < b; }

// The bytes a clear writes, [a, end), must lie in one guest window and must
// not overwrite the title's image or stack (a surface offset the translation
// left as a guest address).
static bool pg_clear_refused(uint64_t a, uint64_t end)
{
    const XbeLayout* l = xbe_layout();
    bool bad = end <= a || a > 0xFFFFFFFFull || !guest_range_ok((guest_addr)a, end - a, GUEST_WIN_MEMORY);
    if (l && pg_overlaps(a, end, l->stack_base, (uint64_t)l->stack_base + l->stack_size))
        bad = true;
    if (l && pg_overlaps(a, end, l->image_low, l->image_high))
        bad = true;
    if (bad && !s_clear.refusal_said) {
        s_clear.refusal_said = true;
        LOG_INFO("REFUSING to %s surface 0x%08llX..0x%08llX: that overlaps the loaded image (0x%08X..0x%08X), a thread "
                 "stack, or is outside guest memory.\n"
                 "  [GPU]   SET_SURFACE_COLOR_OFFSET is a DMA-object offset, not a guest VA, and this executor treats "
                 "it as one. Writing here would destroy the title's own code and globals.",
                 "clear", (unsigned long long)a, (unsigned long long)end, l ? l->image_low : 0, l ? l->image_high : 0);
    }
    return bad;
}

static uint32_t pg_spread(uint32_t v, uint32_t mask)
{
    uint32_t out = 0;
    for (uint32_t bit = 1; mask && bit; bit <<= 1) {
        if (mask & bit) {
            if (v & 1)
                out |= bit;
            v >>= 1;
        }
    }
    return out;
}

static void pg_put_pixel(guest_addr p, uint32_t bpp, uint32_t c)
{
    if (bpp == 4)
        guest_st32(p, c);
    else if (bpp == 2)
        guest_st16(p, (uint16_t)(((c >> 8) & 0xF800) | ((c >> 5) & 0x07E0) | ((c >> 3) & 0x001F)));
}

// Swizzled target: pixel (x, y) lies at (spread(x) | spread(y)) x bpp. spread
// grows with its value, so the rectangle's bytes lie between its corners'
// offsets; a rectangle with more pixels than that span (masks that are no
// swizzle) is refused too, which bounds the work.
static void pg_swizzled_clear(PgraphState* g, guest_addr a, uint32_t bpp, uint32_t xm, uint32_t ym)
{
    uint32_t x0 = g->clip_x, x1 = g->clip_x + g->clip_w, y0 = g->clip_y, y1 = g->clip_y + g->clip_h;
    if (g->clear_rect_given == 3) {
        x0 = g->clear_rect_h & 0xFFFF;
        x1 = (g->clear_rect_h >> 16) + 1;
        y0 = g->clear_rect_v & 0xFFFF;
        y1 = (g->clear_rect_v >> 16) + 1;
    }
    const uint32_t wmax = 1u << ((g->surface_format >> 16) & 0xF), hmax = 1u << ((g->surface_format >> 24) & 0xF);
    if (x1 > wmax)
        x1 = wmax;
    if (y1 > hmax)
        y1 = hmax;
    if (x0 >= x1 || y0 >= y1)
        return;
    const uint64_t lo_x = pg_spread(x0, xm), lo_y = pg_spread(y0, ym);
    const uint64_t first = (uint64_t)a + (lo_x > lo_y ? lo_x : lo_y) * bpp;
    const uint64_t end = (uint64_t)a + ((uint64_t)pg_spread(x1 - 1, xm) + pg_spread(y1 - 1, ym) + 1) * bpp;
    const uint64_t pixels = (uint64_t)(x1 - x0) * (y1 - y0);
    if (pg_clear_refused(first, end) || pixels * bpp > end - first)
        return;
    for (uint32_t y = y0; y < y1; ++y)
        for (uint32_t x = x0; x < x1; ++x)
            pg_put_pixel(a + (pg_spread(x, xm) | pg_spread(y, ym)) * bpp, bpp, g->colour_clear);
}

// Linear target: clip_h rows from clip_y, each clip_w pixels from clip_x. The
// check covers exactly the first to the last byte written.
static void pg_software_clear(PgraphState* g, guest_addr a, uint32_t bpp)
{
    if (bpp != 2 && bpp != 4)
        return; // no other pixel size is written
    uint32_t xm = 0, ym = 0;
    if (nv2a_swizzled_target_update(&xm, &ym)) {
        pg_swizzled_clear(g, a, bpp, xm, ym);
        return;
    }
    if (!g->clip_w || !g->clip_h)
        return;
    const uint64_t row0 = (uint64_t)a + (uint64_t)g->colour_pitch * g->clip_y + (uint64_t)g->clip_x * bpp;
    const uint64_t end = row0 + (uint64_t)g->colour_pitch * (g->clip_h - 1) + (uint64_t)g->clip_w * bpp;
    if (pg_clear_refused(row0, end))
        return;
    for (uint32_t row = 0; row < g->clip_h; ++row) {
        const guest_addr line = (guest_addr)(row0 + (uint64_t)g->colour_pitch * row);
        for (uint32_t x = 0; x < g->clip_w; ++x)
            pg_put_pixel(line + x * bpp, bpp, g->colour_clear);
    }
}

static void pg_depth_fill(PgraphState* g)
{
    float* d = nv2a_depth_buffer(1);
    if (!d)
        return;
    const float v =
        (g->surface_format & 0xF0) == 0x10 ? (float)(g->zstencil_clear & 0xFFFF) : (float)(g->zstencil_clear >> 8);
    for (uint32_t i = 0; i < PGRAPH_DEPTH_W * PGRAPH_DEPTH_H; ++i)
        d[i] = v;
}

static void pg_clear_colour_note(PgraphState* g, uint32_t bpp)
{
    for (int i = 0; i < s_clear.colour_count; ++i)
        if (pg_colours[i] == g->colour_clear)
            return;
    if (s_clear.colour_count >= 8)
        return;
    pg_colours[s_clear.colour_count++] = g->colour_clear;
    LOG_INFO("clear colour 0x%08X -> surface 0x%08X (%ubpp)", g->colour_clear, g->colour_offset, bpp);
}

void nv2a_clear_surface(uint32_t flags)
{
    PgraphState* g = nv2a_pgraph();
    if (!g)
        return;
    if (nv2a_frame_trace_recording())
        MLOG(mlog_ftrace, MLOG_TRACE, "clear %X surf %08X %ux%u colour %08X", flags, g->colour_offset, g->clip_w,
             g->clip_h, g->colour_clear);
    const uint32_t bpp = nv2a_surface_bytes_per_pixel();
    const bool surface = g->colour_offset && g->colour_pitch && g->clip_h && bpp;
    const GpuBackendOps* ops = nv2a_backend();
    if (ops && ops->clear && surface) {
        const GpuTarget t = {nv2a_gpu_to_guest_address(g->colour_offset),
                             g->clip_w,
                             g->clip_h,
                             g->colour_pitch,
                             bpp,
                             g->aa_scale_x > 1.5f ? 2u : 1u,
                             g->aa_scale_y > 1.5f ? 2u : 1u};
        GpuRenderState rs = {};
        nv2a_render_state_fill(&rs);
        ops->clear(&t, &rs, flags, g->colour_clear, g->zstencil_clear);
        // The CPU rasteriser still depth-tests against the host buffer.
        if (flags & 1)
            pg_depth_fill(g);
        ++g->clears;
        return;
    }
    if ((flags & 0xF0) && surface)
        pg_software_clear(g, nv2a_gpu_to_guest_address(g->colour_offset), bpp);
    // Depth is filled whether or not colour was cleared.
    if (flags & 1)
        pg_depth_fill(g);
    ++g->clears;
    if (g->clears % 100 == 0)
        LOG_INFO("clear #%u", g->clears);
    if (flags & 0xF0)
        pg_clear_colour_note(g, bpp);
    if (switch_flag(SW_RASTER_TEST) && g->clip_w && g->clip_h) {
        const float w = (float)g->clip_w, h = (float)g->clip_h;
        if (!s_clear.raster_test_said++)
            LOG_INFO("raster self-test: triangle (%.0f,%.0f) (%.0f,%.0f) (%.0f,%.0f) into 0x%08X %ubpp", 0.5 * w,
                     0.15 * h, 0.85 * w, 0.85 * h, 0.15 * w, 0.85 * h, g->colour_offset, bpp);
        nv2a_flat_triangle_raster_2d(0.5f * w, 0.15f * h, 0.85f * w, 0.85f * h, 0.15f * w, 0.85f * h, 0xFFFF00FF);
    }
    if (g->flips == 0 && gpu_services.present_set_display_surface)
        gpu_services.present_set_display_surface(nv2a_gpu_to_guest_address(g->colour_offset), g->colour_pitch,
                                                 g->aa_scale_y > 1.5f ? 2 : 1);
    if (gpu_services.present_window_start)
        gpu_services.present_window_start();
}

void nv2a_clear_reset_for_test(void) { s_clear = ClearState{}; }
