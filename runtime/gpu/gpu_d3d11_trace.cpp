// Traces of the back end's draw path, all off unless their switch is set:
// [GPUTA] clears and draws over a frame range (optionally each distinct line
// once), [GPUTR] every draw of every 150th frame, [GRAD] gradient batches,
// and [TEXTDRAW] with its [TEXPROBE] read-back of large palettised draws.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/core/mlog.h"
#include "runtime/core/switches.h"
#include "runtime/gpu/gpu_d3d11_internal.h"

MLOG_MODULE_NAMED(mlog_ta, "[GPUTA] ");
MLOG_MODULE_NAMED(mlog_tr, "[GPUTR] ");
MLOG_MODULE_NAMED(mlog_grad, "[GRAD] ");
MLOG_MODULE_NAMED(mlog_textdraw, "[TEXTDRAW] ");
MLOG_MODULE_NAMED(mlog_probe, "[TEXPROBE] ");

enum : uint32_t {
    TA_LINES = 3000,
    TA_KEYS = 512,
    PROBED_MAX = 8
};

struct GpuTraceState {
    int read;
    int all_on, unique, trace, grad;
    uint32_t first, last, lines;
    uint64_t keys[TA_KEYS];
    uint32_t nkeys;
    uint32_t textdraw_count, textdraw_from, textdraw_off, textdraw_done;
    ID3D11ShaderResourceView* probed[PROBED_MAX];
    uint32_t nprobed;
};
static GpuTraceState gpu_tr;

void gpu_trace_read_switches(void)
{
    GpuTraceState& t = gpu_tr;
    t = GpuTraceState{};
    t.read = 1;
    t.trace = switch_flag(SW_GPU_TRACE);
    char v[64];
    if (switch_text(SW_GPU_TRACEALL, v, sizeof v)) {
        t.all_on = 1;
        t.unique = v[0] == 's';
        unsigned a, b;
        if (std::sscanf(v, "%u-%u", &a, &b) == 2) {
            t.first = a;
            t.last = b;
        } else {
            t.first = 0;
            t.last = 0xFFFFFFFFu;
        }
    }
}

static void gpu_trace_first_use(void)
{
    GpuTraceState& t = gpu_tr;
    if (t.read == 2)
        return;
    if (!t.read)
        gpu_trace_read_switches();
    t.read = 2;
    t.grad = switch_flag(SW_GPU_GRAD);
    t.textdraw_count = (uint32_t)switch_int(SW_GPU_TEXTDRAW);
    t.textdraw_from = (uint32_t)switch_int(SW_GPU_TEXTDRAW_FROM);
    char v[32];
    if (switch_text(SW_GPU_TEXTDRAW_OFF, v, sizeof v))
        t.textdraw_off = (uint32_t)std::strtoul(v, nullptr, 16);
}

int gpu_trace_once(uint64_t key)
{
    GpuTraceState& t = gpu_tr;
    if (!t.unique)
        return 1;
    for (uint32_t i = 0; i < t.nkeys; ++i)
        if (t.keys[i] == key)
            return 0;
    if (t.nkeys >= TA_KEYS)
        return 0; // the set is full: no new distinct lines
    t.keys[t.nkeys++] = key;
    return 1;
}

static bool gpu_traceall_line(uint64_t key)
{
    GpuTraceState& t = gpu_tr;
    const uint32_t f = gpu_d3d.frame;
    if (!t.all_on || f < t.first || f > t.last || t.lines >= TA_LINES || !gpu_trace_once(key))
        return false;
    ++t.lines;
    return true;
}

void gpu_trace_clear(const GpuTarget* target, uint32_t flags, uint32_t argb, uint32_t zst)
{
    gpu_trace_first_use();
    const uint64_t key = argb ^ ((uint64_t)(target->address ^ (flags << 24) ^ 0xC1EA00u) << 8);
    if (gpu_traceall_line(key))
        MLOG(mlog_ta, MLOG_INFO, "f%u CLEAR va=%08X %ux%u flags=%X argb=%08X zst=%08X", gpu_d3d.frame, target->address,
             target->width, target->height, flags, argb, zst);
}

static void gpu_vertex_line(const MlogModule& m, uint32_t i, const GpuVertex& v, bool precise)
{
    if (precise)
        MLOG(m, MLOG_INFO, "   v%u (%.2f,%.2f,z%.0f,rhw%g) c=%08X uv=(%.3f,%.3f)", i, v.x, v.y, v.z, v.rhw, v.colour,
             v.u, v.v);
    else
        MLOG(m, MLOG_INFO, "   v%u (%.1f,%.1f,z%.0f,rhw%g) c=%08X uv=(%.1f,%.1f)", i, v.x, v.y, v.z, v.rhw, v.colour,
             v.u, v.v);
}

void gpu_trace_draw(const GpuTarget* target, const GpuDrawBatch* b)
{
    gpu_trace_first_use();
    GpuTraceState& t = gpu_tr;
    const GpuRenderState* s = b->state;
    const GpuTextureDesc* tx = b->texture;
    const GpuVertex& v0 = b->vertices[0];
    const uint32_t f = gpu_d3d.frame;
    if (t.grad && !tx && b->count == 12 && f % 10 == 0) {
        const GpuVertex *a = &b->vertices[0], *c = &b->vertices[2], *e = &b->vertices[8];
        MLOG(mlog_grad, MLOG_INFO, "f%u y0=%.1f c0=%08X y2=%.1f c2=%08X y8=%.1f c8=%08X z=%.0f rhw=%g bl=%u %X/%X", f,
             a->y, a->colour, c->y, c->colour, e->y, e->colour, a->z, a->rhw, s->blend_enable, s->blend_src,
             s->blend_dst);
    }
    if (t.trace && f % 150 == 60) {
        MLOG(mlog_tr, MLOG_INFO,
             "f%u va=%08X n=%u tex=%s %ux%u fmt=%02X off=%08X pitch=%u lv=%u | v0 (%.1f,%.1f,z%.0f,rhw%g) c=%08X "
             "uv=(%.1f,%.1f) | bl=%u %X/%X/%X dt=%u/%X/%u at=%u/%X/%u cm=%08X cull=%u/%X/%X zeta=%08X st=%u",
             f, target->address, b->count, tx ? "Y" : "n", tx ? tx->width : 0, tx ? tx->height : 0, tx ? tx->format : 0,
             tx ? tx->address : 0, tx ? tx->pitch : 0, tx ? tx->mip_levels : 0, v0.x, v0.y, v0.z, v0.rhw, v0.colour,
             v0.u, v0.v, s->blend_enable, s->blend_src, s->blend_dst, s->blend_equation, s->depth_test_enable,
             s->depth_func, s->depth_mask, s->alpha_test_enable, s->alpha_func, s->alpha_ref, s->colour_mask,
             s->cull_enable, s->cull_face, s->front_face, s->zeta_address, s->stencil_enable);
    }
    if (t.all_on) {
        uint64_t key = 0xCBF29CE484222325ull;
        const uint32_t parts[] = {
            tx ? tx->format : 0xFFu, tx ? tx->width : 0,   b->count,       s->blend_enable, s->blend_src, s->blend_dst,
            s->depth_test_enable,    s->alpha_test_enable, s->colour_mask, target->address, v0.colour};
        for (uint32_t p : parts)
            key = (key ^ p) * 0x100000001B3ull;
        if (gpu_traceall_line(key)) {
            MLOG(mlog_ta, MLOG_INFO,
                 "f%u DRAW va=%08X %ux%u n=%u tex=%s fmt=%02X %ux%u bl=%u %X/%X/%X dt=%u/%X/%u at=%u/%X/%u cm=%08X", f,
                 target->address, target->width, target->height, b->count, tx ? "Y" : "n", tx ? tx->format : 0,
                 tx ? tx->width : 0, tx ? tx->height : 0, s->blend_enable, s->blend_src, s->blend_dst,
                 s->blend_equation, s->depth_test_enable, s->depth_func, s->depth_mask, s->alpha_test_enable,
                 s->alpha_func, s->alpha_ref, s->colour_mask);
            const uint32_t n = b->count == 12 ? 12 : b->count < 6 ? b->count : 6;
            for (uint32_t i = 0; i < n; ++i)
                gpu_vertex_line(mlog_ta, i, b->vertices[i], false);
        }
    }
}

int gpu_trace_textdraw(const GpuTarget* target, const GpuDrawBatch* b, const GpuTextDrawInfo& info)
{
    gpu_trace_first_use();
    GpuTraceState& t = gpu_tr;
    const GpuTextureDesc* tx = b->texture;
    if (t.textdraw_done >= t.textdraw_count || !tx || tx->format != 0x0B || tx->width != 512 ||
        (t.textdraw_off && tx->address != t.textdraw_off) || gpu_d3d.frame < t.textdraw_from)
        return 0;
    ++t.textdraw_done;
    const GpuRenderState* s = b->state;
    MLOG(mlog_textdraw, MLOG_INFO,
         "#%u f%u n=%u rt=%08X %ux%u tex off=%08X %ux%u pal=%08X filt=%08X au=%u av=%u use_mask=%u textured=%u "
         "white_srv=%d cb.pad=%u aref=%g afunc=%X | bl=%u %X/%X/%X at=%u/%X/%u dt=%u cm=%08X",
         t.textdraw_done, gpu_d3d.frame, b->count, target->address, target->width, target->height, tx->address,
         tx->width, tx->height, tx->palette, tx->filter, tx->address_u, tx->address_v, tx->use_mask, info.textured,
         info.white ? 1 : 0, info.pad, (double)info.aref, info.afunc, s->blend_enable, s->blend_src, s->blend_dst,
         s->blend_equation, s->alpha_test_enable, s->alpha_func, s->alpha_ref, s->depth_test_enable, s->colour_mask);
    const uint32_t n = b->count < 12 ? b->count : 12;
    for (uint32_t i = 0; i < n; ++i)
        gpu_vertex_line(mlog_textdraw, i, b->vertices[i], true);
    return 1;
}

// Reads a texture back through a staging copy of its first level.
static bool gpu_probe_read(ID3D11Texture2D* src, std::vector<uint32_t>* px, uint32_t* w, uint32_t* h)
{
    D3D11_TEXTURE2D_DESC d;
    src->GetDesc(&d);
    d.MipLevels = d.ArraySize = 1;
    d.Usage = D3D11_USAGE_STAGING;
    d.BindFlags = 0;
    d.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    d.MiscFlags = 0;
    ID3D11Texture2D* st = nullptr;
    if (d.Format != DXGI_FORMAT_B8G8R8A8_UNORM || FAILED(gpu_d3d.dev->CreateTexture2D(&d, nullptr, &st)))
        return false;
    gpu_d3d.ctx->CopySubresourceRegion(st, 0, 0, 0, 0, src, 0, nullptr);
    D3D11_MAPPED_SUBRESOURCE m;
    const bool ok = SUCCEEDED(gpu_d3d.ctx->Map(st, 0, D3D11_MAP_READ, 0, &m));
    if (ok) {
        px->resize((size_t)d.Width * d.Height);
        for (uint32_t y = 0; y < d.Height; ++y)
            std::memcpy(px->data() + (size_t)y * d.Width, (const uint8_t*)m.pData + (size_t)y * m.RowPitch,
                        d.Width * 4);
        gpu_d3d.ctx->Unmap(st, 0);
        *w = d.Width;
        *h = d.Height;
    }
    st->Release();
    return ok;
}

void gpu_texture_probe(RenderTargetRecord* r, ID3D11ShaderResourceView* view, const GpuDrawBatch* b)
{
    GpuTraceState& t = gpu_tr;
    std::vector<uint32_t> px;
    uint32_t w = 0, h = 0;
    bool seen = false;
    for (uint32_t i = 0; i < t.nprobed; ++i)
        seen = seen || t.probed[i] == view;
    if (view != gpu_d3d.white && !seen && t.nprobed < PROBED_MAX) {
        t.probed[t.nprobed++] = view;
        ID3D11Resource* res = nullptr;
        view->GetResource(&res);
        ID3D11Texture2D* tex = nullptr;
        if (res && SUCCEEDED(res->QueryInterface(__uuidof(ID3D11Texture2D), (void**)&tex)) &&
            gpu_probe_read(tex, &px, &w, &h) && !px.empty()) {
            uint32_t zero = 0, white = 0;
            for (uint32_t p : px) {
                zero += p < 0x01000000u;
                white += p == 0xFFFFFFFFu;
            }
            const uint32_t all = (uint32_t)px.size();
            MLOG(mlog_probe, MLOG_INFO, "gpu texture copy %ux%u fmt=%u: alpha0=%u%% white=%u%% shaded=%u%%", w, h,
                 (unsigned)DXGI_FORMAT_B8G8R8A8_UNORM, zero * 100 / all, white * 100 / all,
                 (all - zero - white) * 100 / all);
        }
        if (tex)
            tex->Release();
        if (res)
            res->Release();
    }
    // The drawn rectangle in the render target at guest size.
    float x0 = b->vertices[0].x, x1 = x0, y0 = b->vertices[0].y, y1 = y0;
    for (uint32_t i = 1; i < b->count && i < 6; ++i) {
        const GpuVertex& v = b->vertices[i];
        x0 = v.x < x0 ? v.x : x0, x1 = v.x > x1 ? v.x : x1;
        y0 = v.y < y0 ? v.y : y0, y1 = v.y > y1 ? v.y : y1;
    }
    ID3D11Texture2D* src = r->tex;
    if (gpu_d3d.scale > 1) {
        gpu_blit_fullscreen(r->srv, r->down_rtv, r->width, r->height, r->width * gpu_d3d.scale,
                            r->height * gpu_d3d.scale);
        src = r->down;
    }
    if (!r->staging[0] || !src)
        return;
    gpu_d3d.ctx->CopyResource(r->staging[0], src);
    if (!gpu_probe_read(r->staging[0], &px, &w, &h))
        return;
    const int bx0 = x0 < 0 ? 0 : (int)x0, by0 = y0 < 0 ? 0 : (int)y0;
    const int bx1 = x1 < 0 ? 0 : (int)x1, by1 = y1 < 0 ? 0 : (int)y1;
    uint32_t count = 0, white = 0, zero = 0, first[4] = {};
    for (int y = by0; y < by1 && y < (int)h; ++y)
        for (int x = bx0; x < bx1 && x < (int)w; ++x) {
            const uint32_t p = px[(size_t)y * w + x];
            if (count < 4)
                first[count] = p;
            ++count;
            white += (p & 0xFFFFFF) == 0xFFFFFF;
            zero += p == 0;
        }
    MLOG(mlog_probe, MLOG_INFO,
         "rendered rect (%d,%d)-(%d,%d): %u px, white=%u (%u%%) zero=%u first=%08X %08X %08X %08X", bx0, by0, bx1, by1,
         count, white, count ? white * 100 / count : 0, zero, first[0], first[1], first[2], first[3]);
}

void gpu_trace_reset(void) { gpu_tr = GpuTraceState{}; }
