// The select screen's set-ups, the fighter sets and the closing steps.
#include <gtest/gtest.h>

#include "tests/title/game/select_rig.h"
#include "title/game/select_setup.h"

namespace {

constexpr uint64_t EVERYONE = (uint64_t)SEL_EVERYONE_HIGH << 32 | SEL_EVERYONE_LOW;
constexpr uint64_t COMPLETE = (uint64_t)SEL_COMPLETE_HIGH << 32 | SEL_COMPLETE_LOW;

} // namespace

TEST(title_select_setup, waits_for_idle_queues_then_builds_the_screen)
{
    SelectRig r;
    r.fakes.script("request_queues_idle", {0, 0, 1});
    r.g.write8(r.gs + GSP_HUMANS, 1);
    r.g.write8(r.gs + GSP_PLAY_KIND, 3);
    r.g.write8(EXTRA_STAGE_SOURCE, 2);
    for (int i = 0; i < 2; i++) {
        r.g.call_cdecl(gfn::select_screen_setup);
        EXPECT_EQ(r.gsb(GSS_SELECT_STEP), 0u);
        EXPECT_EQ(r.fakes.count("scene_reset"), 0u);
    }
    r.g.write8(r.gs + GSS_SUB, 5);
    r.g.write8(SEL_BITS, 3); // the human side keeps its bits
    r.g.write8(SEL_BITS + 1, 0x77);
    r.g.call_cdecl(gfn::select_screen_setup);
    EXPECT_EQ(r.gsb(GSS_SELECT_STEP), 1u);
    EXPECT_EQ(r.gsb(GSS_SUB), 0u);
    EXPECT_EQ(guest_ld8(SEL_EXTRA_STAGES), 2u);
    EXPECT_EQ(guest_ld16(SEL_TIMER), 3600u);
    EXPECT_EQ(guest_ld8(SEL_OWNER), 2u) << "side 0 is human";
    EXPECT_EQ(guest_ld8(SEL_BITS), 3u);
    EXPECT_EQ(guest_ld8(SEL_BITS + 1), 0u);
    EXPECT_EQ(r.fakes["fighter_side_indices_init"].call(0).args[0], 1u);
    EXPECT_EQ(r.fakes["hud_round_object_spawn_a"].call(0).args[0], SEL_BANNER_SLOT);
    EXPECT_EQ((int16_t)guest_ld16(r.gs + GSS_WAIT), 100);
    EXPECT_EQ(guest_ldf32(CAMERA_ZOOM), 0.1f);
    EXPECT_EQ(r.fakes["frame_callback_add"].call(0).args[0], SELECT_DRAW_PASS);
    EXPECT_EQ(trace_of(r.fakes.order(), {"scene_reset", "scene_command", "camera_reset", "hud_round_object_spawn_e",
                                         "screen_colour_triple_set", "request_step", "mode_pad_requests_release"}),
              (std::vector<std::string>{"scene_reset", "scene_command", "camera_reset", "hud_round_object_spawn_e",
                                        "screen_colour_triple_set", "request_step", "mode_pad_requests_release"}));
}

TEST(title_select_setup, owner_of_the_shared_choices)
{
    static const struct {
        uint8_t kind, team_mode, humans, joining;
        uint8_t owner, joining_after;
    } cases[] = {
        {1, 0, 3, 2, 0xFF, 0}, {5, 0, 1, 0, 0xFF, 0}, {3, 2, 1, 1, 0xFF, 0}, {3, 0, 1, 0, 2, 0},
        {3, 0, 3, 0, 1, 0},    {3, 0, 2, 1, 1, 0},    {3, 0, 0, 0, 0xFF, 0},
    };
    for (const auto& c : cases) {
        SelectRig r;
        r.fakes.script("request_queues_idle", {1});
        r.g.write8(r.gs + GSP_PLAY_KIND, c.kind);
        r.g.write8(OPTION_TEAM_MODE, c.team_mode);
        r.g.write8(r.gs + GSP_HUMANS, c.humans);
        r.g.write8(r.gs + GSP_JOINING, c.joining);
        r.g.call_cdecl(gfn::select_screen_setup);
        EXPECT_EQ(guest_ld8(SEL_OWNER), c.owner) << (int)c.kind << "/" << (int)c.humans << "/" << (int)c.joining;
        EXPECT_EQ(r.gsb(GSP_JOINING), c.joining_after);
    }
}

TEST(title_select_setup, fighter_sets)
{
    static const struct {
        const char* name;
        uint8_t kind;
        uint64_t gs_a, gs_b, rec0_a;
        uint64_t available, second;
        uint8_t all;
    } cases[] = {
        {"defaults", 3, 0, 0, 0, EVERYONE, 0, 0},
        {"player's own set added", 3, 0, 1ull << 40, 1ull << 3, EVERYONE | 1ull << 3, 1ull << 40, 0},
        {"every fighter in both sets", 3, COMPLETE, COMPLETE, 0, COMPLETE, COMPLETE, 1},
        {"kind 5: sets kept, second set 0", 5, COMPLETE, COMPLETE, 0, 0x1234, 0, 0},
    };
    for (const auto& c : cases) {
        SelectRig r;
        SCOPED_TRACE(c.name);
        r.g.write8(r.gs + GSP_PLAY_KIND, c.kind);
        r.set64(r.gs + GSS_SET_A, c.gs_a);
        r.set64(r.gs + GSS_SET_B, c.gs_b);
        r.set64(SelectRig::rec(0) + CR_SETS, c.rec0_a);
        r.set64(SEL_AVAILABLE + 8, 0x1234);
        r.set64(SEL_SECOND + 8, 0x99);
        r.g.call_cdecl(gfn::select_side_masks_build, {1});
        EXPECT_EQ(r.get64(SEL_AVAILABLE + 8), c.available);
        EXPECT_EQ(r.get64(SEL_SECOND + 8), c.second);
        EXPECT_EQ(guest_ld8(SEL_ALL_FIGHTERS), c.all);
    }
    // A computer side takes the human side's fighters too.
    SelectRig r;
    r.fakes.script("request_queues_idle", {1});
    r.g.write8(r.gs + GSP_HUMANS, 1);
    r.g.write8(r.gs + GSP_PLAY_KIND, 3);
    r.set64(SEL_AVAILABLE, 1ull << 60);
    r.set64(SEL_SECOND, 1ull << 61);
    r.g.call_cdecl(gfn::select_screen_setup);
    EXPECT_EQ(r.get64(SEL_AVAILABLE + 8), EVERYONE | 1ull << 60);
    EXPECT_EQ(r.get64(SEL_WORKING + 8), EVERYONE | 1ull << 60);
    EXPECT_EQ(r.get64(SEL_SECOND + 8), 1ull << 61);
    EXPECT_EQ(r.get64(SEL_AVAILABLE), 1ull << 60) << "the human side keeps its set";
}

TEST(title_select_setup, closing_steps)
{
    for (bool finish : {true, false}) {
        SelectRig r;
        r.g.write8(r.gs + GSP_STEP, 4);
        r.g.write8(r.gs + GSS_SELECT_STEP, 3);
        r.g.write8(r.gs + GSP_HUMANS, 1);
        r.g.write8(r.gs + GSP_JOINED, 2);
        r.g.write8(r.gs + GSP_JOINING, 2);
        r.g.write8(SEL_JOIN_FLAG, 1);
        r.g.write8(SelectRig::rec(1) + 0x1E8, 7);
        r.g.call_cdecl(finish ? gfn::select_finish : gfn::select_step_advance);
        EXPECT_EQ(r.gsb(GSP_STEP), finish ? 5u : 4u);
        EXPECT_EQ(r.gsb(GSS_SELECT_STEP), finish ? 0u : 4u);
        EXPECT_EQ(r.gsb(GSP_HUMANS), finish ? 3u : 1u);
        EXPECT_EQ(r.gsb(GSP_JOINED), finish ? 0u : 2u);
        EXPECT_EQ(r.gsb(GSP_JOINING), 0u);
        EXPECT_EQ(r.gsb(GSS_SETUP_FLAG), finish ? 1u : 0u);
        EXPECT_EQ(guest_ld8(SEL_JOIN_FLAG), 0u);
        EXPECT_EQ(guest_ld8(SelectRig::rec(1) + 0x1E8), 0u);
        EXPECT_EQ(r.fakes.count("select_side_masks_build_own"), finish ? 2u : 0u);
        EXPECT_EQ(r.fakes.order().back(), "menu_pictures_release");
    }
}
