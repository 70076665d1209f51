#include "title/gfx/font.h"

#include "runtime/core/mlog.h"
#include "title/core/callees.h"
#include "title/core/guest_locals.h"
#include "title/gfx/bundles.h"
#include "title/sdk/sdk_plan.h"

MLOG_MODULE("[GFX] ");

// The pixel-shader creation of the graphics library: called by name.

namespace {

// The font's pixel-combiner definition: 60 words, these non-zero.
const struct {
    uint32_t offset, value;
} FONT_COMBINER[] = {
    {0x00, 0x18141010}, {0x20, 0x010C0002}, {0x24, 0x00001C00}, {0x68, 0x000000C0},
    {0x88, 0x08040000}, {0xAC, 0x00DADADA}, {0xB0, 0x00101010}, {0xB4, 0x000000C0},
    {0xD4, 0x00000101}, {0xD8, 1},          {0xEC, 0x10},
};

enum : uint32_t {
    E_FAIL = 0x80004005,
    E_OUTOFMEMORY = 0x8007000E
};

void set_defaults(guest_addr f)
{
    for (uint32_t i = 0; i < FONT_RECORD_SIZE; i += 4)
        guest_st32(f + i, 0);
    guest_st32(f + FONT_SIZE_A, FONT_DEFAULT_SIZE_BITS);
    guest_st32(f + FONT_SIZE_B, FONT_DEFAULT_SIZE_BITS);
    guest_stf32(f + FONT_SCALE_X, 1.0f);
    guest_stf32(f + FONT_SCALE_Y, 1.0f);
}

bool inside(guest_addr start, uint64_t bytes, guest_addr block, uint32_t block_bytes)
{
    return start >= block && (uint64_t)(start - block) + bytes <= block_bytes;
}

// Version 5: the map and the glyph table are used in place.
uint32_t load_v5(guest_addr f, guest_addr p, guest_addr block, uint32_t block_bytes)
{
    const uint32_t n = guest_ld16(p + FONT_V5_HIGHEST);
    if (!inside(p, FONT_V5_MAP + 2ull * n + 2 + 4, block, block_bytes))
        return E_FAIL;
    guest_st32(f + FONT_SIZE_A, guest_ld32(p + 0x04));
    guest_st32(f + FONT_INFO_A, guest_ld32(p + 0x08));
    guest_st32(f + FONT_INFO_B, guest_ld32(p + 0x0C));
    guest_st32(f + FONT_SIZE_B, guest_ld32(p + 0x10));
    guest_st16(f + FONT_HIGHEST, (uint16_t)n);
    guest_st32(f + FONT_MAP, p + FONT_V5_MAP);
    guest_st32(f + FONT_GLYPH_COUNT, guest_ld32(p + 0x18 + 2 * n));
    guest_st32(f + FONT_GLYPHS, p + 0x1C + 2 * n);
    return 0;
}

// Version 4: a map is built, and the glyph rectangles are shrunk by the
// title's cell margin c.
uint32_t load_v4(guest_addr f, guest_addr p, guest_addr block, uint32_t block_bytes)
{
    const uint32_t h = guest_ld32(p + FONT_V4_SIZE), w_px = guest_ld32(p + FONT_V4_WIDTH),
                   h_px = guest_ld32(p + FONT_V4_HEIGHT);
    const uint32_t first = guest_ld16(p + FONT_V4_FIRST), n = guest_ld16(p + FONT_V4_HIGHEST);
    const guest_addr glyphs = p + FONT_V4_GLYPHS;
    // The glyphs first..n must lie inside the bundle's header block, and the
    // sheet must have a size to scale by.
    const uint64_t glyph_bytes = n >= first ? (uint64_t)(n - first + 1) * FONT_V4_GLYPH_SIZE : 0;
    if (!inside(glyphs, glyph_bytes, block, block_bytes) || w_px == 0 || h_px == 0) {
        LOG_WARN("font information with glyphs %u-%u over a %ux%u sheet refused", first, n, w_px, h_px);
        return E_FAIL;
    }
    const double c = guest_ldf32(FONT_CELL_MARGIN);
    guest_stf32(f + FONT_SIZE_B, (float)(double)h);
    guest_stf32(f + FONT_SIZE_A, (float)((double)h + c));
    guest_st16(f + FONT_FIRST_V4, (uint16_t)first);
    guest_st16(f + FONT_HIGHEST, (uint16_t)n);
    guest_st16(f + FONT_HIGHEST_V4, (uint16_t)n);
    guest_st32(f + FONT_GLYPHS, glyphs);
    const guest_addr map = guest_call_cdecl(gfn::guest_crt_new, {2 * n + 2});
    guest_st32(f + FONT_MAP, map);
    if (map == 0)
        return E_OUTOFMEMORY;
    const float sx = (float)(((double)w_px - c) / (double)w_px), sy = (float)(((double)h_px - c) / (double)h_px);
    for (uint32_t i = 0; i <= n; i++) {
        if (i < first) {
            guest_st16(map + 2 * i, 0);
            continue;
        }
        guest_st16(map + 2 * i, (uint16_t)(i - first));
        const guest_addr g = glyphs + FONT_V4_GLYPH_SIZE * (i - first);
        guest_st16(g + FONT_V4_GLYPH_WORD, (uint16_t)(guest_ld16(g + FONT_V4_GLYPH_WORD) + 1));
        for (uint32_t k = 0; k < 4; k++) {
            const double s = (k & 1) ? (double)sy : (double)sx;
            guest_stf32(g + 4 * k, (float)((double)guest_ldf32(g + 4 * k) * s));
        }
    }
    return 0;
}

} // namespace

GUEST_FUNCTION(gfx_font_init)
{
    const guest_addr f = guest_cpu()->ecx;
    set_defaults(f);
    guest_cpu()->eax = f;
}

GUEST_FUNCTION(gfx_font_create)
{
    const guest_addr f = guest_cpu()->ecx;
    const guest_addr name = guest_arg32(0);
    uint32_t block_bytes = 0;
    uint32_t hr = xpr_load(f + FONT_BUNDLE, name, 2, 0, &block_bytes);
    if ((int32_t)hr < 0) {
        guest_cpu()->eax = E_FAIL;
        return;
    }
    const guest_addr block = guest_ld32(f + FONT_BUNDLE + XPR_BUNDLE_HEADERS);
    guest_st32(f + FONT_TEXTURE, block);
    guest_call_thiscall(gfx_font_shader_create, f);
    const guest_addr p = block + xpr_header_size(block) + XPR_USER_DATA_HEADER;
    if (!inside(p, 4, block, block_bytes)) {
        hr = E_FAIL;
    } else {
        switch (guest_ld32(p + FONT_INFO_VERSION)) {
        case 5:
            hr = load_v5(f, p, block, block_bytes);
            break;
        case 4:
            hr = load_v4(f, p, block, block_bytes);
            break;
        default:
            hr = E_FAIL;
            break;
        }
    }
    for (uint32_t vb : {FONT_VB_A, FONT_VB_B}) {
        if (hr != 0)
            break;
        const guest_addr buffer = guest_call_stdcall(gfn::sdk_d3d_create_vertex_buffer, {FONT_VB_BYTES});
        guest_st32(f + vb, buffer);
        if (buffer == 0)
            hr = E_OUTOFMEMORY;
    }
    if (hr == 0) {
        guest_stf32(f + FONT_VB_POSITION, 0.0f);
        guest_st32(f + FONT_VB_CURRENT, guest_ld32(f + FONT_VB_A));
    }
    guest_cpu()->eax = hr;
}

GUEST_FUNCTION(gfx_font_shader_create)
{
    const guest_addr f = guest_cpu()->ecx;
    GuestLocals locals(FONT_COMBINER_BYTES);
    const guest_addr def = locals.at(0);
    for (uint32_t i = 0; i < FONT_COMBINER_BYTES; i += 4)
        guest_st32(def + i, 0);
    for (const auto& w : FONT_COMBINER)
        guest_st32(def + w.offset, w.value);
    guest_call_stdcall(gfn::sdk_d3d_create_pixel_shader, {def, f + FONT_PIXEL_SHADER});
    guest_cpu()->eax = 0;
}

GUEST_FUNCTION(gfx_font_destroy)
{
    const guest_addr f = guest_cpu()->ecx;
    guest_call_thiscall(xpr_bundle_free, f + FONT_BUNDLE);
    for (uint32_t vb : {FONT_VB_A, FONT_VB_B}) {
        const guest_addr buffer = guest_ld32(f + vb);
        if (buffer)
            guest_call_stdcall(gfn::sdk_d3d_resource_release, {buffer});
        guest_st32(f + vb, 0);
    }
    if (guest_ld32(f + FONT_OWNS_GLYPHS)) {
        guest_call_stdcall(gfn::sdk_d3d_resource_release, {guest_ld32(f + FONT_TEXTURE)});
        guest_call_cdecl(gfn::guest_crt_delete, {guest_ld32(f + FONT_GLYPHS)});
    }
    guest_call_stdcall(gfn::sdk_d3d_delete_pixel_shader, {guest_ld32(f + FONT_PIXEL_SHADER)});
    static const uint32_t CLEARED[] = {FONT_TEXTURE, FONT_VB_CURRENT,  FONT_VB_POSITION, 0x5C,        0x60,
                                       0x64,         FONT_OWNS_GLYPHS, FONT_INFO_A,      FONT_INFO_B, FONT_GLYPH_COUNT,
                                       FONT_GLYPHS,  FONT_MAP,         FONT_PIXEL_SHADER};
    for (uint32_t at : CLEARED)
        guest_st32(f + at, 0);
    guest_st16(f + FONT_HIGHEST, 0);
    guest_st32(f + FONT_SIZE_A, FONT_DEFAULT_SIZE_BITS);
    guest_st32(f + FONT_SIZE_B, FONT_DEFAULT_SIZE_BITS);
    guest_cpu()->eax = 0;
}

GUEST_FUNCTION(gfx_font_dtor)
{
    const guest_addr f = guest_cpu()->ecx;
    guest_call_thiscall(gfx_font_destroy, f);
    guest_call_thiscall(xpr_bundle_free, f + FONT_BUNDLE);
}
GUEST_MODULE_LIST(title_gfx_font_planned_functions, "title/gfx/font", TITLE_GFX_FONT_PLANNED_FUNCTIONS);
