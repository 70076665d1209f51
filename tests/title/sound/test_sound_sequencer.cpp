// Script tracks and the sequencer, on small scripts and a two-region bank.
#include "tests/title/sound/bank_builder.h"
#include "tests/title/sound/sound_fixture.h"
#include "title/sound/sound_sequencer.h"

namespace {

// Command bytes as the test's tables assign them.
enum : uint8_t {
    C_END = 0xE0,
    C_JUMP = 0xE1,
    C_LEVEL = 0xE2,
    C_INSTRUMENT = 0xE3,
    C_STOP_ALL = 0xE4,
    C_MODE = 0xE5,
    C_SKIP1 = 0xE6,
    C_SKIP2 = 0xE7,
    C_TAG = 0xE8,
    C_PAN_ALL = 0xE9,
    C_PITCH_ALL = 0xEA,
    C_VOLUME_ALL = 0xEB,
    C_CTRL_VOLUME = 0xEC,
    C_CTRL_PAN = 0xED,
    C_CTRL_PITCH = 0xEE,
    C_NOTHING = 0xEF,
};

struct SeqRig {
    SoundFixture f;
    guest_addr player = 0;
    std::vector<guest_addr> waves;
    FakeFunction* apply = nullptr;
    std::vector<std::vector<uint32_t>> applied; // track, voice note, channel, new, envelope, wave
    int playing = 0;                            // voices the performance says still play
    int32_t path_result = 0, play_result = 0;

    SeqRig()
    {
        f.started();
        f.g.writef32(SOUND_DUE_THRESHOLD, 0.0f);
        f.g.writef32(SOUND_LONG_TICK, 10.0f);
        f.g.writef32(SOUND_SHORT_TICK, 1.0f);
        // Case bytes: command byte 0xE0 + i uses case i of the jump table.
        static const guest_addr cases[] = {0x1F4081, 0x1F4018, 0x1F3E9A, 0x1F3F2F, 0x1F3F41, 0x1F4049,
                                           0x1F3C1B, 0x1F4061, 0x1F406F, 0x1F3EB5, 0x1F3EF2, 0x1F3F53,
                                           0x1F3F7C, 0x1F3F7C, 0x1F3F7C, 0x1F3BD0};
        for (uint32_t i = 0; i < 32; i++) {
            f.g.write8(SOUND_EVENT_CASE_BYTES + i, (uint8_t)(i < 16 ? i : 15));
            f.g.write32(SOUND_EVENT_JUMP_TABLE + 4 * i, i < 16 ? cases[i] : cases[15]);
        }
        f.sdk.on_call(gfn::guest_crt_new, [this](const SdkCall& c, SdkResult& r) { r.eax = f.g.alloc(c.args[0]); });
        f.sdk.on_call(gfn::dmusic_performance_create_audio_path, [this](const SdkCall& c, SdkResult& r) {
            r.eax = (uint32_t)path_result;
            guest_st32(c.args[4], f.object("audio_path"));
        });
        f.sdk.on_call(gfn::dmusic_performance_play_segment, [this](const SdkCall& c, SdkResult& r) {
            r.eax = (uint32_t)play_result;
            guest_st32(c.args[7], f.object("segment_state"));
        });
        f.sdk.on_call(gfn::dmusic_performance_is_playing,
                      [this](const SdkCall&, SdkResult& r) { r.eax = playing > 0 ? 0 : 1; });
        apply = &f.g.fake(gfn::sound_player_apply_voice, GUEST_CONV_THISCALL, 5);
        apply->body = [this] {
            const FakeCall& c = apply->calls.back();
            applied.push_back({c.args[0], guest_ld32(c.args[1] + VO_NOTE), guest_ld32(c.args[1] + VO_CHANNEL),
                               c.args[2], c.args[3], c.args[4]});
        };
        player = f.g.alloc(PL_BYTES);
        f.g.call_thiscall(gfn::sound_player_construct, player,
                          {guest_ld32(SOUND_PERFORMANCE), guest_ld32(SOUND_LOADER)});
        give_bank();
    }
    // Two waves; instrument 0 with two regions; instrument 1 with a region
    // naming a wave the bank does not have.
    void give_bank()
    {
        const BankImage img = bank_build_image(
            f.g, {{0x80, 16}, {0x80, 16}},
            {{{0, 0, 20, 30, 60, 5, 64, 7}, {1, 1, 24, 40, 60, 6, 70, 8}}, {{7, 0, 0, 127, 60, 0, 64, 0}}});
        f.g.write32(player + PL_IMAGE, img.at);
        f.g.write32(player + PL_INSTRUMENTS, img.at + 8 + 4 * 2);
        f.g.write32(player + PL_ENVELOPES, img.at + img.envelopes);
        const guest_addr list = f.g.alloc(32);
        for (int i = 0; i < 2; i++) {
            waves.push_back(f.object("wave"));
            f.g.write32(list + 16 * i, waves.back());
        }
        f.g.write32(player + PL_WAVES_FIRST, list);
        f.g.write32(player + PL_WAVES_END, list + 32);
        f.g.write32(player + PL_WAVES_CAP, list + 32);
    }
    void script(const std::vector<std::vector<uint8_t>>& sounds)
    {
        f.g.write32(player + PL_SCRIPT, bank_build_script(f.g, sounds));
    }
    void start(uint32_t sound, uint32_t variant = 1)
    {
        f.g.call_thiscall(gfn::sound_player_start_track, player, {variant, sound, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF});
    }
    void update(int32_t ms) { f.g.call_thiscall(gfn::sound_player_update, player, {(uint32_t)ms}); }
    uint32_t tracks() const { return guest_ld32(player + PL_TRACK_COUNT); }
    guest_addr track(uint32_t i = 0) const
    {
        guest_addr node = guest_ld32(guest_ld32(player + PL_TRACKS) + SND_NODE_NEXT);
        for (uint32_t k = 0; k < i; k++)
            node = guest_ld32(node + SND_NODE_NEXT);
        return node + NODE_ELEMENT;
    }
};

TEST(sound_sequencer, start_builds_a_track_from_the_script)
{
    SeqRig r;
    r.script({{0x01, 0x80}, {0x01, 0x80}});
    r.f.g.call_thiscall(gfn::sound_player_start_track, r.player, {3, 1, 9000, 0xFFFFFFFF, 100});
    r.start(2);          // beyond the sound count
    r.start(0xFFFFFFFF); // negative
    ASSERT_EQ(r.tracks(), 1u);
    const guest_addr t = r.track();
    const guest_addr script = guest_ld32(r.player + PL_SCRIPT);
    static const struct {
        uint32_t at, width, value;
    } fields[] = {
        {TR_VARIANT, 4, 3},         {TR_SOUND, 4, 1},
        {TR_INSTRUMENT, 4, 0},      {TR_TAG, 4, 0x41},
        {TR_LEVEL, 4, 127},         {TR_REQ_PITCH, 4, 9000},
        {TR_REQ_PAN, 4, 64},        {TR_REQ_VOLUME, 4, 100},
        {TR_ONESHOT_KIND, 1, 0x80}, {TR_PITCH + 2 * 127, 2, 8192},
        {TR_PAN + 5, 1, 64},        {TR_VOLUME + 100, 1, 127},
        {TR_VOICE_COUNT, 4, 0},
    };
    for (const auto& fl : fields) {
        const uint32_t got = fl.width == 4   ? guest_ld32(t + fl.at)
                             : fl.width == 2 ? guest_ld16(t + fl.at)
                                             : guest_ld8(t + fl.at);
        EXPECT_EQ(got, fl.value) << std::hex << fl.at;
    }
    EXPECT_EQ(guest_ld32(t + TR_POS), script + 0x18 + 2);
    EXPECT_EQ(guest_ldf32(t + TR_WAIT), 0.0f);
}

// One update of a track whose events end in a delay; the field and the read
// position afterwards.
TEST(sound_sequencer, event_parsing)
{
    static const struct {
        const char* what;
        std::vector<uint8_t> events;
        float wait;
        uint32_t pos; // bytes consumed
        uint32_t at, width, value;
    } cases[] = {
        {"one-byte delay leaves a note byte", {0x05, 0x83}, 5.0f, 1, TR_LEVEL, 4, 127},
        {"two-byte delay", {0x05, 0x02}, 2610.0f, 2, TR_LEVEL, 4, 127},
        {"track level", {C_LEVEL, 100, 0x01, 0x80}, 1.0f, 3, TR_LEVEL, 4, 100},
        {"pan of every channel", {C_PAN_ALL, 30, 0x01, 0x80}, 1.0f, 3, TR_PAN + 77, 1, 30},
        {"pitch of every channel", {C_PITCH_ALL, 0x00, 0x30, 0x01, 0x80}, 1.0f, 4, TR_PITCH + 2 * 3, 2, 0x3000},
        {"volume of every channel", {C_VOLUME_ALL, 99, 0x01, 0x80}, 1.0f, 3, TR_VOLUME + 127, 1, 99},
        {"instrument", {C_INSTRUMENT, 3, 0x01, 0x80}, 1.0f, 3, TR_INSTRUMENT, 4, 3},
        {"tag", {C_TAG, 7, 0x01, 0x80}, 1.0f, 3, TR_TAG, 4, 7},
        {"skip one", {C_SKIP1, 0x00, 0x01, 0x80}, 1.0f, 3, TR_LEVEL, 4, 127},
        {"skip two", {C_SKIP2, 0x00, 0x00, 0x01, 0x80}, 1.0f, 4, TR_LEVEL, 4, 127},
        {"nothing", {C_NOTHING, 0x01, 0x80}, 1.0f, 2, TR_LEVEL, 4, 127},
        {"controller volume of channel 5", {C_CTRL_VOLUME, 0x85, 50, 0x01, 0x80}, 1.0f, 4, TR_VOLUME + 5, 1, 50},
        {"controller pan of channel 2", {C_CTRL_PAN, 0x82, 20, 0x01, 0x80}, 1.0f, 4, TR_PAN + 2, 1, 20},
        {"controller pitch of channel 3",
         {C_CTRL_PITCH, 0x83, 0x10, 0x20, 0x01, 0x80},
         1.0f,
         5,
         TR_PITCH + 6,
         2,
         0x1010},
        {"controller channel 0 is a one-shot", {C_CTRL_PAN, 0x80, 20, 0x01, 0x80}, 1.0f, 4, TR_ONESHOT_VALUE, 2, 20},
        {"one-shot leaves channel 0's pan", {C_CTRL_PAN, 0x80, 20, 0x01, 0x80}, 1.0f, 4, TR_PAN, 1, 64},
        {"one-shot kind", {C_CTRL_VOLUME, 9, 0x01, 0x80}, 1.0f, 3, TR_ONESHOT_KIND, 1, 0xEC},
        {"note off of nothing", {0x8C, 0x00, 0x01, 0x80}, 1.0f, 3, TR_VOICE_COUNT, 4, 0},
    };
    for (const auto& c : cases) {
        SeqRig r;
        r.script({c.events});
        r.start(0);
        const guest_addr t = r.track();
        const guest_addr pos0 = guest_ld32(t + TR_POS);
        r.update(0);
        ASSERT_EQ(r.tracks(), 1u) << c.what;
        EXPECT_EQ(guest_ldf32(t + TR_WAIT), c.wait) << c.what;
        EXPECT_EQ(guest_ld32(t + TR_POS) - pos0, c.pos) << c.what;
        const uint32_t got = c.width == 4   ? guest_ld32(t + c.at)
                             : c.width == 2 ? guest_ld16(t + c.at)
                                            : guest_ld8(t + c.at);
        EXPECT_EQ(got, c.value) << c.what;
        EXPECT_EQ(guest_ld32(t + TR_FLAGS) & 1, 0u) << c.what << ": re-applied and cleared";
    }
}

// A script with delays, notes, a controller, a jump and its end.
TEST(sound_sequencer, script_plays_notes_on_two_regions_and_ends)
{
    SeqRig r;
    // 0: instrument 0, one-shot pitch, note 24 on channel 5 (both regions),
    // delay 10, jump over a byte, note off, end.
    r.script({{C_INSTRUMENT, 0, C_CTRL_PITCH, 0x80, 0x00, 0x50, 0x8C, 0x85, 0x40, 0x0A, 0x80, C_JUMP, 0, 0, 0xFF, 0x8C,
               0x85, 0x00, C_END}});
    const guest_addr script = guest_ld32(r.player + PL_SCRIPT);
    r.f.g.write16(script + 0x14 + 12, 0x14 + 15); // the jump's target: the note off
    r.start(0);
    r.update(0);
    ASSERT_EQ(r.applied.size(), 2u);
    const guest_addr t = r.track();
    EXPECT_EQ(r.applied[0], (std::vector<uint32_t>{t, 24, 5, 1, 0, 0}));
    EXPECT_EQ(r.applied[1], (std::vector<uint32_t>{t, 24, 5, 1, 1, 1}));
    EXPECT_EQ(guest_ld8(t + TR_ONESHOT_KIND), 0x80u) << "one-shot spent on the first voice";
    EXPECT_EQ(guest_ld32(t + TR_VOICE_COUNT), 2u);
    const auto plays = r.f.sdk.calls_to(gfn::dmusic_performance_play_segment);
    ASSERT_EQ(plays.size(), 2u);
    EXPECT_EQ(plays[0].args[1], r.waves[0]);
    EXPECT_EQ(plays[1].args[1], r.waves[1]);
    EXPECT_EQ(plays[0].args[4], 0x80u);
    EXPECT_EQ(guest_ldf32(t + TR_WAIT), 10.0f);
    r.update(5);
    EXPECT_EQ(guest_ld32(t + TR_VOICE_COUNT), 2u) << "not due yet";
    r.playing = 1;
    r.update(5); // note off, end: no voice left, so the track goes
    EXPECT_EQ(r.f.sdk.count(gfn::dmusic_performance_stop), 2u);
    EXPECT_EQ(r.f.sdk.count(gfn::dmusic_segment_state_release), 2u);
    EXPECT_EQ(r.f.sdk.count(gfn::dmusic_audio_path_release), 2u);
    EXPECT_EQ(r.tracks(), 0u);
}

TEST(sound_sequencer, track_with_playing_voices_waits_on_its_end_byte)
{
    SeqRig r;
    r.script({{0x8C, 0x40, C_END}});
    r.start(0);
    r.playing = 1;
    r.update(0);
    ASSERT_EQ(r.tracks(), 1u);
    const guest_addr t = r.track();
    const guest_addr script = guest_ld32(r.player + PL_SCRIPT);
    EXPECT_EQ(guest_ld32(t + TR_POS), script + 0x14 + 2) << "on the end byte";
    r.update(16);
    EXPECT_EQ(r.tracks(), 1u);
    r.playing = 0;
    r.update(16);
    EXPECT_EQ(r.tracks(), 0u);
    EXPECT_EQ(r.f.sdk.count(gfn::dmusic_performance_stop), 2u) << "both regions' voices";
}

TEST(sound_sequencer, notes_without_an_instrument_or_wave_are_ignored)
{
    static const struct {
        const char* what;
        uint8_t instrument;
        int32_t path_result, play_result;
        size_t paths, voices;
    } cases[] = {
        {"instrument beyond the instrument count", 2, 0, 0, 0, 0},
        {"region naming a wave the bank lacks", 1, 0, 0, 0, 0},
        {"audio path refused", 0, -1, 0, 2, 0},
        {"play refused", 0, 0, -1, 2, 0},
    };
    for (const auto& c : cases) {
        SeqRig r;
        r.path_result = c.path_result;
        r.play_result = c.play_result;
        r.script({{C_INSTRUMENT, c.instrument, 0x8C, 0x40, 0x01, 0x80}});
        r.start(0);
        r.update(0);
        EXPECT_EQ(r.f.sdk.count(gfn::dmusic_performance_create_audio_path), c.paths) << c.what;
        EXPECT_EQ(guest_ld32(r.track() + TR_VOICE_COUNT), c.voices) << c.what;
        if (c.play_result < 0)
            EXPECT_EQ(r.f.sdk.count(gfn::dmusic_audio_path_release), 2u) << c.what;
    }
}

TEST(sound_sequencer, stop_all_event_removes_every_track_safely)
{
    SeqRig r;
    r.script({{0x01, 0x80}, {0x8C, 0x40, C_STOP_ALL, 0x01, 0x80}, {0x01, 0x80}});
    r.start(0);
    r.start(1);
    r.start(2);
    r.update(0);
    EXPECT_EQ(r.tracks(), 0u);
    EXPECT_EQ(guest_ld32(guest_ld32(r.player + PL_TRACKS) + SND_NODE_NEXT), guest_ld32(r.player + PL_TRACKS));
    EXPECT_EQ(r.f.sdk.count(gfn::dmusic_performance_stop), 2u) << "the running track's voices stopped";
}

TEST(sound_sequencer, jump_back_without_a_delay_ends_the_track_with_a_report)
{
    SeqRig r;
    r.script({{C_LEVEL, 5, C_JUMP, 0x18, 0x00}, {0x01, 0x80}}); // 0x18: its own first event
    r.start(0);
    r.start(1);
    StderrCapture err;
    r.update(0);
    EXPECT_EQ(count_occurrences(err.take(), "without a delay"), 1);
    ASSERT_EQ(r.tracks(), 1u);
    EXPECT_EQ(guest_ld32(r.track() + TR_SOUND), 1u) << "the other track plays on";
}

TEST(sound_sequencer, stop_and_change_match_variant_and_sound)
{
    static const struct {
        const char* what;
        int32_t variant, sound;
        std::vector<uint32_t> left; // sounds of the tracks left
    } cases[] = {
        {"one sound", -1, 1, {0, 2}}, {"one variant", 4, -1, {0, 1}}, {"both", 1, 0, {1, 2}},
        {"all", -1, -1, {}},          {"none", 9, -1, {0, 1, 2}},
    };
    for (const auto& c : cases) {
        SeqRig r;
        r.script({{0x01, 0x80}, {0x01, 0x80}, {0x01, 0x80}});
        r.start(0, 1);
        r.start(1, 1);
        r.start(2, 4);
        r.f.g.call_thiscall(gfn::sound_player_set_track_params, r.player,
                            {(uint32_t)c.variant, (uint32_t)c.sound, 0xFFFFFFFF, 0xFFFFFFFF, 33});
        std::vector<uint32_t> changed;
        for (uint32_t i = 0; i < 3; i++)
            if (guest_ld32(r.track(i) + TR_REQ_VOLUME) == 33)
                changed.push_back(i);
        r.f.g.call_thiscall(gfn::sound_player_stop_tracks, r.player, {(uint32_t)c.variant, (uint32_t)c.sound});
        std::vector<uint32_t> left;
        for (uint32_t i = 0; i < r.tracks(); i++)
            left.push_back(guest_ld32(r.track(i) + TR_SOUND));
        EXPECT_EQ(left, c.left) << c.what;
        EXPECT_EQ(changed.size() + left.size(), 3u) << c.what << ": the same tracks match both";
    }
}

} // namespace
