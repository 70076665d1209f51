// The screen fade's alpha sequences, freeze and restart; the scene colour's
// tint, flash and stop.
#include <gtest/gtest.h>

#include <vector>

#include "tests/kit/title/title_kit.h"
#include "title/core/entries/unassigned.h"
#include "title/game/entries/screens.h"
#include "title/game/fade_screen.h"
#include "title/game/mode_state.h"

namespace {

uint32_t fade(guest_addr field) { return guest_ld32(FADE_BLOCK_ADDR + field); }

// Alpha after each update (-1: the fade ended at that update).
std::vector<int> run_fade(TitleGuest& g, uint32_t colour, uint32_t frames, uint32_t direction, int updates)
{
    g.call_cdecl(gfn::fade_start, {colour, frames, direction});
    std::vector<int> seen;
    for (int i = 0; i < updates; i++) {
        g.call_cdecl(gfn::fade_update);
        seen.push_back(fade(FADE_ACTIVE) ? (int)(fade(FADE_COLOUR) >> 24) : -1);
        if (fade(FADE_ACTIVE))
            EXPECT_EQ(fade(FADE_COLOUR) & 0xFFFFFF, colour & 0xFFFFFF);
    }
    return seen;
}

} // namespace

TEST(title_fade, alpha_sequences)
{
    TitleGuest g;
    g.write8(MODE_FREEZE_COUNT, 0);
    static const struct {
        uint32_t frames, direction;
        int updates;
        std::vector<int> alphas;
    } cases[] = {
        {10, 0, 10, {229, 204, 178, 153, 127, 102, 76, 51, 25, -1}},
        {10, 1, 12, {25, 51, 76, 102, 127, 153, 178, 204, 229, 255, 255, 255}},
        {10, 7, 2, {25, 51}}, // any non-zero direction rises
        {1, 1, 2, {255, 255}},
        {1, 0, 1, {-1}},
        {0, 0, 1, {-1}},
        {0, 1, 2, {255, 255}}, // no frames towards the colour: there at once
        {2, 0, 2, {127, -1}},
    };
    for (const auto& c : cases) {
        g.call_cdecl(gfn::fade_reset);
        EXPECT_EQ(run_fade(g, 0x12FFFFFF, c.frames, c.direction, c.updates), c.alphas)
            << c.frames << " frames, direction " << c.direction;
        const uint32_t done = (uint32_t)c.updates < c.frames ? (uint32_t)c.updates : c.frames;
        EXPECT_EQ(g.call_cdecl(gfn::fade_remaining), c.frames - done);
    }
}

TEST(title_fade, start_restarts_and_freeze_holds)
{
    TitleGuest g;
    g.write8(MODE_FREEZE_COUNT, 0);
    g.call_cdecl(gfn::fade_reset);
    EXPECT_EQ(g.call_cdecl(gfn::fade_active), 0u);
    g.call_cdecl(gfn::fade_update); // idle: nothing moves
    EXPECT_EQ(fade(FADE_COLOUR), 0u);

    run_fade(g, 0xFF000000, 10, 1, 4);
    EXPECT_EQ(g.call_cdecl(gfn::fade_remaining), 6u);
    // A new start replaces everything; its alpha byte shows until the update.
    g.call_cdecl(gfn::fade_start, {0xFFFFFFFF, 5, 0});
    EXPECT_EQ(fade(FADE_COLOUR), 0xFFFFFFFFu);
    EXPECT_EQ(fade(FADE_TOTAL), 5u);
    EXPECT_EQ(g.call_cdecl(gfn::fade_active), 1u);

    g.write8(MODE_FREEZE_COUNT, 1);
    for (int i = 0; i < 3; i++)
        g.call_cdecl(gfn::fade_update);
    EXPECT_EQ(g.call_cdecl(gfn::fade_remaining), 5u);
    EXPECT_EQ(fade(FADE_COLOUR), 0xFFFFFFFFu);
    g.write8(MODE_FREEZE_COUNT, 0);
    g.call_cdecl(gfn::fade_update);
    EXPECT_EQ(g.call_cdecl(gfn::fade_remaining), 4u);
    EXPECT_EQ(fade(FADE_COLOUR), 0xCCFFFFFFu);

    // A direct write of active with nothing left is undone by the update.
    g.call_cdecl(gfn::fade_reset);
    g.write32(FADE_BLOCK_ADDR + FADE_ACTIVE, 1);
    g.call_cdecl(gfn::fade_update);
    EXPECT_EQ(fade(FADE_ACTIVE), 0u);
}

TEST(title_fade, scene_colour_to_render_state_20)
{
    TitleGuest g;
    ServiceFakes f(g);
    f.add({TITLE_SERVICE(mode_fight_scene_check, CDECL, 0), TITLE_SERVICE(mode_tint_flag_get, CDECL, 0),
           TITLE_SERVICE(screen_flash_on_get, CDECL, 0), TITLE_SERVICE(gfx_render_state_set, CDECL, 2)});
    static const struct {
        const char* what;
        uint32_t state;
        uint32_t fight, tint_flag, flash;
        float factor;
        uint8_t switch_shown, freeze;
        bool written;
        uint32_t value;
        uint32_t state_after;
    } cases[] = {
        {"outside the fight", 2, 0, 0, 0, 0.5f, 0, 0, true, 0x00804020, 2},
        {"fight, half tint", 2, 1, 0, 0, 0.5f, 0, 0, true, 0x00402010, 2},
        {"tint flag, full", 0, 0, 1, 0, 1.0f, 0, 0, true, 0x00804020, 0},
        {"tint, factor 0.3", 3, 1, 0, 0, 0.3f, 0, 0, true, (38u << 16) | (19u << 8) | 9u, 3},
        {"flash", 2, 1, 0, 1, 0.5f, 0, 0, true, 0xAB123456, 0},
        {"team switch in a freeze", 2, 1, 0, 0, 0.5f, 1, 1, true, 0, 0},
        {"switch shown without freeze", 2, 1, 0, 0, 1.0f, 1, 0, true, 0x00804020, 2},
        {"stopped state", 4, 0, 0, 0, 1.0f, 0, 0, false, 0, 4},
        {"stopped state, tinted", 9, 1, 0, 0, 1.0f, 0, 0, false, 0, 9},
    };
    for (const auto& c : cases) {
        g.write32(COLOUR_FADE_ADDR + COLOUR_FADE_STATE, c.state);
        g.write32(COLOUR_FADE_ADDR + COLOUR_FADE_COLOUR_A, 0x7F804020);
        g.write32(FADE_FLASH_COLOUR, 0xAB123456);
        g.write_tablef32(FADE_TINT_RED, {c.factor, c.factor, c.factor});
        g.write8(MATCH_RECORD + MODE_MR_SWITCH_SHOWN, c.switch_shown);
        g.write8(MATCH_RECORD + MODE_MR_FREEZE, c.freeze);
        f.script("mode_fight_scene_check", {c.fight});
        f.script("mode_tint_flag_get", {c.tint_flag});
        f.script("screen_flash_on_get", {c.flash});
        f["gfx_render_state_set"].fake->calls.clear();
        g.call_cdecl(gfn::fade_color_step);
        const auto& calls = f["gfx_render_state_set"].fake->calls;
        ASSERT_EQ(calls.size(), c.written ? 1u : 0u) << c.what;
        if (c.written)
            EXPECT_EQ(calls[0].args, (std::vector<uint32_t>{FADE_COLOUR_RENDER_STATE, c.value})) << c.what;
        EXPECT_EQ(guest_ld32(COLOUR_FADE_ADDR + COLOUR_FADE_STATE), c.state_after) << c.what;
    }
}

TEST(title_fade, colour_start_and_stop)
{
    TitleGuest g;
    g.call_cdecl(gfn::fade_color_start, {0x112233, 0x445566});
    EXPECT_EQ(guest_ld32(COLOUR_FADE_ADDR + COLOUR_FADE_STATE), 2u);
    EXPECT_EQ(guest_ld32(COLOUR_FADE_ADDR + COLOUR_FADE_COLOUR_A), 0x112233u);
    EXPECT_EQ(guest_ld32(COLOUR_FADE_ADDR + COLOUR_FADE_COLOUR_B), 0x445566u);
    g.call_cdecl(gfn::fade_color_stop, {0x778899});
    EXPECT_EQ(guest_ld32(COLOUR_FADE_ADDR + COLOUR_FADE_STATE), 0u);
    EXPECT_EQ(guest_ld32(COLOUR_FADE_ADDR + COLOUR_FADE_COLOUR_A), 0x778899u);
    EXPECT_EQ(guest_ld32(COLOUR_FADE_ADDR + COLOUR_FADE_COLOUR_B), 0x445566u);
}
