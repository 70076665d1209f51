// Render-state translation: Direct3D 8 state values to Direct3D 11 ones, and
// the descriptions the state objects are made from.
#pragma once

#include <cstdint>

#include <d3d11.h>

// Blend factor (1 and 3-11 kept, all else one), its alpha form, blend
// operation, comparison, stencil operation and texture address mappings.
uint32_t d3d8_blend_factor_map(uint32_t value);
uint32_t d3d8_blend_alpha_form(uint32_t factor);
uint32_t d3d8_blend_op_map(uint32_t value);
uint32_t d3d8_compare_func_map(uint32_t value);
uint32_t d3d8_stencil_op_map(uint32_t value);
uint32_t d3d8_address_map(uint32_t value);

// Descriptions from the 256 render states or a stage's 32 states.
void d3d8_blend_desc(const uint32_t* render_states, D3D11_BLEND_DESC* out);
void d3d8_depth_desc(const uint32_t* render_states, D3D11_DEPTH_STENCIL_DESC* out);
void d3d8_raster_desc(const uint32_t* render_states, D3D11_RASTERIZER_DESC* out);
void d3d8_sampler_desc(const uint32_t* stage_states, D3D11_SAMPLER_DESC* out);

// 1 when the object exists: 0 blend, 1 depth-stencil, 2 rasterizer, 3-6
// the samplers of stages 0-3.
uint32_t d3d8_states_created(int which);
