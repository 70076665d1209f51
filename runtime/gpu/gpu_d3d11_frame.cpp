// Frame diagnostics of the back end: the statistics lines, the per-frame draw
// diff and frame hash, and the texture dump. All off unless their switch is
// set; the frame end calls them on the push-buffer thread.
#include <cstdio>
#include <cstring>
#include <new>

#include "runtime/core/mlog.h"
#include "runtime/core/switches.h"
#include "runtime/gpu/gpu_d3d11_internal.h"
#include "runtime/gpu/nv2a_cpu_draw.h"
#include "runtime/gpu/nv2a_draw.h"
#include "runtime/gpu/nv2a_draw_guest.h"
#include "runtime/gpu/nv2a_tex.h"
#include "runtime/gpu/pfifo.h"
#include "runtime/gpu/pgraph.h"
#include "runtime/gpu/pushbuf_walk.h"

MLOG_MODULE_NAMED(mlog_gpube, "[GPUBE] ");
MLOG_MODULE_NAMED(mlog_split, "[GPUSPLIT] ");
MLOG_MODULE_NAMED(mlog_fd, "[FD] ");
MLOG_MODULE_NAMED(mlog_fh, "[FH] ");

GpuFrameDiag gpu_frame_diag;

// ---- Frame hash.

static const uint64_t FH_P = 0x100000001B3ull, FH_SEED = 0x14650FB0739D0383ull;

struct DrawRecord {
    uint64_t vertex_hash, texture_hash;
    float x, y;
    uint32_t count, width, height, format, colour, blend;
};
static_assert(sizeof(DrawRecord) == 48, "draw record");

struct FrameHash {
    int on; // -1 not read yet
    uint64_t dh, rth;
    uint32_t draws, prev_count, lines;
    DrawRecord cur[256], prev[256];
    Nv2aDrawCounters base; // the model's counters at the start of the frame
    PbStats pb_base;
    CpuDrawCounters cd_base;
    uint32_t begun_base;
};
static FrameHash gpu_fh = {-1, 0, 0, 0, 0, 0, {}, {}, {}, {}, {}, 0};

static int64_t fh_fixed(float f) { return (int64_t)(int32_t)(f * 16.0f); }
static uint64_t fh_vertex(uint64_t h, const GpuVertex& v)
{
    h = (h ^ (uint64_t)fh_fixed(v.x)) * FH_P;
    h = (h ^ (uint64_t)fh_fixed(v.y)) * FH_P;
    h = (h ^ (uint64_t)v.colour) * FH_P;
    h = (h ^ (uint64_t)fh_fixed(v.u)) * FH_P;
    return (h ^ (uint64_t)fh_fixed(v.v)) * FH_P;
}

int gpu_frame_hash_on(void)
{
    if (gpu_fh.on < 0) {
        gpu_fh.on = switch_flag(SW_GPU_FRAMEHASH) ? 1 : 0;
        if (gpu_fh.on) {
            gpu_fh.base = *nv2a_draw_counters();
            gpu_fh.pb_base = nv2a_pb_stats();
            gpu_fh.cd_base = *nv2a_cpu_draw_counters();
            gpu_fh.begun_base = nv2a_pgraph()->batches_begun;
        }
    }
    return gpu_fh.on;
}

static uint64_t gpu_texture_content(const GpuTextureDesc* t)
{
    const uint64_t len = gpu_texture_byte_size(t);
    const uint8_t* p = t->width && t->height ? nv2a_draw_guest_span(t->address, len, nullptr) : nullptr;
    if (!p)
        return 0;
    uint64_t h = gpu_content_hash(p, (uint32_t)len);
    if (t->format == 0x0B && t->palette)
        if (const uint8_t* pal = nv2a_draw_guest_span(t->palette, 1024, nullptr))
            h ^= 31ull * gpu_content_hash(pal, 1024);
    return h;
}

void gpu_frame_hash_draw(const GpuDrawBatch* b)
{
    FrameHash& f = gpu_fh;
    const GpuRenderState* s = b->state;
    f.dh = f.dh * FH_P + b->count;
    uint64_t vh = FH_SEED;
    for (uint32_t i = 0; i < b->count; ++i) {
        f.dh = fh_vertex(f.dh, b->vertices[i]);
        vh = fh_vertex(vh, b->vertices[i]);
    }
    const GpuTextureDesc* t = b->texture;
    const uint64_t th = t ? gpu_texture_content(t) : 0;
    if (t)
        f.dh = (f.dh ^ th) * FH_P;
    const uint32_t sv = s->blend_src * 131u + s->blend_dst * 977u + s->depth_test_enable * 17u +
                        s->alpha_test_enable * 13u + s->blend_enable * 7u + s->colour_mask;
    f.dh = (f.dh ^ sv) * FH_P;
    if (f.draws < 256) {
        const GpuVertex& v0 = b->vertices[0];
        f.cur[f.draws] = DrawRecord{vh,
                                    th,
                                    v0.x,
                                    v0.y,
                                    b->count,
                                    t ? t->width : 0,
                                    t ? t->height : 0,
                                    t ? t->format : 0,
                                    v0.colour,
                                    s->blend_enable * 1000u + s->blend_src};
    }
    ++f.draws;
}

void gpu_frame_hash_readback(const uint8_t* rows, uint32_t row_pitch, uint32_t width, uint32_t height)
{
    uint64_t h = FH_SEED;
    for (uint32_t y = 0; y < height; ++y)
        h = (h ^ gpu_content_hash(rows + (size_t)y * row_pitch, width * 4)) * FH_P;
    gpu_fh.rth ^= h;
}

static void fh_record_line(const char* head, const DrawRecord& r, uint32_t frame, uint32_t i, uint32_t n)
{
    MLOG(mlog_fd, MLOG_INFO, "f=%u draw#%u/%u n=%u %s pos=(%.1f,%.1f) tex=%ux%u fmt=%02X c0=%08X blend=%u", frame, i, n,
         r.count, head, r.x, r.y, r.width, r.height, r.format, r.colour, r.blend);
}

static void gpu_frame_hash_end(uint32_t frame)
{
    FrameHash& f = gpu_fh;
    const uint32_t n = f.draws < 256 ? f.draws : 256;
    if (n == f.prev_count) {
        for (uint32_t i = 0; i < n && f.lines < 4000; ++i) {
            const bool vert = f.cur[i].vertex_hash != f.prev[i].vertex_hash;
            const bool tex = f.cur[i].texture_hash != f.prev[i].texture_hash;
            if (!vert && !tex)
                continue;
            char head[16];
            std::snprintf(head, sizeof head, "%s%s", vert ? "VERT " : "", tex ? "TEXDATA" : "");
            fh_record_line(head, f.cur[i], frame, i, n);
            ++f.lines;
        }
    } else if (f.lines < 4000) {
        ++f.lines;
        MLOG(mlog_fd, MLOG_INFO, "f=%u ndraws %u -> %u", frame, f.prev_count, n);
        const bool cur_longer = n > f.prev_count;
        const uint32_t longer = cur_longer ? n : f.prev_count, shorter = cur_longer ? f.prev_count : n;
        if (longer - shorter == 1) {
            const DrawRecord* lo = cur_longer ? f.cur : f.prev;
            const DrawRecord* sh = cur_longer ? f.prev : f.cur;
            uint32_t i = 0;
            while (i < shorter && lo[i].vertex_hash == sh[i].vertex_hash)
                ++i;
            const DrawRecord& r = lo[i];
            MLOG(mlog_fd, MLOG_INFO,
                 "  extra/missing draw at idx %u of %u: n=%u pos=(%.1f,%.1f) tex=%ux%u fmt=%02X c0=%08X blend=%u "
                 "vh=%016llX",
                 i, longer, r.count, r.x, r.y, r.width, r.height, r.format, r.colour, r.blend,
                 (unsigned long long)r.vertex_hash);
        }
    }
    std::memcpy(f.prev, f.cur, sizeof f.cur);
    f.prev_count = n;
    // The model's per-frame counters as differences since the frame began.
    const Nv2aDrawCounters now = *nv2a_draw_counters();
    const PbStats pb = nv2a_pb_stats();
    const CpuDrawCounters cd = *nv2a_cpu_draw_counters();
    const uint32_t begun = nv2a_pgraph()->batches_begun;
    const Nv2aDrawCounters& b = f.base;
    MLOG(mlog_fh, MLOG_INFO,
         "f=%u nd=%u exb=%u fl0=%u xff=%u sh=%u tr=%u bg=%u ilf=%u dpn=%u dp=%u dh=%016llX rth=%016llX", frame, f.draws,
         cd.batches - f.cd_base.batches, now.fl0 - b.fl0, now.xff - b.xff, cd.short_batches - f.cd_base.short_batches,
         pb.truncated - f.pb_base.truncated, begun - f.begun_base, now.ilf - b.ilf, now.dpn - b.dpn, now.dp - b.dp,
         (unsigned long long)f.dh, (unsigned long long)f.rth);
    f.base = now;
    f.pb_base = pb;
    f.cd_base = cd;
    f.begun_base = begun;
    f.dh = f.rth = 0;
    f.draws = 0;
}

// ---- Statistics.

static uint64_t gpu_ms(uint64_t ticks)
{
    LARGE_INTEGER q;
    QueryPerformanceFrequency(&q);
    return q.QuadPart ? ticks * 1000 / (uint64_t)q.QuadPart : 0;
}

static void gpu_stats_line(uint32_t frame, const GpuStageTimes& us)
{
    GpuFrameDiag& g = gpu_frame_diag;
    GpuD3D& d = gpu_d3d;
    GpuTextureCounters& t = gpu_tex_counters;
    uint32_t walks = 0;
    uint64_t walk_ticks = 0;
    nv2a_pfifo_walk_stats(&walks, &walk_ticks);
    const PbStats pb = nv2a_pb_stats();
    const uint32_t scan_ms = (uint32_t)gpu_ms(walk_ticks - g.walk_ticks_base);
    MLOG(mlog_gpube, MLOG_INFO,
         "frame=%u flips=%u draws=%u tris=%u culled=%u clears=%u texdecodes=%u texhash_us=%u dec_us=%u crt_us=%u "
         "rtsamples=%u us_draw=%u us_clear=%u us_flip=%u scan_ms=%u segs=%u thfast=%u thfull=%u thstale=%u",
         frame, g.flips, d.draws, d.triangles, d.culled, d.clears, t.uploads, t.hash_us, t.decode_us, t.create_us,
         t.rt_samples, us.draw, us.clear, us.flip, scan_ms, pb.segments - g.segments_base, t.fast_hits, t.full_hashes,
         t.stale);
    const Nv2aDrawCounters& c = *nv2a_draw_counters();
    const Nv2aDrawCounters& b = g.split_base;
    const uint64_t xf = c.xf_ticks - b.xf_ticks, vsh = c.vsh_ticks - b.vsh_ticks;
    MLOG(mlog_split, MLOG_INFO,
         "scan_ms=%u batch_ms=%u xf_ms=%u vsh_ms=%u fetch_ms=%u clip_ms=%u flush_ms=%u xfverts=%u", scan_ms,
         (uint32_t)gpu_ms(c.batch_ticks - b.batch_ticks), (uint32_t)gpu_ms(xf), (uint32_t)gpu_ms(vsh),
         (uint32_t)(xf > vsh ? gpu_ms(xf - vsh) : 0), (uint32_t)gpu_ms(c.clip_ticks - b.clip_ticks),
         (uint32_t)gpu_ms(c.flush_ticks - b.flush_ticks), c.xfverts - b.xfverts);
    g.flips = 0;
    d.draws = d.triangles = d.culled = d.clears = 0;
    t = GpuTextureCounters{};
    g.walk_ticks_base = walk_ticks;
    g.segments_base = pb.segments;
    g.split_base = c;
}

// ---- Texture dump.

enum : uint32_t {
    DUMP_OFFSETS = 1024,
    DUMP_HASHES = 16384
};
struct TextureDump {
    uint32_t offsets[DUMP_OFFSETS], made[DUMP_OFFSETS], noffsets;
    uint64_t hashes[DUMP_HASHES];
    uint32_t nhashes;
};
static TextureDump* gpu_dump_tables;

void gpu_texture_dump(const GpuTextureDesc* t)
{
    GpuFrameDiag& g = gpu_frame_diag;
    if (!g.dump_active || !t->width || !t->height || t->width > 4096 || t->height > 4096)
        return;
    if (t->format == 0x1E && t->width >= 640)
        return;
    if (!gpu_dump_tables && !(gpu_dump_tables = new (std::nothrow) TextureDump{}))
        return;
    TextureDump& d = *gpu_dump_tables;
    uint32_t slot = 0;
    while (slot < d.noffsets && d.offsets[slot] != t->address)
        ++slot;
    if (slot == d.noffsets && d.noffsets < DUMP_OFFSETS)
        d.offsets[d.noffsets++] = t->address;
    if (slot < d.noffsets && d.made[slot] >= 100)
        return;
    const uint64_t hash = gpu_texture_content(t);
    for (uint32_t i = 0; i < d.nhashes; ++i)
        if (d.hashes[i] == hash)
            return;
    if (d.nhashes >= DUMP_HASHES)
        return;
    d.hashes[d.nhashes++] = hash;
    if (slot < d.noffsets)
        ++d.made[slot];
    const uint32_t w = t->width, h = t->height;
    uint32_t* px = new (std::nothrow) uint32_t[(size_t)w * h];
    if (!px)
        return;
    if (nv2a_texture_decode(t, px)) {
        char path[512];
        std::snprintf(path, sizeof path, "%s\\t%08X_%08X_%02X_%ux%u_%016llX.bmp", g.dump_folder, t->address, t->palette,
                      t->format, w, h, (unsigned long long)hash);
        if (FILE* f = std::fopen(path, "wb")) {
            uint8_t hd[54] = {'B', 'M'};
            auto le32 = [&hd](int at, uint32_t v) { std::memcpy(hd + at, &v, 4); };
            le32(2, 54 + w * h * 4);
            le32(10, 54);
            le32(14, 40);
            le32(18, w);
            le32(22, (uint32_t) - (int32_t)h);
            hd[26] = 1;
            hd[28] = 32;
            le32(34, w * h * 4);
            le32(38, 2835);
            le32(42, 2835);
            std::fwrite(hd, 1, sizeof hd, f);
            std::fwrite(px, 4, (size_t)w * h, f);
            std::fclose(f);
        }
    }
    delete[] px;
}

// ---- Frame end hooks.

void gpu_frame_diag_begin(uint32_t frame)
{
    GpuFrameDiag& g = gpu_frame_diag;
    ++g.flips;
    if (frame == 1) {
        g.dump_folder_set = switch_text(SW_GPU_TEXDUMP, g.dump_folder, sizeof g.dump_folder);
        g.trigger_set = switch_text(SW_FB_DUMP_FLIPS, g.trigger, sizeof g.trigger);
    }
    g.dump_active = 0;
    if (g.dump_folder_set && g.trigger_set)
        if (FILE* f = std::fopen(g.trigger, "rb")) {
            std::fclose(f);
            g.dump_active = 1;
        }
}

int gpu_frame_diag_end(uint32_t frame, const GpuStageTimes& us)
{
    if (gpu_frame_hash_on())
        gpu_frame_hash_end(frame);
    if (gpu_d3d.sw.stats) {
        const DWORD now = GetTickCount();
        if (now - gpu_frame_diag.last_stats_ms >= 2000) {
            gpu_stats_line(frame, us);
            gpu_frame_diag.last_stats_ms = now;
            return 1;
        }
    }
    return 0;
}

void gpu_frame_diag_reset(void)
{
    gpu_frame_diag = GpuFrameDiag{};
    gpu_fh = FrameHash{};
    gpu_fh.on = -1;
    delete gpu_dump_tables;
    gpu_dump_tables = nullptr;
}
