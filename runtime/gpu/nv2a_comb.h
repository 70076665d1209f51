// Register combiners: the NV2A's per-pixel colour programme (up to eight
// general stages and the final combiner), evaluated in floating point for
// one pixel. Safe on several raster threads at once.
#pragma once

#include <cstdint>

#include "runtime/gpu/pgraph.h"

// Evaluates `state` for one pixel; `out` gets r, g, b, a clamped to [0, 1].
// `fog` is (fog colour r, g, b, interpolated fog factor).
void nv2a_combiners_evaluate(const CombinerState* state, const float diffuse[4], const float specular[4],
                             const float fog[4], const float textures[4][4], float out[4]);
// One input byte with its mapping: a colour input (three floats) and an
// alpha input (one float) from the register file.
void nv2a_combiner_input_rgb(const float registers[16][4], uint32_t input, float out[3]);
float nv2a_combiner_input_alpha(const float registers[16][4], uint32_t input);
// 0xAARRGGBB constant as (r, g, b, a) / 255, through a small per-thread cache.
const float* nv2a_constant_colour_cached(uint32_t colour);
