// Fighter 2: the attack phase starts (planted and launched), their second
// entry at the voice, the walking frames, the fall and the shot frame.
#include <gtest/gtest.h>

#include "tests/kit/title/fighters/fighter_kit.h"
#include "title/core/entries/platform.h"
#include "title/fighters/fighter02/fighter02.h"

namespace {

struct F02 {
    TitleGuest g;
    FighterFixture fx{g, 2};
    ServiceFakes fakes{g};
    FighterAnimScript anim{g, {}};
    F02() { fighter_service_fakes(fakes); }
    void show(uint8_t b0, uint8_t tag, uint8_t b17, bool end)
    {
        anim.script(0x3E, 0, {{0, 0, 0, 0, false}, {b0, tag, 0, b17, end}});
        g.call_cdecl(gfn::anim_fighter_set, {fx.a, 0x3E, 0});
        anim.sets.clear();
        anim.steps = 0;
    }
};

TEST(fighter02_attacks, ground_starts)
{
    static const struct {
        GuestEntry start;
        uint32_t sub_byte;
        uint8_t attack;
        uint32_t meter;
        bool voice;
        uint8_t strength, index;
        std::vector<std::string> order;
    } cases[] = {
        {gfn::fighter02_attack_start_32,
         FM_SUB2,
         50,
         8,
         true,
         0,
         0,
         {"fighter_meter_gain", "fighter_face_opponent", "fighter_spawn_floor_effect", "sound_character_play"}},
        {gfn::fighter02_attack_start_35,
         FM_SUB2,
         51,
         8,
         true,
         1,
         2,
         {"fighter_face_opponent", "fighter_spawn_floor_effect", "fighter_meter_gain", "sound_character_play"}},
        {gfn::fighter02_attack_start_40,
         FM_SUB,
         48,
         6,
         false,
         0,
         4,
         {"fighter_meter_gain", "fighter_face_opponent", "fighter_spawn_floor_effect"}},
        {gfn::fighter02_attack_start_40,
         FM_SUB,
         48,
         6,
         false,
         1,
         5,
         {"fighter_meter_gain", "fighter_face_opponent", "fighter_spawn_floor_effect"}},
        {gfn::fighter02_attack_start_40,
         FM_SUB,
         48,
         6,
         false,
         2,
         6,
         {"fighter_meter_gain", "fighter_face_opponent", "fighter_spawn_floor_effect"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.start.addr << std::dec << " strength " << (int)c.strength);
        F02 t;
        const guest_addr f = t.fx.a;
        t.g.write8(f + FM_SUB, 3);
        t.g.write8(f + FM_SUB2, 3);
        t.g.write8(f + FM_CMD_STRENGTH, c.strength);
        t.fx.set_floor(f, 6.5f);
        t.g.writef32(f + FM_Y, 30.0f);
        for (uint32_t o : {FM_VX, FM_VY, FM_AX, FM_AY})
            t.g.writef32(f + o, 2.0f);
        t.g.write8(f + FM_JUMP, 2);
        t.g.write8(f + FM_GROUND, 2);
        t.g.write8(f + FM_CONTACT, 1);
        t.g.call_cdecl(c.start, {f});
        EXPECT_EQ(t.fx.u8(f, c.sub_byte), 4);
        EXPECT_EQ(t.fx.u8(f, c.sub_byte == FM_SUB ? FM_SUB2 : FM_SUB), 3);
        EXPECT_EQ(t.fx.u8(f, FM_ATTACK), c.attack);
        EXPECT_EQ(t.fx.u8(f, FM_CONTACT), 0);
        EXPECT_EQ(t.fx.moves(f), 1);
        EXPECT_EQ(t.fakes["fighter_meter_gain"].call(0).args, (std::vector<uint32_t>{f, c.meter}));
        EXPECT_EQ(t.fx.f32(f, FM_Y), 6.5f);
        for (uint32_t o : {FM_VX, FM_VY, FM_AX, FM_AY})
            EXPECT_EQ(guest_ld32(f + o), 0u);
        EXPECT_EQ(t.fx.u8(f, FM_JUMP), 0);
        EXPECT_EQ(t.fx.u8(f, FM_GROUND), 0);
        EXPECT_EQ(trace_of(t.fakes.order(), {"fighter_meter_gain", "fighter_face_opponent",
                                             "fighter_spawn_floor_effect", "sound_character_play"}),
                  c.order);
        if (c.voice)
            EXPECT_EQ(t.fakes["sound_character_play"].call(0).args, (std::vector<uint32_t>{f, 3}));
        EXPECT_EQ(t.anim.sets, (std::vector<std::pair<uint8_t, uint8_t>>{{21, c.index}}));
    }
}

TEST(fighter02_attacks, second_entry_at_the_voice)
{
    F02 t;
    const guest_addr f = t.fx.a;
    GuestCpuState* c = guest_cpu();
    const uint32_t esp = c->esp;
    guest_push32(f);
    const uint32_t at_argument = c->esp;
    guest_push32(GUEST_RETURN_MARKER);
    guest_push32(TEST_CANARY_ESI);                       // the caller's esi
    for (uint32_t w : {0xA4u, 0xA3u, 0xA2u, 0xA1u, 17u}) // four argument words, the voice on top
        guest_push32(w);
    c->esi = f;
    c->ebx = TEST_CANARY_EBX;
    c->edi = TEST_CANARY_EDI;
    guest_host_fn h = dispatch_find(gfn::fighter02_attack_start_36.addr);
    ASSERT_NE(h, nullptr);
    h();
    EXPECT_EQ(c->esp, at_argument);
    EXPECT_EQ(c->esi, (uint32_t)TEST_CANARY_ESI);
    EXPECT_EQ(c->ebx, (uint32_t)TEST_CANARY_EBX);
    EXPECT_EQ(t.fakes["sound_character_play"].call(0).args, (std::vector<uint32_t>{f, 17}));
    EXPECT_EQ(t.anim.sets, (std::vector<std::pair<uint8_t, uint8_t>>{{21, 2}}));
    c->esp = esp;
}

TEST(fighter02_attacks, jump_starts)
{
    const uint32_t FAST = 0x40555555, FAST_BACK = 0xC0555555, SLOW = 0x40200000, SLOW_BACK = 0xC0200000;
    static const struct {
        const char* what;
        GuestEntry start;
        uint8_t computer;
        uint16_t display, held, latched;
        uint32_t vx;
    } cases[] = {
        {"none held, display 0", gfn::fighter02_jump_attack_start_34, 0, 0, 0, 0, FAST_BACK},
        {"none held, display 1", gfn::fighter02_jump_attack_start_34, 0, 1, 0, 0, FAST},
        {"forward held, display 0", gfn::fighter02_jump_attack_start_34, 0, 0, 0x0400, 0, FAST},
        {"back held, display 0", gfn::fighter02_jump_attack_start_34, 0, 0, 0x0800, 0, FAST_BACK},
        {"back held, display 2", gfn::fighter02_jump_attack_start_34, 0, 2, 0x0800, 0, FAST_BACK},
        {"forward held, display 1", gfn::fighter02_jump_attack_start_38, 0, 1, 0x0400, 0, SLOW},
        {"player ignores the latched copy", gfn::fighter02_jump_attack_start_38, 0, 1, 0, 0x0800, SLOW},
        {"computer steers by the copy", gfn::fighter02_jump_attack_start_38, 1, 1, 0, 0x0800, SLOW_BACK},
        {"computer, forward", gfn::fighter02_jump_attack_start_38, 1, 0, 0x0800, 0x0400, SLOW},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        F02 t;
        const guest_addr f = t.fx.a;
        const bool first = c.start.addr == gfn::fighter02_jump_attack_start_34.addr;
        t.g.write8(f + FM_COMPUTER, c.computer);
        t.g.write16(f + FM_DISPLAY_FACING, c.display);
        t.g.write16(f + F02_HELD, c.held);
        t.g.write16(f + FM_WORK, c.latched);
        t.g.writef32(f + FM_AX, 5.0f);
        t.g.call_cdecl(c.start, {f});
        EXPECT_EQ(guest_ld32(f + FM_VX), c.vx);
        EXPECT_EQ(guest_ld32(f + FM_VY), 0x40CDB6DBu);
        EXPECT_EQ(guest_ld32(f + FM_AY), 0xBF4DB6DBu);
        EXPECT_EQ(guest_ld32(f + FM_AX), 0u);
        EXPECT_EQ(t.fx.u8(f, FM_SUB2), 1);
        EXPECT_EQ(t.fx.u8(f, FM_ATTACK), first ? 52 : 53);
        EXPECT_EQ(t.fx.moves(f), 1);
        EXPECT_EQ(t.fakes["fighter_meter_gain"].call(0).args, (std::vector<uint32_t>{f, 8}));
        EXPECT_EQ(t.fakes.count("fighter_face_opponent"), 1u);
        EXPECT_EQ(t.anim.sets, (std::vector<std::pair<uint8_t, uint8_t>>{{21, (uint8_t)(first ? 1 : 3)}}));
    }
}

TEST(fighter02_attacks, walking_frames)
{
    const uint32_t FAST = 0x40555555, FAST_BACK = 0xC0555555, SLOW = 0x40200000;
    static const struct {
        const char* what;
        GuestEntry walk;
        uint8_t computer, b0, tag;
        uint16_t held, latched;
        bool end;
        uint32_t vx;
        uint8_t attack;
    } cases[] = {
        {"untagged frame stops", gfn::fighter02_attack_walk_33, 0, 0, 0, 0x0400, 0, false, 0, 0x66},
        {"forward", gfn::fighter02_attack_walk_33, 0, 0, 1, 0x0400, 0, false, FAST, 0x66},
        {"both: back wins", gfn::fighter02_attack_walk_33, 0, 0, 0x80, 0x0C00, 0, false, FAST_BACK, 0x66},
        {"none held", gfn::fighter02_attack_walk_33, 0, 0, 1, 0x3000, 0, false, 0, 0x66},
        {"a new hit", gfn::fighter02_attack_walk_33, 0, 9, 1, 0x0400, 0, false, FAST, 9},
        {"computer by the copy", gfn::fighter02_attack_walk_33, 1, 0, 1, 0x0800, 0x0400, false, FAST, 0x66},
        {"the end first", gfn::fighter02_attack_walk_33, 0, 9, 1, 0x0400, 0, true, 0x3F800000, 0x66},
        {"37 never arms", gfn::fighter02_attack_walk_37, 0, 9, 1, 0x0400, 0, false, SLOW, 0x66},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        F02 t;
        const guest_addr f = t.fx.a;
        t.g.write8(f + FM_COMPUTER, c.computer);
        t.g.write16(f + F02_HELD, c.held);
        t.g.write16(f + FM_WORK, c.latched);
        t.g.write8(f + FM_ATTACK, 0x66);
        t.g.writef32(f + FM_VX, 1.0f);
        t.g.writef32(f + FM_VY, 1.0f);
        t.show(c.b0, c.tag, 0, c.end);
        t.g.call_cdecl(c.walk, {f});
        EXPECT_EQ(t.fx.f32(f, FM_X), 1.0f);
        EXPECT_EQ(t.fx.f32(f, FM_Y), 0.0f) << "a horizontal step only";
        EXPECT_EQ(guest_ld32(f + FM_VX), c.vx);
        EXPECT_EQ(t.fx.u8(f, FM_ATTACK), c.attack);
        EXPECT_EQ(t.fx.moves(f), c.attack == 0x66 ? 0 : 1);
        EXPECT_EQ(t.fx.u8(f, FM_FRAME0), c.attack == 0x66 ? c.b0 : 0);
        EXPECT_EQ(t.fx.u8(f, FM_TAG), c.tag) << "the tag stays";
        EXPECT_EQ(t.fakes.count("fighter_end_action"), c.end ? 1u : 0u);
        EXPECT_EQ(t.fakes.count("fighter_spawn_ground_trail"), 1u);
    }
}

TEST(fighter02_attacks, fall)
{
    for (bool floor : {false, true}) {
        F02 t;
        const guest_addr f = t.fx.a;
        t.g.writef32(f + FM_VY, -2.0f);
        t.g.writef32(f + FM_Y, 10.0f);
        t.fakes.script("fighter_reached_floor", {floor ? 0x301u : 0x300u});
        t.g.call_cdecl(gfn::fighter02_air_fall_39, {f});
        EXPECT_EQ(t.fakes.count("fighter_land"), floor ? 1u : 0u);
        EXPECT_EQ(t.fx.f32(f, FM_Y), floor ? 10.0f : 8.0f);
        EXPECT_EQ(t.anim.steps, floor ? 0 : 1);
    }
}

TEST(fighter02_attacks, shot_frame)
{
    static const struct {
        const char* what;
        int8_t tag;
        uint8_t strength;
        uint16_t display;
        bool end;
        float vx;
        bool spawn;
    } cases[] = {
        {"no tag", 0, 0, 1, false, 0.0f, false},
        {"tag 1", 1, 0, 1, false, 1.5f, false},
        {"tag 1, second strength", 1, 1, 1, false, -3.0f, false},
        {"tag 1, display 0", 1, 0, 0, false, -1.5f, false},
        {"tag 2 spawns", 2, 0, 1, false, 6.0f, true},
        {"tag 2, strength 2 reads the next row", 2, 2, 1, false, 10.5f, true},
        {"negative tag reads before the table", -1, 1, 1, false, -4.5f, false},
        {"the end first", 2, 0, 1, true, 5.0f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        F02 t;
        const guest_addr f = t.fx.a;
        // Speeds by (strength + 2 x tag), from two entries before the table.
        const int16_t speeds[] = {8, -3, 0, 0, 1, -2, 4, 6, 7, 0};
        for (int i = 0; i < 10; i++)
            t.g.write16(F02_SHOT_SPEEDS + 2 * (i - 2), (uint16_t)speeds[i]);
        t.g.writef32(F02_SHOT_SCALE, 1.5f);
        t.g.write8(f + FM_CMD_STRENGTH, c.strength);
        t.g.write16(f + FM_DISPLAY_FACING, c.display);
        t.g.writef32(f + FM_VX, 5.0f);
        t.show(0, 0, (uint8_t)c.tag, c.end);
        t.g.call_cdecl(gfn::fighter02_shot_state_41, {f});
        EXPECT_EQ(t.fx.f32(f, FM_X), 5.0f);
        EXPECT_EQ(t.fx.f32(f, FM_VX), c.vx);
        EXPECT_EQ(t.fakes.count("fighter02_fxb_spawn_1"), c.spawn ? 1u : 0u);
        EXPECT_EQ(t.fx.u8(f, FM_FRAME17), c.end ? (uint8_t)c.tag : 0);
        EXPECT_EQ(t.fakes.count("fighter_end_action"), c.end ? 1u : 0u);
    }
}

} // namespace
