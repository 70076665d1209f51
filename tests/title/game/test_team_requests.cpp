// The team requests: who comes in, who leaves, the positions, partner modes
// and kinds each one writes, and the requests that do nothing.
#include <gtest/gtest.h>

#include "tests/kit/title/title_kit.h"
#include "title/core/draw_common.h"
#include "title/core/entries/platform.h"
#include "title/game/entries/camera.h"
#include "title/game/entries/fighter_library.h"
#include "title/game/team_requests.h"
#include "title/sound/entries/sound.h"

namespace {

struct RequestRig {
    TitleGuest g;
    ServiceFakes fakes{g};
    RequestRig()
    {
        g.game_state_block();
        g.match_record();
        guest_fill(FIGHTER_RECORDS, 0, (size_t)FIGHTER_RECORD_COUNT * FIGHTER_RECORD_SIZE);
        fakes.add({TITLE_SERVICE(fighter_set_state, CDECL, 2), TITLE_SERVICE(fighter_face_opponent, CDECL, 1),
                   TITLE_SERVICE(fighter_update_hit_counter, CDECL, 1), TITLE_SERVICE(fighter_team_switch_in, CDECL, 2),
                   TITLE_SERVICE(fighter_fall_setup, CDECL, 1), TITLE_SERVICE(fighter_meter_spend, CDECL, 2),
                   TITLE_SERVICE(anim_fighter_set, CDECL, 3), TITLE_SERVICE(object_color_effect_update, CDECL, 2),
                   TITLE_SERVICE(sound_play_at_object, CDECL, 2), TITLE_SERVICE(camera_update_mode, CDECL, 0),
                   TITLE_CALLEE_FAKE(fighter_partner_entry_setup, CDECL, 1),
                   TITLE_CALLEE_FAKE(fighter_switch_entry_setup, CDECL, 1),
                   TITLE_CALLEE_FAKE(fighter_switch_entry_finish, CDECL, 1),
                   TITLE_CALLEE_FAKE(fighter_switch_out_begin, CDECL, 1),
                   TITLE_CALLEE_FAKE(fighter_leave_finish, CDECL, 1)});
        for (uint32_t k = 0; k < 6; k++) {
            const guest_addr r = fighter_record_at(k);
            g.write8(r + TF_PRESENT, k < 2 ? 1 : 0);
            g.write8(r + TF_SIDE, (uint8_t)(k & 1));
            g.write8(r + TF_INDEX, (uint8_t)k);
            g.write8(r + TF_TEAM_POS, (uint8_t)(k >> 1));
            g.write16(r + TF_HEALTH, 100);
            g.write32(team_entry_at(k & 1, k >> 1), r);
        }
        g.writef32(CAMERA_BOUND_LEFT, -300.0f);
        g.writef32(CAMERA_BOUND_RIGHT, 300.0f);
        g.writef32(TEAM_ENTRY_MARGIN, 50.0f);
        g.writef32(TEAM_JUMP_IN_HEIGHT, 120.0f);
        g.writef32(TEAM_TAG_HEIGHT, 200.0f);
    }
    static guest_addr rec(uint32_t k) { return fighter_record_at(k); }
    uint8_t pos(uint32_t k) { return guest_ld8(rec(k) + TF_TEAM_POS); }
    std::vector<uint32_t> switch_in_args()
    {
        return r_count("fighter_team_switch_in") ? fakes["fighter_team_switch_in"].call(0).args
                                                 : std::vector<uint32_t>{};
    }
    size_t r_count(const char* n) { return fakes.count(n); }
    void call_reg(GuestEntry e, guest_addr edi, guest_addr esi)
    {
        g.run_host([&] {
            SavedRegisters saved;
            guest_cpu()->edi = edi;
            guest_cpu()->esi = esi;
            guest_call_cdecl(e);
        });
    }
};

} // namespace

TEST(title_team_requests, tag_switch_brings_the_partner_from_the_edge)
{
    static const struct {
        uint8_t facing;
        float x;
    } cases[] = {{1, -350.0f}, {0, 350.0f}};
    for (const auto& c : cases) {
        RequestRig r;
        const guest_addr f = RequestRig::rec(0), p = RequestRig::rec(4);
        r.g.write8(f + TF_PARTNER_POS, 2);
        r.g.write8(f + TF_REQUEST, 9);
        r.g.write8(f + TF_FACING, c.facing);
        r.g.writef32(p + TF_FLOOR, 10.0f);
        r.g.call_cdecl(gfn::team_tag_switch, {f});
        EXPECT_EQ(r.pos(0), 2u);
        EXPECT_EQ(guest_ld32(team_entry_at(0, 2)), f);
        EXPECT_EQ(r.pos(4), 0u);
        EXPECT_EQ(guest_ld8(p + TF_PRESENT), 1u);
        EXPECT_EQ(guest_ld8(p + TF_DISPLAY), 1u);
        EXPECT_EQ(guest_ld8(p + TF_PARTNER_MODE), PARTNER_TAG);
        EXPECT_EQ(guest_ld8(p + TF_MOVE_KIND), 9u);
        EXPECT_EQ(guest_ld8(f + TF_MOVE_KIND), 9u);
        EXPECT_EQ(guest_ldf32(p + TF_POS), c.x);
        EXPECT_EQ(guest_ldf32(p + TF_POS + 4), 210.0f);
        EXPECT_EQ(guest_ld8(f + TF_COUNTER_201), 3u);
        EXPECT_EQ(r.fakes["fighter_set_state"].call(0).args, (std::vector<uint32_t>{p, 28}));
        EXPECT_EQ(r.switch_in_args(), (std::vector<uint32_t>{p, f}));
    }
}

TEST(title_team_requests, member_leave_positions)
{
    static const struct {
        const char* name;
        uint32_t leaver;
        int16_t h_leaver, h1, h2;
        uint8_t pos0, pos2, pos4;
        bool jump_in; // record 2 jumps in from the edge
    } cases[] = {
        {"point leaves, both partners live", 0, 100, 100, 100, 2, 0, 1, true},
        {"point leaves, position 2 beaten", 0, 100, 100, 0, 1, 0, 2, true},
        {"point leaves, position 1 beaten: nothing", 0, 100, 0, 100, 0, 1, 2, false},
        {"beaten partner goes to the back", 2, 0, 0, 100, 0, 2, 1, false},
        {"living partner keeps its place", 2, 100, 100, 100, 0, 1, 2, false},
    };
    for (const auto& c : cases) {
        RequestRig r;
        SCOPED_TRACE(c.name);
        r.g.write16(RequestRig::rec(0) + TF_HEALTH, (uint16_t)(c.leaver == 0 ? c.h_leaver : 100));
        r.g.write16(RequestRig::rec(2) + TF_HEALTH, (uint16_t)c.h1);
        r.g.write16(RequestRig::rec(4) + TF_HEALTH, (uint16_t)c.h2);
        r.g.write8(RequestRig::rec(c.leaver) + TF_PRESENT, 1);
        r.g.write32(RequestRig::rec(2) + TF_OPPONENT, RequestRig::rec(1));
        r.g.call_cdecl(gfn::team_member_leave, {RequestRig::rec(c.leaver)});
        EXPECT_EQ(r.pos(0), c.pos0);
        EXPECT_EQ(r.pos(2), c.pos2);
        EXPECT_EQ(r.pos(4), c.pos4);
        const bool left = !(c.leaver == 0 && c.h1 == 0);
        EXPECT_EQ(guest_ld8(RequestRig::rec(c.leaver) + TF_PRESENT), left ? 0u : 1u);
        EXPECT_EQ(guest_ld8(RequestRig::rec(2) + TF_MOVE_KIND), c.jump_in ? 2u : 0u);
        EXPECT_EQ(r.switch_in_args(), c.jump_in ? (std::vector<uint32_t>{RequestRig::rec(2), RequestRig::rec(0)})
                                                : std::vector<uint32_t>{});
    }
    // The second entry: registers hold the outgoing point and the incoming member.
    RequestRig r;
    r.call_reg(gfn::team_member_leave_swap_entry, RequestRig::rec(0), RequestRig::rec(4));
    EXPECT_EQ(r.pos(0), 2u);
    EXPECT_EQ(guest_ld8(RequestRig::rec(0) + TF_PRESENT), 0u);
    EXPECT_EQ(r.pos(4), 0u);
    EXPECT_EQ(r.switch_in_args(), (std::vector<uint32_t>{RequestRig::rec(4), RequestRig::rec(0)}));
}

TEST(title_team_requests, partners_that_cannot_be_called_bring_nothing)
{
    static const struct {
        int16_t health;
        uint16_t cooldown;
    } blocked[] = {{0, 0}, {-5, 0}, {100, 1}};
    for (const auto& b : blocked)
        for (GuestEntry e : {gfn::team_partner_appear_in_place, gfn::team_switch_in_place}) {
            RequestRig r;
            const guest_addr f = RequestRig::rec(0), p = RequestRig::rec(2);
            r.g.write8(f + TF_PARTNER_POS, 1);
            r.g.write16(p + TF_HEALTH, (uint16_t)b.health);
            r.g.write16(p + TF_COOLDOWN, b.cooldown);
            WriteSet ws({{FIGHTER_RECORDS, 6 * FIGHTER_RECORD_SIZE}, {MATCH_RECORD, 192}});
            r.g.call_cdecl(e, {f});
            EXPECT_TRUE(ws.check());
            EXPECT_TRUE(r.fakes.order().empty());
        }
}

TEST(title_team_requests, appear_and_switch_in_place)
{
    {
        RequestRig r;
        const guest_addr f = RequestRig::rec(1), p = RequestRig::rec(5);
        r.g.write8(f + TF_PARTNER_POS, 2);
        r.g.write8(f + TF_FACING, 1);
        r.g.writef32(f + TF_POS, 42.0f);
        r.g.call_cdecl(gfn::team_partner_appear_in_place, {f});
        EXPECT_EQ(guest_ld8(p + TF_PARTNER_MODE), PARTNER_IN_PLACE);
        EXPECT_EQ(guest_ld8(p + TF_MOVE_KIND), 3u);
        EXPECT_EQ(guest_ld8(p + TF_KEEP_RUNNING), 0xFFu);
        EXPECT_EQ(guest_ld8(p + TF_DISPLAY), 0u);
        EXPECT_EQ(r.pos(5), 0u);
        EXPECT_EQ(r.pos(1), 2u);
        EXPECT_EQ(guest_ldf32(p + TF_POS), 42.0f);
        EXPECT_EQ(guest_ld16(p + TF_DISPLAY_FACING), 1u);
        EXPECT_EQ(trace_of(r.fakes.order(), {"fighter_face_opponent", "fighter_fall_setup", "fighter_team_switch_in",
                                             "fighter_partner_entry_setup"}),
                  (std::vector<std::string>{"fighter_face_opponent", "fighter_fall_setup", "fighter_team_switch_in",
                                            "fighter_partner_entry_setup"}));
    }
    static const struct {
        int16_t back_health;
        uint8_t f_pos, back_pos;
    } cases[] = {{100, 2, 1}, {0, 1, 2}};
    for (const auto& c : cases) {
        RequestRig s;
        const guest_addr pf = RequestRig::rec(0), pp = RequestRig::rec(2);
        s.g.write8(pf + TF_PARTNER_POS, 1);
        s.g.write8(pf + TF_BYTE_211, 7);
        s.g.write16(RequestRig::rec(4) + TF_HEALTH, (uint16_t)c.back_health);
        s.g.call_cdecl(gfn::team_switch_in_place, {pf});
        EXPECT_EQ(s.pos(0), c.f_pos);
        EXPECT_EQ(s.pos(4), c.back_pos);
        EXPECT_EQ(s.pos(2), 0u);
        EXPECT_EQ(guest_ld8(pp + TF_PARTNER_MODE), PARTNER_SWITCH_IN);
        EXPECT_EQ(guest_ld8(pf + TF_PARTNER_MODE), PARTNER_LEAVE);
        EXPECT_EQ(guest_ld8(pp + TF_BYTE_211), 7u);
        EXPECT_EQ(s.fakes["sound_play_at_object"].call(0).args, (std::vector<uint32_t>{pf, 81}));
        EXPECT_EQ(trace_of(s.fakes.order(),
                           {"fighter_team_switch_in", "fighter_switch_entry_setup", "fighter_switch_entry_finish"}),
                  (std::vector<std::string>{"fighter_team_switch_in", "fighter_switch_entry_setup",
                                            "fighter_switch_entry_finish"}));
    }
}

TEST(title_team_requests, super_join_counts_and_mask)
{
    static const struct {
        const char* name;
        int8_t wanted;
        int16_t h1, h2;
        uint8_t count, mask, flags;
    } cases[] = {
        {"one wanted: nobody joins", 1, 100, 100, 1, 0x01, 0},
        {"negative: nobody", -3, 100, 100, 1, 0x01, 0},
        {"two wanted: position 1", 2, 100, 100, 2, 0x03, 0x02},
        {"position 1 beaten: position 2", 2, 0, 100, 2, 0x05, 0x04},
        {"three", 3, 100, 100, 3, 0x07, 0x06},
    };
    for (const auto& c : cases) {
        RequestRig r;
        SCOPED_TRACE(c.name);
        const guest_addr f = RequestRig::rec(0);
        r.g.write8(f + TF_PARTICIPANTS, (uint8_t)c.wanted);
        r.g.write16(RequestRig::rec(2) + TF_HEALTH, (uint16_t)c.h1);
        r.g.write16(RequestRig::rec(4) + TF_HEALTH, (uint16_t)c.h2);
        r.g.write16(RequestRig::rec(4) + TF_INPUT_CUR, 0x1234);
        r.g.call_cdecl(gfn::team_super_join, {f});
        EXPECT_EQ(guest_ld8(f + TF_PARTICIPANTS), c.count);
        EXPECT_EQ(guest_ld8(f + TF_PARTICIPANT_MASK), c.mask);
        EXPECT_EQ(guest_ld8(MATCH_RECORD + MR_PARTICIPANT_FLAGS), c.flags);
        EXPECT_EQ(r.fakes["fighter_meter_spend"].call(0).args, (std::vector<uint32_t>{f, c.count}));
        if (c.mask & 4) {
            EXPECT_EQ(guest_ld8(RequestRig::rec(4) + TF_PARTNER_MODE), PARTNER_SUPER);
            EXPECT_EQ(guest_ld16(RequestRig::rec(4) + TF_INPUT_CUR), 0u);
        }
    }
}

TEST(title_team_requests, switch_from_edge_and_single_join)
{
    static const struct {
        uint8_t requester_pos, chosen;
        int16_t h1, h2;
        int incoming; // record, -1: nothing
    } cases[] = {{0, 2, 100, 100, 4}, {0, 2, 100, 0, 2}, {0, 1, 0, 0, -1}, {1, 2, 100, 100, -1}};
    for (const auto& c : cases) {
        RequestRig r;
        const guest_addr f = RequestRig::rec(0);
        r.g.write8(f + TF_TEAM_POS, c.requester_pos);
        r.g.write8(f + TF_PARTNER_POS, c.chosen);
        r.g.write16(RequestRig::rec(2) + TF_HEALTH, (uint16_t)c.h1);
        r.g.write16(RequestRig::rec(4) + TF_HEALTH, (uint16_t)c.h2);
        r.g.call_cdecl(gfn::team_switch_from_edge, {f});
        if (c.incoming < 0) {
            EXPECT_TRUE(r.fakes.order().empty());
            continue;
        }
        const guest_addr p = RequestRig::rec((uint32_t)c.incoming);
        EXPECT_EQ(r.pos((uint32_t)c.incoming), 0u);
        EXPECT_EQ(r.pos(0), c.incoming == 4 ? 2u : 1u);
        EXPECT_EQ(r.switch_in_args(), (std::vector<uint32_t>{p, f}));
        EXPECT_EQ(r.fakes["fighter_leave_finish"].call(0).args[0], f);
    }
    RequestRig r;
    const guest_addr f = RequestRig::rec(1);
    r.g.write8(f + TF_PARTNER_POS, 2);
    r.call_reg(gfn::team_partner_join_single, f, 0);
    EXPECT_EQ(guest_ld8(RequestRig::rec(5) + TF_PARTNER_MODE), PARTNER_SINGLE);
    EXPECT_EQ(guest_ld8(RequestRig::rec(5) + TF_MOVE_KIND), 8u);
    EXPECT_EQ(guest_ld8(MATCH_RECORD + MR_PARTICIPANT_FLAGS + 1), 4u);
    EXPECT_EQ(guest_ld8(f + TF_PARTICIPANTS), 1u);
}

TEST(title_team_requests, jump_in_velocity_follows_the_turned_facing)
{
    static const struct {
        uint8_t opponent_facing, turned_facing;
        float x;
        uint32_t vel_x;
    } cases[] = {
        {0, 1, -350.0f, TEAM_JUMP_VEL_X}, {1, 0, 350.0f, TEAM_JUMP_VEL_X_NEG}, {0, 0, -350.0f, TEAM_JUMP_VEL_X_NEG}};
    for (const auto& c : cases) {
        RequestRig r;
        const guest_addr m = RequestRig::rec(2), o = RequestRig::rec(1);
        r.g.write32(m + TF_OPPONENT, o);
        r.g.write8(o + TF_FACING, c.opponent_facing);
        r.g.writef32(m + TF_FLOOR, 5.0f);
        const uint8_t turned = c.turned_facing;
        r.fakes.on_call("fighter_face_opponent", [m, turned](const FakeCall&) { guest_st8(m + TF_FACING, turned); });
        r.call_reg(gfn::team_member_enter_from_edge, 0, m);
        EXPECT_EQ(guest_ldf32(m + TF_POS), c.x);
        EXPECT_EQ(guest_ldf32(m + TF_POS + 4), 125.0f);
        EXPECT_EQ(guest_ld32(m + TF_VEL_X), c.vel_x);
        EXPECT_EQ(guest_ld32(m + TF_VEL_Y), TEAM_JUMP_VEL_Y);
        EXPECT_EQ(guest_ld8(m + TF_GROUND), 2u);
        EXPECT_EQ(r.fakes["fighter_set_state"].call(0).args, (std::vector<uint32_t>{m, 3}));
        EXPECT_EQ(r.fakes["anim_fighter_set"].call(0).args, (std::vector<uint32_t>{m, 1, 10}));
    }
}
