// The texture cache: guest textures as Direct3D 11 views, keyed by their
// description and validated by a hash of their guest bytes (in full at the
// first use of a frame, by a sampled hash after that). Surfaces the title
// rendered into are handed out as the render target's own view.
#include <cstring>
#include <new>

#include "runtime/core/mlog.h"
#include "runtime/core/switches.h"
#include "runtime/gpu/gpu_d3d11_internal.h"
#include "runtime/gpu/gpu_texpack_d3d11.h"
#include "runtime/gpu/nv2a_draw_guest.h"
#include "runtime/gpu/nv2a_raster.h"
#include "runtime/gpu/nv2a_tex.h"

MLOG_MODULE("[GPUBE] ");
MLOG_MODULE_NAMED(mlog_gputr, "[GPUTR] ");
MLOG_MODULE_NAMED(mlog_texv, "[TEXV] ");
MLOG_MODULE_NAMED(mlog_texlog, "[TEXLOG] ");

enum : uint32_t {
    GPU_TEX_ENTRIES = 768,
    GPU_TEX_SLOTS = 256,
    GPU_TEX_MAX_SIDE = 4096
};

struct TextureCacheEntry {
    uint32_t offset, width, height, format, pitch;
    uint64_t hash; // combined: data XOR 31 x palette
    uint32_t last_use;
    uint64_t data_hash, fast_hash;
    uint32_t validated; // frame + 1 of the last full hash; 0 none
    uint32_t changes;
    uint32_t replaced; // 1: the texture came from the texture pack
    ID3D11Texture2D* tex;
    ID3D11ShaderResourceView* view;
};

static TextureCacheEntry gpu_tex[GPU_TEX_ENTRIES];
static uint16_t gpu_tex_slot[GPU_TEX_SLOTS];
static int gpu_tex_fast = -1, gpu_tex_nocache, gpu_tex_verify;
static uint32_t gpu_tex_stale_lines, gpu_texlog_lines;
static int gpu_texlog = -1;
static uint32_t gpu_tex_bad_lines;
GpuTextureCounters gpu_tex_counters;

static uint64_t gpu_tex_us(void)
{
    static LARGE_INTEGER freq;
    if (!freq.QuadPart)
        QueryPerformanceFrequency(&freq);
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    return (uint64_t)c.QuadPart * 1000000ull / (uint64_t)freq.QuadPart;
}

static const uint64_t GPU_K = 0x9E3779B97F4A7C15ull;
static uint64_t gpu_rotl(uint64_t v, int n) { return v << n | v >> (64 - n); }
static uint64_t gpu_mix(uint64_t l, uint64_t q)
{
    l = (l ^ q) * GPU_K;
    return l ^ (l >> 29);
}

uint64_t gpu_content_hash(const uint8_t* p, uint32_t len)
{
    uint64_t l[4] = {0x243F6A8885A308D3ull, 0x13198A2E03707344ull, 0xA4093822299F31D0ull, 0x082EFA98EC4E6C89ull};
    uint32_t i = 0;
    for (; i + 32 <= len; i += 32) {
        for (int k = 0; k < 4; ++k) {
            uint64_t q;
            std::memcpy(&q, p + i + k * 8, 8);
            l[k] = gpu_mix(l[k], q);
        }
    }
    for (; i < len; ++i)
        l[0] = gpu_mix(l[0], p[i]);
    uint64_t t = (l[0] ^ gpu_rotl(l[1], 17)) * GPU_K;
    t = (gpu_rotl(l[2], 31) ^ t) * GPU_K;
    t = (gpu_rotl(l[3], 7) ^ t) * GPU_K;
    return t ^ (t >> 32);
}

uint64_t gpu_fast_hash(const uint8_t* p, uint32_t len)
{
    if (len <= 32768)
        return gpu_content_hash(p, len);
    const uint32_t n = len / 8, k = len / 1024;
    const uint32_t samples = k < 64 ? 64 : k > 512 ? 512 : k;
    const uint32_t stride = n / samples;
    uint64_t h = 0x452821E638D01377ull, w;
    for (uint32_t i = 0; i < samples; ++i) {
        std::memcpy(&w, p + (size_t)i * stride * 8, 8);
        h = gpu_mix(h, w);
    }
    std::memcpy(&w, p + (size_t)(n - 1) * 8, 8);
    return gpu_mix(h, w);
}

// The bytes the decoder reads for level 0: whole 4 x 4 blocks for the
// compressed formats, pitch x rows for the linear ones, w x h texels for the
// swizzled ones. Every byte that reaches a texel is inside the checked range,
// so any change to it re-uploads the texture.
uint64_t gpu_texture_byte_size(const GpuTextureDesc* t)
{
    const uint64_t w = t->width, h = t->height;
    const uint64_t blocks = ((w + 3) / 4) * ((h + 3) / 4);
    switch (t->format) {
    case 0x0C:
        return blocks * 8;
    case 0x0E:
    case 0x0F:
        return blocks * 16;
    default:
        break;
    }
    uint64_t bpp;
    switch (t->format) {
    case 0x00:
    case 0x01:
    case 0x0B:
    case 0x19:
        bpp = 1;
        break;
    case 0x02:
    case 0x03:
    case 0x04:
    case 0x05:
    case 0x10:
    case 0x11:
    case 0x1A:
    case 0x1B:
        bpp = 2;
        break;
    default:
        bpp = 4;
        break;
    }
    if (!nv2a_texture_format_is_swizzled(t->format)) {
        const uint64_t row = t->pitch > w * bpp ? t->pitch : w * bpp;
        return row * h;
    }
    return w * h * bpp;
}

static const uint8_t* gpu_texture_bytes(const GpuTextureDesc* t, uint64_t* len)
{
    *len = gpu_texture_byte_size(t);
    return nv2a_draw_guest_span(t->address, *len, nullptr);
}

int gpu_texture_valid(const GpuTextureDesc* t)
{
    uint64_t len;
    bool ok = t->width >= 1 && t->width <= GPU_TEX_MAX_SIDE && t->height >= 1 && t->height <= GPU_TEX_MAX_SIDE &&
              gpu_texture_bytes(t, &len);
    if (ok && t->format == 0x0B && t->palette)
        ok = nv2a_draw_guest_span(t->palette, 1024, nullptr) != nullptr;
    if (!ok && gpu_tex_bad_lines < 20) {
        ++gpu_tex_bad_lines;
        LOG_WARN("bad texture skipped: offset %08X palette %08X %ux%u fmt %02X", t->address, t->palette, t->width,
                 t->height, t->format);
    }
    return ok;
}

static uint64_t gpu_combined_hash(const GpuTextureDesc* t, uint64_t data_hash)
{
    if (t->format == 0x0B && t->palette)
        return data_hash ^ 31ull * gpu_content_hash(nv2a_draw_guest_span(t->palette, 1024, nullptr), 1024);
    return data_hash;
}

static bool gpu_key_is(const TextureCacheEntry& e, const GpuTextureDesc* t)
{
    return e.offset == t->address && e.width == t->width && e.height == t->height && e.format == t->format &&
           e.pitch == t->pitch;
}

static void gpu_entry_drop(TextureCacheEntry& e)
{
    deferred_release(e.view);
    deferred_release(e.tex);
    e.view = nullptr;
    e.tex = nullptr;
}

static RenderTargetRecord* gpu_texture_render_target(const GpuTextureDesc* t)
{
    for (auto& r : gpu_d3d.rt)
        if (r.tex && r.srv && r.offset == t->address && r.width == t->width && r.height == t->height)
            return &r;
    return nullptr;
}

// One line per upload (the first 400) with RECOMP_GPU_TEXLOG: the key, the
// palette's make-up and how much of the decoded texture is clear or white.
static void gpu_texlog_line(const GpuTextureDesc* t, uint64_t hash, const uint32_t* px)
{
    if (gpu_texlog < 0)
        gpu_texlog = switch_flag(SW_GPU_TEXLOG);
    if (!gpu_texlog || gpu_texlog_lines >= 400)
        return;
    ++gpu_texlog_lines;
    MlogLine line = {};
    mlog_line_add(&line, "f%u new tex off=%08X %ux%u fmt=%02X pitch=%u pal=%08X hash=%016llX", gpu_d3d.frame,
                  t->address, t->width, t->height, t->format, t->pitch, t->palette, (unsigned long long)hash);
    if (t->format == 0x0B && t->palette) {
        const uint8_t* pal = nv2a_draw_guest_span(t->palette, 1024, nullptr);
        uint32_t e[256];
        std::memcpy(e, pal, 1024);
        uint32_t alpha0 = 0, white = 0;
        for (uint32_t v : e) {
            alpha0 += v < 0x01000000u;
            white += v == 0xFFFFFFFFu;
        }
        mlog_line_add(&line, " pal: alpha0=%u white=%u e0=%08X e1=%08X e255=%08X palhash=%016llX", alpha0, white, e[0],
                      e[1], e[255], (unsigned long long)gpu_content_hash(pal, 1024));
    }
    const uint64_t n = (uint64_t)t->width * t->height;
    uint64_t alpha0 = 0, white = 0;
    for (uint64_t i = 0; i < n; ++i) {
        alpha0 += px[i] < 0x01000000u;
        white += px[i] == 0xFFFFFFFFu;
    }
    mlog_line_add(&line, " decoded: alpha0=%u%% white=%u%%", (unsigned)(alpha0 * 100 / n), (unsigned)(white * 100 / n));
    MLOG(mlog_texlog, MLOG_INFO, "%s", line.text);
}

// The entry's view over its new texture (the pack may ask for its mipmaps
// to be generated), and the key and hashes that validate it from now on.
static ID3D11ShaderResourceView* gpu_texture_view_make(TextureCacheEntry* e, const GpuTextureDesc* t, uint64_t hash,
                                                       uint64_t data_hash, const uint8_t* bytes, uint64_t len,
                                                       int gen_mips, uint64_t t2)
{
    GpuD3D& d = gpu_d3d;
    if (FAILED(d.dev->CreateShaderResourceView(e->tex, nullptr, &e->view))) {
        e->tex->Release();
        e->tex = nullptr;
        e->view = nullptr;
        return d.white;
    }
    if (gen_mips)
        d.ctx->GenerateMips(e->view);
    if (d.flush_tex)
        d.ctx->Flush();
    e->offset = t->address;
    e->width = t->width;
    e->height = t->height;
    e->format = t->format;
    e->pitch = t->pitch;
    e->hash = hash;
    e->last_use = d.frame;
    e->data_hash = data_hash;
    e->fast_hash = gpu_fast_hash(bytes, (uint32_t)len);
    e->validated = d.frame + 1;
    ++gpu_tex_counters.uploads;
    gpu_tex_counters.create_us += (uint32_t)(gpu_tex_us() - t2);
    return e->view;
}

ID3D11ShaderResourceView* gpu_texture_upload(const GpuTextureDesc* t)
{
    GpuD3D& d = gpu_d3d;
    if (!gpu_texture_valid(t))
        return d.white;
    if (RenderTargetRecord* r = gpu_texture_render_target(t)) {
        ++gpu_tex_counters.rt_samples;
        r->sampled_stamp = d.frame + 1;
        return r->srv;
    }
    uint64_t len;
    const uint8_t* bytes = gpu_texture_bytes(t, &len);
    const uint64_t t0 = gpu_tex_us();
    const uint64_t data_hash = gpu_content_hash(bytes, (uint32_t)len);
    const uint64_t hash = gpu_combined_hash(t, data_hash);
    ++gpu_tex_counters.full_hashes;
    gpu_tex_counters.hash_us += (uint32_t)(gpu_tex_us() - t0);
    TextureCacheEntry *e = nullptr, *free_entry = nullptr, *oldest = nullptr;
    for (auto& c : gpu_tex) {
        if (!c.view) {
            if (!free_entry)
                free_entry = &c;
            continue;
        }
        if (gpu_key_is(c, t)) {
            e = &c;
            break;
        }
        if (!oldest || c.last_use < oldest->last_use)
            oldest = &c;
    }
    if (e) {
        e->last_use = d.frame;
        if (!gpu_tex_nocache && e->hash == hash) {
            e->data_hash = data_hash;
            e->fast_hash = gpu_fast_hash(bytes, (uint32_t)len);
            e->validated = d.frame + 1;
            return e->view;
        }
        ++e->changes;
        gpu_entry_drop(*e);
    } else {
        e = free_entry ? free_entry : oldest;
        if (!e)
            return d.white;
        gpu_entry_drop(*e);
        e->changes = 0;
    }
    uint32_t* px = new (std::nothrow) uint32_t[(size_t)t->width * t->height];
    if (!px)
        return d.white;
    const uint64_t t1 = gpu_tex_us();
    const int decoded = nv2a_texture_decode(t, px);
    gpu_tex_counters.decode_us += (uint32_t)(gpu_tex_us() - t1);
    if (!decoded) {
        MLOG(mlog_gputr, MLOG_WARN, "decode FAILED fmt=%02X %ux%u", t->format, t->width, t->height);
        delete[] px;
        return d.white;
    }
    int gen_mips = 0;
    const uint64_t t2 = gpu_tex_us();
    e->tex = gpu_texture_pack_offer(px, t->width, t->height, e->changes, &gen_mips);
    e->replaced = e->tex != nullptr;
    if (e->replaced) {
        delete[] px;
        return gpu_texture_view_make(e, t, hash, data_hash, bytes, len, gen_mips, t2);
    }
    if (d.flush_tex)
        d.ctx->Flush();
    D3D11_TEXTURE2D_DESC td = {t->width,
                               t->height,
                               1,
                               1,
                               DXGI_FORMAT_B8G8R8A8_UNORM,
                               {1, 0},
                               D3D11_USAGE_IMMUTABLE,
                               D3D11_BIND_SHADER_RESOURCE,
                               0,
                               0};
    const D3D11_SUBRESOURCE_DATA init = {px, t->width * 4, 0};
    const HRESULT hr = d.dev->CreateTexture2D(&td, &init, &e->tex);
    if (SUCCEEDED(hr))
        gpu_texlog_line(t, hash, px);
    delete[] px;
    if (FAILED(hr)) {
        LOG_ERROR("CreateTexture2D failed %ux%u fmt=%02X", t->width, t->height, t->format);
        e->tex = nullptr;
        return d.white;
    }
    return gpu_texture_view_make(e, t, hash, data_hash, bytes, len, 0, t2);
}

static uint32_t gpu_texture_slot(const GpuTextureDesc* t)
{
    const uint32_t h = ((t->address >> 4) * 31153u) ^ (t->height * 9973u) ^ (t->width * (uint32_t)-25033);
    return ((h >> 8) & 0xFF) ^ ((t->format >> 8) & 0xFF);
}

ID3D11ShaderResourceView* gpu_texture_cache_lookup(const GpuTextureDesc* t)
{
    GpuD3D& d = gpu_d3d;
    if (!gpu_texture_valid(t))
        return d.white;
    if (gpu_tex_fast < 0) {
        gpu_tex_fast = switch_flag(SW_GPU_TEXHASH);
        gpu_tex_nocache = switch_flag(SW_GPU_NOTEXCACHE);
        gpu_tex_verify = switch_flag(SW_GPU_TEXHASH_VERIFY);
    }
    if (gpu_frame_diag.dump_active)
        gpu_texture_dump(t);
    if (!gpu_tex_fast || gpu_texture_render_target(t))
        return gpu_texture_upload(t);
    const uint32_t slot = gpu_texture_slot(t);
    TextureCacheEntry* e = &gpu_tex[gpu_tex_slot[slot]];
    if (!e->view || !gpu_key_is(*e, t)) {
        e = nullptr;
        for (uint32_t i = 0; i < GPU_TEX_ENTRIES; ++i)
            if (gpu_tex[i].view && gpu_key_is(gpu_tex[i], t)) {
                e = &gpu_tex[i];
                gpu_tex_slot[slot] = (uint16_t)i;
                break;
            }
    }
    if (!e) {
        ID3D11ShaderResourceView* v = gpu_texture_upload(t);
        for (uint32_t i = 0; i < GPU_TEX_ENTRIES; ++i)
            if (v && gpu_tex[i].view == v) {
                gpu_tex_slot[slot] = (uint16_t)i;
                break;
            }
        return v;
    }
    if (e->validated != d.frame + 1)
        return gpu_texture_upload(t);
    uint64_t len;
    const uint8_t* bytes = gpu_texture_bytes(t, &len);
    if (gpu_combined_hash(t, e->data_hash) != e->hash || gpu_fast_hash(bytes, (uint32_t)len) != e->fast_hash) {
        e->validated = 0;
        return gpu_texture_upload(t);
    }
    if (gpu_tex_verify && gpu_combined_hash(t, gpu_content_hash(bytes, (uint32_t)len)) != e->hash) {
        ++gpu_tex_counters.stale;
        if (gpu_tex_stale_lines < 40) {
            ++gpu_tex_stale_lines;
            MLOG(mlog_texv, MLOG_WARN, "stale f%u off=%08X %ux%u fmt=%02X", d.frame, t->address, t->width, t->height,
                 t->format);
        }
        e->validated = 0;
        return gpu_texture_upload(t);
    }
    ++gpu_tex_counters.fast_hits;
    e->last_use = d.frame;
    if (gpu_tex_nocache)
        return gpu_texture_upload(t);
    return e->view;
}

void gpu_texture_cache_empty(void)
{
    for (auto& e : gpu_tex) {
        gpu_entry_drop(e);
        e.last_use = 0;
    }
}

void gpu_texture_cache_reset(void)
{
    for (auto& e : gpu_tex) {
        if (e.view)
            e.view->Release();
        if (e.tex)
            e.tex->Release();
        e = TextureCacheEntry{};
    }
    std::memset(gpu_tex_slot, 0, sizeof gpu_tex_slot);
    gpu_tex_fast = -1;
    gpu_tex_nocache = 0;
    gpu_tex_bad_lines = 0;
    gpu_tex_stale_lines = 0;
    gpu_texlog_lines = 0;
    gpu_texlog = -1;
    gpu_tex_verify = 0;
    gpu_tex_counters = GpuTextureCounters{};
}

int gpu_texture_view_replaced(ID3D11ShaderResourceView* view)
{
    for (const auto& e : gpu_tex)
        if (e.view && e.view == view)
            return (int)e.replaced;
    return 0;
}

int gpu_texture_cache_entry(const GpuTextureDesc* t, uint32_t* changes)
{
    for (uint32_t i = 0; i < GPU_TEX_ENTRIES; ++i)
        if (gpu_tex[i].view && gpu_key_is(gpu_tex[i], t)) {
            if (changes)
                *changes = gpu_tex[i].changes;
            return (int)i;
        }
    return -1;
}
