#include "title/gfx/tex_register.h"

#include "title/core/callees.h"
#include "title/core/guest_locals.h"
#include "title/game/entries/screens.h"
#include "title/gfx/entries/graphics_api.h"
#include "title/gfx/gfx_setup.h"
#include "title/sdk/sdk_plan.h"

// Texture records and palettes (texture area), scratch arena marks, image
// readers: called by name. (The menu colour fix the readers' 16-bit output
// gets is menu_picture_swap_red_blue.)
TITLE_CALLEE(tex_reserve_clear);
TITLE_CALLEE(tex_create_from_image);
TITLE_CALLEE(tex_palette_create);
TITLE_CALLEE(tex_release);
TITLE_CALLEE(tex_palette_release);
TITLE_CALLEE(tex_tim2_image_layout);
TITLE_CALLEE(tex_tim2_image_decode);
TITLE_CALLEE(tex_tim2_clut_layout);
TITLE_CALLEE(tex_tim2_clut_decode);
TITLE_CALLEE(tex_pic_parse);
TITLE_CALLEE(tex_pic_decode);
TITLE_CALLEE(gfx_tex_object_call_c);

namespace {

enum : uint32_t {
    D3DX_DEFAULT = 0xFFFFFFFF, // width, height and format taken from the file
    D3DX_FULL_CHAIN = 0,
    D3DX_POOL_MANAGED = 1,
    D3DX_FILTER_POINT = 2,
    ARENA_MARK_SIZE = 4,
};

uint32_t call(TitleCallee& c, std::initializer_list<uint32_t> args)
{
    return title_callee_call(c, GUEST_CONV_CDECL, args);
}

guest_addr state_byte(uint32_t n) { return TEX_STATE_BYTES + n; }

struct Channel {
    uint32_t bits, shift, max;
};

// Channel layout of the direct-colour formats (2 = 16-bit 1-5-5-5 with red
// low, 3 = 24-bit, 4 = 32-bit), in the order red, green, blue, alpha.
bool direct_format(uint32_t format, uint32_t* bpp, Channel ch[4])
{
    static const Channel F16[4] = {{5, 0, 0x1F}, {5, 5, 0x1F}, {5, 10, 0x1F}, {1, 15, 1}};
    static const Channel F24[4] = {{8, 0, 0xFF}, {8, 8, 0xFF}, {8, 16, 0xFF}, {0, 0, 0}};
    static const Channel F32[4] = {{8, 0, 0xFF}, {8, 8, 0xFF}, {8, 16, 0xFF}, {8, 24, 0xFF}};
    const Channel* src = nullptr;
    switch (format & 0xF) {
    case 2:
        *bpp = 2, src = F16;
        break;
    case 3:
        *bpp = 3, src = F24;
        break;
    case 4:
        *bpp = 4, src = F32;
        break;
    default:
        return false;
    }
    for (int i = 0; i < 4; i++)
        ch[i] = src[i];
    return true;
}

void write_channels(guest_addr layout, const Channel ch[4])
{
    static const uint32_t AT[4] = {LAYOUT_RED, LAYOUT_GREEN, LAYOUT_BLUE, LAYOUT_ALPHA};
    for (int i = 0; i < 4; i++) {
        guest_st32(layout + AT[i], ch[i].bits);
        guest_st32(layout + AT[i] + LAYOUT_CHANNEL_SHIFT, ch[i].shift);
        guest_st32(layout + AT[i] + 2 * LAYOUT_CHANNEL_SHIFT, ch[i].max);
    }
}

bool pair_free(uint32_t p) { return guest_ld32(TEX_PALETTE_PAIRS + TEX_PALETTE_PAIR_SIZE * p) == TEX_WORD_FREE; }

// Steps common to tex_register and tex_register_one once the state byte is
// known to be free: create, record, take a palette pair for indexed pictures.
int32_t register_entry(uint32_t n, guest_addr entry)
{
    const int32_t count = (int32_t)guest_ld32(TEX_REG_COUNT);
    // Registration indices from 128 on could not be named by a state byte.
    if (count < 0 || count >= (int32_t)TEX_REG_CAPACITY || count >= (int32_t)TEX_REG_NAMEABLE)
        return -1;
    const bool indexed = (guest_ld32(entry + TEX_ENTRY_FORMAT) & 0xF0) != 0;
    const int32_t p = (int32_t)guest_ld32(TEX_PALETTE_PAIR_COUNT);
    // The pair is checked before anything is created, so a refusal leaves
    // no texture or palette that nothing would ever release.
    if (indexed && (p < 0 || p >= (int32_t)TEX_PALETTE_PAIR_CAPACITY || !pair_free((uint32_t)p)))
        return -1;

    const uint32_t word = guest_call_cdecl(tex_register_from_image, {entry});
    guest_st32(TEX_REG_TABLE + 4u * (uint32_t)count, word);
    if (indexed) {
        const guest_addr pair = TEX_PALETTE_PAIRS + TEX_PALETTE_PAIR_SIZE * (uint32_t)p;
        guest_st32(pair, word);
        guest_st32(pair + 4, (uint32_t)(int32_t)(int16_t)guest_ld16(entry + TEX_ENTRY_PAIR));
        guest_st32(TEX_PALETTE_PAIR_COUNT, (uint32_t)(p + 1));
    }
    guest_st8(state_byte(n), (uint8_t)count);
    guest_st32(TEX_REG_COUNT, (uint32_t)(count + 1));
    return 0;
}

bool state_free(uint32_t n) { return n < TEX_STATE_COUNT && guest_ld8(state_byte(n)) == TEX_STATE_FREE; }

bool list_ended(guest_addr entry) { return (int16_t)guest_ld16(entry + TEX_ENTRY_WIDTH) <= 0; }

} // namespace

uint32_t tex_state_word(uint32_t n)
{
    if (n >= TEX_STATE_COUNT)
        return TEX_WORD_FREE;
    const int8_t index = (int8_t)guest_ld8(state_byte(n));
    return index < 0 ? TEX_WORD_FREE : guest_ld32(TEX_REG_TABLE + 4u * (uint32_t)index);
}

GUEST_FUNCTION(tex_registry_reset)
{
    for (uint32_t i = 0; i < TEX_REG_CAPACITY; i++)
        guest_st32(TEX_REG_TABLE + 4 * i, TEX_WORD_FREE);
    for (uint32_t i = 0; i < TEX_PALETTE_PAIR_CAPACITY; i++) {
        guest_st32(TEX_PALETTE_PAIRS + TEX_PALETTE_PAIR_SIZE * i, TEX_WORD_FREE);
        guest_st32(TEX_PALETTE_PAIRS + TEX_PALETTE_PAIR_SIZE * i + 4, 0);
    }
    for (uint32_t i = 0; i < TEX_STATE_COUNT; i++)
        guest_st8(state_byte(i), TEX_STATE_FREE);
    guest_st32(TEX_REG_COUNT, 0);
    guest_st32(TEX_PALETTE_PAIR_COUNT, 0);
}

GUEST_FUNCTION(tex_registry_release_all)
{
    // The count is read again every step: a release may call back into code
    // that registers.
    for (uint32_t i = 0; i < TEX_REG_CAPACITY && (int32_t)i < (int32_t)guest_ld32(TEX_REG_COUNT); i++) {
        const guest_addr w = TEX_REG_TABLE + 4 * i;
        if (guest_ld32(w) == TEX_WORD_FREE)
            continue;
        const uint32_t palette = guest_ld16(w + 2);
        if (palette != TEX_HALF_FREE) {
            call(callee_tex_palette_release, {palette});
            guest_st16(w + 2, TEX_HALF_FREE);
        }
        const uint32_t texture = guest_ld16(w);
        if (texture != TEX_HALF_FREE && call(callee_tex_release, {texture}) == 1)
            guest_st16(w, TEX_HALF_FREE);
    }
    for (uint32_t i = 0; i < TEX_STATE_COUNT; i++)
        guest_st8(state_byte(i), TEX_STATE_FREE);
    guest_st32(TEX_REG_COUNT, 0);
}

GUEST_FUNCTION(tex_palette_slots_reset)
{
    const int32_t count = (int32_t)guest_ld32(TEX_PALETTE_PAIR_COUNT);
    for (int32_t i = 0; i < count && i < (int32_t)TEX_PALETTE_PAIR_CAPACITY; i++) {
        guest_st32(TEX_PALETTE_PAIRS + TEX_PALETTE_PAIR_SIZE * (uint32_t)i, TEX_WORD_FREE);
        guest_st32(TEX_PALETTE_PAIRS + TEX_PALETTE_PAIR_SIZE * (uint32_t)i + 4, 0);
    }
    guest_st32(TEX_PALETTE_PAIR_COUNT, 0);
}

GUEST_FUNCTION(tex_register)
{
    const uint32_t first = guest_arg32(0);
    const guest_addr list = guest_arg32(1);
    int32_t result = 0;
    if (!list_ended(list)) {
        uint32_t n = first;
        for (guest_addr entry = list;; entry += TEX_ENTRY_SIZE, n++) {
            if (!state_free(n) || register_entry(n, entry) != 0) {
                result = -1;
                break;
            }
            if (list_ended(entry + TEX_ENTRY_SIZE))
                break;
        }
    }
    guest_cpu()->eax = (uint32_t)result;
}

GUEST_FUNCTION(tex_register_one)
{
    const uint32_t n = guest_arg32(0);
    const guest_addr entry = guest_arg32(1);
    guest_cpu()->eax = (uint32_t)(state_free(n) ? register_entry(n, entry) : -1);
}

GUEST_FUNCTION(tex_register_from_image)
{
    const guest_addr entry = guest_arg32(0);
    const uint32_t kind = guest_ld32(entry + TEX_ENTRY_FORMAT) >> 16;
    const guest_addr data = guest_ld32(entry + TEX_ENTRY_DATA);
    uint32_t word = 0;
    switch (kind) {
    case TEX_KIND_PICTURE:
        word = guest_call_cdecl(tex_image_upload, {entry, TEX_CREATOR_LAST_ARG});
        break;
    case TEX_KIND_TIM2:
        word = guest_call_cdecl(tex_register_kind_tim2, {data, TEX_CREATOR_LAST_ARG});
        break;
    case TEX_KIND_PIC:
        word = guest_call_cdecl(tex_register_kind_pic, {data, TEX_CREATOR_LAST_ARG});
        break;
    case TEX_KIND_D3DX:
        word = guest_call_cdecl(tex_register_kind_d3dx, {data, 0, TEX_CREATOR_LAST_ARG});
        break;
    default:
        break;
    }
    guest_cpu()->eax = word;
}

GUEST_FUNCTION(tex_image_upload)
{
    const guest_addr entry = guest_arg32(0);
    GuestLocals locals(2 * LAYOUT_SIZE);
    const guest_addr image = locals.at(0), palette_layout = locals.at(LAYOUT_SIZE);
    call(callee_tex_reserve_clear, {});
    guest_call_cdecl(tex_image_layout_fill, {image, entry});
    // Whatever the format, the creator is told 16-bit pixels with red high.
    static const uint32_t SHIFTS[4][2] = {{LAYOUT_RED, 10}, {LAYOUT_GREEN, 5}, {LAYOUT_BLUE, 0}, {LAYOUT_ALPHA, 15}};
    for (const auto& s : SHIFTS)
        guest_st32(image + s[0] + LAYOUT_CHANNEL_SHIFT, s[1]);
    const uint32_t texture = call(callee_tex_create_from_image, {image, 0});
    uint32_t palette = 0;
    if (guest_ld32(image + LAYOUT_BYTES_PER_PIXEL) <= 1) {
        guest_call_cdecl(tex_palette_layout_fill, {palette_layout, entry});
        palette = call(callee_tex_palette_create, {palette_layout, 0});
    }
    call(callee_tex_reserve_clear, {});
    guest_cpu()->eax = palette << 16 | (texture & 0xFFFF);
}

GUEST_FUNCTION(tex_image_layout_fill)
{
    const guest_addr l = guest_arg32(0);
    const guest_addr entry = guest_arg32(1);
    const int32_t width = (int16_t)guest_ld16(entry + TEX_ENTRY_WIDTH);
    const uint32_t format = guest_ld32(entry + TEX_ENTRY_FORMAT);
    guest_st32(l + LAYOUT_FLAGS, 0);
    guest_st32(l + LAYOUT_WIDTH, (uint32_t)width);
    guest_st32(l + LAYOUT_HEIGHT, (uint32_t)(int32_t)(int16_t)guest_ld16(entry + TEX_ENTRY_HEIGHT));
    guest_st32(l + LAYOUT_DATA, guest_ld32(entry + TEX_ENTRY_DATA));

    uint32_t ok = 1, bpp = 0, pitch = 0, flags = 0;
    Channel ch[4] = {};
    switch (format & 0xF0) {
    case TEX_INDEX_4BIT:
        flags = LAYOUT_FLAG_INDEXED, pitch = (uint32_t)(width >> 1), bpp = 0;
        break;
    case TEX_INDEX_8BIT:
        flags = LAYOUT_FLAG_INDEXED, pitch = (uint32_t)width, bpp = 1;
        break;
    case 0:
        ok = direct_format(format, &bpp, ch);
        pitch = (uint32_t)width * bpp;
        break;
    default:
        ok = 0;
        break;
    }
    if (ok) {
        guest_st32(l + LAYOUT_FLAGS, flags);
        guest_st32(l + LAYOUT_PITCH, pitch);
        guest_st32(l + LAYOUT_BYTES_PER_PIXEL, bpp);
        write_channels(l, ch);
    }
    guest_cpu()->eax = ok;
}

GUEST_FUNCTION(tex_palette_layout_fill)
{
    const guest_addr l = guest_arg32(0);
    const guest_addr entry = guest_arg32(1);
    const uint32_t format = guest_ld32(entry + TEX_ENTRY_FORMAT);
    const int32_t pixels =
        (int32_t)(int16_t)guest_ld16(entry + TEX_ENTRY_WIDTH) * (int32_t)(int16_t)guest_ld16(entry + TEX_ENTRY_HEIGHT);
    const guest_addr data = guest_ld32(entry + TEX_ENTRY_DATA);
    guest_st32(l + LAYOUT_FLAGS, 0);
    uint32_t ok = 0, width = 0;
    if ((format & 0xF0) == TEX_INDEX_4BIT || (format & 0xF0) == TEX_INDEX_8BIT) {
        const bool four = (format & 0xF0) == TEX_INDEX_4BIT;
        width = four ? 16 : 256;
        guest_st32(l + LAYOUT_WIDTH, width);
        guest_st32(l + LAYOUT_HEIGHT, 1);
        // The palette follows the pixels; signed division toward zero.
        guest_st32(l + LAYOUT_DATA, data + (uint32_t)(four ? pixels / 2 : pixels));
        uint32_t bpp = 0;
        Channel ch[4];
        if (direct_format(format, &bpp, ch)) {
            guest_st32(l + LAYOUT_BYTES_PER_PIXEL, bpp);
            write_channels(l, ch);
            guest_st32(l + LAYOUT_PITCH, width * bpp);
            ok = 1;
        }
    }
    guest_cpu()->eax = ok;
}

GUEST_FUNCTION(tex_register_kind_tim2)
{
    const guest_addr file = guest_arg32(0);
    GuestLocals locals(ARENA_MARK_SIZE + 2 * LAYOUT_SIZE + 12);
    const guest_addr mark = locals.at(0), image = locals.at(16), clut = locals.at(16 + LAYOUT_SIZE);
    guest_call_cdecl(gfn::gfx_tex_object_call_b, {mark});
    // The readers' results are not checked: a failed read leaves a layout
    // the creators refuse.
    call(callee_tex_tim2_image_layout, {image, file});
    const uint32_t image_bytes = guest_ld32(image + LAYOUT_HEIGHT) * guest_ld32(image + LAYOUT_PITCH);
    guest_st32(image + LAYOUT_DATA, guest_call_cdecl(gfn::gfx_tex_object_call_a, {image_bytes}));
    call(callee_tex_tim2_image_decode, {image, file});
    uint32_t texture = 0, palette = 0;
    if (guest_ld32(image + LAYOUT_BYTES_PER_PIXEL) > 1) {
        guest_call_cdecl(gfn::menu_picture_swap_red_blue, {image});
        texture = call(callee_tex_create_from_image, {image, 0});
    } else {
        texture = call(callee_tex_create_from_image, {image, 0});
        call(callee_tex_tim2_clut_layout, {clut, file});
        const uint32_t clut_bytes = guest_ld32(clut + LAYOUT_HEIGHT) * guest_ld32(clut + LAYOUT_PITCH);
        guest_st32(clut + LAYOUT_DATA, guest_call_cdecl(gfn::gfx_tex_object_call_a, {clut_bytes}));
        call(callee_tex_tim2_clut_decode, {clut, file});
        guest_call_cdecl(gfn::menu_picture_swap_red_blue, {clut});
        palette = call(callee_tex_palette_create, {clut, 0});
    }
    call(callee_gfx_tex_object_call_c, {mark});
    guest_cpu()->eax = palette << 16 | (texture & 0xFFFF);
}

GUEST_FUNCTION(tex_register_kind_pic)
{
    const guest_addr file = guest_arg32(0);
    GuestLocals locals(16 + LAYOUT_SIZE);
    const guest_addr mark = locals.at(0), image = locals.at(16);
    guest_call_cdecl(gfn::gfx_tex_object_call_b, {mark});
    call(callee_tex_pic_parse, {image, file});
    const uint32_t bytes = guest_ld32(image + LAYOUT_HEIGHT) * guest_ld32(image + LAYOUT_PITCH);
    guest_st32(image + LAYOUT_DATA, guest_call_cdecl(gfn::gfx_tex_object_call_a, {bytes}));
    call(callee_tex_pic_decode, {image, file});
    const uint32_t texture = call(callee_tex_create_from_image, {image, 0});
    call(callee_gfx_tex_object_call_c, {mark});
    guest_cpu()->eax = texture;
}

GUEST_FUNCTION(tex_register_kind_d3dx)
{
    const guest_addr file = guest_arg32(0);
    const uint32_t size = guest_arg32(1);
    uint32_t index = TEX_RECORD_FIRST;
    while (index <= TEX_RECORD_LAST && guest_ld32(TEX_RECORDS + TEX_RECORD_BYTES * index + TEX_REC_TEXTURE) != 0)
        index++;
    uint32_t result = 0;
    if (index > TEX_RECORD_LAST) {
        // No record to hold it: reported, and the file is not read at all.
        guest_call_cdecl(gfx_debug_printf, {TEX_MSG_TABLE_FULL});
    } else {
        GuestLocals locals(4 + SURFACE_DESC_BYTES);
        const guest_addr out = locals.at(0), desc = locals.at(4);
        guest_st32(out, 0);
        const int32_t hr = (int32_t)guest_call_stdcall(
            gfn::sdk_d3dx_texture_from_memory,
            {guest_ld32(GFX_DEVICE_WORD), file, size, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_FULL_CHAIN, 0, D3DX_DEFAULT,
             D3DX_POOL_MANAGED, D3DX_FILTER_POINT, D3DX_FILTER_POINT, 0, 0, 0, out});
        const guest_addr texture = guest_ld32(out);
        if (hr >= 0 && texture != 0) {
            const guest_addr rec = TEX_RECORDS + TEX_RECORD_BYTES * index;
            guest_st32(rec + TEX_REC_TEXTURE, texture);
            guest_call_stdcall(gfn::sdk_d3d_texture_get_level_desc, {texture, 0, desc});
            guest_st32(rec + TEX_REC_LAYOUT + PIXEL_LAYOUT_WIDTH, guest_ld32(desc + SURFACE_DESC_WIDTH));
            guest_st32(rec + TEX_REC_LAYOUT + PIXEL_LAYOUT_HEIGHT, guest_ld32(desc + SURFACE_DESC_HEIGHT));
            guest_st32(TEX_LIVE_COUNT, guest_ld32(TEX_LIVE_COUNT) + 1);
            result = index;
        }
    }
    guest_cpu()->eax = result;
}

GUEST_MODULE_LIST(title_gfx_tex_register_functions, "title/gfx/tex_register", TITLE_GFX_TEX_REGISTER_FUNCTIONS);
GUEST_MODULE_LIST(title_gfx_tex_register_planned_functions, "title/gfx/tex_register",
                  TITLE_GFX_TEX_REGISTER_PLANNED_FUNCTIONS);
