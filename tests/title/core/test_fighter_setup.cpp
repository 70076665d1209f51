// Match fighter set-up, the start-up tables and the HUD texture bind.
#include <gtest/gtest.h>

#include "tests/kit/title/title_kit.h"
#include "title/core/fighter_setup.h"
#include "title/core/scenes.h"

namespace {

const guest_addr S = 0x1100000, L = 0x1300000, P = 0x1400000;

struct SetupRig {
    TitleGuest g;
    ServiceFakes fakes{g};
    SetupRig()
    {
        g.game_state_block();
        g.write32(SCENE_DATA_PTR, S);
        g.write32(SCENE_LIST_PTR, L);
        g.write32(SCENE_POOL_PTR, P);
        fakes.add({TITLE_SERVICE(request_flag_set, CDECL, 1), TITLE_SERVICE(color_effect_slots_load, CDECL, 3),
                   TITLE_SERVICE(match_slot_set, CDECL, 2), TITLE_SERVICE(lz16_decompress, CDECL, 2),
                   TITLE_SERVICE(tex_register, CDECL, 2), TITLE_SERVICE(gfx_render_state_set, CDECL, 2),
                   TITLE_CALLEE_FAKE(sprite_record_create, CDECL, 2),
                   TITLE_CALLEE_FAKE(sprite_records_clear, CDECL, 0)});
        for (uint32_t i = 0; i < FIGHTER_RECORD_SIZE; i += 4)
            g.write32(fighter_record_at(0) + i, 0);
    }
};

} // namespace

TEST(title_fighter_setup, binds_the_character_data)
{
    SetupRig r;
    const guest_addr f = fighter_record_at(0), block = 0x1500000;
    for (uint32_t i = 0; i < 15; i++)
        r.g.write32(block + 4 * i, 0x1000 * (i + 1));
    r.g.write32(SLOT_CHARACTER_DATA + 4 * 3, block);
    r.g.write8(f + FIGHTER_RECORD_INDEX, 2);
    r.g.write8(FIRST_SLOT_BY_RECORD + 2, 40);
    r.g.write8(f + FIGHTER_CHARACTER, 7);
    r.g.write8(PALETTE_BYTE_BY_CHARACTER + 7, 0x5A);
    r.g.write8(f + FIGHTER_PALETTE_GROUP, 2);
    // The slot's sprite record: its old holder is released (a handle naming
    // no sprite set is only dropped) once it holds the new sprite data, before
    // the record is created again.
    const guest_addr sprite = SPRITE_RECORDS + 20 * 3;
    r.g.write32(sprite + 12, 0x7777);
    guest_addr sprite_at_create = 0;
    uint32_t held_at_create = 1;
    r.fakes.on_call("sprite_record_create", [&](const FakeCall& c) {
        sprite_at_create = guest_ld32(c.args[0]);
        held_at_create = guest_ld32(c.args[0] + 12);
    });
    r.g.call_cdecl(gfn::match_fighter_setup, {f, 3});
    EXPECT_EQ(guest_ld32(f + FIGHTER_CHARACTER_DATA), block);
    static const struct {
        uint32_t block;
        guest_addr field;
    } bound[] = {{0x00, 0x16C}, {0x08, 0x174}, {0x0C, 0x188}, {0x10, 0x18C}, {0x14, 0x178},
                 {0x18, 0x17C}, {0x1C, 0x180}, {0x20, 0x184}, {0x24, 0x198}, {0x28, 0x19C},
                 {0x2C, 0x1A0}, {0x30, 0x1A4}, {0x34, 0x1A8}, {0x38, 0x1AC}};
    for (const auto& b : bound)
        EXPECT_EQ(guest_ld32(f + b.field), block + 0x1000 * (b.block / 4 + 1)) << std::hex << b.field;
    EXPECT_EQ(guest_ld32(f + FIGHTER_DATA_INDEX), 3u);
    EXPECT_EQ(sprite_at_create, block + 0x1000) << "the sprite record holds the sprite data";
    EXPECT_EQ(held_at_create, 0u) << "the old holder released before the record is created";
    EXPECT_EQ(r.fakes["sprite_record_create"].call(0).args, (std::vector<uint32_t>{sprite, 1}));
    EXPECT_EQ(r.fakes["request_flag_set"].call(0).args[0], 3u);
    EXPECT_EQ(guest_ld8(f + DS_USE_SLOT), 1u);
    EXPECT_EQ(guest_ld16(f + DS_FIRST_SLOT), 40u);
    EXPECT_EQ(guest_ld8(f + FIGHTER_PALETTE_BYTE), 0x5Au);
    EXPECT_EQ(guest_ld16(f + DS_ANIM_TABLE), 256u);
    EXPECT_EQ(r.fakes["color_effect_slots_load"].call(0).args, (std::vector<uint32_t>{block + 0x3000 + 512, 40, 8}));
    EXPECT_EQ(r.fakes["match_slot_set"].call(0).args, (std::vector<uint32_t>{3, 3}));
}

TEST(title_fighter_setup, slot_index_and_animation_table)
{
    static const struct {
        int8_t first_slot;
        uint8_t character;
        uint32_t index;
        uint16_t table;
    } cases[] = {{16, 1, 0, 256}, {23, 1, 0, 256}, {24, 52, 1, 512}, {9, 3, 0, 256}, {-8, 3, (uint32_t)-3, 256}};
    for (const auto& c : cases) {
        SetupRig r;
        const guest_addr f = fighter_record_at(0);
        r.g.write32(SLOT_CHARACTER_DATA, 0x1500000);
        r.g.write8(f + FIGHTER_RECORD_INDEX, 0);
        r.g.write8(FIRST_SLOT_BY_RECORD, (uint8_t)c.first_slot);
        r.g.write8(f + FIGHTER_CHARACTER, c.character);
        r.g.call_cdecl(gfn::match_fighter_setup, {f, 0});
        EXPECT_EQ(r.fakes["match_slot_set"].call(0).args[1], c.index) << (int)c.first_slot;
        EXPECT_EQ(guest_ld16(f + DS_ANIM_TABLE), c.table);
    }
}

TEST(title_fighter_setup, match_image_list)
{
    SetupRig r;
    r.g.write32(MATCH_IMAGE_BUFFER, 0x1600000);
    r.g.write_table32(L, {0, 0, 0x40, 0, 0, 0, 0x80, 0, 0xFFFF, 0, 0, 0});
    r.g.call_cdecl(gfn::match_image_unpack);
    EXPECT_EQ(r.fakes["lz16_decompress"].call(0).args, (std::vector<uint32_t>{0x1600000 + 0x2EA00, L}));
    EXPECT_EQ(guest_ld32(L + 8), L + 0x40);
    EXPECT_EQ(guest_ld32(L + 24), L + 0x80);
    EXPECT_EQ(guest_ld32(L + 40), 0u) << "ends at an offset word of 0, whatever the i16";
    EXPECT_EQ(r.fakes["tex_register"].call(0).args, (std::vector<uint32_t>{13, L}));
}

TEST(title_fighter_setup, match_image_list_without_offsets)
{
    SetupRig e;
    e.g.write32(MATCH_IMAGE_BUFFER, 0x1600000);
    e.g.write_table32(L, {5, 0, 0, 0});
    e.g.call_cdecl(gfn::match_image_unpack);
    EXPECT_EQ(guest_ld32(L + 8), 0u);
    EXPECT_EQ(e.fakes.count("tex_register"), 1u);
}

TEST(title_fighter_setup, start_up_tables)
{
    SetupRig r;
    r.g.run_host([] { scene_buffers_init(); });
    static const struct {
        guest_addr at;
        uint32_t value;
    } words[] = {{0x336A48, S + 0x67000}, {0x336A4C, 0},           {0x336A50, P + 0x3D0000},
                 {0x336A60, 0},           {0x336A64, S + 0x67000}, {0x336A6C, P + 0x7C0000},
                 {0x336A74, 0},           {0x2EB73C, L},           {0x2EB75C, S + 0x67000},
                 {0x2EB77C, S + 0xF7000}, {0x2EB79C, S + 0x80000}};
    for (const auto& w : words)
        EXPECT_EQ(guest_ld32(w.at), w.value) << std::hex << w.at;
    EXPECT_EQ(r.fakes.count("sprite_records_clear"), 1u);
}

TEST(title_fighter_setup, hud_texture_bind)
{
    SetupRig r;
    const guest_addr set = r.g.alloc(32), nodes = r.g.alloc(16), node = r.g.alloc(0x200), parts = r.g.alloc(148 * 4),
                     slots = r.g.alloc(76 * 8);
    r.g.write32(set + 0x1C, nodes);
    r.g.write32(nodes + 4 * 2, node);
    r.g.write32(node + 0x180, 3);
    r.g.write32(set + 0x14, parts);
    r.g.write32(parts + 148 * 3 + 0x10, 5);
    r.g.write32(set + 4, slots);
    r.g.write32(0x6753C0 + 16 * 1, 0xCAFE);
    r.g.call_cdecl(gfn::gfx_sprite_palette_select, {set, 2, 1});
    EXPECT_EQ(guest_ld32(slots + 76 * 5 + 0x44), 0xCAFEu);
    EXPECT_EQ(r.fakes["gfx_render_state_set"].call(0).args, (std::vector<uint32_t>{57, slots + 76 * 5}));
}
