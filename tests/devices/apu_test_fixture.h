// A fresh audio-processor record over a TestGuest, with a voice array, an
// SGE table that maps buffer pages one to one, a segment table and a
// notifier block in guest RAM.
#pragma once

#include <cstdlib>
#include <cstring>

#include "runtime/devices/apu.h"
#include "runtime/kernel/memory/guest_range.h"
#include "tests/kit/test_guest.h"

enum : guest_addr {
    APU_T_VOICES = 0x1000000,   // voice array (256 x 128 bytes)
    APU_T_NOTIFIER = 0x1010000, // notifier block
    APU_T_SGE = 0x1020000,      // SGE table
    APU_T_SEGMENTS = 0x1030000, // stream segment descriptors
    APU_T_DATA = 0x1100000,     // sample data; buffer page n is at APU_T_DATA + n * 4096
};

class ApuTest : public ::testing::Test {
protected:
    TestGuest g;
    MCPXAPUState* s = nullptr;

    void SetUp() override
    {
        // The test guest has RAM and the contiguous window, not the memory
        // window's other apertures.
        static const GuestRangeLayout layout = {GUEST_WIN_MEMORY, TEST_GUEST_RAM_SIZE};
        guest_range_use_layout(&layout);
        guest_range_reports_reset();
        s = apu_state_create(guest_base);
        ASSERT_NE(s, nullptr);
        s->regs[APU_REG_VOICE_ARRAY] = APU_T_VOICES;
        s->regs[APU_REG_NOTIFIER] = APU_T_NOTIFIER;
        s->regs[APU_REG_SGE_TABLE] = APU_T_SGE;
        s->regs[APU_REG_SEGMENT_TABLE] = APU_T_SEGMENTS;
        for (uint32_t n = 0; n < 64; n++)
            g.write32(APU_T_SGE + n * 8, APU_T_DATA + n * 4096);
        for (uint32_t r = 0; r < 3; r++)
            s->regs[APU_REG_LIST_2D_TOP + r * 0xC] = APU_NO_VOICE;
    }
    void TearDown() override
    {
        std::free(s);
        guest_range_use_layout(nullptr);
        guest_range_reports_reset();
    }

    guest_addr voice(uint32_t v) const { return APU_T_VOICES + v * APU_VOICE_SIZE; }
    uint32_t vw(uint32_t v, uint32_t off) const { return guest_ld32(voice(v) + off); }
    void set_vw(uint32_t v, uint32_t off, uint32_t value) { g.write32(voice(v) + off, value); }
    uint8_t notify_status(uint32_t v, uint32_t list) const
    {
        return guest_ld8(APU_T_NOTIFIER + v * 64 + 32 + list * 16 + 15);
    }
    uint8_t notify_flag(uint32_t v, uint32_t list) const
    {
        return guest_ld8(APU_T_NOTIFIER + v * 64 + 32 + list * 16 + 14);
    }
    // An active one-shot or looping PCM voice over frames at the data area.
    void pcm_voice(uint32_t v, uint32_t format, uint32_t cur, uint32_t end, uint32_t loop = 0)
    {
        set_vw(v, APU_V_FORMAT, format);
        set_vw(v, APU_V_BUFFER_BASE, 0);
        set_vw(v, APU_V_LOOP_OFFSET, loop);
        set_vw(v, APU_V_CUR_OFFSET, cur);
        set_vw(v, APU_V_END_OFFSET, end);
        set_vw(v, APU_V_STATE, APU_STATE_ACTIVE);
        set_vw(v, APU_V_LINK, APU_NO_VOICE);
    }
};

// Format words.
static constexpr uint32_t APU_T_FMT_S16 = (1u << 28) | (1u << 30); // signed 16-bit in two-byte containers
static constexpr uint32_t APU_T_FMT_U8 = 0;
