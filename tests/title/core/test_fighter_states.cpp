// The two fighter state routines against fakes of the fighter library and
// the animation step.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/kit/title/title_kit.h"
#include "title/core/fighter_states.h"
#include "title/game/entries/fighter_library.h"

namespace {

void add_fakes(ServiceFakes& fakes)
{
    fakes.add({TITLE_SERVICE(fighter_push_check, CDECL, 1), TITLE_SERVICE(fighter_end_action, CDECL, 1),
               TITLE_SERVICE(hit_pushback_step, CDECL, 1), TITLE_SERVICE(fighter_set_state_enter, CDECL, 2),
               TITLE_SERVICE(anim_fighter_step, CDECL, 1)});
}

} // namespace

TEST(title_fighter_states, anim_once_sets_up_then_plays_until_the_jump)
{
    TitleGuest g;
    ServiceFakes fakes(g);
    add_fakes(fakes);
    const guest_addr f = fighter_record_at(2);
    g.write8(f + FIGHTER_STATE_ENTERED, 0);
    g.writef32(f + OBJ_VEL_Y, 3.5f);
    g.writef32(f + OBJ_BASE_VEL_Y, -1.5f);
    // Only al counts: the upper bits carry address bits.
    fakes.script("anim_fighter_step", {0x005FA200, 0x005FA27F, 0x005FA280});

    WriteSet ws({{f, FIGHTER_RECORD_SIZE}});
    g.call_cdecl(gfn::fighter_state_anim_once, {f});
    EXPECT_TRUE(ws.expect(f + FIGHTER_STATE_ENTERED, 1, 1)
                    .expect_f32(f + OBJ_VEL_Y, 0.0f)
                    .expect_f32(f + OBJ_BASE_VEL_Y, 0.0f)
                    .check());
    EXPECT_TRUE(fakes.order().empty()) << "nothing else on the entry frame";

    for (int frame = 0; frame < 3; frame++)
        g.call_cdecl(gfn::fighter_state_anim_once, {f});
    const std::vector<std::string> want = {"fighter_push_check", "anim_fighter_step",  "fighter_push_check",
                                           "anim_fighter_step",  "fighter_push_check", "anim_fighter_step",
                                           "fighter_end_action"};
    EXPECT_EQ(fakes.order(), want);
    EXPECT_EQ(fakes["fighter_end_action"].call(0).args.at(0), f);
    EXPECT_EQ(fakes["anim_fighter_step"].call(2).args.at(0), f);
}

TEST(title_fighter_states, rise_until_the_velocity_falls_below_the_limit)
{
    static const struct {
        float velocity;
        bool falls;
    } cases[] = {{-2.0f, false}, {-2.5f, true}, {1.0f, false}, {NAN, false}};
    for (const auto& c : cases) {
        TitleGuest g;
        ServiceFakes fakes(g);
        add_fakes(fakes);
        g.writef32(FIGHTER_FALL_SPEED, -2.0f);
        const guest_addr f = fighter_record_at(0);
        g.write8(f + FIGHTER_STATE_ENTERED, 0); // the first frame runs as every other
        g.writef32(f + OBJ_VEL_Y, c.velocity);
        g.call_cdecl(gfn::fighter_state_rise_until_fall, {f});
        std::vector<std::string> want = {"hit_pushback_step", "anim_fighter_step"};
        if (c.falls)
            want.push_back("fighter_set_state_enter");
        EXPECT_EQ(fakes.order(), want) << c.velocity;
        if (c.falls) {
            EXPECT_EQ(fakes["fighter_set_state_enter"].call(0).args, (std::vector<uint32_t>{f, FIGHTER_STATE_FALL}));
        }
        EXPECT_EQ(guest_ld8(f + FIGHTER_STATE_ENTERED), 0u);
    }
}
