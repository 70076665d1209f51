// The rasteriser benchmark's scene, shared by the CPU and Direct3D 11 sides.
#pragma once

#include <cstdint>
#include <vector>

enum : uint32_t {
    BR_W = 640,
    BR_H = 480,
    BR_TRIANGLES = 2000,
    BR_TEX = 64,
};

struct BrVertex {
    float x, y, z, w;
    uint32_t argb;
    float u, v;
};

// 2,000 textured, half-transparent triangles over a 640 x 480 surface.
std::vector<BrVertex> br_scene(void);
// The 64 x 64 texture, 0xAARRGGBB, rows top first.
std::vector<uint32_t> br_texture(void);

// Draws the scene `frames` times with Direct3D 11; seconds per frame, or a
// negative number (with a reason on standard error) when no device exists.
double br_d3d11_seconds_per_frame(int frames, uint64_t* pixels);
