#include "title/gfx/tex_edit.h"

#include <cstdio>

#include "title/core/guest_locals.h"
#include "title/gfx/pixels.h"
#include "title/gfx/textures.h"
#include "title/sdk/sdk_plan.h"

namespace {

inline constexpr uint32_t TEX_FORMAT_FIRST_LINEAR = 16;

// Equal when width, height and every word from bytes per pixel to alpha
// maximum agree; flags, pitch and data are not compared.
bool layouts_equal(const PixelLayout& a, const PixelLayout& b)
{
    return a.width == b.width && a.height == b.height && a.bytes_per_pixel == b.bytes_per_pixel &&
           a.red.bits == b.red.bits && a.red.shift == b.red.shift && a.red.max == b.red.max &&
           a.green.bits == b.green.bits && a.green.shift == b.green.shift && a.green.max == b.green.max &&
           a.blue.bits == b.blue.bits && a.blue.shift == b.blue.shift && a.blue.max == b.blue.max &&
           a.alpha.bits == b.alpha.bits && a.alpha.shift == b.alpha.shift && a.alpha.max == b.alpha.max;
}

uint32_t pixel_bits(const PixelLayout& l)
{
    if (l.bytes_per_pixel != 0)
        return 8 * l.bytes_per_pixel;
    return (l.flags & PIXEL_FLAG_BYTE_INDICES) ? 8 : 4;
}

uint64_t level_bytes(const PixelLayout& l) { return l.height > 0 ? (uint64_t)l.pitch * (uint32_t)l.height : 0; }

bool is_linear(guest_addr rec) { return (int32_t)guest_ld32(rec + TEX_REC_DESC) >= (int32_t)TEX_FORMAT_FIRST_LINEAR; }

void set_data(guest_addr layout, guest_addr data) { guest_st32(layout + PIXEL_LAYOUT_DATA, data); }

} // namespace

uint32_t tex_upload_unswizzle(guest_addr rect, uint32_t index, guest_addr out, uint32_t mode)
{
    if (index >= TEX_RECORD_COUNT)
        return 0;
    const guest_addr rec = tex_record(index);
    PixelLayout tex = pixel_layout_load(rec + TEX_REC_LAYOUT);
    const guest_addr texture = guest_ld32(rec + TEX_REC_TEXTURE);
    if (texture == 0)
        return 0;
    guest_call_stdcall(gfn::sdk_d3d_texture_get_level_desc, {texture, 0, rec + TEX_REC_DESC});
    const uint32_t width = guest_ld32(rec + TEX_REC_DESC + SURFACE_DESC_WIDTH);
    const uint32_t height = guest_ld32(rec + TEX_REC_DESC + SURFACE_DESC_HEIGHT);
    const bool direct = mode == TEX_EDIT_IN_PLACE || is_linear(rec);
    const PixelLayout src = pixel_layout_load(rec + TEX_REC_SOURCE);
    const bool equal = layouts_equal(tex, src);
    if (!direct) {
        // Scratch A ends at the device pointer and B at A: a level that does
        // not fit is refused rather than run into either.
        const uint64_t unswizzled = (uint64_t)width * height * tex.bytes_per_pixel;
        if (unswizzled > TEX_EDIT_BUFFER_A_BYTES || level_bytes(tex) > TEX_EDIT_BUFFER_A_BYTES ||
            (!equal && level_bytes(src) > TEX_EDIT_BUFFER_B_BYTES)) {
            std::fprintf(stderr, "[GFX] texture %u: level of %ux%u does not fit the edit buffers; edit refused\n",
                         index, width, height);
            return 0;
        }
    }
    int32_t left = 0, top = 0;
    if (rect == 0) {
        guest_st32(rec + TEX_REC_EDIT_RECT_PTR, 0);
        const uint32_t r[4] = {0, 0, width, height};
        for (uint32_t i = 0; i < 4; i++)
            guest_st32(rec + TEX_REC_EDIT_RECT + 4 * i, r[i]);
    } else {
        guest_st32(rec + TEX_REC_EDIT_RECT_PTR, rec + TEX_REC_EDIT_RECT);
        for (uint32_t i = 0; i < 4; i++)
            guest_st32(rec + TEX_REC_EDIT_RECT + 4 * i, (uint32_t)(int32_t)(int16_t)guest_ld16(rect + 2 * i));
        left = (int16_t)guest_ld16(rect);
        top = (int16_t)guest_ld16(rect + 2);
    }
    guest_call_stdcall(gfn::sdk_d3d_texture_lock_rect, {texture, 0, rec + TEX_REC_LOCKED_PITCH, 0, 0});
    const guest_addr locked = guest_ld32(rec + TEX_REC_LOCKED_BITS);
    PixelLayout handed;
    if (direct) {
        tex.data = locked;
        set_data(rec + TEX_REC_LAYOUT, locked);
        set_data(rec + TEX_REC_SOURCE, locked);
        handed = tex;
    } else {
        if (mode != TEX_EDIT_OVERWRITE) {
            if (rect == 0) {
                guest_call_stdcall(gfn::sdk_xgraphics_unswizzle_rect,
                                   {locked, width, height, 0, TEX_EDIT_BUFFER_A, 0, 0, tex.bytes_per_pixel});
            } else {
                GuestLocals point(8);
                guest_st32(point.at(0), (uint32_t)left);
                guest_st32(point.at(4), (uint32_t)top);
                guest_call_stdcall(gfn::sdk_xgraphics_unswizzle_rect,
                                   {locked, width, height, rec + TEX_REC_EDIT_RECT, TEX_EDIT_BUFFER_A,
                                    width * tex.bytes_per_pixel, point.at(0), tex.bytes_per_pixel});
            }
        }
        tex.data = TEX_EDIT_BUFFER_A;
        if (equal) {
            set_data(rec + TEX_REC_LAYOUT, TEX_EDIT_BUFFER_A);
            set_data(rec + TEX_REC_SOURCE, TEX_EDIT_BUFFER_A);
            handed = tex;
        } else {
            handed = src;
            handed.data = TEX_EDIT_BUFFER_B;
            set_data(rec + TEX_REC_SOURCE, TEX_EDIT_BUFFER_B);
            pixel_layout_convert(handed, tex);
        }
    }
    guest_st32(rec + TEX_REC_EDIT_MODE, mode);
    handed.flags |= PIXEL_FLAG_EDIT;
    pixel_layout_store(out, handed);
    return 1;
}

uint32_t tex_upload_swizzle(uint32_t index)
{
    if (index >= TEX_RECORD_COUNT)
        return 0;
    const guest_addr rec = tex_record(index);
    if (guest_ld32(rec + TEX_REC_TEXTURE) == 0)
        return 0;
    if (guest_ld32(rec + TEX_REC_EDIT_MODE) == TEX_EDIT_IN_PLACE || is_linear(rec))
        return 1;
    PixelLayout tex = pixel_layout_load(rec + TEX_REC_LAYOUT);
    const PixelLayout src = pixel_layout_load(rec + TEX_REC_SOURCE);
    if (!layouts_equal(tex, src)) {
        // Converting in place inside B is exact only when no texture pixel or
        // row is wider than the source's; a widening pair goes to A instead,
        // so no unread source pixel is overwritten.
        const bool widening = pixel_bits(tex) > pixel_bits(src) || tex.pitch > src.pitch;
        tex.data = widening ? TEX_EDIT_BUFFER_A : TEX_EDIT_BUFFER_B;
        if (level_bytes(tex) > (widening ? TEX_EDIT_BUFFER_A_BYTES : TEX_EDIT_BUFFER_B_BYTES))
            return 0;
        set_data(rec + TEX_REC_LAYOUT, tex.data);
        pixel_layout_convert(tex, src);
    }
    const uint32_t width = guest_ld32(rec + TEX_REC_DESC + SURFACE_DESC_WIDTH);
    const uint32_t height = guest_ld32(rec + TEX_REC_DESC + SURFACE_DESC_HEIGHT);
    const guest_addr locked = guest_ld32(rec + TEX_REC_LOCKED_BITS);
    // The rectangle is taken from where begin put it: at (left, top) of the
    // full-size scratch image, to the same point of the texture.
    GuestLocals point(8);
    guest_st32(point.at(0), guest_ld32(rec + TEX_REC_EDIT_RECT));
    guest_st32(point.at(4), guest_ld32(rec + TEX_REC_EDIT_RECT + 4));
    guest_call_stdcall(gfn::sdk_xgraphics_swizzle_rect, {tex.data, tex.pitch, rec + TEX_REC_EDIT_RECT, locked, width,
                                                         height, point.at(0), tex.bytes_per_pixel});
    return 1;
}

// ---- Guest entries ----------------------------------------------------------

GUEST_FUNCTION(tex_upload_unswizzle)
{
    guest_cpu()->eax = (uint32_t)tex_upload_unswizzle(guest_arg32(0), guest_arg32(1), guest_arg32(2), guest_arg32(3));
}
GUEST_FUNCTION(tex_upload_swizzle) { guest_cpu()->eax = (uint32_t)tex_upload_swizzle(guest_arg32(0)); }

GUEST_MODULE_LIST(title_gfx_tex_edit_planned_functions, "title/gfx/tex_edit", TITLE_GFX_TEX_EDIT_PLANNED_FUNCTIONS);
