// The CPU draw entry: every batch either goes to the CPU transform or is
// drawn as screen-space triangles by the flat rasteriser (or handed to a
// back end).
#pragma once

#include <cstdint>

struct CpuDrawCounters {
    uint32_t short_batches, batches, rejected, textured, no_texcoords, no_stage, dumps;
};

void nv2a_cpu_draw(void);
void nv2a_screen_triangle(uint32_t i0, uint32_t i1, uint32_t i2, uint32_t colour);
// One screen-space triangle (positions x, y, z, w) in one colour, or with
// point-sampled texture 0 when `uv` (three pairs of texel coordinates) is given.
void nv2a_flat_triangle_raster(const float p0[4], const float p1[4], const float p2[4], uint32_t colour,
                               const float uv[3][2]);
CpuDrawCounters* nv2a_cpu_draw_counters(void);
// The same at depth 0 from three screen positions (the raster self-test).
void nv2a_flat_triangle_raster_2d(float x0, float y0, float x1, float y1, float x2, float y2, uint32_t colour);
void nv2a_cpu_draw_reset_for_test(void);
