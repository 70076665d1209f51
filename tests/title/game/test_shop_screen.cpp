// The unlock shop screen: one visit driven by pad presses, the carousel's
// turns, the dialog, a payment, a refusal and the leave; the slot routine
// chain and the bytes it leaves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/title/game/screen_bench.h"
#include "title/game/screen_extras.h"
#include "title/game/shop_screen.h"
#include "title/game/shop_stock.h"

namespace {

enum : uint32_t {
    CONFIRM = 0x8000,
    CANCEL = 0x20,
};

ServiceSpec at(const char* name, guest_addr a, int nargs)
{
    return ServiceSpec{name, GuestEntry{a}, GUEST_CONV_CDECL, nargs};
}

struct ShopBench : ScreenBench {
    guest_addr caption = g.alloc(OBJECT_RECORD_SIZE);
    guest_addr dialog = g.alloc(OBJECT_RECORD_SIZE);
    guest_addr cursor = g.alloc(OBJECT_RECORD_SIZE);
    guest_addr linked = g.alloc(OBJECT_RECORD_SIZE);
    guest_addr scaled = g.alloc(OBJECT_RECORD_SIZE);
    std::vector<std::string> chain; // the slot routine after every frame

    ShopBench()
        : ScreenBench({TITLE_SERVICE(mode_shop_stock_fill, CDECL, 1), at("background", SHOP_SPAWN_BACKGROUND, 0),
                       at("scaled", SHOP_SPAWN_SCALED, 0), at("slot0", SHOP_SPAWN_SLOT0, 3),
                       at("position", SHOP_SPAWN_POSITION, 3), at("caption", SHOP_SPAWN_CAPTION, 0),
                       at("dialog", SHOP_SPAWN_DIALOG, 0), at("cursor", SHOP_SPAWN_CURSOR, 0),
                       at("paid", SHOP_SPAWN_PAID, 0), at("sold", SHOP_SPAWN_SOLD, 1),
                       TITLE_CALLEE_FAKE(screen_unlock_object_spawn, CDECL, 3),
                       TITLE_CALLEE_FAKE(screen_unlock_object_idle, CDECL, 2),
                       TITLE_CALLEE_FAKE(sound_play_system_b, CDECL, 1)})
    {
        f.script("scaled", {scaled});
        f.script("caption", {caption});
        f.script("dialog", {dialog});
        f.script("cursor", {cursor});
        f.script("screen_unlock_object_idle", {1});
        g.write32(cursor + SHOP_OBJ_LINKED, linked);
        g.write_tablef32(SHOP_CURSOR_X, {-4.0f, 0.0f, 4.0f});
        // The stock: the level item, a fighter, an empty slot, a flagged fighter.
        f.on_call("mode_shop_stock_fill", [](const FakeCall& c) {
            const guest_addr r = c.args[0];
            const int16_t items[4] = {4, 33, -1, 0};
            const int16_t prices[4] = {2500, 1200, 0, 100};
            for (uint32_t k = 0; k < 4; k++) {
                guest_st16(r + SHOP_ITEMS + 2 * k, (uint16_t)items[k]);
                guest_st16(r + SHOP_PRICES + 6 * k, (uint16_t)prices[k]);
            }
            guest_st16(r + SHOP_KIND, 0);
            guest_st16(r + SHOP_EMPTY, 1);
        });
        g.write32(SHOP_SLOT, gfn::mode_shop_begin.addr);
        g.write16(POINTS_TOTAL, 1300);
        g.write32(SHOP_VISITS, 0);
        g.write8(SHOP_LEVEL, 3);
        g.write32(0x676444, 0);
        g.write32(0x676448, 0);
    }
    // One frame as the extras menu runs it: the slot routine with (p, 0).
    void step(uint32_t pressed = 0)
    {
        frame([&] { g.call_cdecl(GuestEntry{guest_ld32(SHOP_SLOT)}, {screen_pad_word(), 0}); }, pressed);
        const guest_addr slot = guest_ld32(SHOP_SLOT);
        static const struct {
            GuestEntry e;
            const char* name;
        } names[] = {{gfn::mode_shop_begin, "begin"},       {gfn::mode_shop_fade_wait, "fade_wait"},
                     {gfn::mode_shop_browse, "browse"},     {gfn::mode_shop_settle, "settle"},
                     {gfn::mode_shop_purchase, "purchase"}, {gfn::mode_shop_leave, "leave"}};
        for (const auto& n : names)
            if (n.e.addr == slot && (chain.empty() || chain.back() != n.name))
                chain.push_back(n.name);
    }
    int16_t rec16(guest_addr off) const { return (int16_t)guest_ld16(SHOP_RECORD + off); }
    uint8_t caption_mode() const { return guest_ld8(caption + CAPTION_MODE); }
};

} // namespace

TEST(shop_screen, one_visit)
{
    ShopBench b;
    b.set_gs8(0x03, 5);
    b.step(); // set-up: the cursor finds slot 0 going backwards
    EXPECT_EQ(b.rec16(SHOP_CURSOR), 0);
    EXPECT_EQ(b.caption_mode(), CAPTION_LEVEL);
    EXPECT_EQ(guest_ld32(SHOP_VISITS), 1u);
    EXPECT_TRUE(b.sounds.empty());
    EXPECT_EQ(b.f["position"].call(2).args, (std::vector<uint32_t>{2, 0, SHOP_RECORD + SHOP_PRICES + 18}));
    while (b.fade_left > 0)
        b.step();
    b.step();
    EXPECT_EQ(b.gs8(GS_SHOP_STATE), SHOP_BROWSING);

    b.step(0x0400); // right: slot 1
    EXPECT_EQ(b.rec16(SHOP_CURSOR), 1);
    EXPECT_EQ(b.caption_mode(), CAPTION_FIGHTER);
    b.step(0x0400); // right past the empty slot 2: the carousel turns forward
    EXPECT_EQ(b.gs8(GS_SHOP_STATE), SHOP_TURN_FORWARD);
    EXPECT_EQ(b.rec16(SHOP_ROTATION), 1);
    EXPECT_EQ(b.rec16(SHOP_CURSOR), 2);
    EXPECT_EQ(b.caption_mode(), CAPTION_FLAGGED);
    EXPECT_EQ(b.f.count("screen_unlock_object_spawn"), 4u);
    b.step(); // settled on slot 3
    EXPECT_EQ(b.gs8(GS_SHOP_STATE), SHOP_BROWSING);

    b.sounds.clear();
    b.step(CONFIRM); // the dialog: sound 2 from the confirm test and from the opening
    EXPECT_EQ(b.sounds, (std::vector<uint32_t>{2, 2}));
    EXPECT_EQ(guest_ld8(b.dialog + DIALOG_OPEN), 1);
    EXPECT_EQ(b.caption_mode(), CAPTION_ASK);
    b.step(); // still open
    b.g.write8(b.dialog + DIALOG_OPEN, 0);
    b.g.write8(b.dialog + DIALOG_ANSWER, 0);
    b.step(); // yes: 100 paid, the flag granted, the carousel turns on to slot 0
    EXPECT_EQ(guest_ld16(POINTS_TOTAL), 1200);
    EXPECT_EQ(guest_ld32(0x676444), 1u);
    EXPECT_EQ(b.rec16(SHOP_ITEMS + 6), -1);
    EXPECT_EQ(b.rec16(SHOP_EMPTY), 2);
    EXPECT_EQ(b.f["sold"].call(0).args[0], 3u);
    EXPECT_EQ(b.f["sound_play_system_b"].call(0).args[0], 42u);
    EXPECT_EQ(b.rec16(SHOP_ROTATION), 2);
    b.step(); // settle
    EXPECT_EQ(b.caption_mode(), CAPTION_LEVEL);

    b.sounds.clear();
    b.step(CONFIRM); // the level item costs 2500: refused
    b.g.write8(b.dialog + DIALOG_OPEN, 0);
    b.step();
    EXPECT_EQ(b.caption_mode(), CAPTION_TOO_DEAR);
    EXPECT_EQ(b.sounds, (std::vector<uint32_t>{2, 2, 5}));
    EXPECT_EQ(guest_ld16(POINTS_TOTAL), 1200);
    EXPECT_EQ(guest_ld8(SHOP_LEVEL), 3);

    b.step(0x1000); // down: the exit
    EXPECT_EQ(b.rec16(SHOP_CURSOR), 3);
    EXPECT_EQ(b.caption_mode(), CAPTION_EXIT);
    b.sounds.clear();
    b.step(CANCEL);
    EXPECT_EQ(b.sounds, (std::vector<uint32_t>{3, 3}));
    while (b.fade_left > 0)
        b.step();
    b.step();
    EXPECT_EQ(b.chain, (std::vector<std::string>{"fade_wait", "browse", "settle", "browse", "purchase", "settle",
                                                 "browse", "purchase", "browse", "leave", "begin"}));
    EXPECT_EQ(b.gs8(0x03), 1);
    EXPECT_EQ(b.gs8(GS_SHOP_STATE), 0);
}

TEST(shop_screen, carousel_steps)
{
    static const struct {
        std::vector<int16_t> items;
        int16_t cursor, rotation;
        uint32_t mode;
        int32_t result;
        int16_t cursor_after, rotation_after;
        uint8_t caption;
    } cases[] = {
        {{1, 2, 3, 4}, 2, 0, 0, -1, 2, 1, CAPTION_FLAGGED},
        {{1, 2, 3, 4}, 0, 0, 1, 1, 0, 3, CAPTION_FLAGGED},
        {{-1, -1, -1, -1}, 1, 0, 0, 0, 3, 0, CAPTION_EXIT_EMPTY},
        {{-1, -1, -1, -1}, 3, 0, 3, 0, 3, 0, CAPTION_EXIT_EMPTY},
        {{-1, -1, -1, 9}, 3, 0, 3, 1, 2, 0, 0x77}, // only position 3: cursor 2, a backward turn
        {{-1, -1, 5, -1}, 3, 0, 3, 0, 2, 0, CAPTION_FIGHTER},
        {{1, -1, -1, -1}, 0, 0, 0, -1, 2, 1, 0x77}, // passes the edge twice; rotation moves once
        {{1, 2, -1, -1}, 1, 0, 2, 0, 3, 0, CAPTION_EXIT},
    };
    for (const auto& c : cases) {
        ShopBench b;
        const guest_addr r = SHOP_RECORD;
        b.g.write32(r + SHOP_CURSOR_OBJECT, b.cursor);
        b.g.write32(r + SHOP_CAPTION_OBJECT, b.caption);
        b.g.write32(r + SHOP_SCALED_OBJECT, b.scaled);
        b.g.write8(b.caption + CAPTION_MODE, 0x77);
        int16_t empty = 0;
        for (uint32_t k = 0; k < 4; k++) {
            b.g.write16(r + SHOP_ITEMS + 2 * k, (uint16_t)c.items[k]);
            empty += c.items[k] == -1;
        }
        b.g.write16(r + SHOP_EMPTY, (uint16_t)empty);
        b.g.write16(r + SHOP_CURSOR, (uint16_t)c.cursor);
        b.g.write16(r + SHOP_ROTATION, (uint16_t)c.rotation);
        b.g.write16(r + SHOP_KIND, 1);
        int32_t result = 0;
        b.g.run_host([&] {
            GuestCpuState* cpu = guest_cpu();
            const uint32_t ebx = cpu->ebx;
            cpu->ebx = r;
            result = (int32_t)guest_call_cdecl(gfn::mode_shop_carousel_step, {c.mode, 1});
            cpu->ebx = ebx;
        });
        EXPECT_EQ(result, c.result) << c.mode << " " << c.cursor;
        EXPECT_EQ(b.rec16(SHOP_CURSOR), c.cursor_after) << c.mode << " " << c.cursor;
        EXPECT_EQ(b.rec16(SHOP_ROTATION), c.rotation_after) << c.mode << " " << c.cursor;
        EXPECT_EQ(b.caption_mode(), c.caption) << c.mode << " " << c.cursor;
    }
}
