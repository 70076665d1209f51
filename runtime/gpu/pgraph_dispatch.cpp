// The method executor for the three-dimensional object on subchannel 0: the
// method shadow, surface, state, texture-stage, vertex-array and draw-list
// methods. Frame-end methods go to the flip handling.
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include "runtime/core/mlog.h"
#include "runtime/core/switches.h"
#include "runtime/gpu/gpu_backend.h"
#include "runtime/gpu/nv2a_fence.h"
#include "runtime/gpu/nv2a_flip.h"
#include "runtime/gpu/nv2a_regs.h"
#include "runtime/gpu/pgraph.h"
#include "runtime/gpu/pushbuf_walk.h"
#include "runtime/kernel/memory/guest_range.h"

MLOG_MODULE("[FTRACE] ");
MLOG_MODULE_NAMED(mlog_gpu, "  [GPU] ");

enum : uint32_t { PGRAPH_REPORT_BYTES = 16 };

static std::atomic<uint32_t> pg_frame_batches;
static int pg_verbose = -1;
static int pg_trace_methods = -1;
static uint32_t pg_verbose_counts[7];

uint32_t nv2a_take_frame_batches(void) { return pg_frame_batches.exchange(0); }

static int pg_switch(int* cache, SwitchFlag id)
{
    if (*cache < 0)
        *cache = switch_flag(id) ? 1 : 0;
    return *cache;
}

static void pg_first_use(PgraphState* g)
{
    g->first_use_done = 1;
    g->aa_scale_x = g->aa_scale_y = 1.0f;
    g->shadow[0x0360 >> 2] = 0xFF;
    g->shadow[0x036C >> 2] = 0xFF;
    g->shadow[0x0364 >> 2] = 0x207;
    g->shadow[0x0370 >> 2] = g->shadow[0x0374 >> 2] = g->shadow[0x0378 >> 2] = 0x1E00;
    g->colour_mask = 0x01010101;
    for (auto& a : g->current_attr)
        a[3] = 1.0f;
    g->bbox_min_x = g->bbox_min_y = 1e30f;
    g->bbox_max_x = g->bbox_max_y = -1e30f;
}

static void pg_unhandled(uint32_t method, uint32_t parameter)
{
    const Nv2aDrawSeams* s = nv2a_draw_seams();
    if (s->unhandled_method_note)
        s->unhandled_method_note(method, parameter);
}

void nv2a_surface_clip_update(PgraphState* g)
{
    const uint32_t aa = (g->surface_format >> 12) & 0xF;
    g->aa_scale_x = aa ? 2.0f : 1.0f;
    g->aa_scale_y = aa == 2 ? 2.0f : 1.0f;
    const uint32_t sx = aa ? 2 : 1, sy = aa == 2 ? 2 : 1;
    g->clip_x = (g->clip_h_word & 0xFFFF) * sx;
    g->clip_w = (g->clip_h_word >> 16) * sx;
    g->clip_y = (g->clip_v_word & 0xFFFF) * sy;
    g->clip_h = (g->clip_v_word >> 16) * sy;
}

static void pg_texture_method(PgraphState* g, uint32_t method, uint32_t p)
{
    const Nv2aDrawSeams* s = nv2a_draw_seams();
    TextureStage& t = g->stages[(method - 0x1B00) >> 6];
    switch (method & 0x3F) {
    case 0x00: t.address = nv2a_gpu_to_guest_address(p); break;
    case 0x04:
        t.format = (p >> 8) & 0xFF;
        t.cube_map = (p >> 2) & 1;
        t.border_source = (p >> 3) & 1;
        t.mip_levels = (p >> 16) & 0xF;
        // Linear formats take their size from the image-rectangle method.
        if (s->texture_format_is_normalized && s->texture_format_is_normalized(t.format)) {
            t.width = 1u << ((p >> 20) & 0xF);
            t.height = 1u << ((p >> 24) & 0xF);
        }
        break;
    case 0x08:
        t.address_u = p & 0xF;
        t.address_v = (p >> 8) & 0xF;
        break;
    case 0x10: t.pitch = p >> 16; break;
    case 0x14: t.filter = p; break;
    case 0x1C:
        t.width = p >> 16;
        t.height = p & 0xFFFF;
        break;
    case 0x20: t.palette = nv2a_gpu_to_guest_address(p & ~0x3Fu); break;
    case 0x24: t.border_colour = p; break;
    default: break;
    }
    const bool swizzled = s->texture_format_is_swizzled && s->texture_format_is_swizzled(t.format);
    const bool compressed = t.format == 0x0C || t.format == 0x0E || t.format == 0x0F;
    t.valid = t.address && t.width && t.height && (swizzled || compressed || t.pitch) ? 1 : 0;
    if (method < 0x1B40 && s->texture0_method_note)
        s->texture0_method_note(method, p);
}

static void pg_begin_end(PgraphState* g, uint32_t p)
{
    const Nv2aDrawSeams* s = nv2a_draw_seams();
    if (p) {
        ++g->batches_begun;
        pg_frame_batches.fetch_add(1, std::memory_order_relaxed);
        g->primitive = p;
        g->index_count = g->inline_count = g->immediate_vertices = 0;
        return;
    }
    if (g->immediate_vertices) {
        if (s->draw_immediate)
            s->draw_immediate();
    } else if (g->inline_count) {
        if (s->draw_inline_array)
            s->draw_inline_array();
    } else if (s->draw_batch) {
        s->draw_batch();
    }
    g->primitive = 0;
    g->index_count = g->inline_count = g->immediate_vertices = 0;
}

// Single-word state methods: where each goes.
static uint32_t* pg_state_word(PgraphState* g, uint32_t method)
{
    switch (method) {
    case 0x0300: return &g->alpha_test_enable;
    case 0x033C: return &g->alpha_func;
    case 0x0340: return &g->alpha_ref;
    case 0x0304: return &g->blend_enable;
    case 0x0344: return &g->blend_src;
    case 0x0348: return &g->blend_dst;
    case 0x034C: return &g->blend_colour;
    case 0x0350: return &g->blend_equation;
    case 0x030C: return &g->depth_test_enable;
    case 0x0354: return &g->depth_func;
    case 0x0358: return &g->colour_mask;
    case 0x035C: return &g->depth_mask;
    case 0x029C: return &g->fog_mode;
    case 0x02A4: return &g->fog_enable;
    case 0x02A8: return &g->fog_colour;
    case 0x09C0: return &g->fog_p0;
    case 0x09C4: return &g->fog_p1;
    case 0x0288: return &g->combiners.final0;
    case 0x028C: return &g->combiners.final1;
    case 0x1E20: return &g->combiners.final_const0;
    case 0x1E24: return &g->combiners.final_const1;
    case 0x1E70: return &g->combiners.shader_program;
    case 0x1E94: return &g->transform_mode;
    case 0x17F8: return &g->clip_plane_mode;
    case 0x1D8C: return &g->zstencil_clear;
    case 0x1D90: return &g->colour_clear;
    case 0x17CC: return &g->pixel_count_enable;
    default: return nullptr;
    }
}

// Eight-word arrays and the transform-context slots; 1 when taken.
static int pg_ranges(PgraphState* g, uint32_t method, uint32_t p)
{
    static const struct {
        uint32_t base;
        size_t field;
    } arrays[] = {
        {0x0AC0, offsetof(CombinerState, colour_in)}, {0x0260, offsetof(CombinerState, alpha_in)},
        {0x1E40, offsetof(CombinerState, colour_out)}, {0x0AA0, offsetof(CombinerState, alpha_out)},
        {0x0A60, offsetof(CombinerState, const0)},    {0x0A80, offsetof(CombinerState, const1)},
    };
    for (const auto& a : arrays)
        if (method >= a.base && method < a.base + 0x20) {
            uint32_t* arr = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(&g->combiners) + a.field);
            arr[(method - a.base) >> 2] = p;
            return 1;
        }
    static const struct {
        uint32_t base, constant;
    } ctx[] = {{0x09D0, 57}, {0x0A20, 59}, {0x0A50, 56}, {0x0AF0, 58}};
    for (const auto& c : ctx)
        if (method >= c.base && method < c.base + 0x10) {
            const Nv2aDrawSeams* s = nv2a_draw_seams();
            if (s->context_constant)
                s->context_constant(c.constant, (method - c.base) >> 2, p);
            return 1;
        }
    if (method >= 0x1720 && method < 0x1760) {
        g->attrs[(method - 0x1720) >> 2].offset = nv2a_gpu_to_guest_address(p);
        return 1;
    }
    if (method >= 0x1760 && method < 0x17A0) {
        VertexAttributeSlot& a = g->attrs[(method - 0x1760) >> 2];
        a.type = p & 0xF;
        a.size = (p >> 4) & 0xF;
        if (a.size == 7)
            a.size = 3;
        a.stride = (p >> 8) & 0xFF;
        return 1;
    }
    return 0;
}

// REPORT: 16 bytes (time stamp, pixel count, 0) at a GPU address.
static void pg_report_write(PgraphState* g, uint32_t p)
{
    const guest_addr a = nv2a_gpu_to_guest_address(p & 0xFFFFFF);
    if (guest_range_ok(a, PGRAPH_REPORT_BYTES, GUEST_WIN_MEMORY)) {
        guest_st64(a, (uint64_t)g->report_counter * 1000);
        guest_st32(a + 8, g->pixel_count);
        guest_st32(a + 12, 0);
    } else {
        guest_range_report("[GPU]", "REPORT write", a, PGRAPH_REPORT_BYTES);
    }
    ++g->report_counter;
}

static void pg_verbose_line(uint32_t sub, uint32_t method, uint32_t p)
{
    static const uint32_t listed[7] = {0x0200, 0x0204, 0x0208, 0x020C, 0x0210, 0x1D90, 0x1D94};
    for (int i = 0; i < 7; ++i)
        if (listed[i] == method && pg_verbose_counts[i]++ < 4)
            MLOG(mlog_gpu, MLOG_DEBUG, "subch %u method 0x%04X param 0x%08X", sub, method, p);
}

static void pg_immediate_or_unhandled(uint32_t method, uint32_t parameter)
{
    const Nv2aDrawSeams* s = nv2a_draw_seams();
    if (s->immediate_method && s->immediate_method(method, parameter))
        return;
    pg_unhandled(method, parameter);
}

static void pg_method(PgraphState* g, uint32_t method, uint32_t p)
{
    const Nv2aDrawSeams* s = nv2a_draw_seams();
    switch (method) {
    case 0x0200: g->clip_h_word = p; nv2a_surface_clip_update(g); return;
    case 0x0204: g->clip_v_word = p; nv2a_surface_clip_update(g); return;
    case 0x0208: g->surface_format = p; nv2a_surface_clip_update(g); return;
    case 0x020C: g->colour_pitch = p & 0xFFFF; return;
    case 0x0210:
        g->colour_offset = p;
        if (nv2a_frame_trace_recording())
            LOG_TRACE("color offset -> %08X", p);
        return;
    case 0x0214: g->zeta_offset = p; return;
    case 0x1E60:
        g->combiners.control = p;
        g->combiners.control_written = 1;
        return;
    case 0x17C8: g->pixel_count = 0; return;
    case 0x17D0: pg_report_write(g, p); return;
    case 0x17FC: pg_begin_end(g, p); return;
    case 0x1800:
        if (g->primitive && g->index_count + 2 <= PGRAPH_LIST_MAX) {
            g->indices[g->index_count++] = p & 0xFFFF;
            g->indices[g->index_count++] = p >> 16;
        }
        return;
    case 0x1808:
        if (g->primitive && g->index_count < PGRAPH_LIST_MAX)
            g->indices[g->index_count++] = p;
        return;
    case 0x1810: {
        const uint32_t n = (p >> 24) + 1, start = p & 0xFFFFFF;
        for (uint32_t i = 0; i < n && g->index_count < PGRAPH_LIST_MAX; ++i)
            g->indices[g->index_count++] = start + i;
        return;
    }
    case 0x1818:
        if (g->inline_count < PGRAPH_LIST_MAX)
            g->inline_words[g->inline_count++] = p;
        return;
    case 0x1D98: g->clear_rect_h = p; g->clear_rect_given |= 1; return;
    case 0x1D9C: g->clear_rect_v = p; g->clear_rect_given |= 2; return;
    case 0x1D94: nv2a_clear_surface(p); return;
    case 0x1E98: case 0x1E9C: case 0x1EA0: case 0x1EA4:
        if (s->program_position)
            s->program_position(method, p);
        return;
    default: break;
    }
    if (method >= 0x0680 && method <= 0x06BC) {
        const uint32_t bits = p;
        __builtin_memcpy(&g->composite[(method - 0x0680) >> 2], &bits, 4);
        g->composite_set = 1;
        return;
    }
    if (method >= 0x0B00 && method <= 0x0B7C) {
        if (s->program_word)
            s->program_word(p);
        return;
    }
    if (method >= 0x0B80 && method <= 0x0BFC) {
        if (s->constant_word)
            s->constant_word(p);
        return;
    }
    if (uint32_t* w = pg_state_word(g, method)) {
        *w = p;
        return;
    }
    if (pg_ranges(g, method, p))
        return;
    pg_immediate_or_unhandled(method, p);
}

void nv2a_method_dispatch(uint32_t subchannel, uint32_t method, uint32_t parameter)
{
    if (subchannel == 0 && method == 0x1D70 && nv2a_semaphore_release(parameter))
        return;
    PgraphState* g = nv2a_pgraph();
    if (!g)
        return;
    if (!g->first_use_done)
        pg_first_use(g);
    if (subchannel == 0)
        g->shadow[(method >> 2) & 0x7FF] = parameter;
    if (pg_switch(&pg_verbose, SW_PB_EXEC_VERBOSE))
        pg_verbose_line(subchannel, method, parameter);
    if (nv2a_frame_trace_recording() && pg_switch(&pg_trace_methods, SW_FRAME_TRACE_METHODS) &&
        !(method >= 0x1800 && method <= 0x19FF) && !(method >= 0x0B00 && method <= 0x0BFF))
        LOG_TRACE("  m %u:%04X = %08X", subchannel, method, parameter);
    if (subchannel == 0 && method >= 0x1B00 && method <= 0x1BFC) {
        pg_texture_method(g, method, parameter);
        return;
    }
    if (subchannel == 5 && method == 0x0310 && nv2a_pb_dma_mode()) {
        uint32_t p = parameter;
        if (!nv2a_semaphore_known()) {
            const guest_addr sem = nv2a_semaphore_address();
            if (sem)
                p = (p & ~0x7Cu) | ((guest_ld32(sem) & 0x1F) << 2);
        }
        if (volatile uint32_t* r = nv2a_reg_ptr(NV2A_REG_PGRAPH_400B10))
            *r = p;
        return;
    }
    if (subchannel != 0) {
        pg_unhandled(method, parameter);
        return;
    }
    if (method == 0x0100 || (method >= 0x0120 && method <= 0x0130 && (method & 3) == 0)) {
        if (!nv2a_flip_method(method, parameter))
            pg_immediate_or_unhandled(method, parameter);
        return;
    }
    pg_method(g, method, parameter);
}

void nv2a_pgraph_reset_for_test(void)
{
    if (PgraphState* g = nv2a_pgraph())
        *g = PgraphState{};
    pg_verbose = pg_trace_methods = -1;
    for (auto& c : pg_verbose_counts)
        c = 0;
    pg_frame_batches = 0;
}
