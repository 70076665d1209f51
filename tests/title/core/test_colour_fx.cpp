// The colour-effect slots on a synthetic palette bank whose every
// sub-palette names itself: colour j of sub-palette q is q << 4 | j.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/kit/title/title_kit.h"
#include "title/gfx/tex_register.h"
#include "title/core/colour_fx.h"

namespace {

enum : uint32_t {
    BANK_SUBS = 2048,
    NOT_COPIED = 0xFFFFFFFF,
    STALE = 0x7777,
};

struct Bench {
    TitleGuest& g;
    guest_addr bank, obj;
    explicit Bench(TitleGuest& guest) : g(guest)
    {
        bank = g.alloc((uint32_t)BANK_SUBS * SUB_PALETTE_SIZE);
        for (uint32_t q = 0; q < BANK_SUBS; q++)
            for (uint32_t j = 0; j < SLOT_COLOURS; j++)
                g.write16(bank + 32 * q + 2 * j, (uint16_t)(q << 4 | j));
        for (uint32_t n = 0; n < COLOUR_SLOT_COUNT; n++) {
            const guest_addr s = colour_slot_address((int32_t)n);
            g.write32(s + COLOUR_SLOT_PENDING, 0);
            for (uint32_t j = 0; j < SLOT_COLOURS; j++)
                g.write16(s + COLOUR_SLOT_COLOURS + 2 * j, STALE);
        }
        obj = g.alloc(FIGHTER_RECORD_SIZE);
        g.write32(obj + DS_PALETTE_BANK, bank);
        g.game_state_block();
    }
    // The bank sub-palette slot n holds, or NOT_COPIED.
    uint32_t source(int32_t n) const
    {
        const uint16_t c = guest_ld16(colour_slot_address(n) + COLOUR_SLOT_COLOURS);
        return c == STALE ? NOT_COPIED : (uint32_t)c >> 4;
    }
    uint32_t mark(int32_t n) const { return guest_ld32(colour_slot_address(n) + COLOUR_SLOT_PENDING); }
    void fighter(uint8_t character, int8_t slots, uint8_t group, int16_t first)
    {
        g.write8(obj + OBJ_CHARACTER, character);
        g.write8(obj + OBJ_SLOT_COUNT, (uint8_t)slots);
        g.write8(obj + OBJ_PALETTE_GROUP, group);
        g.write16(obj + DS_FIRST_SLOT, (uint16_t)first);
    }
};

WriteSet slot_table_watch()
{
    return WriteSet({{COLOUR_SLOTS, COLOUR_SLOT_COUNT * COLOUR_SLOT_SIZE}, {PALETTE_TARGETS, 4 * 8}});
}

} // namespace

TEST(title_colour_fx, clearing_numbers_the_slots_and_keeps_colours)
{
    TitleGuest g;
    Bench b(g);
    ServiceFakes fakes(g);
    fakes.add({TITLE_SERVICE(sys_return_zero, CDECL, 0)});
    g.write32(colour_slot_address(5) + COLOUR_SLOT_PENDING, 2);
    // The graphics layer's palette pairs are emptied first.
    g.write32(TEX_PALETTE_PAIR_COUNT, 3);
    uint32_t pairs_at_stub = 0;
    fakes.on_call("sys_return_zero", [&](const FakeCall&) { pairs_at_stub = guest_ld32(TEX_PALETTE_PAIR_COUNT); });
    g.call_cdecl(gfn::color_effect_slots_clear);
    EXPECT_EQ(fakes.order(), (std::vector<std::string>{"sys_return_zero"}));
    EXPECT_EQ(pairs_at_stub, 0u);
    EXPECT_EQ(guest_ld32(TEX_PALETTE_PAIRS + 8 * 2), 0xFFFFFFFFu);
    for (int32_t n : {0, 5, 127}) {
        EXPECT_EQ(guest_ld32(colour_slot_address(n) + COLOUR_SLOT_NUMBER), (uint32_t)n);
        EXPECT_EQ(guest_ld32(colour_slot_address(n) + COLOUR_SLOT_COLOURS_N), 16u);
        EXPECT_EQ(b.mark(n), 0u);
        EXPECT_EQ(guest_ld16(colour_slot_address(n) + COLOUR_SLOT_COLOURS + 30), STALE);
    }
    EXPECT_EQ(guest_ld32(colour_slot_address(128)), 0xCDCDCDCDu) << "nothing past the table";
}

TEST(title_colour_fx, loading_sub_palettes)
{
    static const struct {
        int32_t first, count;
        std::vector<int32_t> slots; // slots copied, in order from sub-palette 3 on
        bool report;
    } cases[] = {
        {10, 0, {}, false},         {10, -4, {}, false}, {10, 8, {10, 11, 12, 13, 14, 15, 16, 17}, false},
        {126, 3, {126, 127}, true}, {-1, 2, {0}, true},
    };
    for (const auto& c : cases) {
        TitleGuest g;
        Bench b(g);
        WriteSet ws = slot_table_watch();
        StderrCapture err;
        EXPECT_EQ(g.call_cdecl(gfn::color_effect_slots_load, {b.bank + 3 * 32, (uint32_t)c.first, (uint32_t)c.count}),
                  0u);
        for (size_t i = 0; i < c.slots.size(); i++) {
            const guest_addr s = colour_slot_address(c.slots[i]);
            const uint32_t q = 3 + (uint32_t)i + (c.first < 0 ? 1 : 0);
            ws.expect(s + COLOUR_SLOT_PENDING, 4, 1).allow(s + COLOUR_SLOT_COLOURS, 32);
            EXPECT_EQ(b.source(c.slots[i]), q) << c.first << " " << c.count;
            EXPECT_EQ(guest_ld16(s + COLOUR_SLOT_COLOURS + 30), (uint16_t)(q << 4 | 15));
        }
        EXPECT_TRUE(ws.check()) << c.first << " " << c.count;
        EXPECT_EQ(err.take().find("outside the slot table") != std::string::npos, c.report) << c.first;
    }
}

TEST(title_colour_fx, object_set_and_set_alt_sources)
{
    static const struct {
        bool alt;
        int8_t slots; // +0x30
        uint8_t group;
        int32_t k;
        uint32_t sub;
        uint32_t first_source; // bank sub-palette
    } cases[] = {
        {false, 2, 5, 1, 3, (0x600 + 256 * 2) / 32 + 3},
        {false, -1, 5, 0, 2, 0x500 / 32 + 2},    // +0x30 is signed here
        {true, -1, 5, 2, 1, 5 * 8 + 1},          // the normal group, unsigned
        {true, 3, 200, 0, 0x10004, 200 * 8 + 4}, // the sub-palette is 16 bits
    };
    for (const auto& c : cases) {
        TitleGuest g;
        Bench b(g);
        b.fighter(1, c.slots, c.group, 40);
        g.call_cdecl(c.alt ? gfn::object_color_effect_set_alt : gfn::object_color_effect_set,
                     {b.obj, (uint32_t)c.k, c.sub, 2});
        EXPECT_EQ(b.source(40 + c.k), c.first_source) << c.alt << " " << (int)c.slots;
        EXPECT_EQ(b.source(41 + c.k), c.first_source + 1);
        EXPECT_EQ(b.source(42 + c.k), NOT_COPIED);
        EXPECT_EQ(b.mark(40 + c.k), 1u);
    }
}

TEST(title_colour_fx, palette_group_rules)
{
    enum {
        P = 2,
        G = 3
    };
    const uint32_t normal = G * 8;
    static const struct {
        uint8_t character;
        guest_addr rule;
        bool flag;
        uint32_t group; // bank offset / 32 of the result
    } cases[] = {
        {1, PALETTE_RULE_FLAG_A_38, true, 8 * P + G + 0x38},
        {1, PALETTE_RULE_FLAG_A_38, false, normal},
        {2, PALETTE_RULE_FLAG_B_44, true, 8 * P + G + 0x44},
        {3, PALETTE_RULE_FLAG_C_GROUP, true, (256 * (P + 6) + 192 * G) / 32},
        {55, PALETTE_RULE_FLAG_A_36, true, 8 * P + G + 0x36},
        {55, PALETTE_RULE_FLAG_A_36, false, normal},
        {4, PALETTE_RULE_DEFAULT, true, normal},
        {56, PALETTE_RULE_FLAG_A_38, true, normal}, // beyond the table: the default
        {0, PALETTE_RULE_FLAG_A_38, true, normal},
    };
    for (const auto& c : cases) {
        TitleGuest g;
        Bench b(g);
        b.fighter(c.character, P, G, 16);
        g.write_table32(PALETTE_RULES, {PALETTE_RULE_FLAG_A_38, PALETTE_RULE_FLAG_B_44, PALETTE_RULE_FLAG_C_GROUP,
                                        PALETTE_RULE_FLAG_A_36, PALETTE_RULE_DEFAULT});
        for (uint32_t ch = 1; ch <= 55; ch++)
            g.write8(PALETTE_RULE_INDEX + ch - 1, 4);
        static const guest_addr order[] = {PALETTE_RULE_FLAG_A_38, PALETTE_RULE_FLAG_B_44, PALETTE_RULE_FLAG_C_GROUP,
                                           PALETTE_RULE_FLAG_A_36, PALETTE_RULE_DEFAULT};
        if (c.character >= 1 && c.character <= 55)
            for (uint8_t i = 0; i < 5; i++)
                if (order[i] == c.rule)
                    g.write8(PALETTE_RULE_INDEX + c.character - 1, i);
        g.write8(b.obj + FIGHTER_PALETTE_FLAG_A, c.flag);
        g.write32(b.obj + FIGHTER_PALETTE_FLAG_B, c.flag ? 0x100 : 0);
        g.write8(b.obj + FIGHTER_PALETTE_FLAG_C, c.flag);
        EXPECT_EQ(g.call_cdecl(gfn::object_palette_group_select, {b.obj}), b.bank + 32 * c.group)
            << (int)c.character << " " << std::hex << c.rule;
    }
}

TEST(title_colour_fx, fill8_marks_eight_slots)
{
    static const struct {
        int32_t count;
        int copied, marked;
    } cases[] = {{3, 3, 8}, {10, 10, 10}, {8, 8, 8}, {0, 0, 8}};
    for (const auto& c : cases) {
        TitleGuest g;
        Bench b(g);
        g.run_host([&] { colour_slots_fill8(b.bank + 32 * 7, colour_slot_address(20), c.count); });
        for (int i = 0; i < 12; i++) {
            EXPECT_EQ(b.source(20 + i), i < c.copied ? 7u + i : NOT_COPIED) << c.count << " slot " << i;
            EXPECT_EQ(b.mark(20 + i), i < c.marked ? 1u : 0u) << c.count << " slot " << i;
        }
    }
    // The register interface: ecx source, edx the slot's address, edi the
    // count (the call kit's edi canary is negative: nothing copied, eight marked).
    TitleGuest g;
    Bench b(g);
    guest_cpu()->ecx = b.bank;
    guest_cpu()->edx = colour_slot_address(100);
    g.call_cdecl(gfn::color_effect_slots_fill8);
    EXPECT_EQ(b.mark(100), 1u);
    EXPECT_EQ(b.mark(107), 1u);
    EXPECT_EQ(b.mark(108), 0u);
    EXPECT_EQ(b.source(100), NOT_COPIED);
}

TEST(title_colour_fx, effect_modes)
{
    enum {
        P = 2,
        G = 1,
        FIRST = 24,
        CANONICAL = 32
    };
    static const struct {
        const char* name;
        uint32_t mode;
        guest_addr body;
        uint8_t character;
        uint32_t frames;               // the mode frame counter (its parity alternates)
        std::vector<uint32_t> sources; // slots FIRST.. (NOT_COPIED: untouched colours)
        std::vector<uint32_t> marks;
        int16_t first_after;
    } cases[] = {
        {"restore",
         0,
         0,
         1,
         0,
         {G * 8, G * 8 + 1, G * 8 + 2, G * 8 + 3, G * 8 + 4, G * 8 + 5, G * 8 + 6, G * 8 + 7},
         {1, 1, 1, 1, 1, 1, 1, 1},
         CANONICAL},
        {"mode 11 restores", 11, 0, 1, 0, {G * 8, G * 8 + 1}, {1, 1}, CANONICAL},
        {"by mode, even frame",
         4,
         EFFECT_ALTERNATING_BY_MODE,
         1,
         6,
         {2 * P + 0x30, 2 * P + 0x31, NOT_COPIED},
         {1, 1, 1, 1, 1, 1, 1, 1, 0},
         FIRST},
        {"by mode, odd frame", 4, EFFECT_ALTERNATING_BY_MODE, 1, 7, {3 * P + 0x30, 3 * P + 0x31}, {1, 1}, FIRST},
        {"alternating, odd frame", 7, EFFECT_ALTERNATING, 1, 1, {5 * P + 0x30, 5 * P + 0x31}, {1, 1}, FIRST},
        {"character 20 set, other character", 3, EFFECT_CHARACTER_20_SET, 21, 0, {0x30, 0x31}, {1, 1}, FIRST},
        {"character 20 set", 3, EFFECT_CHARACTER_20_SET, 20, 0, {8 * P + G + 0x3E, 8 * P + G + 0x3F}, {1, 1}, FIRST},
        {"darken", 8, EFFECT_DARKEN, 1, 0, {NOT_COPIED}, {2, 2, 2, 2, 2, 2, 2, 2, 0}, FIRST},
        {"re-upload", 9, EFFECT_REUPLOAD, 1, 0, {NOT_COPIED}, {1, 1, 1, 1, 1, 1, 1, 1, 0}, FIRST},
        {"restore selected, count p + 2",
         10,
         EFFECT_RESTORE_SELECTED,
         21,
         0,
         {G * 8, G * 8 + 1, G * 8 + 2, G * 8 + 3, NOT_COPIED},
         {1, 1, 1, 1, 1, 1, 1, 1, 0},
         CANONICAL},
        {"restore selected, count p",
         10,
         EFFECT_RESTORE_SELECTED,
         50,
         0,
         {G * 8, G * 8 + 1, NOT_COPIED},
         {1, 1},
         CANONICAL},
        {"unknown body", 5, 0x4F000, 1, 0, {NOT_COPIED}, {0}, FIRST},
    };
    for (const auto& c : cases) {
        TitleGuest g;
        Bench b(g);
        b.fighter(c.character, P, G, FIRST);
        g.write8(b.obj + OBJ_CANONICAL_SLOT, 3);
        g.write8(CANONICAL_SLOTS + 3, CANONICAL);
        for (uint32_t ch = 1; ch <= 55; ch++)
            g.write8(PALETTE_RULE_INDEX + ch - 1, 0);
        g.write32(PALETTE_RULES, PALETTE_RULE_DEFAULT);
        for (uint32_t m = 1; m <= 10; m++)
            g.write32(COLOUR_EFFECT_BODIES + 4 * (m - 1), 0);
        if (c.mode >= 1 && c.mode <= 10)
            g.write32(COLOUR_EFFECT_BODIES + 4 * (c.mode - 1), c.body);
        g.write_table32(SLOT_COUNT_RULES, {SLOT_COUNT_PLAIN, SLOT_COUNT_PLUS_2, SLOT_COUNT_PLUS_1});
        for (uint32_t ch = 20; ch <= 45; ch++)
            g.write8(SLOT_COUNT_RULE_INDEX + ch - 20, 0);
        g.write8(SLOT_COUNT_RULE_INDEX + 1, 1); // character 21: p + 2
        g.write8(b.obj + FIGHTER_PALETTE_FLAG_A, 1);
        g.write32(game_state() + GS_MODE_FRAMES, c.frames);
        StderrCapture err;
        g.call_cdecl(gfn::object_color_effect_update, {b.obj, c.mode});
        for (size_t i = 0; i < c.sources.size(); i++)
            EXPECT_EQ(b.source(FIRST + (int32_t)i), c.sources[i]) << c.name << " slot " << i;
        for (size_t i = 0; i < c.marks.size(); i++)
            EXPECT_EQ(b.mark(FIRST + (int32_t)i), c.marks[i]) << c.name << " slot " << i;
        EXPECT_EQ((int16_t)guest_ld16(b.obj + DS_FIRST_SLOT), c.first_after) << c.name;
        EXPECT_EQ(b.mark(CANONICAL), 0u) << c.name << ": the colours go to the slot of entry";
        EXPECT_EQ(err.take().empty(), c.body != 0x4F000) << c.name;
    }
}

TEST(title_colour_fx, flashes)
{
    static const struct {
        uint32_t mode;
        guest_addr body;
        int8_t slots;
        uint16_t colour;
    } cases[] = {{1, EFFECT_WHITE_FLASH, 2, 0xFFFF}, {2, EFFECT_RED_FLASH, 3, 0xFF00}, {1, EFFECT_WHITE_FLASH, 0, 0}};
    for (const auto& c : cases) {
        TitleGuest g;
        Bench b(g);
        b.fighter(1, c.slots, 0, 50);
        g.write32(COLOUR_EFFECT_BODIES + 4 * (c.mode - 1), c.body);
        WriteSet ws = slot_table_watch();
        g.call_cdecl(gfn::object_color_effect_update, {b.obj, c.mode});
        for (int i = 0; i < c.slots; i++) {
            const guest_addr s = colour_slot_address(50 + i);
            ws.expect(s + COLOUR_SLOT_PENDING, 4, 1);
            for (uint32_t j = 1; j < 16; j++)
                ws.expect(s + COLOUR_SLOT_COLOURS + 2 * j, 2, c.colour);
        }
        EXPECT_TRUE(ws.check()) << "mode " << c.mode << " slots " << (int)c.slots; // colour 0 kept
    }
}

TEST(title_colour_fx, match_palette_targets)
{
    TitleGuest g;
    WriteSet ws({{PALETTE_TARGETS, 4 * 8}});
    g.call_cdecl(gfn::match_slot_set, {0x1234, 5});
    StderrCapture err;
    g.call_cdecl(gfn::match_slot_set, {0x5678, 6});
    EXPECT_NE(err.take().find("not 0-5"), std::string::npos);
    EXPECT_TRUE(ws.expect(PALETTE_TARGETS + 20, 4, 0x1234).check());
    g.call_cdecl(gfn::match_slots_clear);
    for (uint32_t i = 0; i < 6; i++)
        EXPECT_EQ(guest_ld32(PALETTE_TARGETS + 4 * i), 0u);
    EXPECT_EQ(guest_ld32(PALETTE_TARGETS + 24), 0xCDCDCDCDu);
}
