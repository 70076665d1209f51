// PCM sound files: the header parsers on edge-case headers built here, the
// conversion steps' count rule and sample conversions, and whole files made
// by sox decoded through the opens and steps, compared with sox's decode.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/title/media/test_audio_kit.h"
#include "title/media/audio_pcm_formats.h"
#include "title/media/audio_pcm_steps.h"

namespace {

enum : guest_addr {
    FILE_AT = 0x200000,
    FILL_FAKE = 0x20F000,
    DONE_FAKE = 0x20F100,
};

std::vector<uint8_t> read_file(const std::string& path)
{
    std::vector<uint8_t> d;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        uint8_t buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            d.insert(d.end(), buf, buf + n);
        std::fclose(f);
    }
    return d;
}

// The fill callback: writes at position, room samples, wanted samples.
struct FillScript {
    int32_t position, room, wanted;
};

void install_callbacks(TitleGuest& g, guest_addr s, const FillScript& fill, FakeFunction** done_out)
{
    FakeFunction& f = g.fake(FILL_FAKE, GUEST_CONV_CDECL, 4);
    f.body = [fill] {
        guest_st32(guest_arg32(1), (uint32_t)fill.position);
        guest_st32(guest_arg32(2), (uint32_t)fill.room);
        guest_st32(guest_arg32(3), (uint32_t)fill.wanted);
    };
    *done_out = &g.fake(DONE_FAKE, GUEST_CONV_CDECL, 3);
    g.write32(s + AS_FILL_ROUTINE, FILL_FAKE);
    g.write32(s + AS_FILL_CONTEXT, 0xC0);
    g.write32(s + AS_DONE_ROUTINE, DONE_FAKE);
    g.write32(s + AS_DONE_CONTEXT, 0xD0);
}

struct OpenResult {
    uint32_t hlen;
    uint16_t kind, code;
    uint32_t rate, frames, spb;
    uint8_t channels, bits, block, enc;
};

OpenResult open_with(TitleGuest& g, GuestEntry open, guest_addr s, const std::vector<uint8_t>& bytes, uint32_t count)
{
    g.write_bytes(FILE_AT, bytes.data(), bytes.size());
    OpenResult r;
    r.hlen = g.call_cdecl(open, {s, FILE_AT, count});
    r.kind = guest_ld16(s + AS_KIND);
    r.code = guest_ld16(s + AS_CODE);
    r.rate = guest_ld32(s + AS_RATE);
    r.frames = guest_ld32(s + AS_FRAMES);
    r.spb = guest_ld32(s + AS_FRAME_SAMPLES);
    r.channels = guest_ld8(s + AS_CHANNELS);
    r.bits = guest_ld8(s + AS_BITS);
    r.block = guest_ld8(s + AS_FRAME_BYTES);
    r.enc = guest_ld8(s + AS_ENCODING);
    return r;
}

AudioBytes au(uint32_t magic_be, uint32_t offset, uint32_t size, uint32_t encoding, uint32_t rate, uint32_t channels)
{
    AudioBytes a;
    a.be32(magic_be).be32(offset).be32(size).be32(encoding).be32(rate).be32(channels);
    return a;
}

AudioBytes aiff_comm(uint32_t channels, uint32_t frames, uint32_t bits, uint32_t exponent, uint32_t mantissa_top)
{
    AudioBytes a;
    a.str("COMM").be32(18).be16(channels).be32(frames).be16(bits).be16(exponent).be16(mantissa_top).zeros(6);
    return a;
}

AudioBytes aiff(std::vector<AudioBytes> chunks, uint32_t form_size = 0)
{
    AudioBytes body;
    for (auto& c : chunks)
        body.b.insert(body.b.end(), c.b.begin(), c.b.end());
    AudioBytes a;
    a.str("FORM").be32(form_size ? form_size : (uint32_t)(4 + body.b.size())).str("AIFF");
    a.b.insert(a.b.end(), body.b.begin(), body.b.end());
    a.pad_to(4096);
    return a;
}

AudioBytes wave(uint32_t fmt_at, int16_t tag, uint32_t channels, uint32_t rate, uint32_t align, uint32_t bits,
                uint32_t data_size)
{
    AudioBytes a;
    a.str("RIFF").le32(0).str("WAVE").pad_to(fmt_at);
    a.str("fmt ").le32(16).le16((uint16_t)tag).le16(channels).le32(rate).le32(rate * align).le16(align).le16(bits);
    a.str("data").le32(data_size).zeros(8);
    return a;
}

AudioBytes clip(uint32_t units, uint32_t selector, uint32_t channel_bits, uint32_t size, uint32_t rate)
{
    AudioBytes a;
    a.le32(AUDIO_TEST_CLIP_MAGIC).zeros(3).u8(units).u8(selector).u8(channel_bits).zeros(2).le32(size).pad_to(0x2A);
    a.le16(rate).pad_to(0x40);
    return a;
}

} // namespace

TEST(audio_pcm, headers_open_into_the_stream_record)
{
    TitleGuest g;
    audio_test_image(g);
    const uint32_t SND = 0x2E736E64, SND0 = 0x2E736400;
    auto ssnd = [](uint32_t offset) {
        AudioBytes a;
        a.str("SSND").be32(8 + 16).be32(offset).be32(0).zeros(16);
        return a;
    };
    auto other = [](const char* id, uint32_t size) {
        AudioBytes a;
        a.str(id).be32(size).zeros((size + 1) & ~1u);
        return a;
    };
    static const uint32_t COMM_SIZE = 26;
    AudioBytes huge;
    huge.str("ANNO").be32(0xFFFFFFF4);
    const struct {
        const char* what;
        GuestEntry open;
        AudioBytes bytes;
        uint32_t count;
        OpenResult want; // hlen 0: the open fails (the other fields not checked)
    } cases[] = {
        {"AU 16-bit stereo",
         gfn::audio_au_open,
         au(SND, 24, 4000, 3, 8000, 2),
         64,
         {24, 4, 0, 8000, 1000, 1, 2, 16, 4, 0xFF}},
        {"AU second magic",
         gfn::audio_au_open,
         au(SND0, 32, 100, 2, 11025, 1),
         64,
         {32, 4, 1, 11025, 100, 1, 1, 8, 1, 0xFF}},
        {"AU mu-law", gfn::audio_au_open, au(SND, 24, 50, 1, 8000, 1), 64, {24, 4, 2, 8000, 50, 1, 1, 8, 1, 0xFF}},
        {"AU size -1 mono 8-bit",
         gfn::audio_au_open,
         au(SND, 24, 0xFFFFFFFF, 2, 8000, 1),
         64,
         {24, 4, 1, 8000, 0xFFFFFFFF, 1, 1, 8, 1, 0xFF}},
        {"AU size -1 stereo 8-bit",
         gfn::audio_au_open,
         au(SND, 24, 0xFFFFFFFF, 2, 8000, 2),
         64,
         {24, 4, 1, 8000, 0, 1, 2, 8, 2, 0xFF}},
        {"AU 0 channels refused", gfn::audio_au_open, au(SND, 24, 4000, 3, 8000, 0), 64, {}},
        {"AU offset beyond the bytes", gfn::audio_au_open, au(SND, 65, 4000, 3, 8000, 1), 64, {}},
        {"AU other encoding", gfn::audio_au_open, au(SND, 24, 4000, 5, 8000, 1), 64, {}},
        {"AU fewer than 8 bytes", gfn::audio_au_open, au(SND, 24, 4000, 3, 8000, 1), 7, {}},
        {"AIFF 44100",
         gfn::audio_aiff_open,
         aiff({aiff_comm(2, 500, 16, 0x400E, 0xAC44), ssnd(0)}),
         4096,
         {12 + COMM_SIZE + 16, 3, 0, 44100, 500, 1, 2, 16, 4, 0xFF}},
        {"AIFF 22050, 8-bit",
         gfn::audio_aiff_open,
         aiff({aiff_comm(1, 9, 8, 0x400D, 0xAC44), ssnd(0)}),
         4096,
         {12 + COMM_SIZE + 16, 3, 1, 22050, 9, 1, 1, 8, 1, 0xFF}},
        {"AIFF rate 1, sound data offset 4",
         gfn::audio_aiff_open,
         aiff({aiff_comm(1, 9, 16, 0x3FFF, 0x8000), ssnd(4)}),
         4096,
         {12 + COMM_SIZE + 16 + 4, 3, 0, 1, 9, 1, 1, 16, 2, 0xFF}},
        {"AIFF odd chunk of 7 between",
         gfn::audio_aiff_open,
         aiff({aiff_comm(1, 9, 16, 0x400E, 0xAC44), other("ANNO", 7), ssnd(0)}),
         4096,
         {12 + COMM_SIZE + 16 + 16, 3, 0, 44100, 9, 1, 1, 16, 2, 0xFF}},
        {"AIFF 3000 bytes", gfn::audio_aiff_open, aiff({aiff_comm(1, 9, 16, 0x400E, 0xAC44), ssnd(0)}), 3000, {}},
        {"AIFF short common chunk", gfn::audio_aiff_open, aiff({other("COMM", 16), ssnd(0)}), 4096, {}},
        {"AIFF no sound data", gfn::audio_aiff_open, aiff({aiff_comm(1, 9, 16, 0x400E, 0xAC44)}, 0x7FFFFFF0), 4096, {}},
        {"AIFF empty chunk first",
         gfn::audio_aiff_open,
         aiff({other("ANNO", 0), aiff_comm(1, 9, 16, 0x400E, 0xAC44), ssnd(0)}),
         4096,
         {12 + 8 + COMM_SIZE + 16, 3, 0, 44100, 9, 1, 1, 16, 2, 0xFF}},
        // A size that would wrap the walk back to the start ends it instead.
        {"AIFF chunk size past the bytes",
         gfn::audio_aiff_open,
         aiff({huge, aiff_comm(1, 9, 16, 0x400E, 0xAC44), ssnd(0)}, 0xFFFFFFF0),
         4096,
         {}},
        {"WAVE 16-bit stereo",
         gfn::audio_wave_open,
         wave(12, 1, 2, 22050, 4, 16, 400),
         64,
         {12 + 24 + 8, 1, 0, 22050, 100, 1, 2, 16, 4, 0xFF}},
        {"WAVE 8-bit mono",
         gfn::audio_wave_open,
         wave(12, 1, 1, 8000, 1, 8, 400),
         64,
         {12 + 24 + 8, 1, 1, 8000, 400, 1, 1, 8, 1, 0xFF}},
        {"WAVE 4-bit stereo",
         gfn::audio_wave_open,
         wave(12, 0, 2, 8000, 36, 4, 400),
         64,
         {12 + 24 + 8, 1, 2, 8000, 100, 4, 2, 16, 4, 0xFF}},
        {"WAVE tag at offset 13", gfn::audio_wave_open, wave(13, 1, 1, 8000, 1, 8, 400), 64, {}},
        {"WAVE format tag 2", gfn::audio_wave_open, wave(12, 2, 1, 8000, 1, 8, 400), 64, {}},
        {"WAVE block align 0", gfn::audio_wave_open, wave(12, 1, 1, 8000, 0, 8, 400), 64, {}},
        {"WAVE 3 channels", gfn::audio_wave_open, wave(12, 1, 3, 8000, 3, 8, 400), 64, {}},
        {"WAVE rate 0", gfn::audio_wave_open, wave(12, 1, 1, 0, 1, 8, 400), 64, {}},
        {"WAVE bits 0", gfn::audio_wave_open, wave(12, 1, 1, 8000, 1, 0, 400), 64, {}},
        {"WAVE data tag beyond the bytes", gfn::audio_wave_open, wave(12, 1, 1, 8000, 1, 8, 400), 12 + 24 + 3, {}},
        {"clip mono, selector 0",
         gfn::audio_clip_open,
         clip(4, 0, 0, 1001, 32000),
         64,
         {64, 2, 1, 32000, 500, 1, 1, 16, 2, 0xFF}},
        {"clip stereo, selector 1",
         gfn::audio_clip_open,
         clip(2, 1, 1, 400, 44100),
         64,
         {32, 2, 0, 44100, 200, 1, 2, 16, 2, 0xFF}},
        {"clip selector 3",
         gfn::audio_clip_open,
         clip(2, 3, 5, 400, 44100),
         64,
         {32, 2, 2, 44100, 200, 1, 2, 16, 2, 0xFF}},
        {"clip selector 9 keeps the code",
         gfn::audio_clip_open,
         clip(2, 9, 0, 400, 44100),
         64,
         {32, 2, 0x77, 44100, 200, 1, 1, 16, 2, 0xFF}},
    };
    for (const auto& c : cases) {
        const guest_addr s = audio_test_stream(g, 256);
        g.write16(s + AS_CODE, 0x77);
        g.write32(s + AS_LOOP_START, 0x1234); // the tail clears it
        const OpenResult r = open_with(g, c.open, s, c.bytes.b, c.count);
        EXPECT_EQ(r.hlen, c.want.hlen) << c.what;
        EXPECT_EQ(guest_ld16(s + AS_OPENED), 1u) << c.what;
        if (c.want.hlen == 0)
            continue;
        EXPECT_EQ(r.kind, c.want.kind) << c.what;
        EXPECT_EQ(r.code, c.want.code) << c.what;
        EXPECT_EQ(r.rate, c.want.rate) << c.what;
        EXPECT_EQ(r.frames, c.want.frames) << c.what;
        EXPECT_EQ(r.spb, c.want.spb) << c.what;
        EXPECT_EQ(r.channels, c.want.channels) << c.what;
        EXPECT_EQ(r.bits, c.want.bits) << c.what;
        EXPECT_EQ(r.block, c.want.block) << c.what;
        EXPECT_EQ(r.enc, c.want.enc) << c.what;
        EXPECT_EQ(guest_ld32(s + AS_WORK_CHANNELS), (uint32_t)c.want.channels) << c.what;
        EXPECT_EQ(guest_ld32(s + AS_WORK_FRAME_BYTES), (uint32_t)c.want.block) << c.what;
        EXPECT_EQ(guest_ld32(s + AS_LOOP_START), 0u) << c.what;
        EXPECT_EQ(guest_ld32(s + AS_SCRATCH_PTR), s + AS_SCRATCH) << c.what;
    }
}

TEST(audio_pcm, probes_need_both_magics)
{
    TitleGuest g;
    audio_test_image(g);
    static const struct {
        GuestEntry probe;
        const char* bytes; // 12 bytes
        uint32_t want;
    } cases[] = {
        {gfn::audio_wave_probe, "RIFF....WAVE", 1}, {gfn::audio_wave_probe, "RIFF....AIFF", 0},
        {gfn::audio_aiff_probe, "FORM....AIFF", 1}, {gfn::audio_aiff_probe, "FORM....WAVE", 0},
        {gfn::audio_au_probe, ".snd........", 1},   {gfn::audio_au_probe, ".sn.........", 0},
        {gfn::audio_clip_probe, "CLIP........", 1}, {gfn::audio_clip_probe, "CLIQ........", 0},
    };
    for (const auto& c : cases) {
        g.write_bytes(FILE_AT, c.bytes, 12);
        EXPECT_EQ(g.call_cdecl(c.probe, {FILE_AT}), c.want) << c.bytes;
    }
}

TEST(audio_pcm, steps_count_rule_and_conversions)
{
    TitleGuest g;
    audio_test_image(g);
    static const struct {
        const char* what;
        GuestEntry step;
        uint16_t code;
        uint8_t channels;
        std::vector<uint8_t> src;
        FillScript fill;
        int32_t input;
        uint32_t ring;
        int32_t produced, consumed;
        std::vector<int16_t> left, right; // from the fill position
    } cases[] = {
        {"16-bit big-endian", gfn::audio_au_step, 0, 1, {0x12, 0x34}, {0, 64, 64}, 1, 100, 1, 2, {0x1234}, {}},
        {"8-bit signed", gfn::audio_au_step, 1, 1, {0x80, 0x7F}, {0, 64, 64}, 2, 100, 2, 2, {-32768, 32512}, {}},
        {"mu-law", gfn::audio_au_step, 2, 1, {0x00, 0xFF, 0x80}, {0, 64, 64}, 3, 100, 3, 3, {-32124, 0, 32124}, {}},
        {"AIFF code 2 as big-endian", gfn::audio_aiff_step, 2, 1, {0xFF, 0xFE}, {0, 64, 64}, 1, 100, 1, 2, {-2}, {}},
        {"8-bit unsigned",
         gfn::audio_wave_step,
         1,
         1,
         {0x80, 0x00, 0xFF},
         {0, 64, 64},
         3,
         100,
         3,
         3,
         {0, -32768, 32512},
         {}},
        {"stereo bytes", gfn::audio_wave_step, 2, 2, {1, 2, 3, 4}, {0, 64, 64}, 1, 100, 1, 4, {0x0301}, {0x0402}},
        {"stereo words", gfn::audio_wave_step, 0, 2, {1, 2, 3, 4}, {0, 64, 64}, 1, 100, 1, 4, {0x0201}, {0x0403}},
        {"stereo 8-bit signed", gfn::audio_aiff_step, 1, 2, {0x01, 0xFF}, {0, 64, 64}, 1, 100, 1, 2, {0x0100}, {-256}},
        {"ring end limits",
         gfn::audio_wave_step,
         1,
         1,
         std::vector<uint8_t>(64, 0x90),
         {90, 64, 64},
         50,
         100,
         10,
         10,
         {0x1000},
         {}},
        {"room limits",
         gfn::audio_wave_step,
         1,
         1,
         std::vector<uint8_t>(64, 0x90),
         {0, 7, 64},
         50,
         100,
         7,
         7,
         {0x1000},
         {}},
        {"input limits",
         gfn::audio_wave_step,
         1,
         1,
         std::vector<uint8_t>(64, 0x90),
         {0, 64, 64},
         5,
         100,
         5,
         5,
         {0x1000},
         {}},
        {"past the ring end", gfn::audio_wave_step, 0, 2, {1, 2, 3, 4}, {101, 64, 64}, 5, 100, -1, -4, {}, {}},
    };
    for (const auto& c : cases) {
        const guest_addr s = audio_test_stream(g, c.ring);
        guest_fill(guest_ld32(s + AS_WORK_BUFFER), 0xEE, 4 * (c.ring + 64));
        g.write8(s + AS_CHANNELS, c.channels);
        g.write16(s + AS_CODE, c.code);
        g.write_bytes(FILE_AT, c.src.data(), c.src.size());
        g.write32(s + AS_INPUT, FILE_AT);
        g.write32(s + AS_INPUT_FRAMES, (uint32_t)c.input);
        g.write32(s + AS_STATE, AUDIO_STEP_DUE);
        FakeFunction* done = nullptr;
        install_callbacks(g, s, c.fill, &done);
        g.call_cdecl(c.step, {s});
        EXPECT_EQ(guest_ld32(s + AS_STATE), AUDIO_STEP_READY) << c.what;
        EXPECT_EQ((int32_t)guest_ld32(s + AS_PRODUCED), c.produced) << c.what;
        EXPECT_EQ((int32_t)guest_ld32(s + AS_CONSUMED), c.consumed) << c.what;
        ASSERT_EQ(done->calls.size(), 1u) << c.what;
        EXPECT_EQ(done->calls[0].args, (std::vector<uint32_t>{0xD0, (uint32_t)c.consumed, (uint32_t)c.produced}))
            << c.what;
        const uint32_t p = (uint32_t)c.fill.position;
        for (size_t i = 0; i < c.left.size(); i++)
            EXPECT_EQ(audio_test_left(s, p + (uint32_t)i), c.left[i]) << c.what << " left " << i;
        for (size_t i = 0; i < c.right.size(); i++)
            EXPECT_EQ(audio_test_right(s, p + (uint32_t)i), c.right[i]) << c.what << " right " << i;
        if (c.produced >= 0) {
            EXPECT_EQ(guest_ld16(guest_ld32(s + AS_WORK_BUFFER) + 2 * (p + (uint32_t)c.produced)), 0xEEEE)
                << c.what << ": nothing past the run";
        }
    }
}

TEST(audio_pcm, steps_wait_for_a_busy_request_and_finish_a_decoded_run)
{
    TitleGuest g;
    audio_test_image(g);
    static const struct {
        const char* what;
        uint32_t state, request_state;
        uint16_t code;
        uint32_t state_after;
        size_t fills, dones;
    } cases[] = {
        {"busy request", AUDIO_STEP_DUE, AUDIO_REQ_QUEUED, 0, AUDIO_STEP_DUE, 0, 0},
        {"already decoded", AUDIO_STEP_DECODED, AUDIO_REQ_IDLE, 0, AUDIO_STEP_READY, 0, 1},
        {"output ready", AUDIO_STEP_READY, AUDIO_REQ_IDLE, 0, AUDIO_STEP_READY, 0, 0},
        {"idle", AUDIO_STEP_IDLE, AUDIO_REQ_IDLE, 0, AUDIO_STEP_IDLE, 0, 0},
        {"WAVE code 3", AUDIO_STEP_DUE, AUDIO_REQ_IDLE, 3, AUDIO_STEP_DUE, 0, 0},
    };
    for (const auto& c : cases) {
        const guest_addr s = audio_test_stream(g, 100);
        g.write32(s + AS_STATE, c.state);
        g.write32(guest_ld32(s + AS_REQUEST) + ADR_STATE, c.request_state);
        g.write16(s + AS_CODE, c.code);
        FakeFunction* done = nullptr;
        install_callbacks(g, s, {0, 10, 10}, &done);
        g.call_cdecl(gfn::audio_wave_step, {s});
        EXPECT_EQ(guest_ld32(s + AS_STATE), c.state_after) << c.what;
        EXPECT_EQ(done->calls.size(), c.dones) << c.what;
    }
}

// Whole files made by sox: the open reads the first 4096 bytes as the stream
// layer does, the step converts every frame, and the ring holds sox's decode.
TEST(audio_pcm, sox_files_decode_like_sox)
{
    TitleGuest g;
    audio_test_image(g);
    static const struct {
        const char* file;
        GuestEntry open, step;
        uint16_t kind;
        uint32_t rate, channels;
    } cases[] = {
        {"wave16_stereo.wav", gfn::audio_wave_open, gfn::audio_wave_step, 1, 22050, 2},
        {"wave8_mono.wav", gfn::audio_wave_open, gfn::audio_wave_step, 1, 8000, 1},
        {"wave8_stereo.wav", gfn::audio_wave_open, gfn::audio_wave_step, 1, 11025, 2},
        {"aiff16_stereo.aiff", gfn::audio_aiff_open, gfn::audio_aiff_step, 3, 16000, 2},
        {"aiff8_mono.aiff", gfn::audio_aiff_open, gfn::audio_aiff_step, 3, 8000, 1},
        {"au16_mono.au", gfn::audio_au_open, gfn::audio_au_step, 4, 8000, 1},
        {"au8_stereo.au", gfn::audio_au_open, gfn::audio_au_step, 4, 8000, 2},
        {"au_ulaw_mono.au", gfn::audio_au_open, gfn::audio_au_step, 4, 8000, 1},
    };
    for (const auto& c : cases) {
        const std::string dir = ZEPH_AUDIO_FIXTURES;
        const std::vector<uint8_t> file = read_file(dir + "\\" + c.file);
        const std::vector<uint8_t> raw = read_file(dir + "\\" + c.file + ".raw");
        ASSERT_FALSE(file.empty()) << c.file;
        ASSERT_FALSE(raw.empty()) << c.file;
        const uint32_t frames = (uint32_t)(raw.size() / 2 / c.channels);
        const guest_addr s = audio_test_stream(g, frames + 8);
        g.write_bytes(FILE_AT, file.data(), file.size());
        const uint32_t hlen = g.call_cdecl(c.open, {s, FILE_AT, (uint32_t)std::min<size_t>(file.size(), 4096)});
        ASSERT_GT(hlen, 0u) << c.file;
        EXPECT_EQ(guest_ld16(s + AS_KIND), c.kind) << c.file;
        EXPECT_EQ(guest_ld32(s + AS_RATE), c.rate) << c.file;
        EXPECT_EQ(guest_ld8(s + AS_CHANNELS), c.channels) << c.file;
        EXPECT_EQ(guest_ld32(s + AS_FRAMES), frames) << c.file;
        g.write32(s + AS_INPUT, FILE_AT + hlen);
        g.write32(s + AS_INPUT_FRAMES, frames);
        g.write32(s + AS_STATE, AUDIO_STEP_DUE);
        FakeFunction* done = nullptr;
        install_callbacks(g, s, {0, (int32_t)frames, (int32_t)frames}, &done);
        g.call_cdecl(c.step, {s});
        EXPECT_EQ(guest_ld32(s + AS_PRODUCED), frames) << c.file;
        uint32_t mismatches = 0;
        for (uint32_t i = 0; i < frames; i++) {
            for (uint32_t ch = 0; ch < c.channels; ch++) {
                const size_t at = 2 * (i * c.channels + ch);
                const int16_t want = (int16_t)(raw[at] | raw[at + 1] << 8);
                const int16_t got = ch ? audio_test_right(s, i) : audio_test_left(s, i);
                if (got != want && mismatches++ < 3)
                    ADD_FAILURE() << c.file << " frame " << i << " channel " << ch << ": " << got << " != " << want;
            }
        }
        EXPECT_EQ(mismatches, 0u) << c.file;
    }
}
