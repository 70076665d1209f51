#include "title/gfx/sprite_cache.h"

#include "runtime/core/insn_helpers.h"
#include "title/core/entries/unassigned.h"
#include "title/core/guest_locals.h"
#include "title/gfx/pixels.h"
#include "title/gfx/sprite_sets.h"
#include "title/gfx/tex_edit.h"

namespace {

const TileClassInfo CLASSES[] = {
    {0x000, 256, 16, 0, 6, 3}, // small: 64 tiles of 16, 8 per row
    {0x400, 160, 32, 4, 4, 2}, // medium: 16 tiles of 32, 4 per row
    {0x680, 48, 64, 14, 2, 1}, // large: 4 tiles of 64, 2 per row
};

enum : uint32_t {
    CELL_FLIP_W = 0,
    CELL_FLIP_H = 1,
    CELL_W = 2,
    CELL_H = 3,
    CELL_PIXELS = 4
};

} // namespace

const TileClassInfo& tile_class_info(TileClass c) { return CLASSES[c]; }

TileClass tile_class_for(uint32_t w, uint32_t h)
{
    const uint32_t area = w * h;
    return area <= 256 ? TILE_SMALL : area <= 1024 ? TILE_MEDIUM : TILE_LARGE;
}

uint32_t tile_texture_entry(TileClass c, uint32_t r)
{
    const TileClassInfo& k = CLASSES[c];
    return k.first_texture + ((r >> k.tiles_log2) & 255);
}

void tile_origin(TileClass c, uint32_t r, uint32_t* x, uint32_t* y)
{
    const TileClassInfo& k = CLASSES[c];
    const uint32_t row_mask = (1u << k.row_log2) - 1;
    *x = k.side * (r & row_mask);
    *y = k.side * ((r >> k.row_log2) & row_mask);
}

uint32_t sprite_tile_cache_lookup(guest_addr entries, uint32_t count, int32_t cell)
{
    const uint32_t key = (uint32_t)cell + 1;
    int16_t best_age = TILE_AGE_FRESH;
    uint32_t oldest = 0, free_entry = 0;
    for (uint32_t i = 1; i < count; i++) {
        const guest_addr e = entries + 4 * i;
        const uint32_t k = guest_ld16(e + TILE_ENTRY_KEY);
        if (k == key) {
            guest_st16(e + TILE_ENTRY_AGE, TILE_AGE_FRESH);
            return i | TILE_HIT;
        }
        if (k == 0 && free_entry == 0)
            free_entry = i;
        const int16_t age = (int16_t)guest_ld16(e + TILE_ENTRY_AGE);
        if (age < best_age) {
            best_age = age;
            oldest = i;
        }
    }
    const uint32_t taken = free_entry ? free_entry : oldest;
    if (taken == 0)
        return TILE_HIT;
    guest_st16(entries + 4 * taken + TILE_ENTRY_KEY, (uint16_t)key);
    guest_st16(entries + 4 * taken + TILE_ENTRY_AGE, TILE_AGE_FRESH);
    return taken;
}

void sprite_tile_cache_age()
{
    for (uint32_t s = 0; s < SPRITE_SLOT_COUNT; s++) {
        const guest_addr slot = sprite_slot(s);
        const uint32_t cache = guest_ld32(slot + SPRITE_SLOT_TILE_CACHE);
        if (guest_ld32(slot + SPRITE_SLOT_DATA) == 0 || cache == 0)
            continue;
        const guest_addr block = guest_call_cdecl(gfn::tex_get, {cache});
        for (uint32_t i = 0; i < SPRITE_TILE_CACHE_ENTRIES; i++) {
            const guest_addr e = block + 4 * i;
            const int16_t age = (int16_t)guest_ld16(e + TILE_ENTRY_AGE);
            if (age == 0)
                continue;
            if (age - 1 == 0)
                guest_st32(e, 0);
            else
                guest_st16(e + TILE_ENTRY_AGE, (uint16_t)(age - 1));
        }
    }
}

guest_addr sprite_cell_decompress(guest_addr src, guest_addr dst, guest_addr end)
{
    guest_addr limit = end;
    const guest_addr scratch_end = SPRITE_SCRATCH + SPRITE_SCRATCH_BYTES;
    if (dst >= SPRITE_SCRATCH && dst < scratch_end && (end > scratch_end || end < dst))
        limit = scratch_end;
    uint32_t mask = 0, flags = 0;
    while (dst < limit) {
        if (mask == 0) {
            flags = guest_ld8(src++);
            mask = 0x80;
        }
        if ((flags & mask) == 0) {
            guest_st8(dst++, guest_ld8(src++));
        } else {
            const uint8_t b = guest_ld8(src++);
            const uint32_t distance = (b >> 4) + 1u;
            const uint32_t length = (b & 15) + 2u;
            for (uint32_t i = 0; i < length && dst < limit; i++, dst++)
                guest_st8(dst, guest_ld8(dst - distance));
        }
        mask >>= 1;
    }
    return end;
}

void sprite_square_offset(uint32_t s, uint32_t k, int32_t* ox, int32_t* oy)
{
    // The title's float-to-integer conversion truncates toward zero.
    const double x = (double)(float)s * guest_ldf32(SPRITE_PLACEMENT + 8 * k);
    const double y = (double)(float)s * guest_ldf32(SPRITE_PLACEMENT + 8 * k + 4);
    *ox = sse_convert_to_int32(x87_round_to_float(x), 0, 1);
    *oy = sse_convert_to_int32(x87_round_to_float(y), 0, 1);
}

void sprite_cell_load(guest_addr cell, uint32_t texture, TileClass c, uint32_t r)
{
    const uint32_t w = 8u * guest_ld8(cell + CELL_W), h = 8u * guest_ld8(cell + CELL_H);
    if (w == 0 || h == 0)
        return;
    sprite_cell_decompress(cell + CELL_PIXELS, SPRITE_SCRATCH, SPRITE_SCRATCH + w * h / 2);
    GuestLocals local(PIXEL_LAYOUT_BYTES);
    if (tex_upload_unswizzle(0, texture, local.at(0), TEX_EDIT_CONVERT) == 0)
        return;
    const PixelLayout l = pixel_layout_load(local.at(0));
    uint32_t tx, ty;
    tile_origin(c, r, &tx, &ty);
    const uint32_t side = CLASSES[c].side;
    const uint32_t s = w < h ? w : h;
    const uint32_t n = (w < h ? h : w) / s;
    // The texture comes from the slot's list: a texture that is not a whole
    // atlas of byte pixels gets no pixels written.
    if (l.bytes_per_pixel != 1 || tx + side > (uint32_t)l.width || ty + side > (uint32_t)l.height ||
        l.pitch < (uint32_t)l.width) {
        tex_upload_swizzle(texture);
        return;
    }
    const guest_addr base = l.data + ty * l.pitch + tx;
    uint32_t read = 0; // scratch bytes consumed
    for (uint32_t k = 0; k < n; k++) {
        int32_t ox, oy;
        sprite_square_offset(s, k, &ox, &oy);
        // A square that would leave its tile, or whose pixels were not all
        // decoded into the scratch buffer, is skipped whole.
        const bool inside = ox >= 0 && oy >= 0 && (uint32_t)ox + s <= side && (uint32_t)oy + s <= side;
        const uint32_t bytes = s * s / 2;
        if (!inside || read + bytes > SPRITE_SCRATCH_BYTES) {
            read += bytes;
            continue;
        }
        for (uint32_t y = 0; y < s; y++)
            for (uint32_t j = 0; j < s / 2; j++) {
                const uint8_t b = guest_ld8(SPRITE_SCRATCH + read++);
                const guest_addr at = base + ((uint32_t)oy + y) * l.pitch + (uint32_t)ox + 2 * j;
                guest_st8(at, b & 15);
                guest_st8(at + 1, b >> 4);
            }
    }
    tex_upload_swizzle(texture);
}
