#include <gtest/gtest.h>

#include "tests/kit/title/title_kit.h"
#include "title/core/entries/platform.h"
#include "title/game/entries/screens.h"
#include "title/gfx/picture_refill.h"
#include "title/gfx/tex_register.h"
#include "title/gfx/tim2_pictures.h"

namespace {

// Texture edits and palette locks faked by name: the texture's linear copy
// and the palette's entries are scratch buffers with guard bytes after them.
struct RefillFixture {
    TitleGuest g;
    ServiceFakes fakes{g};
    guest_addr texels = 0, entries = 0;
    uint32_t tex_w = 4, tex_h = 2, tex_bpp = 2, pal_w = 16, pal_bpp = 4;

    RefillFixture()
    {
        fakes.add({TITLE_CALLEE_FAKE(tex_upload_unswizzle, CDECL, 4), TITLE_CALLEE_FAKE(tex_upload_swizzle, CDECL, 1),
                   TITLE_CALLEE_FAKE(tex_palette_lock, CDECL, 3),
                   TITLE_CALLEE_FAKE(tex_palette_fix_entries, CDECL, 1)});
        texels = g.alloc(4096);
        entries = g.alloc(4096);
        fakes.on_call("tex_upload_unswizzle", [this](const FakeCall& c) {
            guest_st32(c.args[2] + LAYOUT_WIDTH, tex_w);
            guest_st32(c.args[2] + LAYOUT_HEIGHT, tex_h);
            guest_st32(c.args[2] + LAYOUT_BYTES_PER_PIXEL, tex_bpp);
            guest_st32(c.args[2] + LAYOUT_DATA, texels);
            guest_cpu()->eax = 1;
        });
        fakes.on_call("tex_palette_lock", [this](const FakeCall& c) {
            guest_st32(c.args[2] + LAYOUT_WIDTH, pal_w);
            guest_st32(c.args[2] + LAYOUT_HEIGHT, 1);
            guest_st32(c.args[2] + LAYOUT_BYTES_PER_PIXEL, pal_bpp);
            guest_st32(c.args[2] + LAYOUT_DATA, entries);
        });
        for (guest_addr t : {REFILL_BITS_TABLE, REFILL_BITS_TABLE_PORTRAIT})
            g.write_table32(t, {4, 8, 16, 24, 32});
        g.write_table32(TIM2_BITS_PER_PIXEL_TABLE, {0, 16, 24, 32, 4, 8});
        g.write_table32(TIM2_CLUT_COLOURS_TABLE, {0, 0, 0, 0, 32, 256});
        g.call_cdecl(tex_registry_reset);
        for (uint32_t i = 0; i < 4096; i++) {
            g.write8(texels + i, 0xEE);
            g.write8(entries + i, 0xEE);
        }
    }
    // Registers state index n with the given word (as a registration would).
    void registered(uint32_t n, uint32_t word)
    {
        const uint32_t count = guest_ld32(TEX_REG_COUNT);
        g.write32(TEX_REG_TABLE + 4 * count, word);
        g.write8(TEX_STATE_BYTES + n, (uint8_t)count);
        g.write32(TEX_REG_COUNT, count + 1);
    }
    // A TIM2 file whose pixel bytes count up from 1 and CLUT bytes from 0x80.
    guest_addr picture(uint32_t image_size, uint32_t clut_size, guest_addr at = 0)
    {
        const guest_addr f = at ? at : g.alloc(64 + image_size + clut_size);
        g.write32(f, TIM2_MAGIC);
        g.write32(f + 16 + TIM2_PIC_TOTAL_SIZE, 48 + image_size + clut_size);
        g.write32(f + 16 + TIM2_PIC_CLUT_SIZE, clut_size);
        g.write32(f + 16 + TIM2_PIC_IMAGE_SIZE, image_size);
        g.write16(f + 16 + TIM2_PIC_HEADER_SIZE, 48);
        g.write8(f + 16 + TIM2_PIC_IMAGE_TYPE, 1);
        g.write8(f + 16 + TIM2_PIC_CLUT_TYPE, 3);
        for (uint32_t i = 0; i < image_size; i++)
            g.write8(f + 64 + i, (uint8_t)(1 + i));
        for (uint32_t i = 0; i < clut_size; i++)
            g.write8(f + 64 + image_size + i, (uint8_t)(0x80 + i));
        return f;
    }
    uint32_t copied(guest_addr buf)
    {
        uint32_t n = 0;
        while (guest_ld8(buf + n) != 0xEE)
            n++;
        return n;
    }
};

} // namespace

TEST(title_picture_refill, tim2_into_a_registered_texture_and_palette)
{
    static const struct {
        const char* what;
        bool registered, magic;
        uint32_t image_size, clut_size;
        uint32_t result, pixels, colours; // bytes copied
    } cases[] = {
        {"the texture's size", true, true, 16, 64, 1, 16, 64},
        {"a picture smaller than the texture: only its own bytes", true, true, 6, 20, 1, 6, 20},
        {"no TIM2", true, false, 16, 64, 0, 0, 0},
        {"state index not registered", false, true, 16, 64, 0, 0, 0},
    };
    for (const auto& c : cases) {
        RefillFixture f;
        if (c.registered)
            f.registered(2320, 3u << 16 | 7);
        const guest_addr file = f.picture(c.image_size, c.clut_size);
        if (!c.magic)
            f.g.write32(file, 0x30524958);
        EXPECT_EQ(f.g.call_cdecl(tex_image_from_tim2, {2320, file}), c.result) << c.what;
        EXPECT_EQ(f.copied(f.texels), c.pixels) << c.what;
        EXPECT_EQ(f.copied(f.entries), c.colours) << c.what;
        if (c.pixels) {
            EXPECT_EQ(guest_ld8(f.texels), 1u);
            EXPECT_EQ(guest_ld8(f.entries), 0x80u);
        }
        if (!c.result) {
            EXPECT_EQ(f.fakes.count("tex_upload_unswizzle"), 0u) << c.what;
            continue;
        }
        const FakeCall& edit = f.fakes["tex_upload_unswizzle"].call(0);
        EXPECT_EQ(edit.args[0], 0u);
        EXPECT_EQ(edit.args[1], 7u);
        EXPECT_EQ(edit.args[3], (uint32_t)REFILL_EDIT_LINEAR);
        EXPECT_EQ(f.fakes["tex_upload_swizzle"].call(0).args[0], 7u);
        EXPECT_EQ(f.fakes["tex_palette_lock"].call(0).args[1], 3u);
        EXPECT_EQ(f.fakes["tex_palette_fix_entries"].call(0).args[0], 3u);
    }
}

TEST(title_picture_refill, fighter_and_portrait_pictures)
{
    RefillFixture f;
    f.fakes.add({TITLE_SERVICE(lz16_decompress, CDECL, 2), TITLE_SERVICE(menu_picture_loaded, CDECL, 1)});
    // The character's pack: members 0 and 1; the unpack fake leaves the
    // buffer as it is, which already holds a picture.
    const guest_addr pack = f.g.alloc(64), buffer = f.g.alloc(4096), character = f.g.alloc(0x200);
    f.g.write_table32(pack, {0, 0, 0x100, 0, 0, 0x200, 0xFFFFFFFF, 0, 0});
    f.g.write32(character + CHARACTER_PACK, pack);
    f.g.write8(character + CHARACTER_VARIANT, 5);
    f.g.write32(FIGHTER_UNPACK_BUFFER, buffer);
    f.picture(16, 64, buffer);
    f.registered(3240, 2u << 16 | 9); // 3238 + 5 / 2
    f.g.call_cdecl(tex_fighter_image_refill_b, {character});
    EXPECT_EQ(f.fakes["lz16_decompress"].call(0).args[0], pack + 0x200);
    EXPECT_EQ(f.fakes["lz16_decompress"].call(0).args[1], buffer);
    EXPECT_EQ(f.fakes["tex_upload_unswizzle"].call(0).args[1], 9u);
    // Refill a: member 0, state index 3225, which is not registered here.
    f.g.call_cdecl(tex_fighter_image_refill_a, {character});
    EXPECT_EQ(f.fakes["lz16_decompress"].call(1).args[0], pack + 0x100);
    EXPECT_EQ(f.fakes.count("tex_upload_unswizzle"), 1u);

    // Portraits: characters from 27 on use the picture three lower.
    f.registered(2077, 4u << 16 | 11);
    f.fakes.script("menu_picture_loaded", {buffer});
    for (const auto& [character_number, picture] : {std::pair{26, 26}, std::pair{27, 24}, std::pair{40, 37}}) {
        f.g.write8(fighter_record_at(3) + FIGHTER_CHARACTER, (uint8_t)character_number);
        f.g.call_cdecl(tex_side_portrait_refill, {3});
        EXPECT_EQ(f.fakes["menu_picture_loaded"].call(f.fakes.count("menu_picture_loaded") - 1).args[0],
                  (uint32_t)picture);
        EXPECT_EQ(f.fakes["tex_upload_unswizzle"].call(f.fakes.count("tex_upload_unswizzle") - 1).args[1], 11u);
    }
    const size_t edits = f.fakes.count("tex_upload_unswizzle");
    f.g.call_cdecl(tex_side_portrait_refill, {6}); // no seventh fighter
    f.fakes.script("menu_picture_loaded", {0});    // no picture set loaded
    f.g.call_cdecl(tex_side_portrait_refill, {1});
    EXPECT_EQ(f.fakes.count("tex_upload_unswizzle"), edits);
}

TEST(title_picture_refill, pack_member_unpack_stays_in_its_slot)
{
    TitleGuest g;
    const guest_addr area = g.alloc(0x400000);
    g.write32(PORTRAIT_AREA, area);
    // Pack: members 0-27; member 27 is a stream of two runs of 65535 zero
    // words, more than the 128 KB slot holds.
    const guest_addr pack = area + PORTRAIT_PACK;
    for (uint32_t i = 0; i < 28; i++)
        g.write_table32(pack + 12 * i, {i, 0, 0x1000 + 0x10 * i});
    g.write32(pack + 12 * 28, 0xFFFFFFFF);
    g.write_table32(pack + 0x1000 + 0x10 * 27, {0x0000C000, 0x0000FFFF, 0x0000FFFF});
    const guest_addr slot = area + (1 + PORTRAIT_SLOT_FIRST) * PORTRAIT_SLOT_SIZE;
    for (uint32_t i = 0; i < PORTRAIT_SLOT_SIZE + 64; i += 4)
        g.write32(slot + i, 0xEEEEEEEE);
    EXPECT_EQ(g.call_cdecl(tex_pack_member_unpack, {1, 30}), 0u); // number 30 is member 27
    EXPECT_EQ(guest_ld32(slot), 0u);
    EXPECT_EQ(guest_ld32(slot + PORTRAIT_SLOT_SIZE - 4), 0u);
    EXPECT_EQ(guest_ld32(slot + PORTRAIT_SLOT_SIZE), 0xEEEEEEEEu);
}

TEST(title_picture_refill, side_blocks_follow_the_block_table)
{
    TitleGuest g;
    const guest_addr gs = g.game_state_block();
    const guest_addr screen = g.alloc(0x200000), work = g.alloc(0x400000);
    g.write32(gs + GAME_STATE_SCREEN_PACK, screen);
    g.write32(SIDE_WORK_AREA, work);
    // Block table: code & 3 = 0 -> blocks 0, 1, 2, 3; 1 -> 4-7; 2 -> 8-11; 3 -> 12-15.
    for (uint32_t j = 0; j < 4; j++)
        for (uint32_t c = 0; c < 4; c++)
            g.write8(SIDE_BLOCK_NUMBERS + c + 4 * j, (uint8_t)(4 * c + j));
    g.write_bytes(SIDE_BLOCK_CODES + 3 * 2, {0, 5, 2}); // fighter record 2
    // Source codes 57, 58, 59: page 56 / 4 = 14, blocks of code & 3 = 1, 2, 3.
    for (uint32_t b = 0; b < 16; b++)
        g.write32(screen + 56 * 0x8000 + b * 0x2000, 0x100 + b);
    g.call_cdecl(tex_side_blocks_copy, {2});
    const guest_addr dst = work + SIDE_WORK_BLOCKS;
    static const struct {
        uint32_t code, j, source_block;
    } checks[] = {{0, 0, 4}, {0, 3, 7}, {5, 0, 8}, {5, 2, 10}, {2, 1, 13}};
    for (const auto& c : checks) {
        const guest_addr at = dst + (c.code & 0xFC) * 0x8000 + (4 * (c.code & 3) + c.j) * 0x2000;
        EXPECT_EQ(guest_ld32(at), 0x100 + c.source_block) << c.code << "," << c.j;
    }
}

TEST(title_picture_refill, side_plate_from_menu_column_and_strip)
{
    RefillFixture f;
    f.fakes.add({TITLE_SERVICE(menu_picture_descriptor_get, CDECL, 2)});
    f.tex_w = 256, f.tex_h = 256, f.tex_bpp = 2;
    f.texels = f.g.alloc(256 * 256 * 2);
    f.registered(REFILL_STATE_PLATE + 1, 5); // fighter record 3: side 1
    f.g.write8(fighter_record_at(3) + FIGHTER_CHARACTER, 2);
    f.g.write8(PLATE_COLUMN_TABLE + 3, 1);          // destination column 1: x 64
    f.g.write8(PLATE_MENU_PICTURE_TABLE + 2, 0x0A); // menu picture 2, column 2: x 128
    f.g.write8(PLATE_STRIP_TABLE_A + 2, 0x1B);      // member 18, strip 3: x 96
    // The menu picture: 8-bit, every pixel index 1 = red.
    const guest_addr menu_px = f.g.alloc(256 * 256), menu_pal = f.g.alloc(1024);
    for (uint32_t i = 0; i < 256 * 256; i++)
        f.g.write8(menu_px + i, 1);
    f.g.write_bytes(menu_pal + 4, {0xFF, 0, 0, 0});
    f.fakes.on_call("menu_picture_descriptor_get", [&](const FakeCall& c) {
        EXPECT_EQ(c.args[1], 2u);
        guest_st32(c.args[0] + PICTURE_WIDTH, 256);
        guest_st32(c.args[0] + PICTURE_HEIGHT, 256);
        guest_st32(c.args[0] + PICTURE_PITCH, 256);
        guest_st32(c.args[0] + PICTURE_PIXELS, menu_px);
        guest_st32(c.args[0] + PICTURE_BYTES_PER_PIXEL, 1);
        guest_st32(c.args[0] + PICTURE_PALETTE, menu_pal);
    });
    // The strip: member 18 of the screen pack, an 8-bit 128 x 256 TIM2
    // picture whose pixels are index 2 = opaque blue.
    const guest_addr strip = f.picture(128 * 256, 1024);
    f.g.write8(strip + 16 + TIM2_PIC_IMAGE_TYPE, 5);
    f.g.write16(strip + 16 + TIM2_PIC_WIDTH, 128);
    f.g.write16(strip + 16 + TIM2_PIC_HEIGHT, 256);
    for (uint32_t i = 0; i < 128 * 256; i++)
        f.g.write8(strip + 64 + i, 2);
    f.g.write_bytes(strip + 64 + 128 * 256 + 8, {0, 0, 0xFF, 0x80});
    const guest_addr pack = f.g.alloc(16 * 20);
    for (uint32_t i = 0; i < 19; i++) {
        f.g.write16(pack + 16 * i, (uint16_t)(i + 1));
        f.g.write32(pack + 16 * i + PACK16_RECORD_OFFSET, i == 18 ? strip - pack : 0);
    }
    f.g.write16(pack + 16 * 19, 0xFFFF);
    f.g.write32(f.g.game_state_block() + GAME_STATE_SCREEN_PACK, pack);

    f.g.call_cdecl(tex_side_plate_refill, {3});
    auto texel = [&](uint32_t x, uint32_t y) { return guest_ld16(f.texels + 2 * (256 * y + x)); };
    static const struct {
        uint32_t x, y, value;
    } cases[] = {{64, 0, 0x7C00}, {127, 255, 0x7C00}, {128, 0, 0}, {63, 10, 0},
                 {0, 0, 0x801F},  {31, 255, 0x801F},  {32, 0, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(texel(c.x, c.y), c.value) << c.x << "," << c.y;
    EXPECT_EQ(f.fakes["tex_upload_swizzle"].call(0).args[0], 5u);
    EXPECT_EQ(guest_ld8(strip + 16 + TIM2_PIC_CLUT_TYPE) & 0x80, 0x80u); // CLUT mode set
}

TEST(title_picture_refill, picture_requests_by_code)
{
    TitleGuest g;
    ServiceFakes fakes(g);
    fakes.add({TITLE_SERVICE(tex_image_from_tim2, CDECL, 2), TITLE_SERVICE(pack_entry_find, CDECL, 2)});
    // Member i of directory d sits at d + 0x100 x (i + 1).
    fakes.on_call("pack_entry_find", [](const FakeCall& c) { guest_cpu()->eax = c.args[0] + 0x100 * (c.args[1] + 1); });
    const guest_addr pack = 0x700000, work = 0x740000;
    g.write32(g.game_state_block() + GAME_STATE_SCREEN_PACK, pack);
    g.write32(SIDE_WORK_AREA, work);
    g.write8(STAGE_PICTURE_NUMBER, 5);
    static const struct {
        uint8_t flag;
        int8_t code;
        uint32_t state, file; // 0: no refill
        uint8_t flag_after, code_after;
    } cases[] = {
        {1, 14, 2321, pack + 0x200, 0, 0},           // story picture: member code - 13
        {1, 15, 2320, pack + 0x300, 0, 0},           // ... the other texture
        {1, 28, 2321, pack + 0x1000, 0, 0},          // the last story code
        {1, 29, 2324, work + 0x67000 + 0x600, 0, 0}, // stage picture by stage number
        {1, 30, 2328, work, 0, 0},                   // the work area's picture
        {1, 13, 0, 0, 0, 0},                         // a code whose action is not known
        {1, 31, 0, 0, 0, 0},                         // outside 1-30: nothing, bytes cleared
        {1, -2, 0, 0, 0, 0},                         //
        {0, 14, 0, 0, 0, 14},                        // no request pending: untouched
    };
    for (const auto& c : cases) {
        g.write8(PICTURE_REQUEST_FLAG, c.flag);
        g.write8(PICTURE_REQUEST_CODE, (uint8_t)c.code);
        const size_t before = fakes.count("tex_image_from_tim2");
        g.call_cdecl(tex_image_request_run);
        const size_t refills = fakes.count("tex_image_from_tim2") - before;
        ASSERT_EQ(refills, c.state ? 1u : 0u) << (int)c.code;
        if (c.state) {
            const auto& args = fakes["tex_image_from_tim2"].call(before).args;
            EXPECT_EQ(args[0], c.state) << (int)c.code;
            EXPECT_EQ(args[1], c.file) << (int)c.code;
        }
        EXPECT_EQ(guest_ld8(PICTURE_REQUEST_FLAG), c.flag_after) << (int)c.code;
        EXPECT_EQ(guest_ld8(PICTURE_REQUEST_CODE), c.code_after) << (int)c.code;
    }
}
