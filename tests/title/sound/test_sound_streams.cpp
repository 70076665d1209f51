// The manager's stream slots and stream commands.
#include "tests/title/sound/sound_fixture.h"
#include "title/media/entries/files_streams.h"
#include "title/sound/sound_streams.h"

namespace {

enum : guest_addr {
    STREAM_A = 0x6B0000,
    STREAM_B = 0x6B0100,
};

struct StreamFakes {
    FakeFunction *param, *pan, *pause, *close, *open, *setup, *destroy;
    explicit StreamFakes(SoundFixture& f)
    {
        param = &f.g.fake(gfn::media_stream_param_set, GUEST_CONV_CDECL, 2);
        pan = &f.g.fake(gfn::media_stream_pan_set, GUEST_CONV_CDECL, 3);
        pause = &f.g.fake(gfn::media_stream_pause_set, GUEST_CONV_CDECL, 2);
        close = &f.g.fake(gfn::media_stream_close, GUEST_CONV_CDECL, 1);
        open = &f.g.fake(gfn::media_stream_open_file, GUEST_CONV_CDECL, 2);
        setup = &f.g.fake(gfn::media_stream_setup, GUEST_CONV_CDECL, 3);
        destroy = &f.g.fake(gfn::media_stream_destroy, GUEST_CONV_CDECL, 1);
    }
};

void run_type3(SoundFixture& f, uint32_t sub, uint32_t v1, uint32_t v2)
{
    static const guest_addr bodies[] = {0x1F1483, 0x1F14A4, 0x1F14DE, 0x1F14E5, 0x1F1507, 0x1F1532,
                                        0x1F1583, 0x1F159A, 0x1F15B3, 0x1F15C6, 0x1F15E8, 0x1F15FE,
                                        0x1F1629, 0x1F1642, 0x1F1650, 0x1F165F, 0x1F167B, 0x1F167B};
    for (uint32_t i = 0; i < 18; i++)
        f.g.write32(SOUND_STREAM_JUMP_TABLE + 4 * i, bodies[i]);
    const guest_addr cmd = f.g.alloc(16);
    f.g.write32(cmd + CMD_SUB, sub);
    f.g.write32(cmd + CMD_VALUE, v1);
    f.g.write32(cmd + CMD_VALUE2, v2);
    f.call_reg(gfn::sound_exec_type3_stream, SOUND_REG_ECX, cmd + CMD_SUB);
}

TEST(sound_streams, volume_and_pans_of_a_slot)
{
    static const struct {
        const char* what;
        uint32_t level, stream_level, mute, master, stereo;
        int32_t volume;
        int32_t pan0, pan1;
    } cases[] = {
        {"clamped at full (512)", 256, 256, 0, 0, 1, 0, -15, 15},
        {"level 100 x 64 / 128 = 50", 100, 64, 0, 0, 1, -40 * 206 / 10, -15, 15},
        {"master volume added before the tenth", 256, 256, 0, (uint32_t)-500, 1, -50, -15, 15},
        {"floor", 0, 256, 0, (uint32_t)-9000, 1, -999, -15, 15},
        {"muted", 256, 256, 1, 0, 1, -999, -15, 15},
        {"mono pans are centre", 256, 256, 0, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SoundFixture f;
        f.started();
        StreamFakes s(f);
        f.g.write32(sound_stream_slot(0) + SSLOT_STREAM, STREAM_A);
        f.g.write32(sound_stream_slot(0) + SSLOT_LEVEL, c.level);
        f.g.write32(SOUND_STREAM_LEVEL, c.stream_level);
        f.g.write32(SOUND_MUTE, c.mute);
        f.g.write32(SOUND_MASTER_VOLUME, c.master);
        f.g.write32(SOUND_STEREO, c.stereo);
        f.call_reg(gfn::sound_stream_apply_volume, SOUND_REG_EAX, 0);
        f.call_reg(gfn::sound_stream_apply_pan, SOUND_REG_EAX, 0);
        f.call_reg(gfn::sound_stream_apply_volume, SOUND_REG_EAX, 1); // no stream: nothing
        ASSERT_EQ(s.param->calls.size(), 1u) << c.what;
        EXPECT_EQ(s.param->calls[0].args, (std::vector<uint32_t>{STREAM_A, (uint32_t)c.volume})) << c.what;
        ASSERT_EQ(s.pan->calls.size(), 2u) << c.what;
        EXPECT_EQ(s.pan->calls[0].args, (std::vector<uint32_t>{STREAM_A, 0, (uint32_t)c.pan0})) << c.what;
        EXPECT_EQ(s.pan->calls[1].args, (std::vector<uint32_t>{STREAM_A, 1, (uint32_t)c.pan1})) << c.what;
        EXPECT_TRUE(f.balanced()) << c.what;
    }
}

TEST(sound_streams, commands_act_on_the_current_slot)
{
    static const struct {
        const char* what;
        uint32_t sub, v1, v2;
        int32_t level, fade_kind, fade_length, fade_target, paused, pan0;
        size_t opens;
    } cases[] = {
        {"fade in a track", 4, 2, 240, 0, 1, 1000, 256, 1, -15, 1},
        {"fade out over 1", 6, 1, 0, 256, 2, 4, 0, 0, -15, 0},
        {"fade to 100", 7, 100, 24, 256, 3, 100, 100, 0, -15, 0},
        {"play paused at a level", 3, 1, 77, 77, 0, 0, 0, 1, -15, 1},
        {"pan 0 of channel 0", 11, 0, 0, 256, 0, 0, 0, 0, -15, 0},
        {"pan 64 of channel 0", 11, 0, 64, 256, 0, 0, 0, 0, 0, 0},
        {"pan 127 of channel 0", 11, 0, 127, 256, 0, 0, 0, 0, 15, 0},
        {"pan of channel 2 refused", 11, 2, 127, 256, 0, 0, 0, 0, -15, 0},
        {"toggle pause", 9, 0, 0, 256, 0, 0, 0, 1, -15, 0},
        {"sub-type 18 ignored", 18, 0, 0, 256, 0, 0, 0, 0, -15, 0},
    };
    for (const auto& c : cases) {
        SoundFixture f;
        f.started();
        StreamFakes s(f);
        const guest_addr slot = sound_stream_slot(1);
        f.g.write32(slot + SSLOT_STREAM, STREAM_B);
        f.g.write32(SOUND_TRACK_TABLE + 4 * 2, 0x6A0000);
        f.g.write32(SOUND_TRACK_TABLE + 4 * 1, 0x6A0100);
        StderrCapture err;
        run_type3(f, c.sub, c.v1, c.v2);
        EXPECT_EQ((int32_t)guest_ld32(slot + SSLOT_LEVEL), c.level) << c.what;
        EXPECT_EQ((int32_t)guest_ld32(slot + SSLOT_FADE_KIND), c.fade_kind) << c.what;
        if (c.fade_kind) {
            EXPECT_EQ((int32_t)guest_ld32(slot + SSLOT_FADE_LENGTH), c.fade_length) << c.what;
            EXPECT_EQ((int32_t)guest_ld32(slot + SSLOT_FADE_TARGET), c.fade_target) << c.what;
            EXPECT_EQ(guest_ld32(slot + SSLOT_FADE_ELAPSED), 0u) << c.what;
        }
        EXPECT_EQ((int32_t)guest_ld32(slot + SSLOT_PAUSED), c.paused) << c.what;
        EXPECT_EQ((int32_t)guest_ld32(slot + SSLOT_PAN0), c.pan0) << c.what;
        EXPECT_EQ(s.open->calls.size(), c.opens) << c.what;
        if (c.opens)
            EXPECT_EQ(s.open->calls[0].args[1], c.v1 == 2 ? 0x6A0000u : 0x6A0100u) << c.what;
        EXPECT_EQ(guest_ld32(sound_stream_slot(0) + SSLOT_LEVEL), 256u) << c.what << ": slot 0 untouched";
        EXPECT_TRUE(f.balanced()) << c.what;
    }
}

TEST(sound_streams, buffer_setup_splits_the_work_buffer)
{
    static const struct {
        const char* what;
        uint32_t total, first, side;
        uint32_t size0, size1;
        guest_addr start0, start1;
    } cases[] = {
        {"first share to slot 1", 1000, 300, 1, 700, 300, 0x650000 + 300, 0x650000},
        {"first share to slot 0", 1000, 300, 0, 300, 700, 0x650000, 0x650000 + 300},
        {"first larger than the buffer", 1000, 4000, 0, 1000, 0, 0x650000, 0},
        {"empty buffer", 0, 0, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SoundFixture f;
        f.started();
        StreamFakes s(f);
        f.g.write32(sound_stream_slot(0) + SSLOT_STREAM, STREAM_A);
        s.setup->body = [&] { guest_cpu()->eax = guest_ld32(guest_cpu()->esp + 8) + 1; };
        f.g.run_host([&] {
            GuestCpuState* cpu = guest_cpu();
            cpu->eax = c.total;
            cpu->ecx = c.first;
            cpu->edx = c.side;
            guest_call(gfn::sound_stream_buffers_setup, GUEST_CONV_REGISTER, {0x650000});
        });
        EXPECT_EQ(guest_ld32(sound_stream_slot(0) + SSLOT_BUFFER_SIZE), c.size0) << c.what;
        EXPECT_EQ(guest_ld32(sound_stream_slot(1) + SSLOT_BUFFER_SIZE), c.size1) << c.what;
        EXPECT_EQ(guest_ld32(sound_stream_slot(0) + SSLOT_STREAM), c.size0 ? c.start0 + 1 : 0) << c.what;
        EXPECT_EQ(guest_ld32(sound_stream_slot(1) + SSLOT_STREAM), c.size1 ? c.start1 + 1 : 0) << c.what;
        EXPECT_EQ(s.setup->calls.size(), (size_t)((c.size0 != 0) + (c.size1 != 0))) << c.what;
        ASSERT_EQ(s.destroy->calls.size(), 1u) << c.what;
        EXPECT_EQ(s.destroy->calls[0].args[0], STREAM_A) << c.what;
        for (const FakeCall& call : s.setup->calls)
            EXPECT_EQ(call.args[0], 2u) << c.what << ": two channels";
        EXPECT_TRUE(f.balanced()) << c.what;
    }
}

} // namespace
