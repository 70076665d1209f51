// Sound slots, levels, the voice and segment commands and the manager
// commands.
#include "tests/title/sound/sound_fixture.h"
#include "title/media/entries/files_streams.h"
#include "title/sound/sound_commands.h"
#include "title/sound/sound_ring.h"
#include "title/sound/sound_slots.h"

namespace {

enum : guest_addr {
    PLAYER_A = 0x6C0000,
    PLAYER_B = 0x6C0100,
};

guest_addr give_player(uint32_t slot, guest_addr player, uint32_t tracks = 0)
{
    guest_st32(sound_slot_record(slot) + SLOT_PLAYER, player);
    guest_st32(player + SOUND_PLAYER_TRACK_COUNT, tracks);
    return player;
}

void run_type1(SoundFixture& f, uint32_t sub, uint32_t code, uint8_t volume, uint8_t pan, uint16_t pitch)
{
    const guest_addr cmd = f.g.alloc(16);
    f.g.write32(cmd + CMD_TYPE, 1);
    f.g.write32(cmd + CMD_SUB, sub);
    f.g.write32(cmd + CMD_VALUE, code);
    f.g.write8(cmd + CMD_VOLUME, volume);
    f.g.write8(cmd + CMD_PAN, pan);
    f.g.write16(cmd + CMD_PITCH, pitch);
    f.call_reg(gfn::sound_exec_type1, SOUND_REG_EDI, cmd + CMD_SUB);
}

TEST(sound_slots, slot_numbers_find_records_directly_or_by_key)
{
    SoundFixture f;
    f.started();
    f.g.write32(sound_slot_record(9) + SLOT_KEY, 33);
    f.g.write32(sound_slot_record(12) + SLOT_KEY, 10);
    f.g.write32(sound_slot_record(14) + SLOT_KEY, 10);
    f.g.write32(sound_slot_record(4) + SLOT_KEY, 0x30);
    static const struct {
        int32_t number;
        guest_addr found;
    } cases[] = {
        {-1, 0},
        {0, sound_slot_record(0)},
        {9, sound_slot_record(9)},
        {10, sound_slot_record(12)},
        {0x30, sound_slot_record(4)},
        {11, 0},
        {33, sound_slot_record(9)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(f.call_reg(gfn::sound_slot_find, SOUND_REG_EAX, (uint32_t)c.number), c.found) << c.number;
        EXPECT_TRUE(f.balanced());
    }
    f.call_reg(gfn::sound_slot_set_key, SOUND_REG_EAX, sound_slot_record(2), {16, 0x44});
    EXPECT_EQ(guest_ld32(sound_slot_record(2) + SLOT_STATE), 16u);
    EXPECT_EQ(guest_ld32(sound_slot_record(2) + SLOT_KEY), 0x44u);
    EXPECT_EQ(f.depth[SOUND_KEY_LOCK], 0);
    EXPECT_EQ(f.g.call_cdecl(gfn::sound_level_to_attenuation, {(uint32_t)-5}), (uint32_t)(-40 * 256));
    EXPECT_EQ(f.g.call_cdecl(gfn::sound_level_to_attenuation, {300}), 0u);
    EXPECT_EQ(f.g.call_cdecl(gfn::sound_level_to_attenuation, {200}), (uint32_t)(-40 * 56));
}

TEST(sound_slots, voice_commands_reach_the_player_of_bank_plus_two)
{
    static const struct {
        const char* what;
        uint32_t sub, code;
        uint8_t volume, pan;
        uint16_t pitch;
        uint32_t tracks;
        std::vector<std::string> ops;
        std::vector<uint32_t> args;
    } cases[] = {
        {"start, defaults",
         0,
         0x050A03,
         0xFF,
         0xFF,
         0xFFFF,
         0,
         {"start_track"},
         {3, 10, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}},
        {"start as the 21st track", 0, 0x050A01, 100, 64, 8192, 20, {"start_track"}, {1, 10, 8192, 64, 100}},
        {"start dropped at 21 tracks", 0, 0x050A01, 100, 64, 8192, 21, {}, {}},
        {"stop", 1, 0x050A03, 0, 0, 0, 3, {"stop_tracks"}, {3, 10}},
        {"change of the volume only",
         2,
         0x050A03,
         64,
         0xFF,
         0xFFFF,
         3,
         {"set_track_params"},
         {3, 10, 0xFFFFFFFF, 0xFFFFFFFF, 64}},
        {"unknown sub-type", 3, 0x050A03, 0, 0, 0, 0, {}, {}},
        {"bank without a player", 0, 0x060A03, 0, 0, 0, 0, {}, {}},
    };
    for (const auto& c : cases) {
        SoundFixture f;
        f.started();
        PlayerFakes players(f);
        give_player(7, PLAYER_A, c.tracks); // bank 5
        run_type1(f, c.sub, c.code, c.volume, c.pan, c.pitch);
        std::vector<std::string> ops;
        for (const auto& p : players.calls) {
            ops.push_back(p.op);
            EXPECT_EQ(p.player, PLAYER_A) << c.what;
            EXPECT_EQ(p.args, c.args) << c.what;
        }
        EXPECT_EQ(ops, c.ops) << c.what;
        EXPECT_TRUE(f.balanced()) << c.what;
    }
}

TEST(sound_slots, start_flags_stop_tracks_first)
{
    SoundFixture f;
    f.started();
    PlayerFakes players(f);
    give_player(3, PLAYER_A);
    give_player(11, PLAYER_B);
    run_type1(f, 0, (1u << 23) | (1u << 15) | (1u << 7) | 0x010203, 0xFF, 0xFF, 0xFFFF);
    std::vector<std::string> trace;
    for (const auto& p : players.calls)
        trace.push_back(p.op + (p.player == PLAYER_A ? " A" : " B") + " " + std::to_string((int32_t)p.args[0]) + "," +
                        std::to_string((int32_t)p.args[1]));
    EXPECT_EQ(trace, (std::vector<std::string>{"stop_tracks A -1,-1", "stop_tracks A 3,-1", "stop_tracks A -1,2",
                                               "stop_tracks B 3,-1", "stop_tracks B -1,2", "start_track A 3,2"}));
}

TEST(sound_slots, levels_reach_players_and_segments)
{
    static const struct {
        const char* what;
        uint32_t mute, slot_level, effects, segment_level, segment_mult, mode;
        uint32_t player_level;
        int32_t attenuation;
        uint32_t bin_a, bin_b;
    } cases[] = {
        {"start values", 0, 256, 256, 128, 256, 0, 256, 0, 0, 1},
        {"128 x 245 / 256 = 122", 0, 128, 245, 128, 256, 3, 122, -40 * 128, 6, 7},
        {"segment clamped at full", 0, 256, 256, 255, 256, 0, 256, 0, 0, 1},
        {"muted segment", 1, 256, 256, 255, 256, 0, 256, -9600, 0, 1},
        {"floor of -9600", 0, 256, 256, 1, 256, 0, 256, -9600, 0, 1},
        {"mode beyond the table", 0, 256, 256, 128, 256, 40, 256, 0, 0, 1},
    };
    for (const auto& c : cases) {
        SoundFixture f;
        f.started();
        PlayerFakes players(f);
        const guest_addr slot = sound_slot_record(4);
        give_player(4, PLAYER_A);
        const guest_addr state = f.object("segment_state");
        f.g.write32(slot + SLOT_SEGMENT_STATE, state);
        f.g.write32(slot + SLOT_LEVEL, c.slot_level);
        f.g.write32(slot + SLOT_SEGMENT_LEVEL, c.segment_level);
        f.g.write32(SOUND_MUTE, c.mute);
        f.g.write32(SOUND_EFFECTS_LEVEL, c.effects);
        f.g.write32(SOUND_SEGMENT_LEVEL, c.segment_mult);
        f.g.write32(SOUND_PLAYER_MODE, c.mode);
        StderrCapture err;
        f.call_reg(gfn::sound_slot_apply_levels, SOUND_REG_ECX, slot);
        EXPECT_EQ(count_occurrences(err.take(), "outside the mix-bin table"), c.mode >= 14 ? 1 : 0) << c.what;
        ASSERT_EQ(players.of("set_level").size(), 1u) << c.what;
        EXPECT_EQ(players.of("set_level")[0].args[0], c.player_level) << c.what;
        EXPECT_EQ(players.of("set_mute")[0].args[0], c.mute) << c.what;
        EXPECT_EQ(players.of("set_stereo")[0].args[0], 1u) << c.what;
        EXPECT_EQ(players.of("set_mode")[0].args, (std::vector<uint32_t>{c.bin_a, c.bin_b})) << c.what;
        const auto volume = f.sdk.calls_to(gfn::dmusic_segment_state_set_volume);
        ASSERT_EQ(volume.size(), 1u) << c.what;
        EXPECT_EQ(volume[0].args, (std::vector<uint32_t>{state, (uint32_t)c.attenuation, 0})) << c.what;
        EXPECT_TRUE(f.balanced()) << c.what;
    }
}

TEST(sound_slots, segment_commands_play_stop_and_level)
{
    static const struct {
        const char* what;
        uint32_t sub;
        int32_t play_result;
        bool had_state;
        size_t plays, stops, releases, volumes;
        uint32_t level_after;
    } cases[] = {
        {"play", 0, 0, true, 1, 0, 1, 1, 200},  {"play refused", 0, -1, false, 1, 0, 0, 0, 128},
        {"stop", 1, 0, true, 0, 1, 1, 0, 128},  {"level", 2, 0, true, 0, 0, 0, 1, 200},
        {"other", 3, 0, true, 0, 0, 0, 0, 128},
    };
    for (const auto& c : cases) {
        SoundFixture f;
        f.started();
        const guest_addr slot = sound_slot_record(6);
        const guest_addr segment = f.object("segment"), old_state = f.object("segment_state");
        const guest_addr new_state = f.object("segment_state");
        f.g.write32(slot + SLOT_SEGMENT, segment);
        if (c.had_state)
            f.g.write32(slot + SLOT_SEGMENT_STATE, old_state);
        f.sdk.on_call(gfn::dmusic_performance_play_segment, [&](const SdkCall& call, SdkResult& r) {
            r.eax = (uint32_t)c.play_result;
            if (c.play_result >= 0)
                guest_st32(call.args[7], new_state);
        });
        const guest_addr cmd = f.g.alloc(16);
        f.g.write32(cmd + CMD_SUB, c.sub);
        f.g.write32(cmd + CMD_VALUE, 0x0000C806); // slot 6, level 200
        f.call_reg(gfn::sound_exec_type2, SOUND_REG_EBX, cmd + CMD_SUB);
        EXPECT_EQ(f.sdk.count(gfn::dmusic_performance_play_segment), c.plays) << c.what;
        EXPECT_EQ(f.sdk.count(gfn::dmusic_performance_stop), c.stops) << c.what;
        EXPECT_EQ(f.sdk.count(gfn::dmusic_segment_state_release), c.releases) << c.what;
        EXPECT_EQ(f.sdk.count(gfn::dmusic_segment_state_set_volume), c.volumes) << c.what;
        EXPECT_EQ(guest_ld32(slot + SLOT_SEGMENT_LEVEL), c.level_after) << c.what;
        if (c.sub == 1)
            EXPECT_EQ(guest_ld32(slot + SLOT_SEGMENT_STATE), 0u) << c.what;
        EXPECT_TRUE(f.balanced()) << c.what;
    }
}

// ---- Manager commands -------------------------------------------------------------

void manager_table(TestGuest& g)
{
    static const guest_addr bodies[] = {0x1F1D82, 0x1F1DA6, 0x1F1DE9, 0x1F1E4F, 0x1F1E86,
                                        0x1F1EC2, 0x1F1EE7, 0x1F1F0C, 0x1F1F2E, 0x1F1F57};
    for (uint32_t i = 0; i < 10; i++)
        g.write32(SOUND_MANAGER_JUMP_TABLE + 4 * i, bodies[i]);
}

void run_type5(SoundFixture& f, uint32_t sub, uint32_t value, uint32_t value2 = 0)
{
    const guest_addr cmd = f.g.alloc(16);
    f.g.write32(cmd + CMD_TYPE, 5);
    f.g.write32(cmd + CMD_SUB, sub);
    f.g.write32(cmd + CMD_VALUE, value);
    f.g.write32(cmd + CMD_VALUE2, value2);
    f.call_reg(gfn::sound_exec_type5_manager, SOUND_REG_ECX, cmd + CMD_SUB);
}

TEST(sound_commands, stop_commands)
{
    static const struct {
        const char* what;
        uint32_t sub, value;
        std::vector<guest_addr> stopped_players;
        size_t segment_stops;
    } cases[] = {
        {"stop every player", 0, 0, {PLAYER_A, PLAYER_B}, 0}, {"stop slot 0", 1, 0, {PLAYER_A}, 1},
        {"stop the slot keyed 12", 1, 12, {PLAYER_B}, 0},     {"stop a slot that is not there", 1, 13, {}, 0},
        {"stop everything", 2, 0, {PLAYER_A, PLAYER_B}, 1},   {"sub-type 10 is ignored", 10, 0, {}, 0},
    };
    for (const auto& c : cases) {
        SoundFixture f;
        f.started();
        manager_table(f.g);
        PlayerFakes players(f);
        give_player(0, PLAYER_A);
        give_player(11, PLAYER_B);
        f.g.write32(sound_slot_record(11) + SLOT_KEY, 12);
        const guest_addr state = f.object("segment_state");
        f.g.write32(sound_slot_record(0) + SLOT_SEGMENT, f.object("segment"));
        f.g.write32(sound_slot_record(0) + SLOT_SEGMENT_STATE, state);
        const guest_addr stream = 0x6B0000;
        f.g.write32(sound_stream_slot(1) + SSLOT_STREAM, stream);
        FakeFunction& close = f.g.fake(gfn::media_stream_close, GUEST_CONV_CDECL, 1);
        run_type5(f, c.sub, c.value);
        std::vector<guest_addr> stopped;
        for (const auto& p : players.of("stop_tracks")) {
            stopped.push_back(p.player);
            EXPECT_EQ(p.args, (std::vector<uint32_t>{0xFFFFFFFF, 0xFFFFFFFF})) << c.what;
        }
        EXPECT_EQ(stopped, c.stopped_players) << c.what;
        EXPECT_EQ(f.sdk.count(gfn::dmusic_performance_stop), c.segment_stops) << c.what;
        EXPECT_EQ(guest_ld32(sound_slot_record(0) + SLOT_SEGMENT_STATE), state) << c.what << ": state kept";
        EXPECT_EQ(close.calls.size(), c.sub == 2 ? 1u : 0u) << c.what;
        EXPECT_TRUE(f.balanced()) << c.what;
    }
}

TEST(sound_commands, level_commands_reapply_every_slot)
{
    static const struct {
        const char* what;
        uint32_t sub, value, value2;
        guest_addr word;
        uint32_t word_value;
        uint32_t level_a, level_b; // players' levels after (slot levels 256 and 128)
        uint32_t mute;
    } cases[] = {
        {"effects level 245", 5, 245, 0, SOUND_EFFECTS_LEVEL, 245, 245, 122, 0},
        {"mute", 3, 1, 0, SOUND_MUTE, 1, 256, 128, 1},
        {"segment level", 6, 128, 0, SOUND_SEGMENT_LEVEL, 128, 256, 128, 0},
        {"slot level of slot 2", 7, 2, 64, sound_slot_record(2) + SLOT_LEVEL, 64, 64, 128, 0},
        {"player mode", 8, 3, 0, SOUND_PLAYER_MODE, 3, 256, 128, 0},
    };
    for (const auto& c : cases) {
        SoundFixture f;
        f.started();
        manager_table(f.g);
        PlayerFakes players(f);
        give_player(2, PLAYER_A);
        give_player(9, PLAYER_B);
        f.g.write32(sound_slot_record(9) + SLOT_LEVEL, 128);
        run_type5(f, c.sub, c.value, c.value2);
        EXPECT_EQ(guest_ld32(c.word), c.word_value) << c.what;
        uint32_t level_a = 0, level_b = 0;
        for (const auto& p : players.of("set_level"))
            (p.player == PLAYER_A ? level_a : level_b) = p.args[0];
        EXPECT_EQ(level_a, c.level_a) << c.what;
        EXPECT_EQ(level_b, c.sub == 7 ? 0u : c.level_b) << c.what << ": sub-type 7 re-applies one slot";
        for (const auto& p : players.of("set_mute"))
            EXPECT_EQ(p.args[0], c.mute) << c.what;
        EXPECT_TRUE(f.balanced()) << c.what;
    }
    // A mode from a command beyond the mix-bin table is refused.
    SoundFixture f;
    f.started();
    manager_table(f.g);
    StderrCapture err;
    run_type5(f, 8, 14);
    EXPECT_EQ(guest_ld32(SOUND_PLAYER_MODE), 0u);
    EXPECT_EQ(count_occurrences(err.take(), "outside the mix-bin table"), 1);
}

TEST(sound_commands, stereo_switch)
{
    static const struct {
        const char* what;
        uint32_t was, flag;
        int32_t path_result;
        size_t paths, defaults, stops;
        uint32_t path_type;
    } cases[] = {
        {"same value: nothing at all", 1, 1, 0, 0, 0, 0, 0},
        {"to mono", 1, 0, 0, 1, 1, 1, 0xFFFF0003},
        {"to stereo", 0, 1, 0, 1, 1, 1, 0xFFFF0002},
        {"path refused", 1, 0, -1, 1, 0, 1, 0xFFFF0003},
    };
    for (const auto& c : cases) {
        SoundFixture f;
        f.started();
        manager_table(f.g);
        PlayerFakes players(f);
        f.g.write32(SOUND_STEREO, c.was);
        give_player(5, PLAYER_A);
        const guest_addr slot = sound_slot_record(8);
        f.g.write32(slot + SLOT_SEGMENT, f.object("segment"));
        f.g.write32(slot + SLOT_SEGMENT_STATE, f.object("segment_state"));
        const guest_addr path = f.object("audio_path");
        f.sdk.on_call(gfn::dmusic_performance_create_audio_path, [&](const SdkCall& call, SdkResult& r) {
            r.eax = (uint32_t)c.path_result;
            guest_st32(call.args[4], path);
        });
        run_type5(f, 9, c.flag);
        EXPECT_EQ(guest_ld32(SOUND_STEREO), c.flag) << c.what;
        EXPECT_EQ(f.sdk.count(gfn::dmusic_performance_stop), c.stops) << c.what;
        EXPECT_EQ(players.of("set_stereo").size(), c.paths) << c.what;
        const auto created = f.sdk.calls_to(gfn::dmusic_performance_create_audio_path);
        ASSERT_EQ(created.size(), c.paths) << c.what;
        if (c.paths) {
            EXPECT_EQ(created[0].args[1], c.path_type) << c.what;
            EXPECT_EQ(guest_ld32(slot + SLOT_SEGMENT_STATE), 0u) << c.what;
        }
        EXPECT_EQ(f.sdk.count(gfn::dmusic_performance_set_default_audio_path), c.defaults) << c.what;
        EXPECT_EQ(f.sdk.count(gfn::dmusic_audio_path_release), c.defaults) << c.what;
        EXPECT_TRUE(f.balanced()) << c.what;
    }
}

} // namespace
