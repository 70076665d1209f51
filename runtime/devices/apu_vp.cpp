// The voice processor: one frame of 32 samples walks the 2D, 3D and
// multipass voice lists and mixes every active voice into 32 mix bins.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "runtime/core/mlog.h"
#include "runtime/devices/apu.h"
#include "runtime/devices/apu_diag.h"

MLOG_MODULE("[APU] ");

enum {
    APU_LOCK_SKIP_REPORT_FRAMES = 90000,
    APU_EMPTY_CALLS = 5
};

static uint32_t s_vp_frames;
static uint32_t s_lock_skips_reported;

static void voice_bins(MCPXAPUState* s, uint32_t v, uint32_t bins[8], uint32_t vols[8])
{
    const uint32_t w0 = apu_vword(s, v, APU_V_BINS);
    const uint32_t w1 = apu_vword(s, v, APU_V_FORMAT);
    static const int SHIFTS0[6] = {0, 5, 10, 16, 21, 26};
    for (int i = 0; i < 6; i++)
        bins[i] = (w0 >> SHIFTS0[i]) & 31;
    bins[6] = w1 & 31;
    bins[7] = (w1 >> 5) & 31;
    const uint32_t a = apu_vword(s, v, APU_V_VOL_A);
    const uint32_t b = apu_vword(s, v, APU_V_VOL_B);
    const uint32_t c = apu_vword(s, v, APU_V_VOL_C);
    vols[0] = (a >> 4) & 0xFFF;
    vols[1] = (a >> 20) & 0xFFF;
    vols[2] = (b >> 4) & 0xFFF;
    vols[3] = (b >> 20) & 0xFFF;
    vols[4] = (c >> 4) & 0xFFF;
    vols[5] = (c >> 20) & 0xFFF;
    vols[6] = ((c & 0xF) << 8) | ((b & 0xF) << 4) | (a & 0xF);
    vols[7] = (((c >> 16) & 0xF) << 8) | (((b >> 16) & 0xF) << 4) | ((a >> 16) & 0xF);
    if (v < 64)
        for (int i = 0; i < 4; i++)
            bins[i] = s->hrtf_submix_bins[i] & 31;
}

static void voice_filter(MCPXAPUState* s, uint32_t v, float* src, bool stereo)
{
    const uint32_t mode = (apu_vword(s, v, APU_V_MOD_RELEASE) >> 16) & 3;
    const bool on = v < 64 ? mode == 1 : (stereo ? mode == 1 : (mode == 1 || mode == 3));
    if (!on)
        return;
    for (int c = 0; c < 2; c++) {
        const uint32_t w = apu_vword(s, v, (c == 1 && stereo) ? APU_V_FILTER1 : APU_V_FILTER0);
        ApuFilterState* f = &s->voice_host[v].filter[c];
        float cut = std::exp2((float)(int16_t)(w & 0xFFFF) / 4096.0f);
        cut = cut < 0.003906f ? 0.003906f : (cut > 1.0f ? 1.0f : cut);
        float d = (float)(w >> 16) * (1.0f / 32768.0f);
        d = d < 0.079407f ? 0.079407f : (d > 1.0f ? 1.0f : d);
        const float scale = std::sqrt(d * 0.5f + 0.01f);
        f->cutoff = cut;
        f->damping = d;
        f->input_scale = scale;
        for (int k = 0; k < (int)APU_FRAME_SAMPLES; k++) {
            const float x = src[2 * k + c];
            f->band = f->band - f->band * f->band * f->band * 0.001f;
            f->high = scale * x - f->low - d * f->band;
            f->band = cut * f->high + f->band;
            f->low = f->low + cut * f->band;
            src[2 * k + c] = f->low < -1.0f ? -1.0f : (f->low > 1.0f ? 1.0f : f->low);
        }
    }
}

void apu_mix_voice(MCPXAPUState* s, float* mix, uint32_t v)
{
    if (apu_vword(s, v, APU_V_STATE) & APU_STATE_PAUSED)
        return;
    float m = apu_envelope_step(s, v, APU_ENV_MOD);
    m = m < 0 ? 0 : (m > 1 ? 1 : m);
    const float step = apu_voice_step(s, v, m);
    const float rate = 1.0f / step;
    float amp = apu_envelope_step(s, v, APU_ENV_AMP);
    amp = amp < 0 ? 0 : (amp > 1 ? 1 : amp);

    float src[APU_FRAME_SAMPLES * 2];
    std::memset(src, 0, sizeof src);
    const uint32_t fmt = apu_vword(s, v, APU_V_FORMAT);
    const bool stereo = (fmt & APU_FMT_STEREO) != 0;
    if (fmt & APU_FMT_MULTIPASS) {
        float* bin = mix + (size_t)((fmt >> 16) & 31) * APU_FRAME_SAMPLES;
        for (int k = 0; k < (int)APU_FRAME_SAMPLES; k++)
            src[2 * k] = src[2 * k + 1] = bin[k];
        if (fmt & APU_FMT_CLEAR_MIX)
            std::memset(bin, 0, APU_FRAME_SAMPLES * sizeof(float));
    } else {
        int got = 0, empty = 0;
        while (apu_vword(s, v, APU_V_STATE) & APU_STATE_ACTIVE) {
            const int n = apu_voice_resample(s, v, src + 2 * got, (int)APU_FRAME_SAMPLES - got, rate);
            if (n < 0)
                break;
            if (n == 0 && ++empty > APU_EMPTY_CALLS)
                break;
            got += n;
            if (got >= (int)APU_FRAME_SAMPLES)
                break;
        }
    }
    if (!(apu_vword(s, v, APU_V_STATE) & APU_STATE_ACTIVE))
        return;

    uint32_t bins[8], vols[8];
    voice_bins(s, v, bins, vols);
    const int solo = apu_solo_voice();
    if (solo >= 0 && (uint32_t)solo != v)
        return;
    voice_filter(s, v, src, stereo);
    if (v < 64 && apu_switch_hrtf() && (apu_vword(s, v, APU_V_HRTF) & 0xFFFF) != 0xFFFF)
        apu_hrtf_filter(&s->voice_host[v].hrtf, src, src);

    ApuVoiceHostState* h = &s->voice_host[v];
    for (int i = 0; i < 8; i++) {
        const uint32_t shift = (v < 64 && i < 4) ? s->hrtf_headroom : s->submix_headroom[bins[i]];
        float a = vols[i] == 0xFFF ? 0.0f : std::pow(10.0f, (float)vols[i] / -1280.0f);
        a = a / (float)(1u << shift) * amp;
        const float p = h->gains_valid ? h->prev_gain[i] : a;
        h->prev_gain[i] = a;
        const int ch = stereo ? (i & 1) : 0;
        float* bin = mix + (size_t)bins[i] * APU_FRAME_SAMPLES;
        for (int k = 0; k < (int)APU_FRAME_SAMPLES; k++)
            bin[k] += (p + (float)(k + 1) * (a - p) / 32.0f) * src[2 * k + ch];
    }
    h->gains_valid = 1;
}

void apu_vp_frame(MCPXAPUState* s, float* mix)
{
    const bool fe_lock = apu_fe_lock_enabled() != 0;
    for (int list = 0; list < 3; list++) {
        const uint32_t top = APU_REG_LIST_2D_TOP + (uint32_t)list * 0xC;
        uint32_t cur = s->regs[top] & 0xFFFF;
        s->regs[top + 4] = cur;
        for (int n = 0; n < (int)APU_MAX_VOICES && cur != APU_NO_VOICE; n++) {
            const uint32_t v = cur;
            if (v >= APU_MAX_VOICES)
                break; // a link outside the voice array ends the list
            const uint32_t next = apu_vword(s, v, APU_V_LINK) & 0xFFFF;
            if (apu_vword(s, v, APU_V_STATE) & APU_STATE_ACTIVE) {
                apu_spin_take(s, v);
                if (fe_lock && s->voice_locked[v])
                    s->lock_skips++;
                else
                    apu_mix_voice(s, mix, v);
                apu_spin_release(s, v);
            } else if ((s->regs[APU_REG_FECTL] & APU_FECTL_MODE_MASK) != APU_FECTL_TRAPPED) {
                apu_fe_method(s, 0x8000, v);
            }
            cur = next;
            s->regs[top + 4] = cur;
        }
    }
    apu_diag_vp_frame(s);
    if (++s_vp_frames % APU_LOCK_SKIP_REPORT_FRAMES == 0 && s->lock_skips != s_lock_skips_reported) {
        LOG_INFO("voice-lock skips %u (+%u)", s->lock_skips, s->lock_skips - s_lock_skips_reported);
        s_lock_skips_reported = s->lock_skips;
    }
}
