// Voice slots, music and level fades, bank records and start-up.
#include "tests/title/sound/request_rig.h"
#include "title/core/entries/unassigned.h"
#include "title/game/entries/screens.h"
#include "title/media/entries/files_streams.h"
#include "title/sound/sound_startup.h"

namespace {

std::vector<std::string> frames(RequestRig& r, int n)
{
    std::vector<std::string> out;
    for (int i = 0; i < n; i++) {
        r.f.g.call_cdecl(gfn::sound_voice_update);
        const std::vector<std::string> p = r.posted();
        out.push_back(p.empty() ? "-" : p.size() == 1 ? p[0] : p[0] + " +" + std::to_string(p.size() - 1));
    }
    return out;
}

TEST(sound_voice_slots, fade_sequences)
{
    {
        RequestRig r;
        r.f.g.call_cdecl(gfn::sound_voice_fade_out, {3, 9, 32, sound_f32_bits(3.0f)});
        std::vector<std::string> want;
        for (int v = 29; v >= 2; v -= 3)
            want.push_back("vol 03.09.01 v" + std::to_string(v));
        want.push_back("stop 03.09.01"); // the eleventh frame: level -1
        want.push_back("-");
        EXPECT_EQ(frames(r, 12), want);
        EXPECT_EQ(guest_ld8(SOUND_VOICE_SLOTS), 0u);
    }
    {
        RequestRig r; // floor 16
        r.f.g.call_cdecl(gfn::sound_voice_duck, {3, 9, 128, sound_f32_bits(8.0f)});
        std::vector<std::string> want;
        for (int v = 120; v >= 24; v -= 8)
            want.push_back("vol 03.09.01 v" + std::to_string(v));
        want.push_back("vol 03.09.01 v2");
        want.push_back("-");
        EXPECT_EQ(frames(r, 15), want);
        EXPECT_EQ(guest_ld8(SOUND_VOICE_SLOTS), 0u) << "free, the sound plays on";
    }
    {
        RequestRig r; // tick 1.0: time 1.0 kept at 0.0, stopped at -1.0
        r.f.g.call_cdecl(gfn::sound_voice_play_timed, {3, 9, 64, sound_f32_bits(1.0f), 4});
        EXPECT_EQ(r.posted(), std::vector<std::string>{"start 03.09.00 p32"});
        EXPECT_EQ(frames(r, 3), (std::vector<std::string>{"-", "stop 03.09.00", "-"}));
    }
    {
        RequestRig r; // decay: level halves... level - 2 level / time, time 4 then 3, 2, 1
        r.f.g.call_cdecl(gfn::sound_voice_play_decay, {3, 9, 100, sound_f32_bits(4.0f), 4});
        r.posted();
        // Time 4, 3, 2, 1, 0 is not yet below zero; -1 is.
        EXPECT_EQ(frames(r, 5), (std::vector<std::string>{"vol 03.09.00 v50", "vol 03.09.00 v16", "vol 03.09.00 v2",
                                                          "vol 03.09.00 v2", "vol 03.09.00 v2 +1"}));
        EXPECT_EQ(guest_ld8(SOUND_VOICE_SLOTS), 0u);
    }
}

TEST(sound_voice_slots, the_37th_start_takes_slot_0_and_stops_its_sound)
{
    static const struct {
        const char* what;
        bool first_plays; // slot 0 started its own sound (state 4)
        const char* stop;
    } cases[] = {{"fade slot: variant 1", false, "stop 01.02.01"},
                 {"decay slot: its own variant", true, "stop 01.02.00"}};
    for (const auto& c : cases) {
        RequestRig r;
        if (c.first_plays)
            r.f.g.call_cdecl(gfn::sound_voice_play_decay, {1, 2, 64, sound_f32_bits(5.0f), 0});
        else
            r.f.g.call_cdecl(gfn::sound_voice_fade_out, {1, 2, 64, sound_f32_bits(1.0f)});
        for (uint32_t i = 1; i < 36; i++)
            r.f.g.call_cdecl(gfn::sound_voice_fade_out, {4, i, 64, sound_f32_bits(1.0f)});
        r.posted();
        EXPECT_EQ(guest_ld32(SOUND_VOICE_NEXT), 0u) << c.what;
        r.f.g.call_cdecl(gfn::sound_voice_fade_out, {5, 5, 64, sound_f32_bits(1.0f)});
        EXPECT_EQ(r.posted(), std::vector<std::string>{c.stop}) << c.what;
        EXPECT_EQ(guest_ld32(SOUND_VOICE_SLOTS + (uint32_t)VS_BANK), 5u) << c.what;
        EXPECT_EQ(guest_ld32(SOUND_VOICE_NEXT), 1u) << c.what;
    }
}

TEST(sound_voice_slots, stops_and_object_forms)
{
    {
        RequestRig r;
        r.f.g.call_cdecl(gfn::sound_voice_stop_matching, {0, 0});
        EXPECT_EQ(r.posted().size(), 36u) << "free slots hold (0, 0)";
    }
    static const struct {
        const char* what;
        GuestEntry fn;
        uint32_t sound;
        uint8_t character;
        uint8_t state; // slot 0 afterwards
        std::vector<std::string> posted;
    } cases[] = {
        {"fade of sound 64: nothing", gfn::sound_object_fade_out, 64, 1, 0, {}},
        {"fade of sound 63", gfn::sound_object_fade_out, 63, 1, 2, {}},
        {"duck", gfn::sound_object_duck, 10, 1, 3, {}},
        {"fade from a level", gfn::sound_object_fade_out_from, 10, 1, 2, {}},
        {"voice stop", gfn::sound_object_voice_stop, 10, 1, 0, {"stop 07.0a.01"}},
        {"fighter voice stop of character 46", gfn::sound_fighter_voice_stop, 0, 46, 0, {"stop 07.22.01"}},
        {"fighter voice stop of another character", gfn::sound_fighter_voice_stop, 0, 45, 0, {}},
    };
    for (const auto& c : cases) {
        RequestRig r;
        const guest_addr o = r.object(3.0f, c.character, 7);
        if (c.fn.addr == gfn::sound_fighter_voice_stop.addr)
            r.f.g.call_cdecl(c.fn, {o});
        else
            r.f.g.call_cdecl(c.fn, {o, c.sound, sound_f32_bits(4.0f)});
        EXPECT_EQ(guest_ld8(SOUND_VOICE_SLOTS), c.state) << c.what;
        if (c.state)
            EXPECT_EQ(guest_ld32(SOUND_VOICE_SLOTS + (uint32_t)VS_BANK), 7u) << c.what;
        EXPECT_EQ(r.posted(), c.posted) << c.what;
    }
}

// ---- Music ------------------------------------------------------------------------------

struct MusicRig : RequestRig {
    FakeFunction *param, *close, *pause, *open, *status, *option, *menu;
    MusicRig()
    {
        guest_stf64(SOUND_CURVE_K1, 1.0 / 127.0);
        guest_stf64(SOUND_CURVE_K2, 2000.0);
        guest_stf64(SOUND_LOW_TRACK_SCALE, 0.5);
        f.g.write32(SOUND_TITLE_STREAM, 0x6B0000);
        f.g.write32(game_state + SND_GS_PLAY_TYPE, 1);
        f.g.write8(game_state + SND_GS_MUSIC_ON, 1);
        param = &f.g.fake(gfn::media_stream_param_set, GUEST_CONV_CDECL, 2);
        close = &f.g.fake(gfn::media_stream_close, GUEST_CONV_CDECL, 1);
        pause = &f.g.fake(gfn::media_stream_pause_set, GUEST_CONV_CDECL, 2);
        open = &f.g.fake(gfn::media_stream_open_pack_file, GUEST_CONV_CDECL, 3);
        status = &f.g.fake(gfn::media_handle_status, GUEST_CONV_CDECL, 1, 3);
        option = &f.g.fake(gfn::media_option_set, GUEST_CONV_CDECL, 1);
        menu = &f.g.fake(gfn::menu_setting_get, GUEST_CONV_CDECL, 2, 0x1200);
    }
    std::vector<int32_t> volumes()
    {
        std::vector<int32_t> v;
        for (const FakeCall& c : param->calls)
            v.push_back((int32_t)c.args[1]);
        param->calls.clear();
        return v;
    }
};

TEST(sound_music, volume_curve_and_direct_level)
{
    static const struct {
        uint32_t level;
        uint32_t applied;
        int32_t volume;
    } cases[] = {{0, 0, -999}, {127, 127, 0}, {200, 127, 0}, {1, 1, -4207}, {64, 64, -595}};
    for (const auto& c : cases) {
        MusicRig r;
        r.f.g.call_cdecl(gfn::sound_music_stream_volume_set, {c.level});
        EXPECT_EQ(r.volumes(), std::vector<int32_t>{c.volume}) << c.level;
        EXPECT_EQ(guest_ld8(SOUND_LEVEL_APPLIED + 2), c.applied) << c.level;
        EXPECT_EQ(guest_ldf32(SOUND_LEVEL_CURRENT + 8), (float)c.applied) << c.level;
        r.f.g.run_host([&] { guest_cpu()->eax = c.level; });
        EXPECT_EQ((int32_t)r.f.call_reg(gfn::sound_music_volume_from_level, SOUND_REG_EAX, c.applied), c.volume);
    }
}

TEST(sound_music, fades_over_frames)
{
    static const struct {
        const char* what;
        float current;
        uint8_t target;
        bool out;
        uint32_t frames;
        float step;
        int run;
        float level_after;
        float step_after;
    } cases[] = {
        {"fade out 56 over 56", 56.0f, 127, true, 56, -1.0f, 56, 0.0f, -1.0f},
        {"one more frame clamps at 0", 56.0f, 127, true, 56, -1.0f, 57, 0.0f, 0.0f},
        {"fade to 56 over 28", 0.0f, 56, false, 28, 2.0f, 28, 56.0f, 2.0f},
        {"one more clamps at the target", 0.0f, 56, false, 28, 2.0f, 29, 56.0f, 0.0f},
        {"already there moves by one", 56.0f, 56, false, 10, 1.0f, 1, 56.0f, 0.0f},
        {"midpoint", 0.0f, 100, false, 10, 10.0f, 5, 50.0f, 10.0f},
        {"over 0 frames: at once", 40.0f, 127, true, 0, -40.0f, 1, 0.0f, -40.0f},
    };
    for (const auto& c : cases) {
        MusicRig r;
        r.f.g.writef32(SOUND_LEVEL_CURRENT + 8, c.current);
        r.f.g.write8(SOUND_LEVEL_TARGET + 2, c.target);
        r.f.g.write8(SOUND_LEVEL_APPLIED + 2, (uint8_t)c.current);
        r.f.g.call_cdecl(c.out ? gfn::sound_music_fade_out : gfn::sound_music_fade_to, {0x10000 | c.frames});
        EXPECT_EQ(guest_ldf32(SOUND_LEVEL_STEP + 8), c.step) << c.what;
        for (int i = 0; i < c.run; i++)
            r.f.g.call_cdecl(gfn::sound_music_fade_step);
        EXPECT_EQ(guest_ldf32(SOUND_LEVEL_CURRENT + 8), c.level_after) << c.what;
        EXPECT_EQ(guest_ldf32(SOUND_LEVEL_STEP + 8), c.step_after) << c.what;
        EXPECT_EQ(guest_ld8(SOUND_LEVEL_APPLIED + 2), (uint32_t)c.level_after) << c.what;
        const std::vector<int32_t> v = r.volumes();
        if (c.level_after == 0.0f && c.current != 0.0f)
            EXPECT_EQ(v.back(), -999) << c.what;
    }
}

TEST(sound_music, tracks_open_paused_and_resume_at_their_level)
{
    static const struct {
        const char* what;
        uint32_t play_type;
        uint8_t music_on;
        uint32_t menu_off;
        uint32_t track_value;
        int32_t pending_after_play;
        std::vector<int32_t> volumes;
    } cases[] = {
        {"high track at the target", 1, 1, 0x1200, 12, 12, {-1048}}, // 38
        {"low track at half", 1, 1, 0x1200, 3, 3, {-1650}},          // 19
        {"gate closed", 64, 0, 0x1200, 12, -1, {}},
        {"music switched off in the menu", 1, 1, 0x1201, 12, 12, {}},
    };
    for (const auto& c : cases) {
        MusicRig r;
        r.f.g.write32(r.game_state + SND_GS_PLAY_TYPE, c.play_type);
        r.f.g.write8(r.game_state + SND_GS_MUSIC_ON, c.music_on);
        r.menu->eax = c.menu_off;
        r.f.g.write32(SOUND_MUSIC_PENDING, 0xFFFFFFFF);
        r.f.g.write8(SOUND_LEVEL_TARGET + 2, 38);
        r.f.g.write32(SOUND_MUSIC_TRACKS + 4 * 2, c.track_value);
        r.f.g.call_cdecl(gfn::sound_music_play_track, {0x102});
        EXPECT_EQ((int32_t)guest_ld32(SOUND_MUSIC_PENDING), c.pending_after_play) << c.what;
        if (c.pending_after_play >= 0) {
            ASSERT_EQ(r.open->calls.size(), 1u) << c.what;
            EXPECT_EQ(r.open->calls[0].args, (std::vector<uint32_t>{0x6B0000, 0, c.track_value})) << c.what;
            EXPECT_EQ(r.pause->calls[0].args[1], 1u) << c.what;
        }
        r.f.g.call_cdecl(gfn::sound_music_resume_pending);
        EXPECT_EQ(r.volumes(), c.volumes) << c.what;
        if (!c.volumes.empty())
            EXPECT_EQ(guest_ld32(SOUND_MUSIC_PENDING), 0xFFFFFFFFu) << c.what;
    }
}

TEST(sound_music, stereo_and_effects_settings)
{
    MusicRig r;
    r.f.g.call_cdecl(gfn::sound_stereo_set, {2});
    EXPECT_EQ(guest_ld8(SOUND_STEREO_FLAG), 1u);
    EXPECT_EQ(r.f.g.call_cdecl(gfn::sound_stereo_get), 1u);
    EXPECT_EQ(r.option->calls.back().args[0], 0u);
    r.f.g.call_cdecl(gfn::sound_stereo_set, {0});
    EXPECT_EQ(r.option->calls.back().args[0], 1u);
    r.f.g.call_cdecl(gfn::sound_effects_level_post, {0x300F5});
    r.f.g.call_cdecl(gfn::sound_music_stop);
    EXPECT_EQ(r.posted(), (std::vector<std::string>{"mgr 9/1", "mgr 9/0", "mgr 5/245", "mgr 1/0"}));
    EXPECT_EQ(r.close->calls.size(), 1u);
    r.status->eax = 5; // finished: nothing to close
    r.f.g.call_cdecl(gfn::sound_music_stream_stop);
    EXPECT_EQ(r.close->calls.size(), 1u);
}

TEST(sound_music, bank_fades_store_only_their_step)
{
    static const struct {
        const char* what;
        bool out;
        uint32_t record, frames;
        float step;
    } cases[] = {
        {"fade out 90 over 30", true, 3, 30, -3.0f},
        {"fade to 120 over 10", false, 3, 10, 3.0f},
        {"record 16 does not exist", true, 16, 30, 0.0f},
    };
    for (const auto& c : cases) {
        MusicRig r;
        for (uint32_t i = 0; i < 17; i++) {
            r.f.g.writef32(sound_bank_record(i) + BANK_RECORD_LEVEL, 90.0f);
            r.f.g.writef32(sound_bank_record(i) + BANK_RECORD_STEP, 0.0f);
            r.f.g.write8(sound_bank_record(i) + BANK_RECORD_TARGET, 120);
        }
        StderrCapture err;
        r.f.g.call_cdecl(c.out ? gfn::sound_bank_fade_out : gfn::sound_bank_fade_to, {c.record, c.frames});
        EXPECT_EQ(guest_ldf32(sound_bank_record(c.record) + BANK_RECORD_STEP), c.step) << c.what;
        EXPECT_EQ(guest_ldf32(sound_bank_record(c.record) + BANK_RECORD_LEVEL), 90.0f) << c.what;
    }
}

// ---- Bank records and start-up --------------------------------------------------------------

struct StartupRig : RequestRig {
    FakeFunction *load, *bank_load;
    std::vector<std::vector<uint32_t>> loads; // file, buffer
    uint32_t sectors = 3;
    StartupRig()
    {
        f.g.write32(SOUND_WORK_BUFFER, 0x400000);
        load = &f.g.fake(gfn::request_load_wait, GUEST_CONV_CDECL, 3);
        load->body = [this] {
            const FakeCall& c = load->calls.back();
            loads.push_back({c.args[0], c.args[1]});
            guest_cpu()->eax = c.args[0] >= 0x40 && c.args[0] < 0x70 ? sectors + 1 : sectors;
        };
        bank_load = &f.g.fake(gfn::sound_bank_load, GUEST_CONV_CDECL, 4, 1);
    }
};

TEST(sound_startup, fighters_sharing_a_character_share_a_bank)
{
    StartupRig r;
    const uint8_t characters[6] = {7, 9, 7, 3, 9, 1};
    for (uint32_t k = 0; k < 6; k++)
        r.f.g.write8(SOUND_FIGHTER_RECORDS + 1472 * k + SND_FIGHTER_CHARACTER_NUMBER, characters[k]);
    for (uint32_t ch = 0; ch < 10; ch++)
        r.f.g.write32(SOUND_CHARACTER_FILES + 4 * ch, 0x10 + ch);
    for (uint32_t b = 0; b < 6; b++)
        r.f.g.write32(SOUND_FIGHTER_BANKS + 4 * b, b);
    r.f.g.call_cdecl(gfn::sound_banks_load_fighters);
    const uint8_t banks[6] = {0, 1, 0, 3, 1, 5};
    for (uint32_t k = 0; k < 6; k++) {
        EXPECT_EQ(guest_ld8(sound_bank_record(k) + BANK_RECORD_BANK), banks[k]) << k;
        EXPECT_EQ(guest_ld32(sound_bank_record(k) + BANK_RECORD_FIRST_FILE), 0x0Fu + characters[k]) << k;
        EXPECT_EQ(guest_ld8(sound_bank_record(k) + BANK_RECORD_RESULT), 1u) << k;
        EXPECT_EQ(r.loads[2 * k + 1], (std::vector<uint32_t>{0x0Fu + characters[k] + 63, 0x400000 + 3 * 2048})) << k;
        EXPECT_EQ(r.bank_load->calls[k].args[0], banks[k]) << k;
    }
}

TEST(sound_startup, bank_5_pairs_load_only_when_they_change)
{
    StartupRig r;
    r.f.g.call_cdecl(gfn::sound_banks_load_menu);
    r.f.g.call_cdecl(gfn::sound_banks_load_menu);
    r.f.g.call_cdecl(gfn::sound_banks_load_screen_b);
    r.f.g.call_cdecl(gfn::sound_banks_load_menu);
    r.f.g.call_cdecl(gfn::sound_banks_load_screen);
    std::vector<uint32_t> files;
    for (const auto& l : r.loads)
        files.push_back(l[0]);
    EXPECT_EQ(files, (std::vector<uint32_t>{0x3D, 0x7C, 0x3E, 0x7D, 0x3D, 0x7C, 0x3E, 0x7D}));
    EXPECT_EQ(guest_ld32(sound_bank_record(5) + BANK_RECORD_FIRST_FILE), 0x3Du) << "the last loader keeps the marker";
    ASSERT_EQ(r.bank_load->calls.size(), 4u);
    EXPECT_EQ(r.bank_load->calls[0].args, (std::vector<uint32_t>{5, 0x400000, 3, 3}));
}

TEST(sound_startup, pairs_that_overrun_the_work_buffer_are_not_registered)
{
    static const struct {
        uint32_t sectors;
        size_t reads, registered;
    } cases[] = {{3, 2, 1}, {256, 2, 1}, {257, 2, 0}, {512, 1, 0}}; // 512 sectors fill 1 MiB
    for (const auto& c : cases) {
        StartupRig r;
        r.sectors = c.sectors; // the second file (0x7C) gets one more
        StderrCapture err;
        r.f.g.call_cdecl(gfn::sound_banks_load_menu);
        EXPECT_EQ(r.loads.size(), c.reads) << c.sectors;
        EXPECT_EQ(r.bank_load->calls.size(), c.registered) << c.sectors;
        EXPECT_EQ(count_occurrences(err.take(), "work buffer"), c.registered ? 0 : 1) << c.sectors;
    }
}

TEST(sound_startup, system_init_and_levels_reset)
{
    StartupRig r;
    FakeFunction& start = r.f.g.fake(gfn::sound_manager_start, GUEST_CONV_CDECL, 0, 1);
    FakeFunction& option = r.f.g.fake(gfn::media_option_set, GUEST_CONV_CDECL, 1);
    r.f.g.write8(SOUND_MUTE_FLAG, 1);
    r.f.g.write8(SOUND_STEREO_FLAG, 7);
    r.f.g.writef32(SOUND_LEVEL_CURRENT + 4, 3.0f);
    EXPECT_EQ(r.f.g.call_cdecl(gfn::sound_system_init), 0u);
    EXPECT_EQ(start.calls.size(), 1u);
    std::vector<uint32_t> files;
    for (const auto& l : r.loads)
        files.push_back(l[0]);
    EXPECT_EQ(files, (std::vector<uint32_t>{0x3B, 0x7A, 0x3C, 0x7B}));
    EXPECT_EQ(r.bank_load->calls[0].args[0], 6u);
    EXPECT_EQ(r.bank_load->calls[1].args[0], 7u);
    EXPECT_EQ(guest_ld8(SOUND_MUTE_FLAG), 0u);
    EXPECT_EQ(guest_ld8(SOUND_STEREO_FLAG), 1u);
    EXPECT_EQ(option.calls[0].args[0], 0u);
    EXPECT_EQ(r.posted(), (std::vector<std::string>{"mgr 5/245", "mgr 9/1"}));
    for (uint32_t i = 0; i < 16; i++) {
        EXPECT_EQ(guest_ldf32(sound_bank_record(i) + BANK_RECORD_LEVEL), 90.0f) << i;
        EXPECT_EQ(guest_ld8(sound_bank_record(i) + BANK_RECORD_TARGET), 90u) << i;
    }
    for (uint32_t ch = 0; ch < 4; ch++) {
        EXPECT_EQ(guest_ld8(SOUND_LEVEL_TARGET + ch), 24u) << ch;
        EXPECT_EQ(guest_ld8(SOUND_LEVEL_APPLIED + ch), 24u) << ch;
        EXPECT_EQ(guest_ldf32(SOUND_LEVEL_CURRENT + 4 * ch), 0.0f) << ch;
    }
}

TEST(sound_startup, frame_update_runs_music_voices_then_the_media_server)
{
    RequestRig r;
    std::vector<std::string> order;
    r.f.g.fake(gfn::sound_music_fade_step).body = [&] { order.push_back("music"); };
    r.f.g.fake(gfn::sound_voice_update).body = [&] { order.push_back("voices"); };
    r.f.g.fake(gfn::media_server_poll).body = [&] { order.push_back("server"); };
    r.f.g.call_cdecl(gfn::sound_frame_update);
    EXPECT_EQ(order, (std::vector<std::string>{"music", "voices", "server"}));
}

} // namespace
