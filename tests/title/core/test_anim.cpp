// Animation stepping on synthetic banks: time, the jump signal, zero-time
// frames, the fighter records' box sets, events and end marker.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/kit/title/title_kit.h"
#include "title/core/anim.h"
#include "title/sound/entries/sound.h"

namespace {

// One record of a sub-animation: a frame, or the jump record that follows a
// frame with flag bit 7 (target: index of a record of this list, or a raw
// bank offset when raw is set).
struct Rec {
    uint8_t time = 0;
    uint8_t flags = 0;
    uint32_t cell = 0;
    bool jump = false;
    uint32_t target = 0;
    bool raw = false;
    uint8_t event = 0;
    uint16_t box = 0;
};

Rec frame(uint8_t time, uint32_t cell, uint8_t flags = 0) { return Rec{time, flags, cell}; }
Rec jump_to(uint32_t index) { return Rec{0, 0, 0, true, index}; }

enum : uint32_t {
    BANK_SIZE = 0x2000,
    BANK_TABLE = 0x10,   // the animation table's offset (object +0x142)
    BANK_SUBS = 0x40,    // animation 2's sub-animation table
    BANK_FRAMES = 0x100, // sub-animation 1's first frame
    TEST_ANIM = 2,
    TEST_SUB = 1,
};

// A bank holding one sub-animation (2, 1) and an object using it.
struct AnimBench {
    TitleGuest& g;
    guest_addr bank, obj, boxes;
    uint32_t size;

    AnimBench(TitleGuest& guest, const std::vector<Rec>& recs, bool fighter) : g(guest)
    {
        size = fighter ? ANIM_FIGHTER_FRAME_SIZE : ANIM_FRAME_SIZE;
        bank = g.alloc(BANK_SIZE);
        boxes = g.alloc(0x100);
        obj = g.alloc(FIGHTER_RECORD_SIZE);
        g.write32(bank + BANK_TABLE + 4 * TEST_ANIM, BANK_SUBS);
        g.write32(bank + BANK_SUBS + 4 * TEST_SUB, BANK_FRAMES);
        for (uint32_t i = 0; i < recs.size(); i++) {
            const guest_addr p = at(i);
            const Rec& r = recs[i];
            if (r.jump) {
                g.write32(p, r.raw ? r.target : BANK_FRAMES + r.target * size);
                continue;
            }
            g.write_bytes(p, {(uint8_t)(0x10 + i), (uint8_t)(0x20 + i), r.time, r.flags});
            g.write32(p + 4, r.cell);
            if (!fighter)
                continue;
            g.write32(p + 8, 0xA0A0A000 + i);
            g.write_bytes(p + 12, {r.event, (uint8_t)(0x30 + i)});
            g.write16(p + 14, (uint16_t)(0x1400 + i));
            g.write16(p + 16, (uint16_t)(0x1600 + i));
            g.write16(p + 18, r.box);
        }
        g.write16(obj + OBJ_ANIM_TABLE, BANK_TABLE);
        g.write32(obj + OBJ_ANIM_BANK, bank);
        g.write32(obj + OBJ_BOX_SETS, boxes);
        // Stale values where the routines write.
        for (uint32_t i = 0; i < ANIM_FIGHTER_FRAME_SIZE; i += 4)
            g.write32(obj + OBJ_FRAME_COPY + i, 0xEEEEEEEE);
    }
    guest_addr at(uint32_t index) const { return bank + BANK_FRAMES + index * size; }
    uint32_t set(bool fighter, bool at_index = false, uint32_t index = 0)
    {
        if (fighter)
            return at_index ? g.call_cdecl(gfn::anim_fighter_set_at, {obj, 0x300 | TEST_ANIM, 0x500 | TEST_SUB, index})
                            : g.call_cdecl(gfn::anim_fighter_set, {obj, 0x300 | TEST_ANIM, 0x500 | TEST_SUB});
        return at_index ? g.call_cdecl(gfn::anim_set_at, {obj, 0x300 | TEST_ANIM, 0x500 | TEST_SUB, index})
                        : g.call_cdecl(gfn::anim_set, {obj, 0x300 | TEST_ANIM, 0x500 | TEST_SUB});
    }
    uint8_t step(bool fighter)
    {
        return (uint8_t)g.call_cdecl(fighter ? gfn::anim_fighter_step : gfn::anim_step, {obj});
    }
    uint32_t cell() const { return guest_ld32(obj + DS_CELL); }
};

} // namespace

TEST(title_anim, frames_stay_for_their_time_and_jumps_signal)
{
    // Cells 1 (time 1), 2 (time 3), 3 (time 2, then a jump back to cell 1).
    const std::vector<Rec> recs = {frame(1, 1), frame(3, 2), frame(2, 3, ANIM_FLAG_JUMP), jump_to(0)};
    static const struct {
        uint32_t cell;
        uint8_t signal;
    } steps[] = {{2, 0}, {2, 0}, {2, 0}, {3, 0}, {3, 0}, {1, 0x80}, {2, 0}};
    for (bool fighter : {false, true}) {
        TitleGuest g;
        ServiceFakes fakes(g);
        fakes.add({TITLE_SERVICE(sound_play_anim_request, CDECL, 1)});
        AnimBench b(g, recs, fighter);
        EXPECT_EQ(b.set(fighter), 0u);
        EXPECT_EQ(b.cell(), 1u);
        EXPECT_EQ(guest_ld8(b.obj + OBJ_ANIM), TEST_ANIM);
        EXPECT_EQ(guest_ld8(b.obj + OBJ_SUB_ANIM), TEST_SUB);
        EXPECT_EQ(guest_ld32(b.obj + OBJ_FRAME_PTR), b.at(0));
        for (size_t i = 0; i < std::size(steps); i++) {
            EXPECT_EQ(b.step(fighter), steps[i].signal) << "fighter " << fighter << " step " << i;
            EXPECT_EQ(b.cell(), steps[i].cell) << "fighter " << fighter << " step " << i;
        }
        EXPECT_EQ(guest_ld32(b.obj + OBJ_FRAME_PTR), b.at(1));
    }
}

TEST(title_anim, time_255_lasts_255_steps)
{
    TitleGuest g;
    AnimBench b(g, {frame(255, 1), frame(1, 2)}, false);
    b.set(false);
    for (int i = 1; i < 255; i++)
        b.step(false);
    EXPECT_EQ(b.cell(), 1u);
    b.step(false);
    EXPECT_EQ(b.cell(), 2u);
}

TEST(title_anim, zero_time_frames_are_passed_over)
{
    static const struct {
        const char* name;
        std::vector<Rec> recs;
        uint32_t start_cell; // after the start routine
        uint32_t step_cell;  // after one step
        uint8_t signal;
    } cases[] = {
        {"zero-time first frame", {frame(0, 9), frame(1, 1), frame(1, 2)}, 1, 2, 0},
        {"a chain through jumps",
         {frame(0, 9, ANIM_FLAG_JUMP), jump_to(3), frame(5, 8), frame(0, 7), frame(1, 1), frame(0, 6, ANIM_FLAG_JUMP),
          jump_to(8), frame(5, 8), frame(2, 2)},
         1,
         2,
         0x80},
        // The step jumps into a zero-time frame and leaves it without a jump.
        {"jump then plain advance", {frame(1, 1, ANIM_FLAG_JUMP), jump_to(2), frame(0, 9), frame(1, 3)}, 1, 3, 0},
    };
    for (bool fighter : {false, true}) {
        for (const auto& c : cases) {
            TitleGuest g;
            ServiceFakes fakes(g);
            fakes.add({TITLE_SERVICE(sound_play_anim_request, CDECL, 1)});
            AnimBench b(g, c.recs, fighter);
            b.set(fighter);
            EXPECT_EQ(b.cell(), c.start_cell) << c.name;
            EXPECT_NE(guest_ld8(b.obj + OBJ_FRAME_TIME), 0u) << c.name;
            EXPECT_EQ(b.step(fighter), c.signal) << c.name << " fighter " << fighter;
            EXPECT_EQ(b.cell(), c.step_cell) << c.name;
            EXPECT_NE(guest_ld8(b.obj + OBJ_FRAME_TIME), 0u) << c.name;
        }
    }
}

TEST(title_anim, a_loop_of_zero_time_frames_is_reported_not_followed_for_ever)
{
    for (bool fighter : {false, true}) {
        TitleGuest g;
        ServiceFakes fakes(g);
        fakes.add({TITLE_SERVICE(sound_play_anim_request, CDECL, 1)});
        // A valid frame, then two zero-time frames that jump to each other.
        AnimBench b(g, {frame(1, 1), frame(0, 2, ANIM_FLAG_JUMP), jump_to(3), frame(0, 3, ANIM_FLAG_JUMP), jump_to(1)},
                    fighter);
        StderrCapture err;
        b.set(fighter);
        EXPECT_EQ(err.take(), "") << "a valid start is not reported";
        b.step(fighter);
        const std::string report = err.take();
        EXPECT_NE(report.find("without time"), std::string::npos) << report;
        EXPECT_EQ(guest_ld8(b.obj + OBJ_FRAME_TIME), 0u);

        // Started inside the loop: the start routine gives up too.
        b.set(fighter, true, 1);
        EXPECT_NE(err.take().find("without time"), std::string::npos);
    }
}

TEST(title_anim, start_at_a_frame_index)
{
    for (bool fighter : {false, true}) {
        TitleGuest g;
        ServiceFakes fakes(g);
        fakes.add({TITLE_SERVICE(sound_play_anim_request, CDECL, 1)});
        AnimBench b(g, {frame(1, 1), frame(0, 2), frame(4, 3), frame(1, 4)}, fighter);
        b.set(fighter, true, 1); // a zero-time frame: passed over to cell 3
        EXPECT_EQ(b.cell(), 3u);
        EXPECT_EQ(guest_ld32(b.obj + OBJ_FRAME_PTR), b.at(2));
        EXPECT_EQ(guest_ld8(b.obj + OBJ_FRAME_TIME), 4u);
    }
}

TEST(title_anim, frame_copy_of_simple_and_fighter_records)
{
    for (bool fighter : {false, true}) {
        TitleGuest g;
        ServiceFakes fakes(g);
        fakes.add({TITLE_SERVICE(sound_play_anim_request, CDECL, 1)});
        Rec r = frame(2, 0x8123, 0x45);
        r.event = 0x81;
        r.box = 3;
        AnimBench b(g, {r}, fighter);
        g.write32(b.obj + OBJ_BOX_SET, 0x5A5A5A5A);
        b.set(fighter);
        WriteSet ws({{b.obj, FIGHTER_RECORD_SIZE}});
        EXPECT_EQ(guest_ld8(b.obj + OBJ_FRAME_COPY + 0), 0x10u);
        EXPECT_EQ(guest_ld8(b.obj + OBJ_FRAME_COPY + 1), 0x20u);
        EXPECT_EQ(guest_ld8(b.obj + OBJ_FRAME_FLAGS), 0x45u);
        EXPECT_EQ(b.cell(), 0x8123u);
        if (fighter) {
            EXPECT_EQ(guest_ld32(b.obj + OBJ_FRAME_COPY + 8), 0xA0A0A000u);
            EXPECT_EQ(guest_ld8(b.obj + OBJ_FRAME_EVENT), 0x81u);
            EXPECT_EQ(guest_ld8(b.obj + OBJ_FRAME_COPY + 13), 0x30u);
            EXPECT_EQ(guest_ld16(b.obj + OBJ_FRAME_COPY + 14), 0x1400u);
            EXPECT_EQ(guest_ld16(b.obj + OBJ_FRAME_COPY + 16), 0x1600u);
            EXPECT_EQ(guest_ld16(b.obj + OBJ_FRAME_COPY + 18), 3u);
            EXPECT_EQ(guest_ld32(b.obj + OBJ_BOX_SET), b.boxes + 48) << "box set 3";
        } else {
            for (uint32_t i = 8; i < 20; i += 4)
                EXPECT_EQ(guest_ld32(b.obj + OBJ_FRAME_COPY + i), 0u) << i;
            EXPECT_EQ(guest_ld32(b.obj + OBJ_BOX_SET), 0x5A5A5A5Au) << "simple objects have no box set";
        }
        // A step that does not advance only counts the time down.
        b.step(fighter);
        EXPECT_TRUE(ws.expect(b.obj + OBJ_FRAME_TIME, 1, 1).check());
    }
}

TEST(title_anim, fighter_frame_events)
{
    Rec first = frame(1, 1);
    first.event = 0x85;
    Rec second = frame(1, 2);
    Rec third = frame(1, 3);
    third.event = 7;
    static const struct {
        const char* name;
        bool at_index;
        std::vector<size_t> after_steps; // event calls after the start and each of two steps
    } cases[] = {
        {"started at the first frame", false, {1, 1, 2}},
        {"started at a frame index", true, {0, 0, 1}},
    };
    for (const auto& c : cases) {
        TitleGuest g;
        ServiceFakes fakes(g);
        fakes.add({TITLE_SERVICE(sound_play_anim_request, CDECL, 1)});
        AnimBench b(g, {first, second, third}, true);
        b.set(true, c.at_index, 0);
        EXPECT_EQ(fakes.count("sound_play_anim_request"), c.after_steps[0]) << c.name;
        for (size_t i = 1; i < c.after_steps.size(); i++) {
            b.step(true);
            EXPECT_EQ(fakes.count("sound_play_anim_request"), c.after_steps[i]) << c.name << " step " << i;
        }
        for (size_t i = 0; i < fakes.count("sound_play_anim_request"); i++)
            EXPECT_EQ(fakes["sound_play_anim_request"].call(i).args.at(0), b.obj);
    }
}

TEST(title_anim, fighter_end_marker_stops_the_animation)
{
    TitleGuest g;
    ServiceFakes fakes(g);
    fakes.add({TITLE_SERVICE(sound_play_anim_request, CDECL, 1)});
    Rec last = frame(1, 2, ANIM_FLAG_JUMP);
    last.box = 1;
    Rec end = jump_to(0xFFFFFFFF);
    end.raw = true;
    AnimBench b(g, {frame(1, 1, 0), last, end}, true);
    b.set(true);
    b.step(true);
    EXPECT_EQ(b.cell(), 2u);
    const uint32_t box_set = guest_ld32(b.obj + OBJ_BOX_SET);
    EXPECT_EQ(b.step(true), 0u) << "the end marker gives no signal";
    EXPECT_EQ(b.cell(), 2u);
    EXPECT_EQ(guest_ld8(b.obj + OBJ_FRAME_TIME), 0u);
    EXPECT_NE(guest_ld32(b.obj + OBJ_FRAME_PTR) & 3, 0u);
    // It stays stopped: through the 255 steps of the time byte and after.
    WriteSet ws({{b.obj, FIGHTER_RECORD_SIZE}, {b.bank, BANK_SIZE}});
    for (int i = 0; i < 300; i++)
        ASSERT_EQ(b.step(true), 0u) << "step " << i;
    EXPECT_TRUE(ws.allow(b.obj + OBJ_FRAME_TIME, 1).check());
    EXPECT_EQ(guest_ld32(b.obj + OBJ_BOX_SET), box_set);
    EXPECT_EQ(fakes.count("sound_play_anim_request"), 0u);
    // A start routine starts it again.
    b.set(true);
    EXPECT_EQ(b.cell(), 1u);
    b.step(true);
    EXPECT_EQ(b.cell(), 2u);
}
