// The sprite tile cache and cell decoding: each sprite slot's 26 paletted
// 128 x 128 atlas textures are cut into tiles of three sizes, and a table of
// 464 entries remembers which cell sits in which tile. A miss decodes the
// cell (byte-oriented LZ77) into a scratch buffer and writes its squares
// into the tile; entries unused for 24 frames are freed by the ageing pass.
//
// Typed host functions (no known guest entries of their own).
#pragma once

#include <cstdint>

#include "runtime/core/dispatch.h"

inline constexpr guest_addr SPRITE_SCRATCH = 0x590818;   // one decoded cell
inline constexpr guest_addr SPRITE_PLACEMENT = 0x2D6860; // float pairs (X[k], Y[k]) per square
inline constexpr uint32_t SPRITE_SCRATCH_BYTES = 2048;   // 64 x 64 4-bit pixels

enum : uint32_t {
    TILE_ENTRY_KEY = 0, // uint16: cell number + 1, 0 free
    TILE_ENTRY_AGE = 2, // int16
    TILE_AGE_FRESH = 24,
    TILE_HIT = 0x80000000,
    TILE_ATLAS_SIDE = 128,
};

enum TileClass : uint32_t {
    TILE_SMALL,
    TILE_MEDIUM,
    TILE_LARGE
};

struct TileClassInfo {
    uint32_t block_offset; // of the class's first entry in the cache block
    uint32_t entries;
    uint32_t side;          // tile side in pixels
    uint32_t first_texture; // texture list entry of index 0
    uint32_t tiles_log2;    // tiles per texture = 1 << tiles_log2
    uint32_t row_log2;      // tiles per row = 1 << row_log2
};
const TileClassInfo& tile_class_info(TileClass c);
// The class of a cell of W x H pixels, by area.
TileClass tile_class_for(uint32_t w, uint32_t h);
// Texture list entry and tile origin (x, y) of index r of a class.
uint32_t tile_texture_entry(TileClass c, uint32_t r);
void tile_origin(TileClass c, uint32_t r, uint32_t* x, uint32_t* y);

// Index of the cell's entry among count entries at `entries`; TILE_HIT set on
// a hit, clear when the entry was just assigned. TILE_HIT alone when every
// usable entry was used since the last ageing pass.
uint32_t sprite_tile_cache_lookup(guest_addr entries, uint32_t count, int32_t cell);
// Once per frame: every used entry of every slot one step towards free.
void sprite_tile_cache_age();
// Decodes from src into [dst, end), never past end nor past the scratch
// buffer's end when it writes there; returns end.
guest_addr sprite_cell_decompress(guest_addr src, guest_addr dst, guest_addr end);
// The placement of square k for side s: (trunc(s × X[k]), trunc(s × Y[k])).
void sprite_square_offset(uint32_t s, uint32_t k, int32_t* ox, int32_t* oy);
// Decodes cell `cell` (a SpriteCell address) and writes it into tile r of
// its class in atlas texture `texture`. Squares that would leave the tile and
// cells larger than the scratch buffer write nothing outside either.
void sprite_cell_load(guest_addr cell, uint32_t texture, TileClass c, uint32_t r);
