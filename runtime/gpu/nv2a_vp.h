// NV2A vertex programs: program and constant memory filled by push-buffer
// methods, the 128-bit instruction decoder and the two interpreters that run
// one vertex at a time for the CPU transform.
#pragma once

#include <cstdint>

#include "runtime/gpu/gpu_draw_types.h"

enum : uint32_t {
    NV2A_VSH_SLOTS = 136,
    NV2A_VSH_CONSTANTS = 192,
    NV2A_VSH_INPUTS = 16,
    NV2A_VSH_TEMPS = 12,
    NV2A_VSH_OUTPUTS = 13,
};

// Methods 0x0B00-0x0B7C, 0x0B80-0x0BFC, 0x1E9C, 0x1EA0, 0x1E98, 0x1EA4.
void nv2a_vsh_program_word(uint32_t word);
void nv2a_vsh_constant_word(uint32_t word);
void nv2a_vsh_program_load(uint32_t slot);
void nv2a_vsh_program_start(uint32_t slot);
void nv2a_vsh_set_constant_write(uint32_t word);
void nv2a_vsh_constant_load(uint32_t index);
// The load and start positions 0x1E98-0x1EA4 by method; others are ignored.
void nv2a_vsh_program_position(uint32_t method, uint32_t parameter);
// Transform-context methods: c[index].component = word as a float.
void nv2a_vsh_set_constant(uint32_t index, uint32_t component, uint32_t word);

// Runs the program for one vertex from 16 input vectors; 1 when an
// instruction with FINAL ran (out filled), 0 otherwise.
int nv2a_vsh_run(const float inputs[16][4], TransformedVertex* out);
int nv2a_vsh_run_decoded(const float inputs[16][4], TransformedVertex* out);
int nv2a_vsh_run_reference(const float inputs[16][4], TransformedVertex* out);
// c[index] for index < 192, else c[0].
const float* nv2a_vsh_constant(uint32_t index);

// Forgets program, constants, decoded form and cached switches. For tests.
void nv2a_vsh_reset_for_test(void);
