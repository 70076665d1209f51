// Fighter 4's companions: spawning, the frame and mode changes, the mode
// pick, show or cancel, the spark reset and the group stubs' guards.
#include <gtest/gtest.h>

#include "tests/kit/title/effect_kit.h"
#include "title/effects/fighter04_fxa.h"

namespace {

struct Fighter04Companion : ::testing::Test {
    EffectKit k;
    guest_addr owner = 0;
    FakeFunction* mode_handler[14] = {};
    std::vector<std::pair<int, guest_addr>> handled; // (mode, object)

    Fighter04Companion()
    {
        owner = k.owner();
        k.g.write8(owner + FX_CHARACTER, 3);
        k.g.write8(owner + FX_ACTIVE, 1);
        k.g.write8(owner + FX_FLAG, 1);
        k.g.write8(owner + FX_LAYER, 5);
        k.g.write_table32(F04FX2_STATES, {gfn::fighter04_fxa_2_init.addr, gfn::fighter04_fxa_2_mode_dispatch.addr});
        for (int m = 0; m < 14; m++) {
            mode_handler[m] = &k.code_fake(2);
            mode_handler[m]->body = [this, m] {
                handled.push_back({m, guest_arg32(0)});
                if (m != 0)
                    f04fx2_show_or_cancel(guest_arg32(0), guest_arg32(1));
            };
            k.g.write32(F04FX2_MODES + 4 * m, mode_handler[m]->addr);
        }
    }
};

TEST_F(Fighter04Companion, SpawnerMakesEightAtTheHeadAndSkipsFailures)
{
    for (uint32_t free : {100u, 3u}) {
        k.reset_pool();
        k.leave_free(free);
        k.g.call_cdecl(gfn::fighter04_fxa_spawn_5, {owner});
        const std::vector<guest_addr> objs = k.list(FX_LIST_RUNNING);
        const uint32_t made = free < 8 ? free : 8;
        ASSERT_EQ(objs.size(), made);
        for (uint32_t i = 0; i < made; i++) {
            const guest_addr o = objs[i];
            EXPECT_EQ(guest_ld8(o + FX_SELECT), made - 1 - i) << "head links: the last made runs first";
            EXPECT_EQ(guest_ld32(o + FX_ROUTINE), gfn::fighter04_fxa_2_dispatch.addr);
            EXPECT_EQ(guest_ld16(o + FX_ID), 0x302u);
            EXPECT_EQ(guest_ld8(o + FX_CHARACTER), 3u);
            EXPECT_EQ(guest_ld8(o + F04FX2_WANTED_MODE), 4u);
            EXPECT_EQ(guest_ld32(o + FX_OWNER), owner);
        }
    }
}

TEST_F(Fighter04Companion, ModesChangeAFrameLateAndNothingShowsInTheChangeFrame)
{
    k.leave_free(1);
    k.g.call_cdecl(gfn::fighter04_fxa_spawn_5, {owner});
    const guest_addr obj = k.list(FX_LIST_RUNNING).at(0);
    struct Step {
        const char* name;
        uint8_t owner_active;
        int set_wanted; // -1: leave
        int handled_mode; // -1: none ran
        uint8_t shown, mode;
    };
    const Step steps[] = {
        {"set-up adopts mode 4, shown by the look copy", 1, -1, -1, 1, 4},
        {"mode 4 runs and shows", 1, -1, 4, 1, 4},
        {"change to 9: nothing runs or shows", 1, 9, -1, 0, 9},
        {"mode 9 runs", 1, -1, 9, 1, 9},
        {"owner inactive: hidden, mode kept", 0, 2, -1, 0, 9},
        {"owner back: the change to 2", 1, -1, -1, 0, 2},
    };
    for (const Step& s : steps) {
        handled.clear();
        k.g.write8(owner + FX_ACTIVE, s.owner_active);
        if (s.set_wanted >= 0)
            k.g.write8(obj + F04FX2_WANTED_MODE, (uint8_t)s.set_wanted);
        k.g.write8(obj + FX_SUBSTATE, 3);
        k.g.write8(obj + FX_PHASE, 3);
        k.run_frame();
        if (s.handled_mode < 0)
            EXPECT_TRUE(handled.empty()) << s.name;
        else
            EXPECT_EQ(handled, (std::vector<std::pair<int, guest_addr>>{{s.handled_mode, obj}})) << s.name;
        EXPECT_EQ(guest_ld8(obj + FX_ACTIVE), s.shown) << s.name;
        EXPECT_EQ(guest_ld8(obj + F04FX2_MODE), s.mode) << s.name;
        EXPECT_EQ(guest_ld8(obj + FX_LAYER), 5u) << s.name;
    }
    EXPECT_EQ(guest_ld8(obj + FX_SUBSTATE), 0u) << "a change clears the sub-state bytes";
    EXPECT_EQ(guest_ld8(obj + FX_PHASE), 0u);
    EXPECT_EQ(k.anim->starts.at(0).sub, 8u);
}

TEST_F(Fighter04Companion, ModePickAndShowOrCancel)
{
    k.g.call_cdecl(gfn::fighter04_fxa_spawn_5, {owner});
    const guest_addr obj = k.list(FX_LIST_RUNNING).at(0);
    k.g.write_bytes(F04FX2_STATE_MODES, {6, 0xFF, 2});
    struct Pick {
        uint8_t action, state, request, mode;
    };
    const Pick picks[] = {{0, 0, 9, 6}, {0, 1, 9, 9}, {0, 1, 0, 0}, {0, 2, 9, 2}, {1, 0, 9, 0}};
    for (const Pick& p : picks) {
        k.g.write8(owner + FX_SUBSTATE, p.action);
        k.g.write8(owner + F04_OWNER_STATE, p.state);
        k.g.write8(owner + FXO_MODE_REQUEST, p.request);
        k.g.write8(obj + F04FX2_WANTED_MODE, 0x55);
        k.g.call_cdecl(gfn::fighter04_fxa_2_mode_pick, {obj, owner});
        EXPECT_EQ(guest_ld8(obj + F04FX2_WANTED_MODE), p.mode) << (int)p.state << "/" << (int)p.request;
    }
    struct Show {
        uint8_t present, active;
        bool shown;
    };
    for (const Show s : {Show{1, 1, true}, Show{0, 1, false}, Show{1, 0, false}}) {
        k.g.write8(owner + FX_FLAG, s.present);
        k.g.write8(owner + FX_ACTIVE, s.active);
        k.g.write8(owner + FXO_MODE_REQUEST, 7);
        k.g.write8(obj + F04FX2_WANTED_MODE, 7);
        k.g.write8(obj + FX_ACTIVE, 0);
        guest_cpu()->eax = owner;
        guest_cpu()->ecx = obj;
        k.g.call(gfn::fighter04_fxa_2_show_or_cancel, GUEST_CONV_REGISTER, {});
        EXPECT_EQ(guest_ld8(obj + FX_ACTIVE), s.shown ? 1u : 0u);
        EXPECT_EQ(guest_ld8(obj + F04FX2_WANTED_MODE), s.shown ? 7u : 0u);
        EXPECT_EQ(guest_ld8(owner + FXO_MODE_REQUEST), s.shown ? 7u : 0u);
    }
}

TEST_F(Fighter04Companion, SparkResetDrawsInItsOrder)
{
    k.g.call_cdecl(gfn::fighter04_fxa_spawn_5, {owner});
    const guest_addr obj = k.list(FX_LIST_RUNNING).at(0);
    k.g.writef32(F04FX2_SCALE_X, 1.0f / 256.0f);
    k.g.writef32(F04FX2_SCALE_Y, 0.5f);
    k.g.writef32(F04FX2_SPARK_DROP, 4.0f);
    k.g.writef32(owner + FX_Y, 30.0f);
    k.g.write_bytes(F04FX2_RISE_SPEEDS, {1, 0, 2, 0, 3, 0, 0xFC, 0xFF});
    for (uint32_t i = 0; i < 16; i++) {
        k.g.write16(F04FX2_LIVES_A + 2 * i, (uint16_t)(100 + i));
        k.g.write16(F04FX2_LIVES_B + 2 * i, (uint16_t)(200 + i));
    }
    k.fakes.add(TITLE_SERVICE(rng_rand_int, CDECL, 0));
    struct Case {
        GuestEntry reset;
        std::vector<uint32_t> draws; // anim, x, priority, rise, life, delay
        uint8_t sub;
        float vx;
        int8_t priority;
        float vy;
        uint16_t life, delay;
    };
    const Case cases[] = {
        {gfn::fighter04_fxa_2_spark_reset_a, {6, 0x0000, 1, 3, 17, 8}, 6, -32.0f, 2, -2.0f, 101, 7},
        {gfn::fighter04_fxa_2_spark_reset_b, {1, 0xFFFF, 2, 1, 15, 7}, 5, 31.0f, -2, 1.0f, 215, 14},
    };
    for (const Case& c : cases) {
        k.fakes.script("rng_rand_int", c.draws);
        k.g.write8(obj + FX_ACTIVE, 1);
        guest_cpu()->eax = obj;
        k.g.call(c.reset, GUEST_CONV_CDECL, {owner});
        EXPECT_EQ(guest_ld8(obj + FX_ACTIVE), 0u);
        EXPECT_EQ(k.anim->starts.back().sub, c.sub);
        EXPECT_EQ(guest_ldf32(obj + FX_VEL_X), c.vx);
        EXPECT_EQ((int8_t)guest_ld8(obj + FX_PRIORITY), c.priority);
        EXPECT_EQ(guest_ldf32(obj + FX_VEL_Y), c.vy);
        EXPECT_EQ(guest_ldf32(obj + FX_Y), 26.0f);
        EXPECT_EQ(guest_ld16(obj + FX_TIMER2), c.life);
        EXPECT_EQ(guest_ld16(obj + FX_TIMER), c.delay);
    }
}

TEST_F(Fighter04Companion, GroupStubGuards)
{
    k.g.call_cdecl(gfn::fighter04_fxa_spawn_5, {owner});
    const std::vector<guest_addr> objs = k.list(FX_LIST_RUNNING);
    const guest_addr obj0 = objs.back(), obj1 = objs[objs.size() - 2];
    std::vector<guest_addr> ran;
    auto table_of = [&](guest_addr table) {
        FakeFunction& f = k.code_fake(2);
        f.body = [&ran, table] { ran.push_back(table); };
        k.g.write_table32(table, {f.addr, f.addr, f.addr});
    };
    for (guest_addr t : {F04FX2_VOLLEY_TABLE, F04FX2_PAIR_TABLE, F04FX2_MIRROR_A_TABLE, F04FX2_MIRROR_B_TABLE,
                         F04FX2_CHARGE_LEAD_TABLE, F04FX2_CHARGE_TABLE, F04FX2_SPARKS_A_TABLE})
        table_of(t);
    struct Case {
        const char* name;
        GuestEntry stub;
        guest_addr obj;
        uint8_t state, request;
        bool cancelled;
        guest_addr table; // 0: no jump
    };
    const Case cases[] = {
        {"volley in state 22", gfn::fighter04_fxa_2_volley_dispatch, obj0, 22, 5, false, F04FX2_VOLLEY_TABLE},
        {"volley elsewhere", gfn::fighter04_fxa_2_volley_dispatch, obj0, 21, 0, true, F04FX2_VOLLEY_TABLE},
        {"pair elsewhere", gfn::fighter04_fxa_2_pair_dispatch, obj0, 3, 0, true, F04FX2_PAIR_TABLE},
        {"mirror, other request in 21", gfn::fighter04_fxa_2_mirror_a_dispatch, obj0, 21, 5, true, F04FX2_MIRROR_A_TABLE},
        {"mirror, own request in 21", gfn::fighter04_fxa_2_mirror_b_dispatch, obj0, 21, 9, false, F04FX2_MIRROR_B_TABLE},
        {"mirror, other request in 22", gfn::fighter04_fxa_2_mirror_a_dispatch, obj0, 22, 5, false, F04FX2_MIRROR_A_TABLE},
        {"charge leader", gfn::fighter04_fxa_2_charge_dispatch, obj0, 29, 9, false, F04FX2_CHARGE_LEAD_TABLE},
        {"charge follower", gfn::fighter04_fxa_2_charge_dispatch, obj1, 29, 0, false, F04FX2_CHARGE_TABLE},
        {"charge, other request in 29", gfn::fighter04_fxa_2_charge_dispatch, obj1, 29, 5, true, 0},
        {"sparks: no guard", gfn::fighter04_fxa_2_sparks_a_dispatch, obj0, 21, 5, false, F04FX2_SPARKS_A_TABLE},
    };
    for (const Case& c : cases) {
        ran.clear();
        k.g.write8(owner + F04_OWNER_STATE, c.state);
        k.g.write8(owner + FXO_MODE_REQUEST, c.request);
        k.g.write8(c.obj + F04FX2_WANTED_MODE, 9);
        k.g.write8(c.obj + FX_SUBSTATE, 1);
        k.g.call_cdecl(c.stub, {c.obj, owner});
        EXPECT_EQ(guest_ld8(c.obj + F04FX2_WANTED_MODE), c.cancelled ? 0u : 9u) << c.name;
        if (c.cancelled)
            EXPECT_EQ(guest_ld8(owner + FXO_MODE_REQUEST), 0u) << c.name;
        EXPECT_EQ(ran, c.table ? std::vector<guest_addr>{c.table} : std::vector<guest_addr>{}) << c.name;
    }
}

} // namespace
