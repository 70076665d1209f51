// Format codes of the Direct3D 8 layer: the console's texture-format codes
// 0-65 and the layer's codes 66-122 (101 and 102 are 16- and 32-bit
// indices). Their DXGI formats, sizes, and the conversion and unswizzling of
// texel data on its way from a CPU copy into a Direct3D 11 texture.
#pragma once

#include <cstddef>
#include <cstdint>

#include <d3d11.h>

// DXGI format of a code; an unknown code prints a message and gives
// R8G8B8A8_UNORM.
DXGI_FORMAT d3d8_format_to_dxgi(uint32_t code);
uint32_t d3d8_format_bits(uint32_t code);
int d3d8_format_is_compressed(uint32_t code);
int d3d8_format_is_depth(uint32_t code);
int d3d8_format_is_palettised(uint32_t code);
int d3d8_format_needs_conversion(uint32_t code);
uint32_t d3d8_format_converted_bits(uint32_t code);
// Texels stored in Morton order (compressed formats excepted by callers).
int d3d8_format_is_swizzled(uint32_t code);
// Bytes of one row (one row of 4 x 4 blocks for compressed formats).
uint64_t d3d8_format_row_bytes(uint32_t code, uint32_t width);
// Rows of a level: the height, or block rows for compressed formats.
uint32_t d3d8_format_rows(uint32_t code, uint32_t height);

// Converts width x height texels (rows packed at the format's own size) into
// dst at the converted size; palettised texels read the stage's palette.
void d3d8_convert_pixels(uint32_t code, uint32_t width, uint32_t height, const void* src, void* dst,
                         uint32_t palette_stage);
// Reorders a swizzled width x height image of `texel_bytes` texels into
// linear rows. The source holds src_bytes; indices past it read as zero
// (non-power-of-two sizes place texels beyond width x height).
void d3d8_unswizzle_2d(void* dst, const void* src, size_t src_bytes, uint32_t width, uint32_t height,
                       uint32_t texel_bytes);
// The same for one 3-D level into slices of rows.
void d3d8_unswizzle_volume(void* dst, const void* src, size_t src_bytes, uint32_t width, uint32_t height,
                           uint32_t depth, uint32_t texel_bytes);
// Writes one 2-D level (or cube-face level) from CPU memory into the texture:
// unswizzled and converted as the format asks. Nothing is written when a
// temporary cannot be allocated. src holds pitch x rows bytes.
void d3d8_upload_level(ID3D11Resource* texture, uint32_t code, uint32_t width, uint32_t height, UINT subresource,
                       const void* src, uint32_t pitch, uint32_t palette_stage);
// One 3-D level: slices of pitch x rows at slice_pitch.
void d3d8_upload_volume_level(ID3D11Resource* texture, uint32_t code, uint32_t width, uint32_t height, uint32_t depth,
                              UINT subresource, const void* src, uint32_t palette_stage);
