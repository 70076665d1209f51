#include "title/gfx/sprites.h"

#include "runtime/core/title_hooks.h"
#include "title/core/callees.h"
#include "title/core/entries/unassigned.h"
#include "title/core/guest_locals.h"
#include "title/gfx/sprite_cache.h"
#include "title/gfx/sprite_sets.h"

TITLE_CALLEE(gfx_render_state_get);
TITLE_CALLEE(gfx_vertices_draw_b);
TITLE_CALLEE(gfx_vec4_transform_fwd);

namespace {

enum : uint32_t {
    POINT_BYTES = 16,
    TRI_BYTES = 4 * SCREEN_TRI_TEX_WORDS, // 76
    ENTRY_BYTES = 8,
    ENTRY_DX = 0,
    ENTRY_DY = 2,
    ENTRY_FLAGS = 4,
    ENTRY_CELL = 6,
    CELL_FLIP_W = 0,
    CELL_FLIP_H = 1,
    CELL_W = 2,
    CELL_H = 3,
};

// Stored results are single-precision floats.
float f32(double v) { return (float)v; }

// The set's copy is `size` bytes from `data`: a table word names an offset
// inside it only when the record it leads to fits.
bool inside(uint32_t offset, uint32_t bytes, uint32_t size) { return offset <= size && bytes <= size - offset; }

void vertex_transform(guest_addr out, guest_addr point, guest_addr matrix)
{
    title_callee_call(callee_gfx_vec4_transform_fwd, GUEST_CONV_CDECL, {out, point, matrix});
}

} // namespace

void sprite_quad_build(guest_addr p0, guest_addr t1, guest_addr m, float s, int32_t g)
{
    const guest_addr t2 = t1 + TRI_BYTES;
    const float x = guest_ldf32(p0), y = guest_ldf32(p0 + 4);
    const guest_addr p1 = p0 + POINT_BYTES, p2 = p1 + POINT_BYTES, p3 = p2 + POINT_BYTES;
    guest_stf32(p1, f32((double)x + s));
    guest_stf32(p1 + 4, y);
    guest_stf32(p2, x);
    guest_stf32(p2 + 4, f32((double)y + s));
    guest_stf32(p3, f32((double)x + s));
    guest_stf32(p3 + 4, f32((double)y + s));
    vertex_transform(t1, p0, m);
    vertex_transform(t1 + 16, p1, m);
    vertex_transform(t1 + 32, p2, m);
    for (uint32_t i = 0; i < 32; i += 4)
        guest_st32(t2 + i, guest_ld32(t1 + 16 + i));
    vertex_transform(t2 + 32, p3, m);
    const float z = f32((double)guest_ldf32(m + 56) + guest_ldf32(SPRITE_DEPTH_BIAS));
    for (guest_addr t : {t1, t2})
        for (uint32_t v = 0; v < 3; v++)
            guest_stf32(t + 16 * v + 8, z);

    // Orientation of the transformed square; unordered comparisons hold none.
    const float x0 = guest_ldf32(t1), y0 = guest_ldf32(t1 + 4);
    const float x1 = guest_ldf32(t1 + 16), y1 = guest_ldf32(t1 + 20);
    const float x2 = guest_ldf32(t1 + 32), y2 = guest_ldf32(t1 + 36);
    uint32_t o = 0;
    if (x0 == x1) {
        if (y0 > y1)
            o = SPRITE_FLAG_MIRROR_X;
        if (x0 > x2)
            o |= SPRITE_FLAG_MIRROR_Y;
    }
    if (x0 == x2) {
        if (y0 > y2)
            o |= SPRITE_FLAG_MIRROR_Y;
        if (x0 > x1)
            o |= SPRITE_FLAG_MIRROR_X;
    }
    const uint32_t c = o ^ (uint32_t)g;
    const float e = guest_ldf32(SPRITE_E), k = guest_ldf32(SPRITE_K);
    float u = guest_ldf32(t1 + 4 * SCREEN_TRI_UV), v = guest_ldf32(t1 + 4 * SCREEN_TRI_UV + 4);
    if (c & SPRITE_FLAG_MIRROR_X)
        u = f32((double)u - e);
    if (c & SPRITE_FLAG_MIRROR_Y)
        v = f32((double)v - e);
    const double d = f32((double)s * k);
    const uint32_t fx = (g & SPRITE_FLAG_MIRROR_X) ? 1 : 0, fy = (g & SPRITE_FLAG_MIRROR_Y) ? 1 : 0;
    static const uint32_t CORNERS[2][3][2] = {{{0, 0}, {1, 0}, {0, 1}}, {{1, 0}, {0, 1}, {1, 1}}};
    const guest_addr tris[2] = {t1, t2};
    for (uint32_t t = 0; t < 2; t++)
        for (uint32_t n = 0; n < 3; n++) {
            const guest_addr uv = tris[t] + 4 * SCREEN_TRI_UV + 8 * n;
            guest_stf32(uv, f32(u + d * (CORNERS[t][n][0] ^ fx)));
            guest_stf32(uv + 4, f32(v + d * (CORNERS[t][n][1] ^ fy)));
        }
}

uint32_t sprite_draw(uint32_t handle, uint32_t frame, guest_addr matrix, uint32_t colour, uint32_t palette_base)
{
    {
        // The trace hook reads a call frame: return address, then the arguments.
        GuestLocals call(36);
        const uint32_t words[9] = {0, handle, frame, matrix, colour, palette_base, 0, 0, 0};
        for (uint32_t i = 0; i < 9; i++)
            guest_st32(call.at(4 * i), words[i]);
        hook_sprite_ram_dump();
    }
    if (handle - 1 >= SPRITE_SLOT_COUNT)
        return 0;
    const guest_addr slot = sprite_slot(handle - 1);
    if (guest_ld32(slot + SPRITE_SLOT_DATA) == 0)
        return 0;
    const uint32_t saved = title_callee_call(callee_gfx_render_state_get, GUEST_CONV_CDECL, {SPRITE_STATE_SWITCH});
    guest_call_cdecl(gfn::gfx_render_state_set, {SPRITE_STATE_SWITCH, 1});
    const guest_addr data = guest_call_cdecl(gfn::tex_get, {guest_ld32(slot + SPRITE_SLOT_DATA)});
    const guest_addr cache = guest_call_cdecl(gfn::tex_get, {guest_ld32(slot + SPRITE_SLOT_TILE_CACHE)});
    const guest_addr textures = guest_call_cdecl(gfn::tex_get, {guest_ld32(slot + SPRITE_SLOT_TEXTURES)});
    const guest_addr palettes = guest_call_cdecl(gfn::tex_get, {guest_ld32(slot + SPRITE_SLOT_PALETTES)});
    // Frame and cell numbers come from title data: every table word and
    // record is checked against the set's copy, whose size the copy itself
    // records; what does not fit is not drawn.
    const uint32_t size = guest_ld32(data + SPRITE_SET_PALETTES);
    const uint32_t ct = guest_ld32(data + SPRITE_SET_CELLS), ft = guest_ld32(data + SPRITE_SET_FRAMES);

    GuestLocals locals(4 * POINT_BYTES + 2 * TRI_BYTES);
    const guest_addr p0 = locals.at(0), t1 = locals.at(4 * POINT_BYTES), t2 = t1 + TRI_BYTES;
    guest_st32(t1 + 4 * SCREEN_TRI_COLOUR, colour);
    guest_st32(t2 + 4 * SCREEN_TRI_COLOUR, colour);
    for (uint32_t i = 0; i < 4; i++) {
        guest_stf32(p0 + POINT_BYTES * i + 8, 0.0f);
        guest_stf32(p0 + POINT_BYTES * i + 12, 1.0f);
    }
    guest_stf32(SPRITE_DEPTH_BIAS, 0.0f);

    uint32_t frame_at = 0;
    int32_t count = 0;
    if (frame < 0x40000000 && inside(ft, 4 * frame + 4, size)) {
        frame_at = ft + guest_ld32(data + ft + 4 * frame);
        if (inside(frame_at, 2, size))
            count = (int16_t)guest_ld16(data + frame_at);
        if (count > 0 && !inside(frame_at + 2, ENTRY_BYTES * (uint32_t)count, size))
            count = (int32_t)((size - frame_at - 2) / ENTRY_BYTES);
    }
    float pen_x = 0.0f, pen_y = 0.0f;
    const float k_units = guest_ldf32(SPRITE_K);
    for (int32_t n_entry = 0; n_entry < count; n_entry++) {
        const guest_addr e = data + frame_at + 2 + ENTRY_BYTES * (uint32_t)n_entry;
        const int16_t dx = (int16_t)guest_ld16(e + ENTRY_DX), dy = (int16_t)guest_ld16(e + ENTRY_DY);
        const uint16_t flags = guest_ld16(e + ENTRY_FLAGS);
        const int16_t cell = (int16_t)guest_ld16(e + ENTRY_CELL);
        pen_x = f32((double)pen_x - dx);
        pen_y = f32((double)pen_y - dy);
        if (cell < 0 || !inside(ct, 4 * (uint32_t)cell + 4, size))
            continue;
        const uint32_t z_off = ct + guest_ld32(data + ct + 4 * (uint32_t)cell);
        if (!inside(z_off, 4, size))
            continue;
        const guest_addr z = data + z_off;
        const uint32_t w = 8u * guest_ld8(z + CELL_W), h = 8u * guest_ld8(z + CELL_H);
        if (w == 0 || h == 0)
            continue;
        const bool wide = w >= h;
        const uint32_t s = wide ? h : w, n = (wide ? w : h) / s;
        float step_x = wide ? f32((double)s * guest_ldf32(SPRITE_A1)) : f32((double)s * guest_ldf32(SPRITE_A0));
        float step_y = wide ? 0.0f : f32((double)s * 1.0);
        float x = pen_x, y = pen_y;
        if (flags & SPRITE_FLAG_MIRROR_X) {
            x = f32((double)pen_x + 8.0 * guest_ld8(z + CELL_FLIP_W) - s);
            step_x = -step_x;
        }
        if (flags & SPRITE_FLAG_MIRROR_Y) {
            y = f32((double)pen_y + 8.0 * guest_ld8(z + CELL_FLIP_H) - s);
            step_y = -step_y;
        }
        const TileClass tc = tile_class_for(w, h);
        const TileClassInfo& info = tile_class_info(tc);
        uint32_t r;
        {
            GuestLocals top(4); // the trace hook reads the cell number here
            guest_st32(top.at(0), (uint32_t)(int32_t)cell);
            r = sprite_tile_cache_lookup(cache + info.block_offset, info.entries, cell);
            if (tc == TILE_SMALL)
                hook_tile_cache_trace(r);
        }
        const uint32_t texture = guest_ld32(textures + 4 * tile_texture_entry(tc, r));
        uint32_t tx, ty;
        tile_origin(tc, r, &tx, &ty);
        if (!(r & TILE_HIT))
            sprite_cell_load(z, texture, tc, r);
        const uint32_t palette = guest_ld32(palettes + 4 * ((((flags & 0xFFu) >> 4) + palette_base) & 15));
        for (uint32_t k = 0; k < n; k++) {
            guest_stf32(p0, x);
            guest_stf32(p0 + 4, y);
            x = f32((double)x + step_x);
            y = f32((double)y + step_y);
            const float px = guest_ldf32(SPRITE_PLACEMENT + 8 * k), py = guest_ldf32(SPRITE_PLACEMENT + 8 * k + 4);
            guest_stf32(t1 + 4 * SCREEN_TRI_UV, f32(k_units * ((double)tx + (double)f32((double)s * px))));
            guest_stf32(t1 + 4 * SCREEN_TRI_UV + 4, f32(k_units * ((double)ty + (double)f32((double)s * py))));
            sprite_quad_build(p0, t1, matrix, (float)s, (int32_t)(int16_t)flags);
            guest_call_cdecl(gfn::gfx_render_state_set, {SPRITE_STATE_TEXTURE, palette << 16 | texture});
            title_callee_call(callee_gfx_vertices_draw_b, GUEST_CONV_CDECL, {t1});
            title_callee_call(callee_gfx_vertices_draw_b, GUEST_CONV_CDECL, {t2});
        }
    }
    guest_call_cdecl(gfn::gfx_render_state_set, {SPRITE_STATE_SWITCH, saved});
    return 1;
}

// ---- Guest entries ----------------------------------------------------------

GUEST_FUNCTION(sprite_draw)
{
    guest_cpu()->eax =
        (uint32_t)sprite_draw(guest_arg32(0), guest_arg32(1), guest_arg32(2), guest_arg32(3), guest_arg32(4));
}

GUEST_MODULE_LIST(title_gfx_sprites_planned_functions, "title/gfx/sprites", TITLE_GFX_SPRITE_PLANNED_FUNCTIONS);
