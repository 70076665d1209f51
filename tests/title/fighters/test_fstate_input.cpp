#include <gtest/gtest.h>

#include <cstring>

#include "tests/title/fighters/fighter_lib_kit.h"
#include "title/fighters/states/fstate_fields.h"
#include "title/fighters/states/fstate_input.h"

namespace {

struct Decoded {
    uint16_t held, pressed, rel, rel_pressed, rel_prev;
};

} // namespace

TEST(fstate_input, decoding_over_frames)
{
    static const struct {
        const char* what;
        uint8_t facing, side;
        uint16_t rapid; // the side's rapid-fire word
        int8_t parity;  // GameState +133
        std::vector<uint16_t> raw;
        std::vector<Decoded> out;
    } cases[] = {
        {"held button: new once",
         0,
         0,
         0,
         0,
         {0x0010, 0x0010},
         {{0x0010, 0x0010, 0x0010, 0x0010, 0}, {0x0010, 0, 0x0010, 0, 0x0010}}},
        {"masked bits never reach", 0, 0, 0, 0, {0x400D | 0x0020}, {{0x0020, 0x0020, 0x0020, 0x0020, 0}}},
        {"facing swaps the relative words",
         1,
         0,
         0,
         0,
         {0x0400, 0x0400},
         {{0x0400, 0x0400, 0x0800, 0x0800, 0}, {0x0400, 0, 0x0800, 0, 0x0800}}},
        {"both horizontals facing away cancel", 1, 0, 0, 0, {0x0C10}, {{0x0C10, 0x0C10, 0x0010, 0x0010, 0}}},
        {"both horizontals facing the normal way stay", 0, 0, 0, 0, {0x0C00}, {{0x0C00, 0x0C00, 0x0C00, 0x0C00, 0}}},
        {"rapid fire on an even frame byte",
         0,
         1,
         1,
         -2,
         {0x0200, 0x0200, 0x0200, 0x0200},
         {{0x0200, 0x0200, 0x0200, 0x0200, 0},
          {0, 0, 0, 0, 0x0200},
          {0x0200, 0x0200, 0x0200, 0x0200, 0},
          {0, 0, 0, 0, 0x0200}}},
        {"rapid fire of the second button",
         0,
         0,
         1,
         0,
         {0x0040, 0x0040, 0x0040},
         {{0x0040, 0x0040, 0x0040, 0x0040, 0}, {0, 0, 0, 0, 0x0040}, {0x0040, 0x0040, 0x0040, 0x0040, 0}}},
        {"odd frame byte: a plain held button",
         0,
         0,
         1,
         -3,
         {0x0200, 0x0200},
         {{0x0200, 0x0200, 0x0200, 0x0200, 0}, {0x0200, 0, 0x0200, 0, 0x0200}}},
        {"the other side's rapid word",
         0,
         1,
         0,
         0,
         {0x0200, 0x0200},
         {{0x0200, 0x0200, 0x0200, 0x0200, 0}, {0x0200, 0, 0x0200, 0, 0x0200}}},
    };
    for (const auto& c : cases) {
        FighterLibFixture t;
        const guest_addr f = FighterLibFixture::rec(c.side);
        t.g.write8(f + FR_FACING, c.facing);
        // The rapid word sits with the side; the other side's word is set
        // where the case wants it off.
        t.g.write16(t.gs + 266 + 2 * c.side, c.rapid);
        t.g.write16(t.gs + 266 + 2 * (c.side ^ 1), (uint16_t)(c.rapid ? 0 : 1));
        t.g.write8(t.gs + 133, (uint8_t)c.parity);
        std::vector<uint16_t> history;
        for (size_t i = 0; i < c.raw.size(); i++) {
            t.g.write16(f + FS_RAW_INPUT, c.raw[i]);
            t.g.call_cdecl(gfn::fighter_read_input_dirs, {f});
            const Decoded& d = c.out[i];
            const std::string at = std::string(c.what) + " frame " + std::to_string(i);
            EXPECT_EQ(guest_ld16(f + FR_INPUT_HELD), d.held) << at;
            EXPECT_EQ(guest_ld16(f + FR_INPUT_PRESSED), d.pressed) << at;
            EXPECT_EQ(guest_ld16(f + FR_INPUT_REL), d.rel) << at;
            EXPECT_EQ(guest_ld16(f + FR_INPUT_REL_PRESSED), d.rel_pressed) << at;
            EXPECT_EQ(guest_ld16(f + FR_INPUT_REL_PREV), d.rel_prev) << at;
            history.insert(history.begin(), d.held);
            for (size_t k = 1; k < 4; k++) {
                const guest_addr word[] = {FR_INPUT_HELD, FR_INPUT_PREV, FS_INPUT_PREV2, FS_INPUT_PREV3};
                EXPECT_EQ(guest_ld16(f + word[k]), k < history.size() ? history[k] : 0) << at << " history " << k;
            }
        }
    }
}

TEST(fstate_input, jump_velocities)
{
    static const struct {
        const char* what;
        int8_t travel;
        uint8_t facing, second, speed, prev_state;
        float vx_before;
        float vx, vy, ax, ay;
    } cases[] = {
        // Row of character 2: column -1 (10, -2, 4, 1), 0 (20, -4, 0, 2), 1 (30, -6, 8, 3).
        {"back column", -1, 0, 0, 0, 0, 5, 4 * 0.5f, 10 * 0.25f, 1 * 0.5f, -2 * 0.25f},
        {"forward column, facing 1", 1, 1, 0, 0, 0, 5, -8 * 0.5f, 30 * 0.25f, -3 * 0.5f, -6 * 0.25f},
        {"neutral out of the dash keeps speed", 0, 0, 0, 0, 10, 5, 0 + 5.0f, 20 * 0.25f, 2 * 0.5f, -4 * 0.25f},
        {"neutral out of another state", 0, 0, 0, 0, 11, 5, 0, 20 * 0.25f, 2 * 0.5f, -4 * 0.25f},
        {"speed scaling", 1, 0, 0, 1, 0, 0, 8 * 0.5f * 1.5f, 30 * 0.25f * 2.0f, 3 * 0.5f * 1.5f, -6 * 0.25f * 3.0f},
        {"second table skips the scaling", -1, 0, 1, 1, 0, 0, 40 * 0.5f, 100 * 0.25f, 10 * 0.5f, -20 * 0.25f},
    };
    for (const auto& c : cases) {
        FighterLibFixture t;
        const guest_addr f = FighterLibFixture::rec(0);
        const int16_t row[12] = {10, -2, 4, 1, 20, -4, 0, 2, 30, -6, 8, 3};
        t.g.write_bytes(FSTATE_JUMP_TABLE + 24 * 2, row, sizeof row);
        const int16_t row2[4] = {100, -20, 40, 10};
        t.g.write_bytes(FSTATE_JUMP_TABLE_2 + 24 * 2, row2, sizeof row2);
        t.g.writef32(FSTATE_JUMP_SCALE_Y, 0.25f);
        t.g.writef32(FSTATE_MOVE_SCALE_X, 0.5f);
        guest_stf64(FSTATE_SPEED_VY, 2.0);
        guest_stf64(FSTATE_SPEED_AY, 3.0);
        guest_stf64(FSTATE_SPEED_X, 1.5);
        t.g.write8(f + FR_CHARACTER, 2);
        t.g.write8(f + FR_TRAVEL, (uint8_t)c.travel);
        t.g.write8(f + FR_FACING, c.facing);
        t.g.write8(f + FR_JUMP_PHASE, c.second);
        t.g.write8(f + FR_TIMED_MODE, c.speed);
        t.g.write8(f + FR_PREV_STATE, c.prev_state);
        t.g.writef32(f + FR_VEL_X, c.vx_before);
        t.g.call_cdecl(gfn::fighter_set_jump_velocities, {f});
        EXPECT_FLOAT_EQ(guest_ldf32(f + FR_VEL_X), c.vx) << c.what;
        EXPECT_FLOAT_EQ(guest_ldf32(f + FR_VEL_Y), c.vy) << c.what;
        EXPECT_FLOAT_EQ(guest_ldf32(f + FR_ACC_X), c.ax) << c.what;
        EXPECT_FLOAT_EQ(guest_ldf32(f + FR_ACC_Y), c.ay) << c.what;
    }
}

TEST(fstate_input, walk_velocities)
{
    static const struct {
        const char* what;
        bool fixed;
        uint8_t character, facing, armour, speed, mark_347, mark_337;
        uint16_t rel;
        float vx;
        uint8_t camera, mark_after;
    } cases[] = {
        {"forward, facing 1", false, 3, 1, 0, 0, 0, 0, 0x0800, 6 * 0.5f, 0, 0},
        {"back, facing 0 negated", false, 3, 0, 0, 0, 0, 0, 0x0400, -(-4 * 0.5f), 0, 0},
        {"heavy table and speed", false, 3, 1, 0x80, 1, 0, 0, 0, 16 * 0.5f * 2.0f, 0, 0},
        {"marks ignored for others", false, 3, 1, 0, 0, 1, 1, 0, 6 * 0.5f, 0, 1},
        {"character 52 camera mark", false, 52, 1, 0, 0, 1, 0, 0, 7 * 0.5f, 1, 0},
        {"character 24 stop mark", false, 24, 1, 0, 0, 0, 1, 0, 0.0f, 0, 0},
        {"fixed forward", true, 3, 1, 0, 0, 0, 0, 0, 1.25f, 0, 0},
        {"fixed back, facing 0", true, 3, 0, 0, 0, 0, 0, 0x0400, -2.5f, 0, 0},
    };
    for (const auto& c : cases) {
        FighterLibFixture t;
        const guest_addr f = FighterLibFixture::rec(0);
        const int16_t walk3[2] = {6, -4}, walk52[2] = {7, 0}, walk24[2] = {9, 0}, heavy3[2] = {16, 0};
        t.g.write_bytes(FSTATE_WALK_TABLE + 4 * 3, walk3, 4);
        t.g.write_bytes(FSTATE_WALK_TABLE + 4 * 52, walk52, 4);
        t.g.write_bytes(FSTATE_WALK_TABLE + 4 * 24, walk24, 4);
        t.g.write_bytes(FSTATE_WALK_TABLE_2 + 4 * 3, heavy3, 4);
        t.g.writef32(FSTATE_MOVE_SCALE_X, 0.5f);
        t.g.writef32(FSTATE_SPEED_WALK, 2.0f);
        t.g.writef32(FSTATE_WALK_FIXED, 1.25f);
        t.g.writef32(FSTATE_WALK_FIXED_BACK, 2.5f);
        t.g.write8(f + FR_CHARACTER, c.character);
        t.g.write8(f + FR_FACING, c.facing);
        t.g.write8(f + FR_ARMOUR, c.armour);
        t.g.write8(f + FR_TIMED_MODE, c.speed);
        t.g.write8(f + FS_FRAME_FLAG_347, c.mark_347);
        t.g.write8(f + FS_FRAME_FLAG_337, c.mark_337);
        t.g.write16(f + FR_INPUT_REL, c.rel);
        t.g.call_cdecl(c.fixed ? gfn::fighter_walk_velocity_fixed : gfn::fighter_walk_velocity_set, {f});
        EXPECT_FLOAT_EQ(guest_ldf32(f + FR_VEL_X), c.vx) << c.what;
        EXPECT_EQ(guest_ld8(CAMERA_SHAKE_REQUEST), c.camera) << c.what;
        EXPECT_EQ(guest_ld8(CAMERA_SHAKE_RESTART), c.camera) << c.what;
        EXPECT_EQ(guest_ld8(f + FS_FRAME_FLAG_347), c.mark_after) << c.what;
    }
}
