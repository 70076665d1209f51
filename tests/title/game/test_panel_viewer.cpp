// The fighter display steps.
#include <gtest/gtest.h>

#include "tests/kit/title/title_kit.h"
#include "title/core/entries/platform.h"
#include "title/game/panel_viewer.h"

TEST(title_panel_viewer, setup_and_pad_steps)
{
    TitleGuest g;
    ServiceFakes fakes{g};
    fakes.add({TITLE_SERVICE(anim_fighter_set, CDECL, 3), TITLE_SERVICE(anim_step, CDECL, 1)});
    g.write_tablef32(VIEWER_POSITIONS, {1.0f, 2.0f, 3.0f, -1.0f, -2.0f, -3.0f});
    g.writef32(VIEWER_MOVE_STEP, 0.5f);
    const guest_addr r = fighter_record_at(1);
    guest_fill(r, 0, FIGHTER_RECORD_SIZE);
    g.write8(r + FIGHTER_RECORD_INDEX, 1);
    g.write8(r + 0x004, 6);
    g.call_cdecl(gfn::viewer_fighter_setup, {r});
    EXPECT_EQ(guest_ld8(r + 0x004), 7u);
    EXPECT_EQ(guest_ld16(r + DS_FACING), 0u);
    EXPECT_EQ(guest_ldf32(r + OBJ_POS), -1.0f);
    EXPECT_EQ(guest_ld32(r + DS_SCALE_Y), VIEWER_SCALE_Y);
    EXPECT_EQ(fakes["anim_fighter_set"].call(0).args, (std::vector<uint32_t>{r, 0, 0}));

    static const struct {
        uint16_t held, pressed;
        float dx, dy;
        uint16_t facing;
        uint8_t sub;
    } cases[] = {
        {0x0C00, 0, 0.0f, 0.0f, 0, 0},        // opposite directions cancel
        {0x2400, 0x40, 0.5f, 0.5f, 1, 0},     // right and up, turn
        {0x1800, 0x80, -0.5f, -0.5f, 1, 255}, // left and down; sub-index wraps below 0
        {0, 0x100, 0.0f, 0.0f, 1, 0},         // and back up
    };
    for (const auto& c : cases) {
        const float x = guest_ldf32(r + OBJ_POS), y = guest_ldf32(r + OBJ_POS + 4);
        g.write16(r + VIEWER_HELD, c.held);
        g.write16(r + VIEWER_PRESSED, c.pressed);
        g.call_cdecl(gfn::viewer_fighter_step, {r});
        EXPECT_EQ(guest_ldf32(r + OBJ_POS), x + c.dx);
        EXPECT_EQ(guest_ldf32(r + OBJ_POS + 4), y + c.dy);
        EXPECT_EQ(guest_ld16(r + DS_FACING), c.facing);
        EXPECT_EQ(guest_ld8(r + DS_SUB_ANIM), c.sub);
    }
    EXPECT_EQ(fakes.count("anim_step"), 4u);
    EXPECT_EQ(fakes["anim_fighter_set"].call(1).args, (std::vector<uint32_t>{r, 0, 255}));
}
