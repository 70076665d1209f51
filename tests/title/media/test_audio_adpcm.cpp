// The ADPCM frame decoders: scale and clamp, the prediction's rounding, end
// flags on either frame of a pair, odd stereo counts and the mono mix-down.
#include <gtest/gtest.h>

#include <vector>

#include "tests/kit/title/title_kit.h"
#include "title/media/audio_adpcm.h"

namespace {

enum : guest_addr {
    IN = 0x100000,
    OUT_L = 0x110000,
    OUT_R = 0x118000,
    HIST_L = 0x120000,
    HIST_R = 0x120010,
};

// One frame: header word and 16 data bytes (the rest of the frame zero).
struct Frame {
    uint16_t header;
    std::vector<uint8_t> data;
};

void write_frames(TestGuest& g, const std::vector<Frame>& frames)
{
    guest_addr a = IN;
    for (const Frame& f : frames) {
        g.write8(a, (uint8_t)(f.header >> 8));
        g.write8(a + 1, (uint8_t)f.header);
        for (uint32_t k = 0; k < 16; k++)
            g.write8(a + 2 + k, k < f.data.size() ? f.data[k] : 0);
        a += AUDIO_ADPCM_FRAME_BYTES;
    }
}

// The two's-complement nibble values as the title's table holds them.
void write_nibble_table(TestGuest& g)
{
    for (uint32_t i = 0; i < 16; i++)
        g.write32(AUDIO_ADPCM_NIBBLE_TABLE + 4 * i, (uint32_t)(int32_t)(i < 8 ? i : (int32_t)i - 16));
}

void prepare(TestGuest& g, int16_t h1, int16_t h2)
{
    write_nibble_table(g);
    guest_fill(OUT_L, 0xEE, 0x10000);
    g.write16(HIST_L, (uint16_t)h1);
    g.write16(HIST_L + 2, (uint16_t)h2);
    g.write16(HIST_R, (uint16_t)h1);
    g.write16(HIST_R + 2, (uint16_t)h2);
}

int16_t out(guest_addr base, uint32_t i) { return (int16_t)guest_ld16(base + 2 * i); }

} // namespace

TEST(audio_adpcm, mono_samples_scale_clamp_and_prediction)
{
    TitleGuest g;
    static const struct {
        const char* what;
        std::vector<Frame> frames;
        int32_t n;
        uint32_t c1, c2;
        int16_t h1, h2;
        uint32_t result;
        std::vector<int16_t> samples; // first samples of the output
        int16_t s1_after, s2_after;   // history in memory afterwards
    } cases[] = {
        {"no frames", {{0x0000, {0x77}}}, 0, 4096, 0, 5, 6, 0, {}, 5, 6},
        {"end flag first", {{0x8000, {0x77}}}, 3, 4096, 0, 5, 6, 0, {}, 5, 6},
        {"scale 8192 clamps", {{0x1FFF, {0x80}}}, 1, 4096, 0, 0, 0, 1, {-32768, -32768}, -32768, -32768},
        {"bits 13-14 ignored", {{0x6000, {0x7F}}}, 1, 0, 0, 0, 0, 1, {7, -1}, 0, 0},
        {"scale 3", {{0x0002, {0x21, 0xF0}}}, 1, 0, 0, 0, 0, 1, {6, 3, -3, 0}, 0, 0},
        // c1 = 1.0: each sample adds to the one before.
        {"running sum", {{0x0000, {0x11, 0x1F}}}, 1, 4096, 0, 10, 0, 1, {11, 12, 13, 12}, 12, 12},
        // Only the low 16 bits of a coefficient count; -1 x 1 >> 12 is -1.
        {"floor of prediction", {{0x0000, {}}}, 1, 0x1234FFFF, 0, 1, 0, 1, {-1, 0, 0}, 0, 0},
        {"c2 weighs older sample", {{0x0000, {}}}, 1, 0, 8192, 0, 100, 1, {200, 0, 400, 0}, 0, 32767},
        {"two frames then end", {{0x0000, {0x10}}, {0x0001, {0x10}}, {0x8000, {}}}, 3, 0, 0, 0, 0, 2, {1, 0}, 5, 6},
    };
    for (const auto& c : cases) {
        prepare(g, c.h1, c.h2);
        write_frames(g, c.frames);
        const uint32_t r = g.call_cdecl(gfn::audio_adpcm_decode_mono, {IN, (uint32_t)c.n, OUT_L, HIST_L, c.c1, c.c2});
        EXPECT_EQ(r, c.result) << c.what;
        for (size_t i = 0; i < c.samples.size(); i++)
            EXPECT_EQ(out(OUT_L, (uint32_t)i), c.samples[i]) << c.what << " sample " << i;
        if (c.result == 0)
            EXPECT_EQ(guest_ld16(OUT_L), 0xEEEE) << c.what << ": nothing written";
        if ((int32_t)c.result == c.n) {
            EXPECT_EQ((int16_t)guest_ld16(HIST_L), c.s1_after) << c.what;
            EXPECT_EQ((int16_t)guest_ld16(HIST_L + 2), c.s2_after) << c.what;
        } else {
            EXPECT_EQ((int16_t)guest_ld16(HIST_L), c.h1) << c.what << ": history kept";
            EXPECT_EQ((int16_t)guest_ld16(HIST_L + 2), c.h2) << c.what << ": history kept";
        }
    }
    // A partial call leaves the history of "two frames then end" untouched:
    // checked above with h1 = h2 = 0; here with a non-zero history.
    prepare(g, 9, 8);
    write_frames(g, {{0x0000, {}}, {0x8000, {}}});
    EXPECT_EQ(g.call_cdecl(gfn::audio_adpcm_decode_mono, {IN, 2, OUT_L, HIST_L, 4096, 0}), 1u);
    EXPECT_EQ(guest_ld16(HIST_L), 9u);
    EXPECT_EQ(out(OUT_L, 31), 9) << "the decoded frame still carried the history";
}

TEST(audio_adpcm, stereo_pairs_end_flags_and_odd_counts)
{
    TitleGuest g;
    // Pairs: left nibble 1 with scale = pair number + 1, right nibble 2.
    auto pairs = [](int count, bool end_right_of_last) {
        std::vector<Frame> f;
        for (int i = 0; i < count; i++) {
            const bool end = end_right_of_last && i == count - 1;
            f.push_back({(uint16_t)i, {0x10}});
            f.push_back({(uint16_t)(end ? 0x8000 : i), {0x20}});
        }
        return f;
    };
    static const struct {
        const char* what;
        int pairs;
        bool end_right;
        int32_t n;
        uint32_t result;
        bool history_written;
        uint32_t pairs_decoded;
    } cases[] = {
        {"one frame: no pair", 1, false, 1, 1, true, 0},
        {"end on the right frame of pair 3", 3, true, 6, 4, false, 2},
        {"odd count 5", 3, false, 5, 5, true, 2},
        {"three whole pairs", 3, false, 6, 6, true, 3},
    };
    for (const auto& c : cases) {
        for (GuestEntry fn : {gfn::audio_adpcm_decode_stereo, gfn::audio_adpcm_decode_stereo_mix}) {
            const bool mix = fn.addr == gfn::audio_adpcm_decode_stereo_mix.addr;
            prepare(g, 3, 4);
            write_frames(g, pairs(c.pairs, c.end_right));
            const uint32_t r = g.call_cdecl(fn, {IN, (uint32_t)c.n, OUT_L, HIST_L, OUT_R, HIST_R, 0, 0});
            EXPECT_EQ(r, c.result) << c.what << (mix ? " (mix)" : "");
            for (uint32_t p = 0; p < c.pairs_decoded; p++) {
                const int16_t l = (int16_t)(p + 1), rr = (int16_t)(2 * (p + 1));
                const int16_t want_l = mix ? (int16_t)((l + rr) * 7 / 10) : l;
                const int16_t want_r = mix ? want_l : rr;
                EXPECT_EQ(out(OUT_L, 32 * p), want_l) << c.what << " pair " << p;
                EXPECT_EQ(out(OUT_R, 32 * p), want_r) << c.what << " pair " << p;
            }
            EXPECT_EQ(guest_ld16(OUT_L + 64 * c.pairs_decoded), 0xEEEE) << c.what << ": no more written";
            EXPECT_EQ(guest_ld16(HIST_L) != 3, c.history_written && c.pairs_decoded > 0) << c.what;
            EXPECT_EQ(guest_ld16(HIST_R) != 3, c.history_written && c.pairs_decoded > 0) << c.what;
        }
    }
}

TEST(audio_adpcm, mix_truncates_and_clamps_and_select_follows_the_flag)
{
    TitleGuest g;
    static const struct {
        uint16_t left_header, right_header;
        uint8_t left_byte, right_byte;
        int16_t mixed;
    } cases[] = {
        {0x1FFF, 0x1FFF, 0x70, 0x70, 32767},  // (32767 + 32767) * 7 / 10 clamps
        {0x1FFF, 0x1FFF, 0x80, 0x80, -32768}, // the negative side too
        {0x0000, 0x0000, 0x10, 0xC0, -2},     // (1 - 4) * 7 / 10 truncates towards zero
        {0x0000, 0x0000, 0x30, 0x30, 4},      // 6 * 7 / 10
    };
    for (const auto& c : cases) {
        prepare(g, 0, 0);
        // The byte sits last in the frame, so the history ends on its samples.
        std::vector<uint8_t> l(16, 0), r(16, 0);
        l[15] = c.left_byte;
        r[15] = c.right_byte;
        write_frames(g, {{c.left_header, l}, {c.right_header, r}});
        EXPECT_EQ(g.call_cdecl(gfn::audio_adpcm_decode_stereo_mix, {IN, 2, OUT_L, HIST_L, OUT_R, HIST_R, 0, 0}), 2u);
        EXPECT_EQ(out(OUT_L, 30), c.mixed);
        EXPECT_EQ(out(OUT_R, 30), c.mixed);
        // The history keeps each channel's own, unmixed sample.
        const int32_t own = ((int32_t)(int8_t)c.left_byte >> 4) * ((c.left_header & 0x1FFF) + 1);
        EXPECT_EQ((int16_t)guest_ld16(HIST_L + 2), (int16_t)(own < -32768 ? -32768 : own > 32767 ? 32767 : own));
    }
    for (uint32_t flag : {0u, 1u}) {
        prepare(g, 0, 0);
        g.write32(AUDIO_MONO_OUTPUT_FLAG, flag);
        write_frames(g, {{0x0000, {0x10}}, {0x0000, {0xC0}}});
        EXPECT_EQ(g.call_cdecl(gfn::audio_adpcm_decode_stereo_select, {IN, 2, OUT_L, HIST_L, OUT_R, HIST_R, 0, 0}), 2u);
        EXPECT_EQ(out(OUT_L, 0), flag ? -2 : 1) << "flag " << flag;
        EXPECT_EQ(out(OUT_R, 0), flag ? -2 : -4) << "flag " << flag;
    }
}
