// Loading texture-pack images into Direct3D 11 textures for the texture cache.
#pragma once

#include <d3d11.h>

#include <cstdint>

struct GpuPackImage {
    ID3D11Texture2D* tex;
    int gen_mips; // the view's mipmaps are to be generated from level 0
    uint32_t width, height;
};

// The pack image for the keys of a decoded texture: 1 and out->tex when one
// was found and loaded; 0 leaves the title's texture in place.
int gpu_texture_pack_load(uint64_t key1, uint64_t key2, GpuPackImage* out);
// A ".dds" file with a DX10 header (BC7 or B8G8R8A8): only the bytes its
// levels need are read.
int gpu_dds_load(const wchar_t* path, GpuPackImage* out);
// Any other file, through the Windows Imaging Component, as 32-bit BGRA with
// a full mipmap chain to generate.
int gpu_wic_load(const wchar_t* path, GpuPackImage* out);
// The texture cache's pack step for a freshly decoded texture: with hi-res
// textures in force, fewer than 64 content changes and a pack installed, the
// replacement image for its keys, else null (the title's texels are used).
ID3D11Texture2D* gpu_texture_pack_offer(const uint32_t* texels, uint32_t w, uint32_t h, uint32_t changes,
                                        int* gen_mips);
