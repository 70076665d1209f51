// Fighter 2: requested moves, the attachment to the holder's frame and the
// attack-number test.
#include <algorithm>

#include <gtest/gtest.h>

#include "tests/kit/title/fighters/fighter_kit.h"
#include "title/fighters/fighter02/fighter02.h"

namespace {

struct F02 {
    TitleGuest g;
    FighterFixture fx{g, 2};
    ServiceFakes fakes{g};
    F02() { fighter_service_fakes(fakes); }
};

TEST(fighter02_requests, requested_moves)
{
    static const struct {
        GuestEntry routine;
        int8_t request;
        uint8_t move, strength, state;
    } cases[] = {
        {gfn::fighter02_request_move_146, 0, 8, 0xEE, 29},     {gfn::fighter02_request_move_146, 2, 8, 0xEE, 29},
        {gfn::fighter02_request_move_146, 3, 0xDD, 0xEE, 29},  {gfn::fighter02_request_move_147, 0, 0, 1, 21},
        {gfn::fighter02_request_move_147, 1, 4, 0, 21},        {gfn::fighter02_request_move_147, 2, 6, 1, 21},
        {gfn::fighter02_request_move_147, -1, 0xDD, 0xEE, 21}, {gfn::fighter02_request_move_148, 1, 4, 1, 21},
        {gfn::fighter02_request_move_148, 0, 0, 1, 21},        {gfn::fighter02_request_move_148, 3, 0xDD, 0xEE, 21},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.routine.addr << std::dec << " request " << (int)c.request);
        F02 t;
        const guest_addr f = t.fx.a;
        for (uint32_t o : {FM_ACTION, FM_SUB, FM_SUB2})
            t.g.write8(f + o, 9);
        t.g.write8(f + FM_MOVE, 0xDD);
        t.g.write8(f + FM_CMD_STRENGTH, 0xEE);
        t.g.write8(f + FM_REQUEST, (uint8_t)c.request);
        std::vector<uint8_t> at_state;
        t.fakes.on_call("fighter_set_state", [&](const FakeCall&) {
            for (uint32_t o : {FM_ACTION, FM_SUB, FM_SUB2, FM_MOVE, FM_CMD_STRENGTH})
                at_state.push_back(guest_ld8(f + o));
        });
        t.g.call_cdecl(c.routine, {f});
        EXPECT_EQ(at_state, (std::vector<uint8_t>{0, 0, 0, c.move, c.strength}));
        EXPECT_EQ(t.fakes["fighter_set_state"].call(0).args, (std::vector<uint32_t>{f, c.state}));
    }
}

TEST(fighter02_requests, attach_to_the_holder_frame)
{
    for (uint8_t mark : {0, 1, 0x80}) {
        F02 t;
        t.fx.link_grab(t.fx.b, t.fx.a); // a is held by b
        t.g.write8(t.fx.b + FM_FRAME17, mark);
        t.g.call_cdecl(gfn::fighter02_attach_to_opponent_145, {t.fx.a});
        ASSERT_EQ(t.fakes.count("fighter_attach_effect"), mark ? 1u : 0u);
        if (mark)
            EXPECT_EQ(t.fakes["fighter_attach_effect"].call(0).args, (std::vector<uint32_t>{t.fx.b, t.fx.a}));
    }
}

TEST(fighter02_requests, attack_number_test)
{
    // Every attack number 0-255 against the listed set, for character 1 and
    // for another.
    const std::vector<uint8_t> listed = {37, 38, 61, 62, 65, 66, 67, 68, 76, 77, 78, 79, 84, 85, 86, 87};
    for (uint8_t character : {1, 2, 0}) {
        F02 t;
        t.fx.link_grab(t.fx.a, t.fx.b);
        t.g.write8(t.fx.a + FM_CHARACTER, character);
        for (int a = 0; a < 256; a++) {
            t.g.write8(t.fx.b + FM_ATTACK, (uint8_t)a);
            const bool in = std::find(listed.begin(), listed.end(), (uint8_t)a) != listed.end();
            EXPECT_EQ(t.g.call_cdecl(gfn::fighter02_attack_index_test_149, {t.fx.a}), character == 1 && in ? 1u : 0u)
                << "character " << (int)character << " attack " << a;
        }
    }
}

} // namespace
