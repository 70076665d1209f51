// The frame's hit detection on fixture fighters and projectiles: the class
// matrix, the deepest hurt box, side 0 first on trades, the cap of 94, the
// catch pass, strict and inclusive box edges.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/title/fighters/hit_test_support.h"
#include "title/fighters/lib/hit_boxes.h"
#include "title/fighters/lib/hit_lists.h"
#include "title/sound/entries/sound.h"

namespace {

enum : uint16_t {
    BOX_FIST = 1,  // x 10, half-width 5
    BOX_BODY = 2,  // x 10, half-width 5 (mirrored on the right-hand fighter)
    BOX_SMALL = 3, // a shallow hurt box
    BOX_DEEP = 4,
    BOX_CATCH = 5,
};

struct HitScene {
    TitleGuest g;
    FighterFixture fx{g};
    ServiceFakes fakes{g};
    guest_addr f0 = fx.fighter(0), f1 = fx.fighter(1);

    HitScene()
    {
        fakes.add({TITLE_SERVICE(hit_fighter_resolve, CDECL, 2), TITLE_SERVICE(sound_play_at_object, CDECL, 2),
                   TITLE_SERVICE(hit_contact_point, REGISTER, 0),
                   TITLE_CALLEE_FAKE(effect_spawn_contact_burst, CDECL, 2)});
        g.writef32(HIT_UNIT_X, 1.0f);
        g.writef32(HIT_UNIT_Y, 1.0f);
        g.writef32(HIT_ZERO, 0.0f);
        guest_stf64(HIT_DEPTH_ZERO, 0.0);
        for (uint32_t i = 0; i < 16; i++)
            g.write8(HIT_CLASS_MATRIX + i, 0);
        g.write8(HIT_COUNT, 0);
        g.write8(HIT_COUNT + 1, 0);
        for (int k = 0; k < 2; k++) {
            fx.set_box(k, BOX_FIST, {10, 5, 0, 5});
            fx.set_box(k, BOX_BODY, {10, 5, 0, 20});
            fx.set_box(k, BOX_SMALL, {10, 5, 18, 3});
            fx.set_box(k, BOX_DEEP, {10, 5, 0, 30});
            fx.set_box(k, BOX_CATCH, {10, 6, 0, 6});
            // Box set 0: fist and body; 1: body only; 2: fist, three hurt boxes.
            fx.set_box_set(k, 0, {BOX_FIST, 0, BOX_BODY, 0, 0, 0, 0, 0});
            fx.set_box_set(k, 1, {0, 0, BOX_BODY, 0, 0, 0, 0, 0});
            fx.set_box_set(k, 2, {BOX_FIST, 0, BOX_SMALL, BOX_DEEP, BOX_BODY, 0, 0, 0});
            g.write8(fx.fighter(k) + HO_ATTACK_CLASS, 2);
            g.write8(fx.fighter(k) + HO_DEFEND_CLASS, 2);
        }
        fx.place(0, 0.0f, 0.0f, 0);
        fx.place(1, 29.0f, 0.0f, 1); // body spans 14-24 against the fist's 5-15
        for (int k = 0; k < 2; k++)
            fx.use_box_set(k, 0);
    }
    void reg(guest_addr o) { g.call_cdecl(gfn::hit_list_register, {o}); }
    void frame() { g.call_cdecl(gfn::hit_run_frame); }
    std::vector<std::vector<uint32_t>> resolved() const
    {
        std::vector<std::vector<uint32_t>> r;
        for (size_t i = 0; i < fakes_count(); i++)
            r.push_back(const_cast<ServiceFakes&>(fakes)["hit_fighter_resolve"].call(i).args);
        return r;
    }
    size_t fakes_count() const { return const_cast<ServiceFakes&>(fakes).count("hit_fighter_resolve"); }
};

} // namespace

TEST(hit_detection, trades_and_class_matrix)
{
    static const struct {
        const char* what;
        uint8_t matrix_11;
        uint8_t result_f0; // +434 of fighter 0 before the frame
        size_t resolved;
        uint8_t contact_f0, contact_f1;
    } cases[] = {
        {"both trade: side 0 first, side 1 still hits back", 0, 0, 2, 1, 1},
        {"the matrix forbids the pair", 1, 0, 0, 0, 0},
        {"fighter 0 still owes its last hit: only fighter 1 hits", 0, 0x80, 1, 1, 0},
    };
    for (const auto& c : cases) {
        HitScene s;
        s.g.write8(HIT_CLASS_MATRIX + 4 * 1 + 1, c.matrix_11);
        s.g.write8(s.f0 + HO_RESULT_BITS, c.result_f0);
        s.reg(s.f0);
        s.reg(s.f1);
        s.frame();
        EXPECT_EQ(s.fakes_count(), c.resolved) << c.what;
        EXPECT_EQ(guest_ld8(s.f0 + HO_CONTACT), c.contact_f0) << c.what;
        EXPECT_EQ(guest_ld8(s.f1 + HO_CONTACT), c.contact_f1) << c.what;
        if (c.resolved == 2) {
            // The after-pass runs the records in order; each was hit by the other.
            EXPECT_EQ(s.resolved(), (std::vector<std::vector<uint32_t>>{{s.f0, s.f1}, {s.f1, s.f0}}));
            EXPECT_EQ(guest_ld8(s.f1 + HO_RESULT_BITS), 0x82u);
            EXPECT_EQ(guest_ld32(s.f1 + HF_ATTACKER), s.f0);
            // Its own attack's entry, linked last when it hit back.
            EXPECT_EQ(guest_ld32(s.f1 + HF_ATTACK_ENTRY), s.fx.attack(1, 0));
            EXPECT_EQ(guest_ld32(s.f0 + HF_ATTACKER), s.f1);
        }
        EXPECT_EQ(guest_ld8(HIT_PREVIOUS), 1u);
        EXPECT_EQ(guest_ld8(HIT_COUNT), 0u);
    }
}

TEST(hit_detection, deepest_hurt_box_and_ties)
{
    static const struct {
        const char* what;
        FixtureBox small, deep;
        uint8_t contact;
        uint16_t box;
    } cases[] = {
        {"the deeper of three", {10, 5, 0, 3}, {10, 5, 0, 30}, 2, BOX_DEEP},
        {"equal depths: the earlier word", {10, 5, 0, 30}, {10, 5, 0, 30}, 1, BOX_SMALL},
        {"only the third overlaps", {10, 5, 100, 3}, {10, 5, 100, 3}, 3, BOX_BODY},
    };
    for (const auto& c : cases) {
        HitScene s;
        s.fx.set_box(1, BOX_SMALL, c.small);
        s.fx.set_box(1, BOX_DEEP, c.deep);
        s.fx.use_box_set(1, 2);
        s.g.write8(s.f1 + HO_ATTACK_CLASS, 0);
        s.reg(s.f0);
        s.reg(s.f1);
        s.frame();
        EXPECT_EQ(guest_ld8(s.f1 + HO_CONTACT), c.contact) << c.what;
        EXPECT_EQ(guest_ld16(s.f1 + HO_HURT_BOX), c.box) << c.what;
        EXPECT_EQ(guest_ld16(s.f0 + HO_ATTACK_BOX), BOX_FIST) << c.what;
    }
}

TEST(hit_detection, strict_and_inclusive_edges)
{
    // Fist spans 5-15; the body, mirrored at x, spans x-15 .. x-5.
    static const struct {
        float x;
        bool depth_hit, overlap;
    } cases[] = {{29.0f, true, true}, {30.0f, false, true}, {30.5f, false, false}};
    for (const auto& c : cases) {
        HitScene s;
        s.fx.place(1, c.x, 0.0f, 1);
        const guest_addr slot = s.g.alloc(4);
        hit_call_regs(s.g, gfn::hit_box_depth, {.eax = BOX_FIST, .ecx = s.f0, .edx = s.f1}, {BOX_BODY, slot});
        EXPECT_EQ(guest_ld8(s.f1 + HO_CONTACT), c.depth_hit ? 1u : 0u) << c.x;
        if (c.depth_hit)
            EXPECT_EQ(guest_ldf32(slot), 25.0f) << "half-heights 5 + 20, no vertical offset";
        EXPECT_EQ(s.g.call_cdecl(gfn::hit_box_overlap, {s.f0, s.f1, BOX_FIST, BOX_BODY}), c.overlap ? 1u : 0u) << c.x;
    }
    // An empty extent: only the defender's box in the depth test, only the
    // first object's in the overlap test.
    HitScene s;
    s.fx.set_box(1, BOX_BODY, {10, 0, 0, 20});
    s.fx.place(1, 24.0f, 0.0f, 1); // centres 4 apart
    const guest_addr slot = s.g.alloc(4);
    hit_call_regs(s.g, gfn::hit_box_depth, {.eax = BOX_FIST, .ecx = s.f0, .edx = s.f1}, {BOX_BODY, slot});
    EXPECT_EQ(guest_ld8(s.f1 + HO_CONTACT), 0u);
    EXPECT_EQ(s.g.call_cdecl(gfn::hit_box_overlap, {s.f0, s.f1, BOX_FIST, BOX_BODY}), 1u);
    EXPECT_EQ(s.g.call_cdecl(gfn::hit_box_overlap, {s.f1, s.f0, BOX_BODY, BOX_FIST}), 0u);
}

TEST(hit_detection, list_cap_side_byte_and_registration_off)
{
    HitScene s;
    const guest_addr objects = s.g.alloc(FIGHTER_RECORD_SIZE * 96);
    for (uint32_t i = 0; i < 95; i++)
        s.reg(objects + FIGHTER_RECORD_SIZE * i);
    EXPECT_EQ(guest_ld8(HIT_COUNT), 94u);
    EXPECT_EQ(guest_ld32(HIT_LIST + 4 * 93), objects + FIGHTER_RECORD_SIZE * 93);
    EXPECT_EQ(guest_ld32(HIT_LIST + (uint32_t)HIT_LIST_SIDE_BYTES), 0xCDCDCDCDu) << "side 1 untouched";

    // A side byte of 2 writes nothing past the list.
    const guest_addr odd = objects + FIGHTER_RECORD_SIZE * 95;
    s.g.write8(odd + OBJ_SIDE, 2);
    s.g.write8(odd + HO_CONTACT, 9);
    const uint32_t past = guest_ld32(HIT_LIST + 2 * HIT_LIST_SIDE_BYTES);
    const uint8_t count2 = guest_ld8(HIT_COUNT + 2);
    s.reg(odd);
    EXPECT_EQ(guest_ld32(HIT_LIST + 2 * HIT_LIST_SIDE_BYTES), past);
    EXPECT_EQ(guest_ld8(HIT_COUNT + 2), count2);
    EXPECT_EQ(guest_ld8(odd + HO_CONTACT), 0u);

    // While a super flash runs nothing registers, +435 included.
    s.g.write8(s.fx.match() + MR_HOLD, 1);
    s.g.write8(s.f1 + HO_CONTACT, 7);
    s.reg(s.f1);
    EXPECT_EQ(guest_ld8(s.f1 + HO_CONTACT), 7u);
    EXPECT_EQ(guest_ld8(HIT_COUNT + 1), 0u);
}

TEST(hit_detection, an_attacker_goes_on_hitting_other_defenders)
{
    HitScene s;
    // Two projectiles of side 1 in the fist's reach.
    std::vector<guest_addr> shots;
    for (int i = 0; i < 2; i++) {
        const guest_addr p = s.g.alloc(FIGHTER_RECORD_SIZE);
        s.fx.give_tables(p, 1);
        s.g.write8(p + OBJ_SIDE, 1);
        s.g.write8(p + HO_DEFEND_CLASS, 2);
        s.g.write8(p + HF_RECORD_NUMBER, 1);
        s.g.writef32(p + HF_POS_X, 29.0f);
        s.g.write16(p + HF_FACING_WORD, 1);
        s.g.write32(p + HF_BOX_SET, s.fx.box_sets(1) + 16);
        shots.push_back(p);
        s.reg(p);
    }
    s.reg(s.f0);
    s.frame();
    for (guest_addr p : shots) {
        EXPECT_EQ(guest_ld8(p + HO_CONTACT), 1u);
        EXPECT_EQ(guest_ld32(p + HF_HITTER), s.f0);
    }
    EXPECT_EQ(s.fakes_count(), 0u) << "projectiles resolve in their own update";
}

TEST(hit_detection, catch_pass)
{
    static const struct {
        const char* what;
        uint16_t armed;
        uint16_t catch_word;
        float x;
        bool caught;
    } cases[] = {
        {"armed catch box", 0x80, 0x8000 | BOX_CATCH, 29.0f, true},
        {"not armed", 0x00, 0x8000 | BOX_CATCH, 29.0f, false},
        {"positive word: no catch box", 0x80, BOX_CATCH, 29.0f, false},
        {"out of reach", 0x80, 0x8000 | BOX_CATCH, 60.0f, false},
    };
    for (const auto& c : cases) {
        HitScene s;
        s.fx.set_box_set(1, 3, {0, c.catch_word, BOX_BODY, 0, 0, 0, 0, 0});
        s.fx.use_box_set(1, 3);
        s.fx.place(1, c.x, 0.0f, 1);
        s.g.write16(s.f1 + HO_CATCH, (uint16_t)(c.armed | 0x1200));
        // Registration is off: only the catch pass can act.
        s.g.write8(s.fx.match() + MR_HOLD, 1);
        s.frame();
        EXPECT_EQ(guest_ld8(s.f1 + HO_HITSTOP), c.caught ? 10u : 0u) << c.what;
        EXPECT_EQ(guest_ld8(s.f0 + HO_HITSTOP), c.caught ? 11u : 0u) << c.what;
        EXPECT_EQ(guest_ld16(s.f1 + HO_CATCH), c.caught ? 0x0000u : (uint16_t)(c.armed | 0x1200)) << c.what;
        EXPECT_EQ(guest_ld8(s.f1 + HO_DEFEND_CLASS), c.caught ? 0u : 2u) << c.what;
        EXPECT_EQ(s.fakes.count("sound_play_at_object"), c.caught ? 1u : 0u) << c.what;
        if (c.caught) {
            EXPECT_EQ(guest_ld16(s.f1 + HO_HURT_BOX), BOX_CATCH);
            EXPECT_EQ(guest_ld16(s.f0 + HO_ATTACK_BOX), BOX_FIST);
            EXPECT_EQ(guest_ld8(s.f1 + HF_CATCH_RECOVERY), 8u);
        }
    }
}

TEST(hit_detection, no_reaction_hitters_and_owned_objects)
{
    HitScene s;
    const guest_addr p = s.g.alloc(FIGHTER_RECORD_SIZE);
    s.fx.give_tables(p, 0);
    s.g.write8(p + OBJ_SIDE, 0);
    s.g.write8(p + HO_ATTACK_CLASS, 0x23); // no reaction, reports to its owner
    s.g.write8(p + HF_RECORD_NUMBER, 2);
    s.g.write8(p + HO_OWN_ATTACK, 0x84);
    s.g.write32(p + HF_BOX_SET, s.fx.box_sets(0));
    s.g.write8(s.fx.attack(0, 4) + 5, 9);
    s.g.write8(s.f1 + HO_ATTACK_CLASS, 0);
    s.reg(p);
    s.reg(s.f1);
    s.frame();
    EXPECT_EQ(guest_ld8(s.f1 + HO_CONTACT), 0x41u);
    EXPECT_EQ(s.fakes_count(), 0u);
    const guest_addr owner = s.fx.fighter(2);
    EXPECT_EQ(guest_ld8(owner + HO_RESULT_BITS), 0x82u);
    EXPECT_EQ(guest_ld32(owner + HO_HIT_TARGET), s.f1);
    EXPECT_EQ(guest_ld8(s.f1 + HO_HITSTOP), 9u);
    EXPECT_EQ(guest_ld8(s.f1 + HF_ATTACK_INDEX), 0x84u);
}
