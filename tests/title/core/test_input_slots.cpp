// Input slots: the slot word, assignment of pads to slots, auto-repeat, and
// the menus' confirm, cancel and combination tests.
#include <gtest/gtest.h>

#include "tests/kit/title/title_kit.h"
#include "title/core/input_slots.h"
#include "title/sound/entries/sound.h"

namespace {

constexpr guest_addr STATES = 0x349CE8;

guest_addr state(uint32_t pad) { return STATES + 0x88 * pad; }
guest_addr slot(uint32_t n) { return SLOTS + SLOT_SIZE * n; }

// Pad k connected, held word 1 << (k + 4) (slot bits 0x40, 0x20, 0x08, 0x80).
void pads(TitleGuest& g)
{
    g.write32(PAD_STATES_POINTER, STATES);
    guest_fill(STATES, 0, 0x88 * 5);
    for (uint32_t k = 0; k < 4; k++) {
        g.write8(state(k) + 0, 1);
        g.write8(state(k) + 1, 0x63);
        g.write16(state(k) + 2, 1);
        g.write32(state(k) + 8, 1u << (k + 4));
        g.write16(state(k) + 0x2C, (uint16_t)(10 * k));
    }
    guest_fill(SLOTS, 0, SLOT_SIZE * 4);
}

const uint16_t PAD_WORD[4] = {0x40, 0x20, 0x08, 0x80};

} // namespace

TEST(title_input_slots, slot_word_table)
{
    static const struct {
        uint32_t held;
        uint8_t seen;
        uint16_t word;
    } cases[] = {
        {0x1, 0x63, 0x2000},        {0x2, 0, 0x1000},    {0x4, 0, 0x0800},   {0x8, 0, 0x0400},
        {0x8000, 0, 0x8000},        {0x4000, 0, 0x0002}, {0x100, 0, 0x0200}, {0x200, 0, 0x0100},
        {0x80, 0, 0x0080},          {0x10, 0, 0x0040},   {0x20, 0, 0x0020},  {0x400, 0, 0x0010},
        {0x40, 0, 0x0008},          {0x800, 0, 0x0004},  {0x3000, 0, 0},     {0xFFF00000, 0x63, 0},
        {0x000F0000, 0x63, 0x3C00}, // stick directions when the pad has been seen
        {0x000F0000, 0x00, 0},      // not before
        {0x000F0001, 0x63, 0x2000}, // a direction-pad bit hides the stick
    };
    for (const auto& c : cases)
        EXPECT_EQ(input_slot_word(c.held, c.seen), c.word) << std::hex << c.held;
}

TEST(title_input_slots, assignment_of_pads_to_slots)
{
    static const struct {
        uint8_t mode, a, b;
        int pads[4]; // pad feeding each slot, -1: slot not filled
    } cases[] = {
        {0, 0xFF, 0xFF, {0, 1, 2, 3}}, {1, 2, 0xFF, {2, 0, 1, 3}},        {1, 0xFF, 2, {0, 2, 1, 3}},
        {1, 1, 3, {1, 3, 0, 2}},       {1, 0xFF, 0xFF, {-1, -1, -1, -1}}, {2, 1, 3, {-1, -1, -1, -1}},
        {1, 7, 0xFF, {-1, 0, 1, 2}}, // a side byte naming no pad fills no slot
    };
    for (const auto& c : cases) {
        TitleGuest g;
        ServiceFakes f(g);
        f.add({TITLE_SERVICE(gfx_pad_map_update, CDECL, 0)});
        pads(g);
        for (uint32_t n = 0; n < 4; n++)
            g.write16(slot(n), 0x5555);
        g.write8(SLOT_ASSIGN_MODE, c.mode);
        g.write8(SIDE_PAD, c.a);
        g.write8(SIDE_PAD + 1, c.b);
        g.call_cdecl(gfn::input_pads_refresh);
        EXPECT_EQ(f.count("gfx_pad_map_update"), 1u);
        for (uint32_t n = 0; n < 4; n++) {
            if (c.pads[n] < 0) {
                EXPECT_EQ(guest_ld16(slot(n)), 0x5555u) << "mode " << int(c.mode) << " slot " << n;
                continue;
            }
            EXPECT_EQ(guest_ld16(slot(n)), PAD_WORD[c.pads[n]]) << "mode " << int(c.mode) << " slot " << n;
            EXPECT_EQ(guest_ld32(slot(n) + IS_PAD), (uint32_t)c.pads[n]);
            EXPECT_EQ(guest_ld16(slot(n) + IS_STICK_X), 10u * c.pads[n]);
            EXPECT_EQ(guest_ld16(slot(n) + IS_PREVIOUS), 0x5555u);
            EXPECT_EQ(guest_ld16(slot(n) + IS_PRESSED), PAD_WORD[c.pads[n]] & ~0x5555u);
            EXPECT_EQ(guest_ld16(slot(n) + IS_RELEASED), 0x5555u & ~PAD_WORD[c.pads[n]]);
        }
    }
}

TEST(title_input_slots, pad_flags_and_a_lost_pad)
{
    TitleGuest g;
    ServiceFakes f(g);
    f.add({TITLE_SERVICE(gfx_pad_map_update, CDECL, 0)});
    pads(g);
    g.write16(state(1) + 2, 4); // type without bit 0 or 1: not usable
    g.write8(state(2) + 0, 0);  // pad 2 gone
    g.write8(SLOT_ASSIGN_MODE, 0);
    g.write16(slot(2), 0x0008);
    g.write16(slot(2) + IS_PREVIOUS, 0x1234);
    g.write16(slot(2) + IS_STICK_X, 7);
    guest_fill(PAD_FLAGS, 0xCD, 16);
    g.call_cdecl(gfn::input_pads_refresh);
    static const uint8_t usable[4] = {1, 0, 0, 1}, connected[4] = {1, 1, 0, 1};
    for (uint32_t k = 0; k < 4; k++) {
        EXPECT_EQ(guest_ld8(PAD_FLAGS + 4 * k), usable[k]) << k;
        EXPECT_EQ(guest_ld8(PAD_FLAGS + 4 * k + 1), connected[k]) << k;
        EXPECT_EQ(guest_ld8(PAD_FLAGS + 4 * k + 2), 0u) << k;
        EXPECT_EQ(guest_ld8(PAD_FLAGS + 4 * k + 3), 0xCDu) << k;
    }
    // Held and stick cleared, previous kept: released keeps the old word.
    EXPECT_EQ(guest_ld16(slot(2)), 0u);
    EXPECT_EQ(guest_ld16(slot(2) + IS_STICK_X), 0u);
    EXPECT_EQ(guest_ld16(slot(2) + IS_PREVIOUS), 0x1234u);
    EXPECT_EQ(guest_ld16(slot(2) + IS_RELEASED), 0x1234u);
}

TEST(title_input_slots, repeat_at_36_then_every_6)
{
    TitleGuest g;
    const guest_addr s = g.alloc(SLOT_SIZE);
    guest_fill(s, 0, SLOT_SIZE);
    std::vector<int> repeats;
    for (int frame = 0; frame < 60; frame++) {
        const uint16_t word = frame < 50 ? 0x40 : 0x60; // a second button at 50 restarts the count
        g.write16(s + IS_PREVIOUS, guest_ld16(s + IS_HELD));
        g.write16(s + IS_HELD, word);
        g.call_cdecl(gfn::input_slot_update, {s});
        if (guest_ld16(s + IS_REPEAT)) {
            EXPECT_EQ(guest_ld16(s + IS_REPEAT), word);
            repeats.push_back(frame);
        }
    }
    EXPECT_EQ(repeats, (std::vector<int>{36, 42, 48}));
}

TEST(title_input_slots, confirm_cancel_and_combo_tests)
{
    static const struct {
        const char* name;
        GuestEntry fn;
        std::vector<uint32_t> args;
        uint16_t pressed0, pressed1;
        uint32_t eax;
        int sound; // -1: none
    } cases[] = {
        {"confirm slot 0", gfn::input_confirm_pressed, {3, 1}, 0x8000, 0, 1, 2},
        {"confirm slot 1 ignored", gfn::input_confirm_pressed, {1, 1}, 0, 0x0040, 0, -1},
        {"confirm silent", gfn::input_confirm_pressed, {0, 0}, 0x0040, 0, 1, -1},
        {"confirm any, slot 1", gfn::input_confirm_pressed_any, {}, 0, 0x0040, 1, 2},
        {"confirm any, none", gfn::input_confirm_pressed_any, {}, 0x0022, 0, 0, -1},
        {"confirm test any", gfn::input_confirm_test_any, {}, 0, 0x8000, 1, -1},
        {"cancel slot 1 by low byte", gfn::input_cancel_pressed, {0x101}, 0, 0x0020, 1, 3},
        {"cancel high byte ignored", gfn::input_cancel_pressed, {0}, 0x2200, 0, 0, -1},
        {"cancel past the slots", gfn::input_cancel_pressed, {0x80}, 0x22, 0x22, 0, -1},
        {"cancel any", gfn::input_cancel_pressed_any, {}, 0, 0x0002, 1, 3},
    };
    for (const auto& c : cases) {
        TitleGuest g;
        ServiceFakes f(g);
        f.add({TITLE_SERVICE(sound_play_system, CDECL, 1)});
        guest_fill(SLOTS, 0, SLOT_SIZE * 4);
        g.write16(slot(0) + IS_PRESSED, c.pressed0);
        g.write16(slot(1) + IS_PRESSED, c.pressed1);
        const uint32_t eax = c.args.empty()       ? g.call_cdecl(c.fn)
                             : c.args.size() == 1 ? g.call_cdecl(c.fn, {c.args[0]})
                                                  : g.call_cdecl(c.fn, {c.args[0], c.args[1]});
        EXPECT_EQ(eax, c.eax) << c.name;
        if (c.sound < 0) {
            EXPECT_EQ(f.count("sound_play_system"), 0u) << c.name;
        } else {
            ASSERT_EQ(f.count("sound_play_system"), 1u) << c.name;
            EXPECT_EQ(f["sound_play_system"].call(0).args[0], (uint32_t)c.sound) << c.name;
        }
    }

    TitleGuest g;
    guest_cpu()->eax = 0x12345678;
    EXPECT_EQ(g.call_cdecl(gfn::input_confirm_mask), 0x12348040u);

    guest_fill(SLOTS, 0, SLOT_SIZE * 4);
    g.write16(slot(2), 0x0404);
    g.write16(slot(2) + IS_PREVIOUS, 0x0004);
    g.write16(slot(3), 0x0400);
    EXPECT_EQ(g.call_cdecl(gfn::input_combo_test, {0x0400}), 1u) << "slot 3: newly held";
    EXPECT_EQ(g.call_cdecl(gfn::input_combo_test, {0x0004}), 0u) << "slot 2 held it before";
    EXPECT_EQ(g.call_cdecl(gfn::input_combo_test, {0x0001}), 0u);
}
