#include <gtest/gtest.h>

#include "tests/title/fighters/fighter_lib_kit.h"
#include "title/fighters/lib/combo_score.h"
#include "title/fighters/states/fstate_fields.h"
#include "title/fighters/states/fstate_frame_place.h"
#include "title/sound/entries/sound.h"

namespace {

// A register-argument push with its float distance on the stack; the
// distance slot as the routine left it.
struct PushResult {
    float slot;
};

PushResult call_push(TitleGuest& g, GuestEntry e, uint32_t r1, uint32_t r2, guest_addr pair, float d, bool pair_form)
{
    PushResult out{};
    g.run_host([&] {
        GuestCpuState* c = guest_cpu();
        const uint32_t saved_esi = c->esi, saved_edi = c->edi;
        if (pair_form) {
            c->ecx = r1, c->esi = r2, c->edx = pair;
        } else {
            c->edx = r1, c->esi = r2, c->edi = pair;
        }
        uint32_t bits;
        std::memcpy(&bits, &d, 4);
        const guest_addr slot = c->esp - 4; // where the argument is pushed
        guest_call(e, GUEST_CONV_CDECL, {bits});
        out.slot = guest_ldf32(slot);
        c->esi = saved_esi, c->edi = saved_edi;
    });
    return out;
}

} // namespace

TEST(fstate_place, park_offscreen)
{
    for (uint16_t facing : {0, 1}) {
        FighterLibFixture t;
        t.fakes.add(
            {TITLE_SERVICE(fighter_update_hit_counter, CDECL, 1), TITLE_SERVICE(sound_character_play, CDECL, 2)});
        const guest_addr f = FighterLibFixture::rec(0);
        t.g.writef32(FSTATE_CAMERA_LEFT, -100.0f);
        t.g.writef32(FSTATE_CAMERA_RIGHT, 100.0f);
        t.g.writef32(FSTATE_PARK_MARGIN, 30.0f);
        t.g.writef32(f + FR_FLOOR, 12.0f);
        t.g.write16(f + FR_DISPLAY_FACING, facing);
        for (guest_addr b : std::initializer_list<guest_addr>{
                 FR_IN_PLAY,    FR_DISPLAY_ACTIVE, FR_MOVE_PHASE,   FS_MOVE_STEP,  FS_SUB_STEP,    FR_JUGGLE,
                 FR_STATE,      FR_PREV_STATE,     FR_NO_ACT,       FR_INPUT_LOCK, FR_FRAME_CLASS, FR_GROUND,
                 FS_COLOUR_827, FS_COLOUR_COUNT,   FR_TIMED_MODE,   FS_FLAG_1026,  FS_FLAG_1027,   FS_ANIM_ONLY_GATE,
                 FS_COUNT_1029, FS_COUNT_1036,     FS_PARTNER_CHECK})
            t.g.write8(f + b, 9);
        for (guest_addr w : std::initializer_list<guest_addr>{FR_INPUT_HELD, FR_INPUT_PREV, FR_INPUT_PRESSED,
                                                              FR_INPUT_REL, FR_INPUT_REL_PREV, FR_INPUT_REL_PRESSED,
                                                              FS_SPEED_COUNT_A, FS_COUNT_1018, FS_COUNT_1020})
            t.g.write16(f + w, 0x1234);
        guest_fill(f + FR_INPUT_SLOTS, 0xAB, 104);
        t.g.write8(f + FR_INPUT_SLOTS + 104, 0x77); // past the slots: kept
        WriteSet ws({{f, FIGHTER_RECORD_SIZE}});
        ws.expect(f + FS_STEP_INDEX, 1, 1).expect_f32(f + FR_Y, 12.0f).expect_f32(f + FR_X, facing ? -130.0f : 130.0f);
        for (guest_addr b : std::initializer_list<guest_addr>{
                 FR_IN_PLAY,    FR_DISPLAY_ACTIVE, FR_MOVE_PHASE,   FS_MOVE_STEP,  FS_SUB_STEP,    FR_JUGGLE,
                 FR_STATE,      FR_PREV_STATE,     FR_NO_ACT,       FR_INPUT_LOCK, FR_FRAME_CLASS, FR_GROUND,
                 FS_COLOUR_827, FS_COLOUR_COUNT,   FR_TIMED_MODE,   FS_FLAG_1026,  FS_FLAG_1027,   FS_ANIM_ONLY_GATE,
                 FS_COUNT_1029, FS_COUNT_1036,     FS_PARTNER_CHECK})
            ws.expect(f + b, 1, 0);
        for (guest_addr w : std::initializer_list<guest_addr>{FR_INPUT_HELD, FR_INPUT_PREV, FR_INPUT_PRESSED,
                                                              FR_INPUT_REL, FR_INPUT_REL_PREV, FR_INPUT_REL_PRESSED,
                                                              FS_SPEED_COUNT_A, FS_COUNT_1018, FS_COUNT_1020})
            ws.expect(f + w, 2, 0);
        for (uint32_t i = 0; i < 26; i++)
            ws.expect(f + FR_INPUT_SLOTS + 4 * i, 4, 0);
        t.g.call_cdecl(gfn::fighter_park_offscreen, {f});
        EXPECT_TRUE(ws.check()) << facing;
        EXPECT_EQ(t.fakes.count("fighter_update_hit_counter"), 1u);
        ASSERT_EQ(t.fakes.count("sound_character_play"), 1u);
        EXPECT_EQ(t.fakes["sound_character_play"].call(0).args, (std::vector<uint32_t>{f, 43}));
    }
}

TEST(fstate_place, pushes)
{
    static const struct {
        const char* what;
        bool pair;
        float d, p0, p1;
        uint8_t edge, facing; // of the record that stays (one-sided push)
        float x_a, x_b, slot;
    } cases[] = {
        // Pair: limit 40, factor 0.5; A at 0, B at 100.
        {"pair apart", true, 10, 1, 2, 0, 0, -5, 105, 10},
        {"pair the other way", true, 10, 2, 1, 0, 0, 5, 95, 10},
        {"pair over the limit", true, 41, 2, 1, 0, 0, 53.333332f * 0.5f, 100 - 53.333332f * 0.5f, 53.333332f},
        {"pair at zero still marks", true, 0, 2, 1, 0, 0, 0, 100, 0},
        // One: limit 20; P at 0 stays, Q at 100 moves.
        {"one by the points", false, 5, 1, 2, 0, 0, 0, 105, 5},
        {"one the other way", false, 5, 2, 1, 0, 0, 0, 95, 5},
        {"one over the limit", false, 50, 2, 1, 0, 0, 0, 80, 50},
        {"edge 1 faced at facing 0", false, 5, 1, 2, 1, 0, 0, 95, 5},
        {"edge 2 faced at facing 1", false, 5, 2, 1, 2, 1, 0, 105, 5},
        {"edge not faced: points rule", false, 5, 2, 1, 2, 0, 0, 95, 5},
    };
    for (const auto& c : cases) {
        FighterLibFixture t;
        const guest_addr a = FighterLibFixture::rec(0), b = FighterLibFixture::rec(3);
        t.g.writef32(FSTATE_PAIR_LIMIT, 40.0f);
        t.g.writef32(FSTATE_ONE_LIMIT, 20.0f);
        t.g.writef32(FSTATE_PUSH_FACTOR, 0.5f);
        t.g.writef32(a + FR_X, 0.0f);
        t.g.writef32(b + FR_X, 100.0f);
        t.g.write8(a + FR_EDGE_CONTACT, c.edge);
        t.g.write8(a + FR_FACING, c.facing);
        t.g.write8(MATCH_PUSHED_MASK, 0x40);
        const guest_addr pair = t.g.alloc(8);
        t.g.writef32(pair, c.p0);
        t.g.writef32(pair + 4, c.p1);
        const PushResult r =
            call_push(t.g, c.pair ? gfn::fighter_push_pair : gfn::fighter_push_one, a, b, pair, c.d, c.pair);
        EXPECT_FLOAT_EQ(guest_ldf32(a + FR_X), c.x_a) << c.what;
        EXPECT_FLOAT_EQ(guest_ldf32(b + FR_X), c.x_b) << c.what;
        EXPECT_FLOAT_EQ(r.slot, c.slot) << c.what;
        EXPECT_EQ(guest_ld8(MATCH_PUSHED_MASK), 0x40 | 0x01 | 0x08) << c.what;
    }
}

TEST(fstate_place, attached_objects_clear_or_slot)
{
    for (bool slot : {false, true}) {
        FighterLibFixture t;
        const guest_addr f = FighterLibFixture::rec(1);
        FakeFunction* own = slot ? &t.handler_fake(1, HANDLER_SLOT_SWITCH_IN, 1) : nullptr;
        guest_fill(f + FS_ATTACHED, 0x5C, 132);
        t.g.call_cdecl(gfn::fighter_call_slot23_b, {f});
        uint32_t nonzero = 0;
        for (uint32_t i = 0; i < 128; i++)
            nonzero += guest_ld8(f + FS_ATTACHED + i) != 0;
        EXPECT_EQ(nonzero, slot ? 128u : 0u);
        EXPECT_EQ(guest_ld8(f + FS_ATTACHED + 128), 0x5C);
        if (own) {
            ASSERT_EQ(own->calls.size(), 1u);
            EXPECT_EQ(own->calls[0].args.at(0), f);
        }
    }
}
