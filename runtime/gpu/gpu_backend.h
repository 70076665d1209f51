// What the method executor hands on: the back end's operations table (clear,
// draw, flip); without one, the null back end the tests run on.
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

// A test's own rule for GPU addresses (null: the built-in rule below).
typedef guest_addr (*nv2a_gpu_address_rule_fn)(uint32_t a);
void nv2a_gpu_address_rule_set_for_test(nv2a_gpu_address_rule_fn rule);
// A physical offset the title wrote into a GPU register, as a guest address.
guest_addr nv2a_gpu_to_guest_address(uint32_t a);
