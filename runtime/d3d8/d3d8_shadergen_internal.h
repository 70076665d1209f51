// Shared by the generators' sources only.
#pragma once

#include "runtime/d3d8/d3d8_shadergen.h"

extern D3D8ShaderGenStats d3d8_shadergen_counters;

// FNV-1a over a byte range (the caches' hash).
uint32_t d3d8_fnv1a(const void* data, size_t size);

// An ARGB word as (r, g, b, a), each byte / 255.
void d3d8_argb_to_float4(uint32_t argb, float* out);

// A formatted append that stops at the buffer's end: appends return false
// once the text no longer fits (and everything after is ignored).
struct D3D8Text {
    char* buffer;
    size_t size;
    size_t length;
    bool overflow;
};
void d3d8_text_init(D3D8Text* t, char* buffer, size_t size);
bool d3d8_text_append(D3D8Text* t, const char* format, ...) __attribute__((format(printf, 2, 3)));
