#include "title/gfx/sprite_holders.h"

#include "title/core/guest_locals.h"
#include "title/gfx/pixels.h"
#include "title/gfx/sprite_cache.h"
#include "title/gfx/sprite_sets.h"
#include "title/gfx/sprites.h"

GUEST_FUNCTION(gfx_sprite_holders_clear) { tex_mem_fill(SPRITE_HOLDERS, 0, SPRITE_HOLDER_COUNT * SPRITE_HOLDER_BYTES); }

uint32_t gfx_sprite_create(guest_addr holder, uint32_t mode)
{
    if (guest_ld32(holder + SPRITE_HOLDER_HANDLE) == 0) {
        const uint32_t handle = sprite_set_create(guest_ld32(holder + SPRITE_HOLDER_SET), mode);
        guest_st32(holder + SPRITE_HOLDER_HANDLE, handle);
        guest_st32(holder + SPRITE_HOLDER_MODE, mode);
    }
    return guest_ld32(holder + SPRITE_HOLDER_HANDLE);
}

uint32_t gfx_sprite_release(guest_addr holder)
{
    const uint32_t handle = guest_ld32(holder + SPRITE_HOLDER_HANDLE);
    if (handle == 0)
        return 0;
    sprite_set_release(handle);
    guest_st32(holder + SPRITE_HOLDER_HANDLE, 0);
    return 1;
}

uint32_t gfx_sprite_draw(guest_addr holder, uint32_t frame, uint32_t palette_base, uint32_t colour)
{
    // A copy: later changes of transform slot 0 do not reach a draw in progress.
    GuestLocals matrix(64);
    for (uint32_t i = 0; i < 64; i += 4)
        guest_st32(matrix.at(i), guest_ld32(SPRITE_TRANSFORM_SLOT0 + i));
    sprite_draw(guest_ld32(holder + SPRITE_HOLDER_HANDLE), frame, matrix.at(0), colour, palette_base);
    return 0;
}

GUEST_FUNCTION(gfx_sprite_cache_age) { sprite_tile_cache_age(); }

// ---- Guest entries ----------------------------------------------------------

GUEST_FUNCTION(gfx_sprite_create) { guest_cpu()->eax = (uint32_t)gfx_sprite_create(guest_arg32(0), guest_arg32(1)); }
GUEST_FUNCTION(gfx_sprite_release) { guest_cpu()->eax = (uint32_t)gfx_sprite_release(guest_arg32(0)); }
GUEST_FUNCTION(gfx_sprite_draw)
{
    guest_cpu()->eax = (uint32_t)gfx_sprite_draw(guest_arg32(0), guest_arg32(1), guest_arg32(2), guest_arg32(3));
}

GUEST_MODULE_LIST(title_gfx_sprite_holders_planned_functions, "title/gfx/sprite_holders",
                  TITLE_GFX_SPRITE_HOLDER_PLANNED_FUNCTIONS);
