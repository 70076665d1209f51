// The GPU statistics report, part of the push-buffer report: probes of guest
// memory on request, frame rate, flip holds, surface and draw counters, the
// rasteriser's totals, texture use and the unhandled methods.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/core/mlog.h"
#include "runtime/core/switches.h"
#include "runtime/gpu/nv2a_cpu_draw.h"
#include "runtime/gpu/nv2a_draw.h"
#include "runtime/gpu/nv2a_flip.h"
#include "runtime/gpu/nv2a_raster.h"
#include "runtime/gpu/nv2a_tex.h"
#include "runtime/gpu/nv2a_xform.h"
#include "runtime/kernel/memory/memory_window.h"

MLOG_MODULE("[GPU] ");
MLOG_MODULE_NAMED(mlog_peek, "  [PEEK] ");
MLOG_MODULE_NAMED(mlog_chain, "  [CHAIN] ");
MLOG_MODULE_NAMED(mlog_gpu, "  [GPU] ");
MLOG_MODULE_NAMED(mlog_texuse, "  [TEXUSE] ");
MLOG_MODULE_NAMED(mlog_tex, "  [TEX] ");

enum : uint32_t {
    RP_LOW = 0x1000, // guest pointers below this are not followed
    RP_NAN_HITS = 10,
    RP_UNHANDLED_ROWS = 10,
    RP_PROBE_TEXT_MAX = 256, // a probe list or pointer chain
};

struct ReportState {
    int64_t last_ms = -1;
    uint32_t last_flips;
    bool find_quad_done;
};
static ReportState s_report;

// A guest word that lies wholly inside RAM.
static bool rp_word_ok(uint32_t a) { return a >= RP_LOW && (uint64_t)a + 4 <= MEMLAYOUT_RAM_SIZE; }

static void rp_peek(void)
{
    char v[RP_PROBE_TEXT_MAX];
    if (!switch_text(SW_PEEK, v, sizeof v))
        return;
    for (const char* p = v; *p;) {
        char* end;
        const uint32_t a = (uint32_t)std::strtoul(p, &end, 0);
        if (end == p)
            break;
        if (rp_word_ok(a)) {
            const uint32_t w = guest_ld32(a);
            float f;
            std::memcpy(&f, &w, 4);
            MLOG(mlog_peek, MLOG_INFO, "0x%08X = %08X  (%g)", a, w, (double)f);
        }
        p = *end == ',' ? end + 1 : end;
    }
}

static void rp_chain(void)
{
    char v[RP_PROBE_TEXT_MAX];
    if (!switch_text(SW_PEEK_CHAIN, v, sizeof v))
        return;
    char* end;
    uint32_t ptr = (uint32_t)std::strtoul(v, &end, 0);
    MLOG(mlog_chain, MLOG_INFO, "start 0x%08X", ptr);
    int step = 0;
    for (const char* p = end; *p == ',';) {
        const uint32_t off = (uint32_t)std::strtoul(p + 1, &end, 0);
        p = end;
        ++step;
        if (!rp_word_ok(ptr)) {
            MLOG(mlog_chain, MLOG_INFO, "step %d: 0x%08X is not a guest pointer -- chain ends", step, ptr);
            return;
        }
        ptr = guest_ld32(ptr) + off;
        MLOG(mlog_chain, MLOG_INFO, "step %d: deref +0x%X -> 0x%08X", step, off, ptr);
    }
    if (rp_word_ok(ptr))
        MLOG(mlog_chain, MLOG_INFO, "final value at 0x%08X = 0x%08X", ptr, guest_ld32(ptr));
}

static void rp_find_nan(void)
{
    if (!switch_flag(SW_FIND_NAN))
        return;
    LOG_INFO("searching guest RAM for NaN matrices...");
    const uint32_t last = 0xFFFFEB; // the 16 words printed stay inside RAM
    uint32_t hits = 0;
    for (uint32_t w = 1024; w <= last && hits < RP_NAN_HITS;) {
        const uint32_t a = w * 4;
        if (guest_ld32(a) == 0xFFC00000 && guest_ld32(a + 4) == 0xFFC00000 && guest_ld32(a + 8) == 0xFFC00000) {
            ++hits;
            MlogLine words{};
            for (uint32_t i = 0; i < 16; ++i)
                mlog_line_add(&words, " %08X", guest_ld32(a + 4 * i));
            MLOG(mlog_gpu, MLOG_INFO, "  0x%08X:%s", a, words.text);
            w += 17;
        } else {
            ++w;
        }
    }
    if (!hits)
        MLOG(mlog_gpu, MLOG_INFO, "  none in RAM -- the NaNs are computed into registers, not stored");
}

static const char* rp_layout(uint32_t f)
{
    if (f == 0x0C || f == 0x0E || f == 0x0F)
        return " dxt";
    static const uint8_t lin[][2] = {{0x10, 0x18}, {0x1B, 0x20}, {0x24, 0x25}, {0x2A, 0x31},
                                     {0x35, 0x37}, {0x3D, 0x41}, {0x54, 0x63}, {0x65, 0x7A}};
    for (const auto& r : lin)
        if (f >= r[0] && f <= r[1])
            return " lin";
    return " swz";
}

static void rp_unhandled(uint32_t rows_n, const UnhandledMethodRow* rows)
{
    const uint32_t limit = switch_flag(SW_PB_UNHANDLED_ALL) ? rows_n : RP_UNHANDLED_ROWS;
    // Highest counts first, earlier rows on ties: a stable selection over a copy.
    bool* shown = new bool[rows_n ? rows_n : 1]();
    for (uint32_t n = 0; n < limit && n < rows_n; ++n) {
        uint32_t best = rows_n;
        for (uint32_t i = 0; i < rows_n; ++i)
            if (!shown[i] && (best == rows_n || rows[i].count > rows[best].count))
                best = i;
        shown[best] = true;
        float f;
        std::memcpy(&f, &rows[best].last_parameter, 4);
        MLOG(mlog_gpu, MLOG_INFO, "  0x%04X x%-8u last=0x%08X (%.4f)", rows[best].method, rows[best].count,
             rows[best].last_parameter, (double)f);
    }
    delete[] shown;
}

void nv2a_gpu_report(void)
{
    const PgraphState* g = nv2a_pgraph();
    if (!g)
        return;
    rp_peek();
    rp_chain();
    rp_find_nan();
    if (switch_flag(SW_FIND_QUAD) && !s_report.find_quad_done) {
        s_report.find_quad_done = true;
        nv2a_find_quad();
    }
    const int64_t now =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    if (s_report.last_ms >= 0 && now > s_report.last_ms)
        LOG_INFO("%.2f fps (%u flips)",
                 (double)(g->flips - s_report.last_flips) * 1000.0 / (double)(now - s_report.last_ms),
                 g->flips - s_report.last_flips);
    s_report.last_ms = now;
    s_report.last_flips = g->flips;
    if (gpu_flip_pacing_mode())
        nv2a_flip_hold_report();

    uint32_t rows_n = 0, unhandled = 0;
    const UnhandledMethodRow* rows = nv2a_unhandled_rows(&rows_n, &unhandled);
    LOG_INFO("surface 0x%08X pitch %u clip %ux%u+%u+%u clears %u | %u unhandled methods (%d distinct)",
             g->colour_offset, g->colour_pitch, g->clip_w, g->clip_h, g->clip_x, g->clip_y, g->clears, unhandled,
             (int)rows_n);
    const Nv2aDrawCounters* dc = nv2a_draw_counters();
    LOG_INFO("draws %u (%u with coordinates), %u indices; x %.1f..%.1f  y %.1f..%.1f", dc->batches,
             dc->batches_with_coords, dc->indices, (double)dc->first_min_x, (double)dc->first_max_x,
             (double)dc->first_min_y, (double)dc->first_max_y);
    if (!nv2a_flip_dumps_on())
        nv2a_framebuffer_dump();

    const RasterCounters* rc = nv2a_raster_counters();
    const CpuDrawCounters* cd = nv2a_cpu_draw_counters();
    const PresentedSurface* ps = nv2a_presented_surface();
    const uint32_t drawn_surface = ps && ps->offset ? ps->offset : g->colour_offset;
    LOG_INFO("brightest pixel written 0x%08X", rc->brightest);
    LOG_INFO("%llu pixels written; draw surface 0x%08X -> 0x%08X, clear surface 0x%08X -> 0x%08X",
             (unsigned long long)rc->pixels_written, drawn_surface, nv2a_gpu_to_guest_address(drawn_surface),
             g->colour_offset, nv2a_gpu_to_guest_address(g->colour_offset));
    LOG_INFO("rasterised %u triangles; %u batches skipped as not screen-space, %u triangles fully off-surface",
             rc->triangles, cd->rejected, rc->fully_off);
    LOG_INFO("vertex programs: %u batches, %u vertices; %u triangles dropped behind the eye", dc->vp_batches,
             dc->vp_vertices, dc->behind_eye + rc->behind_eye);
    if (dc->ffp_batches)
        LOG_INFO("fixed-function transform: %u batches", dc->ffp_batches);
    LOG_INFO("  of the rest: %u degenerate/NaN, %u off-surface, %u drawn; pixels %llu written, %llu depth-failed; "
             "x %.0f..%.0f y %.0f..%.0f z %g..%g",
             rc->degenerate, rc->off_surface, rc->drawn, (unsigned long long)rc->pixels_written,
             (unsigned long long)rc->depth_failures, (double)rc->min_x, (double)rc->max_x, (double)rc->min_y,
             (double)rc->max_y, (double)rc->min_z, (double)rc->max_z);
    uint32_t n = 0;
    const uint32_t* pairs = nv2a_blend_pairs(&n);
    MlogLine pair_list{};
    for (uint32_t i = 0; i < n; ++i)
        mlog_line_add(&pair_list, " %X/%X", pairs[i] >> 16, pairs[i] & 0xFFFF);
    LOG_INFO("  blend pairs (src/dst):%s", pair_list.text);
    MlogLine format_list{};
    const uint32_t* formats = nv2a_attribute_formats(&n);
    for (uint32_t i = 0; i < n; ++i)
        mlog_line_add(&format_list, " v%u:%u/%u", formats[i] >> 8, formats[i] & 0xF, (formats[i] >> 4) & 0xF);
    LOG_INFO("  program attribute formats (slot:type/size):%s", format_list.text);
    LOG_INFO("batches: %u textured, %u with no texcoords, %u with texcoords but no usable stage", cd->textured,
             cd->no_texcoords, cd->no_stage);

    const TextureUseRow* uses = nv2a_texture_use_rows(&n);
    for (uint32_t i = 0; i < n; ++i)
        MLOG(mlog_texuse, MLOG_INFO, "0x%08X %ux%u fmt 0x%02X%s: %u batches", uses[i].address, uses[i].width,
             uses[i].height, uses[i].format, rp_layout(uses[i].format), uses[i].uses);
    if (switch_flag(SW_TEX_STATE)) {
        const uint8_t* written = nullptr;
        const uint32_t* raw = nv2a_texture0_raw(&written);
        for (uint32_t i = 0; raw && written && i < 64; ++i)
            if (written[i])
                MLOG(mlog_tex, MLOG_INFO, "0x%04X = 0x%08X", 0x1B00 + 4 * i, raw[i]);
    }
    rp_unhandled(rows_n, rows);
}

void nv2a_report_reset_for_test(void) { s_report = ReportState{}; }
