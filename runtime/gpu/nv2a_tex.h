// NV2A texture formats: classification, one texel in any supported format
// (swizzled, linear, palette, DXT, YUV), filtering, the texture-shader stage
// modes and the whole-texture decoder the back end uploads from.
#pragma once

#include <cstdint>

#include "runtime/gpu/gpu_draw_types.h"

int nv2a_texture_format_is_swizzled(uint32_t code);
int nv2a_texture_format_is_normalized(uint32_t code);
// Bytes per texel of a (non-DXT) format code, as used for cube-face sizes.
uint32_t nv2a_texture_bytes_per_texel(uint32_t code);

// Morton masks of a W x H texture (powers of two) and the swizzled index of
// (x, y) under them.
void nv2a_swizzle_masks(uint32_t width, uint32_t height, uint32_t* x_mask, uint32_t* y_mask);
uint32_t nv2a_swizzle_index(uint32_t x, uint32_t y, uint32_t x_mask, uint32_t y_mask);

// One texel of stage (0-3) at integer (x, y) as 0xAARRGGBB; offset bytes are
// added to the stage's address. 0 when the stage is invalid, the format is not
// decodable, a palette is missing or the bytes lie outside guest memory.
int nv2a_texel_fetch(uint32_t stage, uint32_t offset, int32_t x, int32_t y, uint32_t* out);
// Texel (x mod 4, y mod 4) of one DXT block (8 bytes for 0x0C, 16 for 0x0E
// and 0x0F); 0 for other codes.
int nv2a_dxt_texel(const uint8_t* block, uint32_t code, uint32_t x, uint32_t y, uint32_t* out);
// All 16 texels of one DXT block (code 0x0C, 0x0E or 0x0F), row by row.
void nv2a_dxt_block(const uint8_t* block, uint32_t code, uint32_t out[16]);
// Point or bilinear sample at (s, t) into r, g, b, a.
void nv2a_texture_filter(uint32_t stage, uint32_t offset, float s, float t, float out[4]);
// Samples a stage by its texture-shader mode; 0 when the pixel is discarded.
int nv2a_texture_stage_sample(uint32_t stage, const float coords[4], float out[4]);
void nv2a_unpack_argb(uint32_t c, float out[4]);
// Whole texture, rows top first, width x height words; 1 on success.
int nv2a_texture_decode(const GpuTextureDesc* texture, uint32_t* out);

// Checks each valid stage's image and palette once; called before a batch is
// drawn (and by the decoder), so the texel fetches of the batch skip the
// per-texel check inside them.
void nv2a_texture_extents_update(void);
void nv2a_texture_extents_reset(void);

void nv2a_texture_use_note(void);
void nv2a_texture_dump(uint32_t number);
void nv2a_texture0_method_note(uint32_t method, uint32_t parameter);
// The raw stage-0 method record (64 words and written flags) and use rows.
struct TextureUseRow {
    guest_addr address;
    uint32_t format, width, height, uses;
};
const TextureUseRow* nv2a_texture_use_rows(uint32_t* count);
const uint32_t* nv2a_texture0_raw(const uint8_t** written);

void nv2a_tex_reset_for_test(void);
