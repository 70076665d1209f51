// The frame tail: pulse, blink pair, layer depths and the colour-slot upload.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/kit/title/title_kit.h"
#include "title/core/frame_tail.h"
#include "title/core/rng.h"

namespace {

struct TailWorld {
    TitleGuest& g;
    ServiceFakes fakes;
    std::vector<std::vector<uint32_t>> palettes; // the 16 colours of every palette write
    explicit TailWorld(TitleGuest& guest) : g(guest), fakes(guest)
    {
        fakes.add({TITLE_CALLEE_FAKE(sprite_palette_set, CDECL, 3)});
        fakes.on_call("sprite_palette_set", [this](const FakeCall& call) {
            const guest_addr desc = call.args[2];
            std::vector<uint32_t> colours;
            const guest_addr at = guest_ld32(desc + 16);
            for (uint32_t i = 0; i < 16; i++)
                colours.push_back(guest_ld32(at + 4 * i));
            palettes.push_back(colours);
        });
        g.game_state_block();
        g.writef32(FRAME_TAIL_PULSE_STEP, 0.25f);
        g.writef32(FRAME_TAIL_PULSE_LIMIT, 1.0f);
        for (uint32_t i = 0; i < 8; i++)
            g.writef32(LAYER_DEPTHS_DATA + 4 * i, 0.5f * (float)i);
        guest_fill(COLOUR_SLOTS, 0, COLOUR_SLOT_COUNT * COLOUR_SLOT_SIZE);
        // Six ranges: slots 0-9, 10-19, ... 50 and up; palette targets 0-5, range 2 none.
        for (uint32_t i = 0; i < 6; i++)
            g.write8(SLOT_RANGE_STARTS + i, (uint8_t)(10 * i));
        g.write_table32(PALETTE_TARGETS, {0, 1, 0xFFFFFFFF, 3, 4, 5});
        for (uint32_t h = 0; h < 6; h++)
            g.write32(SPRITE_RECORDS + SPRITE_RECORD_SIZE * h + SPRITE_RECORD_SLOT, 100 + h);
        g.write32(FRAME_TAIL_COUNTER, 0);
        g.writef32(FRAME_TAIL_PULSE, 0.5f);
    }
    void slot(uint32_t n, uint32_t number, uint32_t pending, uint16_t first_colour)
    {
        const guest_addr s = COLOUR_SLOTS + COLOUR_SLOT_SIZE * n;
        g.write32(s + COLOUR_SLOT_NUMBER, number);
        g.write32(s + COLOUR_SLOT_COLOURS_N, 16);
        g.write32(s + COLOUR_SLOT_PENDING, pending);
        for (uint32_t i = 0; i < 16; i++)
            g.write16(s + COLOUR_SLOT_COLOURS + 2 * i, (uint16_t)(first_colour + i));
    }
};

} // namespace

TEST(title_frame_tail, colour_conversions)
{
    static const struct {
        uint16_t in;
        uint32_t argb;
        uint16_t dark;
    } cases[] = {
        {0xF123, 0xFF102030, 0xF011}, {0x7ABC, 0x70A0B0C0, 0x7556}, {0xF888, 0xFF808080, 0xF444},
        {0x8FFF, 0x80F0F0F0, 0x8777}, {0x0000, 0x00000000, 0x0000}, {0xE000, 0xE0000000, 0xE000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(colour_a4r4g4b4_to_a8r8g8b8(c.in), c.argb) << std::hex << c.in;
        EXPECT_EQ(colour_darken(c.in), c.dark) << std::hex << c.in;
    }
}

TEST(title_frame_tail, pending_slots_are_copied_darkened_or_kept_and_uploaded)
{
    static const struct {
        const char* name;
        uint32_t pending;
        uint16_t out0; // first output colour after the tail (input 0xF888, old output 0x1234)
        size_t uploads;
    } cases[] = {
        {"as is", 1, 0xF888, 1},       {"as is wins over darkened", 3, 0xF888, 1},
        {"darkened", 2, 0xF444, 1},    {"neither bit: old output, still uploaded", 4, 0x1234, 1},
        {"not pending", 0, 0x1234, 0},
    };
    for (const auto& c : cases) {
        TitleGuest g;
        TailWorld w(g);
        w.slot(11, 11, c.pending, 0xF888);
        const guest_addr out = COLOUR_SLOTS_OUT + 32 * 11;
        for (uint32_t i = 0; i < 16; i++)
            g.write16(out + 2 * i, 0x1234);
        g.run_host([&] { frame_tail_update(); });
        EXPECT_EQ(guest_ld16(out), c.out0) << c.name;
        EXPECT_EQ(guest_ld32(COLOUR_SLOTS + COLOUR_SLOT_SIZE * 11 + COLOUR_SLOT_PENDING), 0u) << c.name;
        ASSERT_EQ(w.fakes.count("sprite_palette_set"), c.uploads) << c.name;
        if (!c.uploads)
            continue;
        // Range 1 (slots 10-19) goes to sprite record 1, palette 11 - 10.
        const FakeCall& call = w.fakes["sprite_palette_set"].call(0);
        EXPECT_EQ(call.args[0], 101u);
        EXPECT_EQ(call.args[1], 1u);
        EXPECT_EQ(w.palettes[0][0], colour_a4r4g4b4_to_a8r8g8b8(c.out0)) << c.name;
    }
}

TEST(title_frame_tail, upload_finds_the_range_and_its_target)
{
    static const struct {
        uint32_t slot;
        bool written;
        uint32_t sprite, palette;
    } cases[] = {
        {0, true, 100, 0},  {9, true, 100, 9},    {10, true, 101, 0},        {25, false, 0, 0}, // range 2: no target
        {50, true, 105, 0}, {127, true, 105, 77}, {0xFFFFFFFF, false, 0, 0},                    // -1: below every range
    };
    for (const auto& c : cases) {
        TitleGuest g;
        TailWorld w(g);
        const guest_addr colours = g.alloc(32);
        for (uint32_t i = 0; i < 16; i++)
            g.write16(colours + 2 * i, (uint16_t)(0xF000 | i));
        const uint32_t esp = guest_cpu()->esp;
        g.run_host([&] { color_slot_upload(colours, c.slot); });
        EXPECT_EQ(guest_cpu()->esp, esp);
        ASSERT_EQ(w.fakes.count("sprite_palette_set"), c.written ? 1u : 0u) << c.slot;
        if (!c.written)
            continue;
        const FakeCall& call = w.fakes["sprite_palette_set"].call(0);
        EXPECT_EQ(call.args[0], c.sprite) << c.slot;
        EXPECT_EQ(call.args[1], c.palette) << c.slot;
        EXPECT_EQ(w.palettes[0][15], 0xFF0000F0u) << c.slot;
    }
}

TEST(title_frame_tail, palette_descriptor_layout)
{
    TitleGuest g;
    TailWorld w(g);
    std::vector<uint32_t> words;
    w.fakes.on_call("sprite_palette_set", [&](const FakeCall& call) {
        for (uint32_t i = 0; i < 18; i++)
            words.push_back(guest_ld32(call.args[2] + 4 * i));
        words[4] -= call.args[2]; // the colours' address, relative
    });
    const guest_addr colours = g.alloc(32);
    g.run_host([&] { color_slot_upload(colours, 3); });
    EXPECT_EQ(words, (std::vector<uint32_t>{0, 16, 1, 0x40, 72, 4, 8, 16, 0xFF, 8, 8, 0xFF, 8, 0, 0xFF, 8, 24, 0xFF}));
}

TEST(title_frame_tail, pulse_blink_and_layer_depths)
{
    static const struct {
        const char* name;
        uint8_t skip, hold;
        std::vector<uint32_t> blink_a;
        std::vector<float> pulse;
    } cases[] = {
        {"counted", 0, 0, {400, 16, 400, 16}, {0.75f, 1.0f, 0.5f, 0.75f}},
        {"pulse held", 0, 1, {16, 16, 16, 16}, {0.5f, 0.5f, 0.5f, 0.5f}},
        {"mode step skipped", 1, 0, {16, 16, 16, 16}, {0.5f, 0.5f, 0.5f, 0.5f}},
    };
    for (const auto& c : cases) {
        TitleGuest g;
        TailWorld w(g);
        g.write8(GAME_STATE_BLOCK + GS_SKIP_MODE, c.skip);
        g.write8(GAME_STATE_BLOCK + GS_PULSE_HOLD, c.hold);
        const FrameTrace t = run_frames(4,
                                        [&](int) {
                                            g.writef32(LAYER_DEPTHS + 4 * 9, -1.0f);
                                            g.write32(GAME_STATE_BLOCK + GS_SPRITES_DRAWN, 9);
                                            g.run_host([&] { frame_tail_update(); });
                                        },
                                        {{"blink a", FRAME_TAIL_BLINK_A, 4},
                                         {"blink b", FRAME_TAIL_BLINK_B, 4},
                                         {"pulse", FRAME_TAIL_PULSE, 4},
                                         {"sprites", GAME_STATE_BLOCK + GS_SPRITES_DRAWN, 4},
                                         {"list", FRAME_TAIL_LIST, 4}});
        EXPECT_EQ(t.column("blink a"), c.blink_a) << c.name;
        for (size_t f = 0; f < 4; f++) {
            EXPECT_EQ(t.column("blink a")[f] + t.column("blink b")[f], 416u);
            float p;
            const uint32_t bits = t.column("pulse")[f];
            std::memcpy(&p, &bits, 4);
            EXPECT_EQ(p, c.pulse[f]) << c.name << " frame " << f;
            EXPECT_EQ(t.column("sprites")[f], 0u);
            EXPECT_EQ(t.column("list")[f], 0x336B10u);
        }
        static const float depths[16] = {0, 0.5f, 1, 1.5f, 2, 2.5f, 3, 3.5f, 10, 11, 12, 13, 30, 31, 32, 33};
        for (uint32_t i = 0; i < 16; i++)
            EXPECT_EQ(guest_ldf32(LAYER_DEPTHS + 4 * i), depths[i]) << i;
    }
}
