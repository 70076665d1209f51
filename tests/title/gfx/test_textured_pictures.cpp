// Textured pictures end to end: a TIM2 image registered through the texture
// registration and drawn with the screen rectangle, and one sprite frame
// drawn through its sprite set, reach the CPU rasteriser's picture through
// the graphics stand-ins and the push-buffer executor. Each picture is
// compared with its stored image.
#include <string>
#include <vector>

#include "tests/title/sdk/test_d3d_fixture.h"
#include "title/core/records.h"
#include "title/gfx/gfx_plan.h"
#include "title/gfx/render_states.h"
#include "title/gfx/screen_draw.h"
#include "title/gfx/sprite_cache.h"
#include "title/gfx/sprite_holders.h"
#include "title/gfx/sprite_sets.h"
#include "title/gfx/sprites.h"
#include "title/gfx/state_values.h"
#include "title/gfx/tex_memory.h"
#include "title/gfx/tex_register.h"
#include "title/gfx/vec_kernels.h"
#include "title/sdk/sdk_common.h"
#include "title/title_functions.h"

namespace {

enum : uint32_t {
    SIDE = 32, // of the target
    BLACK = 0xFF000000,
    REGION_BYTES = 0x100000,
    ALLOC_HOOK = 0x5991B4,          // the image readers' allocation callback
    TEXTURE_TABLES_BYTES = 0x31400, // texture records and palette slots
};

// Stored images: one character a pixel, rows top first.
using Picture = std::vector<std::string>;

struct Colour {
    char c;
    uint32_t argb;
};

class GfxTexturedPictures : public D3dTest {
protected:
    void SetUp() override
    {
        D3dTest::SetUp();
        size_t n = 0;
        const GuestFunctionList* const* lists = title_function_lists(&n);
        std::vector<GuestFunctionList> all;
        for (size_t i = 0; i < n; i++)
            all.push_back(*lists[i]);
        ASSERT_EQ(dispatch_table_build(all.data(), all.size()), DISPATCH_OK);
        guest_stf32(GFX_KERNEL_K2, 1.0f);
        guest_stf32(GFX_SCREEN_SHIFT, 0.5f);
        guest_st32(GFX_BRACKET_W2_VALUE, 0);
        // The graphics start-up's part: scratch arena, texture table, records.
        const guest_addr scratch = sdk_contiguous_alloc(REGION_BYTES, 0x1000);
        const guest_addr textures = sdk_contiguous_alloc(REGION_BYTES, 0x1000);
        ASSERT_NE(scratch, 0u);
        ASSERT_NE(textures, 0u);
        guest_call_cdecl(gfn::gfx_arena_init, {GFX_SCRATCH_ARENA, scratch, REGION_BYTES, 4});
        guest_call_cdecl(gfn::tex_table_setup, {textures, REGION_BYTES, 0x20});
        guest_st32(ALLOC_HOOK, gfn::gfx_tex_object_call_a.addr);
        for (uint32_t i = 0; i < TEXTURE_TABLES_BYTES; i += 4)
            guest_st32(TEX_RECORDS + i, 0);
        guest_st32(TEX_LIVE_COUNT, 0);
        guest_call_cdecl(gfn::tex_registry_reset);
        state_tables();
    }
    // The render-state setter's jump tables as the title image holds them,
    // reduced to what these pictures use: state 4 binds a texture and its
    // palette, every other state reaches the empty case.
    static void state_tables()
    {
        for (uint32_t s = 0; s <= GFX_STATE_LAST; s++) {
            guest_st8(GFX_SET_INDEX + s, s == 4 ? 0 : 1);
            guest_st8(GFX_GET_INDEX + s, 0);
        }
        guest_st32(GFX_SET_HANDLERS, 0x1EDD71);     // to the value states
        guest_st32(GFX_SET_HANDLERS + 4, 0x1EDFDA); // nothing
        guest_st8(GFX_VALUE_INDEX + 4 - 4, 0);
        guest_st32(GFX_VALUE_HANDLERS, 0x1ECB29); // texture and palette of a stage
        guest_st32(GFX_GET_HANDLERS, 0x1EE13C);
    }
    // A 32 x 32 linear target cleared black; returns its pixels' address.
    guest_addr target()
    {
        create();
        const guest_addr t = guest_call_stdcall(gfn::sdk_d3d_create_texture, {SIDE, SIDE, 1, 1, 0, 0x1E, 3});
        const guest_addr s = guest_call_stdcall(gfn::sdk_d3d_get_surface, {t, 0});
        guest_call_stdcall(gfn::sdk_d3d_set_target_surfaces, {s, 0});
        guest_call_stdcall(gfn::sdk_d3d_clear, {0, 0, 0xF0, BLACK, d3d_u(1.0f), 0});
        return d3d_resource(t)->va;
    }
    // The target as characters; a colour outside the key is '?'.
    static Picture picture(guest_addr surface, std::initializer_list<Colour> key)
    {
        Picture p;
        for (uint32_t y = 0; y < SIDE; y++) {
            std::string row;
            for (uint32_t x = 0; x < SIDE; x++) {
                const uint32_t v = guest_ld32(surface + 4 * (SIDE * y + x));
                char c = '?';
                for (const Colour& k : key)
                    if (k.argb == v)
                        c = k.c;
                row += c;
            }
            p.push_back(row);
        }
        return p;
    }
    static std::string show(const Picture& p)
    {
        std::string s;
        for (const std::string& r : p)
            s += r + "\n";
        return s;
    }
};

// Writes a one-picture TIM2 file of 32-bit pixels (R, G, B, A bytes with
// alpha 0x80 opaque) at a and returns its size.
uint32_t tim2_32bit(guest_addr a, uint16_t w, uint16_t h, const std::vector<uint32_t>& rgba)
{
    const uint32_t image = 4u * w * h;
    const uint8_t header[16] = {'T', 'I', 'M', '2', 4, 0, 1, 0};
    for (uint32_t i = 0; i < 16; i++)
        guest_st8(a + i, header[i]);
    const guest_addr p = a + 16;
    for (uint32_t i = 0; i < 48; i++)
        guest_st8(p + i, 0);
    guest_st32(p + 0x00, 48 + image); // total size
    guest_st32(p + 0x08, image);      // image size
    guest_st16(p + 0x0C, 48);         // header size
    guest_st8(p + 0x10, 1);           // mipmaps
    guest_st8(p + 0x13, 3);           // image type: 32-bit
    guest_st16(p + 0x14, w);
    guest_st16(p + 0x16, h);
    for (uint32_t i = 0; i < (uint32_t)w * h; i++)
        guest_st32(p + 48 + 4 * i, rgba[i]);
    return 64 + image;
}

// The 4 x 4 picture in the rectangle (8, 8)-(24, 24) after the rectangle's
// half-pixel shift: r, g, b, w its quarters.
// clang-format off
const Picture TIM2_RECTANGLE = {
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    ".......rrrrrrrrggggggggg........",
    ".......rrrrrrrrggggggggg........",
    ".......rrrrrrrrggggggggg........",
    ".......rrrrrrrrggggggggg........",
    ".......rrrrrrrrggggggggg........",
    ".......rrrrrrrrggggggggg........",
    ".......rrrrrrrrggggggggg........",
    ".......rrrrrrrrggggggggg........",
    ".......bbbbbbbbwwwwwwwww........",
    ".......bbbbbbbbwwwwwwwww........",
    ".......bbbbbbbbwwwwwwwww........",
    ".......bbbbbbbbwwwwwwwww........",
    ".......bbbbbbbbwwwwwwwww........",
    ".......bbbbbbbbwwwwwwwww........",
    ".......bbbbbbbbwwwwwwwww........",
    ".......bbbbbbbbwwwwwwwww........",
    ".......bbbbbbbbwwwwwwwww........",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
};
// clang-format on

// The 8 x 8 cell at the pen (12, 10): its four colours, 5-bit channels
// widened to the top of their bytes.
// clang-format off
const Picture SPRITE_FRAME = {
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "............rrrrgggg............",
    "............rrrrgggg............",
    "............rrrrgggg............",
    "............rrrrgggg............",
    "............bbbbwwww............",
    "............bbbbwwww............",
    "............bbbbwwww............",
    "............bbbbwwww............",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
};
// clang-format on

} // namespace

TEST_F(GfxTexturedPictures, registered_tim2_image_in_a_screen_rectangle)
{
    const guest_addr surface = target();
    // A 4 x 4 picture in four 2 x 2 quarters (bytes R, G, B, A; the alpha of
    // 32-bit pictures is full-range).
    const uint32_t R = 0xFF0000FF, G = 0xFF00FF00, B = 0xFFFF0000, W = 0xFFFFFFFF;
    const guest_addr file = 0x00590000;
    tim2_32bit(file, 4, 4, {R, R, G, G, R, R, G, G, B, B, W, W, B, B, W, W});
    // A one-entry resource list of kind 1 (TIM2) at state index 40.
    const guest_addr list = 0x0058F000;
    for (uint32_t i = 0; i < 2 * TEX_ENTRY_SIZE; i++)
        guest_st8(list + i, 0);
    guest_st16(list + TEX_ENTRY_WIDTH, 4);
    guest_st16(list + TEX_ENTRY_HEIGHT, 4);
    guest_st32(list + TEX_ENTRY_FORMAT, 0x10000);
    guest_st32(list + TEX_ENTRY_DATA, file);
    ASSERT_EQ(guest_call_cdecl(gfn::tex_register, {40, list}), 0u);
    const uint32_t word = guest_ld32(TEX_REG_TABLE + 4 * guest_ld8(TEX_STATE_BYTES + 40));
    ASSERT_NE(word & 0xFFFF, 0u);
    guest_call_cdecl(gfn::gfx_render_state_set, {4, word});
    // The rectangle (8, 8)-(24, 24) over the whole texture, white.
    const guest_addr r = 0x00586100;
    const uint32_t rect[13] = {d3d_u(8), d3d_u(8),   d3d_u(-1), d3d_u(1), d3d_u(24), d3d_u(24), 0,
                               0,        0xFFFFFFFF, d3d_u(0),  d3d_u(0), d3d_u(1),  d3d_u(1)};
    for (uint32_t i = 0; i < 13; i++)
        guest_st32(r + 4 * i, rect[i]);
    guest_call_cdecl(gfn::gfx_vertices_draw_d, {r});
    ASSERT_TRUE(drain());
    const Picture got =
        picture(surface, {{'.', BLACK}, {'r', 0xFFFF0000}, {'g', 0xFF00FF00}, {'b', 0xFF0000FF}, {'w', 0xFFFFFFFF}});
    EXPECT_EQ(got, TIM2_RECTANGLE) << show(got);
}

TEST_F(GfxTexturedPictures, one_sprite_frame)
{
    const guest_addr surface = target();
    // The title's sprite constants: atlas texture units per texel, no nudge,
    // the square placement of wide cells.
    guest_stf32(SPRITE_K, 1.0f / 128);
    guest_stf32(SPRITE_E, 0.0f);
    guest_stf32(SPRITE_A1, 1.0f);
    guest_stf32(SPRITE_A0, 0.0f);
    for (uint32_t k = 0; k < 8; k++) {
        guest_stf32(SPRITE_PLACEMENT + 8 * k, (float)(k & 1));
        guest_stf32(SPRITE_PLACEMENT + 8 * k + 4, (float)(k >> 1));
    }
    for (uint32_t i = 0; i < SPRITE_SLOT_COUNT * SPRITE_SLOT_BYTES; i += 4)
        guest_st32(SPRITE_SLOTS + i, 0);
    // A set of one 8 x 8 cell and one frame: the cell's rows 0-3 are colours
    // 1 (left half) and 2, rows 4-7 colours 3 and 4 of palette 0.
    const guest_addr set = 0x005A0000;
    for (uint32_t i = 0; i < 0x300; i += 4)
        guest_st32(set + i, 0);
    guest_st32(set + SPRITE_SET_CELLS, 0x20);
    guest_st32(set + SPRITE_SET_FRAMES, 0x80);
    guest_st32(set + SPRITE_SET_PALETTES, 0x100);
    guest_st32(set + 0x20, 0x20); // cell 0 at +0x40
    const guest_addr cell = set + 0x40;
    guest_st8(cell + 0, 1);
    guest_st8(cell + 1, 1);
    guest_st8(cell + 2, 1);
    guest_st8(cell + 3, 1);
    // The pixel stream: literals only (a zero flag byte before every eight
    // bytes), four bytes of two 4-bit pixels a row.
    guest_addr at = cell + 4;
    for (uint32_t row = 0; row < 8; row++) {
        if (row % 2 == 0)
            guest_st8(at++, 0);
        const uint8_t left = row < 4 ? 1 : 3, right = row < 4 ? 2 : 4;
        for (uint32_t b = 0; b < 4; b++)
            guest_st8(at++, b < 2 ? (uint8_t)(left | left << 4) : (uint8_t)(right | right << 4));
    }
    guest_st32(set + 0x80, 0x10); // frame 0 at +0x90: one entry, at the pen
    guest_st16(set + 0x90, 1);
    // Palette 0: colours 1-4 opaque red, green, blue and white (A1R5G5B5).
    const uint16_t colours[5] = {0, 0xFC00, 0x83E0, 0x801F, 0xFFFF};
    for (uint32_t i = 0; i < 5; i++)
        guest_st16(set + 0x100 + 2 * i, colours[i]);
    // Holder 0 on the set; transform slot 0 places the pen at (12, 10).
    const guest_addr holder = SPRITE_HOLDERS;
    for (uint32_t i = 0; i < SPRITE_HOLDER_BYTES; i += 4)
        guest_st32(holder + i, 0);
    guest_st32(holder + SPRITE_HOLDER_SET, set);
    ASSERT_NE(guest_call_cdecl(gfn::gfx_sprite_create, {holder, 1}), 0u);
    const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 12, 10, 0, 1};
    for (uint32_t i = 0; i < 16; i++)
        guest_stf32(SPRITE_TRANSFORM_SLOT0 + 4 * i, m[i]);
    guest_call_cdecl(gfn::gfx_sprite_draw, {holder, 0, 0, 0xFFFFFFFF});
    ASSERT_TRUE(drain());
    const Picture got =
        picture(surface, {{'.', BLACK}, {'r', 0xFFF80000}, {'g', 0xFF00F800}, {'b', 0xFF0000F8}, {'w', 0xFFF8F8F8}});
    EXPECT_EQ(got, SPRITE_FRAME) << show(got);
}
