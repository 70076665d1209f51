// Scene commands and the set-up routines of the bigger ones.
#include <gtest/gtest.h>

#include "tests/kit/title/title_kit.h"
#include "title/core/entries/platform.h"
#include "title/core/main_loop.h"
#include "title/core/scene_sets.h"
#include "title/core/scenes.h"
#include "title/game/entries/screens.h"
#include "title/game/entries/stages.h"

namespace {

const guest_addr F = 0x1000000, S = 0x1100000, L = 0x1300000, P = 0x1400000;

std::vector<std::string> s_stops;
void record_stop(const char* why) { s_stops.push_back(why); }

using Args = std::vector<uint32_t>;

// The buffers in the test guest's RAM, every service below the scene code
// faked. The command table maps command n to the code address given.
struct SceneRig {
    TitleGuest g;
    ServiceFakes fakes{g};
    guest_addr gs = 0;
    SceneRig()
    {
        gs = g.game_state_block();
        g.write32(SCENE_WORK_PTR, F);
        g.write32(SCENE_DATA_PTR, S);
        g.write32(SCENE_LIST_PTR, L);
        g.write32(SCENE_POOL_PTR, P);
        fakes.add({TITLE_SERVICE(request_load_wait, CDECL, 3), TITLE_SERVICE(lz16_decompress, CDECL, 2),
                   TITLE_SERVICE(tex_register, CDECL, 2), TITLE_SERVICE(gfx_render_state_set, CDECL, 2),
                   TITLE_SERVICE(menu_music_stream_status, CDECL, 1), TITLE_SERVICE(guest_ret_stub, CDECL, 0),
                   TITLE_SERVICE(request_handles_release, CDECL, 0), TITLE_SERVICE(request_step, CDECL, 1),
                   TITLE_SERVICE(menu_picture_loaded, CDECL, 1), TITLE_SERVICE(tex_tim2_header_parse, CDECL, 2),
                   TITLE_CALLEE_FAKE(tex_upload_list_flush, CDECL, 3), TITLE_CALLEE_FAKE(tex_file_load, CDECL, 4),
                   TITLE_CALLEE_FAKE(tex_upload_list_clear, CDECL, 0),
                   TITLE_SERVICE(menu_picture_pool_create, CDECL, 1), TITLE_SERVICE(menu_pictures_load_file, CDECL, 1),
                   TITLE_SERVICE(menu_pictures_load_bundle, CDECL, 1), TITLE_CALLEE_FAKE(tex_register_all, CDECL, 2),
                   TITLE_CALLEE_FAKE(tex_picture_compose, CDECL, 5),
                   TITLE_CALLEE_FAKE(tex_picture_compose_b, CDECL, 2)});
        for (uint32_t i = 0; i < 0x100; i += 4) {
            g.write32(S + i, 0);
            g.write32(L + i, 0);
            g.write32(F + i, 0);
        }
    }
    void command_at(int32_t n, guest_addr code) { g.write32(SCENE_COMMAND_TABLE + 4 * (uint32_t)(n - 1), code); }
    void dispatch(int32_t n, int32_t scene)
    {
        g.run_host([&] { scene_command_dispatch(n, scene); });
    }
    std::vector<Args> calls(const char* name)
    {
        std::vector<Args> out;
        for (size_t i = 0; i < fakes.count(name); i++)
            out.push_back(fakes[name].call(i).args);
        return out;
    }
    // A resource list of n continuing entries at list, offsets 0x100 * (k + 1).
    void list(guest_addr at, uint32_t n)
    {
        for (uint32_t k = 0; k < n; k++) {
            g.write16(at + 16 * k, 1);
            g.write32(at + 16 * k + 8, 0x100 * (k + 1));
        }
        g.write16(at + 16 * n, 0);
        g.write32(at + 16 * n + 8, 0x77);
    }
};

} // namespace

TEST(title_scenes, numbers_outside_the_table_only_reset)
{
    for (int32_t n : {0, 38, -1}) {
        SceneRig r;
        r.g.write32(TEXTURE_SETUP_FLAGS, 5);
        r.g.write32(TEXTURE_SETUP_SWITCH, 1);
        r.dispatch(n, 3);
        EXPECT_EQ(guest_ld32(TEXTURE_SETUP_FLAGS), 0u);
        EXPECT_EQ(guest_ld32(TEXTURE_SETUP_SWITCH), 0u);
        EXPECT_EQ(r.fakes.order(), (std::vector<std::string>{"gfx_render_state_set", "gfx_render_state_set"})) << n;
        EXPECT_EQ(r.calls("gfx_render_state_set"), (std::vector<Args>{{1, 0}, {2, 0}}));
    }
}

TEST(title_scenes, pair_command_registers_a_set)
{
    SceneRig r;
    r.command_at(15, 0x4A4FE);
    r.g.write32(0x5FA2B0, 0xD0D0);
    r.g.write_table32(F, {0x10, 0x20, 0x30});
    r.list(S, 2);
    r.dispatch(15, 0);
    EXPECT_EQ(r.calls("request_load_wait"), (std::vector<Args>{{866, F, 2}, {867, S, 2}}));
    EXPECT_EQ(guest_ld32(F), F + 0x10);
    EXPECT_EQ(guest_ld32(F + 8), F + 0x30);
    EXPECT_EQ(guest_ld32(S + 8), S + 0x100);
    EXPECT_EQ(guest_ld32(S + 24), S + 0x200);
    EXPECT_EQ(guest_ld32(S + 40), 0x77u) << "the list ends at an entry whose i16 is 0";
    EXPECT_EQ(r.calls("tex_register"), (std::vector<Args>{{0x850, S}}));
    EXPECT_EQ(r.calls("tex_upload_list_flush"), (std::vector<Args>{{0xD0D0, F, 0x850}}));
    EXPECT_EQ(r.calls("tex_file_load"), (std::vector<Args>{{0xD0D0, F, 6, 0}}));
    EXPECT_EQ(
        trace_of(r.fakes.order(), {"request_load_wait", "tex_register", "tex_upload_list_flush", "tex_file_load"}),
        (std::vector<std::string>{"request_load_wait", "request_load_wait", "tex_register", "tex_upload_list_flush",
                                  "tex_file_load"}));
}

TEST(title_scenes, empty_list_is_registered_unrelocated)
{
    SceneRig r;
    r.command_at(1, 0x4A7D8);
    r.list(L, 0);
    r.dispatch(1, 0);
    EXPECT_EQ(guest_ld32(L + 8), 0x77u);
    EXPECT_EQ(r.calls("request_load_wait"), (std::vector<Args>{{899, F, 2}, {900, L, 2}}));
    EXPECT_EQ(r.calls("tex_register"), (std::vector<Args>{{0xC90, L}}));
}

TEST(title_scenes, stage_commands_by_scene)
{
    static const struct {
        guest_addr code;
        uint8_t scene_byte;
        std::vector<Args> waits;
    } cases[] = {
        {0x4A09E, 35, {{0x303, F, 2}, {0x403, S, 2}, {972, F + 0x41000, 2}}},
        {0x4A09E, 4, {{0x304, F, 2}, {0x404, S, 2}}},
        {0x4A5D7, 35, {{0x300 + 35, F, 2}, {972, F + 0x41000, 2}}}, // first file by the full byte
        {0x4A5D7, 12, {{0x30C, F, 2}, {972, F + 0x41000, 2}}},
    };
    for (const auto& c : cases) {
        SceneRig r;
        for (uint32_t i = 0; i < (STAGE_FIRST_FILES - STAGE_LIST_FILES) / 4; i++)
            r.g.write32(STAGE_LIST_FILES + 4 * i, 0x400 + i);
        for (uint32_t i = 0; i < 40; i++)
            r.g.write32(STAGE_FIRST_FILES + 4 * i, 0x300 + i);
        r.g.write8(SCENE_BYTE, c.scene_byte);
        r.command_at(7, c.code);
        r.list(L, 1);
        r.g.call_cdecl(gfn::scene_command, {7});
        EXPECT_EQ(r.calls("request_load_wait"), c.waits) << std::hex << c.code << " " << (int)c.scene_byte;
        EXPECT_EQ(r.calls("lz16_decompress"), (std::vector<Args>{{S, L}}));
        EXPECT_EQ(r.calls("tex_register"), (std::vector<Args>{{0xC10, L}}));
        EXPECT_EQ(r.calls("tex_upload_list_flush"), (std::vector<Args>{{STAGE_SET_DESCRIPTOR, F, 0xC10}}));
        EXPECT_EQ(r.fakes.count("tex_upload_list_clear"), 1u);
        EXPECT_EQ(guest_ld32(L + 8), L + 0x100);
        EXPECT_EQ(guest_ld32(TEXTURE_SETUP_FLAGS), 4u);
    }
}

TEST(title_scenes, unknown_command_code_is_reported)
{
    SceneRig r;
    r.command_at(3, 0x4A000);
    StderrCapture err;
    r.dispatch(3, 0);
    EXPECT_NE(err.take().find("none of the commands"), std::string::npos);
    EXPECT_EQ(r.fakes.count("request_load_wait"), 0u);
}

TEST(title_scenes, hud_command_keeps_four_texture_words)
{
    SceneRig r;
    r.command_at(2, 0x4A19B);
    const guest_addr desc = r.g.alloc(32), slots = r.g.alloc(76 * 4);
    r.g.write32(HUD_SET_WORD, desc);
    r.g.write32(desc + 4, slots);
    for (uint32_t i = 0; i < 4; i++)
        r.g.write32(slots + 76 * i + 0x44, 0xAB00 + i);
    for (uint32_t i = 0; i < 0x3A000; i += 4)
        r.g.write32(S + 0x170000 + i, i ^ 0x5A5A);
    r.list(S, 20);
    // Both sides' second files: containers with no items.
    const guest_addr empty = r.g.alloc(12);
    r.g.write32(empty, 0xFFFFFFFF);
    for (uint32_t b = 0; b < 2; b++)
        r.g.write32(fighter_record_at(b) + FIGHTER_SECOND_FILE, empty);
    r.g.run_host([] {});
    r.dispatch(2, 0);
    EXPECT_EQ(guest_ld32(F + 0x100), 0x100u ^ 0x5A5A) << "the HUD layout copied to F";
    EXPECT_EQ(guest_ld32(F + 0x39FFC), 0x39FFCu ^ 0x5A5A);
    for (uint32_t i = 0; i < 4; i++)
        EXPECT_EQ(guest_ld32(HUD_SAVED_TEXTURES + 16 * i), 0xAB00 + i);
    EXPECT_EQ(r.calls("request_load_wait"), (std::vector<Args>{{836, S, 2}}));
    ASSERT_EQ(r.fakes.count("tex_file_load"), 1u);
    const Args load = r.fakes["tex_file_load"].call(0).args;
    EXPECT_EQ(load[2], 6u);
    EXPECT_NE(load[3], 0u) << "the HUD set passes its four words";
}

TEST(title_scene_sets, second_files_by_pool_half)
{
    for (bool second_half : {false, true}) {
        SceneRig r;
        for (uint32_t k = 0; k < 6; k++) {
            for (uint32_t i = 0; i < FIGHTER_RECORD_SIZE; i += 4)
                r.g.write32(fighter_record_at(k) + i, 0);
            r.g.write8(fighter_record_at(k) + FIGHTER_BUFFER_SLOT, (uint8_t)(5 - k));
            r.g.write32(SLOT_SECOND_FILES + 4 * k, 0x1800000 + 0x10000 * k);
        }
        for (uint32_t i = 0; i < 12; i++)
            r.g.write32(SECOND_FILE_SOURCES + 4 * i, 0);
        // What the start-up puts there: records 0 and 2 of the first half, 1 and 3 of the second.
        r.g.write32(SECOND_FILE_SOURCES + 0, S + 0x67000);
        r.g.write32(SECOND_FILE_SOURCES + 8, P + 0x3D0000);
        r.g.write32(SECOND_FILE_SOURCES + 24 + 4, S + 0x67000);
        r.g.write32(SECOND_FILE_SOURCES + 24 + 12, P + 0x7C0000);
        r.g.write32(S + 0x67000 + 0xEFFC, 0x11);
        r.g.write32(P + 0x3D0000 + 0xEFFC, 0x22);
        r.g.write32(P + 0x7C0000 + 0xEFFC, 0x33);
        r.g.write32(r.gs + GS_POOL_HALF, P + (second_half ? 0x3F0000 : 0));
        r.g.run_host([] { scene_second_files_copy(); });
        for (uint32_t k = 0; k < 6; k++) {
            const guest_addr b = 0x1800000 + 0x10000 * (5 - k);
            EXPECT_EQ(guest_ld32(fighter_record_at(k) + FIGHTER_SECOND_FILE), b);
            uint32_t expect = 0;
            if (!second_half && k == 0)
                expect = 0x11;
            if (!second_half && k == 2)
                expect = 0x22;
            if (second_half && k == 1)
                expect = 0x11;
            if (second_half && k == 3)
                expect = 0x33;
            EXPECT_EQ(guest_ld32(b + 0xEFFC), expect) << second_half << " record " << k;
        }
    }
}

TEST(title_scene_sets, hud_pictures_by_character)
{
    static const struct {
        uint8_t set_29, character;
        uint32_t second_picture;
    } cases[] = {{0, 16, 2}, {0, 3, 2}, {1, 16, 4}, {1, 58, 4}, {1, 17, 2}};
    for (const auto& c : cases) {
        SceneRig r;
        r.g.write8(r.gs + GS_BYTE_29, c.set_29);
        for (uint32_t b = 0; b < 2; b++) {
            const guest_addr rec = fighter_record_at(b);
            r.g.write8(rec + FIGHTER_CHARACTER, c.character);
            r.g.write8(rec + FIGHTER_PICTURE_INDEX, 0);
            r.g.write32(rec + FIGHTER_SECOND_FILE, 0x1700000);
        }
        r.g.write_bytes(SIDE_PICTURE_INDEX, {0, 1});
        r.g.write8(RECORD_PICTURE_INDEX, 7);
        r.list(S, 20);
        r.g.write32(HUD_SET_WORD, 0);
        // The containers (the second file and the unpacked list): item k of
        // nine, 8 bytes long, holds k.
        for (guest_addr dir : {0x1700000u, L}) {
            for (uint32_t k = 0; k < 9; k++) {
                const guest_addr item = dir + 0x200 + 0x40 * k;
                r.g.write_table32(dir + 12 * k, {0, 0, item - dir});
                r.g.write32(item, k);
                r.g.write32(item + 0x10, 8);
            }
            r.g.write32(dir + 12 * 9, 0xFFFFFFFF);
        }
        r.g.run_host([] { scene_hud_set_register(); });
        EXPECT_EQ(r.calls("lz16_decompress"),
                  (std::vector<Args>{{0x1700000 + 0x200 + 0x40 * 2, L}, {0x1700000 + 0x280, L}}));
        for (uint32_t slot = 0; slot < 2; slot++) {
            EXPECT_EQ(guest_ld32(S + 0x100 * (10 + slot + 1)), 7u) << slot;
            EXPECT_EQ(guest_ld32(S + 0x100 * (16 + slot + 1)), c.second_picture)
                << (int)c.set_29 << " " << (int)c.character << " " << slot;
        }
    }
}

TEST(title_scene_sets, team_pictures_of_variant_2)
{
    SceneRig r;
    r.g.write8(r.gs + GS_TEAM_VARIANT, 2);
    r.g.write8(r.gs + GS_SIDE_A3, 1);
    r.g.write32(r.gs + GS_POOL_HALF, P);
    r.list(S, 20);
    r.fakes.script("tex_tim2_header_parse", {1});
    r.fakes.on_call("tex_tim2_header_parse", [](const FakeCall& c) { guest_st32(c.args[0] + 24, 0x1234); });
    // The picture file's first and last words, copied whole into the pool half.
    guest_fill(P, 0, 0x1240);
    r.g.write32(S + 0xD00, 0x11223344);
    r.g.write32(S + 0xD00 + 0x1230, 0x55667788);
    r.g.run_host([] { scene_team_pictures_register(); });
    EXPECT_EQ(guest_ld32(P), 0x11223344u);
    EXPECT_EQ(guest_ld32(P + 0x1230), 0x55667788u);
    EXPECT_EQ(guest_ld32(P + 0x1234), 0u) << "nothing past the picture's size";
    EXPECT_EQ(r.calls("lz16_decompress"),
              (std::vector<Args>{{S + 0x1D0000, S + 0xA00}, {S + 0x1E0000, S + 0xB00}, {S + 0x1F0000, S + 0xC00}}));
    EXPECT_EQ(r.fakes.count("tex_picture_compose"), 1u);
    EXPECT_EQ(r.fakes["tex_picture_compose"].call(0).args[2], S + 0x900);
}

TEST(title_scene_sets, team_picture_without_magic_is_not_copied)
{
    SceneRig n;
    n.list(S, 20);
    n.g.write32(n.gs + GS_POOL_HALF, P);
    guest_fill(P, 0, 16);
    n.g.write32(S + 0xD00, 0x11223344);
    n.g.run_host([] { scene_team_pictures_register(); });
    EXPECT_EQ(guest_ld32(P), 0u);
}

TEST(title_scene_sets, team_files_by_variant)
{
    static const struct {
        uint8_t variant;
        std::vector<Args> waits;
    } cases[] = {
        {0, {{845, F, 2}, {846, S, 2}, {0x511, S + 0x1D0000, 2}, {0x522, S + 0x1E0000, 2}, {0x533, S + 0x1F0000, 2}}},
        {2, {{876, F, 2}, {877, S, 2}, {0x511, S + 0x1D0000, 2}, {0x522, S + 0x1E0000, 2}, {0x533, S + 0x1F0000, 2}}},
        {3, {}},
    };
    for (const auto& c : cases) {
        SceneRig r;
        r.g.write8(r.gs + GS_TEAM_VARIANT, c.variant);
        r.g.write8(r.gs + GS_SIDE_A3, 0);
        for (uint32_t j = 0; j < 3; j++) {
            r.g.write32(MATCH_RECORD + MR_TEAM + 4 * j, fighter_record_at(2 * j));
            r.g.write8(fighter_record_at(2 * j) + FIGHTER_CHARACTER, (uint8_t)(j + 1));
            r.g.write16(CHARACTER_PICTURE_FILES + 2 * (j + 1), (uint16_t)(0x511 + 0x11 * j));
        }
        StderrCapture err;
        r.g.run_host([] { scene_team_files_load(); });
        EXPECT_EQ(r.calls("request_load_wait"), c.waits) << (int)c.variant;
        if (c.variant <= 2) {
            EXPECT_EQ(guest_ld32(r.gs + GS_POOL_HALF), P + 0x3F0000);
            EXPECT_EQ(guest_ld8(r.gs + GS_FIRST_MEMBER), 1u);
        } else {
            EXPECT_NE(err.take().find("variant 3"), std::string::npos);
        }
    }
}

TEST(title_scene_sets, picture_buffer_failure_stops_the_title)
{
    SceneRig r;
    s_stops.clear();
    title_stop_set_handler(record_stop);
    r.g.run_host([] { scene_picture_set_register(); });
    title_stop_set_handler(nullptr);
    ASSERT_EQ(s_stops.size(), 1u);
    EXPECT_EQ(r.fakes.count("menu_pictures_load_file"), 0u);
}

TEST(title_scene_sets, picture_set_fills_entries_12_and_13)
{
    SceneRig ok;
    ok.fakes.script("menu_picture_pool_create", {1});
    ok.fakes.script("menu_picture_loaded", {S + 0x4000});
    ok.list(S, 20);
    ok.g.run_host([] { scene_picture_set_register(); });
    EXPECT_EQ(guest_ld32(S + 16 * 12 + 8), S + 0x4000) << "entry 12: the picture, relocated";
    EXPECT_EQ(guest_ld32(S + 16 * 13 + 4), 0x10020u);
    EXPECT_EQ(guest_ld32(S + 16 * 13 + 8), S + 0x4000);
    EXPECT_EQ(ok.fakes.count("tex_register_all"), 0u) << "mode 1 only";
}

TEST(title_scene_sets, split_set_moves_the_entries)
{
    SceneRig r;
    r.list(S, 10);
    r.g.write_table32(LIST_TERMINATOR, {0, 0, 0, 0});
    std::vector<std::vector<uint32_t>> registered;
    r.fakes.on_call("tex_register", [&](const FakeCall& c) {
        std::vector<uint32_t> data;
        for (uint32_t k = 0; (int16_t)guest_ld16(c.args[1] + 16 * k) > 0; k++)
            data.push_back(guest_ld32(c.args[1] + 16 * k + 8) - S);
        registered.push_back(data);
    });
    r.g.run_host([] { scene_split_set_register(); });
    EXPECT_EQ(registered, (std::vector<std::vector<uint32_t>>{{0x100, 0x200, 0x300, 0x400},
                                                              {0x500, 0x600, 0x700, 0x800, 0x900, 0xA00}}));
    EXPECT_EQ(r.calls("tex_register")[1][0], 0x910u);
}

TEST(title_scenes, command_table)
{
    const guest_addr F61 = F + 0x61000;
    static const struct {
        guest_addr code;
        std::vector<Args> waits;           // (file, destination, table)
        std::vector<uint32_t> groups;      // tex_register groups, in order
        std::vector<guest_addr> set_words; // the words holding each set's descriptor
        uint32_t flags;                    // texture set-up word afterwards
    } cases[] = {
        {0x4A120, {{799, F61, 2}, {800, S, 2}}, {0xC50}, {0x6555D4}, 4},
        {0x4A25D, {}, {0xD10}, {0x602224}, 0},
        {0x4A297, {{62, S, 2}, {843, F, 2}, {844, S, 2}}, {0x810, 0x910}, {0x6009A0, 0x5C9E20}, 4},
        {0x4A2D3, {{847, F, 2}, {848, S, 2}, {979, F, 2}, {980, S, 2}}, {0x810, 0x950}, {0x6009A0, 0x6537D0}, 4},
        {0x4A374, {}, {0x810}, {0x5F9214}, 5},
        {0x4A3C8, {}, {0x810}, {0x6555B0}, 0},
        {0x4A40F, {{853, F, 2}, {854, S + 0x100000, 2}}, {0xD10}, {0x6554F8}, 0},
        {0x4A41D, {{855, F61, 2}, {856, S, 2}}, {0x850}, {0x5FC910}, 4},
        {0x4A48D, {{862, F, 2}, {863, S, 2}}, {0x850}, {0x656880}, 0},
        {0x4A534, {{868, F, 2}, {869, S, 2}}, {0x850}, {0x5FC918}, 0},
        {0x4A56A, {{870, F, 2}, {871, S, 2}}, {0x850}, {0x5CACE8}, 0},
        {0x4A5A1, {{872, F, 2}, {873, S, 2}}, {0x850}, {0x5F8EA4}, 0},
        {0x4A64B, {}, {0xC50}, {0x6555D4}, 4},
        {0x4A6A0, {{979, F, 2}, {980, S, 2}}, {0x810, 0x950}, {0x6009A0, 0x6537D0}, 4},
        {0x4A735, {{893, F, 2}, {894, S, 2}}, {0x910}, {0x5E96F4}, 0},
        {0x4A76C, {{895, F, 2}, {896, S, 2}}, {0x910}, {0x60092C}, 0},
        {0x4A7A2, {{897, F, 2}, {898, S, 2}}, {0x910}, {0x5CACE0}, 0},
        {0x4A7FB, {{901, F, 2}, {902, L, 2}}, {0xC90}, {HUD_SET_WORD}, 0},
        {0x4A81D, {{903, F, 2}, {904, L, 2}}, {0xC90}, {HUD_SET_WORD}, 0},
        {0x4A83F, {{905, F, 2}, {906, L, 2}}, {0xC90}, {HUD_SET_WORD}, 0},
        {0x4A87C, {{909, F, 2}, {910, L, 2}}, {0x910}, {0x6009A4}, 0},
        {0x4A89E, {{911, F, 2}, {912, L, 2}}, {0x910}, {0x6009A4}, 0},
        {0x4A8D7, {{973, F, 2}, {974, S, 2}}, {0x950}, {0x6537C0}, 0},
        {0x4A91F, {}, {}, {}, 0},
    };
    for (const auto& c : cases) {
        SceneRig r;
        r.g.write_table32(LIST_TERMINATOR, {0, 0, 0, 0});
        for (guest_addr w : c.set_words)
            r.g.write32(w, w ^ 0x0D000000);
        r.g.write32(0x6009E0, L);
        r.command_at(37, c.code);
        r.dispatch(37, 0);
        EXPECT_EQ(r.calls("request_load_wait"), c.waits) << std::hex << c.code;
        std::vector<uint32_t> groups, descriptors, expected_descriptors;
        for (const Args& a : r.calls("tex_register"))
            groups.push_back(a[0]);
        for (const Args& a : r.calls("tex_upload_list_flush"))
            descriptors.push_back(a[0]);
        for (guest_addr w : c.set_words)
            expected_descriptors.push_back(w ^ 0x0D000000);
        EXPECT_EQ(groups, c.groups) << std::hex << c.code;
        EXPECT_EQ(descriptors, expected_descriptors) << std::hex << c.code;
        EXPECT_EQ(guest_ld32(TEXTURE_SETUP_FLAGS), c.flags) << std::hex << c.code;
        EXPECT_EQ(r.fakes.count("tex_file_load"), c.groups.size());
    }
}

TEST(title_scene_sets, pool_half_by_side_marker)
{
    static const struct {
        uint8_t marker, request_8a, set_29;
        bool second_half;
        uint32_t list_file;
    } cases[] = {{1, 1, 0, true, 151}, {0, 0, 1, true, 152}, {0, 1, 0, false, 151}, {2, 0, 0, false, 151}};
    for (const auto& c : cases) {
        SceneRig r;
        r.g.write8(r.gs + GS_SIDE_MARKER, c.marker);
        r.g.write8(r.gs + GS_REQUEST_8A, c.request_8a);
        r.g.write8(r.gs + GS_BYTE_29, c.set_29);
        r.g.run_host([] { scene_pool_unpack(); });
        const guest_addr half = P + (c.second_half ? 0x3F0000 : 0);
        EXPECT_EQ(guest_ld32(r.gs + GS_POOL_HALF), half) << (int)c.marker << " " << (int)c.request_8a;
        EXPECT_EQ(r.calls("lz16_decompress"), (std::vector<Args>{{S, half}}));
        EXPECT_EQ(r.calls("request_load_wait"), (std::vector<Args>{{838, S, 2}, {c.list_file, L, 2}}));
    }
    // The side screen takes the first half for marker 1 only.
    for (uint8_t marker : {0, 1}) {
        SceneRig r;
        r.g.write8(r.gs + GS_SIDE_MARKER, marker);
        r.g.run_host([] { scene_side_unpack(); });
        EXPECT_EQ(guest_ld32(r.gs + GS_POOL_HALF), P + (marker == 1 ? 0 : 0x3F0000));
    }
}
