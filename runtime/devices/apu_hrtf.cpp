// HRTF filter of the 3D voices: two 31-tap filters with an interaural delay;
// coefficients and delay glide towards their targets sample by sample.
#include <cmath>

#include "runtime/devices/apu.h"

static constexpr float APU_HRTF_MAX_DELAY = 42.0f;

void apu_hrtf_set_target(ApuHrtfState* h, const HrtfEntry* entry, float delay)
{
    float d = delay;
    d = d < -APU_HRTF_MAX_DELAY ? -APU_HRTF_MAX_DELAY : (d > APU_HRTF_MAX_DELAY ? APU_HRTF_MAX_DELAY : d);
    h->target_delay = d;
    for (int e = 0; e < 2; e++) {
        const float* taps = e == 0 ? entry->left : entry->right;
        float* target = h->ear[e].target;
        float sum = 0;
        for (int k = 0; k < APU_HRTF_TAPS; k++) {
            target[k] = taps[k];
            sum += std::fabs(taps[k]);
        }
        // Normalised to an absolute sum of 1; a silent entry stays silent.
        if (sum != 0.0f && sum != 1.0f)
            for (int k = 0; k < APU_HRTF_TAPS; k++)
                target[k] /= sum;
    }
}

void apu_hrtf_filter(ApuHrtfState* h, const float* in, float* out)
{
    for (int n = 0; n < (int)APU_FRAME_SAMPLES; n++) {
        for (int e = 0; e < 2; e++) {
            ApuHrtfEar* ear = &h->ear[e];
            for (int k = 0; k < APU_HRTF_TAPS; k++)
                ear->current[k] += (ear->target[k] - ear->current[k]) * 0.01f;
        }
        h->current_delay += (h->target_delay - h->current_delay) * 0.01f;

        const int w = h->write_pos;
        float result[2];
        for (int e = 0; e < 2; e++) {
            ApuHrtfEar* ear = &h->ear[e];
            ear->line[w] = in[2 * n + e];
            float d = e == 0 ? h->current_delay : -h->current_delay;
            if (d < 0)
                d = 0;
            const int di = (int)d;
            const float f = d - (float)di;
            float sum = 0;
            for (int k = 0; k < APU_HRTF_TAPS; k++) {
                const int j = (((w - di - k) % (int)APU_HRTF_LINE) + (int)APU_HRTF_LINE) % (int)APU_HRTF_LINE;
                float x = ear->line[j];
                if (f > 0) {
                    const int j1 = (j + (int)APU_HRTF_LINE - 1) % (int)APU_HRTF_LINE;
                    x = (1 - f) * ear->line[j] + f * ear->line[j1];
                }
                sum += ear->current[k] * x;
            }
            result[e] = sum;
        }
        // Both ears read this sample's input before either output is stored:
        // the caller filters in place.
        out[2 * n] = result[0];
        out[2 * n + 1] = result[1];
        h->write_pos = (w + 1) % (int)APU_HRTF_LINE;
    }
}
