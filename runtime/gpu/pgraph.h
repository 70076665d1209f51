// The method executor: every data word of the push buffer reaches
// nv2a_method_dispatch with its subchannel and method, on the push-buffer
// thread, which alone writes the graphics state (no lock).
#pragma once

#include <cstdint>

#include "runtime/core/guest_mem.h"

enum : uint32_t {
    PGRAPH_SHADOW_WORDS = 2048,
    PGRAPH_LIST_MAX = 65536,
    PGRAPH_ATTRS = 16,
    PGRAPH_STAGES = 4,
    PGRAPH_DEPTH_W = 1280,
    PGRAPH_DEPTH_H = 1024,
    PGRAPH_DEPTH_BUFFERS = 4,
};

struct VertexAttributeSlot {
    guest_addr offset;
    uint32_t type, size, stride;
};

struct TextureStage {
    guest_addr address;
    uint32_t format, cube_map, border_source, mip_levels, width, height;
    uint32_t address_u, address_v, pitch, filter, palette, border_colour;
    uint32_t valid;
};

struct CombinerState {
    uint32_t colour_in[8], alpha_in[8], colour_out[8], alpha_out[8], const0[8], const1[8];
    uint32_t final0, final1, final_const0, final_const1, control, shader_program, control_written;
};

struct PgraphState {
    uint32_t shadow[PGRAPH_SHADOW_WORDS];
    // surface
    uint32_t colour_offset, zeta_offset, surface_format, colour_pitch, clip_h_word, clip_v_word;
    uint32_t clip_x, clip_w, clip_y, clip_h;
    float aa_scale_x, aa_scale_y;
    // clear
    uint32_t zstencil_clear, colour_clear, clear_rect_h, clear_rect_v, clear_rect_given, clears;
    // flip
    uint32_t flip_read, flip_write, flip_modulo, flips;
    // tests and blending
    uint32_t alpha_test_enable, alpha_func, alpha_ref, blend_enable, blend_src, blend_dst, blend_colour, blend_equation;
    uint32_t depth_test_enable, depth_func, colour_mask, depth_mask;
    // fog
    uint32_t fog_mode, fog_enable, fog_colour, fog_p0, fog_p1;
    CombinerState combiners;
    // transform
    float composite[16];
    uint32_t composite_set, transform_mode, clip_plane_mode;
    VertexAttributeSlot attrs[PGRAPH_ATTRS];
    float current_attr[PGRAPH_ATTRS][4];
    // draw
    uint32_t primitive;
    uint32_t indices[PGRAPH_LIST_MAX];
    uint32_t index_count;
    uint32_t inline_words[PGRAPH_LIST_MAX];
    uint32_t inline_count;
    uint32_t immediate_vertices, batches_begun;
    TextureStage stages[PGRAPH_STAGES];
    // reports
    uint32_t report_counter, pixel_count, pixel_count_enable;
    // statistics
    float bbox_min_x, bbox_min_y, bbox_max_x, bbox_max_y;
    uint32_t draws_at_last_flip;
    uint32_t first_use_done;
};

// The one instance (push-buffer thread writes it).
PgraphState* nv2a_pgraph(void);

void nv2a_method_dispatch(uint32_t subchannel, uint32_t method, uint32_t parameter);
// The GPU statistics report (part of the push-buffer report).
void nv2a_gpu_report(void);
// The host depth buffer tagged with the current zeta offset; with create, a
// new one (the next of four in turn) filled with the far value.
float* nv2a_depth_buffer(int create);
void nv2a_clear_surface(uint32_t flags);
void nv2a_surface_clip_update(PgraphState* g);

// Per-frame count of begun batches (read and reset by the frame-hash line).
uint32_t nv2a_take_frame_batches(void);

// Zeroes the state and forgets cached switches. For tests.
void nv2a_pgraph_reset_for_test(void);
void nv2a_clear_reset_for_test(void);
