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
#include "runtime/gpu/nv2a_draw.h"
#include "runtime/gpu/nv2a_fence.h"
#include "runtime/gpu/nv2a_flip.h"
#include "runtime/gpu/nv2a_regs.h"
#include "runtime/gpu/nv2a_tex.h"
#include "runtime/gpu/nv2a_vp.h"
#include "runtime/gpu/pgraph.h"
#include "runtime/gpu/pushbuf_walk.h"
#include "runtime/kernel/memory/guest_range.h"

MLOG_MODULE("[FTRACE] ");
MLOG_MODULE_NAMED(mlog_gpu, "  [GPU] ");

enum : uint32_t {
    PGRAPH_REPORT_BYTES = 16
};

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

static void pg_unhandled(uint32_t method, uint32_t parameter) { nv2a_unhandled_method_note(method, parameter); }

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
    TextureStage& t = g->stages[(method - 0x1B00) >> 6];
    switch (method & 0x3F) {
    case 0x00:
        t.address = nv2a_gpu_to_guest_address(p);
        break;
    case 0x04:
        t.format = (p >> 8) & 0xFF;
        t.cube_map = (p >> 2) & 1;
        t.border_source = (p >> 3) & 1;
        t.mip_levels = (p >> 16) & 0xF;
        // Linear formats take their size from the image-rectangle method.
        if (nv2a_texture_format_is_normalized(t.format)) {
            t.width = 1u << ((p >> 20) & 0xF);
            t.height = 1u << ((p >> 24) & 0xF);
        }
        break;
    case 0x08:
        t.address_u = p & 0xF;
        t.address_v = (p >> 8) & 0xF;
        break;
    case 0x10:
        t.pitch = p >> 16;
        break;
    case 0x14:
        t.filter = p;
        break;
    case 0x1C:
        t.width = p >> 16;
        t.height = p & 0xFFFF;
        break;
    case 0x20:
        t.palette = nv2a_gpu_to_guest_address(p & ~0x3Fu);
        break;
    case 0x24:
        t.border_colour = p;
        break;
    default:
        break;
    }
    const bool swizzled = nv2a_texture_format_is_swizzled(t.format);
    const bool compressed = t.format == 0x0C || t.format == 0x0E || t.format == 0x0F;
    t.valid = t.address && t.width && t.height && (swizzled || compressed || t.pitch) ? 1 : 0;
    if (method < 0x1B40)
        nv2a_texture0_method_note(method, p);
}

static void pg_begin_end(PgraphState* g, uint32_t p)
{
    if (p) {
        ++g->batches_begun;
        pg_frame_batches.fetch_add(1, std::memory_order_relaxed);
        g->primitive = p;
        g->index_count = g->inline_count = g->immediate_vertices = 0;
        return;
    }
    if (g->immediate_vertices) {
        nv2a_draw_immediate();
    } else if (g->inline_count) {
        nv2a_draw_inline_array();
    } else {
        nv2a_draw_batch();
    }
    g->primitive = 0;
    g->index_count = g->inline_count = g->immediate_vertices = 0;
}

// Single-word state methods: where each goes.
static uint32_t* pg_state_word(PgraphState* g, uint32_t method)
{
    switch (method) {
    case 0x0300:
        return &g->alpha_test_enable;
    case 0x033C:
        return &g->alpha_func;
    case 0x0340:
        return &g->alpha_ref;
    case 0x0304:
        return &g->blend_enable;
    case 0x0344:
        return &g->blend_src;
    case 0x0348:
        return &g->blend_dst;
    case 0x034C:
        return &g->blend_colour;
    case 0x0350:
        return &g->blend_equation;
    case 0x030C:
        return &g->depth_test_enable;
    case 0x0354:
        return &g->depth_func;
    case 0x0358:
        return &g->colour_mask;
    case 0x035C:
        return &g->depth_mask;
    case 0x029C:
        return &g->fog_mode;
    case 0x02A4:
        return &g->fog_enable;
    case 0x02A8:
        return &g->fog_colour;
    case 0x09C0:
        return &g->fog_p0;
    case 0x09C4:
        return &g->fog_p1;
    case 0x0288:
        return &g->combiners.final0;
    case 0x028C:
        return &g->combiners.final1;
    case 0x1E20:
        return &g->combiners.final_const0;
    case 0x1E24:
        return &g->combiners.final_const1;
    case 0x1E70:
        return &g->combiners.shader_program;
    case 0x1E94:
        return &g->transform_mode;
    case 0x17F8:
        return &g->clip_plane_mode;
    case 0x1D8C:
        return &g->zstencil_clear;
    case 0x1D90:
        return &g->colour_clear;
    case 0x17CC:
        return &g->pixel_count_enable;
    default:
        return nullptr;
    }
}

static void pg_context_constant(uint32_t constant, uint32_t component, uint32_t p)
{
    nv2a_vsh_set_constant(constant, component, p);
}

static void pg_attr_format(VertexAttributeSlot& a, uint32_t p)
{
    a.type = p & 0xF;
    a.size = (p >> 4) & 0xF;
    if (a.size == 7)
        a.size = 3;
    a.stride = (p >> 8) & 0xFF;
}

// Eight-word arrays and the transform-context slots; 1 when taken.
static int pg_ranges(PgraphState* g, uint32_t method, uint32_t p)
{
    static const struct {
        uint32_t base;
        size_t field;
    } arrays[] = {
        {0x0AC0, offsetof(CombinerState, colour_in)},  {0x0260, offsetof(CombinerState, alpha_in)},
        {0x1E40, offsetof(CombinerState, colour_out)}, {0x0AA0, offsetof(CombinerState, alpha_out)},
        {0x0A60, offsetof(CombinerState, const0)},     {0x0A80, offsetof(CombinerState, const1)},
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
            pg_context_constant(c.constant, (method - c.base) >> 2, p);
            return 1;
        }
    if (method >= 0x1720 && method < 0x1760) {
        g->attrs[(method - 0x1720) >> 2].offset = nv2a_gpu_to_guest_address(p);
        return 1;
    }
    if (method >= 0x1760 && method < 0x17A0) {
        pg_attr_format(g->attrs[(method - 0x1760) >> 2], p);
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

static void pg_program_word(uint32_t p) { nv2a_vsh_program_word(p); }

static void pg_constant_word(uint32_t p) { nv2a_vsh_constant_word(p); }

static void pg_program_position(uint32_t method, uint32_t p) { nv2a_vsh_program_position(method, p); }

static void pg_immediate_or_unhandled(uint32_t method, uint32_t parameter)
{
    if (nv2a_immediate_method(method, parameter))
        return;
    pg_unhandled(method, parameter);
}

static inline void pg_index_pair(PgraphState* g, uint32_t p)
{
    if (g->primitive && g->index_count + 2 <= PGRAPH_LIST_MAX) {
        g->indices[g->index_count++] = p & 0xFFFF;
        g->indices[g->index_count++] = p >> 16;
    }
}

static inline void pg_index(PgraphState* g, uint32_t p)
{
    if (g->primitive && g->index_count < PGRAPH_LIST_MAX)
        g->indices[g->index_count++] = p;
}

static inline void pg_inline_word(PgraphState* g, uint32_t p)
{
    if (g->inline_count < PGRAPH_LIST_MAX)
        g->inline_words[g->inline_count++] = p;
}

static void pg_method(PgraphState* g, uint32_t method, uint32_t p)
{
    switch (method) {
    case 0x0200:
        g->clip_h_word = p;
        nv2a_surface_clip_update(g);
        return;
    case 0x0204:
        g->clip_v_word = p;
        nv2a_surface_clip_update(g);
        return;
    case 0x0208:
        g->surface_format = p;
        nv2a_surface_clip_update(g);
        return;
    case 0x020C:
        g->colour_pitch = p & 0xFFFF;
        return;
    case 0x0210:
        g->colour_offset = p;
        if (nv2a_frame_trace_recording())
            LOG_TRACE("color offset -> %08X", p);
        return;
    case 0x0214:
        g->zeta_offset = p;
        return;
    case 0x1E60:
        g->combiners.control = p;
        g->combiners.control_written = 1;
        return;
    case 0x17C8:
        g->pixel_count = 0;
        return;
    case 0x17D0:
        pg_report_write(g, p);
        return;
    case 0x17FC:
        pg_begin_end(g, p);
        return;
    case 0x1800:
        pg_index_pair(g, p);
        return;
    case 0x1808:
        pg_index(g, p);
        return;
    case 0x1810: {
        const uint32_t n = (p >> 24) + 1, start = p & 0xFFFFFF;
        for (uint32_t i = 0; i < n && g->index_count < PGRAPH_LIST_MAX; ++i)
            g->indices[g->index_count++] = start + i;
        return;
    }
    case 0x1818:
        pg_inline_word(g, p);
        return;
    case 0x1D98:
        g->clear_rect_h = p;
        g->clear_rect_given |= 1;
        return;
    case 0x1D9C:
        g->clear_rect_v = p;
        g->clear_rect_given |= 2;
        return;
    case 0x1D94:
        nv2a_clear_surface(p);
        return;
    case 0x1E98:
    case 0x1E9C:
    case 0x1EA0:
    case 0x1EA4:
        pg_program_position(method, p);
        return;
    default:
        break;
    }
    if (method >= 0x0680 && method <= 0x06BC) {
        const uint32_t bits = p;
        __builtin_memcpy(&g->composite[(method - 0x0680) >> 2], &bits, 4);
        g->composite_set = 1;
        return;
    }
    if (method >= 0x0B00 && method <= 0x0B7C) {
        pg_program_word(p);
        return;
    }
    if (method >= 0x0B80 && method <= 0x0BFC) {
        pg_constant_word(p);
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

// Per-method handler table for subchannel 0: the common methods go straight
// to their handler instead of through the chain of range tests below. Built
// once by asking the same classifiers in the same order, so a method lands
// where the chain would send it; everything else takes the chain.
enum PgKind : uint8_t {
    PG_K_CHAIN, // the full path below
    PG_K_WORD,  // store into the state word at pg_arg (in words)
    PG_K_TEXTURE,
    PG_K_PROGRAM,
    PG_K_CONSTANT,
    PG_K_POSITION,
    PG_K_CONTEXT, // pg_arg: constant << 8 | component
    PG_K_ATTR_OFFSET,
    PG_K_ATTR_FORMAT,
    PG_K_COMPOSITE,
    PG_K_INDEX_PAIR,
    PG_K_INDEX,
    PG_K_INLINE,
};

static uint8_t pg_kind[PGRAPH_SHADOW_WORDS];
static uint16_t pg_arg[PGRAPH_SHADOW_WORDS];
static bool pg_table_built;

static void pg_table_build(PgraphState* g)
{
    static const uint32_t verbose_listed[] = {0x0200, 0x0204, 0x0208, 0x020C, 0x0210, 0x1D90, 0x1D94};
    static const struct {
        uint32_t base, constant;
    } ctx[] = {{0x09D0, 57}, {0x0A20, 59}, {0x0A50, 56}, {0x0AF0, 58}};
    const struct {
        uint32_t base;
        const uint32_t* field;
    } arrays[] = {
        {0x0AC0, g->combiners.colour_in}, {0x0260, g->combiners.alpha_in}, {0x1E40, g->combiners.colour_out},
        {0x0AA0, g->combiners.alpha_out}, {0x0A60, g->combiners.const0},   {0x0A80, g->combiners.const1},
    };
    const uint32_t* words = reinterpret_cast<const uint32_t*>(g);
    for (uint32_t i = 0; i < PGRAPH_SHADOW_WORDS; ++i) {
        const uint32_t m = i << 2;
        uint8_t kind = PG_K_CHAIN;
        uint32_t arg = 0;
        const uint32_t* word = nullptr;
        bool listed = false;
        for (uint32_t v : verbose_listed)
            listed |= v == m;
        if (listed || m == 0x1D70 || m == 0x0100 || (m >= 0x0120 && m <= 0x0130)) {
            kind = PG_K_CHAIN; // logged, semaphore or flip methods
        } else if (m >= 0x1B00 && m <= 0x1BFC) {
            kind = PG_K_TEXTURE;
        } else if (m == 0x1800 || m == 0x1808 || m == 0x1818) {
            kind = m == 0x1800 ? PG_K_INDEX_PAIR : m == 0x1808 ? PG_K_INDEX : PG_K_INLINE;
        } else if (m >= 0x1E98 && m <= 0x1EA4) {
            kind = PG_K_POSITION;
        } else if (m >= 0x0200 && m <= 0x0214) {
            kind = PG_K_CHAIN; // surface methods with side effects
        } else if (m == 0x1E60 || m == 0x17C8 || m == 0x17D0 || m == 0x17FC || m == 0x1810 || m == 0x1D98 ||
                   m == 0x1D9C || m == 0x1D94) {
            kind = PG_K_CHAIN;
        } else if (m >= 0x0680 && m <= 0x06BC) {
            kind = PG_K_COMPOSITE;
            arg = (m - 0x0680) >> 2;
        } else if (m >= 0x0B00 && m <= 0x0B7C) {
            kind = PG_K_PROGRAM;
        } else if (m >= 0x0B80 && m <= 0x0BFC) {
            kind = PG_K_CONSTANT;
        } else if ((word = pg_state_word(g, m)) != nullptr) {
            kind = PG_K_WORD;
        } else {
            for (const auto& a : arrays)
                if (kind == PG_K_CHAIN && m >= a.base && m < a.base + 0x20) {
                    kind = PG_K_WORD;
                    word = a.field + ((m - a.base) >> 2);
                }
            for (const auto& c : ctx)
                if (kind == PG_K_CHAIN && m >= c.base && m < c.base + 0x10) {
                    kind = PG_K_CONTEXT;
                    arg = c.constant << 8 | (m - c.base) >> 2;
                }
            if (kind == PG_K_CHAIN && m >= 0x1720 && m < 0x1760) {
                kind = PG_K_ATTR_OFFSET;
                arg = (m - 0x1720) >> 2;
            } else if (kind == PG_K_CHAIN && m >= 0x1760 && m < 0x17A0) {
                kind = PG_K_ATTR_FORMAT;
                arg = (m - 0x1760) >> 2;
            }
        }
        if (word) {
            arg = (uint32_t)(word - words);
            if (arg > 0xFFFF)
                kind = PG_K_CHAIN;
        }
        pg_kind[i] = kind;
        pg_arg[i] = (uint16_t)arg;
    }
    pg_table_built = true;
}

// 1 when the table handled the method.
static inline int pg_table_dispatch(uint32_t method, uint32_t p)
{
    PgraphState* g = nv2a_pgraph();
    if (!g)
        return 0;
    if (!pg_table_built)
        pg_table_build(g);
    const uint32_t i = method >> 2;
    const uint8_t kind = pg_kind[i];
    if (kind == PG_K_CHAIN)
        return 0;
    if (!g->first_use_done)
        pg_first_use(g);
    g->shadow[i] = p;
    const uint32_t arg = pg_arg[i];
    switch (kind) {
    case PG_K_WORD:
        reinterpret_cast<uint32_t*>(g)[arg] = p;
        break;
    case PG_K_TEXTURE:
        pg_texture_method(g, method, p);
        break;
    case PG_K_PROGRAM:
        pg_program_word(p);
        break;
    case PG_K_CONSTANT:
        pg_constant_word(p);
        break;
    case PG_K_POSITION:
        pg_program_position(method, p);
        break;
    case PG_K_CONTEXT:
        pg_context_constant(arg >> 8, arg & 0xFF, p);
        break;
    case PG_K_ATTR_OFFSET:
        g->attrs[arg].offset = nv2a_gpu_to_guest_address(p);
        break;
    case PG_K_ATTR_FORMAT:
        pg_attr_format(g->attrs[arg], p);
        break;
    case PG_K_COMPOSITE:
        __builtin_memcpy(&g->composite[arg], &p, 4);
        g->composite_set = 1;
        break;
    case PG_K_INDEX_PAIR:
        pg_index_pair(g, p);
        break;
    case PG_K_INDEX:
        pg_index(g, p);
        break;
    default:
        pg_inline_word(g, p);
        break;
    }
    return 1;
}

void nv2a_method_dispatch(uint32_t subchannel, uint32_t method, uint32_t parameter)
{
    if (subchannel == 0 && !(method & ~0x1FFCu) && pg_trace_methods == 0 && pg_table_dispatch(method, parameter))
        return;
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
    if (pg_switch(&pg_trace_methods, SW_FRAME_TRACE_METHODS) && nv2a_frame_trace_recording() &&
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
