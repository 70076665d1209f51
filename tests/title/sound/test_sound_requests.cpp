// The title-side request layer: requests by number and by character, the
// request batch's voice rules, and the commands they post.
#include <functional>

#include "tests/title/sound/request_rig.h"

namespace {

std::vector<std::string> interrupt_lines(uint32_t a)
{
    std::vector<std::string> out;
    char line[32];
    for (uint32_t n = 0; n <= 29; n++)
        if (n <= 5 || n >= 10) {
            std::snprintf(line, sizeof line, "stop %02x.%02x.01", a, n);
            out.push_back(line);
        }
    return out;
}

std::vector<std::string> cat(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// From an object or a number to the commands in the ring.
TEST(sound_requests, routing_table)
{
    using Call = std::function<void(RequestRig&, guest_addr)>;
    const struct {
        const char* what;
        Call call;
        std::vector<std::string> posted;
    } cases[] = {
        {"bank-6 sound 30 by command",
         [](RequestRig& r, guest_addr o) {
             r.f.g.call_cdecl(gfn::sound_play_at_object, {o, 30});
         },
         {"start 06.1e.01 p24"}},
        {"bank-6 sound 70 restarts",
         [](RequestRig& r, guest_addr o) {
             r.f.g.call_cdecl(gfn::sound_play_at_object, {o, 70});
         },
         {"stop 06.46.01", "start 06.46.01 p24"}},
        {"bank-6 sound 71 layers",
         [](RequestRig& r, guest_addr o) {
             r.f.g.call_cdecl(gfn::sound_play_at_object, {o, 71});
         },
         {"start 06.47.01 p24"}},
        {"bank-6 sound 77 is a voice in slot 0",
         [](RequestRig& r, guest_addr o) {
             r.f.g.call_cdecl(gfn::sound_play_at_object, {o, 77});
         },
         {"start 06.4d.00 p24"}},
        {"bank-6 sound 78 by command",
         [](RequestRig& r, guest_addr o) {
             r.f.g.call_cdecl(gfn::sound_play_at_object, {o, 78});
         },
         {"start 06.4e.01 p24"}},
        {"sound 33 marked silent",
         [](RequestRig& r, guest_addr o) {
             r.f.g.call_cdecl(gfn::sound_play_at_object, {o, 33});
         },
         {}},
        {"sound 83 beyond the case table",
         [](RequestRig& r, guest_addr o) {
             r.f.g.call_cdecl(gfn::sound_play_at_object, {o, 83});
         },
         {"start 06.53.01 p24"}},
        {"system sound",
         [](RequestRig& r, guest_addr) { r.f.g.call_cdecl(gfn::sound_play_system, {5}); },
         {"stop 07.05.01", "start 07.05.01 p64"}},
        {"system sound 161", [](RequestRig& r, guest_addr) { r.f.g.call_cdecl(gfn::sound_play_system, {161}); }, {}},
        {"menu sound 41 never plays",
         [](RequestRig& r, guest_addr) { r.f.g.call_cdecl(gfn::sound_play_system_alt, {41}); },
         {}},
        {"menu sound 44",
         [](RequestRig& r, guest_addr) { r.f.g.call_cdecl(gfn::sound_play_system_alt, {44}); },
         {"stop 05.2c.01", "start 05.2c.01 p64"}},
        {"centre sound 5 is a voice",
         [](RequestRig& r, guest_addr) { r.f.g.call_cdecl(gfn::sound_play_common_centre, {5}); },
         {"start 06.05.00 p64"}},
        {"fighter bank 41 never plays",
         [](RequestRig& r, guest_addr) {
             r.f.g.call_cdecl(gfn::sound_play_group, {3, 41, 2, 0});
         },
         {}},
        {"bank 6 sound 41 plays",
         [](RequestRig& r, guest_addr) {
             r.f.g.call_cdecl(gfn::sound_play_group, {6, 41, 2, 0});
         },
         {"start 06.29.01 p16"}},
        {"bank 6 sound 161",
         [](RequestRig& r, guest_addr) {
             r.f.g.call_cdecl(gfn::sound_play_group, {6, 161, 2, 0});
         },
         {}},
        {"bank 6 sound 160",
         [](RequestRig& r, guest_addr) {
             r.f.g.call_cdecl(gfn::sound_play_group, {6, 160, 2, 0});
         },
         {"start 06.20.01 p16"}},
        {"fighter sound 12 interrupts",
         [](RequestRig& r, guest_addr) {
             r.f.g.call_cdecl(gfn::sound_play_group, {2, 12, 1, 0});
         },
         cat(cat({"stop 02.17.01"}, interrupt_lines(2)), {"start 02.0c.01 p8"})},
        {"fighter sound above 29 stops itself",
         [](RequestRig& r, guest_addr) {
             r.f.g.call_cdecl(gfn::sound_command_send, {2, 45, 1, 0});
         },
         {"stop 02.17.01", "stop 02.2d.01", "start 02.2d.01 p8"}},
        {"fighter sound in the free set",
         [](RequestRig& r, guest_addr) {
             r.f.g.call_cdecl(gfn::sound_play_group, {2, 25, 1, 0});
         },
         {"stop 02.17.01", "start 02.19.01 p8"}},
        {"character 57 or more always interrupts",
         [](RequestRig& r, guest_addr) {
             r.f.g.call_cdecl(gfn::sound_play_group, {4, 25, 1, 0});
         },
         cat(interrupt_lines(4), {"start 04.19.01 p8"})},
        {"rule with a larger free set",
         [](RequestRig& r, guest_addr) {
             r.f.g.call_cdecl(gfn::sound_play_group, {5, 22, 1, 0});
         },
         {"start 05.16.01 p8"}},
        {"bank above 7 has no rule",
         [](RequestRig& r, guest_addr) {
             r.f.g.call_cdecl(gfn::sound_play_group, {9, 12, 1, 0});
         },
         {"start 09.0c.01 p8"}},
        {"muted",
         [](RequestRig& r, guest_addr) {
             r.f.g.write8(SOUND_MUTE_FLAG, 1);
             r.f.g.call_cdecl(gfn::sound_play_system, {5});
         },
         {}},
        {"anim byte 0x80: sound 0, a voice",
         [](RequestRig& r, guest_addr o) {
             r.f.g.write8(o + SND_OBJ_ANIM_SOUND, 0x80);
             r.f.g.call_cdecl(gfn::sound_play_anim_request, {o});
         },
         {"start 06.00.00 p24"}},
        {"anim byte 0xD0: sound 80",
         [](RequestRig& r, guest_addr o) {
             r.f.g.write8(o + SND_OBJ_ANIM_SOUND, 0xD0);
             r.f.g.call_cdecl(gfn::sound_play_anim_request, {o});
         },
         {"start 06.50.01 p24"}},
        {"anim byte 0xD1",
         [](RequestRig& r, guest_addr o) {
             r.f.g.write8(o + SND_OBJ_ANIM_SOUND, 0xD1);
             r.f.g.call_cdecl(gfn::sound_play_anim_request, {o});
         },
         {}},
        {"anim byte 0x40",
         [](RequestRig& r, guest_addr o) {
             r.f.g.write8(o + SND_OBJ_ANIM_SOUND, 0x40);
             r.f.g.call_cdecl(gfn::sound_play_anim_request, {o});
         },
         {}},
        {"anim byte 5: character sound",
         [](RequestRig& r, guest_addr o) {
             r.f.g.write8(o + SND_OBJ_ANIM_SOUND, 5);
             r.f.g.call_cdecl(gfn::sound_play_anim_request, {o});
         },
         cat(cat({"stop 01.17.01"}, interrupt_lines(1)), {"start 01.05.01 p24"})},
    };
    for (const auto& c : cases) {
        RequestRig r;
        // Character id 60 has no play rule: the default play of its bank.
        const guest_addr o = r.object(3.0f, 60, 1);
        c.call(r, o);
        EXPECT_EQ(r.posted(), c.posted) << c.what;
        EXPECT_TRUE(r.f.balanced()) << c.what;
    }
}

TEST(sound_requests, stop_all_sound_stops_every_voice_slot)
{
    RequestRig r;
    const guest_addr o = r.object(3.0f, 4, 1);
    r.f.g.call_cdecl(gfn::sound_play_at_object, {o, 31});
    const std::vector<std::string> got = r.posted();
    ASSERT_EQ(got.size(), 72u) << "36 slots, two stops each";
    EXPECT_EQ(got[0], "stop 00.00.00");
    EXPECT_EQ(got[1], "stop 00.00.01");
    // Character 4 then fades four of its bank's sounds through voice slots.
    for (uint32_t k = 0; k < 4; k++)
        EXPECT_EQ(guest_ld8(SOUND_VOICE_SLOTS + 20 * k), 2u) << k;
    EXPECT_EQ(guest_ld32(SOUND_VOICE_SLOTS + 20 * 3 + VS_SOUND), 48u);
}

TEST(sound_requests, pan_follows_the_screen_position)
{
    static const struct {
        float x;
        uint32_t pan;
    } cases[] = {{-40.0f, 0}, {0.0f, 0}, {7.9f, 56}, {15.0f, 120}, {700.0f, 120}};
    for (const auto& c : cases) {
        RequestRig r;
        r.f.g.call_cdecl(gfn::sound_play_at_object, {r.object(c.x, 60, 1), 30});
        char want[32];
        std::snprintf(want, sizeof want, "start 06.1e.01 p%u", c.pan);
        EXPECT_EQ(r.posted(), std::vector<std::string>{want}) << c.x;
    }
}

TEST(sound_requests, alternate_numbers_and_hit_pairs)
{
    static const struct {
        const char* what;
        uint8_t character, hit_flags, hit_level;
        uint32_t state_a, state_b;
        uint32_t sound, mapped;
    } cases[] = {
        {"flags clear: the number itself", 1, 0, 0, 0, 0, 30, 30},
        {"flags clear, low number kept", 1, 0, 0, 0, 0, 5, 0},
        {"low number mapped by the case table", 1, 0, 0, 0x8000, 0, 6, 106},
        {"state flag maps", 1, 0, 0, 0x1000000, 0, 30, 130},
        {"second state word maps", 1, 0, 0, 0, 0x4000, 30, 130},
        {"bit 7 maps", 1, 0x80, 0, 0, 0, 30, 130},
        {"both map twice", 1, 0x80, 0, 0x10000, 0, 30, 230},
        {"character 20 never maps", 20, 0x80, 0, 0, 0, 30, 0},
    };
    for (const auto& c : cases) {
        RequestRig r;
        r.f.g.write_table32(SOUND_MAP_TARGETS, {0x99F0F, 0x99F12});
        for (uint32_t s = 4; s <= 16; s++)
            r.f.g.write8(SOUND_MAP_CASES + s - 4, s == 6 ? 1 : 0);
        for (uint32_t s = 0; s < 256; s++)
            r.f.g.write8(SOUND_ALTERNATE_NUMBERS + s, (uint8_t)(s + 100));
        const guest_addr f = r.object(3.0f, c.character, 1);
        r.f.g.write8(f + SND_FIGHTER_HIT_FLAGS, c.hit_flags);
        r.f.g.write32(f + SND_FIGHTER_STATE_A, c.state_a);
        r.f.g.write32(f + SND_FIGHTER_STATE_B, c.state_b);
        EXPECT_EQ(r.f.call_reg2(gfn::sound_id_map, SOUND_REG_ESI, f, SOUND_REG_EDX, 0xAB00 | c.sound), c.mapped)
            << c.what;
    }
    static const struct {
        uint8_t hit_flags, hit_level;
        const char* line;
    } pairs[] = {{0, 4, "start 06.30.01 p24"}, {0, 5, "start 06.31.01 p24"}, {0x80, 0, "start 06.31.01 p24"}};
    for (const auto& p : pairs) {
        RequestRig r;
        const guest_addr f = r.object(3.0f, 60, 1);
        r.f.g.write8(f + SND_FIGHTER_HIT_FLAGS, p.hit_flags);
        r.f.g.write8(f + SND_FIGHTER_HIT_LEVEL, p.hit_level);
        r.f.g.call_cdecl(gfn::sound_play_hit48, {f});
        EXPECT_EQ(r.posted(), std::vector<std::string>{p.line}) << (int)p.hit_level;
    }
}

// ---- Character sounds -------------------------------------------------------------------

TEST(sound_character, rules_remap_and_owner)
{
    const struct {
        const char* what;
        uint8_t character;
        bool owner, remap;
        uint32_t index;
        std::vector<std::string> posted;
        uint8_t slot_state; // voice slot 0 afterwards
    } cases[] = {
        {"default play in the owner's bank",
         60,
         true,
         false,
         7,
         {"stop 02.17.01", "interrupt", "start 02.07.01 p40"},
         0},
        {"decay rule", 10, false, false, 31, {"start 01.1f.00 p24"}, 4},
        {"timed rule", 11, false, false, 36, {"start 01.24.00 p24"}, 5},
        {"index beyond the rule plays the default",
         10,
         false,
         false,
         9,
         {"stop 01.17.01", "interrupt", "start 01.09.01 p24"},
         0},
        {"remap silences", 10, false, true, 12, {}, 0},
        {"remap replaces", 10, false, true, 13, {"start 01.1f.00 p24"}, 4},
        {"cut 43 in the object's own bank", 10, true, false, 43, {"stop 01.1e.01"}, 0},
        {"cut 43 outside 4-54 does nothing", 3, true, false, 43, {}, 0},
    };
    for (const auto& c : cases) {
        RequestRig r;
        r.f.g.write_table32(SOUND_PLAY_RULE_TARGETS, {0x9B309, 0x9B557, 0x9B54B});
        r.f.g.write_table32(SOUND_CUT_RULE_TARGETS, {0x9B08F, 0x9B729});
        for (uint32_t ch = 0; ch <= 58; ch++)
            r.f.g.write8(SOUND_PLAY_RULE_CASES + ch, ch == 10 ? 0 : ch == 11 ? 1 : 2);
        for (uint32_t ch = 4; ch <= 54; ch++)
            r.f.g.write8(SOUND_CUT_RULE_CASES + ch - 4, ch == 10 ? 0 : 1);
        const guest_addr table = r.f.g.alloc(64);
        for (uint32_t i = 0; i < 64; i++)
            r.f.g.write8(table + i, i == 12 ? 0xFE : i == 13 ? 31 : 0xFF);
        r.f.g.write32(SOUND_CHARACTER_REMAP + 4 * c.character, table);
        r.f.g.write8(r.game_state + SND_GS_REMAP, c.remap ? 1 : 0);
        const guest_addr o = r.object(3.0f, c.character, 1);
        if (c.owner)
            r.f.g.write32(o + SND_OBJ_OWNER, r.object(5.0f, 0, 2));
        r.f.g.call_cdecl(gfn::sound_character_play, {o, c.index});
        std::vector<std::string> want;
        for (const std::string& s : c.posted) {
            if (s == "interrupt") {
                const auto lines = interrupt_lines(c.owner ? 2 : 1);
                if (c.index <= 29)
                    want.insert(want.end(), lines.begin(), lines.end());
                continue;
            }
            want.push_back(s);
        }
        EXPECT_EQ(r.posted(), want) << c.what;
        EXPECT_EQ(guest_ld8(SOUND_VOICE_SLOTS), c.slot_state) << c.what;
    }
}

TEST(sound_character, index_above_63_and_fighter_voices)
{
    RequestRig r;
    r.f.g.write_table32(SOUND_PLAY_RULE_TARGETS, {0x9B54B});
    for (uint32_t ch = 0; ch <= 58; ch++)
        r.f.g.write8(SOUND_PLAY_RULE_CASES + ch, 0);
    const guest_addr o = r.object(3.0f, 9, 9);
    r.f.g.call_cdecl(gfn::sound_character_play, {o, 64});
    EXPECT_TRUE(r.posted().empty());
    r.f.g.write16(o + SND_FIGHTER_HEALTH_WORD, 0);
    r.f.g.call_cdecl(gfn::sound_fighter_voice_random, {o});
    EXPECT_TRUE(r.posted().empty()) << "health 0";
    r.f.g.write16(o + SND_FIGHTER_HEALTH_WORD, 100);
    FakeFunction& rng = r.f.g.fake(gfn::rng_next, GUEST_CONV_CDECL, 0, 0x37);
    r.f.g.call_cdecl(gfn::sound_fighter_voice_random, {o});
    r.f.g.write8(o + SND_OBJ_CHARACTER, 32);
    r.f.g.call_cdecl(gfn::sound_fighter_voice_random, {o});
    EXPECT_EQ(rng.calls.size(), 1u) << "character 32 draws nothing";
    const std::vector<std::string> got = r.posted();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back(), "start 09.01.01 p24");
    EXPECT_NE(std::find(got.begin(), got.end(), "start 09.02.01 p24"), got.end()) << "1 + (0x37 & 1)";
}

TEST(sound_character, stage_and_character_25_sounds_need_their_fighter)
{
    static const struct {
        const char* what;
        uint8_t fighter_character;
        uint8_t bank_index;
        bool stage;
        std::vector<std::string> posted;
    } cases[] = {
        {"stage sound in the stage fighter's bank", 24, 3, true, {"start 09.05.01 p40"}},
        {"stage sound without the stage fighter", 23, 3, true, {}},
        {"character-25 sound in its bank", 25, 9, false, {"start 09.05.01 p24"}},
        {"character-25 sound without the fighter", 23, 3, false, {}},
    };
    for (const auto& c : cases) {
        RequestRig r;
        for (uint32_t k = 0; k < 6; k++)
            guest_fill(SOUND_FIGHTER_RECORDS + 1472 * k, 0, 1472);
        const guest_addr fighter = SOUND_FIGHTER_RECORDS + 1472 * 4;
        r.f.g.write8(fighter + SND_OBJ_CHARACTER, c.fighter_character);
        r.f.g.write8(fighter + SND_OBJ_BANK_INDEX, c.bank_index);
        r.f.g.writef32(fighter + SND_OBJ_POSITION, 5.0f);
        r.f.g.write8(sound_bank_record(3) + BANK_RECORD_BANK, 9);
        if (c.stage)
            r.f.g.call_cdecl(gfn::sound_play_stage, {5});
        else
            r.f.g.call_cdecl(gfn::sound_play_at_fighters, {r.object(3.0f, 60, 1), 5});
        EXPECT_EQ(r.posted(), c.posted) << c.what;
    }
}

} // namespace
