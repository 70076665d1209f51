// System start-up, the game-state block and the small routines around it.
#include <gtest/gtest.h>

#include "tests/kit/title/title_kit.h"
#include "title/core/entries/platform.h"
#include "title/core/game_state.h"
#include "title/core/loads.h"
#include "title/core/main_loop.h"
#include "title/core/rng.h"
#include "title/game/entries/modes.h"
#include "title/game/entries/screens.h"
#include "title/gfx/tex_register.h"
#include "title/media/entries/files_streams.h"
#include "title/sound/entries/sound.h"

namespace {

std::vector<std::string> s_stops;
void record_stop(const char* why) { s_stops.push_back(why); }

} // namespace

TEST(title_game_state, area_pointer_tables)
{
    TitleGuest g;
    g.call_cdecl(gfn::system_set_area_pointers, {0x01000000, 0});
    static const uint32_t starts[8] = {0x01000000, 0x013F0000, 0x01150000, 0x01540000,
                                       0x012A0000, 0x01690000, 0,          0x01000000};
    for (uint32_t k = 0; k < 8; k++) {
        EXPECT_EQ(guest_ld32(AREA_STARTS + 4 * k), starts[k]) << k;
        EXPECT_EQ(guest_ld32(AREA_DATA_A + 4 * k), starts[k] + 0x141000) << k;
        EXPECT_EQ(guest_ld32(AREA_DATA_B + 4 * k), starts[k] + 0x141000) << k;
    }
}

TEST(title_game_state, record_table_entries)
{
    static const struct {
        uint32_t n;
        uint16_t word;
        uint32_t eax;
    } cases[] = {{8, 0, 0}, {0xFFFFFFFF, 0, 0}, {0, 0, 0}, {7, 0x1234, 1}, {3, 5, 1}};
    for (const auto& c : cases) {
        TitleGuest g;
        g.run_host([&] { game_tables_reset(); });
        if (c.n < 8) {
            const guest_addr r = RECORD_TABLES + RECORD_TABLE_SIZE * c.n;
            g.write16(r + 0x30, c.word);
            g.write_bytes(r + 0x32, {1, 2, 3, 4, 5, 6});
        }
        const guest_addr out = g.alloc(16);
        g.write_bytes(out, {9, 9, 9, 9, 9, 9, 9, 9, 9});
        EXPECT_EQ(g.call_cdecl(gfn::record_table_entry_get, {c.n, out}), c.eax) << c.n;
        if (c.n < 8) {
            EXPECT_EQ(guest_ld16(out), c.word);
            EXPECT_EQ(guest_ld8(out + 2), 1u);
            EXPECT_EQ(guest_ld8(out + 7), 6u);
        } else {
            for (uint32_t i = 0; i < 8; i++)
                EXPECT_EQ(guest_ld8(out + i), 0u) << c.n;
        }
        EXPECT_EQ(guest_ld8(out + 8), 9u) << "eight bytes only";
    }
}

TEST(title_game_state, tables_reset_writes_the_eight_records)
{
    TitleGuest g;
    WriteSet ws({{0x33B468, 0x33B650 - 0x33B468}});
    ws.allow(0x33B468, 4); // cleared: it was 0xCD
    for (uint32_t n = 0; n < 8; n++) {
        const guest_addr r = RECORD_TABLES + RECORD_TABLE_SIZE * n;
        ws.expect(r, 4, 2).expect(r + 4, 4, 0xFFFF0000).expect(r + 8, 4, 122);
        ws.allow(r + 0x0C, RECORD_TABLE_SIZE - 0x0C); // zeroed, or left as it was
    }
    g.run_host([&] { game_tables_reset(); });
    EXPECT_TRUE(ws.check());
    EXPECT_EQ(guest_ld32(RECORD_TABLES + 0x0C), 0u) << "cleared by the 120 words";
    EXPECT_EQ(guest_ld32(RECORD_TABLES + RECORD_TABLE_SIZE * 7 + 0x38), 0xCDCDCDCDu) << "past the 120 words";
    EXPECT_EQ(guest_ld16(FIGHTER_STATS + 2 * (5 * 59 - 1)), 0u);
    EXPECT_EQ(guest_ld16(FIGHTER_STATS + 2 * 5 * 59), 0xCDCDu);
    EXPECT_EQ(guest_ld32(0x5F91AC), 0xFFFFFFFFu);
}

TEST(title_game_state, points_penalty)
{
    static const struct {
        int8_t mode_kind;
        uint8_t side_marker;
        uint32_t clear;
        int32_t before, after;
        size_t adds;
    } cases[] = {
        {0, 0, 0, 60, 0, 0},       {0, 0, 0, 10050, 9950, 0}, {0, 3, 0, 500, 400, 1}, {1, 3, 0, 500, 400, 0},
        {7, 0, 0, 20000, 9999, 0}, {3, 0, 0, 60, 60, 0},      {0, 0, 1, 500, 0, 0},   {3, 3, 1, 500, 0, 0},
    };
    for (const auto& c : cases) {
        TitleGuest g;
        ServiceFakes fakes(g);
        fakes.add({TITLE_SERVICE(system_points_add, CDECL, 1)});
        const guest_addr gs = g.game_state_block();
        g.write8(gs + GS_MODE_KIND, (uint8_t)c.mode_kind);
        g.write8(gs + GS_SIDE_MARKER, c.side_marker);
        g.write32(POINTS_COUNTER, (uint32_t)c.before);
        g.write32(POINTS_COUNTER_B, 77);
        g.run_host([&] { scene_points_penalty(c.clear); });
        EXPECT_EQ((int32_t)guest_ld32(POINTS_COUNTER), c.after) << (int)c.mode_kind << " " << c.before;
        EXPECT_EQ(guest_ld32(POINTS_COUNTER_B), c.clear ? 0u : 77u);
        EXPECT_EQ(fakes.count("system_points_add"), c.adds);
        if (c.adds)
            EXPECT_EQ((int32_t)fakes["system_points_add"].call(0).args[0], -100);
    }
}

TEST(title_game_state, mode_tests)
{
    static const struct {
        uint8_t a, b, c, flags;
        uint32_t t212, t214, f2e;
    } cases[] = {{2, 1, 2, 0, 1, 0, 0}, {2, 1, 4, 1, 0, 1, 1}, {2, 2, 2, 3, 0, 0, 1}, {0, 0, 0, 2, 0, 0, 0}};
    for (const auto& c : cases) {
        TitleGuest g;
        const guest_addr gs = g.game_state_block();
        g.write_bytes(gs, {c.a, c.b, c.c});
        g.write8(gs + GS_FLAGS_2E, c.flags);
        EXPECT_EQ(mode_state_test_212(), c.t212);
        EXPECT_EQ(mode_state_test_214(), c.t214);
        EXPECT_EQ(mode_flag_test_2e(), c.f2e);
    }
}

TEST(title_game_state, scene_graphics_reset_points_the_descriptors_and_registers_the_system_list)
{
    TitleGuest g;
    ServiceFakes fakes(g);
    fakes.add({TITLE_SERVICE(scene_buffers_reset, CDECL, 0), TITLE_SERVICE(tex_register, CDECL, 2),
               TITLE_CALLEE_FAKE(tex_upload_list_clear, CDECL, 0), TITLE_CALLEE_FAKE(tex_layout_release, CDECL, 0)});
    g.write32(SYSTEM_FILE_AREA, 0x00A00000);
    // The registered textures are released after the layout textures, before
    // the system list is registered again.
    g.write32(TEX_REG_COUNT, 1);
    g.write32(TEX_REG_TABLE, 0xFFFFFFFF);
    uint32_t count_at_layout = 0, count_at_register = 1;
    fakes.on_call("tex_layout_release", [&](const FakeCall&) { count_at_layout = guest_ld32(TEX_REG_COUNT); });
    fakes.on_call("tex_register", [&](const FakeCall&) { count_at_register = guest_ld32(TEX_REG_COUNT); });
    // The six sprite records' holders are released after the scene buffers
    // (a handle naming no sprite set is only dropped).
    for (uint32_t k = 0; k < 6; k++)
        g.write32(0x5C9A20 + 20 * k + 12, 0x7777);
    uint32_t held_at_buffers = 0, held_at_uploads = 1;
    fakes.on_call("scene_buffers_reset", [&](const FakeCall&) { held_at_buffers = guest_ld32(0x5C9A84 + 12); });
    fakes.on_call("tex_upload_list_clear", [&](const FakeCall&) {
        held_at_uploads = 0;
        for (uint32_t k = 0; k < 6; k++)
            held_at_uploads |= guest_ld32(0x5C9A20 + 20 * k + 12);
    });
    g.write8(SCENE_RESET_DISABLED, 1);
    g.call_cdecl(gfn::scene_graphics_reset);
    EXPECT_EQ(fakes.order(), (std::vector<std::string>{"scene_buffers_reset", "tex_upload_list_clear",
                                                       "tex_layout_release", "tex_register"}));
    EXPECT_EQ(held_at_buffers, 0x7777u);
    EXPECT_EQ(held_at_uploads, 0u);
    EXPECT_EQ(count_at_layout, 1u);
    EXPECT_EQ(count_at_register, 0u);
    EXPECT_EQ(guest_ld8(SCENE_RESET_DISABLED), 0u);
    EXPECT_EQ(fakes["tex_register"].call(0).args, (std::vector<uint32_t>{2, 0x00A1D000}));
    static const struct {
        guest_addr global;
        uint32_t d;
    } some[] = {{0x600920, 0}, {0x5F9214, 10}, {0x5FA2B0, 17}, {0x6555A8, 22}, {0x5FC8E0, 28}};
    for (const auto& s : some)
        EXPECT_EQ(guest_ld32(s.global), 0x5FC540u + 32 * s.d) << std::hex << s.global;
}

TEST(title_game_state, game_state_init_sets_the_block_and_the_tables)
{
    TitleGuest g;
    ServiceFakes fakes(g);
    fakes.add({TITLE_SERVICE(mode_block_write, CDECL, 0), TITLE_SERVICE(mode_session_block_reset, CDECL, 0),
               TITLE_SERVICE(scene_graphics_reset, CDECL, 0), TITLE_SERVICE(fade_reset, CDECL, 0),
               TITLE_SERVICE(scene_tint_reset, CDECL, 0), TITLE_SERVICE(scene_fog_reset, CDECL, 1),
               TITLE_SERVICE(mode_init_record_tables, CDECL, 0), TITLE_SERVICE(sound_pause_set, CDECL, 1),
               TITLE_SERVICE(mode_pad_requests_init, CDECL, 0), TITLE_SERVICE(menu_settings_reset, CDECL, 0)});
    // The palette pairs are emptied between the pad requests and the scene
    // graphics.
    g.write32(TEX_PALETTE_PAIR_COUNT, 2);
    uint32_t pairs_at_pads = 0, pairs_at_scene = 1;
    fakes.on_call("mode_pad_requests_init",
                  [&](const FakeCall&) { pairs_at_pads = guest_ld32(TEX_PALETTE_PAIR_COUNT); });
    fakes.on_call("scene_graphics_reset",
                  [&](const FakeCall&) { pairs_at_scene = guest_ld32(TEX_PALETTE_PAIR_COUNT); });
    guest_fill(GAME_STATE_BLOCK, 0xEE, 0x110);
    g.write8(PAUSE_SETTING, 1);
    g.call_cdecl(gfn::game_state_init);
    const guest_addr gs = GAME_STATE_BLOCK;
    EXPECT_EQ(guest_ld32(GAME_STATE_PTR), gs);
    EXPECT_EQ(guest_ld32(SYSTEM_STARTUP_WORD), 1u);
    EXPECT_EQ(mode_state_test_212(), 0u);
    static const struct {
        guest_addr at;
        int width;
        uint32_t value;
    } fields[] = {
        {gs + 0x00, 4, 0},
        {gs + 0x10, 4, 0},
        {gs + GS_PLAY_TYPE, 4, 0x20},
        {gs + GS_BYTE_29, 1, 1},
        {gs + GS_VARIANT_40, 1, 0},
        {gs + GS_BYTE_4E, 1, 9},
        {gs + GS_BYTE_59, 1, 0xFF},
        {gs + GS_WORD_30, 4, 0x00FFFF77},
        {gs + GS_WORD_34, 4, 0x02000004},
        {gs + GS_PAUSE_OPTION, 1, 1},
        {gs + GS_WORD_10A, 2, 0},
        {gs + GS_WORD_10C, 2, 0},
        {gs + 0x7C, 4, 0},
        {gs + 0x80, 4, 0xEEEEEEEE}, // only the first 32 words are cleared
        {MODE_HOLD, 4, 3},
        {STARTUP_VARIANT, 4, 1},
        {0x6023B0, 1, 6},
        {0x5FA260, 1, 0},
        {COLOUR_SLOT_BASE + 48 * 127, 4, 127},
        {COLOUR_SLOT_BASE + 48 * 127 + 4, 4, 16},
        {COLOUR_SLOT_BASE + 48 * 5 + 8, 4, 0},
        {RECORD_TABLES + 8, 4, 122},
    };
    for (const auto& f : fields) {
        const uint32_t v = f.width == 1 ? guest_ld8(f.at) : f.width == 2 ? guest_ld16(f.at) : guest_ld32(f.at);
        EXPECT_EQ(v, f.value) << std::hex << f.at;
    }
    EXPECT_EQ(fakes.order(),
              (std::vector<std::string>{"mode_block_write", "mode_session_block_reset", "mode_pad_requests_init",
                                        "scene_graphics_reset", "fade_reset", "scene_tint_reset", "scene_fog_reset",
                                        "menu_settings_reset", "mode_init_record_tables", "sound_pause_set"}));
    EXPECT_EQ(fakes["sound_pause_set"].call(0).args[0], 1u);
    EXPECT_EQ(pairs_at_pads, 2u);
    EXPECT_EQ(pairs_at_scene, 0u);
}

TEST(title_game_state, system_init_order_settings_and_system_files)
{
    static const struct {
        uint32_t setting;
        uint8_t pause_before;
        uint8_t pause_after;
    } cases[] = {{0, 0, 1}, {1, 1, 0}, {2, 1, 1}, {2, 0, 0}};
    for (const auto& c : cases) {
        TitleGuest g;
        ServiceFakes fakes(g);
        fakes.add({TITLE_SERVICE(system_buffer_pointer_copy, CDECL, 0),
                   TITLE_SERVICE(gfx_render_state_set, CDECL, 2),
                   TITLE_SERVICE(gfx_matrix_identity_current, CDECL, 0),
                   TITLE_SERVICE(media_startup, CDECL, 0),
                   TITLE_SERVICE(sound_system_init, CDECL, 0),
                   TITLE_SERVICE(mode_block_setup, CDECL, 1),
                   TITLE_SERVICE(sound_music_level_set, CDECL, 1),
                   TITLE_SERVICE(sound_music_stream_volume_set, CDECL, 1),
                   TITLE_SERVICE(sound_effects_level_post, CDECL, 1),
                   TITLE_SERVICE(sound_pause_set, CDECL, 1),
                   TITLE_SERVICE(request_load_wait, CDECL, 3),
                   TITLE_SERVICE(work_buffers_init, CDECL, 1),
                   TITLE_CALLEE_FAKE(sprite_records_clear, CDECL, 0),
                   TITLE_CALLEE_FAKE(gfx_noop, CDECL, 1),
                   TITLE_CALLEE_FAKE(tex_upload_list_clear, CDECL, 0),
                   TITLE_CALLEE_FAKE(tex_layout_reset, CDECL, 0),
                   TITLE_CALLEE_FAKE(gfx_matrix_stack_init, CDECL, 2),
                   TITLE_SERVICE(screen_view_init, CDECL, 0),
                   TITLE_SERVICE(screen_light_defaults_set, CDECL, 0),
                   TITLE_SERVICE(system_audio_mode_test, CDECL, 0),
                   TITLE_CALLEE_FAKE(tex_set_create, CDECL, 2)});
        fakes.script("work_buffers_init", {1});
        fakes.script("system_audio_mode_test", {c.setting});
        // The work buffers come first: the load tables are built over them
        // (a slot buffer is a fighter-pool address) before the buffer copy.
        const guest_addr pool = 0x00C00000, scene = 0x00B00000;
        fakes.on_call("work_buffers_init", [&](const FakeCall&) {
            guest_st32(REQ_FIGHTER_POOL, pool);
            guest_st32(REQ_SCENE_BASE, scene);
        });
        uint32_t slot1_at_copy = 0;
        fakes.on_call("system_buffer_pointer_copy",
                      [&](const FakeCall&) { slot1_at_copy = guest_ld32(REQ_SLOT_BUFFER + 4); });
        fakes.script("tex_set_create", {0x51, 0x52, 0x53});
        const guest_addr b = g.alloc(0x60000, 64);
        g.write32(SYSTEM_FILE_AREA, b);
        g.write8(PAUSE_SETTING, c.pause_before);
        g.write32(b + 0x1D008, 0x40);
        g.write32(b + 0x4500 + 8, 0x30);
        g.write16(b, 1);
        g.write32(b + 8, 0x40);
        g.write16(b + 16, 0);
        g.write32(b + 16 + 8, 0x50);
        g.call_cdecl(gfn::system_init);
        EXPECT_EQ(guest_ld8(PAUSE_SETTING), c.pause_after) << c.setting;
        EXPECT_EQ(fakes["sound_pause_set"].call(0).args[0], (uint32_t)c.pause_after);
        if (c.setting > 1)
            continue;
        EXPECT_EQ(guest_ld32(SETTING_WORD_338E68), c.setting == 0 ? 1u : 0u);
        EXPECT_EQ(trace_of(fakes.order(), {"work_buffers_init", "sprite_records_clear", "system_buffer_pointer_copy",
                                           "screen_view_init", "screen_light_defaults_set", "media_startup",
                                           "sound_system_init", "system_audio_mode_test", "mode_block_setup"}),
                  (std::vector<std::string>{"work_buffers_init", "sprite_records_clear", "system_buffer_pointer_copy",
                                            "screen_view_init", "screen_light_defaults_set", "media_startup",
                                            "sound_system_init", "system_audio_mode_test", "mode_block_setup"}));
        EXPECT_EQ(slot1_at_copy, pool + 0x3F0000);
        EXPECT_EQ(guest_ld32(TEX_REG_TABLE + 4 * 4095), 0xFFFFFFFFu) << "the texture registry reset";
        EXPECT_EQ(guest_ld32(TEX_REG_COUNT), 0u);
        EXPECT_EQ(guest_ld32(REQ_SCENE_BASES), scene);
        // Every system file, all from file table 2, in load order.
        static const std::vector<uint32_t> loads[] = {
            {842, 0, 2},      {841, 0x4500, 2}, {971, 0xA000, 2},  {1, 0xA000, 2},
            {970, 0xA000, 2}, {2, 0x1D000, 2},  {148, 0x1E000, 2}, {146, 0x2EA00, 2},
        };
        const auto& waits = fakes["request_load_wait"];
        ASSERT_EQ(waits.count(), 8u);
        for (size_t i = 0; i < 8; i++)
            EXPECT_EQ(waits.call(i).args, (std::vector<uint32_t>{loads[i][0], b + loads[i][1], loads[i][2]})) << i;
        // The start-up tables over the work buffers; the second system file
        // (the block) relocated with the first (its resource list).
        EXPECT_EQ(guest_ld32(0x336A48), scene + 0x67000);
        EXPECT_EQ(guest_ld32(b + 0x4500 + 8), 0x30 + b + 0x4500);
        EXPECT_EQ(guest_ld32(b + 8), 0x40 + b);
        EXPECT_EQ(guest_ld32(b + 16 + 8), 0x50u) << "the list ends at its first empty entry";
        EXPECT_EQ(guest_ld32(TEXTURE_SET_A), 0x51u);
        EXPECT_EQ(guest_ld32(TEXTURE_SET_B), 0x52u);
        EXPECT_EQ(guest_ld32(TEXTURE_SET_C), 0x53u);
        EXPECT_EQ(guest_ld32(b + 0x1D008), 0x40 + b + 0x1D000);
        EXPECT_EQ(fakes["sound_music_stream_volume_set"].call(0).args[0], 56u);
        EXPECT_EQ(fakes["sound_effects_level_post"].call(0).args[0], 245u);
        EXPECT_EQ(fakes["gfx_matrix_stack_init"].call(0).args, (std::vector<uint32_t>{0x5F9220, 64}));
        EXPECT_EQ(fakes["mode_block_setup"].call(0).args[0], 0xFFu);
    }
}

TEST(title_game_state, failed_memory_areas_stop_with_a_report)
{
    TitleGuest g;
    ServiceFakes fakes(g);
    fakes.add({TITLE_SERVICE(work_buffers_init, CDECL, 1), TITLE_CALLEE_FAKE(sprite_records_clear, CDECL, 0)});
    s_stops.clear();
    title_stop_set_handler(record_stop);
    g.call_cdecl(gfn::system_init);
    title_stop_set_handler(nullptr);
    EXPECT_EQ(s_stops.size(), 1u);
    EXPECT_EQ(fakes["work_buffers_init"].call(0).args[0], 0x200000u);
    EXPECT_EQ(fakes.count("sprite_records_clear"), 0u) << "no start-up tables without the work buffers";
}

TEST(title_game_state, system_init_tail_entries_finish_the_system_files)
{
    for (const GuestFunctionRow& entry : {system_init_tail_a_decl, system_init_tail_b_decl}) {
        TitleGuest g;
        ServiceFakes fakes(g);
        fakes.add({TITLE_SERVICE(request_load_wait, CDECL, 3), TITLE_CALLEE_FAKE(tex_set_create, CDECL, 2)});
        fakes.script("tex_set_create", {0x63});
        const guest_addr b = g.alloc(0x60000, 64);
        g.write32(SYSTEM_FILE_AREA, b);
        g.write32(b + 0x1D008, 0x10);
        guest_cpu()->eax = 0x52;
        g.call_cdecl(GuestEntry{entry.addr});
        EXPECT_EQ(guest_ld32(TEXTURE_SET_B), 0x52u) << entry.name;
        EXPECT_EQ(guest_ld32(TEXTURE_SET_C), 0x63u) << entry.name;
        EXPECT_EQ(fakes["request_load_wait"].call(0).args, (std::vector<uint32_t>{970, b + 0xA000, 2}));
        EXPECT_EQ(guest_ld32(b + 0x1D008), 0x10 + b + 0x1D000);
        EXPECT_EQ(fakes["request_load_wait"].call(1).args, (std::vector<uint32_t>{2, b + 0x1D000, 2}));
        EXPECT_EQ(fakes.count("request_load_wait"), 4u);
    }
}
