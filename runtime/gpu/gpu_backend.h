// What the method executor hands on: the back end's operations table (clear,
// draw, flip) and the seams of the draw path, texture decoding, vertex
// programs and presenter that live beside it. Every seam defaults to doing
// nothing, which is the null back end the tests run on.
#pragma once

#include <cstdint>

#include "runtime/core/guest_mem.h"
#include "runtime/gpu/gpu_draw_types.h"

struct GpuTarget {
    guest_addr address;
    uint32_t width, height, pitch, bytes_per_pixel, x_factor, y_factor;
};

struct GpuBackendOps;

typedef uint32_t (*gpu_clear_fn)(const GpuTarget* target, const GpuRenderState* state, uint32_t flags, uint32_t argb,
                                 uint32_t zst);
typedef uint32_t (*gpu_draw_fn)(const GpuTarget* target, const GpuDrawBatch* batch);
typedef uint32_t (*gpu_flip_fn)(const GpuBackendOps* ops);

struct GpuBackendOps {
    gpu_clear_fn clear;
    gpu_draw_fn draw;
    gpu_flip_fn flip;
};

// Stores the back end's table (null: none, clears in software).
void nv2a_register_backend(const GpuBackendOps* ops);
const GpuBackendOps* nv2a_backend(void);

// Services of the draw path, texture, vertex-program, rasteriser and
// presenter modules. Null entries do nothing (or answer 0).
struct Nv2aDrawSeams {
    // Draw path.
    void (*draw_batch)(void);
    void (*draw_immediate)(void);
    void (*draw_inline_array)(void);
    int (*immediate_method)(uint32_t method, uint32_t parameter); // 1 when taken
    void (*unhandled_method_note)(uint32_t method, uint32_t parameter);
    guest_addr (*gpu_to_guest_address)(uint32_t a);                // null: the built-in rule
    void (*render_state_fill)(GpuRenderState* state);
    // Texture decoding.
    int (*texture_format_is_normalized)(uint32_t format);
    int (*texture_format_is_swizzled)(uint32_t format);
    void (*texture0_method_note)(uint32_t method, uint32_t parameter);
    // Vertex programs: a program word, a constant word, and the load and
    // start positions (0x1E98-0x1EA4); the transform-context slots.
    void (*program_word)(uint32_t parameter);
    void (*constant_word)(uint32_t parameter);
    void (*program_position)(uint32_t method, uint32_t parameter);
    void (*context_constant)(uint32_t index, uint32_t component, uint32_t parameter);
    // Rasteriser: bytes per pixel of the colour surface, the swizzled
    // target's masks (1 when the target is swizzled), the self-test triangle
    // and the framebuffer dump.
    uint32_t (*surface_bytes_per_pixel)(void);
    int (*swizzled_target_update)(uint32_t* x_mask, uint32_t* y_mask);
    void (*flat_triangle_raster)(float x0, float y0, float x1, float y1, float x2, float y2, uint32_t colour);
    void (*framebuffer_dump)(void);
    // Presenter.
    void (*present_set_display_surface)(guest_addr address, uint32_t pitch, uint32_t scale);
    void (*present_window_start)(void);
    void (*present_frame_published)(uint32_t draws);
    void (*present_slot_fill)(guest_addr address, uint32_t pitch);
    void (*present_displayed_surface)(guest_addr address);
    uint32_t (*draw_count)(void);
};
void nv2a_draw_seams_install(const Nv2aDrawSeams* seams);
const Nv2aDrawSeams* nv2a_draw_seams(void);
// A physical offset the title wrote into a GPU register, as a guest address.
guest_addr nv2a_gpu_to_guest_address(uint32_t a);
