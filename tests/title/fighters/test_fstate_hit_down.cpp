#include <gtest/gtest.h>

#include "tests/title/fighters/fighter_lib_kit.h"
#include "title/core/anim.h"
#include "title/fighters/states/fstate_hit_down.h"
#include "title/fighters/states/fstate_hit_steps.h"
#include "title/game/entries/common_effects.h"
#include "title/game/entries/fighter_behaviour.h"
#include "title/game/entries/fighter_library.h"
#include "title/sound/entries/sound.h"

namespace {

struct DownFixture : FighterLibFixture {
    DownFixture()
    {
        fakes.add({TITLE_SERVICE(hit_pushback_step, CDECL, 1), TITLE_SERVICE(anim_fighter_step, CDECL, 1),
                   TITLE_SERVICE(fighter_reached_floor, CDECL, 1), TITLE_SERVICE(sound_play_hit48, CDECL, 1),
                   TITLE_SERVICE(sound_play_hit44, CDECL, 1), TITLE_SERVICE(effect_spawn_set_a, CDECL, 2),
                   TITLE_SERVICE(anim_fighter_set, CDECL, 3), TITLE_SERVICE(fighter_set_state_enter, CDECL, 2),
                   TITLE_SERVICE(ai_random_pick, CDECL, 3), TITLE_SERVICE(fighter_push_apart, CDECL, 1),
                   TITLE_SERVICE(fighter_update_hit_counter, CDECL, 1),
                   TITLE_SERVICE(fighter_face_opponent, CDECL, 1)});
        f = rec(0);
        g.write16(f + FR_HEALTH, 100);
        g.write32(f + FR_LAST_ATTACKER, rec(1));
    }
    std::vector<uint32_t> args_of(const char* name, size_t i)
    {
        std::vector<uint32_t> v;
        for (size_t k = 0; k < fakes[name].count(); k++)
            v.push_back(fakes[name].call(k).args.at(i));
        return v;
    }
    guest_addr f = 0;
};

using U = std::vector<uint32_t>;

} // namespace

TEST(fstate_down, falls_and_landings)
{
    static const struct {
        const char* what;
        GuestEntry entry;
        float vy, ay;
        uint8_t floor, anim_done;
        int16_t timer;
        U variants, states;
        uint8_t phase, ground;
        size_t dust;
    } cases[] = {
        {"fall then lie: lands", gfn::fighter_state_fall_then_lie, -3, -1, 1, 0, 0, {}, {}, 0, 3, 1},
        {"fall then lie: in the air", gfn::fighter_state_fall_then_lie, -3, -1, 0, 0, 0, {}, {}, 0, 0, 0},
        {"fall then lie: lying ends", gfn::fighter_state_fall_then_lie, 0, 0, 1, 0x80, 0, {}, {23}, 0, 0, 0},
        {"arc: falling pose once", gfn::fighter_state_knockdown_arc, -1, 0, 0, 0, 0, {29}, {}, 0, 0, 0},
        {"arc: pose already", gfn::fighter_state_knockdown_arc, -1, 0, 0, 0, 1, {}, {}, 0, 0, 0},
        {"arc: lands", gfn::fighter_state_knockdown_arc, -1, 0, 1, 0, 1, {26}, {}, 1, 3, 1},
        {"arc: rising skips the floor", gfn::fighter_state_knockdown_arc, 2, 0, 1, 0, 1, {}, {}, 0, 0, 0},
        {"drop: pose while rising", gfn::fighter_state_knockdown_drop, 2, 0, 0, 0, 0, {29}, {}, 0, 0, 0},
        {"drop: lands whatever vy", gfn::fighter_state_knockdown_drop, 2, 0, 1, 0, 1, {26}, {}, 1, 3, 1},
        {"blow-away: timer ends", gfn::fighter_state_blowaway_fall, 2, 0, 0, 0, 1, {34}, {}, 0, 0, 0},
        {"blow-away: rebounds", gfn::fighter_state_blowaway_fall, -2, 0, 1, 0, 0, {13}, {}, 1, 3, 1},
    };
    for (const auto& c : cases) {
        DownFixture t;
        t.g.writef32(t.f + FR_VEL_Y, c.vy);
        t.g.writef32(t.f + FR_ACC_Y, c.ay);
        t.g.write16(t.f + FS_TIMER_A, (uint16_t)c.timer);
        t.fakes.script("fighter_reached_floor", {c.floor});
        t.fakes.script("anim_fighter_step", {c.anim_done});
        t.g.call_cdecl(c.entry, {t.f});
        EXPECT_EQ(t.args_of("anim_fighter_set", 2), c.variants) << c.what;
        EXPECT_EQ(t.args_of("fighter_set_state_enter", 1), c.states) << c.what;
        EXPECT_EQ(guest_ld8(t.f + FS_MOVE_STEP), c.phase) << c.what;
        EXPECT_EQ(guest_ld8(t.f + FR_GROUND), c.ground) << c.what;
        EXPECT_EQ(t.fakes.count("effect_spawn_set_a"), c.dust) << c.what;
    }
}

TEST(fstate_down, quick_recovery_while_lying)
{
    static const struct {
        uint8_t computer, request;
        uint32_t draw;
        int16_t health;
        U states;
        uint8_t request_after;
    } cases[] = {
        {1, 1, 1, 100, {17}, 255}, {1, 1, 0, 100, {}, 0},   {0, 255, 0, 100, {17}, 255},
        {0, 1, 0, 100, {}, 1},     {0, 255, 0, 0, {}, 255},
    };
    for (const auto& c : cases) {
        DownFixture t;
        t.g.write8(t.f + FR_COMPUTER, c.computer);
        t.g.write8(t.f + FS_QUICK_RECOVERY, c.request);
        t.g.write16(t.f + FR_HEALTH, (uint16_t)c.health);
        t.g.write8(t.f + FS_NEXT_VARIANT, 9);
        t.fakes.script("ai_random_pick", {c.draw});
        t.g.call_cdecl(gfn::fighter_state_fall_then_lie, {t.f}); // ay 0: no floor test
        EXPECT_EQ(t.fakes.count("fighter_reached_floor"), 0u);
        EXPECT_EQ(t.args_of("fighter_set_state_enter", 1), c.states) << (int)c.request;
        EXPECT_EQ(guest_ld8(t.f + FS_QUICK_RECOVERY), c.request_after) << (int)c.request;
        EXPECT_EQ(guest_ld8(t.f + FS_NEXT_VARIANT), c.states.empty() ? 9 : 0);
        EXPECT_EQ(t.fakes.count("ai_random_pick"), c.computer && c.health ? 1u : 0u);
    }
}

TEST(fstate_down, down_time)
{
    static const struct {
        const char* what;
        bool slide;
        uint8_t kind, attacker;
        float vx;
        uint8_t landed;
        uint8_t mash;
        int16_t timer;
        uint8_t phase;
    } cases[] = {
        {"fall: full time", false, 0, 3, 0, 1, 60, 120, 1},  {"fall: short kind first", false, 0x0D, 9, 0, 1, 7, 2, 1},
        {"fall: attacker 44", false, 0, 44, 0, 1, 1, 48, 1}, {"fall: still falling", false, 0, 44, 0, 0, 7, 0, 0},
        {"slide: stopped", true, 0, 9, 0, 0, 60, 120, 1},    {"slide: still moving", true, 0, 9, 0.5f, 0, 7, 0, 0},
    };
    for (const auto& c : cases) {
        DownFixture t;
        t.g.write8(t.f + FS_DOWN_KIND, c.kind);
        t.g.write8(FighterLibFixture::rec(1) + FR_CHARACTER, c.attacker);
        t.g.writef32(t.f + FR_VEL_X, c.vx);
        t.g.write8(t.f + FR_COUNTDOWN_503, 7);
        t.g.write8(t.f + FR_GROUND, 3);
        t.fakes.script("fighter_reached_floor", {c.landed});
        t.g.call_cdecl(c.slide ? gfn::fighter_state_ground_slide : gfn::fighter_state_fall_to_down, {t.f});
        EXPECT_EQ(guest_ld8(t.f + FR_COUNTDOWN_503), c.mash) << c.what;
        EXPECT_EQ((int16_t)guest_ld16(t.f + FS_DOWN_TIMER), c.timer) << c.what;
        EXPECT_EQ(guest_ld8(t.f + FS_MOVE_STEP), c.phase) << c.what;
        EXPECT_EQ(guest_ld8(t.f + FR_GROUND), c.phase ? 0 : 3) << c.what;
        EXPECT_EQ(t.fakes.count("fighter_update_hit_counter"), c.phase) << c.what;
    }
}

TEST(fstate_down, rebound_and_recovery_hop)
{
    {
        DownFixture t; // the rebound shakes whatever +585
        t.g.write8(t.f + FR_WEIGHT, 7);
        t.g.run_host([&] {
            const uint32_t esi0 = guest_cpu()->esi;
            guest_cpu()->esi = t.f;
            guest_call(gfn::fighter_floor_rebound, GUEST_CONV_REGISTER, {});
            EXPECT_EQ(guest_cpu()->esi, t.f);
            guest_cpu()->esi = esi0;
        });
        EXPECT_EQ(guest_ld8(CAMERA_SHAKE_REQUEST), 3);
        EXPECT_EQ(guest_ld8(CAMERA_SHAKE_RESTART), 1);
        EXPECT_EQ(guest_ld32(t.f + FR_VEL_Y), 0x412B6DB7u);
        EXPECT_EQ(guest_ld32(t.f + FR_ACC_Y), 0xBF4DB6DBu);
        EXPECT_EQ(t.fakes.count("sound_play_hit48"), 1u);
    }
    static const struct {
        uint8_t facing, sideways;
        float vx;
        U states;
        uint8_t variant;
        size_t dust;
    } cases[] = {{0, 1, 10.833333f, {17}, 1, 0}, {1, 1, -10.833333f, {17}, 1, 0}, {0, 0, 0, {23}, 9, 1}};
    for (const auto& c : cases) {
        DownFixture t;
        t.g.write8(t.f + FR_FACING, c.facing);
        t.g.write8(t.f + 494, c.sideways);
        t.g.write8(t.f + FS_NEXT_VARIANT, 9);
        t.g.writef32(t.f + FR_FLOOR, 0.0f);
        // First frame: rises; then frames until it is back on the floor.
        int frames = 0;
        while (t.fakes.count("fighter_set_state_enter") == 0 && frames < 40) {
            t.g.call_cdecl(gfn::fighter_state_recovery_hop, {t.f});
            if (frames == 0)
                EXPECT_FLOAT_EQ(guest_ldf32(t.f + FR_VEL_X), c.vx);
            frames++;
        }
        // y after n frames: 17.142857 n - 1.6071428 n (n - 1) / 2, at or below 0 from n = 23.
        EXPECT_EQ(frames, 23) << (int)c.facing;
        EXPECT_EQ(t.fakes.count("fighter_face_opponent"), 1u);
        EXPECT_EQ(t.args_of("fighter_set_state_enter", 1), c.states);
        EXPECT_EQ(guest_ld8(t.f + FS_NEXT_VARIANT), c.variant);
        EXPECT_EQ(t.fakes.count("effect_spawn_set_a"), c.dust);
        EXPECT_EQ(guest_ldf32(t.f + FR_Y), 0.0f);
    }
}

TEST(fstate_down, further_entries_from_their_state)
{
    static const struct {
        const char* what;
        void (*fn)();
        uint32_t pushed, ecx;
        bool esi_loaded;
        uint8_t landed;
        U variants, states;
        uint8_t phase;
        size_t pushbacks, anim_steps;
        int16_t timer;
    } cases[] = {
        {"fall then lie landed", fighter_state_fall_then_lie_landed, 1, 0, true, 1, {}, {}, 0, 0, 1, 0},
        {"drop lie-down tail", fighter_state_knockdown_drop_lie_down, 1, 4, true, 1, {26}, {}, 4, 0, 0, 0},
        {"fall: esi saved", fighter_state_fall_to_down_saved, 0, 0, false, 1, {}, {}, 1, 1, 1, 120},
        {"fall: loaded", fighter_state_fall_to_down_loaded, 0, 0, true, 1, {}, {}, 1, 1, 1, 120},
        {"fall: at the push-back", fighter_state_fall_to_down_pushback, 1, 0, true, 1, {}, {}, 1, 1, 1, 120},
        {"fall: at the animation", fighter_state_fall_to_down_anim, 2, 0, true, 1, {}, {}, 1, 0, 1, 120},
        {"fall: after the animation", fighter_state_fall_to_down_after_anim, 2, 0, true, 1, {}, {}, 1, 0, 0, 120},
        {"fall: at the floor test", fighter_state_fall_to_down_floor, 3, 0, true, 0, {}, {}, 0, 0, 0, 0},
        {"fall: landed branch", fighter_state_fall_to_down_landed, 0, 0, true, 0, {}, {}, 1, 0, 0, 120},
        {"fall: quick attackers' time", fighter_state_fall_to_down_short_down, 0, 0, true, 0, {}, {}, 0, 0, 0, 48},
        {"hop facing 0", fighter_state_recovery_hop_facing_0, 0, 0, true, 0, {}, {}, 0, 0, 1, 0},
    };
    for (const auto& c : cases) {
        DownFixture t;
        t.fakes.script("fighter_reached_floor", {c.landed});
        t.g.write8(t.f + 494, 1);
        t.g.writef32(t.f + FR_Y, 50.0f);
        const uint32_t SAVED_ESI = 0x5E5E5E5E, RET = 0x00C0FFEE;
        t.g.run_host([&] {
            GuestCpuState* cpu = guest_cpu();
            const uint32_t esp0 = cpu->esp, esi0 = cpu->esi;
            auto push = [&](uint32_t v) {
                cpu->esp -= 4;
                guest_st32(cpu->esp, v);
            };
            push(t.f);
            push(RET);
            push(SAVED_ESI);
            for (uint32_t i = 0; i < c.pushed; i++)
                push(i == 0 && c.ecx ? 26 : t.f);
            cpu->esi = c.esi_loaded ? t.f : SAVED_ESI;
            cpu->ecx = c.ecx;
            c.fn();
            EXPECT_EQ(cpu->esp, esp0 - 4) << c.what;
            EXPECT_EQ(cpu->esi, SAVED_ESI) << c.what;
            cpu->esp = esp0;
            cpu->esi = esi0;
        });
        EXPECT_EQ(t.args_of("anim_fighter_set", 2), c.variants) << c.what;
        EXPECT_EQ(t.args_of("fighter_set_state_enter", 1), c.states) << c.what;
        EXPECT_EQ(guest_ld8(t.f + FS_MOVE_STEP), c.phase) << c.what;
        EXPECT_EQ(t.fakes.count("hit_pushback_step"), c.pushbacks) << c.what;
        EXPECT_EQ(t.fakes.count("anim_fighter_step"), c.anim_steps) << c.what;
        EXPECT_EQ((int16_t)guest_ld16(t.f + FS_DOWN_TIMER), c.timer) << c.what;
    }
}
