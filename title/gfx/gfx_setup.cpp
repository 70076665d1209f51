#include "title/gfx/gfx_setup.h"

#include <cstring>

#include "title/core/callees.h"
#include "title/core/guest_locals.h"
#include "title/core/entries/platform.h"
#include "title/gfx/font.h"
#include "title/gfx/render_states.h"
#include "title/gfx/shader_table.h"
#include "title/gfx/state_values.h"
#include "title/sdk/crt.h"
#include "title/sdk/sdk_plan.h"

// Neighbours without a known guest entry yet: called by name.
TITLE_CALLEE(gfx_arena_init);
TITLE_CALLEE(gfx_arena_alloc);
TITLE_CALLEE(gfx_arena_mark);
TITLE_CALLEE(gfx_arena_release);
TITLE_CALLEE(tex_table_setup);
TITLE_CALLEE(pad_system_setup);

namespace {

uint32_t clear(uint32_t flags, uint32_t colour)
{
    return guest_call_stdcall(gfn::sdk_d3d_clear, {0, 0, flags, colour, 0x3F800000u /* depth 1.0 */, 0});
}

// One of the two regions: allocated and zeroed, or 0 with the message.
guest_addr region_alloc(uint32_t bytes, guest_addr global)
{
    const guest_addr base = guest_call_stdcall(gfn::sdk_xapi_physical_alloc, {bytes, 0xFFFFFFFF, 0x1000, 4});
    guest_st32(global, base);
    if (base != 0) {
        for (uint32_t i = 0; i < bytes; i += 4)
            guest_st32(base + i, 0);
    } else {
        guest_call_cdecl(gfx_debug_printf, {GFX_OUT_OF_MEMORY_TEXT});
    }
    return base;
}

uint32_t font_create()
{
    guest_st32(GFX_FONT_FLAG, 0);
    return guest_call_thiscall(gfx_font_create, GFX_FONT, {GFX_FONT_BUNDLE_NAME});
}

// The copy loop of both entries: lowest address first; eax one past the end.
void byte_copy(guest_addr dst, guest_addr src, int32_t count)
{
    for (int32_t i = 0; i < count; i++)
        guest_st8(dst++, guest_ld8(src++));
    guest_cpu()->eax = dst;
}

} // namespace

GUEST_FUNCTION(gfx_frame_setup)
{
    // Without its region the arena and the texture table stay unset (rather
    // than over address 0), so every allocation from them fails.
    const guest_addr scratch = region_alloc(GFX_SCRATCH_BYTES, GFX_SCRATCH_REGION);
    if (scratch != 0)
        title_callee_call(callee_gfx_arena_init, GUEST_CONV_CDECL, {GFX_ARENA, scratch, GFX_SCRATCH_BYTES, 4});
    const guest_addr textures = region_alloc(GFX_TEXTURE_BYTES, GFX_TEXTURE_REGION);
    if (textures != 0)
        title_callee_call(callee_tex_table_setup, GUEST_CONV_CDECL, {textures, GFX_TEXTURE_BYTES, 0x20});
    for (uint32_t i = 0; i < GFX_MODEL_HANDLE_COUNT; i++)
        guest_st32(GFX_MODEL_HANDLES + 4 * i, 0);

    gfx_dirty_set(0x3000);
    guest_st32(D3DLIB_RS_SWITCH_2, 0);
    guest_call_stdcall(gfn::sdk_d3d_set_render_state_cull, {0});
    guest_call_stdcall(gfn::sdk_d3d_set_zenable, {1});
    gfx_push_method(D3DLIB_M_ZWRITE, 1);

    guest_st32(D3DLIB_RS_ZWRITE, 1);
    guest_st32(GFX_RASTER_WORD, 0x102);
    guest_st32(D3DLIB_RS_SWITCH_0, 0);
    gfx_dirty_set(0x3000);
    guest_st32(D3DLIB_RS_SWITCH_2, 0);
    guest_call_stdcall(gfn::sdk_d3d_set_render_state_cull, {0});
    guest_call_cdecl(gfx_lighting_mode_apply, {0x102});

    gfx_dirty_set(0x2400);
    guest_st32(D3DLIB_RS_SWITCH_14, 0);
    guest_st32(D3DLIB_RS_SWITCH_15, 0);
    guest_st32(GFX_BLEND_WORD, 0x38B032);
    guest_call_cdecl(gfx_blend_word_apply, {0, 0x38B032});
    guest_st32(GFX_BLEND_WORD, guest_ld32(GFX_BLEND_APPLIED));

    guest_st32(GFX_WORD_340, 0);
    guest_st32(GFX_WORD_340_COPY, 0);
    gfx_push_method(D3DLIB_M_WORD_340, 0);
    guest_st32(D3DLIB_RS_WORD_F54, 0);

    if (guest_ld32(GFX_RASTER_APPLIED) != guest_ld32(GFX_RASTER_WORD))
        guest_call_cdecl(gfx_raster_word_commit, {guest_ld32(GFX_RASTER_WORD)});
    if (guest_ld32(GFX_BLEND_APPLIED) != guest_ld32(GFX_BLEND_WORD))
        guest_call_cdecl(gfx_blend_word_apply, {guest_ld32(GFX_BLEND_APPLIED), guest_ld32(GFX_BLEND_WORD)});
    guest_call_cdecl(gfn::gfx_render_state_set, {94, 5});

    title_callee_call(callee_pad_system_setup, GUEST_CONV_CDECL, {});
    font_create();
    clear(GFX_CLEAR_ALL, 0);
    guest_call_stdcall(gfn::sdk_d3d_swap_buffers, {0});

    guest_st32(GFX_ALLOC_CALLBACK, GFX_ARENA_ALLOC_ENTRY);
    guest_st32(GFX_RELEASE_CALLBACK, GFX_CRT_FREE_ENTRY);
    guest_call_cdecl(resource_table_load);

    guest_st32(GFX_BACK_BUFFER, guest_call_stdcall(gfn::sdk_d3d_get_back_buffer, {0}));
    guest_st32(GFX_DEPTH_SURFACE, guest_call_stdcall(gfn::sdk_d3d_get_depth_surface));
    guest_st32(GFX_OFFSCREEN_TEXTURE, guest_call_stdcall(gfn::sdk_d3d_create_texture,
                                                         {GFX_SCREEN_WIDTH, GFX_SCREEN_HEIGHT, 1, 1, 0, 0x1E, 3}));
    const uint32_t s = guest_call_stdcall(gfn::sdk_d3d_get_surface, {guest_ld32(GFX_OFFSCREEN_TEXTURE), 0});
    guest_call_stdcall(gfn::sdk_d3d_set_target_surfaces, {s, guest_ld32(GFX_DEPTH_SURFACE)});
    guest_call_stdcall(gfn::sdk_d3d_resource_release, {s});
    guest_cpu()->eax = 1;
}

GUEST_FUNCTION(gfx_clear_all)
{
    clear(GFX_CLEAR_ALL, guest_ld32(GFX_CLEAR_COLOUR));
    guest_cpu()->eax = 1;
}

GUEST_FUNCTION(gfx_clear_colour) { guest_cpu()->eax = clear(GFX_CLEAR_COLOUR_ONLY, guest_ld32(GFX_CLEAR_COLOUR)); }

GUEST_FUNCTION(gfx_clear_select)
{
    const uint32_t mode = guest_arg32(0);
    if (mode > 1) {
        guest_cpu()->eax = 0;
        return;
    }
    clear(mode == 1 ? GFX_CLEAR_COLOUR_ONLY : GFX_CLEAR_DEPTH_ONLY, guest_ld32(GFX_CLEAR_COLOUR));
    guest_cpu()->eax = 1;
}

GUEST_FUNCTION(gfx_debug_printf)
{
    const guest_addr format = guest_arg32(0);
    const guest_addr cursor = guest_arg_slot(guest_cpu()->esp, 1);
    GuestLocals locals(GFX_PRINT_BUFFER);
    const guest_addr buf = locals.at(0);
    // The formatter stops within the 2048 bytes; the suffix (with its
    // terminator) then goes where it fits, cutting the message if need be.
    guest_call_cdecl(gfn::guest_crt_vsprintf, {buf, format, cursor});
    uint32_t len = 0;
    while (len < GFX_PRINT_BUFFER - 1 && guest_ld8(buf + len) != 0)
        len++;
    uint32_t suffix = 0;
    while (suffix < 16 && guest_ld8(GFX_PRINT_SUFFIX + suffix) != 0)
        suffix++;
    if (len + suffix + 1 > GFX_PRINT_BUFFER)
        len = GFX_PRINT_BUFFER - 1 - suffix;
    for (uint32_t i = 0; i < suffix; i++)
        guest_st8(buf + len + i, guest_ld8(GFX_PRINT_SUFFIX + i));
    guest_st8(buf + len + suffix, 0);
    guest_call_stdcall(gfn::sdk_xapi_debug_print, {buf});
    guest_cpu()->eax = 1;
}

GUEST_FUNCTION(gfx_texture_select)
{
    const uint32_t stage = guest_arg32(0), number = guest_arg32(1);
    const guest_addr t = gfx_texture_object(number);
    if (t == 0) {
        guest_cpu()->eax = 0;
        return;
    }
    guest_st32(GFX_LAST_TEXTURE, number);
    guest_call_stdcall(gfn::sdk_d3d_set_texture, {stage, t});
    guest_cpu()->eax = 1;
}

GUEST_FUNCTION(gfx_byte_copy)
{
    const guest_addr dst = guest_arg32(0), src = guest_arg32(1);
    const int32_t count = (int32_t)guest_arg32(2);
    byte_copy(dst, src, count);
}

// The second entry, eight bytes into the first: destination and source come
// in eax and ecx, the count in the third stack word as at the first entry.
GUEST_FUNCTION(gfx_byte_copy_tail)
{
    const guest_addr dst = guest_cpu()->eax, src = guest_cpu()->ecx;
    const int32_t count = (int32_t)guest_arg32(2);
    byte_copy(dst, src, count);
}

GUEST_FUNCTION(gfx_time_fields_get)
{
    guest_addr out[5];
    for (int i = 0; i < 5; i++)
        out[i] = guest_arg32(i);
    GuestLocals locals(16);
    const guest_addr t = locals.at(0);
    guest_call_stdcall(gfn::sdk_xapi_get_system_time, {t});
    // Fields: year, month, day of week, day, hour, minute, second, millisecond.
    static const uint32_t FIELD[5] = {1, 3, 4, 5, 6};
    for (int i = 0; i < 5; i++)
        guest_st16(out[i], guest_ld16(t + 2 * FIELD[i]));
}

GUEST_FUNCTION(gfx_tick_count) { guest_cpu()->eax = guest_call_stdcall(gfn::sdk_xapi_get_tick_count); }

GUEST_FUNCTION(gfx_tex_object_call_a)
{
    const uint32_t size = guest_arg32(0);
    guest_cpu()->eax = title_callee_call(callee_gfx_arena_alloc, GUEST_CONV_CDECL, {GFX_ARENA, size, 0});
}

GUEST_FUNCTION(gfx_tex_object_call_b)
{
    const guest_addr marker = guest_arg32(0);
    guest_cpu()->eax = title_callee_call(callee_gfx_arena_mark, GUEST_CONV_CDECL, {GFX_ARENA, 0, marker});
}

GUEST_FUNCTION(gfx_tex_object_call_c)
{
    const guest_addr marker = guest_arg32(0);
    title_callee_call(callee_gfx_arena_release, GUEST_CONV_CDECL, {GFX_ARENA, marker});
}

GUEST_FUNCTION(gfx_frame_d3d_call)
{
    const uint32_t x = guest_arg32(0), y = guest_arg32(1);
    guest_call_stdcall(gfn::sdk_d3d_set_screen_offset, {x, y});
}

GUEST_FUNCTION(gfx_return_true) { guest_cpu()->eax = 1; }

GUEST_FUNCTION(gfx_font_load_default)
{
    const int32_t r = (int32_t)font_create();
    GuestCpuState* c = guest_cpu();
    c->eax = (c->eax & ~0xFFu) | (r >= 0 ? 1u : 0u);
}

GUEST_MODULE_LIST(title_gfx_setup_functions, "title/gfx/gfx_setup", TITLE_GFX_SETUP_FUNCTIONS);
GUEST_MODULE_LIST(title_gfx_gfx_setup_planned_functions, "title/gfx/gfx_setup", TITLE_GFX_SETUP_PLANNED_FUNCTIONS);
