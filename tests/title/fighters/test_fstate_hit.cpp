#include <gtest/gtest.h>

#include "tests/title/fighters/fighter_lib_kit.h"
#include "title/fighters/states/fstate_fields.h"
#include "title/fighters/states/fstate_hit.h"
#include "title/game/entries/fighter_library.h"

namespace {

constexpr guest_addr KIND = 583, EDGE_SOUND = 588;

// Phase 0 of every switch at one recording fake.
FakeFunction& phase0_everywhere(FighterLibFixture& t)
{
    FakeFunction& any = t.code_fake(1);
    for (const HitPhaseSwitch& s : FSTATE_HIT_SWITCHES)
        t.g.write32(s.table, any.addr);
    return any;
}

} // namespace

TEST(fstate_hit, every_switch_and_the_reaction_dispatch_jump)
{
    // Phase 0 and the last phase of every switch; the dispatch at kinds 0 and 22.
    struct Sweep {
        GuestEntry entry;
        guest_addr table, field;
        uint8_t index;
    };
    std::vector<Sweep> sweep;
    for (const HitPhaseSwitch& s : FSTATE_HIT_SWITCHES)
        for (uint8_t i : {(uint8_t)0, (uint8_t)(s.phases - 1)})
            sweep.push_back({s.entry, s.table, FS_MOVE_STEP, i});
    sweep.push_back({gfn::fighter_state_reaction_dispatch, FSTATE_REACTION_TABLE, KIND, 0});
    sweep.push_back({gfn::fighter_state_reaction_dispatch, FSTATE_REACTION_TABLE, KIND, 22});
    for (const Sweep& s : sweep) {
        FighterLibFixture t;
        t.fakes.add({TITLE_SERVICE(fighter_air_drift_input, CDECL, 1)});
        const guest_addr f = FighterLibFixture::rec(1);
        FakeFunction& target = t.code_fake(1);
        target.eax = 0x77;
        t.g.write32(s.table + 4 * s.index, target.addr);
        t.g.write8(f + s.field, s.index);
        EXPECT_EQ(t.g.call_cdecl(s.entry, {f}), 0x77u) << std::hex << s.entry.addr << " " << (int)s.index;
        ASSERT_EQ(target.calls.size(), 1u) << std::hex << s.entry.addr;
        EXPECT_EQ(target.calls[0].args.at(0), f);
        EXPECT_EQ(t.fakes.count("fighter_air_drift_input"), s.entry.addr == gfn::fighter_hit_phase_switch_drift.addr);
    }
}

TEST(fstate_hit, prologues)
{
    static const struct {
        const char* what;
        GuestEntry entry;
        uint8_t match_phase, ko, edge;
        uint8_t recovery, hurt, clamp, flag521;
    } cases[] = {
        {"switch 1 holds", gfn::fighter_hit_phase_switch_1, 4, 0, 0, 2, 0, 0, 0},
        {"drift rule applies", gfn::fighter_hit_phase_switch_drift, 4, 255, 1, 2, 0x80, 0, 0},
        {"drift rule: round over", gfn::fighter_hit_phase_switch_drift, 5, 255, 1, 0, 0x80, 0, 0},
        {"flagged rule: no ko byte", gfn::fighter_hit_phase_switch_flagged, 4, 0, 1, 0, 0x80, 0, 0},
        {"flagged rule: no edge byte", gfn::fighter_hit_phase_switch_flagged, 4, 1, 0, 0, 0x80, 0, 0},
        {"flagged rule applies", gfn::fighter_hit_phase_switch_flagged, 0, 1, 1, 2, 0x80, 0, 0},
        {"plain switch", gfn::fighter_hit_phase_switch_4, 4, 1, 1, 0, 0x80, 0, 0},
        {"clamped", gfn::fighter_hit_phase_switch_clamped, 4, 0, 0, 0, 0x80, 2, 0},
        {"on-screen", gfn::fighter_hit_phase_switch_onscreen, 4, 0, 0, 0, 0x80, 2, 2},
    };
    for (const auto& c : cases) {
        FighterLibFixture t;
        t.fakes.add({TITLE_SERVICE(fighter_air_drift_input, CDECL, 1)});
        const guest_addr f = FighterLibFixture::rec(0);
        FakeFunction& phase0 = phase0_everywhere(t);
        t.g.write8(MATCH_PHASE_BYTE, c.match_phase);
        t.g.write8(f + FR_KO_DONE, c.ko);
        t.g.write8(f + EDGE_SOUND, c.edge);
        t.g.write8(f + FR_HIT_433, 0x80);
        t.g.call_cdecl(c.entry, {f});
        EXPECT_EQ(guest_ld8(f + FR_RECOVERY), c.recovery) << c.what;
        EXPECT_EQ(guest_ld8(f + FR_HIT_433), c.hurt) << c.what;
        EXPECT_EQ(guest_ld8(f + FR_CLAMP_SUSPEND), c.clamp) << c.what;
        EXPECT_EQ(guest_ld8(f + FS_LINKED_FLAG), c.flag521) << c.what;
        EXPECT_EQ(phase0.calls.size(), 1u) << c.what;
    }
}

TEST(fstate_hit, camera_window_clamp_and_on_screen_test)
{
    // Camera at 100, half width 50, inner margin 5: window 55..145. On-screen:
    // left margin 10 (40), right reach 60 (160).
    static const struct {
        float x;
        float clamped;
        uint8_t on_screen;
    } cases[] = {
        {55.0f, 55.0f, 1}, {54.0f, 55.0f, 1}, {100.0f, 100.0f, 1}, {145.0f, 145.0f, 1}, {150.0f, 145.0f, 1},
        {40.0f, 55.0f, 0}, {41.0f, 55.0f, 1}, {160.0f, 145.0f, 0}, {159.5f, 145.0f, 1}, {NAN, 55.0f, 0},
    };
    for (const auto& c : cases) {
        for (bool clamp : {true, false}) {
            FighterLibFixture t;
            const guest_addr f = FighterLibFixture::rec(0);
            phase0_everywhere(t);
            t.g.writef32(FSTATE_CAMERA_X, 100.0f);
            t.g.writef32(FSTATE_WINDOW_HALF, 50.0f);
            t.g.writef32(FSTATE_WINDOW_INNER, 5.0f);
            t.g.writef32(FSTATE_WINDOW_LEFT, 10.0f);
            t.g.writef32(FSTATE_WINDOW_RIGHT, 60.0f);
            t.g.writef32(f + FR_X, c.x);
            t.g.write8(f + FR_DISPLAY_ACTIVE, 7);
            t.g.call_cdecl(clamp ? gfn::fighter_hit_phase_switch_clamped : gfn::fighter_hit_phase_switch_onscreen, {f});
            if (clamp) {
                EXPECT_EQ(guest_ldf32(f + FR_X), c.clamped) << c.x;
                EXPECT_EQ(guest_ld8(f + FR_DISPLAY_ACTIVE), 7) << c.x;
            } else {
                EXPECT_EQ(guest_ld8(f + FR_DISPLAY_ACTIVE), c.on_screen) << c.x;
                EXPECT_EQ(guest_ld32(f + FR_X), flt_bits(c.x)) << c.x;
            }
        }
    }
}
