// The rasteriser benchmark's scene through the Direct3D 11 back end.
#pragma once

#include <cstdint>

// Draws the scene (texture already in guest memory at texture_at) `frames`
// times through the back end's clear, draw and frame end; seconds per frame,
// negative when no device could be made.
double br_backend_seconds_per_frame(int frames, uint32_t surface_at, uint32_t texture_at);
// Texture uploads over `frames` frames of eight textured quads of which one
// changes its bytes every frame; negative without a device.
int64_t br_backend_uploads(int frames, uint32_t texture_area);
