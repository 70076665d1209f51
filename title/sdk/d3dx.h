// The D3DX helpers: vertex size of a flexible vertex format, and a texture
// made from an image file in memory.
#pragma once

#include <cstdint>

#include "runtime/core/guest_mem.h"

uint32_t d3dx_fvf_vertex_size(uint32_t fvf);
// Reads the image at data (size 0: the size its header gives), makes the
// texture and stores it at out; an HRESULT (negative when refused).
uint32_t d3dx_texture_from_memory(guest_addr data, uint32_t size, guest_addr out);
