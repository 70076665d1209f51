// The CPU rasteriser: the colour surface it draws into, the per-triangle
// set-up, the per-pixel pipeline and the pixel writer (shared with the
// screen-space path), the raster queue and its statistics.
#pragma once

#include <cstdint>

#include "runtime/gpu/gpu_backend.h"
#include "runtime/gpu/gpu_draw_types.h"
#include "runtime/gpu/pgraph.h"

enum : uint32_t {
    NV2A_RASTER_QUEUE_MAX = 2048,
    NV2A_RASTER_W = PGRAPH_DEPTH_W, // pixels beyond the depth buffer are never drawn
    NV2A_RASTER_H = PGRAPH_DEPTH_H,
};

struct TriangleSetup {
    uint32_t bytes_per_pixel;
    const TransformedVertex* p[3];
    float inv_w[3];
    float uv0[3][2];        // texture 0 coordinates (s/w, t/w) times the texel scale
    const float (*tex)[16]; // all four coordinates of each vertex divided by its w (the job's; combiners only)
    float fog[3];
    float fog_colour[4];
    float inv_area;                     // 1 / (twice the signed area)
    float* depth;                       // host depth buffer, or null
    int32_t x_min, x_max, y_min, y_max; // exclusive maxima
    uint32_t combiners, textured, fast_texture;
};

struct RasterJob {
    TriangleSetup setup;
    TransformedVertex v[3]; // position, diffuse and specular only: all the pixels read
    float tex[3][16];       // written only for combiner draws (keeps the set-up records small)
};

// Per raster thread; summed after every flush, so no shared counter is
// written from several threads.
struct RasterStats {
    uint64_t depth_failures, colour_writes, pixels_written;
    uint32_t counted_pixels, brightest;
};

// The colour surface and the writer's state as the last resolve found them
// (read by every writer; PGRAPH state does not change during a flush).
struct RasterSurface {
    uint8_t* host;
    uint32_t bytes_per_pixel, pitch;
    uint32_t clip_x, clip_y, clip_w, clip_h;
    uint32_t swizzled, x_mask, y_mask, log2_w, log2_h;
    uint32_t blend, blend_src, blend_dst, blend_equation, colour_mask;
    float blend_colour[4];
};

// Totals for the GPU report (push-buffer thread).
struct RasterCounters {
    uint32_t triangles, drawn, degenerate, off_surface, fully_off, behind_eye;
    uint64_t pixels_written, depth_failures, colour_writes;
    uint32_t brightest;
    float min_x, max_x, min_y, max_y, min_z, max_z;
};

// Byte / 255 as a float, by table (the same values as the division).
extern const float NV2A_BYTE_UNIT[256];
inline void nv2a_argb_to_floats(uint32_t c, float out[4])
{
    out[0] = NV2A_BYTE_UNIT[(c >> 16) & 0xFF];
    out[1] = NV2A_BYTE_UNIT[(c >> 8) & 0xFF];
    out[2] = NV2A_BYTE_UNIT[c & 0xFF];
    out[3] = NV2A_BYTE_UNIT[c >> 24];
}

// One channel clamped to [0, 1] (NaN to 0), x 255 + 0.5, truncated.
inline uint32_t nv2a_pack_channel(float c)
{
    c = c > 0.0f ? c : 0.0f;
    c = c < 1.0f ? c : 1.0f;
    return (uint32_t)(int32_t)(c * 255.0f + 0.5f);
}
inline uint32_t nv2a_pack_argb_fast(float r, float g, float b, float a)
{
    return nv2a_pack_channel(a) << 24 | nv2a_pack_channel(r) << 16 | nv2a_pack_channel(g) << 8 | nv2a_pack_channel(b);
}

// floor(v) and ceil(v) limited to [lo, hi] without a library call; NaN
// gives lo, so no NaN or huge value reaches the integer conversion.
inline int32_t nv2a_floor_clamped(float v, int32_t lo, int32_t hi)
{
    if (!(v >= (float)lo))
        return lo;
    if (v >= (float)hi)
        return hi;
    const int32_t i = (int32_t)v;
    return (float)i > v ? i - 1 : i;
}
inline int32_t nv2a_ceil_clamped(float v, int32_t lo, int32_t hi)
{
    if (!(v > (float)lo))
        return lo;
    if (v > (float)(hi - 1))
        return hi;
    const int32_t i = (int32_t)v;
    return (float)i < v ? i + 1 : i;
}

// Surface.
uint32_t nv2a_surface_bytes_per_pixel(void);
int nv2a_swizzled_target_update(uint32_t* x_mask, uint32_t* y_mask);
int nv2a_colour_surface_resolve(void);
const RasterSurface* nv2a_raster_surface(void);

// Pixel pipeline pieces.
uint32_t nv2a_pack_argb(float r, float g, float b, float a);
int nv2a_alpha_test(float alpha);
void nv2a_blend_factor(uint32_t code, const float src[4], const float dst[4], float out[4]);
// Writes one 0xAARRGGBB colour at surface pixel (x, y) of the resolved
// surface; `stats` (per thread) counts it.
void nv2a_pixel_write(uint32_t bpp, int32_t x, int32_t y, uint32_t colour, RasterStats* stats);

// Triangles.
void nv2a_triangle_setup(const TransformedVertex* p0, const TransformedVertex* p1, const TransformedVertex* p2);
void nv2a_raster_rows(const TriangleSetup* setup, int32_t row, int32_t step, RasterStats* stats);
// The same, stopping before row y_end.
void nv2a_raster_rows_until(const TriangleSetup* setup, int32_t row, int32_t step, int32_t y_end, RasterStats* stats);

// Queue (filled by the set-up, emptied by the flush).
RasterJob* nv2a_raster_queue(uint32_t* count, uint64_t* area);
void nv2a_raster_queue_clear(void);

// Statistics.
RasterCounters* nv2a_raster_counters(void);
void nv2a_raster_stats_add(const RasterStats* s);
uint32_t nv2a_raster_triangles(void);
uint64_t nv2a_raster_pixels(void);
void nv2a_raster_triangles_add(uint32_t n);

void nv2a_framebuffer_dump(void);

// Fast point sampling of stage 0 (nv2a_raster_tex.cpp): prepare on the
// push-buffer thread (1 when the fast fetch applies), fetch on any thread.
int nv2a_raster_tex_prepare(void);
uint32_t nv2a_raster_tex_fetch(int32_t x, int32_t y);
void nv2a_raster_tex_reset_for_test(void);

// What the fast fetch reads, for the wide path (valid after a prepare that
// returned 1, until the next prepare).
struct RasterTexView {
    const uint8_t* host;
    uint64_t bytes;
    uint32_t alpha_or, address_u, address_v, width, height;
    const uint32_t* x_offset;
    const uint32_t* y_offset;
};
void nv2a_raster_tex_view(RasterTexView* out);

// The wide path (nv2a_raster_span.cpp): one triangle's constants, prepared
// once per rows call (0 when the draw needs the per-pixel loop), then the
// pixels [x_first, x_end) of row y with the row's edge terms r.
struct RasterSpan {
    float pos[3][3], diffuse[3][4], inv_w[3], uv[3][2];
    float k0, k1, k2, inv_area;
    uint32_t textured, depth_test, depth_write, depth_func, alpha_test, pixel_count, write_colour;
    uint8_t* host;
    uint32_t pitch;
    int32_t clip_x0, clip_x1, clip_y0, clip_y1;
    uint32_t blend, blend_src, blend_dst, blend_equation, masked, mask_writes, keep;
    float blend_colour[4];
    RasterTexView tex;
};
int nv2a_raster_span_prepare(const TriangleSetup* s, RasterSpan* w);
void nv2a_raster_span(const RasterSpan* w, int32_t y, int32_t x_first, int32_t x_end, const float r[3],
                      float* depth_row, RasterStats* stats);
// 1 when this processor runs the wide path. For tests: force it off (0), or
// back to the processor's answer (-1).
int nv2a_raster_wide_available(void);
void nv2a_raster_wide_set_for_test(int on);
// The wide path's byte / 255 for every byte (0 without the wide path). For tests.
int nv2a_raster_wide_units_for_test(float out[256]);

// Parallel flush (nv2a_raster_threads.cpp).
void nv2a_raster_parallel(void);
// Called after each queued job: once a large flush is certain to go
// parallel, hands the queued jobs to the workers a chunk at a time while the
// set-up goes on (the flush then finishes the rest). The wait returns when
// no chunk is being drawn.
void nv2a_raster_launch(void);
void nv2a_raster_launch_wait(void);
uint32_t nv2a_raster_chunks_for_test(void); // chunks handed out early so far
void nv2a_raster_direct(const TriangleSetup* setups, uint32_t count, uint64_t area, RasterStats* stats);
uint32_t nv2a_raster_thread_count(void);
// First row at or below y_min that thread k of c owns when rows are
// interleaved (row r is thread r mod c's). The flush itself hands out bands
// of rows to whichever thread is free; this stays as the interleaved split's
// rule.
int32_t nv2a_raster_first_row(int32_t k, int32_t c, int32_t y_min);
// Parallel flushes so far, and a fixed thread count. For tests.
uint32_t nv2a_raster_parallel_flushes_for_test(void);
void nv2a_raster_threads_set_for_test(int32_t c);
void nv2a_raster_threads_reset_for_test(void);

// Forgets cached switches, counters, the queue contents and the surface. For tests.
void nv2a_raster_reset_for_test(void);
