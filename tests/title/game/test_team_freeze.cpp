// The super-freeze step routines: hold lengths, what a release writes, the
// early end, and the white flash.
#include <gtest/gtest.h>

#include "tests/kit/title/title_kit.h"
#include "title/game/entries/fighter_library.h"
#include "title/game/team_freeze.h"

namespace {

struct FreezeRig {
    TitleGuest g;
    ServiceFakes fakes{g};
    guest_addr fx = 0;
    FreezeRig()
    {
        g.game_state_block();
        g.match_record();
        guest_fill(FIGHTER_RECORDS, 0, (size_t)FIGHTER_RECORD_COUNT * FIGHTER_RECORD_SIZE);
        fakes.add({TITLE_SERVICE(fighter_team_color_effect, CDECL, 1), TITLE_SERVICE(fade_start, CDECL, 3),
                   TITLE_CALLEE_FAKE(fighter_team_positions_reset, CDECL, 1)});
        for (uint32_t k = 0; k < 6; k++) {
            g.write8(fighter_record_at(k) + TF_PRESENT, 1);
            g.write32(team_entry_at(k & 1, k >> 1), fighter_record_at(k));
        }
        fx = g.alloc(OBJECT_RECORD_SIZE);
        g.write8(fx + TFX_SIDE, 0);
        g.write32(fx + TFX_OWNER, fighter_record_at(0));
        g.write8(MATCH_RECORD + MR_FREEZE, 1);
    }
    uint8_t step() { return guest_ld8(fx + TFX_STEP); }
    uint8_t stop(uint32_t k) { return guest_ld8(fighter_record_at(k) + TF_STOP_COUNTER); }
    int calls_until_step(GuestEntry e, uint8_t target, int limit = 400)
    {
        int n = 0;
        while (step() != target && n < limit) {
            g.call_cdecl(e, {fx});
            n++;
        }
        return n;
    }
};

} // namespace

TEST(title_team_freeze, release_by_kind_after_the_hold)
{
    static const struct {
        uint8_t kind;
        uint8_t owner_counter; // 0: untouched
    } cases[] = {{0, 12}, {1, 0}, {2, 0}, {3, 0}, {4, 30}, {5, 12}};
    for (const auto& c : cases) {
        FreezeRig r;
        r.g.write8(r.fx + TFX_KIND, c.kind);
        r.g.write8(fighter_record_at(0) + TF_HIT_CLASS, 9);
        r.g.write8(fighter_record_at(3) + TF_HOLD_ROLE, 2); // held by a throw: no stop counter
        r.g.call_cdecl(gfn::team_freeze_hold_long, {r.fx});
        EXPECT_EQ(r.step(), 1u);
        EXPECT_EQ(r.calls_until_step(gfn::team_freeze_release_kind, 2), 45) << "44 armed: released on call 45";
        EXPECT_EQ(r.stop(1), 10u);
        EXPECT_EQ(r.stop(5), 10u);
        EXPECT_EQ(r.stop(3), 0u);
        EXPECT_EQ(r.stop(0), 0u) << "own side";
        EXPECT_EQ(guest_ld8(fighter_record_at(0) + TF_COUNTER_1FF), c.owner_counter);
        EXPECT_EQ(guest_ld8(fighter_record_at(0) + TF_HIT_CLASS), c.owner_counter ? 0u : 9u);
        ASSERT_EQ(r.fakes.count("fighter_team_color_effect"), 1u);
        EXPECT_EQ(r.fakes["fighter_team_color_effect"].call(0).args[0], fighter_record_at(0));
    }
}

TEST(title_team_freeze, an_ended_freeze_only_advances)
{
    for (GuestEntry e :
         {gfn::team_freeze_release_kind, gfn::team_freeze_release_team, gfn::team_freeze_release_camera}) {
        FreezeRig r;
        r.g.write8(MATCH_RECORD + MR_FREEZE, 0);
        r.g.write16(r.fx + TFX_TIMER, 5);
        r.g.call_cdecl(e, {r.fx});
        EXPECT_EQ(r.step(), 1u);
        EXPECT_EQ(guest_ld16(r.fx + TFX_TIMER), 5u);
        EXPECT_EQ(r.stop(1), 0u);
        EXPECT_EQ(r.fakes.count("fighter_team_color_effect"), 0u);
    }
}

TEST(title_team_freeze, team_release_waits_for_the_partner_entry)
{
    FreezeRig r;
    const guest_addr owner = fighter_record_at(0);
    r.g.write8(owner + TF_KEEP_RUNNING, 0xFF);
    r.g.write8(fighter_record_at(2) + TF_HOLD_ROLE, 2);
    r.g.write8(fighter_record_at(3) + TF_HOLD_ROLE, 3);
    r.g.call_cdecl(gfn::team_freeze_hold_short, {r.fx});
    for (int i = 0; i < 30; i++)
        r.g.call_cdecl(gfn::team_freeze_release_team, {r.fx});
    EXPECT_EQ(guest_ld16(r.fx + TFX_TIMER), 20u) << "the timer waits while +0x404 is set";
    r.g.write8(owner + TF_KEEP_RUNNING, 0);
    EXPECT_EQ(r.calls_until_step(gfn::team_freeze_release_team, 2), 22) << "one call to notice, then 21";
    EXPECT_EQ(r.stop(0), 1u);
    EXPECT_EQ(r.stop(4), 1u);
    EXPECT_EQ(r.stop(2), 0u) << "held member of the own side";
    EXPECT_EQ(r.stop(3), 10u) << "opponent with hold role 3";
    EXPECT_EQ(r.stop(1), 0u);
    EXPECT_EQ(guest_ld8(owner + TF_COUNTER_201), 12u);
}

TEST(title_team_freeze, camera_release_hands_the_camera_back_halfway)
{
    FreezeRig r;
    r.g.write8(CAMERA_REQUESTS, 7);
    r.g.write8(CAMERA_REQUESTS + 1, 9);
    r.g.write8(CAMERA_REQUESTS_HELD, 0);
    r.g.write8(CAMERA_REQUESTS_HELD + 1, 0);
    r.g.call_cdecl(gfn::team_freeze_hold_camera, {r.fx});
    for (int i = 0; i < 19; i++)
        r.g.call_cdecl(gfn::team_freeze_release_camera, {r.fx});
    EXPECT_EQ(guest_ld8(CAMERA_REQUESTS_HELD), 0u);
    r.g.call_cdecl(gfn::team_freeze_release_camera, {r.fx});
    EXPECT_EQ(guest_ld8(CAMERA_REQUESTS_HELD), 7u);
    EXPECT_EQ(guest_ld8(CAMERA_REQUESTS_HELD + 1), 9u);
    EXPECT_EQ(r.calls_until_step(gfn::team_freeze_release_camera, 2), 21);
    EXPECT_EQ(r.stop(1), 10u);
    EXPECT_EQ(guest_ld8(fighter_record_at(0) + TF_COUNTER_1FF), 0u);
}

TEST(title_team_freeze, slow_motion_end_and_white_flash)
{
    {
        FreezeRig r;
        r.g.write16(MATCH_RECORD + MR_SLOW_MASK, 0x5555);
        r.g.write16(r.fx + TFX_TIMER, 2);
        EXPECT_EQ(r.calls_until_step(gfn::team_slowmo_end_wait, 1), 3);
        EXPECT_EQ(guest_ld16(MATCH_RECORD + MR_SLOW_MASK), 0u);
    }
    FreezeRig f;
    f.g.call_cdecl(gfn::team_flash_begin, {f.fx});
    EXPECT_EQ(f.fakes["fade_start"].call(0).args, (std::vector<uint32_t>{0xFFFFFFFF, 32, 1}));
    int reset_at = 0, n = 0;
    while (f.step() == 1 && n < 200) {
        f.g.call_cdecl(gfn::team_flash_wait, {f.fx});
        n++;
        if (f.fakes.count("fighter_team_positions_reset") == 1 && reset_at == 0)
            reset_at = n;
    }
    EXPECT_EQ(reset_at, 52);
    EXPECT_EQ(n, 93);
    EXPECT_EQ(guest_ld16(f.fx + TFX_TIMER), 48u);
    EXPECT_EQ(f.fakes["fade_start"].call(1).args, (std::vector<uint32_t>{0xFFFFFFFF, 32, 0}));
}
