// The whole-texture decoder the back end uploads from (with a fast path for
// swizzled 32-bit and palette images), the texture-use table, the bitmap
// dumps and the raw stage-0 method record.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/core/mlog.h"
#include "runtime/core/switches.h"
#include "runtime/gpu/nv2a_draw_guest.h"
#include "runtime/gpu/nv2a_tex.h"
#include "runtime/gpu/nv2a_tex_cache.h"
#include "runtime/gpu/pgraph.h"

MLOG_MODULE("[DECV] ");
MLOG_MODULE_NAMED(mlog_texdump, "  [TEXDUMP] ");

enum : uint32_t {
    TEX_USE_ROWS = 64,
    TEX_PERIODIC_DUMPS = 40,
    TEX_SIDE_MAX = 4096,
    TEX_DUMP_PREFIX_MAX = 400
};

static TextureUseRow tex_use[TEX_USE_ROWS];
struct TexDecodeState {
    uint32_t use_count;
    uint32_t use_counter;
    uint32_t periodic_dumps;
    int dump_every = -1;
    int dec_verify = -1;
    uint32_t raw[64];
    uint8_t raw_written[64];
};
static TexDecodeState s_tex;

// Position inside a 4 x 4 swizzled tile of texel (c, r): the low index bits
// interleave x and y while both axes last.
static constexpr uint8_t TEX_TILE[16] = {0, 1, 4, 5, 2, 3, 6, 7, 8, 9, 12, 13, 10, 11, 14, 15};

static bool tex_pow2(uint32_t v) { return v && !(v & (v - 1)); }

// Swizzled images of at least 4 x 4 (powers of two): every 4 x 4 tile is 16
// consecutive texels, so each is read once in order and written as 4 rows.
static void tex_decode_tiles(const uint8_t* base, const uint8_t* pal, uint32_t code, uint32_t w, uint32_t h,
                             const uint32_t* column, uint32_t xm, uint32_t ym, uint32_t* out)
{
    const uint32_t force = code == 0x07 ? 0xFF000000u : 0u;
    for (uint32_t ty = 0; ty < h; ty += 4) {
        const uint32_t row = nv2a_swizzle_index(0, ty, xm, ym);
        for (uint32_t tx = 0; tx < w; tx += 4) {
            const uint32_t first = column[tx] | row;
            uint32_t* o = out + (size_t)ty * w + tx;
            if (code == 0x0B) {
                const uint8_t* src = base + first;
                for (uint32_t r = 0; r < 4; ++r)
                    for (uint32_t c = 0; c < 4; ++c)
                        std::memcpy(&o[(size_t)r * w + c], pal + 4u * src[TEX_TILE[r * 4 + c]], 4);
            } else {
                uint32_t src[16];
                std::memcpy(src, base + 4ull * first, sizeof src);
                for (uint32_t r = 0; r < 4; ++r)
                    for (uint32_t c = 0; c < 4; ++c)
                        o[(size_t)r * w + c] = src[TEX_TILE[r * 4 + c]] | force;
            }
        }
    }
}

// Fast path: swizzled A8R8G8B8 / X8R8G8B8 and 8-bit palette. Returns -1 when
// it does not apply, else the result.
static int tex_decode_fast(const GpuTextureDesc* t, uint32_t* out)
{
    const uint32_t code = t->format, w = t->width, h = t->height;
    if ((code != 0x06 && code != 0x07 && code != 0x0B) || !w || !h || w > TEX_SIDE_MAX || h > TEX_SIDE_MAX)
        return -1;
    if (code == 0x0B && !t->palette)
        return -1;
    TexThreadScratch* s = nv2a_tex_scratch();
    if (!s)
        return -1;
    uint32_t xm, ym;
    nv2a_swizzle_masks(w, h, &xm, &ym);
    uint32_t* column = s->columns;
    for (uint32_t x = 0; x < w; ++x)
        column[x] = nv2a_swizzle_index(x, 0, xm, ym);
    const uint32_t bpt = code == 0x0B ? 1 : 4;
    const uint64_t texels = (uint64_t)(column[w - 1] | nv2a_swizzle_index(0, h - 1, xm, ym)) + 1;
    const uint8_t* base = nv2a_draw_guest_span(t->address, texels * bpt, "texture");
    const uint8_t* pal = code == 0x0B ? nv2a_draw_guest_span(t->palette, 256 * 4, "texture palette") : nullptr;
    if (!base || (code == 0x0B && !pal))
        return 0;
    if (tex_pow2(w) && tex_pow2(h) && w >= 4 && h >= 4) {
        tex_decode_tiles(base, pal, code, w, h, column, xm, ym, out);
        return 1;
    }
    for (uint32_t y = 0; y < h; ++y) {
        const uint32_t row = nv2a_swizzle_index(0, y, xm, ym);
        uint32_t* o = out + (size_t)y * w;
        if (code == 0x0B) {
            for (uint32_t x = 0; x < w; ++x)
                std::memcpy(&o[x], pal + 4u * base[column[x] | row], 4);
        } else {
            const uint32_t force = code == 0x07 ? 0xFF000000u : 0u;
            for (uint32_t x = 0; x < w; ++x) {
                uint32_t v;
                std::memcpy(&v, base + 4ull * (column[x] | row), 4);
                o[x] = v | force;
            }
        }
    }
    return 1;
}

// DXT images block by block, each block decoded once (the texel fetch would
// give the same texels through its cache). -1 when it does not apply.
static int tex_decode_dxt(const GpuTextureDesc* t, uint32_t* out)
{
    const uint32_t code = t->format, w = t->width, h = t->height;
    if ((code != 0x0C && code != 0x0E && code != 0x0F) || !w || !h)
        return -1;
    const uint32_t bs = code == 0x0C ? 8 : 16, bw = (w + 3) / 4, bh = (h + 3) / 4;
    const uint8_t* base = nv2a_draw_guest_span(t->address, (uint64_t)bw * bh * bs, nullptr);
    if (!base)
        return -1; // the texel fetch finds the first block that is out of reach
    uint32_t texels[16];
    for (uint32_t by = 0; by < bh; ++by)
        for (uint32_t bx = 0; bx < bw; ++bx) {
            nv2a_dxt_block(base + (size_t)bs * ((size_t)by * bw + bx), code, texels);
            const uint32_t rows = h - 4 * by < 4 ? h - 4 * by : 4, cols = w - 4 * bx < 4 ? w - 4 * bx : 4;
            for (uint32_t r = 0; r < rows; ++r)
                std::memcpy(out + (size_t)(4 * by + r) * w + 4 * bx, texels + 4 * r, 4 * cols);
        }
    return 1;
}

static void tex_verify(const GpuTextureDesc* t, const uint32_t* out)
{
    size_t bad = 0;
    for (uint32_t y = 0; y < t->height; ++y)
        for (uint32_t x = 0; x < t->width; ++x) {
            uint32_t ref = 0;
            if (!nv2a_texel_fetch(0, 0, (int32_t)x, (int32_t)y, &ref))
                ref = 0;
            const uint32_t fast = out[(size_t)y * t->width + x];
            if (fast != ref && bad++ == 0)
                LOG_INFO("mismatch fmt=%02X %ux%u at (%u,%u) fast=%08X slow=%08X", t->format, t->width, t->height, x, y,
                         fast, ref);
        }
    if (bad)
        LOG_INFO("%zu bad texels", bad);
}

int nv2a_texture_decode(const GpuTextureDesc* texture, uint32_t* out)
{
    TextureStage& st = nv2a_pgraph()->stages[0];
    const TextureStage saved = st;
    st = TextureStage{texture->address,
                      texture->format,
                      0,
                      0,
                      1,
                      texture->width,
                      texture->height,
                      3,
                      3,
                      texture->pitch,
                      0,
                      texture->palette,
                      0,
                      1};
    nv2a_texture_extents_update();
    int result = tex_decode_fast(texture, out);
    if (result < 0)
        result = tex_decode_dxt(texture, out);
    if (result == 1) {
        if (s_tex.dec_verify < 0)
            s_tex.dec_verify = switch_flag(SW_DEC_VERIFY) ? 1 : 0;
        if (s_tex.dec_verify)
            tex_verify(texture, out);
    } else if (result < 0) {
        result = 1;
        for (uint32_t y = 0; y < texture->height && result; ++y)
            for (uint32_t x = 0; x < texture->width; ++x)
                if (!nv2a_texel_fetch(0, 0, (int32_t)x, (int32_t)y, &out[(size_t)y * texture->width + x])) {
                    result = 0;
                    break;
                }
    }
    st = saved;
    nv2a_texture_extents_update();
    return result;
}

void nv2a_texture_dump(uint32_t number)
{
    char prefix[TEX_DUMP_PREFIX_MAX];
    const TextureStage& t = nv2a_pgraph()->stages[0];
    if (!switch_text(SW_TEX_DUMP, prefix, sizeof prefix) || !t.width || !t.height || t.width > TEX_SIDE_MAX ||
        t.height > TEX_SIDE_MAX)
        return;
    char name[512];
    std::snprintf(name, sizeof name, "%s%02u_%08X_fmt%02X.bmp", prefix, number, t.address, t.format);
    FILE* f = std::fopen(name, "wb");
    if (!f)
        return;
    const uint32_t pad = t.width % 4, row = 3 * t.width + pad;
    const uint32_t size = t.height * row + 54;
    uint8_t hdr[54] = {'B', 'M'};
    auto put32 = [&](int at, uint32_t v) { std::memcpy(hdr + at, &v, 4); };
    put32(2, size);
    put32(10, 54);
    put32(14, 40);
    put32(18, t.width);
    put32(22, t.height);
    hdr[26] = 1;
    hdr[28] = 24;
    std::fwrite(hdr, 1, sizeof hdr, f);
    uint8_t* line = new uint8_t[row]();
    for (uint32_t y = t.height; y-- > 0;) {
        for (uint32_t x = 0; x < t.width; ++x) {
            uint32_t c;
            uint8_t px[3] = {128, 128, 128};
            if (nv2a_texel_fetch(0, 0, (int32_t)x, (int32_t)y, &c)) {
                const int32_t a = (int32_t)(c >> 24);
                for (int k = 0; k < 3; ++k) // blue, green, red over mid-grey
                    px[k] = (uint8_t)((((int32_t)((c >> (8 * k)) & 255) - 128) * a + 32640) / 255);
            }
            std::memcpy(line + 3 * x, px, 3);
        }
        std::fwrite(line, 1, row, f);
    }
    delete[] line;
    std::fclose(f);
    MLOG(mlog_texdump, MLOG_INFO, "%s (%ux%u fmt 0x%02X)", name, t.width, t.height, t.format);
    std::fflush(stderr);
}

void nv2a_texture_use_note(void)
{
    const TextureStage& t = nv2a_pgraph()->stages[0];
    if (!t.valid)
        return;
    for (uint32_t i = 0; i < s_tex.use_count; ++i) {
        TextureUseRow& r = tex_use[i];
        if (r.address != t.address || r.format != t.format)
            continue;
        ++r.uses;
        if (s_tex.dump_every < 0) {
            s_tex.dump_every = (int)switch_int(SW_TEX_DUMP_EVERY);
        }
        if (s_tex.dump_every > 0 && ++s_tex.use_counter % (uint32_t)s_tex.dump_every == 0 &&
            s_tex.periodic_dumps < TEX_PERIODIC_DUMPS)
            nv2a_texture_dump(1000 + s_tex.periodic_dumps++);
        return;
    }
    if (s_tex.use_count >= TEX_USE_ROWS)
        return;
    tex_use[s_tex.use_count] = TextureUseRow{t.address, t.format, t.width, t.height, 1};
    nv2a_texture_dump(s_tex.use_count++);
}

const TextureUseRow* nv2a_texture_use_rows(uint32_t* count)
{
    *count = s_tex.use_count;
    return tex_use;
}

void nv2a_texture0_method_note(uint32_t method, uint32_t parameter)
{
    const uint32_t i = ((method - 0x1B00) >> 2) & 63;
    s_tex.raw[i] = parameter;
    s_tex.raw_written[i] = 1;
    TextureStage& t = nv2a_pgraph()->stages[0];
    t.valid = t.address && t.width && t.height && (nv2a_texture_format_is_normalized(t.format) || t.pitch) ? 1 : 0;
}

const uint32_t* nv2a_texture0_raw(const uint8_t** written)
{
    *written = s_tex.raw_written;
    return s_tex.raw;
}

void nv2a_tex_reset_for_test(void)
{
    nv2a_texture_extents_reset();
    s_tex = TexDecodeState{};
}
