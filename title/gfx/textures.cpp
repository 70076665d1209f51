#include "title/gfx/textures.h"

#include "title/core/callees.h"
#include "title/core/guest_locals.h"
#include "title/gfx/gfx_setup.h"
#include "title/sdk/sdk_plan.h"

TITLE_CALLEE(tex_reserve);
TITLE_CALLEE(tex_reserve_clear);

namespace {

void debug_message(guest_addr text) { guest_call_cdecl(gfx_debug_printf, {text}); }

// Swizzled format codes of the console's format list and their linear twins.
struct LinearPair {
    uint8_t swizzled, linear;
};
const LinearPair LINEAR_TWINS[] = {
    {0x02, 0x10}, // A1R5G5B5
    {0x04, 0x1D}, // A4R4G4B4
    {0x19, 0x1F}, // A8
    {0x3A, 0x3F}, // A8B8G8R8
    {0x06, 0x12}, // A8R8G8B8
    {0x3B, 0x40}, // B8G8R8A8
    {0x28, 0x17}, // G8B8
    {0x39, 0x3E}, // R4G4B4A4
    {0x38, 0x3D}, // R5G5B5A1
    {0x05, 0x11}, // R5G6B5
    {0x27, 0x37}, // R6G5B5
    {0x29, 0x16}, // R8B8
    {0x3C, 0x41}, // R8G8B8A8
    {0x03, 0x1C}, // X1R5G5B5
    {0x07, 0x1E}, // X8R8G8B8
    {0x1A, 0x20}, // A8L8
    {0x01, 0x1B}, // AL8
    {0x32, 0x35}, // L16
    {0x00, 0x13}, // L8
    {0x33, 0x36}, // V16U16
    {0x2A, 0x2E}, // D24S8
    {0x2B, 0x2F}, // F24S8
    {0x2C, 0x30}, // D16
    {0x2D, 0x31}, // F16
};

enum : uint32_t {
    TEX_FORMAT_LAST_SWIZZLED_CANDIDATE = 60,
    TEX_FORMAT_SWIZZLED_LIMIT = 16
};

// The palette layout's channels: 8-8-8-8 with red at 16, alpha at 24.
PixelLayout palette_layout(uint32_t flags, int32_t width, int32_t height, guest_addr data)
{
    PixelLayout l{};
    l.flags = flags;
    l.width = width;
    l.height = height;
    l.pitch = (uint32_t)width * 4;
    l.data = data;
    l.bytes_per_pixel = 4;
    l.red = {8, 16, 255};
    l.green = {8, 8, 255};
    l.blue = {8, 0, 255};
    l.alpha = {8, 24, 255};
    return l;
}

} // namespace

uint32_t tex_format_linear(uint32_t format)
{
    if (format > TEX_FORMAT_LAST_SWIZZLED_CANDIDATE)
        return format;
    for (const LinearPair& p : LINEAR_TWINS)
        if (p.swizzled == format)
            return p.linear;
    return format;
}

uint32_t tex_format_for(const PixelLayout& s, uint32_t mode)
{
    if (mode == TEX_MODE_DEPTH)
        return s.bytes_per_pixel == 4 ? TEX_FORMAT_LIN_D24S8 : TEX_FORMAT_LIN_D16;
    uint32_t format;
    switch (s.bytes_per_pixel) {
    case 0:
    case 1:
        format = TEX_FORMAT_P8;
        break;
    case 2:
        format = s.alpha.bits == 0 ? TEX_FORMAT_R5G6B5 : s.alpha.bits == 1 ? TEX_FORMAT_A1R5G5B5 : TEX_FORMAT_A4R4G4B4;
        break;
    default: // 3 or 4; wider layouts do not occur
        format = s.alpha.bits == 0 ? TEX_FORMAT_X8R8G8B8 : TEX_FORMAT_A8R8G8B8;
        break;
    }
    return mode == TEX_MODE_LINEAR ? tex_format_linear(format) : format;
}

uint32_t tex_upload_image(guest_addr source_layout, guest_addr texture_layout, guest_addr record, uint32_t level)
{
    title_callee_call(callee_tex_reserve_clear, GUEST_CONV_CDECL, {});
    PixelLayout l = pixel_layout_load(texture_layout);
    l.data = title_callee_call(callee_tex_reserve, GUEST_CONV_CDECL, {(uint32_t)l.height * l.pitch});
    guest_st32(texture_layout + PIXEL_LAYOUT_DATA, l.data);
    if (l.data == 0) {
        debug_message(TEX_MSG_NO_SCRATCH);
        return 0;
    }
    if (tex_layout_copy(texture_layout, source_layout) == 0) {
        debug_message(TEX_MSG_CONVERT_FAILED);
        return 0;
    }
    const guest_addr texture = guest_ld32(record + TEX_REC_TEXTURE);
    guest_call_stdcall(gfn::sdk_d3d_texture_lock_rect, {texture, level, record + TEX_REC_LOCKED_PITCH, 0, 0});
    const guest_addr bits = guest_ld32(record + TEX_REC_LOCKED_BITS);
    if ((int32_t)guest_ld32(record + TEX_REC_DESC) < (int32_t)TEX_FORMAT_SWIZZLED_LIMIT) {
        guest_call_stdcall(gfn::sdk_xgraphics_swizzle_rect,
                           {l.data, 0, 0, bits, (uint32_t)l.width, (uint32_t)l.height, 0, l.bytes_per_pixel});
    } else {
        // One block; the locked pitch is the packed row width for every
        // linear format the title creates.
        tex_mem_move(bits, l.data, (int32_t)((uint32_t)l.height * (uint32_t)l.width * l.bytes_per_pixel));
    }
    guest_st32(texture_layout + PIXEL_LAYOUT_DATA, 0);
    title_callee_call(callee_tex_reserve_clear, GUEST_CONV_CDECL, {});
    return 1;
}

uint32_t tex_create_from_image(guest_addr source_layout, uint32_t mode)
{
    uint32_t index = 1;
    while (index < TEX_RECORD_COUNT && guest_ld32(tex_record(index) + TEX_REC_TEXTURE) != 0)
        index++;
    if (index == TEX_RECORD_COUNT) {
        // The index past the table would overwrite the palette slots behind it.
        debug_message(TEX_MSG_TABLE_FULL);
        return 0;
    }
    const guest_addr rec = tex_record(index);
    const PixelLayout s = pixel_layout_load(source_layout);
    const uint32_t format = tex_format_for(s, mode);
    const guest_addr texture = guest_call_stdcall(
        gfn::sdk_d3d_create_texture, {(uint32_t)s.width, (uint32_t)s.height, 1, 1, 0, format, TEX_RESOURCE_TEXTURE});
    guest_st32(rec + TEX_REC_TEXTURE, texture);
    if (texture == 0) {
        debug_message(TEX_MSG_CREATE_FAILED);
        return 0;
    }
    GuestLocals locals(SURFACE_DESC_BYTES + PIXEL_LAYOUT_BYTES);
    const guest_addr desc = locals.at(0);
    const guest_addr layout = locals.at(SURFACE_DESC_BYTES);
    guest_call_stdcall(gfn::sdk_d3d_texture_get_level_desc, {texture, 0, desc});
    for (uint32_t i = 0; i < SURFACE_DESC_BYTES; i += 4)
        guest_st32(rec + TEX_REC_DESC + i, guest_ld32(desc + i));
    tex_layout_from_desc(layout, desc);
    guest_st32(layout, s.flags);
    pixel_layout_store(rec + TEX_REC_SOURCE, s);
    pixel_layout_store(rec + TEX_REC_LAYOUT, pixel_layout_load(layout));
    if (s.data != 0 && tex_upload_image(source_layout, layout, rec, 0) == 0) {
        guest_call_stdcall(gfn::sdk_d3d_resource_release, {texture});
        guest_st32(rec + TEX_REC_TEXTURE, 0);
        return 0;
    }
    guest_st32(TEX_LIVE_COUNT, guest_ld32(TEX_LIVE_COUNT) + 1);
    return index;
}

uint32_t tex_palette_create(guest_addr source_layout, uint32_t /*unused*/)
{
    uint32_t slot = 1;
    while (slot < TEX_PALETTE_COUNT && guest_ld32(tex_palette_slot(slot) + TEX_PAL_OBJECT) != 0)
        slot++;
    if (slot == TEX_PALETTE_COUNT)
        return 0; // the index past the table would name no slot
    const guest_addr at = tex_palette_slot(slot);
    const guest_addr palette = guest_call_stdcall(gfn::sdk_d3d_create_palette, {TEX_PALETTE_SIZE_256});
    guest_st32(at + TEX_PAL_OBJECT, palette);
    if (palette == 0)
        return 0;
    const guest_addr entries = guest_call_stdcall(gfn::sdk_d3d_palette_lock, {palette, 0});
    const PixelLayout p = pixel_layout_load(source_layout);
    // The palette holds 256 entries: a larger source is cut to what fits, so
    // neither the copy nor later edits through the slot's layout run past it.
    int32_t width = p.width, height = p.height;
    if (width > (int32_t)TEX_PALETTE_ENTRIES)
        width = TEX_PALETTE_ENTRIES;
    if (width > 0 && height > (int32_t)TEX_PALETTE_ENTRIES / width)
        height = TEX_PALETTE_ENTRIES / width;
    pixel_layout_store(at + TEX_PAL_LAYOUT, palette_layout(p.flags, width, height, entries));
    if (p.data != 0)
        tex_layout_copy(at + TEX_PAL_LAYOUT, source_layout);
    return slot;
}

uint32_t tex_palette_lock(uint32_t /*unused*/, uint32_t slot, guest_addr out)
{
    if (slot >= TEX_PALETTE_COUNT)
        return 0;
    const guest_addr at = tex_palette_slot(slot);
    const guest_addr entries = guest_call_stdcall(gfn::sdk_d3d_palette_lock, {guest_ld32(at + TEX_PAL_OBJECT), 0});
    guest_st32(at + TEX_PAL_LAYOUT + PIXEL_LAYOUT_DATA, entries);
    pixel_layout_store(out, pixel_layout_load(at + TEX_PAL_LAYOUT));
    return 1;
}

void tex_palette_fix_entries(uint32_t slot)
{
    if (slot >= TEX_PALETTE_COUNT)
        return;
    const PixelLayout l = pixel_layout_load(tex_palette_slot(slot) + TEX_PAL_LAYOUT);
    if (l.bytes_per_pixel != 4)
        return;
    const uint32_t n = l.width < 0                              ? 0
                       : l.width > (int32_t)TEX_PALETTE_ENTRIES ? TEX_PALETTE_ENTRIES
                                                                : (uint32_t)l.width;
    for (uint32_t i = 0; i < n; i++) {
        const guest_addr e = l.data + 4 * i;
        const uint8_t r = guest_ld8(e), b = guest_ld8(e + 2), a = guest_ld8(e + 3);
        guest_st8(e, b);
        guest_st8(e + 2, r);
        guest_st8(e + 3, a == 0x80 ? 0xFF : (uint8_t)(2 * a));
    }
}

uint32_t tex_release(uint32_t index)
{
    if (index >= TEX_RECORD_COUNT)
        return 0;
    const guest_addr rec = tex_record(index);
    const guest_addr texture = guest_ld32(rec + TEX_REC_TEXTURE);
    if (texture != 0) {
        guest_call_stdcall(gfn::sdk_d3d_resource_release, {texture});
        guest_st32(rec + TEX_REC_TEXTURE, 0);
        guest_st32(TEX_LIVE_COUNT, guest_ld32(TEX_LIVE_COUNT) - 1);
    }
    return 1;
}

uint32_t tex_palette_release(uint32_t slot)
{
    if (slot >= TEX_PALETTE_COUNT)
        return 0;
    const guest_addr at = tex_palette_slot(slot);
    const guest_addr palette = guest_ld32(at + TEX_PAL_OBJECT);
    if (palette != 0) {
        guest_call_stdcall(gfn::sdk_d3d_resource_release, {palette});
        guest_st32(at + TEX_PAL_OBJECT, 0);
    }
    return 1;
}

int32_t tex_width(uint32_t index)
{
    return index < TEX_RECORD_COUNT ? (int32_t)guest_ld32(tex_record(index) + PIXEL_LAYOUT_WIDTH) : 0;
}

int32_t tex_height(uint32_t index)
{
    return index < TEX_RECORD_COUNT ? (int32_t)guest_ld32(tex_record(index) + PIXEL_LAYOUT_HEIGHT) : 0;
}

// ---- Guest entries ----------------------------------------------------------

GUEST_FUNCTION(tex_create_from_image)
{
    guest_cpu()->eax = (uint32_t)tex_create_from_image(guest_arg32(0), guest_arg32(1));
}
GUEST_FUNCTION(tex_palette_create) { guest_cpu()->eax = (uint32_t)tex_palette_create(guest_arg32(0), guest_arg32(1)); }
GUEST_FUNCTION(tex_release) { guest_cpu()->eax = (uint32_t)tex_release(guest_arg32(0)); }
GUEST_FUNCTION(tex_palette_release) { guest_cpu()->eax = (uint32_t)tex_palette_release(guest_arg32(0)); }
GUEST_FUNCTION(tex_palette_lock)
{
    guest_cpu()->eax = (uint32_t)tex_palette_lock(guest_arg32(0), guest_arg32(1), guest_arg32(2));
}
GUEST_FUNCTION(tex_palette_fix_entries) { tex_palette_fix_entries(guest_arg32(0)); }
GUEST_FUNCTION(tex_width) { guest_cpu()->eax = (uint32_t)tex_width(guest_arg32(0)); }
GUEST_FUNCTION(tex_height) { guest_cpu()->eax = (uint32_t)tex_height(guest_arg32(0)); }

GUEST_MODULE_LIST(title_gfx_textures_planned_functions, "title/gfx/textures", TITLE_GFX_TEXTURE_PLANNED_FUNCTIONS);
