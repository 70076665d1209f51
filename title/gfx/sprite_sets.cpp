#include "title/gfx/sprite_sets.h"

#include "title/core/callees.h"
#include "title/core/entries/unassigned.h"
#include "title/core/guest_locals.h"
#include "title/gfx/gfx_setup.h"
#include "title/gfx/pixels.h"
#include "title/gfx/textures.h"

TITLE_CALLEE(tex_alloc);
TITLE_CALLEE(tex_alloc_no_compact);
TITLE_CALLEE(tex_free);

namespace {

uint32_t get(uint32_t handle) { return guest_call_cdecl(gfn::tex_get, {handle}); }
void free_block(uint32_t handle) { title_callee_call(callee_tex_free, GUEST_CONV_CDECL, {handle}); }
void debug_message(guest_addr text) { guest_call_cdecl(gfx_debug_printf, {text}); }

// 128 x 128 palette indices, one byte each, no pixels uploaded.
PixelLayout atlas_layout()
{
    PixelLayout l{};
    l.flags = PIXEL_FLAG_INDEXED | PIXEL_FLAG_NIBBLE_SWAP;
    l.width = l.height = SPRITE_ATLAS_SIZE;
    l.pitch = SPRITE_ATLAS_SIZE;
    l.bytes_per_pixel = 1;
    return l;
}

PixelLayout palette_layout()
{
    PixelLayout l{};
    l.width = (int32_t)TEX_PALETTE_ENTRIES;
    l.height = 1;
    l.pitch = 4 * TEX_PALETTE_ENTRIES;
    l.bytes_per_pixel = 4;
    l.red = {8, 16, 255};
    l.green = {8, 8, 255};
    l.blue = {8, 0, 255};
    l.alpha = {8, 24, 255};
    return l;
}

bool slot_in_use(uint32_t handle) { return handle - 1 < SPRITE_SLOT_COUNT && guest_ld32(sprite_slot(handle - 1)) != 0; }

} // namespace

uint32_t sprite_colour_from_1555(uint16_t c)
{
    return ((c & 0x8000) ? 0xFF000000u : 0) | (uint32_t)((c >> 10) & 31) << 19 | (uint32_t)((c >> 5) & 31) << 11 |
           (uint32_t)(c & 31) << 3;
}

uint32_t sprite_set_create(guest_addr set, uint32_t mode)
{
    uint32_t index = 0;
    while (index < SPRITE_SLOT_COUNT && guest_ld32(sprite_slot(index) + SPRITE_SLOT_DATA) != 0)
        index++;
    if (index == SPRITE_SLOT_COUNT)
        return 0;
    const guest_addr slot = sprite_slot(index);
    const uint32_t bytes = guest_ld32(set + SPRITE_SET_PALETTES);
    const uint32_t data = title_callee_call(callee_tex_alloc, GUEST_CONV_CDECL, {bytes});
    if (data == 0) {
        debug_message(SPRITE_MSG_NO_DATA_BLOCK);
        return 0;
    }
    const guest_addr copy = get(data);
    for (uint32_t i = 0; i < bytes; i++)
        guest_st8(copy + i, guest_ld8(set + i));
    if (mode != SPRITE_CREATE_MODE) {
        free_block(data);
        return 0;
    }
    static const struct {
        uint32_t field, bytes;
        guest_addr message;
    } blocks[] = {
        {SPRITE_SLOT_TILE_CACHE, SPRITE_TILE_CACHE_BYTES, SPRITE_MSG_NO_TILE_CACHE},
        {SPRITE_SLOT_TEXTURES, 4 * SPRITE_TEXTURE_COUNT, SPRITE_MSG_NO_TEXTURE_LIST},
        {SPRITE_SLOT_PALETTES, 4 * SPRITE_PALETTE_COUNT, SPRITE_MSG_NO_PALETTE_LIST},
    };
    for (const auto& b : blocks) {
        const uint32_t h = title_callee_call(callee_tex_alloc_no_compact, GUEST_CONV_CDECL, {b.bytes});
        guest_st32(slot + b.field, h);
        if (h == 0) {
            debug_message(b.message);
            for (const auto& taken : blocks) {
                if (&taken == &b)
                    break;
                free_block(guest_ld32(slot + taken.field));
            }
            free_block(data);
            for (uint32_t f = 0; f < SPRITE_SLOT_BYTES; f += 4)
                guest_st32(slot + f, 0);
            return 0;
        }
    }
    const guest_addr cache = get(guest_ld32(slot + SPRITE_SLOT_TILE_CACHE));
    for (uint32_t i = 0; i < SPRITE_TILE_CACHE_ENTRIES; i++)
        guest_st32(cache + 4 * i, 0);

    GuestLocals locals(3 * PIXEL_LAYOUT_BYTES);
    const guest_addr atlas = locals.at(0), palette = locals.at(PIXEL_LAYOUT_BYTES);
    const guest_addr locked = locals.at(2 * PIXEL_LAYOUT_BYTES);
    pixel_layout_store(atlas, atlas_layout());
    pixel_layout_store(palette, palette_layout());
    for (uint32_t t = 0; t < SPRITE_TEXTURE_COUNT; t++) {
        const uint32_t texture = tex_create_from_image(atlas, 0);
        guest_st32(get(guest_ld32(slot + SPRITE_SLOT_TEXTURES)) + 4 * t, texture);
    }
    // Colours come from the caller's set: the copy ends where they begin.
    const guest_addr colours = set + bytes;
    for (uint32_t j = 0; j < SPRITE_PALETTE_COUNT; j++) {
        const uint32_t p = tex_palette_create(palette, 0);
        guest_st32(get(guest_ld32(slot + SPRITE_SLOT_PALETTES)) + 4 * j, p);
        if (p == 0 || tex_palette_lock(0, p, locked) == 0)
            continue;
        const guest_addr entries = guest_ld32(locked + PIXEL_LAYOUT_DATA);
        for (uint32_t i = 0; i < TEX_PALETTE_ENTRIES; i++) {
            const uint32_t v =
                i < SPRITE_PALETTE_COLOURS ? sprite_colour_from_1555(guest_ld16(colours + 32 * j + 2 * i)) : 0;
            guest_st32(entries + 4 * i, v);
        }
    }
    guest_st32(slot + SPRITE_SLOT_DATA, data);
    return index + 1;
}

uint32_t sprite_set_release(uint32_t handle)
{
    if (handle - 1 >= SPRITE_SLOT_COUNT)
        return 0;
    const guest_addr slot = sprite_slot(handle - 1);
    if (guest_ld32(slot + SPRITE_SLOT_DATA) == 0)
        return 1;
    const uint32_t palettes = guest_ld32(slot + SPRITE_SLOT_PALETTES);
    for (uint32_t j = 0; j < SPRITE_PALETTE_COUNT; j++)
        tex_palette_release(guest_ld32(get(palettes) + 4 * j));
    free_block(palettes);
    guest_st32(slot + SPRITE_SLOT_PALETTES, 0);
    const uint32_t textures = guest_ld32(slot + SPRITE_SLOT_TEXTURES);
    for (uint32_t t = 0; t < SPRITE_TEXTURE_COUNT; t++)
        tex_release(guest_ld32(get(textures) + 4 * t));
    free_block(textures);
    guest_st32(slot + SPRITE_SLOT_TEXTURES, 0);
    free_block(guest_ld32(slot + SPRITE_SLOT_TILE_CACHE));
    guest_st32(slot + SPRITE_SLOT_TILE_CACHE, 0);
    free_block(guest_ld32(slot + SPRITE_SLOT_DATA));
    guest_st32(slot + SPRITE_SLOT_DATA, 0);
    return 1;
}

uint32_t sprite_palette_set(uint32_t handle, uint32_t palette, guest_addr source_layout)
{
    if (!slot_in_use(handle) || palette >= SPRITE_PALETTE_COUNT)
        return 0;
    const guest_addr slot = sprite_slot(handle - 1);
    const uint32_t p = guest_ld32(get(guest_ld32(slot + SPRITE_SLOT_PALETTES)) + 4 * palette);
    // A palette that was never created has no entries to write.
    if (p == 0)
        return 1;
    GuestLocals local(PIXEL_LAYOUT_BYTES);
    if (tex_palette_lock(0, p, local.at(0)) == 0)
        return 1;
    const PixelLayout src = pixel_layout_load(source_layout);
    const PixelLayout dst = pixel_layout_load(local.at(0));
    for (int32_t i = 0; i < (int32_t)SPRITE_PALETTE_COLOURS; i++) {
        uint32_t v = pixel_get(src, i, 0);
        if (v & 0x80000000)
            v |= 0xFF000000;
        pixel_put(dst, i, 0, v);
    }
    return 1;
}

// ---- Guest entries ----------------------------------------------------------

GUEST_FUNCTION(sprite_set_create) { guest_cpu()->eax = (uint32_t)sprite_set_create(guest_arg32(0), guest_arg32(1)); }
GUEST_FUNCTION(sprite_set_release) { guest_cpu()->eax = (uint32_t)sprite_set_release(guest_arg32(0)); }
GUEST_FUNCTION(sprite_palette_set)
{
    guest_cpu()->eax = (uint32_t)sprite_palette_set(guest_arg32(0), guest_arg32(1), guest_arg32(2));
}

GUEST_MODULE_LIST(title_gfx_sprite_sets_planned_functions, "title/gfx/sprite_sets",
                  TITLE_GFX_SPRITE_SET_PLANNED_FUNCTIONS);
