// Hostile guest physical addresses reaching the APU: voice records, notifier
// blocks, ADPCM blocks, PCM frames and single words (tables, doorbells) that
// run past the end of RAM. Each access is refused with one report line; the
// same access one step inside still works.
#include <gtest/gtest.h>

#include "runtime/devices/apu.h"
#include "tests/devices/apu_test_fixture.h"

namespace {

static const uint32_t RAM_END = TEST_GUEST_RAM_SIZE;

class ApuHostile : public ApuTest {
protected:
    // A persistent stream voice playing one segment at `data`; w1 holds the
    // frame count and the container.
    void stream_voice(uint32_t v, uint32_t format, uint32_t data, uint32_t w1)
    {
        g.write32(APU_T_SEGMENTS, data);
        g.write32(APU_T_SEGMENTS + 4, w1);
        set_vw(v, APU_V_FORMAT, format | APU_FMT_STREAM | APU_FMT_PERSIST);
        set_vw(v, APU_V_CUR_OFFSET, 0);
        set_vw(v, APU_V_STATE, APU_STATE_ACTIVE);
        s->streams[v].base[0] = 0;
        s->streams[v].count[0] = 1;
        s->streams[v].current_list = 0;
        s->streams[v].current_segment = 0;
    }
};

TEST_F(ApuHostile, sample_fetch_reads_only_whole_frames_and_blocks_in_memory)
{
    static const uint32_t STEREO32 = APU_FMT_STEREO | (3u << 28) | (3u << 30); // two 32-bit samples
    static const uint32_t ADPCM_WIDE = 31u << 16;                              // 32 samples a block: 1152 bytes
    static const struct {
        const char* what;
        uint32_t format, data, w1;
        const char* line; // null: played
    } cases[] = {
        {"stereo frame across the end", STEREO32, RAM_END - 4, 8, "[APU] PCM frame at 0x03FFFFFC (+0x8)"},
        {"stereo frame ending at the end", STEREO32, RAM_END - 8, 8, nullptr},
        {"ADPCM block across the end", ADPCM_WIDE, RAM_END - 0x100, (2u << 16) | 8,
         "[APU] ADPCM block at 0x03FFFF00 (+0x480)"},
        {"ADPCM block ending at the end", ADPCM_WIDE, RAM_END - 0x480, (2u << 16) | 8, nullptr},
    };
    for (const auto& c : cases) {
        guest_range_reports_reset();
        if (!c.line)
            g.write32(c.data, (uint32_t)(c.format == STEREO32 ? 0x40000000 : 0x4000)); // a loud first sample
        stream_voice(5, c.format, c.data, c.w1);
        float out[4] = {9, 9, 9, 9};
        StderrCapture err;
        EXPECT_EQ(apu_voice_fetch(s, 5, out, 1), 1) << c.what;
        const std::string log = err.take();
        if (c.line) {
            EXPECT_EQ(count_occurrences(log, std::string(c.line) + " lies outside guest memory: skipped"), 1)
                << c.what << "\n"
                << log;
            EXPECT_EQ(out[0], 0.0f) << c.what; // silence
        } else {
            EXPECT_EQ(log.find("outside guest memory"), std::string::npos) << c.what << "\n" << log;
            EXPECT_NE(out[0], 0.0f) << c.what;
        }
        g.write32(c.data, 0);
    }
}

TEST_F(ApuHostile, records_and_words_past_the_end_of_ram_are_skipped)
{
    StderrCapture err;
    // Voice array: voice 0 lies inside RAM, voice 1 runs past its end.
    const uint32_t voices = RAM_END - APU_VOICE_SIZE - 0x40;
    s->regs[APU_REG_VOICE_ARRAY] = voices;
    g.write32(voices + APU_V_FORMAT, 0x1234);
    g.write32(RAM_END - 4, 0x5678);
    EXPECT_EQ(apu_vword(s, 0, APU_V_FORMAT), 0x1234u);
    EXPECT_EQ(apu_vword(s, 1, 0x3C), 0u); // would be the last word of RAM
    apu_vword_set(s, 1, 0x3C, 5);         // refused
    EXPECT_EQ(guest_ld32(RAM_END - 4), 0x5678u);
    EXPECT_EQ(count_occurrences(err.take(), "[APU] voice record at 0x03FFFFC0 (+0x80)"), 1);

    // Notifier block: voice 255's list-1 entry straddles the end; voice 0's is written.
    const uint32_t notifier = RAM_END - 8 - (255 * 64 + 48);
    s->regs[APU_REG_NOTIFIER] = notifier;
    apu_voice_notify(s, 255, 1, 1);
    EXPECT_EQ(count_occurrences(err.take(), "[APU] notifier at 0x03FFFFF8 (+0x10)"), 1);
    EXPECT_TRUE(s->regs[APU_REG_ISTS] & APU_ISTS_NOTIFY); // the interrupt still reaches the title
    apu_voice_notify(s, 0, 0, 1);
    EXPECT_EQ(guest_ld8(notifier + 32 + 15), 1u);

    // Single words (SGE and segment tables, FE memory, doorbells).
    // Addresses above 64 MB wrap to RAM (0x04000008 is the null guard's 8).
    EXPECT_EQ(apu_phys_ld32(0x04000008), 0u);
    EXPECT_EQ(count_occurrences(err.take(), "[APU] memory access at 0x00000008 (+0x4)"), 1);
    guest_range_reports_reset();
    g.write32(RAM_END - 4, 0xABCD);
    EXPECT_EQ(apu_phys_ld32(RAM_END - 4), 0xABCDu);
    EXPECT_EQ(apu_phys_ld32(RAM_END - 2), 0u);
    apu_phys_st32(RAM_END - 2, 0xFFFFFFFF);
    EXPECT_EQ(guest_ld32(RAM_END - 4), 0xABCDu);
    EXPECT_EQ(count_occurrences(err.take(), "[APU] memory access at 0x03FFFFFE (+0x4)"), 1);
}

} // namespace
