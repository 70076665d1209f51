// The texture pack's keys, file-name rule, index and DDS layout: plain data,
// so the rules can be checked without files or a device.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "runtime/gpu/gpu_texpack.h"

static const uint64_t PACK_K = 0x9E3779B97F4A7C15ull;

static uint64_t pack_fold(uint64_t x)
{
    const uint64_t y = (x ^ (x >> 29)) * PACK_K;
    return y ^ (y >> 32);
}

void gpu_texture_pack_keys(const uint32_t* texels, uint32_t w, uint32_t h, uint64_t* key1, uint64_t* key2)
{
    const uint64_t s = (uint64_t)w << 32 | h;
    uint64_t c = s, a = s;
    const uint64_t n = (uint64_t)w * h;
    // m_i = K (2i + 1): start at K and step by 2K.
    uint64_t m = PACK_K;
    for (uint64_t i = 0; i < n; ++i, m += 2 * PACK_K) {
        c += (uint64_t)(texels[i] & 0x00FFFFFFu) * m;
        a += (uint64_t)(texels[i] >> 27) * m;
    }
    *key1 = pack_fold(c);
    *key2 = pack_fold(a);
}

static int pack_hex(wchar_t c)
{
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    if (c >= L'a' && c <= L'f')
        return c - L'a' + 10;
    if (c >= L'A' && c <= L'F')
        return c - L'A' + 10;
    return -1;
}

static int pack_ends_with(const wchar_t* s, const wchar_t* tail)
{
    const size_t n = std::wcslen(s), t = std::wcslen(tail);
    if (n < t)
        return 0;
    for (size_t i = 0; i < t; ++i) {
        wchar_t c = s[n - t + i];
        if (c >= L'A' && c <= L'Z')
            c = (wchar_t)(c - L'A' + L'a');
        if (c != tail[i])
            return 0;
    }
    return 1;
}

int gpu_texture_pack_is_dds(const wchar_t* path) { return pack_ends_with(path, L".dds"); }

int gpu_texture_pack_name(const wchar_t* name, uint64_t* key1, uint64_t* key2)
{
    // key1 (16 digits), '_', key2 (16 digits), at least two more characters
    // of which the first is no digit, and the extension: 39 or more.
    if (std::wcslen(name) < 39 || name[16] != L'_' || pack_hex(name[33]) >= 0)
        return 0;
    if (!gpu_texture_pack_is_dds(name) && !pack_ends_with(name, L".png"))
        return 0;
    uint64_t k[2] = {0, 0};
    for (int g = 0; g < 2; ++g) {
        for (int i = 0; i < 16; ++i) {
            const int v = pack_hex(name[g * 17 + i]);
            if (v < 0)
                return 0;
            k[g] = k[g] << 4 | (uint64_t)v;
        }
    }
    *key1 = k[0];
    *key2 = k[1];
    return 1;
}

int gpu_texture_pack_index_add(TexturePackIndex* x, uint64_t key1, uint64_t key2, const wchar_t* path)
{
    if (std::wcslen(path) >= GPU_PACK_PATH_CHARS)
        return 0;
    if (x->count == x->capacity) {
        const uint32_t cap = x->capacity ? x->capacity * 2 : 1024;
        if (cap <= x->capacity)
            return 0;
        void* grown = std::realloc(x->entries, (size_t)cap * sizeof(TexturePackEntry));
        if (!grown)
            return 0;
        x->entries = (TexturePackEntry*)grown;
        x->capacity = cap;
    }
    TexturePackEntry& e = x->entries[x->count++];
    e.key1 = key1;
    e.key2 = key2;
    std::wcscpy(e.path, path);
    return 1;
}

void gpu_texture_pack_index_finish(TexturePackIndex* x)
{
    if (!x->count)
        return;
    std::stable_sort(x->entries, x->entries + x->count, [](const TexturePackEntry& a, const TexturePackEntry& b) {
        if (a.key1 != b.key1)
            return a.key1 < b.key1;
        return gpu_texture_pack_is_dds(a.path) > gpu_texture_pack_is_dds(b.path);
    });
    uint32_t kept = 1;
    for (uint32_t i = 1; i < x->count; ++i)
        if (x->entries[i].key1 != x->entries[kept - 1].key1)
            x->entries[kept++] = x->entries[i];
    x->count = kept;
}

const TexturePackEntry* gpu_texture_pack_index_find(const TexturePackIndex* x, uint64_t key1)
{
    uint32_t lo = 0, hi = x->count;
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (x->entries[mid].key1 < key1)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo < x->count && x->entries[lo].key1 == key1 ? &x->entries[lo] : nullptr;
}

void gpu_texture_pack_index_free(TexturePackIndex* x)
{
    std::free(x->entries);
    *x = TexturePackIndex{};
}

static uint32_t dds_u32(const uint8_t* p, int at)
{
    uint32_t v;
    std::memcpy(&v, p + at, 4);
    return v;
}

int gpu_dds_layout(const uint8_t* p, uint64_t file_size, GpuDdsLayout* out)
{
    *out = GpuDdsLayout{};
    if (file_size < GPU_DDS_HEADER + 1 || dds_u32(p, 0) != 0x20534444u || std::memcmp(p + 84, "DX10", 4))
        return 0;
    const uint32_t format = dds_u32(p, 128);
    if (format != GPU_DXGI_BC7 && format != GPU_DXGI_BGRA8)
        return 0;
    uint32_t levels = dds_u32(p, 28);
    levels = levels ? levels : 1;
    const uint32_t w = dds_u32(p, 16), h = dds_u32(p, 12);
    if (levels > GPU_DDS_MAX_LEVELS || w < 1 || w > GPU_DDS_MAX_SIDE || h < 1 || h > GPU_DDS_MAX_SIDE)
        return 0;
    uint64_t at = GPU_DDS_HEADER;
    uint32_t lw = w, lh = h;
    for (uint32_t i = 0; i < levels; ++i) {
        GpuDdsLevel& l = out->level[i];
        l.width = lw;
        l.height = lh;
        l.row_bytes = format == GPU_DXGI_BC7 ? (lw + 3) / 4 * 16 : lw * 4;
        l.rows = format == GPU_DXGI_BC7 ? (lh + 3) / 4 : lh;
        l.offset = at;
        l.bytes = (uint64_t)l.row_bytes * l.rows;
        at += l.bytes;
        if (at > file_size)
            return 0;
        lw = lw > 1 ? lw / 2 : 1;
        lh = lh > 1 ? lh / 2 : 1;
    }
    out->format = format;
    out->width = w;
    out->height = h;
    out->levels = levels;
    out->end = at;
    return 1;
}
