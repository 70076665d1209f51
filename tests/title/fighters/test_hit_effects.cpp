// Contact point, hit sparks and shared hit effects, hit animations, launch
// vectors and the air-combo test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/core/insn_helpers.h"
#include "tests/title/fighters/hit_test_support.h"
#include "title/core/entries/platform.h"
#include "title/fighters/lib/hit_effects.h"
#include "title/game/entries/common_effects.h"
#include "title/game/entries/stages.h"

namespace {

struct EffectScene {
    TitleGuest g;
    FighterFixture fx{g};
    ServiceFakes fakes{g};
    guest_addr a = fx.fighter(0), d = fx.fighter(1);

    EffectScene()
    {
        fakes.add({TITLE_SERVICE(effect_spawn_kind_limited, CDECL, 4), TITLE_SERVICE(effect_spawn_hidden_a, CDECL, 2),
                   TITLE_SERVICE(anim_fighter_set, CDECL, 3)});
        g.writef32(HIT_UNIT_X, 1.0f);
        g.writef32(CONTACT_UNIT_Y, -1.0f);
        g.writef32(HIT_UNIT_Y, 1.0f);
        g.writef32(CONTACT_MIDPOINT, 0.5f);
        fx.set_box(0, 3, {10, 5, 20, 4});
        fx.set_box(1, 7, {4, 3, 10, 6});
        g.write16(a + HF_ATTACK_BOX, 3);
        g.write16(d + HF_HURT_BOX, 7);
    }
    std::vector<float> contact(float ax, float dx)
    {
        fx.place(0, ax, 0.0f, 0);
        fx.place(1, dx, 0.0f, 1);
        g.writef32(d + HF_POS_Z, 7.0f);
        const guest_addr out = g.alloc(12);
        hit_call_regs(g, gfn::hit_contact_point, {.ecx = a, .edx = d, .ebx = out});
        return {guest_ldf32(out), guest_ldf32(out + 4), guest_ldf32(out + 8)};
    }
};

} // namespace

TEST(hit_effects, contact_point_between_the_facing_edges)
{
    EffectScene s;
    // Attacker box centre 10 (half-width 5), defender box centre 26 (3).
    EXPECT_EQ(s.contact(0.0f, 30.0f), (std::vector<float>{19.0f, -16.0f, 7.0f}));
    // Attacker on the right: its left edge and the defender's right edge.
    EXPECT_EQ(s.contact(50.0f, 30.0f), (std::vector<float>{42.0f, -16.0f, 7.0f}));
    // Equal centres use the first formula.
    EXPECT_EQ(s.contact(0.0f, 14.0f), (std::vector<float>{11.0f, -16.0f, 7.0f}));
}

TEST(hit_effects, spark_of_a_hit)
{
    static const struct {
        const char* what;
        uint8_t mode, spark, dir, side, flags18;
        bool spark_spawned, extra;
        uint32_t dir_passed;
    } cases[] = {
        {"spark", 0, 4, 3, 0, 0, true, false, 3},
        {"mirrored direction", 1, 4, 3, 1, 0, true, false, 29},
        {"extra effect", 0, 4, 0, 1, 0x40, true, true, 0},
        {"no spark, entry still linked", 0, 0x80, 3, 0, 0x40, false, false, 0},
        {"report mode 2: nothing", 2, 4, 3, 0, 0, false, false, 0},
    };
    for (const auto& c : cases) {
        EffectScene s;
        const guest_addr e = s.fx.attack(0, 9);
        s.g.write8(e + AE_SPARK, c.spark);
        s.g.write8(e + AE_SPARK_DIR, c.dir);
        s.g.write8(e + AE_FLAGS_18, c.flags18);
        s.g.write8(s.a + HO_REPORT_MODE, c.mode);
        s.g.write32(s.d + HF_HITTER, s.a);
        s.g.write8(s.d + HF_ATTACK_INDEX, 0x89);
        s.g.write8(s.d + HF_HIT_FACING_B, c.side);
        s.g.write16(s.d + HF_FACING_WORD, 0xFFFF);
        s.g.call_cdecl(gfn::fighter_fx_hit_apply, {s.d});
        EXPECT_EQ(guest_ld32(s.d + HF_ATTACK_ENTRY), c.mode <= 1 ? e : 0u) << c.what;
        ASSERT_EQ(s.fakes.count("effect_spawn_kind_limited"), c.spark_spawned ? 1u : 0u) << c.what;
        if (c.spark_spawned) {
            const FakeCall& call = s.fakes["effect_spawn_kind_limited"].call(0);
            EXPECT_EQ(call.args[1], 0xFFFFFFFFu) << c.what; // the facing word, sign-extended
            EXPECT_EQ(call.args[2], c.spark) << c.what;
            EXPECT_EQ(call.args[3], c.dir_passed) << c.what;
        }
        EXPECT_EQ(s.fakes.count("effect_spawn_hidden_a"), c.extra ? 1u : 0u) << c.what;
    }
}

TEST(hit_effects, shared_effect_by_kind_and_repeat_limit)
{
    EffectScene s;
    // The jump tables: kinds 1-6 set classes 2, 1, 4, 3, none, 2; each class
    // pushes the defender and calls its spawner.
    const guest_addr code = 0x5F100;
    static const uint8_t CLASS_OF_KIND[6] = {2, 1, 4, 3, 0, 2};
    for (uint32_t k = 0; k < 6; k++) {
        const guest_addr t = code + 8 * k;
        if (CLASS_OF_KIND[k])
            s.g.write_bytes(t, {0xB8, CLASS_OF_KIND[k], 0, 0, 0});
        else
            s.g.write_bytes(t, {0xC3});
        s.g.write32(HIT_EFFECT_KIND_JUMPS + 4 * k, t);
    }
    std::vector<FakeFunction*> spawners;
    for (uint32_t c = 0; c < 4; c++) {
        const guest_addr t = code + 0x40 + 8 * c, callee = HIT_TEST_HANDLER_A + 0x10 * c;
        s.g.write_bytes(t, {0x51, 0xE8});
        s.g.write32(t + 2, callee - (t + 6));
        s.g.write32(HIT_EFFECT_CLASS_JUMPS + 4 * c, t);
        FakeFunction& f = s.g.fake(callee, GUEST_CONV_CDECL, 1);
        f.body = [&s] { guest_lock_add8(s.d + HF_EFFECT_COUNT, 1); };
        spawners.push_back(&f);
    }
    static const struct {
        uint16_t word;
        uint8_t flags3;
        int spawner; // -1: none
        uint8_t count_after;
    } steps[] = {
        {0x0001, 0, 1, 1}, {0x0000, 6, 1, 2}, {0x0006, 0, 1, 3}, {0x0001, 0, 1, 4}, {0x0001, 0, -1, 4},
        {0x0002, 0, 0, 1}, {0x0005, 0, -1, 1}, {0x0007, 0, -1, 1}, {0x0000, 0, -1, 1},
    };
    for (const auto& st : steps) {
        std::vector<size_t> before;
        for (FakeFunction* f : spawners)
            before.push_back(f->calls.size());
        s.g.write16(s.a + HF_ATTACK_WORD, st.word);
        s.g.write8(s.d + HF_HIT_FLAGS_3, st.flags3);
        // The previous kind follows the current one between hits, as the
        // reaction code keeps it.
        s.g.write8(s.d + HF_EFFECT_PREVIOUS, guest_ld8(s.d + HF_EFFECT_KIND));
        hit_call_regs(s.g, gfn::hit_effect_by_kind, {.eax = s.a, .ecx = s.d});
        for (int c = 0; c < 4; c++)
            EXPECT_EQ(spawners[(size_t)c]->calls.size() - before[(size_t)c], c == st.spawner ? 1u : 0u)
                << st.word << " class " << c + 1;
        EXPECT_EQ(guest_ld8(s.d + HF_EFFECT_COUNT), st.count_after) << st.word;
    }
}

TEST(hit_effects, hit_animations)
{
    static const struct {
        uint8_t ground, flags3, level;
        uint32_t anim;
        uint8_t ground_after;
    } ground_cases[] = {
        {0, 0x00, 0, 3, 0}, {0, 0x00, 12, 5, 0}, {1, 0x00, 12, 8, 1}, {1, 0x00, 5, 7, 1}, {3, 0x10, 12, 0, 0},
        {0, 0x20, 0, 1, 0}, {0, 0x30, 0, 2, 0},  {0, 0xB0, 0, 5, 0},  {0, 0xC0, 12, 3, 0},
    };
    for (const auto& c : ground_cases) {
        EffectScene s;
        s.g.write8(s.d + HF_GROUND, c.ground);
        s.g.write8(s.d + HF_HIT_FLAGS_3, c.flags3);
        s.g.write8(s.d + HF_HIT_STUN, c.level);
        hit_call_regs(s.g, gfn::hit_anim_ground_set, {.ecx = s.d});
        EXPECT_EQ(s.fakes["anim_fighter_set"].call(0).args, (std::vector<uint32_t>{s.d, 13, c.anim}))
            << (int)c.ground << " " << (int)c.flags3 << " " << (int)c.level;
        EXPECT_EQ(guest_ld8(s.d + HF_GROUND), c.ground_after);
    }
    for (const auto& c : {std::pair<uint8_t, uint32_t>{0x10, 10}, {0x20, 11}, {0x30, 12}, {0x00, 12}}) {
        EffectScene s;
        s.g.write8(s.d + HF_HIT_FLAGS_3, c.first);
        hit_call_regs(s.g, gfn::hit_anim_air_set, {.esi = s.d});
        EXPECT_EQ(s.fakes["anim_fighter_set"].call(0).args, (std::vector<uint32_t>{s.d, 13, c.second}));
        EXPECT_EQ(guest_ld8(s.d + HF_GROUND), 2u);
        EXPECT_EQ(guest_ld16(s.d + HF_WORD_28), 10u);
    }
}

TEST(hit_effects, launch_vector_by_direction)
{
    static const struct {
        uint32_t direction, angle;
    } cases[] = {{8, 0}, {0, 8 * 2048}, {9, 31 * 2048}, {40, 0}};
    for (const auto& c : cases) {
        EffectScene s;
        std::vector<uint32_t> angles;
        FakeFunction& cosine = s.g.fake(gfn::gfx_angle_cos, GUEST_CONV_CDECL, 1);
        cosine.body = [&] { angles.push_back(guest_ld32(guest_cpu()->esp + 4)), guest_fpush(0.5); };
        FakeFunction& sine = s.g.fake(gfn::gfx_angle_sin, GUEST_CONV_CDECL, 1);
        sine.body = [&] { angles.push_back(guest_ld32(guest_cpu()->esp + 4)), guest_fpush(-0.25); };
        s.g.write16(LAUNCH_SPEEDS + 2 * 3, 20);
        s.g.writef32(LAUNCH_FACTOR_X, 2.0f);
        s.g.writef32(LAUNCH_FACTOR_Y, 4.0f);
        const guest_addr out = s.g.alloc(8);
        hit_call_regs(s.g, gfn::hit_launch_velocity, {.eax = 0x103, .edi = out}, {c.direction});
        EXPECT_EQ(angles, (std::vector<uint32_t>{c.angle, c.angle})) << c.direction;
        EXPECT_EQ(guest_ldf32(out), 20.0f);
        EXPECT_EQ(guest_ldf32(out + 4), -20.0f);
    }
}

TEST(hit_effects, air_combo_check)
{
    static const struct {
        uint8_t flags18, d_ground, able, a_ground, jump;
        int16_t counter;
        uint32_t eax;
    } cases[] = {
        {0x80, 2, 1, 2, 1, 2, 1}, {0x00, 2, 1, 2, 1, 2, 0}, {0x80, 0, 1, 2, 1, 2, 0}, {0x80, 2, 0, 2, 1, 2, 0},
        {0x80, 2, 1, 0, 1, 2, 0}, {0x80, 2, 1, 2, 0, 2, 0}, {0x80, 2, 1, 2, 1, 1, 0},
    };
    for (const auto& c : cases) {
        EffectScene s;
        const guest_addr e = s.fx.attack(0, 1);
        s.g.write8(e + AE_FLAGS_18, c.flags18);
        s.g.write32(s.d + HF_ATTACK_ENTRY, e);
        s.g.write32(s.d + HF_ATTACKER, s.a);
        s.g.write8(s.d + HF_GROUND, c.d_ground);
        s.g.write8(s.a + HF_AIR_COMBO_ABLE, c.able);
        s.g.write8(s.a + HF_GROUND, c.a_ground);
        s.g.write8(s.a + HF_JUMP_PHASE, c.jump);
        s.g.write16(s.a + HF_HIT_COUNTER, (uint16_t)c.counter);
        s.g.write8(s.a + HF_AIR_COMBO_HITS, 4);
        EXPECT_EQ(hit_call_regs(s.g, gfn::hit_air_combo_check, {.eax = s.d}), c.eax);
        EXPECT_EQ(guest_ld8(s.a + HF_AIR_COMBO_HITS), 4u + c.eax);
    }
}
