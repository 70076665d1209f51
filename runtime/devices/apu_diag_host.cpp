// Host-queue statistics (RECOMP_APU_TRACE or RECOMP_AUDIO_HOST, XAudio2
// only): after each submitted period, how far the device fell behind the
// 48 kHz clock, starvations, refused submits and front-end trap spells.
#include <cstdint>

#include "runtime/core/mlog.h"
#include "runtime/devices/apu_diag.h"

MLOG_MODULE("[APU] ");
MLOG_MODULE_NAMED(mlog_host, "[AUDIO-HOST] ");

enum : uint32_t {
    HOST_REFUSED_LINES = 100
};
static const double HOST_LONG_SPELL_MS = 20.0;
static const int64_t HOST_REPORT_US = 1000000, HOST_SETTLE_US = 250000;

struct HostStats {
    bool first_done, window;
    int64_t start_us, prev_us, next_report_us, last_submit_us;
    int64_t played_at_start;
    double watermark;
    uint32_t underruns_at_start, underruns_seen;
    int32_t q_min;
    int64_t gap_max_us;
    uint32_t starves, refused;
    double starved_ms;
    uint64_t wav;
    int64_t deficit;
    // Trap spells.
    bool in_spell;
    int64_t spell_start_us;
    uint32_t spells, spells_long;
    double spell_max_ms;
};
static HostStats hs;

void apu_diag_host_restart(void) { hs.window = false; }

void apu_diag_host_trap(int64_t now_us, int trapped)
{
    if (trapped && !hs.in_spell) {
        hs.in_spell = true;
        hs.spell_start_us = now_us;
    } else if (!trapped && hs.in_spell) {
        hs.in_spell = false;
        const double ms = (double)(now_us - hs.spell_start_us) / 1000.0;
        ++hs.spells;
        hs.spell_max_ms = ms > hs.spell_max_ms ? ms : hs.spell_max_ms;
        if (ms > HOST_LONG_SPELL_MS) {
            ++hs.spells_long;
            MLOG(mlog_host, MLOG_INFO, "trap spell %.1f ms ending at wav=%llu", ms, (unsigned long long)hs.wav);
        }
    }
}

void apu_diag_host_submit(const ApuHostSubmit* in)
{
    const int64_t now = in->now_us;
    if (!hs.first_done) {
        hs.first_done = true;
        LOG_INFO("first submit t=%.6f", (double)now / 1e6);
    }
    if (!hs.window) {
        hs.window = true;
        hs.start_us = hs.prev_us = now;
        hs.played_at_start = (int64_t)in->played;
        hs.watermark = 0;
        hs.underruns_at_start = hs.underruns_seen = in->underruns;
        hs.q_min = in->queued;
        hs.next_report_us = now + HOST_REPORT_US;
    }
    const int64_t gap = now - hs.prev_us;
    hs.gap_max_us = gap > hs.gap_max_us ? gap : hs.gap_max_us;
    hs.q_min = in->queued < hs.q_min ? in->queued : hs.q_min;
    // Frames the device should have played since the window began but has not.
    hs.deficit = (now - hs.start_us) * 48 / 1000 + hs.played_at_start - (int64_t)in->played;
    const double deficit = (double)hs.deficit;
    if (in->underruns != hs.underruns_seen && deficit > hs.watermark + in->buffer_frames) {
        ++hs.starves;
        const double ms = (deficit - hs.watermark) / 48.0;
        hs.starved_ms += ms;
        MLOG(mlog_host, MLOG_INFO, "starve wav=%llu ms=%.1f queued=%d gap_ms=%.1f trapped=%d",
             (unsigned long long)hs.wav, ms, in->queued, (double)gap / 1000.0, hs.in_spell ? 1 : 0);
        hs.watermark = deficit;
    } else if (deficit > hs.watermark) {
        const bool settled = in->underruns != hs.underruns_at_start && now - hs.start_us >= HOST_SETTLE_US;
        const double step = (double)gap * 0.048 * 200.0 * 1e-6;
        hs.watermark = settled && deficit - hs.watermark > step ? hs.watermark + step : deficit;
    } else if (hs.watermark > deficit + in->buffer_frames) {
        hs.watermark = deficit + in->buffer_frames;
    }
    hs.underruns_seen = in->underruns;
    hs.prev_us = now;
    if (in->ok) {
        hs.wav += (uint64_t)in->period_frames;
        hs.last_submit_us = now;
    } else if (++hs.refused <= HOST_REFUSED_LINES) {
        MLOG(mlog_host, MLOG_INFO, "refused wav=%llu queued=%d", (unsigned long long)hs.wav, in->queued);
    }
    if (now < hs.next_report_us)
        return;
    hs.next_report_us = now + HOST_REPORT_US;
    MLOG(mlog_host, MLOG_INFO,
         "wav=%llu played=%llu starves=%u starved_ms=%.1f pending_ms=%.1f deficit=%lld refused=%u gap_max_ms=%.1f "
         "q_min=%d trap_spells=%u trap_long=%u trap_max_ms=%.1f underruns=%u",
         (unsigned long long)hs.wav, (unsigned long long)in->played, hs.starves, hs.starved_ms,
         (deficit - hs.watermark) / 48.0, (long long)hs.deficit, hs.refused, (double)hs.gap_max_us / 1000.0, hs.q_min,
         hs.spells, hs.spells_long, hs.spell_max_ms, in->underruns);
    LOG_INFO("last submit t=%.6f samples=%llu", (double)hs.last_submit_us / 1e6, (unsigned long long)hs.wav);
    hs.gap_max_us = 0;
    hs.spell_max_ms = 0;
    hs.q_min = in->queued;
}

void apu_diag_host_reset_for_test(void) { hs = HostStats(); }
