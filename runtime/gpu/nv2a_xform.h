// CPU vertex transform (vertex program or fixed function with lighting), the
// primitive-to-triangle split and the clip against w >= 0.001 and the near
// depth plane.
#pragma once

#include <cstdint>

#include "runtime/gpu/gpu_draw_types.h"

// Transforms, clips and sets up every triangle of the current batch.
void nv2a_vertex_transform(void);
int nv2a_ffp_vertex(uint32_t index, TransformedVertex* out);
int nv2a_ffp_light(uint32_t index, float out[4]);

typedef void (*nv2a_triangle_sink)(const TransformedVertex* a, const TransformedVertex* b, const TransformedVertex* c,
                                   void* ctx);
// Clips one triangle and hands the survivors to the triangle set-up.
void nv2a_clip_triangle(const TransformedVertex* a, const TransformedVertex* b, const TransformedVertex* c);
// The same, handing the survivors to sink.
void nv2a_clip_triangle_to(const TransformedVertex* a, const TransformedVertex* b, const TransformedVertex* c,
                           nv2a_triangle_sink sink, void* ctx);
void nv2a_vertex_lerp(const TransformedVertex* a, const TransformedVertex* b, float t, TransformedVertex* out);

// Splits n vertices of a primitive into triangles of positions (i0, i1, i2);
// first is the position whose colour the flat path gives the triangle.
// Returns the number of triangles.
typedef void (*nv2a_index_triangle_fn)(uint32_t i0, uint32_t i1, uint32_t i2, uint32_t first, void* ctx);
uint32_t nv2a_primitive_triangles(uint32_t primitive, uint32_t n, nv2a_index_triangle_fn fn, void* ctx);

// The batch's transformed vertices (null before the first), the
// no-texture-coordinates flag and the near-plane depth.
const TransformedVertex* nv2a_transformed_vertices(void);
int nv2a_batch_no_texcoords(void);
float nv2a_near_plane_depth(void);

void nv2a_xform_reset_for_test(void);

// Inventories for the GPU report: blend pairs (source << 16 | destination)
// and attribute formats (slot << 8 | size << 4 | type), up to 16 each.
const uint32_t* nv2a_blend_pairs(uint32_t* count);
const uint32_t* nv2a_attribute_formats(uint32_t* count);
// RECOMP_NO_VSH (read once): vertex-program batches drawn as screen space.
int nv2a_xform_no_vsh(void);
