// Fighter 2: the normal throws' states, the mash holds and the follow-up
// choice.
#include <gtest/gtest.h>

#include "tests/kit/title/fighters/fighter_kit.h"
#include "title/core/entries/platform.h"
#include "title/core/records.h"
#include "title/fighters/fighter02/fighter02.h"

namespace {

using Sets = std::vector<std::pair<uint8_t, uint8_t>>;

struct F02 {
    TitleGuest g;
    FighterFixture fx{g, 2};
    ServiceFakes fakes{g};
    FighterAnimScript anim{g, {}};
    guest_addr game = 0;
    F02()
    {
        fighter_service_fakes(fakes);
        fx.link_grab(fx.a, fx.b);
        game = g.alloc(512);
        g.write32(GAME_STATE_PTR, game);
    }
    void show(uint8_t tag, bool end)
    {
        anim.script(0x37, 0, {{0, 0, 0, 0, false}, {0, tag, 0, 0, end}});
        g.call_cdecl(gfn::anim_fighter_set, {fx.a, 0x37, 0});
        anim.sets.clear();
        anim.steps = 0;
    }
};

TEST(fighter02_throw_states, throw_states)
{
    static const struct {
        const char* what;
        GuestEntry state;
        uint8_t tag;
        bool end;
        int attack;
        uint8_t reaction;
        bool link;
        std::vector<std::string> calls; // services called, in order
    } cases[] = {
        {"129 tag", gfn::fighter02_throw_hit_129, 1, false, 0x20, 2, true, {"camera_fighter_request"}},
        {"129 end", gfn::fighter02_throw_hit_129, 1, true, -1, 0, false, {"fighter_end_action"}},
        {"140 tag, no link", gfn::fighter02_throw_hit_140, 1, false, 0x20, 2, false, {"camera_fighter_request"}},
        {"142 tag", gfn::fighter02_throw_hit_142, 9, false, 0x21, 1, false, {"camera_fighter_request"}},
        {"142 end",
         gfn::fighter02_throw_hit_142,
         0,
         true,
         -1,
         0,
         false,
         {"fighter_face_opponent", "fighter_face_and_neutral"}},
        {"143 tag",
         gfn::fighter02_throw_hit_143,
         1,
         false,
         0x22,
         1,
         false,
         {"sound_character_play", "effect_spawn_kind_at_fighter"}},
        {"130 tag 1", gfn::fighter02_throw_finish_130, 1, false, 0x23, 1, true, {"camera_fighter_request"}},
        {"130 tag 2",
         gfn::fighter02_throw_finish_130,
         2,
         false,
         -1,
         0,
         false,
         {"effect_spawn_at_fighter_limited", "sound_play_at_object"}},
        {"130 tag 3 stays", gfn::fighter02_throw_finish_130, 3, false, -1, 0, false, {}},
        {"135 tag 1", gfn::fighter02_throw_finish_135, 1, false, 0x24, 1, true, {"camera_fighter_request"}},
        {"135 tag 2",
         gfn::fighter02_throw_finish_135,
         2,
         false,
         -1,
         0,
         false,
         {"effect_spawn_at_fighter_limited", "sound_character_play"}},
        {"135 end", gfn::fighter02_throw_finish_135, 2, true, -1, 0, false, {"fighter_end_action"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        F02 t;
        const guest_addr f = t.fx.a, held = t.fx.b;
        t.g.write8(f + FM_ATTACK, 0x66);
        t.show(c.tag, c.end);
        t.fakes.clear_order();
        t.g.call_cdecl(c.state, {f});
        EXPECT_EQ(t.fx.u8(f, FM_ATTACK), c.attack < 0 ? 0x66 : c.attack);
        EXPECT_EQ(t.fx.u8(held, FM_ATTACK), c.attack < 0 ? 0 : c.attack);
        EXPECT_EQ(t.fx.u8(held, FM_RELEASE), c.reaction);
        EXPECT_EQ(guest_ld32(held + FM_THROWER), c.link ? f : 0u);
        EXPECT_EQ(t.fakes.order(), c.calls);
        EXPECT_EQ(t.fakes.count("hit_apply_attacker_entry"), 0u) << "armed, not applied";
        const bool reacted = !c.end && !c.calls.empty();
        if (reacted)
            EXPECT_EQ(t.fx.u8(f, FM_TAG), 0);
        else if (!c.end)
            EXPECT_EQ(t.fx.u8(f, FM_TAG), c.tag);
    }
}

TEST(fighter02_throw_states, state_13_on_up)
{
    static const struct {
        uint8_t computer;
        uint16_t input;
        bool state13;
    } cases[] = {{0, 0x2000, true}, {0, 0x1000, false}, {1, 0x2000, false}, {0, 0x2120, true}};
    for (const auto& c : cases) {
        F02 t;
        const guest_addr f = t.fx.a;
        t.g.write8(f + FM_COMPUTER, c.computer);
        t.g.write16(f + F02_INPUT, c.input);
        t.show(0, true);
        t.g.call_cdecl(gfn::fighter02_throw_hit_143, {f});
        EXPECT_EQ(t.fakes.count("fighter_set_state_enter"), c.state13 ? 1u : 0u);
        EXPECT_EQ(t.fakes.count("fighter_end_action"), c.state13 ? 0u : 1u);
        EXPECT_EQ(t.fx.u8(f, F02_TURN_LOCK), c.state13 ? 0xFF : 0);
        if (c.state13)
            EXPECT_EQ(t.fakes["fighter_set_state_enter"].call(0).args, (std::vector<uint32_t>{f, 13}));
    }
}

TEST(fighter02_throw_states, mash_hold_timing)
{
    // The set-up frame counts: without an escape the hold releases on its
    // 64th frame.
    for (bool second : {false, true}) {
        SCOPED_TRACE(second);
        F02 t;
        const guest_addr f = t.fx.a;
        t.g.write8(f + FM_SUB2, 1);
        t.g.call_cdecl(second ? gfn::fighter02_mash_hold_setup_137 : gfn::fighter02_mash_hold_setup_133, {f});
        EXPECT_EQ(t.fx.u8(f, FM_SUB2), 2);
        EXPECT_EQ(guest_ld16(f + FM_TIMER), 63);
        EXPECT_EQ(t.fakes["fighter_set_input_countdown"].call(0).args, (std::vector<uint32_t>{t.fx.b, 20}));
        EXPECT_EQ(t.fakes["fighter_set_input_countdown_2"].call(0).args, (std::vector<uint32_t>{f, 3}));
        const GuestEntry hold = second ? gfn::fighter02_mash_hold_136 : gfn::fighter02_mash_hold_131;
        for (int frame = 2; frame < 64; frame++)
            t.g.call_cdecl(hold, {f});
        EXPECT_EQ(t.fx.u8(f, FM_SUB2), 2);
        EXPECT_TRUE(t.anim.sets.empty());
        t.g.call_cdecl(hold, {f});
        EXPECT_EQ(t.fx.u8(f, FM_SUB2), 3);
        EXPECT_EQ(t.anim.sets, (Sets{{15, (uint8_t)(second ? 51 : 50)}}));
        EXPECT_EQ(t.anim.steps, 64);
    }
}

TEST(fighter02_throw_states, mash_hold_frames)
{
    static const struct {
        const char* what;
        bool second;
        bool mash;       // the thrower's countdown fires
        uint16_t sw;     // the mash switch word
        uint8_t counter; // before
        bool escape, tag;
        // expected
        uint8_t counter_after, time_after, sub2;
        bool hit;
    } cases[] = {
        {"a mash event", false, true, 1, 0, false, false, 1, 9, 1, false},
        {"the third shortens the frame", false, true, 1, 2, false, false, 3, 2, 1, false},
        {"the second hold's sixth", true, true, 1, 5, false, false, 6, 1, 1, false},
        {"switch off: no effect", false, true, 0, 2, false, false, 2, 9, 1, false},
        {"no event", false, false, 1, 2, false, false, 2, 9, 1, false},
        {"escape after the mash", false, true, 1, 2, true, true, 3, 2, 2, false},
        {"a tag hit clears the counter", false, false, 1, 2, false, true, 0, 9, 1, true},
        {"the second hold's hit", true, false, 1, 2, false, true, 0, 9, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        F02 t;
        const guest_addr f = t.fx.a;
        const guest_addr counter = c.second ? F02_MASH_COUNT_SECOND : F02_MASH_COUNT_FIRST;
        t.g.write8(f + FM_SIDE, 1);
        t.g.write8(f + F02_MASH_SWITCH_INDEX, 0xFE); // -2: the second hold reads the word before side 0
        t.g.write16(t.game + 266 + 2 * (c.second ? -2 : 1), c.sw);
        t.g.write8(counter, c.counter);
        t.g.write16(f + FM_TIMER, 30);
        t.g.write8(f + FM_SUB2, 1);
        t.g.write8(f + F02_FRAME_TIME, 9);
        t.fakes.script("fighter_input_countdown_repeat", {c.mash ? 1u : 0u});
        t.fakes.script("fighter_input_countdown", {c.escape ? 1u : 0u});
        t.anim.script(0x37, 0, {{0, 0, 0, 0, false}, {0, (uint8_t)(c.tag ? 1 : 0), 0, 0, false}});
        t.g.call_cdecl(gfn::anim_fighter_set, {f, 0x37, 0});
        t.anim.sets.clear();
        t.fakes.clear_order();
        t.g.call_cdecl(c.second ? gfn::fighter02_mash_hold_136 : gfn::fighter02_mash_hold_131, {f});
        EXPECT_EQ(guest_ld8(counter), c.counter_after);
        // The anim script rewrites +338 only through this helper's frames; the
        // hold's own write shows here.
        EXPECT_EQ(t.fx.u8(f, F02_FRAME_TIME), c.time_after);
        EXPECT_EQ(t.fx.u8(f, FM_SUB2), c.sub2);
        EXPECT_EQ(t.fakes["fighter_input_countdown"].call(0).args, (std::vector<uint32_t>{t.fx.b}));
        ASSERT_EQ(t.fakes.count("hit_apply_attacker_entry"), c.hit ? 1u : 0u);
        if (c.hit) {
            const uint8_t attack = c.second ? 0x24 : 0x23;
            EXPECT_EQ(t.fx.u8(t.fx.b, FM_ATTACK), attack);
            EXPECT_EQ(guest_ld32(t.fx.b + FM_THROWER), f);
            EXPECT_EQ(trace_of(t.fakes.order(), {"hit_apply_attacker_entry", "effect_spawn_at_fighter_limited",
                                                 "sound_play_at_object", "sound_character_play"}),
                      (std::vector<std::string>{"hit_apply_attacker_entry", "effect_spawn_at_fighter_limited",
                                                c.second ? "sound_character_play" : "sound_play_at_object"}));
        }
    }
}

TEST(fighter02_throw_states, mash_hold_second_entry)
{
    F02 t;
    const guest_addr f = t.fx.a;
    t.g.write16(f + FM_TIMER, 1); // this frame releases
    GuestCpuState* c = guest_cpu();
    const uint32_t esp = c->esp;
    guest_push32(f);
    const uint32_t at_argument = c->esp;
    guest_push32(GUEST_RETURN_MARKER);
    for (int i = 0; i < 3; i++)
        guest_push32(0);
    guest_push32(TEST_CANARY_ESI);
    guest_push32(f); // the step's argument
    c->esi = f;
    c->ebx = TEST_CANARY_EBX;
    guest_host_fn h = dispatch_find(gfn::fighter02_mash_hold_132.addr);
    ASSERT_NE(h, nullptr);
    h();
    EXPECT_EQ(c->esp, at_argument);
    EXPECT_EQ(c->esi, (uint32_t)TEST_CANARY_ESI);
    EXPECT_EQ(c->ebx, (uint32_t)TEST_CANARY_EBX);
    EXPECT_EQ(t.anim.steps, 1);
    EXPECT_EQ(t.fx.u8(f, FM_SUB2), 1);
    EXPECT_EQ(t.anim.sets, (Sets{{15, 50}}));
    c->esp = esp;
}

TEST(fighter02_throw_states, follow_up_choice_by_player)
{
    static const struct {
        const char* what;
        uint16_t input;
        int choice; // 0 none, 'A', 'B'
        bool turns;
    } cases[] = {
        {"nothing", 0x0C40, 0, false},        {"0x100 with forward", 0x0500, 'A', true},
        {"0x100 alone", 0x0100, 'A', false},  {"0x20 alone", 0x0020, 'B', false},
        {"both buttons", 0x0120, 'A', false}, {"0x20 with forward", 0x0420, 'B', false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        F02 t;
        const guest_addr f = t.fx.a, target = t.fx.b;
        t.fx.set_facing(target, 0);
        t.g.write16(f + FM_TIMER, 60);
        t.g.write8(f + FM_SUB2, 4);
        t.g.write16(f + F02_INPUT, c.input);
        t.g.call_cdecl(gfn::fighter02_throw_choice_139, {f});
        EXPECT_EQ(guest_ld16(f + FM_TIMER), 59);
        EXPECT_EQ(t.fx.u8(f, FM_SUB), c.choice == 'A' ? 1 : c.choice == 'B' ? 2 : 0);
        EXPECT_EQ(t.fx.u8(f, FM_SUB2), c.choice == 'B' ? 0 : 4);
        EXPECT_EQ(t.anim.sets, (c.choice == 'A' ? Sets{{15, 52}} : c.choice == 'B' ? Sets{{15, 7}} : Sets{}));
        EXPECT_EQ(t.fx.u8(f, FM_FACING), c.turns ? 0 : 1);
        EXPECT_EQ(t.fx.u8(target, FM_FACING), c.turns ? 1 : 0);
    }
}

TEST(fighter02_throw_states, follow_up_choice_by_computer_and_timeout)
{
    static const struct {
        uint8_t held;
        uint16_t tries;
        uint32_t rand;
        int choice;
        uint16_t tries_after;
    } cases[] = {{0, 0, 1, 0, 0}, {1, 0, 1, 'A', 1}, {1, 3, 6, 'B', 4}, {1, 10, 1, 'A', 11}, {1, 11, 1, 0, 12}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (int)c.held << " tries " << c.tries);
        F02 t;
        const guest_addr f = t.fx.a;
        t.g.write8(f + FM_COMPUTER, 1);
        t.g.write16(f + F02_INPUT, 0x0500);
        t.g.write16(f + FM_TIMER, 60);
        t.g.write16(f + FM_WORD30, c.tries);
        t.fakes.script("fighter_any_button_held", {c.held});
        t.fakes.script("rng_rand_int", {c.rand});
        t.g.call_cdecl(gfn::fighter02_throw_choice_139, {f});
        EXPECT_EQ(guest_ld16(f + FM_WORD30), c.tries_after);
        EXPECT_EQ(t.fx.u8(f, FM_SUB), c.choice == 'A' ? 1 : c.choice == 'B' ? 2 : 0);
        EXPECT_EQ(t.fx.u8(f, FM_FACING), 1) << "no turn for a computer";
    }
    // The window: 60 frames, the timeout attack in the 61st.
    F02 t;
    const guest_addr f = t.fx.a;
    t.g.write16(f + FM_TIMER, 60);
    for (int frame = 1; frame <= 60; frame++)
        t.g.call_cdecl(gfn::fighter02_throw_choice_139, {f});
    EXPECT_EQ(t.fakes.count("fighter_end_action"), 0u);
    t.g.call_cdecl(gfn::fighter02_throw_choice_139, {f});
    EXPECT_EQ(t.fakes.count("fighter_end_action"), 1u);
    EXPECT_EQ(t.fx.u8(t.fx.b, FM_RELEASE), 7);
    EXPECT_EQ(t.fx.u8(t.fx.b, FM_ATTACK), 0x27);
    EXPECT_EQ(guest_ld32(t.fx.b + FM_THROWER), f);
}

TEST(fighter02_throw_states, switches)
{
    static const struct {
        GuestEntry stub;
        guest_addr table;
        uint32_t byte;
    } stubs[] = {{gfn::fighter02_substate_switch_134, F02_TABLE_134, FM_SUB2},
                 {gfn::fighter02_substate_switch_138, F02_TABLE_138, FM_SUB2},
                 {gfn::fighter02_substate_switch_141, F02_TABLE_141, FM_SUB}};
    for (const auto& s : stubs) {
        for (uint8_t index : {0, 2}) {
            F02 t;
            FakeFunction& fake = t.g.fake(0x2F7700, GUEST_CONV_CDECL, 1, 0xA00 + index);
            t.g.write_table32(s.table, {0, 0, 0});
            t.g.write32(s.table + 4 * index, 0x2F7700);
            t.g.write8(t.fx.a + FM_SUB, 1);
            t.g.write8(t.fx.a + FM_SUB2, 1);
            t.g.write8(t.fx.a + s.byte, index);
            EXPECT_EQ(t.g.call_cdecl(s.stub, {t.fx.a}), 0xA00u + index);
            EXPECT_EQ(fake.calls.size(), 1u);
        }
    }
}

} // namespace
