#include <gtest/gtest.h>

#include "tests/title/fighters/fighter_lib_kit.h"
#include "title/core/entries/platform.h"
#include "title/fighters/lib/fighter_view.h"

namespace {

struct ViewFixture : FighterLibFixture {
    explicit ViewFixture(float eye = 0.0f)
    {
        fakes.add({TITLE_SERVICE(fighter_end_action, CDECL, 1), TITLE_SERVICE(object_color_effect_update, CDECL, 2),
                   TITLE_SERVICE(fighter_update_hit_counter, CDECL, 1)});
        g.writef32(CAMERA_BLOCK_START + 12, eye);
        g.writef32(CAMERA_BLOCK_START + 152, -1280.0f);
        g.writef32(CAMERA_BLOCK_START + 156, 1280.0f);
        g.writef32(CAMERA_BLOCK_START + 160, 1000.0f);
        g.writef32(0x2C7BB0, 100.0f); // half width
        g.writef32(0x2CB700, 10.0f);  // margin
        g.writef32(0x2CFD14, 20.0f);  // margin of the alternate clamp
        g.writef32(0x2CB810, 5.0f);
        g.writef32(0x2CFD10, 3.0f);
        g.writef32(0x2CFD38, 50.0f); // leash height
        g.writef32(0x2C7BC4, 0.5f);
        g.writef32(0x2CFCD4, 10.0f);
        g.writef32(0x2C7BC8, 0.25f);
        g.writef32(0x2CDE98, 100.0f); // below the ceiling
        g.writef32(0x2CFD48, 4.0f);
        g.writef32(0x2CDDF0, 6.0f);
        f = rec(0);
        g.write16(f + FR_HEALTH, 100);
    }
    guest_addr f = 0;
};

} // namespace

TEST(fighter_view, horizontal_clamp)
{
    static const struct {
        const char* what;
        bool alt, own_record;
        uint8_t suspend, alt_countdown;
        float x;
        float x_after;
        uint8_t edge;
    } cases[] = {
        {"same whole unit as the left limit", false, true, 0, 0, 100.7f, 100.2f, 2},
        {"inside", false, true, 0, 0, 101.5f, 101.5f, 0},
        {"right limit", false, true, 0, 0, 280.0f, 280.2f, 1},
        {"far left", false, true, 0, 0, 50.0f, 100.2f, 2},
        {"suspended", false, true, 3, 0, 50.0f, 50.0f, 7},
        {"alternate countdown runs", false, true, 0, 3, 50.0f, 50.0f, 7},
        {"alternate margin", true, true, 0, 3, 105.0f, 110.2f, 2},
        {"alternate, not running", true, true, 0, 0, 50.0f, 50.0f, 7},
        {"not a fighter record", false, false, 0, 0, 50.0f, 50.0f, 7},
        {"alternate takes any record", true, false, 0, 3, 50.0f, 110.2f, 2},
    };
    for (const auto& c : cases) {
        ViewFixture t(190.2f);
        const guest_addr f = c.own_record ? t.f : t.g.alloc(FIGHTER_RECORD_SIZE);
        t.g.write32(f + FR_OPPONENT, t.rec(1));
        t.g.write8(f + FR_CLAMP_SUSPEND, c.suspend);
        t.g.write8(f + FR_CLAMP_ALT, c.alt_countdown);
        t.g.write8(f + FR_EDGE_CONTACT, 7);
        t.g.writef32(f + FR_X, c.x);
        t.g.call_cdecl(c.alt ? gfn::fighter_clamp_to_view_alt : gfn::fighter_clamp_to_view, {f});
        EXPECT_EQ(guest_ldf32(f + FR_X), c.x_after) << c.what;
        EXPECT_EQ(guest_ld8(f + FR_EDGE_CONTACT), c.edge) << c.what;
    }
}

TEST(fighter_view, leash_over_another_fighter)
{
    static const struct {
        uint8_t over, phase;
        float y, ceiling;
        float y_after;
    } cases[] = {
        {1, 0, 80.0f, 1000.0f, 65.0f},                               // pulled down by half the excess
        {1, 0, 80.0f, 160.0f, 60.0f},                                // then held below the ceiling
        {1, 0, 30.0f, 1000.0f, 30.0f}, {1, 0, 5.0f, 1000.0f, 6.25f}, // pulled up off the floor
        {1, 2, 80.0f, 160.0f, 80.0f},                                // held: no leash
        {0, 0, 80.0f, 160.0f, 80.0f},
    };
    for (const auto& c : cases) {
        ViewFixture t;
        t.g.write8(t.f + FR_OVER_FIGHTER, c.over);
        t.g.write8(t.f + FR_MOVE_PHASE, c.phase);
        t.g.writef32(t.f + FR_Y, c.y);
        t.g.writef32(t.rec(1) + FR_Y, 0.0f);
        t.g.writef32(CAMERA_BLOCK_START + 160, c.ceiling);
        t.g.call_cdecl(gfn::fighter_clamp_to_view, {t.f});
        EXPECT_EQ(guest_ldf32(t.f + FR_Y), c.y_after) << c.y << " " << c.ceiling;
    }
}

TEST(fighter_view, keep_on_screen_and_edge_push)
{
    static const struct {
        const char* what;
        uint8_t state, opponent_phase, character;
        int16_t health;
        float x;
        float x_after;
        bool dropped, state10;
        uint8_t juggle_after;
    } cases[] = {
        {"knocked out", 0, 0, 0, 0, -100.0f, -100.0f, false, false, 1},
        {"partner call", 28, 0, 0, 100, -100.0f, -100.0f, false, false, 1},
        {"past the stage bound", 0, 0, 0, 100, -1277.0f, -1276.0f, false, false, 1},
        {"past the push line", 0, 0, 0, 100, -100.0f, -95.0f, true, true, 1},
        {"between edge and push line", 0, 0, 0, 100, -92.0f, -92.0f, true, true, 1},
        {"already dashing, inside the line", 10, 0, 0, 100, -92.0f, -92.0f, false, false, 1},
        {"already dashing, past the line", 10, 0, 0, 100, -100.0f, -100.0f, false, false, 1},
        {"opponent busy: clamped, no state", 10, 1, 0, 100, -100.0f, -95.0f, true, false, 1},
        {"character 41 goes further", 0, 0, 41, 100, -100.0f, -98.0f, true, true, 1},
        {"right side", 0, 0, 0, 100, 100.0f, 95.0f, true, true, 1},
        {"right stage bound", 0, 0, 0, 100, 1265.0f, 1264.0f, false, false, 1},
        {"inside: reaction flag cleared", 0, 0, 0, 100, 0.0f, 0.0f, false, false, 0},
        {"inside, opponent busy", 0, 1, 0, 100, 0.0f, 0.0f, false, false, 1},
    };
    for (const auto& c : cases) {
        ViewFixture t;
        const guest_addr o = t.rec(1);
        t.g.write8(t.f + FR_STATE, c.state);
        t.g.write8(t.f + FR_CHARACTER, c.character);
        t.g.write16(t.f + FR_HEALTH, (uint16_t)c.health);
        t.g.write8(o + FR_MOVE_PHASE, c.opponent_phase);
        t.g.write8(o + FR_JUGGLE, 1);
        t.g.writef32(t.f + FR_X, c.x);
        t.g.writef32(t.f + FR_Y, 40.0f);
        t.g.writef32(t.f + FR_FLOOR, 0.0f);
        t.g.write8(t.f + FR_OVER_FIGHTER, 1);
        t.g.write16(t.f + FR_INPUT_HELD, 0x3C60);
        t.g.write16(t.f + FR_INPUT_REL_PREV, 0x3C60);
        t.g.call_cdecl(gfn::fighter_keep_on_screen, {t.f});
        EXPECT_EQ(guest_ldf32(t.f + FR_X), c.x_after) << c.what;
        EXPECT_EQ(t.fakes.count("fighter_end_action"), c.dropped ? 1u : 0u) << c.what;
        EXPECT_EQ(guest_ldf32(t.f + FR_Y), c.dropped ? 0.0f : 40.0f) << c.what;
        EXPECT_EQ(guest_ld8(t.f + FR_OVER_FIGHTER), c.dropped ? 0u : 1u) << c.what;
        EXPECT_EQ(t.entered, c.state10 ? std::vector<uint8_t>{10} : std::vector<uint8_t>{}) << c.what;
        EXPECT_EQ(guest_ld8(o + FR_JUGGLE), c.juggle_after) << c.what;
        const bool pushed = c.dropped || c.what == std::string("already dashing, inside the line") ||
                            c.what == std::string("already dashing, past the line");
        EXPECT_EQ(guest_ld16(t.f + FR_INPUT_HELD), pushed ? 0x0060u : 0x3C60u) << c.what;
        EXPECT_EQ(guest_ld16(t.f + FR_INPUT_REL_PREV), pushed ? 0x0060u : 0x3C60u) << c.what;
        EXPECT_EQ(guest_ld8(t.f + FR_INPUT_LOCK), pushed ? 2u : 0u) << c.what;
    }
}
