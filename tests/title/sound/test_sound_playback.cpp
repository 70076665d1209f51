// A bank registered from memory plays a note of its script through the whole
// manager: request, ring, thread, voice command, track, periodic update,
// voice and its sound buffer. Only the console libraries are fakes.
#include "tests/title/sound/bank_builder.h"
#include "tests/title/sound/sound_fixture.h"
#include "title/sound/sound_banks.h"
#include "title/sound/sound_sequencer.h"

namespace {

TEST(sound_playback, registered_bank_plays_a_requested_note)
{
    SoundFixture f;
    f.started();
    bank_write_tag_strings(f.g);
    f.g.write32(SOUND_MEDIA_PATH, 0x6D0000);
    f.g.write_bytes(SOUND_BANK_TABLE + 12 * 6 + BANK_ENTRY_GROUP, {0, 2, 2, 0}); // key 2: slot 8
    f.g.writef32(SOUND_DUE_THRESHOLD, 0.0f);
    f.g.writef32(SOUND_SHORT_TICK, 1.0f);
    f.g.writef32(SOUND_LONG_TICK, 1.0f);
    f.g.write8(SOUND_EVENT_CASE_BYTES, 0);
    f.g.write32(SOUND_EVENT_JUMP_TABLE, 0x1F4081); // 0xE0: end of track
    f.g.write32(SOUND_PAN_TABLE + 4 * 8, 64);
    std::vector<guest_addr> waves, buffers;
    f.sdk.on_call(gfn::sdk_xapi_local_alloc, [&](const SdkCall& c, SdkResult& r) { r.eax = f.g.alloc(c.args[1]); });
    f.sdk.on_call(gfn::guest_crt_new, [&](const SdkCall& c, SdkResult& r) { r.eax = f.g.alloc(c.args[0]); });
    f.sdk.on_call(gfn::dmusic_loader_get_object, [&](const SdkCall& c, SdkResult&) {
        waves.push_back(f.object("wave"));
        guest_st32(c.args[3], waves.back());
    });
    f.sdk.on_call(gfn::dmusic_performance_create_audio_path,
                  [&](const SdkCall& c, SdkResult&) { guest_st32(c.args[4], f.object("audio_path")); });
    f.sdk.on_call(gfn::dmusic_performance_play_segment,
                  [&](const SdkCall& c, SdkResult&) { guest_st32(c.args[7], f.object("segment_state")); });
    f.sdk.on_call(gfn::dmusic_audio_path_get_object, [&](const SdkCall& c, SdkResult&) {
        buffers.push_back(0x6F0000 + 0x100 * (uint32_t)buffers.size());
        guest_st32(c.args[7], buffers.back());
    });
    f.sdk.on_call(gfn::sdk_xapi_mul_div, [](const SdkCall& c, SdkResult& r) {
        r.eax = (uint32_t)(((uint64_t)c.args[0] * c.args[1] + c.args[2] / 2) / c.args[2]);
    });
    f.sdk.returns_in_turn(gfn::sdk_xapi_get_tick_count, {{1000}, {1000}, {1016}});

    // The bank as the title reads it: script data, then the wave image.
    const guest_addr buffer = f.g.alloc(2 * 2048);
    const BankImage img = bank_build_image(f.g, {{0x80, 16}, {0x80, 60}}, {{{1, 0, 60, 80, 60, 0, 64, 0}}});
    const guest_addr script = bank_build_script(f.g, {{0x01, 0x80}, {0x80 | 60, 0x85, 100, 0xE0, 0}});
    guest_copy(buffer, script, 0x30);
    guest_copy(buffer + 2048, img.at, img.size);
    EXPECT_EQ(f.g.call_cdecl(gfn::sound_bank_load, {6, buffer, 1, 1}), 1u);
    ASSERT_EQ(waves.size(), 2u);

    // A start request for sound 1 of bank 6, executed by the manager's thread.
    f.g.call_cdecl(gfn::sound_request_voice, {0x060101, 0, 8});
    int wakes = 0;
    f.sdk.on_call(gfn::sdk_xapi_wait, [&](const SdkCall&, SdkResult& r) { r.eax = wakes++ == 0 ? 1 : 0; });
    f.g.call_stdcall(gfn::sound_manager_thread, {0});
    const guest_addr player = guest_ld32(sound_slot_record(8) + SLOT_PLAYER);
    ASSERT_NE(player, 0u);
    EXPECT_EQ(guest_ld32(player + 0x48), 1u) << "one track";

    // Two periods: the first measures from now, the second is 16 ms on.
    f.g.call_cdecl(gfn::sound_player_update_all);
    f.g.call_cdecl(gfn::sound_player_update_all);
    const auto plays = f.sdk.calls_to(gfn::dmusic_performance_play_segment);
    ASSERT_EQ(plays.size(), 1u);
    EXPECT_EQ(plays[0].args[1], waves[1]) << "the region's wave";
    const auto pitch = f.sdk.calls_to(gfn::sdk_dsound_buffer_method_b);
    ASSERT_EQ(pitch.size(), 1u);
    EXPECT_EQ((int32_t)pitch[0].args[1], 4096) << "note 72 over root 60";
    const auto volume = f.sdk.calls_to(gfn::sdk_dsound_buffer_method_a);
    ASSERT_EQ(volume.size(), 1u);
    // 127 x 127 x 127 x 100 / 127^4 of level 256 -> 202.
    EXPECT_EQ((int32_t)volume[0].args[1], -40 * (256 - 202));
    EXPECT_EQ(f.sdk.calls_to(gfn::sdk_dsound_buffer_method_c)[0].args[1], guest_ld32(player + PL_ENVELOPES));
    EXPECT_EQ(guest_ld32(player + 0x48), 1u) << "the track waits on its end byte while the voice plays";
    EXPECT_TRUE(f.balanced());
}

} // namespace
