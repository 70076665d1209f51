// Draw batches: the vertex attribute table and its fetch, immediate-mode
// vertices, INLINE_ARRAY, the batch entry with its counters and traces, the
// submission to a graphics back end and the presented-surface record.
#pragma once

#include <cstdint>

#include "runtime/gpu/gpu_draw_types.h"

// Attribute slot of vertex index into out (starts (0, 0, 0, 1)); 0 on failure.
int nv2a_vertex_fetch(uint32_t slot, uint32_t index, float out[4]);
uint32_t nv2a_texcoord_attribute(void);
uint32_t nv2a_diffuse_attribute(void);
// Texture coordinates of texture 0 in texels.
int nv2a_texcoord_fetch(uint32_t index, float out[2]);
// 0xAARRGGBB; 0xFFFFFFFF when the fetch fails.
uint32_t nv2a_diffuse_fetch(uint32_t index);
// 1 while a batch reads its attributes from the inline words.
int nv2a_draw_inline_mode(void);
void nv2a_draw_set_inline_mode(int on);

// Immediate-mode vertex methods; 1 when taken.
int nv2a_immediate_method(uint32_t method, uint32_t parameter);
void nv2a_immediate_emit(void);

// The three batch forms at SET_BEGIN_END(0).
void nv2a_draw_batch(void);
void nv2a_draw_immediate(void);
void nv2a_draw_inline_array(void);

// Back-end vertex list: reserve three entries (null when full), fill them and
// commit; submit at the end of a batch.
GpuVertex* nv2a_backend_vertex_reserve(void);
void nv2a_backend_vertex_commit(void);
uint32_t nv2a_backend_vertex_count(void);
void nv2a_backend_vertex_convert(const TransformedVertex* v, GpuVertex* out);
void nv2a_backend_submit(int textured);
void nv2a_render_state_fill(GpuRenderState* out);

// Called after each accepted triangle and each submission.
void nv2a_display_surface_track(void);
PresentedSurface* nv2a_presented_surface(void);
// The flip: the next tracked draw starts a new choice of surface.
void nv2a_presented_new_frame(void);

struct UnhandledMethodRow {
    uint32_t method, count, last_parameter;
};
void nv2a_unhandled_method_note(uint32_t method, uint32_t parameter);
const UnhandledMethodRow* nv2a_unhandled_rows(uint32_t* rows, uint32_t* total);
void nv2a_find_quad(void);

Nv2aDrawCounters* nv2a_draw_counters(void);

// Forgets the batch, submit, transform, texture and vertex-program state.
void nv2a_draw_reset_for_test(void);
