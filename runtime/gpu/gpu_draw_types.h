// The records of the draw path: what the vertex transform produces, what a
// batch hands to a graphics back end, and the presented-surface record that
// the flip reads. Shared by the fetch and transform side and the rasteriser.
#pragma once

#include <cstdint>

#include "runtime/core/guest_mem.h"

struct CombinerState;

// One vertex as the back end receives it: screen space (surface pixels and
// depth-buffer units), 1/w, 0xAARRGGBB and texel coordinates of texture 0.
struct GpuVertex {
    float x, y, z, rhw;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(GpuVertex) == 28, "GpuVertex is 28 bytes");

// The fixed-function state a back end needs for one batch; the order is the
// one the back ends and the clear rely on.
struct GpuRenderState {
    uint32_t blend_enable;       // 0x304
    uint32_t blend_src;          // 0x344
    uint32_t blend_dst;          // 0x348
    uint32_t blend_equation;     // 0x350
    uint32_t blend_colour;       // 0x34C
    uint32_t alpha_test_enable;  // 0x300
    uint32_t alpha_func;         // 0x33C
    uint32_t alpha_ref;          // 0x340
    uint32_t depth_test_enable;  // 0x30C
    uint32_t depth_func;         // 0x354
    uint32_t depth_mask;         // 0x35C
    uint32_t colour_mask;        // 0x358
    uint32_t cull_enable;        // 0x308
    uint32_t cull_face;          // 0x39C
    uint32_t front_face;         // 0x3A0
    guest_addr zeta_address;     // translated; 0 when no zeta offset is set
    float depth_clip_min;        // 0x394
    float depth_clip_max;        // 0x398
    uint32_t stencil_enable;     // 0x32C
    uint32_t stencil_func;       // 0x364
    uint32_t stencil_ref;        // 0x368
    uint32_t stencil_func_mask;  // 0x36C
    uint32_t stencil_write_mask; // 0x360
    uint32_t stencil_fail;       // 0x370
    uint32_t stencil_zfail;      // 0x374
    uint32_t stencil_pass;       // 0x378
};
static_assert(sizeof(GpuRenderState) == 26 * 4, "GpuRenderState is 26 words");

// Texture stage 0 as a back end samples it. use_mask bit 0: the combiners'
// colour depends on texture 0; bit 1: their alpha does.
struct GpuTextureDesc {
    guest_addr address;
    uint32_t width, height, pitch, format, address_u, address_v, mip_levels, filter;
    guest_addr palette;
    uint32_t use_mask;
};
static_assert(sizeof(GpuTextureDesc) == 11 * 4, "GpuTextureDesc is 11 words");

struct GpuDrawBatch {
    const GpuVertex* vertices;
    uint32_t count;
    const GpuTextureDesc* texture; // null: untextured
    const GpuRenderState* state;
};

// One vertex after the transform: position (x, y in surface pixels times the
// anti-aliasing factors and z in depth units, both divided by w; w is the
// clip-space w), diffuse and specular (r, g, b, a), fog (coordinate first)
// and texture coordinates 0-3 (s, t, r, q). 32 floats, contiguous.
struct TransformedVertex {
    float pos[4];
    float diffuse[4];
    float specular[4];
    float fog[4];
    float tex[4][4];
};
static_assert(sizeof(TransformedVertex) == 32 * 4, "TransformedVertex is 32 floats");

enum : uint32_t {
    NV2A_TRANSFORMED_MAX = 65536, // one entry per index of a batch
    NV2A_BACKEND_VERTEX_MAX = 196608,
};

// The surface the next flip presents: the first drawn after a flip unless a
// later one of at least its area is drawn in the same frame.
struct PresentedSurface {
    uint32_t offset, pitch, clip_x, clip_y, width, height, bytes_per_pixel;
    uint32_t new_frame; // set by every flip, cleared by the first tracked draw
};

// Counters of the batch, fetch and transform side, read by the GPU report
// and the statistics lines (push-buffer thread only).
struct Nv2aDrawCounters {
    uint32_t dp, dpn, ilf, fl0; // batches entered, empty, bad inline, empty submissions
    uint32_t batches, batches_with_coords, indices;
    float first_min_x, first_max_x, first_min_y, first_max_y;
    uint32_t xff, xfverts, vp_batches, vp_vertices, ffp_batches, behind_eye;
    uint64_t batch_ticks, submit_ticks, xf_ticks, vsh_ticks, clip_ticks, flush_ticks;
};

// Provided by the rasteriser side (CPU draw entry, triangle set-up, raster
// flush, register combiners, colour packing); called from the batch,
// transform and submission code here.
void nv2a_cpu_draw(void);
void nv2a_triangle_setup(const TransformedVertex* p0, const TransformedVertex* p1, const TransformedVertex* p2);
void nv2a_raster_parallel(void);
void nv2a_combiners_evaluate(const CombinerState* state, const float diffuse[4], const float specular[4],
                             const float fog[4], const float textures[4][4], float out[4]);
uint32_t nv2a_pack_argb(float r, float g, float b, float a);
// The rasteriser's running triangle and pixel totals: the batch trace reads
// them, the submission adds the triangles it handed to a back end.
uint32_t nv2a_raster_triangles(void);
uint64_t nv2a_raster_pixels(void);
void nv2a_raster_triangles_add(uint32_t n);
