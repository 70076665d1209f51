// The shared records' offsets, as the title's code uses them.
#include <gtest/gtest.h>

#include "title/core/records.h"

TEST(title_records, fields_sit_at_the_titles_offsets)
{
    static const struct {
        const char* name;
        guest_addr offset;
        guest_addr title;
    } cases[] = {
        {"object list", OBJ_LIST, 0x03},         {"object prev", OBJ_PREV, 0x08},
        {"object next", OBJ_NEXT, 0x0C},         {"object routine", OBJ_ROUTINE, 0x10},
        {"object fighter", OBJ_FIGHTER, 0x14},   {"object parent", OBJ_PARENT, 0x18},
        {"object direction", OBJ_DIRECTION, 0x22}, {"object layer", OBJ_LAYER, 0x24},
        {"object palette group", OBJ_PALETTE_GROUP, 0x25}, {"display routine", OBJ_DISPLAY_ROUTINE, 0x28},
        {"slot count", OBJ_SLOT_COUNT, 0x30},    {"priority", OBJ_PRIORITY, 0x31},
        {"position", OBJ_POS, 0x34},             {"rotation", OBJ_ROT, 0x40},
        {"scale", OBJ_SCALE, 0x50},              {"velocity x", OBJ_VEL_X, 0x5C},
        {"base velocity y", OBJ_BASE_VEL_Y, 0x6C}, {"alpha", OBJ_ALPHA, 0x74},
        {"colour", OBJ_COLOUR, 0x78},            {"descriptor", OBJ_DESCRIPTOR, 0x84},
        {"matrix", OBJ_MATRIX, 0x88},            {"extra matrix", OBJ_EXTRA_MATRIX, 0xC8},
        {"part", OBJ_PART, 0xCC},                {"display flags", OBJ_DISPLAY_FLAGS, 0xD0},
        {"display block", OBJ_DISPLAY, 0xEC},    {"canonical slot", OBJ_CANONICAL_SLOT, 0x1B8},
        {"box set", OBJ_BOX_SET, 0x1D4},
        {"display x", DS_X, 0xF0},               {"display depth", DS_DEPTH, 0xF8},
        {"display scale y", DS_SCALE_Y, 0x100},  {"angle", DS_ANGLE, 0x114},
        {"opacity", DS_OPACITY, 0x118},          {"mirror", DS_MIRROR, 0x120},
        {"active", OBJ_ACTIVE, 0x13C},           {"use slot", DS_USE_SLOT, 0x13D},
        {"first slot", DS_FIRST_SLOT, 0x13E},    {"facing", DS_FACING, 0x140},
        {"animation table", DS_ANIM_TABLE, 0x142}, {"anchor y", DS_ANCHOR_Y, 0x146},
        {"extents h", DS_EXTENT_H, 0x14E},       {"frame copy", DS_FRAME, 0x150},
        {"frame time", DS_FRAME_TIME, 0x152},    {"cell", DS_CELL, 0x154},
        {"frame event", DS_FRAME_EVENT, 0x15C},  {"box index", DS_BOX_INDEX, 0x162},
        {"frame pointer", DS_FRAME_PTR, 0x164},  {"animation", DS_ANIM, 0x169},
        {"sheet", DS_SHEET, 0x170},              {"palette bank", DS_PALETTE_BANK, 0x174},
        {"bank", DS_BANK, 0x178},                {"box sets", DS_BOX_SETS, 0x17C},
        {"gs frames", GS_FRAMES, 0x10},          {"gs play type", GS_PLAY_TYPE, 0x14},
        {"gs skip mode", GS_SKIP_MODE, 0x1A},    {"gs mode frames", GS_MODE_FRAMES, 0x1C},
        {"gs phase", GS_PHASE, 0x20},            {"gs sprites drawn", GS_SPRITES_DRAWN, 0x24},
        {"gs flags 2e", GS_FLAGS_2E, 0x2E},      {"gs word 30", GS_WORD_30, 0x30},
        {"gs pause option", GS_PAUSE_OPTION, 0x42}, {"gs mode kind", GS_MODE_KIND, 0x4C},
        {"gs byte 59", GS_BYTE_59, 0x59},        {"gs side marker", GS_SIDE_MARKER, 0x89},
        {"gs pulse hold", GS_PULSE_HOLD, 0x92},  {"gs pool half", GS_POOL_HALF, 0x9C},
        {"gs no back draw", GS_NO_BACK_DRAW, 0xA0}, {"gs team variant", GS_TEAM_VARIANT, 0xB5},
        {"gs word 10c", GS_WORD_10C, 0x10C},
        {"mr hold", MR_HOLD, 0x06},              {"mr finish attack", MR_FINISH_ATTACK, 0x08},
        {"mr phase timer", MR_PHASE_TIMER, 0x12}, {"mr team", MR_TEAM, 0x18},
        {"mr team setting", MR_TEAM_SETTING, 0x30}, {"mr end marker", MR_END_MARKER, 0x3C},
        {"mr winner", MR_WINNER, 0x3E},          {"mr seconds", MR_SECONDS, 0x40},
        {"mr scene kind", MR_SCENE_KIND, 0x48},  {"mr finish bonus", MR_FINISH_BONUS, 0x64},
        {"mr side value", MR_SIDE_VALUE, 0x78},  {"mr seconds2", MR_SECONDS2, 0x86},
        {"mr result kind", MR_RESULT_KIND, 0x8C}, {"mr streaks", MR_STREAKS, 0x9C},
    };
    for (const auto& c : cases) EXPECT_EQ(c.offset, c.title) << c.name;
    EXPECT_EQ(object_record_at(255), 0x5E8F9Cu);
    EXPECT_EQ(fighter_record_at(5), 0x5FA2C0u + 5 * 1472);
}
