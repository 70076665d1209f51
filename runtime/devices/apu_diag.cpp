// Switches of the audio processor and its diagnostic lines; all silent by
// default.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/core/mlog.h"
#include "runtime/core/switches.h"
#include "runtime/devices/apu.h"
#include "runtime/devices/apu_diag.h"
#include "runtime/devices/audio.h"

MLOG_MODULE("[APU] ");
MLOG_MODULE_NAMED(mlog_apummio, "  [APUMMIO] ");
MLOG_MODULE_NAMED(mlog_apu_irq, "[APU-IRQ] ");

enum {
    APU_SW_UNREAD = -2
};

static int s_trace = APU_SW_UNREAD;
static int s_audio_host = APU_SW_UNREAD;
static int s_hrtf = APU_SW_UNREAD;
static int s_dirql = APU_SW_UNREAD;
static int s_mixdown_all = APU_SW_UNREAD;
static int s_fe_ctx = APU_SW_UNREAD;
static int s_solo = APU_SW_UNREAD;
static volatile long s_mmio_lines;
static int64_t s_next_irq_report_us;

int apu_switch_trace(void)
{
    if (s_trace == APU_SW_UNREAD)
        s_trace = switch_flag(SW_APU_TRACE);
    return s_trace;
}

int apu_switch_audio_host(void)
{
    if (s_audio_host == APU_SW_UNREAD)
        s_audio_host = switch_flag(SW_AUDIO_HOST);
    return s_audio_host;
}

int apu_switch_hrtf(void)
{
    if (s_hrtf == APU_SW_UNREAD)
        s_hrtf = switch_flag(SW_APU_HRTF);
    return s_hrtf;
}

int apu_switch_dirql_wait(void)
{
    if (s_dirql == APU_SW_UNREAD)
        s_dirql = switch_flag(SW_APU_DIRQL_WAIT);
    return s_dirql;
}

int apu_switch_mixdown_all(void)
{
    if (s_mixdown_all == APU_SW_UNREAD) {
        s_mixdown_all = switch_flag(SW_APU_MIXDOWN_ALL);
    }
    return s_mixdown_all;
}

int apu_switch_fe_ctx(void)
{
    if (s_fe_ctx == APU_SW_UNREAD) {
        s_fe_ctx = switch_flag(SW_APU_FE_CTX);
    }
    return s_fe_ctx;
}

int apu_solo_voice(void)
{
    if (s_solo == APU_SW_UNREAD) {
        int64_t n = 0;
        s_solo = -1;
        if (switch_int_given(SW_APU_SOLO, &n) && n >= 0 && n < (int64_t)APU_MAX_VOICES)
            s_solo = (int)n;
    }
    return s_solo;
}

void apu_diag_solo_init(void)
{
    if (apu_solo_voice() >= 0)
        LOG_INFO("solo: only voice %d is mixed", apu_solo_voice());
}

void apu_diag_reset_for_test(void)
{
    s_trace = s_audio_host = s_hrtf = s_dirql = s_mixdown_all = s_fe_ctx = s_solo = APU_SW_UNREAD;
    s_mmio_lines = 0;
    s_next_irq_report_us = 0;
    apu_diag_voice_reset_for_test();
    apu_diag_host_reset_for_test();
    apu_diag_state_reset_for_test();
}

void apu_diag_reg_read(uint32_t offset, int size, uint64_t value)
{
    if (apu_switch_trace())
        LOG_DEBUG("read  [0x%05llX] size=%u -> 0x%08llX", (unsigned long long)offset, (unsigned)size,
                  (unsigned long long)value);
}

void apu_diag_reg_write(uint32_t offset, int size, uint64_t value)
{
    if (apu_switch_trace())
        LOG_DEBUG("write [0x%05llX] size=%u <- 0x%08llX", (unsigned long long)offset, (unsigned)size,
                  (unsigned long long)value);
}

void apu_diag_mmio_access(MCPXAPUState* s, uint32_t offset, int is_write, int decoded)
{
    if (!apu_switch_trace() || __atomic_add_fetch(&s_mmio_lines, 1, __ATOMIC_RELAXED) > 400)
        return;
    const uint32_t value = (uint32_t)apu_reg_read(s, offset, 4);
    MLOG(mlog_apummio, MLOG_INFO, "%s 0x%05X = %08X%s", is_write ? "write" : "read ", offset, value,
         decoded ? "" : "  (decode failed)");
}

void apu_diag_vp_frame(MCPXAPUState* s)
{
    static uint32_t frames;
    apu_diag_voice_frame();
    apu_diag_state_vp_frame(s);
    if (!apu_switch_trace() || ++frames % 60 != 0)
        return;
    for (int list = 0; list < 3; list++) {
        uint32_t cur = s->regs[APU_REG_LIST_2D_TOP + (uint32_t)list * 0xC] & 0xFFFF;
        for (int n = 0; n < (int)APU_MAX_VOICES && cur < APU_MAX_VOICES; n++) {
            if (apu_vword(s, cur, APU_V_STATE) & APU_STATE_ACTIVE)
                LOG_INFO("voice %u pos=%u/%u", cur, apu_vword(s, cur, APU_V_CUR_OFFSET) & 0xFFFFFF,
                         apu_vword(s, cur, APU_V_END_OFFSET) & 0xFFFFFF);
            cur = apu_vword(s, cur, APU_V_LINK) & 0xFFFF;
        }
    }
}

void apu_diag_thread_loop(MCPXAPUState* s, int trapped)
{
    if ((apu_switch_trace() || apu_switch_audio_host()) && audio_xaudio2_active())
        apu_diag_host_trap(apu_now_us(), trapped);
    if (!apu_switch_trace())
        return;
    const int64_t now = apu_now_us();
    if (s_next_irq_report_us == 0) {
        s_next_irq_report_us = now + 5000000;
        return;
    }
    if (now < s_next_irq_report_us)
        return;
    s_next_irq_report_us = now + 5000000;
    MLOG(mlog_apu_irq, MLOG_INFO, "traps %u se_frames %u fe-trapped-frames %u underruns %u", s->fe_traps, s->se_frames,
         s->trapped_frames, audio_xaudio2_underruns());
}
