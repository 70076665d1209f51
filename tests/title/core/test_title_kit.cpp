// The kit's own checks must catch what they are for.
#include <gtest/gtest.h>

#include "tests/kit/title/title_kit.h"
#include "title/core/entries/platform.h"

TEST(title_kit, write_set_names_unexpected_and_wrong_writes)
{
    TitleGuest g;
    const guest_addr a = g.alloc(64);
    static const struct {
        const char* name;
        int write_at;    // offset written with 0x55, or -1
        uint32_t expect; // value expected at +8 (u16)
        bool allow_16;   // +16..+19 allowed
        bool ok;
    } cases[] = {
        {"nothing written, expected value already there", -1, 0, false, true},
        {"expected field written", 8, 0x55, false, true},
        {"unexpected byte", 12, 0, false, false},
        {"allowed byte", 17, 0, true, true},
        {"expected value missing", -1, 0x55, false, false},
    };
    for (const auto& c : cases) {
        guest_fill(a, 0, 64);
        WriteSet ws({{a, 64}});
        ws.expect(a + 8, 2, c.expect);
        if (c.allow_16)
            ws.allow(a + 16, 4);
        if (c.write_at >= 0)
            g.write8(a + c.write_at, 0x55);
        EXPECT_EQ((bool)ws.check(), c.ok) << c.name;
    }
}

TEST(title_kit, service_fakes_record_order_and_script_results)
{
    TitleGuest g;
    ServiceFakes fakes(g);
    fakes.add({TITLE_SERVICE(input_slot_update, CDECL, 1), TITLE_SERVICE(mode_block_write, CDECL, 0)});
    fakes.script("mode_block_write", {7, 9});
    int actions = 0;
    fakes.on_call("input_slot_update", [&](const FakeCall& call) { actions += (int)call.args[0]; });
    EXPECT_EQ(g.call_cdecl(gfn::mode_block_write), 7u);
    g.call_cdecl(gfn::input_slot_update, {5});
    EXPECT_EQ(g.call_cdecl(gfn::mode_block_write), 9u);
    EXPECT_EQ(g.call_cdecl(gfn::mode_block_write), 9u); // the last repeats
    EXPECT_EQ(actions, 5);
    EXPECT_EQ(fakes.order(), (std::vector<std::string>{"mode_block_write", "input_slot_update", "mode_block_write",
                                                       "mode_block_write"}));
    EXPECT_EQ(trace_of(fakes.order(), {"input_slot_update"}), (std::vector<std::string>{"input_slot_update"}));
}

TEST(title_kit, anim_script_and_frame_runner)
{
    TitleGuest g;
    AnimScriptFake anim(g, {{10, 3, 0}, {11, 2, 0}, {12, 1, 0x80}});
    const guest_addr obj = g.alloc(OBJECT_RECORD_SIZE);
    g.call_cdecl(gfn::anim_set, {obj, 4, 1});
    const FrameTrace t = run_frames(4, [&](int) { g.call_cdecl(gfn::anim_step, {obj}); },
                                    {{"cell", obj + DS_CELL, 4}, {"time", obj + DS_FRAME_TIME, 1}});
    EXPECT_EQ(t.column("cell"), (std::vector<uint32_t>{11, 12, 12, 12}));
    EXPECT_EQ(t.column("time"), (std::vector<uint32_t>{2, 1, 1, 1}));
    EXPECT_EQ(anim.starts.size(), 1u);
    EXPECT_EQ(guest_ld8(obj + DS_ANIM), 4u);
    EXPECT_EQ(anim.steps.size(), 4u);
    EXPECT_EQ(g.call_cdecl(gfn::anim_step, {obj}) & 0xFF, 0x80u);
}

TEST(title_kit, pool_runs_lists_with_freeze_and_suppression)
{
    TitleGuest g;
    ObjectPoolFixture pool(g);
    const guest_addr a = pool.alloc(6), b = pool.alloc(8), c = pool.alloc(6);
    std::vector<uint8_t> hold_seen;
    pool.on_run([&](guest_addr) { hold_seen.push_back(guest_ld8(guest_ld32(MATCH_RECORD_PTR) + MR_HOLD)); });
    pool.run({8, 6}, true, {});
    EXPECT_EQ(pool.ran(), (std::vector<guest_addr>{b, a, c}));
    EXPECT_EQ(hold_seen, (std::vector<uint8_t>{1, 1, 1}));
    EXPECT_EQ(guest_ld8(MATCH_RECORD + MR_HOLD), 0u) << "the freeze ends with the run";
    pool.clear_ran();
    pool.run({6, 8}, false, {6});
    EXPECT_EQ(pool.ran(), (std::vector<guest_addr>{b}));
    EXPECT_TRUE(pool.check());
    // A broken link is caught.
    g.write32(a + OBJ_NEXT, b);
    EXPECT_FALSE(pool.check());
}
