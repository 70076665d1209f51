// The host video player's plain logic: geometry, conversion, pacing, dump.
#include <cstdio>
#include <cstring>

#include "runtime/d3d8/d3d8_video_internal.h"

uint64_t fmv_frame_bytes(uint32_t width, uint32_t height)
{
    if (width == 0 || height == 0 || width > FMV_MAX_SIDE || height > FMV_MAX_SIDE)
        return 0;
    return (uint64_t)width * height * 4;
}

uint32_t fmv_pow2(uint32_t v)
{
    uint32_t p = 1;
    while (p < v && p < FMV_MAX_SIDE)
        p <<= 1;
    return p;
}

void fmv_quad(uint32_t bw, uint32_t bh, uint32_t width, uint32_t height, uint32_t tex_w, uint32_t tex_h,
              float out[4][6])
{
    // The -0.5 puts Direct3D 8's pixel centres on the texel grid.
    const float x1 = (float)bw - 0.5f, y1 = (float)bh - 0.5f;
    const float u = tex_w ? (float)width / (float)tex_w : 0.0f;
    const float v = tex_h ? (float)height / (float)tex_h : 0.0f;
    const float q[4][6] = {
        {-0.5f, -0.5f, 0, 1, 0, 0}, {x1, -0.5f, 0, 1, u, 0}, {-0.5f, y1, 0, 1, 0, v}, {x1, y1, 0, 1, u, v}};
    std::memcpy(out, q, sizeof(q));
}

uint32_t fmv_row_bytes(int kind, uint32_t width)
{
    switch (kind) {
    case FMV_KIND_NV12:
        return width;
    case FMV_KIND_YUY2:
        return (width + 1) / 2 * 4; // an odd width ends in a whole pair
    default:
        return width * 4;
    }
}

// Bytes a frame needs at `pitch`: the last row need not be padded.
static uint64_t fmv_needed(int kind, uint32_t pitch, uint32_t width, uint32_t height, uint32_t plane_rows)
{
    if (kind == FMV_KIND_NV12) {
        const uint32_t chroma_rows = (height + 1) / 2;
        const uint32_t chroma_bytes = (width + 1) & ~1u;
        return (uint64_t)pitch * plane_rows + (uint64_t)pitch * (chroma_rows - 1) + chroma_bytes;
    }
    return (uint64_t)pitch * (height - 1) + fmv_row_bytes(kind, width);
}

uint32_t fmv_pick_pitch(int kind, size_t length, uint32_t width, uint32_t height, uint32_t plane_rows, uint32_t hint)
{
    const uint32_t row = fmv_row_bytes(kind, width);
    const uint32_t min_pitch = kind == FMV_KIND_NV12 ? ((width + 1) & ~1u) : row;
    if (height == 0 || width == 0)
        return row;
    if (plane_rows < height)
        plane_rows = height;
    // A buffer of whole padded rows (NV12: the luma plane and half as many
    // chroma rows) tells its pitch by its length; decoders pad rows without
    // always saying so in the type.
    const uint64_t rows = kind == FMV_KIND_NV12 ? (uint64_t)plane_rows + (height + 1) / 2 : height;
    const uint64_t implied = length / rows;
    const bool implied_ok = implied >= min_pitch && implied <= 0xFFFFFFFFu;
    if (implied_ok && length % rows == 0)
        return (uint32_t)implied;
    if (hint >= min_pitch && fmv_needed(kind, hint, width, height, plane_rows) <= length)
        return hint;
    return implied_ok ? (uint32_t)implied : row;
}

static uint8_t fmv_clamp(int v) { return (uint8_t)(v < 0 ? 0 : v > 255 ? 255 : v); }

uint32_t fmv_yuv_pixel(int y, int u, int v)
{
    const int r = y + ((351 * v - 44928) >> 8);
    const int g = y - ((86 * u + 179 * v - 33920) >> 8);
    const int b = y + ((443 * u - 56704) >> 8);
    return 0xFF000000u | (uint32_t)fmv_clamp(r) << 16 | (uint32_t)fmv_clamp(g) << 8 | fmv_clamp(b);
}

uint32_t fmv_convert(int kind, const FmvSource* src, uint32_t width, uint32_t height, bool bottom_up, uint32_t* dst)
{
    if (!src || !src->data || !dst || width == 0 || height == 0 || fmv_frame_bytes(width, height) == 0)
        return 0;
    const uint32_t row = fmv_row_bytes(kind, width);
    const uint32_t pitch = src->pitch ? src->pitch : (kind == FMV_KIND_NV12 ? ((width + 1) & ~1u) : row);
    const uint64_t len = src->length;
    const uint8_t* d = src->data;
    uint32_t done = 0;
    if (kind == FMV_KIND_NV12) {
        if (pitch < ((width + 1) & ~1u))
            return 0;
        const uint64_t chroma = (uint64_t)pitch * (src->plane_rows > height ? src->plane_rows : height);
        const uint32_t chroma_bytes = (width + 1) & ~1u;
        for (uint32_t y = 0; y < height; ++y) {
            const uint64_t luma_at = (uint64_t)pitch * y;
            const uint64_t uv_at = chroma + (uint64_t)pitch * (y / 2);
            if (luma_at + width > len || uv_at + chroma_bytes > len)
                break;
            const uint8_t* l = d + luma_at;
            const uint8_t* c = d + uv_at;
            uint32_t* out = dst + (size_t)y * width;
            for (uint32_t x = 0; x < width; ++x)
                out[x] = fmv_yuv_pixel(l[x], c[x & ~1u], c[(x & ~1u) + 1]);
            ++done;
        }
    } else if (kind == FMV_KIND_YUY2) {
        if (pitch < row)
            return 0;
        for (uint32_t y = 0; y < height; ++y) {
            const uint64_t at = (uint64_t)pitch * y;
            if (at + row > len)
                break;
            const uint8_t* s = d + at;
            uint32_t* out = dst + (size_t)y * width;
            for (uint32_t x = 0; x < width; ++x) {
                const uint8_t* pair = s + (x / 2) * 4;
                out[x] = fmv_yuv_pixel(pair[(x & 1) ? 2 : 0], pair[1], pair[3]);
            }
            ++done;
        }
    } else {
        if (pitch < row)
            return 0;
        // The rows the buffer holds whole; bottom-up buffers store the last
        // of them first.
        const uint64_t whole = len < row ? 0 : (len - row) / pitch + 1;
        const uint32_t rows = whole < height ? (uint32_t)whole : height;
        for (uint32_t i = 0; i < rows; ++i) {
            const uint32_t from = bottom_up ? rows - 1 - i : i;
            std::memcpy(dst + (size_t)i * width, d + (uint64_t)pitch * from, row);
        }
        done = rows;
    }
    return done;
}

float fmv_frame_duration(uint32_t numerator, uint32_t denominator)
{
    if (!numerator || !denominator)
        return 1.0f / 30.0f;
    const double d = (double)denominator / (double)numerator;
    return (float)(d < 0.001 ? 0.001 : d > 10.0 ? 10.0 : d);
}

int fmv_pace(FmvPacer* p, float dt, int (*read)(void* ctx), void* ctx)
{
    if (p->ended)
        return -1;
    p->clock += dt;
    while (p->clock >= p->next) {
        if (read(ctx) < 0) {
            p->ended = true;
            return -1;
        }
        // A read without a sample still moves on: late frames are dropped.
        p->next += p->frame_duration;
    }
    return p->frame_ready ? 1 : 0;
}

static void fmv_put16(uint8_t* p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}

static void fmv_put32(uint8_t* p, uint32_t v)
{
    fmv_put16(p, v);
    fmv_put16(p + 2, v >> 16);
}

int fmv_write_bmp(const char* path, const uint32_t* pixels, uint32_t width, uint32_t height)
{
    if (!path || !pixels || fmv_frame_bytes(width, height) == 0)
        return -1;
    const uint32_t row_bytes = (width * 3 + 3) & ~3u;
    uint8_t h[54] = {};
    h[0] = 'B';
    h[1] = 'M';
    fmv_put32(h + 2, row_bytes * height + 54);
    fmv_put32(h + 10, 54);
    fmv_put32(h + 14, 40);
    fmv_put32(h + 18, width);
    fmv_put32(h + 22, height);
    fmv_put16(h + 26, 1);
    fmv_put16(h + 28, 24);
    fmv_put32(h + 34, row_bytes * height);
    FILE* f = std::fopen(path, "wb");
    if (!f)
        return -1;
    bool ok = std::fwrite(h, 1, sizeof(h), f) == sizeof(h);
    uint8_t* line = new uint8_t[row_bytes]();
    for (uint32_t i = 0; i < height && ok; ++i) {
        const uint32_t* src = pixels + (size_t)(height - 1 - i) * width;
        for (uint32_t x = 0; x < width; ++x) {
            line[x * 3 + 0] = (uint8_t)src[x];
            line[x * 3 + 1] = (uint8_t)(src[x] >> 8);
            line[x * 3 + 2] = (uint8_t)(src[x] >> 16);
        }
        ok = std::fwrite(line, 1, row_bytes, f) == row_bytes;
    }
    delete[] line;
    ok = std::fclose(f) == 0 && ok;
    return ok ? 0 : -1;
}
