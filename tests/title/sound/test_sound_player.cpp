// The voice player: construction, wave bank images, scripts and setters, and
// the voice parameters it gives each voice's sound buffer.
#include "tests/title/sound/bank_builder.h"
#include "tests/title/sound/sound_fixture.h"
#include "title/sound/sound_player.h"
#include "title/sound/sound_voice.h"

namespace {

struct PlayerRig {
    SoundFixture f;
    guest_addr player = 0;
    std::vector<guest_addr> descriptors_memory;
    std::vector<uint64_t> descriptors_length;
    std::vector<guest_addr> waves; // objects handed out by the loader
    int32_t get_object_result = 0;
    int32_t search_result = 0;

    PlayerRig()
    {
        f.started();
        bank_write_tag_strings(f.g);
        f.g.write32(SOUND_MEDIA_PATH, 0x6D0000);
        f.sdk.on_call(gfn::sdk_xapi_local_alloc,
                      [this](const SdkCall& c, SdkResult& r) { r.eax = f.g.alloc(c.args[1]); });
        f.sdk.on_call(gfn::guest_crt_new, [this](const SdkCall& c, SdkResult& r) { r.eax = f.g.alloc(c.args[0]); });
        f.sdk.on_call(gfn::dmusic_loader_get_object, [this](const SdkCall& c, SdkResult& r) {
            descriptors_memory.push_back(guest_ld32(c.args[1] + 0x348));
            descriptors_length.push_back(guest_ld64(c.args[1] + 0x340));
            r.eax = (uint32_t)get_object_result;
            if (get_object_result >= 0) {
                waves.push_back(f.object("wave"));
                guest_st32(c.args[3], waves.back());
            }
        });
        f.sdk.on_call(gfn::dmusic_loader_set_search_directory,
                      [this](const SdkCall&, SdkResult& r) { r.eax = (uint32_t)search_result; });
        player = f.g.alloc(PL_BYTES);
        f.g.call_thiscall(gfn::sound_player_construct, player,
                          {guest_ld32(SOUND_PERFORMANCE), guest_ld32(SOUND_LOADER)});
    }
    uint32_t load(const BankImage& img)
    {
        return f.g.call_thiscall(gfn::sound_bank_image_load, player, {img.at, img.size});
    }
};

const std::vector<std::vector<BankRegion>> two_regions = {
    {{0, 0, 20, 30, 60, 5, 64, 7}, {1, 1, 24, 40, 60, 6, 70, 8}},
};

TEST(sound_player, construct_sets_the_start_values)
{
    PlayerRig r;
    const guest_addr p = r.player;
    EXPECT_EQ(guest_ld32(p + PL_LEVEL), 256u);
    EXPECT_EQ(guest_ld32(p + PL_MIX_A), 0u);
    EXPECT_EQ(guest_ld32(p + PL_MIX_B), 1u);
    EXPECT_EQ(guest_ld32(p + PL_STEREO), 1u);
    EXPECT_EQ(guest_ld32(p + PL_TRACK_COUNT), 0u);
    const guest_addr sentinel = guest_ld32(p + PL_TRACKS);
    ASSERT_NE(sentinel, 0u);
    EXPECT_EQ(guest_ld32(sentinel + SND_NODE_NEXT), sentinel);
    EXPECT_EQ(guest_ld32(sentinel + NODE_PREV), sentinel);
}

TEST(sound_player, wave_bank_image_with_two_riff_waves)
{
    PlayerRig r;
    const BankImage img = bank_build_image(r.f.g, {{0x80, 60}, {0x90, 16}}, two_regions);
    EXPECT_EQ(r.load(img), 1u);
    const guest_addr copy = guest_ld32(r.player + PL_IMAGE);
    ASSERT_NE(copy, 0u);
    EXPECT_NE(copy, img.at) << "the player works on its own copy";
    EXPECT_EQ(sound_player_wave_count(r.player), 2u);
    EXPECT_EQ(sound_player_instrument_count(r.player), 1u);
    EXPECT_EQ(guest_ld32(r.player + PL_INSTRUMENTS), copy + 8 + 4 * 2);
    EXPECT_EQ(guest_ld32(r.player + PL_ENVELOPES), copy + img.envelopes);
    EXPECT_EQ(guest_ld32(guest_ld32(r.player + PL_ENVELOPES)), 0xE0u);
    const guest_addr first = guest_ld32(r.player + PL_WAVES_FIRST);
    static const struct {
        uint32_t at;
        const char* tag_wave0;
        const char* tag_wave1;
    } tags[] = {{0x00, "RIFF", "RIFF"},
                {0x08, "WAVE", "WAVE"},
                {0x0C, "fmt ", "fmt "},
                {0x2C, "fact", "data"},
                {0x70, "data", nullptr}};
    for (uint32_t w = 0; w < 2; w++) {
        const guest_addr wave = copy + img.wave_offsets[w];
        EXPECT_EQ(guest_ld32(first + 16 * w + WAVE_ENTRY_OBJECT), r.waves[w]);
        EXPECT_EQ(guest_ld32(first + 16 * w + WAVE_ENTRY_IMAGE), wave);
        EXPECT_EQ(r.descriptors_memory[w], wave);
        EXPECT_EQ(r.descriptors_length[w], (uint64_t)(w == 0 ? 0x80 : 0x90)) << "size field + 8";
        for (const auto& t : tags) {
            const char* want = w == 0 ? t.tag_wave0 : t.tag_wave1;
            char got[5] = {};
            guest_read(got, wave + t.at, 4);
            if (want)
                EXPECT_STREQ(got, want) << "wave " << w << " +" << std::hex << t.at;
            else
                EXPECT_STRNE(got, "data") << "wave " << w << ": one tag at +0x2C only";
        }
    }
    EXPECT_EQ(r.f.sdk.count(gfn::dmusic_loader_set_search_directory), 3u) << "one per wave and a final one";
    // Download passes every wave object the performance.
    r.f.g.call_thiscall(gfn::sound_player_download, r.player);
    EXPECT_EQ(r.f.sdk.count(gfn::dmusic_wave_download), 2u);
    EXPECT_EQ(guest_ld32(r.player + PL_DOWNLOADED), 1u);
    // Clearing unloads, drops and releases every wave and frees the image.
    r.f.g.call_thiscall(gfn::sound_player_clear, r.player);
    EXPECT_EQ(r.f.sdk.count(gfn::dmusic_wave_unload), 2u);
    EXPECT_EQ(r.f.sdk.count(gfn::dmusic_loader_release_object), 2u);
    EXPECT_EQ(r.f.sdk.count(gfn::dmusic_wave_release), 2u);
    EXPECT_EQ(r.f.sdk.count(gfn::sdk_xapi_local_free), 1u);
    EXPECT_EQ(sound_player_wave_count(r.player), 0u);
    EXPECT_EQ(guest_ld32(r.player + PL_DOWNLOADED), 0u);
}

TEST(sound_player, image_results_and_refused_images)
{
    static const struct {
        const char* what;
        std::vector<BankWave> waves;
        int32_t get_object, search;
        uint32_t patch_at, patch_value; // 0: none
        uint32_t eax;
        size_t loader_calls;
        const char* report;
    } cases[] = {
        {"no waves", {}, 0, 0, 0, 0, 1, 0, nullptr},
        {"wave refused", {{0x80, 16}, {0x80, 16}}, -1, 0, 0, 0, 0, 1, nullptr},
        {"search folder refused", {{0x80, 16}}, 0, -1, 0, 0, 0xFFFFFFFF, 1, nullptr},
        {"wave count beyond the image", {{0x80, 16}}, 0, 0, 0x00, 0x10000000, 0, 0, "do not fit"},
        {"wave offset beyond the image", {{0x80, 16}}, 0, 0, 0x04, 0x7FFFFFF0, 0, 0, "outside"},
        {"riff size beyond the image", {{0x80, 16}}, 0, 0, 0xFFFF, 0x1000, 0, 0, "outside"},
        {"instrument count beyond the image", {{0x80, 16}}, 0, 0, 0x08, 0x01000000, 0, 0, "do not fit"},
    };
    for (const auto& c : cases) {
        PlayerRig r;
        r.get_object_result = c.get_object;
        r.search_result = c.search;
        const BankImage img = bank_build_image(r.f.g, c.waves, {{}});
        if (c.patch_at == 0xFFFF)
            r.f.g.write32(img.at + img.wave_offsets[0] + 4, c.patch_value);
        else if (c.patch_at || c.patch_value)
            r.f.g.write32(img.at + c.patch_at, c.patch_value);
        StderrCapture err;
        EXPECT_EQ(r.load(img), c.eax) << c.what;
        EXPECT_EQ(r.f.sdk.count(gfn::dmusic_loader_get_object), c.loader_calls) << c.what;
        if (c.report)
            EXPECT_EQ(count_occurrences(err.take(), c.report), 1) << c.what;
        if (c.waves.empty())
            EXPECT_EQ(r.f.sdk.count(gfn::dmusic_loader_set_search_directory), 1u) << c.what;
    }
}

TEST(sound_player, file_paths_that_do_not_fit_are_refused)
{
    static const struct {
        const char* what;
        size_t name_length;
        bool opened;
    } cases[] = {{"short", 12, true}, {"fits 256", 256 - 1 - 6 - 2, true}, {"one too long", 256 - 6 - 2, false}};
    for (const auto& c : cases) {
        PlayerRig r;
        r.f.g.write_string(SOUND_PATH_FORMAT, "%s\\%s"); // 4 bytes besides the strings... plus the folder
        r.f.g.write_string(0x6D0000, "d:\\");            // 3
        const guest_addr name = r.f.g.alloc(300);
        r.f.g.write_string(name, std::string(c.name_length, 'a').c_str());
        r.f.sdk.returns(gfn::sdk_xapi_create_file, 0xFFFFFFFF);
        StderrCapture err;
        EXPECT_EQ(r.f.g.call_thiscall(gfn::sound_bank_file_load, r.player, {name}), 0u) << c.what;
        EXPECT_EQ(r.f.sdk.count(gfn::sdk_xapi_create_file), c.opened ? 1u : 0u) << c.what;
        EXPECT_EQ(count_occurrences(err.take(), "does not fit"), c.opened ? 0 : 1) << c.what;
    }
}

TEST(sound_player, setters_reapply_voices_only_on_a_change)
{
    PlayerRig r;
    FakeFunction& apply = r.f.g.fake(gfn::sound_player_apply_voice, GUEST_CONV_THISCALL, 5);
    // One track with one voice, linked by hand.
    const guest_addr tracks = guest_ld32(r.player + PL_TRACKS);
    const guest_addr node = r.f.g.alloc(TRACK_NODE_BYTES), vsent = r.f.g.alloc(VOICE_NODE_BYTES);
    const guest_addr vnode = r.f.g.alloc(VOICE_NODE_BYTES);
    sound_list_init(vsent);
    sound_list_append(vsent, vnode);
    r.f.g.write32(node + NODE_ELEMENT + TR_VOICES, vsent);
    sound_list_append(tracks, node);
    r.f.g.call_thiscall(gfn::sound_player_set_level, r.player, {128});
    r.f.g.call_thiscall(gfn::sound_player_set_level, r.player, {128});
    EXPECT_EQ(apply.calls.size(), 1u);
    r.f.g.call_thiscall(gfn::sound_player_set_mute, r.player, {0});
    EXPECT_EQ(apply.calls.size(), 1u) << "mute already 0";
    r.f.g.call_thiscall(gfn::sound_player_set_stereo, r.player, {0});
    r.f.g.call_thiscall(gfn::sound_player_set_mode, r.player, {4, 5});
    r.f.g.call_thiscall(gfn::sound_player_set_mode, r.player, {4, 5});
    ASSERT_EQ(apply.calls.size(), 4u) << "the mode re-applies every time";
    EXPECT_EQ(apply.calls[0].args,
              (std::vector<uint32_t>{node + NODE_ELEMENT, vnode + NODE_ELEMENT, 0, 0xFFFFFFFF, 0xFFFFFFFF}));
    EXPECT_EQ(guest_ld32(r.player + PL_LEVEL), 128u);
    EXPECT_EQ(guest_ld32(r.player + PL_MIX_B), 5u);
}

// ---- Voice parameters --------------------------------------------------------------------

TEST(sound_voice, pitch_examples)
{
    static const struct {
        uint32_t note, root;
        int32_t request;
        uint32_t channel;
        int32_t pitch;
    } cases[] = {
        {60, 60, 8192, 8192, 0}, {72, 60, 8192, 8192, 4096},  {48, 60, 8192, 8192, -4096}, {127, 0, 8192, 8192, 8191},
        {0, 127, 0, 0, -32767},  {60, 60, 8192, 12288, 2048}, {61, 60, 8192, 8192, 341},   {60, 60, 8191, 8192, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sound_voice_pitch(c.note, c.root, c.request, c.channel), c.pitch)
            << c.note << " over " << c.root << ", " << c.request << " + " << c.channel;
}

TEST(sound_voice, stereo_gains)
{
    static const struct {
        int32_t request;
        uint32_t channel, region;
        int32_t left, right, left_volume, right_volume;
    } cases[] = {
        {64, 64, 64, 256, 256, 0, 0},     {64, 0, 64, 256, 0, 0, -10000},  {0, 0, 0, 256, 0, 0, -10000},
        {127, 64, 127, 4, 256, -9843, 0}, {64, 64, 127, 4, 256, -9843, 0}, {64, 64, 1, 256, 4, 0, -9843},
        {64, 64, 32, 256, 128, 0, -5000},
    };
    for (const auto& c : cases) {
        int32_t l, r;
        sound_voice_gains(c.request, c.channel, c.region, &l, &r);
        EXPECT_EQ(l, c.left) << c.request << "," << c.channel << "," << c.region;
        EXPECT_EQ(r, c.right) << c.request << "," << c.channel << "," << c.region;
        EXPECT_EQ(sound_gain_volume(l), c.left_volume);
        EXPECT_EQ(sound_gain_volume(r), c.right_volume);
    }
}

TEST(sound_voice, apply_voice_sets_the_buffer)
{
    static const struct {
        const char* what;
        uint32_t mute, stereo, player_level, is_new, oneshot_kind, oneshot_value;
        int32_t envelope;
        uint32_t level; // attenuation-table index expected
        int32_t pitch;
        int32_t left, right;
        bool envelope_call;
    } cases[] = {
        {"full level", 0, 1, 256, 1, 0x80, 0, 1, 256, 0, 0, 0, true},
        {"player level 128", 0, 1, 128, 0, 0x80, 0, -1, 128, 0, 0, 0, false},
        {"muted", 1, 1, 256, 0, 0x80, 0, -1, 0, 0, 0, 0, false},
        {"mono", 0, 0, 256, 0, 0x80, 0, -1, 256, 0, 0, 0, false},
        {"one-shot pitch on a new voice", 0, 1, 256, 1, 0xEE, 12288, -1, 256, 2048, 0, 0, false},
        {"one-shot pitch ignored on an old voice", 0, 1, 256, 0, 0xEE, 12288, -1, 256, 0, 0, 0, false},
        {"one-shot volume", 0, 1, 256, 1, 0xEC, 0, -1, 0, 0, 0, 0, false},
        {"one-shot pan hard left", 0, 1, 256, 1, 0xED, 0, -1, 256, 0, 0, -10000, false},
    };
    for (const auto& c : cases) {
        SoundFixture f;
        f.started();
        const guest_addr player = f.g.alloc(PL_BYTES), track = f.g.alloc(TR_BYTES), voice = f.g.alloc(VO_BYTES);
        const guest_addr envelopes = f.g.alloc(80);
        f.g.write32(player + PL_ENVELOPES, envelopes);
        f.g.write32(player + PL_LEVEL, c.player_level);
        f.g.write32(player + PL_MIX_A, 6);
        f.g.write32(player + PL_MIX_B, 7);
        f.g.write32(player + PL_MUTE, c.mute);
        f.g.write32(player + PL_STEREO, c.stereo);
        for (uint32_t ch = 0; ch < 128; ch++) {
            f.g.write16(track + TR_PITCH + 2 * ch, 8192);
            f.g.write8(track + TR_PAN + ch, 64);
            f.g.write8(track + TR_VOLUME + ch, 127);
        }
        f.g.write32(track + TR_LEVEL, 127);
        f.g.write32(track + TR_REQ_PITCH, 8192);
        f.g.write32(track + TR_REQ_PAN, 64);
        f.g.write32(track + TR_REQ_VOLUME, 127);
        f.g.write8(track + TR_ONESHOT_KIND, (uint8_t)c.oneshot_kind);
        f.g.write16(track + TR_ONESHOT_VALUE, (uint16_t)c.oneshot_value);
        f.g.write32(voice + VO_NOTE, 60);
        f.g.write32(voice + VO_ROOT, 60);
        f.g.write32(voice + VO_VELOCITY, 127);
        f.g.write32(voice + VO_CHANNEL, 9);
        f.g.write32(voice + VO_PAN, 64);
        f.g.write32(voice + VO_PATH, f.object("audio_path"));
        const guest_addr buffer = 0x6F0000;
        f.sdk.on_call(gfn::dmusic_audio_path_get_object,
                      [&](const SdkCall& call, SdkResult&) { guest_st32(call.args[7], buffer); });
        f.sdk.on_call(gfn::sdk_xapi_mul_div, [](const SdkCall& call, SdkResult& r) {
            r.eax = (uint32_t)(((uint64_t)call.args[0] * call.args[1] + call.args[2] / 2) / call.args[2]);
        });
        f.g.call_thiscall(gfn::sound_player_apply_voice, player,
                          {track, voice, c.is_new, (uint32_t)c.envelope, 0xFFFFFFFF});
        const auto env = f.sdk.calls_to(gfn::sdk_dsound_buffer_method_c);
        EXPECT_EQ(env.size(), c.envelope_call ? 1u : 0u) << c.what;
        if (c.envelope_call)
            EXPECT_EQ(env[0].args, (std::vector<uint32_t>{buffer, envelopes + 40})) << c.what;
        const auto pitch = f.sdk.calls_to(gfn::sdk_dsound_buffer_method_b);
        ASSERT_EQ(pitch.size(), 1u) << c.what;
        EXPECT_EQ((int32_t)pitch[0].args[1], c.pitch) << c.what;
        const auto vol = f.sdk.calls_to(gfn::sdk_dsound_buffer_method_a);
        ASSERT_EQ(vol.size(), 1u) << c.what;
        EXPECT_EQ((int32_t)vol[0].args[1], -40 * (256 - (int32_t)c.level)) << c.what;
        const auto bins = f.sdk.calls_to(gfn::sdk_dsound_buffer_method_d);
        ASSERT_EQ(bins.size(), 1u) << c.what;
        const guest_addr block = bins[0].args[1];
        EXPECT_EQ(guest_ld32(block), 2u);
        const guest_addr pairs = guest_ld32(block + 4);
        EXPECT_EQ(guest_ld32(pairs), 6u);
        EXPECT_EQ((int32_t)guest_ld32(pairs + 4), c.left) << c.what;
        EXPECT_EQ(guest_ld32(pairs + 8), 7u);
        EXPECT_EQ((int32_t)guest_ld32(pairs + 12), c.right) << c.what;
        EXPECT_EQ(f.sdk.calls_to(gfn::sdk_dsound_buffer_method_e)[0].args[1], block) << c.what;
        EXPECT_EQ(f.sdk.count(gfn::sdk_dsound_release), 1u) << c.what;
    }
}

} // namespace

namespace {

// Wave bank and script files read through the system library's file calls.
TEST(sound_player, bank_and_script_files)
{
    PlayerRig r;
    r.f.g.write_string(SOUND_PATH_FORMAT, "%s%s");
    r.f.g.write_string(0x6D0000, "d:\\snd\\");
    const guest_addr wave_name = r.f.g.alloc(16), script_name = r.f.g.alloc(16);
    r.f.g.write_string(wave_name, "w.bin");
    r.f.g.write_string(script_name, "s.bin");
    const BankImage img = bank_build_image(r.f.g, {{0x80, 16}, {0x80, 16}}, two_regions);
    const guest_addr script = bank_build_script(r.f.g, {{0x01, 0x80}});
    r.f.sdk.on_call(gfn::guest_crt_sprintf, [](const SdkCall& c, SdkResult&) { // "%s%s"
        char a[64] = {}, b[64] = {};
        guest_read(a, c.args[2], 63);
        guest_read(b, c.args[3], 63);
        const std::string path = std::string(a) + b;
        guest_write(c.args[0], path.c_str(), path.size() + 1);
    });
    std::vector<std::string> opened;
    uint32_t reading = 0;
    r.f.sdk.on_call(gfn::sdk_xapi_create_file, [&](const SdkCall& c, SdkResult& res) {
        char path[64] = {};
        guest_read(path, c.args[0], 63);
        opened.push_back(path);
        reading = opened.back().find("w.bin") != std::string::npos ? 1 : 2;
        res.eax = 0x48000100;
    });
    r.f.sdk.on_call(gfn::sdk_xapi_get_file_size,
                    [&](const SdkCall&, SdkResult& res) { res.eax = reading == 1 ? img.size : 0x20; });
    r.f.sdk.on_call(gfn::sdk_xapi_read_file, [&](const SdkCall& c, SdkResult& res) {
        guest_copy(c.args[1], reading == 1 ? img.at : script, c.args[2]);
        res.eax = 1;
    });
    EXPECT_EQ(r.f.g.call_thiscall(gfn::sound_bank_file_load, r.player, {wave_name}), 1u);
    EXPECT_EQ(r.f.g.call_thiscall(gfn::sound_file_load, r.player, {script_name}), 1u);
    EXPECT_EQ(opened, (std::vector<std::string>{"d:\\snd\\w.bin", "d:\\snd\\s.bin"}));
    const auto creates = r.f.sdk.calls_to(gfn::sdk_xapi_create_file);
    EXPECT_EQ(creates[0].args[5], 0x10000080u);
    EXPECT_EQ(creates[1].args[5], 0x08000080u);
    EXPECT_EQ(sound_player_wave_count(r.player), 2u);
    EXPECT_EQ(r.f.sdk.count(gfn::dmusic_loader_set_search_directory), 2u) << "no final call for a file";
    EXPECT_EQ(r.f.sdk.count(gfn::sdk_xapi_close_handle), 2u);
    const guest_addr copy = guest_ld32(r.player + PL_SCRIPT);
    ASSERT_NE(copy, 0u);
    EXPECT_EQ(guest_ld16(copy + SCRIPT_SOUND_COUNT), 1u);
    // A file that does not open leaves the player cleared.
    r.f.sdk.on_call(gfn::sdk_xapi_create_file, [](const SdkCall&, SdkResult& res) { res.eax = 0xFFFFFFFF; });
    EXPECT_EQ(r.f.g.call_thiscall(gfn::sound_bank_file_load, r.player, {wave_name}), 0u);
    EXPECT_EQ(sound_player_wave_count(r.player), 0u);
    EXPECT_EQ(r.f.g.call_thiscall(gfn::sound_file_load, r.player, {script_name}), 0u);
    EXPECT_EQ(guest_ld32(r.player + PL_SCRIPT), copy) << "the old script stays";
}

} // namespace
