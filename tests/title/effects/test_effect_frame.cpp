// The shared effect operations, each shape once in depth, through the effect
// kit's pool and list runner.
#include <cmath>

#include <gtest/gtest.h>

#include "tests/kit/title/effect_kit.h"
#include "title/effects/effect_frame.h"

namespace {

constexpr guest_addr TABLE = 0x2F0F00; // a state table in the title's data

struct EffectFrame : ::testing::Test {
    EffectKit k;
    // A spawn of a test type whose routine is a recording fake.
    guest_addr spawn(uint8_t list, guest_addr routine, uint16_t id = 0x0301)
    {
        FxSpawn s;
        s.owner = k.owner();
        s.list = list;
        s.routine = routine;
        s.id = id;
        s.variant = 2;
        s.select = 5;
        guest_addr obj = 0;
        k.g.run_host([&] { obj = fx_spawn(s); });
        return obj;
    }
};

TEST_F(EffectFrame, SpawnWritesTheFieldsOrNothingWhenThePoolRefuses)
{
    FakeFunction& routine = k.code_fake(1);
    const uint32_t before = k.free_count();
    const guest_addr obj = spawn(3, routine.addr);
    ASSERT_NE(obj, 0u);
    EXPECT_EQ(k.free_count(), before - 1);
    EXPECT_EQ(guest_ld32(obj + FX_ROUTINE), routine.addr);
    EXPECT_EQ(guest_ld32(obj + FX_OWNER), k.owner());
    EXPECT_EQ(guest_ld16(obj + FX_ID), 0x0301u);
    EXPECT_EQ(guest_ld8(obj + FX_VARIANT), 2u);
    EXPECT_EQ(guest_ld8(obj + FX_SELECT), 5u);
    EXPECT_EQ(guest_ld8(obj + FX_STATE), 0u);
    EXPECT_EQ(guest_ld8(obj + FX_ACTIVE), 0u) << "set-up runs in the first frame, not at spawn";
    EXPECT_EQ(k.list(3), std::vector<guest_addr>{obj});

    k.leave_free(0);
    EXPECT_EQ(spawn(3, routine.addr), 0u);
    EXPECT_EQ(k.list(3), std::vector<guest_addr>{obj});
    EXPECT_TRUE(k.pool.check());
}

TEST_F(EffectFrame, LookCopyTakesTheDisplayAndTheOwnerBytes)
{
    const guest_addr o = k.owner();
    k.fill_display(o, 0x1000);
    k.g.write8(o + FX_SIDE, 1);
    k.g.write8(o + FX_CHARACTER, 3);
    k.g.write32(o + FX_SCALE_X, 0x11);
    k.g.write32(o + FX_SCALE_Y, 0x22);
    k.g.write32(o + FX_SCALE_Z, 0x33);
    k.g.write8(o + FX_STRENGTH, 2);
    k.g.write8(o + FX_VOICE, 7);
    k.g.write8(o + FX_PALETTE, 9);
    k.g.write8(o + FX_LAYER, 6);
    for (bool with_layer : {false, true}) {
        const guest_addr obj = spawn(3, k.code_fake(1).addr);
        k.g.run_host([&] { with_layer ? fx_look_copy_layer(obj, o) : fx_look_copy(obj, o); });
        for (uint32_t i = 0; i < FX_DISPLAY_DWORDS; i++) {
            const guest_addr a = FX_DISPLAY + 4 * i;
            if (a == (FX_ACTIVE & ~3u))
                continue;
            EXPECT_EQ(guest_ld32(obj + a), 0x1000 + i) << i;
        }
        EXPECT_EQ(guest_ld8(obj + FX_ACTIVE), 1u);
        EXPECT_EQ(guest_ld8(obj + FX_SIDE), 1u);
        EXPECT_EQ(guest_ld8(obj + FX_CHARACTER), 3u);
        EXPECT_EQ(guest_ld32(obj + FX_SCALE_Z), 0x33u);
        EXPECT_EQ(guest_ld8(obj + FX_STRENGTH), 2u);
        EXPECT_EQ(guest_ld8(obj + FX_VOICE), 7u);
        EXPECT_EQ(guest_ld8(obj + FX_PALETTE), 9u);
        EXPECT_EQ(guest_ld8(obj + FX_LAYER), with_layer ? 6u : 0u);
    }
}

TEST_F(EffectFrame, CopyParentDisplaySetsMarginsAndLayerAndKeepsTheRegisters)
{
    const guest_addr o = k.owner();
    k.fill_display(o, 0x2000);
    k.g.write8(o + FX_LAYER, 4);
    const guest_addr obj = spawn(1, k.code_fake(1).addr);
    guest_cpu()->eax = obj;
    k.g.call(gfn::effect_copy_parent_display, GUEST_CONV_REGISTER, {});
    EXPECT_EQ(guest_cpu()->eax, obj);
    EXPECT_EQ(guest_ld32(obj + FX_DISPLAY), 0x2000u);
    EXPECT_EQ(guest_ld8(obj + FX_ACTIVE), 1u);
    EXPECT_EQ(guest_ld32(obj + FX_EXTENT_V), 0x24242020u); // 32, 32, 36, 36
    EXPECT_EQ(guest_ld8(obj + FX_LAYER), 11u);
}

TEST_F(EffectFrame, DispatchFormsPassTheirArguments)
{
    std::vector<std::vector<uint32_t>> seen;
    std::vector<FakeFunction*> h;
    for (int i = 0; i < 3; i++) {
        FakeFunction& f = k.code_fake(0);
        f.body = [&seen, i] {
            seen.push_back({(uint32_t)i, guest_arg32(0), guest_arg32(1), guest_arg32(2)});
            guest_cpu()->eax = 0x50 + i;
        };
        h.push_back(&f);
    }
    k.g.write_table32(TABLE, {h[0]->addr, h[1]->addr, h[2]->addr});
    const guest_addr obj = spawn(3, 0);
    const guest_addr owner = k.owner();
    struct Case {
        const char* form;
        uint8_t state, group_index;
        bool qualifies;
        std::function<uint32_t()> run;
        bool runs;
        uint32_t handler, arg1, arg2;
        uint8_t state_after, active_after;
    };
    const Case cases[] = {
        {"jump", 1, 0, true, [&] { return fx_dispatch_jump(obj, TABLE); }, true, 1, 0, 0, 1, 1},
        {"call", 2, 0, true, [&] { return fx_dispatch_call(obj, TABLE); }, true, 2, owner, 0, 2, 1},
        {"call3", 0, 0, true, [&] { return fx_dispatch_call3(obj, TABLE); }, true, 0, obj + FX_SAVED_WORD, owner, 0, 1},
        {"group leader", 1, 0, true, [&] { return fx_dispatch_group(obj, TABLE); }, true, 1, owner, 0, 1, 1},
        {"group follower", 1, 3, true, [&] { return fx_dispatch_group(obj, TABLE); }, false, 0, 0, 0, 1, 1},
        {"guarded, kept", 1, 0, true, [&] { return fx_dispatch_guarded(obj, TABLE, true); }, true, 1, owner, 0, 1, 1},
        {"guarded, ended", 1, 0, false, [&] { return fx_dispatch_guarded(obj, TABLE, false); }, true, 2, owner, 0, 2, 0},
    };
    for (const Case& c : cases) {
        seen.clear();
        k.g.write8(obj + FX_STATE, c.state);
        k.g.write8(obj + FX_GROUP_INDEX, c.group_index);
        k.g.write8(obj + FX_ACTIVE, 1);
        uint32_t eax = 0;
        k.g.run_host([&] { eax = c.run(); });
        if (!c.runs) {
            EXPECT_TRUE(seen.empty()) << c.form;
            continue;
        }
        ASSERT_EQ(seen.size(), 1u) << c.form;
        EXPECT_EQ(seen[0][0], c.handler) << c.form;
        EXPECT_EQ(seen[0][1], obj) << c.form;
        if (c.arg1 != 0)
            EXPECT_EQ(seen[0][2], c.arg1) << c.form;
        if (c.arg2 != 0)
            EXPECT_EQ(seen[0][3], c.arg2) << c.form;
        EXPECT_EQ(eax, 0x50 + c.handler) << c.form;
        EXPECT_EQ(guest_ld8(obj + FX_STATE), c.state_after) << c.form;
        EXPECT_EQ(guest_ld8(obj + FX_ACTIVE), c.active_after) << c.form;
    }
}

TEST_F(EffectFrame, StepAndEndFreesOrHidesAtTheAnimationsEnd)
{
    k.set_anim({{1, 2, 0}, {2, 2, 0}, {3, 2, 0x80}, {4, 2, 0}});
    for (FxEnd how : {FxEnd::Free, FxEnd::Hide}) {
        FakeFunction& routine = k.code_fake(1);
        routine.body = [how] {
            const guest_addr obj = guest_arg32(0);
            guest_st8(obj + FX_ACTIVE, 1);
            fx_step_and_end(obj, true, 3, how);
        };
        const guest_addr obj = spawn(4, routine.addr);
        k.g.run_host([&] { fx_anim_start(obj, true, FX_ANIM_FIGHTER, 0); });
        int frames = 0;
        while (guest_ld8(obj + FX_STATE) == 0 && frames < 10) {
            k.run_frame();
            frames++;
        }
        EXPECT_EQ(frames, 2);
        EXPECT_EQ(guest_ld8(obj + FX_STATE), 3u);
        EXPECT_EQ(guest_ld8(obj + FX_ACTIVE), 0u);
        EXPECT_EQ(k.is_free(obj), how == FxEnd::Free);
    }
    EXPECT_TRUE(k.pool.check());
}

// A routine that moves and animates its object once a frame.
void moving_routine()
{
    const guest_addr obj = guest_arg32(0);
    fx_motion_step(obj);
    fx_anim_step(obj, false);
}

TEST_F(EffectFrame, ListRunnerHonoursFreezeAndSuppression)
{
    k.set_anim({{1, 1, 0}, {2, 1, 0}, {3, 1, 0}, {4, 1, 0}, {5, 1, 0}});
    FakeFunction& routine = k.code_fake(1);
    routine.body = moving_routine;
    guest_addr objs[5] = {};
    const uint8_t lists[5] = {3, 4, 1, 2, 5};
    for (int i = 0; i < 5; i++) {
        objs[i] = spawn(lists[i], routine.addr);
        k.g.writef32(objs[i] + FX_VEL_X, 1.0f);
        k.g.run_host([&] { fx_anim_start(objs[i], false, FX_ANIM_SIMPLE, 0); });
    }
    struct Case {
        const char* name;
        bool freeze, suppressed;
        bool moves[5];
    };
    const Case cases[] = {
        {"running", false, false, {true, true, true, true, false}},
        {"frozen", true, false, {false, true, false, true, false}},
        {"suppressed", false, true, {false, false, false, false, false}},
        {"frozen and suppressed", true, true, {false, false, false, false, false}},
    };
    for (const Case& c : cases) {
        float x[5];
        uint32_t cell[5];
        for (int i = 0; i < 5; i++) {
            x[i] = guest_ldf32(objs[i] + FX_X);
            cell[i] = guest_ld32(objs[i] + DS_CELL);
        }
        k.set_freeze(c.freeze);
        k.set_suppressed(c.suppressed);
        k.run_frame();
        for (int i = 0; i < 5; i++) {
            EXPECT_EQ(guest_ldf32(objs[i] + FX_X) != x[i], c.moves[i]) << c.name << " list " << (int)lists[i];
            EXPECT_EQ(guest_ld32(objs[i] + DS_CELL) != cell[i], c.moves[i]) << c.name << " list " << (int)lists[i];
        }
    }
}

TEST_F(EffectFrame, AnObjectThatFreesItselfLetsTheWalkGoOn)
{
    std::vector<guest_addr> ran;
    FakeFunction& routine = k.code_fake(1);
    guest_addr freer = 0;
    routine.body = [&] {
        const guest_addr obj = guest_arg32(0);
        ran.push_back(obj);
        if (obj == freer)
            fx_end(obj, 1, FxEnd::Free);
    };
    const guest_addr a = spawn(3, routine.addr);
    freer = spawn(3, routine.addr);
    const guest_addr c = spawn(3, routine.addr);
    k.run_frame();
    EXPECT_EQ(ran, (std::vector<guest_addr>{a, freer, c}));
    EXPECT_EQ(k.list(3), (std::vector<guest_addr>{a, c}));
    EXPECT_TRUE(k.pool.check());
}

TEST_F(EffectFrame, CameraBoundsCountAsInside)
{
    k.g.writef32(FX_CAMERA_LEFT, -100.0f);
    k.g.writef32(FX_CAMERA_RIGHT, 200.0f);
    struct Case {
        float x;
        bool inside;
    };
    const Case cases[] = {{-100.0f, true}, {200.0f, true}, {0.0f, true}, {std::nextafter(-100.0f, -200.0f), false},
                          {std::nextafter(200.0f, 300.0f), false}, {-1e9f, false}, {1e9f, false}};
    for (const Case& c : cases)
        EXPECT_EQ(fx_inside_camera_x(c.x), c.inside) << c.x;
}

TEST_F(EffectFrame, GroupSpawnNeedsMoreFreeRecordsThanItAsksFor)
{
    FakeFunction& routine = k.code_fake(1);
    FxSpawn s;
    s.owner = k.owner();
    s.list = 3;
    s.routine = routine.addr;
    s.id = 0x0C02;
    struct Case {
        uint32_t free, count;
        bool made;
    };
    const Case cases[] = {{4, 4, false}, {3, 4, false}, {5, 4, true}, {1, 0, false}};
    for (const Case& c : cases) {
        k.reset_pool();
        k.leave_free(c.free);
        const uint32_t before = k.free_count();
        guest_addr leader = 0;
        k.g.run_host([&] { leader = fx_group_spawn(s, c.count); });
        const std::vector<guest_addr> members = k.list(3);
        if (!c.made) {
            EXPECT_EQ(leader, 0u) << c.free << "/" << c.count;
            EXPECT_TRUE(members.empty());
            EXPECT_EQ(k.free_count(), before);
            continue;
        }
        ASSERT_EQ(members.size(), c.count);
        EXPECT_EQ(leader, members[0]);
        for (uint32_t i = 0; i < c.count; i++) {
            EXPECT_EQ(guest_ld8(members[i] + FX_GROUP_INDEX), i);
            EXPECT_EQ(guest_ld16(members[i] + FX_TIMER2), c.count);
            EXPECT_EQ(guest_ld16(members[i] + FX_ID), 0x0C02u);
        }
    }
}

TEST_F(EffectFrame, AGroupFreedByItsLeaderLetsThePassContinueBehindIt)
{
    std::vector<guest_addr> ran;
    FakeFunction& leader_routine = k.code_fake(1);
    FakeFunction& other = k.code_fake(1);
    other.body = [&] { ran.push_back(guest_arg32(0)); };
    leader_routine.body = [&] {
        const guest_addr obj = guest_arg32(0);
        ran.push_back(obj);
        if (guest_ld8(obj + FX_GROUP_INDEX) == 0)
            fx_group_free(obj);
    };
    const guest_addr before = spawn(3, other.addr);
    FxSpawn s;
    s.owner = k.owner();
    s.list = 3;
    s.routine = leader_routine.addr;
    guest_addr leader = 0;
    k.g.run_host([&] { leader = fx_group_spawn(s, 3); });
    ASSERT_NE(leader, 0u);
    const std::vector<guest_addr> l3 = k.list(3);
    const std::vector<guest_addr> group(l3.begin() + 2, l3.end()); // the followers
    const guest_addr after = spawn(3, other.addr);
    const uint32_t free_before = k.free_count();
    k.run_frame();
    EXPECT_EQ(k.list(3), (std::vector<guest_addr>{before, after}));
    EXPECT_EQ(k.free_count(), free_before + 3);
    ASSERT_GE(ran.size(), 3u);
    EXPECT_EQ(ran.front(), before);
    EXPECT_EQ(ran[1], leader);
    EXPECT_EQ(ran.back(), after) << "the pass reaches the object behind the group";
    for (guest_addr m : group)
        EXPECT_EQ(guest_ld8(m + FX_ACTIVE), 0u);
    EXPECT_TRUE(k.pool.check());
}

TEST_F(EffectFrame, BlinkFollowsTheFrameCounter)
{
    const guest_addr obj = spawn(3, k.code_fake(1).addr);
    for (uint32_t f : {0u, 1u, 2u, 0xFFFFFFFFu}) {
        k.set_frame_counter(f);
        k.g.run_host([&] { fx_blink(obj); });
        EXPECT_EQ(guest_ld8(obj + FX_ACTIVE), f & 1u) << f;
    }
}

TEST_F(EffectFrame, SuppressionBitNumberWrapsAtSixteen)
{
    struct Case {
        uint8_t phase;
        uint16_t mask;
        bool suppressed;
    };
    const Case cases[] = {{0, 1, true}, {0, 2, false}, {15, 0x8000, true}, {17, 2, true}, {17, 1, false}};
    for (const Case& c : cases) {
        k.g.write8(FX_FRAME_PHASE, c.phase);
        k.g.write16(FX_SKIP_MASK, c.mask);
        EXPECT_EQ(fx_frame_suppressed(), c.suppressed) << (int)c.phase;
    }
}

TEST_F(EffectFrame, AttackSetupPlacesLaunchesAndArms)
{
    const guest_addr entry = 0x2F1000;
    // x velocity 6, y velocity -2, x offset 40, y offset 12, sub 3, attack 9
    k.g.write_bytes(entry, {6, 0, 0xFE, 0xFF, 40, 0, 12, 0, 3, 9});
    struct Case {
        uint16_t facing;
        float x, vx;
    };
    const Case cases[] = {{0, 140.0f, 6.0f}, {1, 60.0f, -6.0f}, {0x100, 60.0f, -6.0f}};
    const guest_addr parent = k.owner(1);
    for (const Case& c : cases) {
        const guest_addr obj = spawn(1, k.code_fake(1).addr);
        k.g.write8(obj + FX_SIDE, 1);
        k.g.write8(obj + FX_HIT, 0x80);
        k.g.write32(obj + FX_HIT_BOOK, 7);
        k.set_pos(parent, 100.0f, 50.0f, 9.0f);
        k.g.write16(parent + FX_FACING, c.facing);
        const uint16_t counter = guest_ld16(k.mr + FX_MR_SIDE_COUNTER + 2);
        const size_t starts = k.anim->starts.size();
        guest_cpu()->eax = obj;
        guest_cpu()->edx = parent;
        guest_cpu()->ecx = entry;
        k.g.call(gfn::effect_attack_setup, GUEST_CONV_REGISTER, {});
        EXPECT_EQ(guest_cpu()->ecx, entry);
        EXPECT_EQ(guest_ldf32(obj + FX_X), c.x) << c.facing;
        EXPECT_EQ(guest_ldf32(obj + FX_Y), 62.0f);
        EXPECT_EQ(guest_ldf32(obj + FX_Z), 0.0f) << "z is left alone";
        EXPECT_EQ(guest_ldf32(obj + FX_VEL_X), c.vx);
        EXPECT_EQ(guest_ldf32(obj + FX_VEL_Y), -2.0f);
        EXPECT_EQ(guest_ld16(obj + FX_ATTACKER_CLASS), 0x4242u);
        EXPECT_EQ(guest_ld8(obj + FX_HIT), 0u);
        EXPECT_EQ(guest_ld32(obj + FX_HIT_BOOK), 0u);
        EXPECT_EQ(guest_ld8(obj + FX_ATTACK), 9u);
        EXPECT_EQ(guest_ld16(k.mr + FX_MR_SIDE_COUNTER + 2), counter + 1);
        ASSERT_EQ(k.anim->starts.size(), starts + 1);
        EXPECT_EQ(k.anim->starts.back().anim, FX_ANIM_ATTACK);
        EXPECT_EQ(k.anim->starts.back().sub, 3u);
    }
}

TEST_F(EffectFrame, HitResultsAreReadAtTheNextUpdate)
{
    // A multi-hit attack: registers every frame while armed; a connection
    // holds it for the re-arm countdown, then it attacks again.
    std::vector<int> hit_frames;
    FakeFunction& routine = k.code_fake(1);
    routine.body = [&] {
        const guest_addr obj = guest_arg32(0);
        if (guest_ld8(obj + FX_HIT) != 0) {
            hit_frames.push_back(k.frame());
            fx_rearm_tick(obj);
            return;
        }
        fx_register_hit(obj);
    };
    const guest_addr obj = spawn(1, routine.addr);
    const guest_addr victim = spawn(1, k.code_fake(1).addr);
    k.run_frame();
    k.inject({obj, 0x80, 0, 3, victim});
    k.run_frame(); // registered; the hit arrives after this frame
    for (int i = 0; i < 4; i++)
        k.run_frame();
    EXPECT_EQ(hit_frames, (std::vector<int>{2, 3, 4}));
    std::vector<int> reg_frames;
    for (const FxRegistration& r : k.registrations)
        if (r.object == obj)
            reg_frames.push_back(r.frame);
    EXPECT_EQ(reg_frames, (std::vector<int>{0, 1, 5}));
    FxHitResult r{};
    k.inject({obj, 0x80, 1, 0, victim});
    k.run_frame();
    r = fx_hit_result(obj);
    EXPECT_TRUE(r.hit);
    EXPECT_TRUE(r.struck);
    EXPECT_TRUE(r.hit_effect) << "an object of list 1 is no fighter";
    k.g.write32(obj + FX_HIT_TARGET, k.owner(1));
    EXPECT_FALSE(fx_hit_result(obj).hit_effect);
}

TEST_F(EffectFrame, ParentTests)
{
    const guest_addr obj = spawn(1, k.code_fake(1).addr);
    k.set_anim_word(k.owner(), 0x1503);
    k.g.write16(obj + FX_TIMER, 0x1503);
    EXPECT_FALSE(fx_owner_word_changed(obj, FX_TIMER));
    k.set_anim_word(k.owner(), 0x1504);
    EXPECT_TRUE(fx_owner_word_changed(obj, FX_TIMER));
    k.g.write8(k.owner() + FXO_PROJECTILE_ACTIVE, 1);
    k.g.run_host([&] { fx_release_projectile(obj); });
    EXPECT_EQ(guest_ld8(k.owner() + FXO_PROJECTILE_ACTIVE), 0u);
}

} // namespace
