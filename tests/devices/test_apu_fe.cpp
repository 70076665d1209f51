// Front-end methods: voice on and release, list links, envelope loads,
// HRTF taps, the idle-voice trap and plain voice fields.
#include <gtest/gtest.h>

#include "runtime/devices/apu.h"
#include "tests/devices/apu_test_fixture.h"

namespace {

using ApuFe = ApuTest;

TEST_F(ApuFe, voice_on_links_into_the_list_or_after_the_antecedent)
{
    s->regs[APU_REG_LIST_2D_TOP] = 4;
    apu_fe_method(s, 0x120, 0x00010000); // FEAV: 2D list
    apu_fe_method(s, 0x124, 3);
    EXPECT_EQ(s->regs[APU_REG_LIST_2D_TOP], 3u);
    EXPECT_EQ(vw(3, APU_V_LINK) & 0xFFFF, 4u);
    EXPECT_TRUE(vw(3, APU_V_STATE) & APU_STATE_ACTIVE);

    set_vw(5, APU_V_LINK, 0xABCD0009);
    apu_fe_method(s, 0x120, 0x00000005); // after voice 5
    apu_fe_method(s, 0x124, 8);
    EXPECT_EQ(vw(5, APU_V_LINK), 0xABCD0008u); // pitch bits kept
    EXPECT_EQ(vw(8, APU_V_LINK) & 0xFFFF, 9u);
    EXPECT_EQ(s->voice_locked[8], 0); // locked only for the duration
}

TEST_F(ApuFe, voice_on_loads_envelope_counters_and_resets_position)
{
    set_vw(7, APU_V_AMP_ENV_A, 0x00005000);  // delay time 5
    set_vw(7, APU_V_MOD_ENV_B, 0x00003000);  // mod hold time 3
    set_vw(7, APU_V_CUR_OFFSET, 0x7F000123); // level 0x7F kept
    s->voice_host[7].primed = 1;
    s->voice_host[7].gains_valid = 1;
    s->regs[APU_REG_FEAV] = 0x00010000;
    apu_fe_method(s, 0x124, 0x13000007); // amp state 1 (delay), mod state 3 (hold)
    EXPECT_EQ(vw(7, APU_V_ENV_COUNTERS), (3u * 16 << 16) | (5u * 16));
    EXPECT_EQ(vw(7, APU_V_STATE) >> 28, 1u);
    EXPECT_EQ((vw(7, APU_V_STATE) >> 24) & 15, 3u);
    EXPECT_EQ(vw(7, APU_V_CUR_OFFSET), 0x7F000000u);
    EXPECT_EQ(s->voice_host[7].primed, 0u);
    EXPECT_EQ(s->voice_host[7].gains_valid, 0);
}

TEST_F(ApuFe, release_loads_release_counters)
{
    set_vw(2, APU_V_AMP_RELEASE, 10);
    set_vw(2, APU_V_MOD_RELEASE, 0x00010004); // filter mode bits kept apart
    apu_fe_method(s, 0x12C, 2);
    EXPECT_EQ(vw(2, APU_V_ENV_COUNTERS), (64u << 16) | 160u);
    EXPECT_EQ(vw(2, APU_V_STATE) >> 28, 6u);
    EXPECT_EQ((vw(2, APU_V_STATE) >> 24) & 15, 6u);
}

TEST_F(ApuFe, voice_off_notifies_the_title)
{
    set_vw(6, APU_V_STATE, APU_STATE_ACTIVE);
    apu_fe_method(s, 0x128, 6);
    EXPECT_FALSE(vw(6, APU_V_STATE) & APU_STATE_ACTIVE);
    EXPECT_EQ(notify_status(6, 0), 1);
    EXPECT_EQ(notify_flag(6, 0), 1);
    EXPECT_EQ(s->regs[APU_REG_ISTS] & 0x60u, 0x60u);
    EXPECT_EQ(s->irq_update, 1);
}

TEST_F(ApuFe, hrtf_tap_methods_fill_the_current_entry)
{
    apu_fe_method(s, 0x160, 2);
    apu_fe_method(s, 0x43C, 0xFF807F01);
    EXPECT_FLOAT_EQ(s->hrtf[2].left[30], 1.0f / 128);
    EXPECT_FLOAT_EQ(s->hrtf[2].right[30], 127.0f / 128);
    EXPECT_FLOAT_EQ(s->hrtf[2].delay, -128.0f / 512);
    apu_fe_method(s, 0x404, 0x80FF0240);
    EXPECT_FLOAT_EQ(s->hrtf[2].left[2], 0.5f);
    EXPECT_FLOAT_EQ(s->hrtf[2].right[2], 2.0f / 128);
    EXPECT_FLOAT_EQ(s->hrtf[2].left[3], -1.0f / 128);
    EXPECT_FLOAT_EQ(s->hrtf[2].right[3], -1.0f);
}

TEST_F(ApuFe, idle_voice_method_traps_only_when_forced)
{
    apu_fe_method(s, 0x8000, 4);
    EXPECT_EQ(s->regs[APU_REG_FECTL], 0u);
    EXPECT_EQ(s->regs[APU_REG_ISTS], 0u);
    EXPECT_EQ(s->regs[APU_REG_LAST_METHOD], 0x8000u);
    EXPECT_EQ(s->regs[APU_REG_LAST_ARG], 4u);

    s->regs[APU_REG_FE_TRAP_FORCE] = 0x8000;
    apu_fe_method(s, 0x8000, 4);
    EXPECT_EQ(s->regs[APU_REG_FECTL], 0xFE0u);
    EXPECT_EQ(s->regs[APU_REG_ISTS] & APU_ISTS_FETRAP, APU_ISTS_FETRAP);
    EXPECT_EQ(s->fe_traps, 1u);
}

TEST_F(ApuFe, voice_field_methods)
{
    s->regs[APU_REG_FECV] = 11;
    set_vw(11, APU_V_CUR_OFFSET, 0xAB000000);
    static const struct {
        uint32_t method, arg, off, want;
    } cases[] = {
        {0x3D8, 0x00FFFF12, APU_V_CUR_OFFSET, 0xABFFFF12}, // level kept
        {0x3DC, 0x12345678, APU_V_END_OFFSET, 0x00345678}, {0x3A0, 0x00001000, APU_V_BUFFER_BASE, 0x00001000},
        {0x37C, 0x10000000, APU_V_LINK, 0x10000000},       {0x364, 0x0000FFF0, APU_V_VOL_B, 0x0000FFF0},
        {0x308, 0x01002003, APU_V_AMP_ENV_A, 0x01002003},  {0x31C, 0x0000FFFF, APU_V_HRTF, 0x0000FFFF},
    };
    for (const auto& c : cases) {
        apu_fe_method(s, c.method, c.arg);
        EXPECT_EQ(vw(11, c.off), c.want) << std::hex << c.method;
    }
    const uint32_t before = s->regs[APU_REG_FECTL];
    apu_fe_method(s, 0x999, 0x42); // not a method: recorded only
    EXPECT_EQ(s->regs[APU_REG_LAST_METHOD], 0x999u);
    EXPECT_EQ(s->regs[APU_REG_LAST_ARG], 0x42u);
    EXPECT_EQ(s->regs[APU_REG_FECTL], before);
}

TEST_F(ApuFe, segment_and_sge_methods_write_guest_tables)
{
    apu_fe_method(s, 0x190, 3);
    apu_fe_method(s, 0x604, 0x2000);
    EXPECT_EQ(guest_ld32(APU_T_SEGMENTS + 3 * 8 + 4), 0x2000u);
    apu_fe_method(s, 0x804, 5);
    apu_fe_method(s, 0x808, 0x12345678);
    EXPECT_EQ(guest_ld32(APU_T_SGE + 5 * 8), 0x12345000u);
    s->regs[APU_REG_FECV] = 9;
    apu_fe_method(s, 0x320, 0x00000A03);
    EXPECT_EQ(s->streams[9].base[0], 0x0Au);
    EXPECT_EQ(s->streams[9].count[0], 3);
}

TEST_F(ApuFe, locked_method_path_takes_and_frees_the_voice_lock)
{
    s->regs[APU_REG_FECV] = 3;
    apu_fe_method_locked(s, 0x300, 0x11);
    EXPECT_EQ(vw(3, APU_V_BINS), 0x11u);
    EXPECT_EQ(s->voice_spin[3], 0u);
    apu_fe_method_locked(s, 0x2FC, 1);
    EXPECT_EQ(s->voice_locked[3], 1);
    EXPECT_NE(apu_voice_lock_time(3), 0u);
    apu_fe_method_locked(s, 0x2FC, 0);
    EXPECT_EQ(s->voice_locked[3], 0);
}

} // namespace
