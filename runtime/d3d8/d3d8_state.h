// What the shader generators and the render-state translation read of the
// device's recorded state when a draw is issued. None of the accessors adds a
// reference.
#pragma once

#include <cstdint>

#include <d3d11.h>

#include "runtime/d3d8/d3d8.h"

// The 256 render states, indexed by render-state number.
const uint32_t* d3d8_render_states(void);
// The 32 states of a stage; null for a stage above 3.
const uint32_t* d3d8_stage_states(uint32_t stage);
// The texture bound at a stage (any kind); null for a stage above 3.
D3D8BaseTexture* d3d8_stage_texture(uint32_t stage);
// The texture's format code; 0 for null.
uint32_t d3d8_texture_format(D3D8BaseTexture* texture);
// The stage's 256-entry palette (palette 0 for a stage above 3), entries
// 0xAARRGGBB; grey ramps until a palette is set.
const uint32_t* d3d8_palette(uint32_t stage);
// Transform by transform-state number; null from 512.
const D3D8Matrix* d3d8_transform(uint32_t index);
// Light record (null above 7) and its enable flag (0 above 7).
const D3D8Light* d3d8_light(uint32_t index);
int d3d8_light_enabled(uint32_t index);
uint32_t d3d8_light_count(void);
const D3D8Material* d3d8_material(void);
// Vertex-format code of stream 0's vertex buffer; 0 when none is bound.
uint32_t d3d8_stream0_fvf(void);
uint32_t d3d8_backbuffer_width(void);
uint32_t d3d8_backbuffer_height(void);
ID3D11Device* d3d8_device11(void);
ID3D11DeviceContext* d3d8_context(void);
D3D8Device* d3d8_device_object(void);
// The pixel-shader handle last set on the device.
uint32_t d3d8_pixel_shader(void);
