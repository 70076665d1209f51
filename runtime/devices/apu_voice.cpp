// Per-voice envelopes (amplitude and modulation), pitch and the linear
// resampler that turns source frames into 48 kHz output samples.
#include <cmath>
#include <cstdio>

#include "runtime/core/mlog.h"
#include "runtime/devices/apu.h"

MLOG_MODULE("[APU] ");

struct EnvFields {
    uint32_t off_a, off_b, off_release, release_shift;
    uint32_t level_off;
    uint32_t counter_shift;
    uint32_t state_mask;
};

static const EnvFields ENV_FIELDS[2] = {
    {APU_V_AMP_ENV_A, APU_V_AMP_ENV_B, APU_V_AMP_RELEASE, 0, APU_V_CUR_OFFSET, 0, 0xF0000000u},
    {APU_V_MOD_ENV_A, APU_V_MOD_ENV_B, APU_V_MOD_RELEASE, 0, APU_V_END_OFFSET, 16, 0x0F000000u},
};

float apu_envelope_step(MCPXAPUState* s, uint32_t v, int envelope)
{
    const EnvFields& f = ENV_FIELDS[envelope ? 1 : 0];
    const uint32_t word_a = apu_vword(s, v, f.off_a);
    const uint32_t word_b = apu_vword(s, v, f.off_b);
    uint32_t counter = apu_voice_field_get(s, v, APU_V_ENV_COUNTERS, 0xFFFFu << f.counter_shift);
    const uint32_t state = apu_voice_field_get(s, v, APU_V_STATE, f.state_mask);
    uint32_t level = apu_voice_field_get(s, v, f.level_off, 0xFF000000u);
    uint32_t new_state = state;
    float result = 0.0f;

    switch (state) {
    case 0:
        counter = 0;
        level = 255;
        result = 1.0f;
        break;
    case 1:
        level = 0;
        if (counter == 0)
            new_state = 2;
        else
            counter--;
        result = 0.0f;
        break;
    case 2: {
        const uint32_t t16 = (word_a & 0xFFF) * 16;
        const float u = (t16 == 0 || counter > t16) ? 255.0f : (float)counter * 255.0f / (float)t16;
        level = (uint32_t)u;
        if (counter == t16) {
            new_state = 3;
            counter = ((word_b >> 12) & 0xFFF) * 16;
        } else {
            counter++;
        }
        result = u / 255.0f;
        break;
    }
    case 3:
        level = 255;
        if (counter == 0) {
            new_state = 4;
            counter = (word_b & 0xFFF) * 16;
        } else {
            counter--;
        }
        result = 1.0f;
        break;
    case 4: {
        const uint32_t d = word_b & 0xFFF;
        const uint32_t sustain = word_b >> 24;
        double u = 0.0;
        if (d != 0)
            u = 255.0 * std::pow(0.999888, ((double)(16.0 * d) - counter) * 4096.0 / d);
        if (u <= sustain + 0.2 || u > 255.0) {
            new_state = 5;
        } else {
            counter--;
            level = (uint32_t)u;
        }
        result = (float)(u / 255.0);
        break;
    }
    case 5: {
        const uint32_t sustain = word_b >> 24;
        counter = 0;
        level = sustain;
        result = (float)sustain / 255.0f;
        break;
    }
    case 6: {
        const uint32_t r = apu_vword(s, v, f.off_release) & 0xFFF;
        const uint32_t c = r ? counter : 0;
        if (c == 0) {
            new_state = 7;
            result = 0.0f;
        } else {
            float x = 1.0f - (float)c / (16.0f * (float)r);
            x = x < 0 ? 0 : (x > 1 ? 1 : x);
            const float u = (float)level * std::pow(2.7182817f, -6.91f * x);
            counter--;
            result = u / 255.0f;
        }
        break;
    }
    case 7:
        if (envelope == APU_ENV_AMP)
            apu_voice_off(s, v);
        result = 0.0f;
        break;
    default:
        LOG_INFO("Unknown envelope state 0x%x", state);
        return 0.0f;
    }
    apu_voice_field_set(s, v, APU_V_ENV_COUNTERS, 0xFFFFu << f.counter_shift, counter & 0xFFFF);
    apu_voice_field_set(s, v, APU_V_STATE, f.state_mask, new_state);
    apu_voice_field_set(s, v, f.level_off, 0xFF000000u, level & 0xFF);
    return result;
}

float apu_voice_step(MCPXAPUState* s, uint32_t v, float mod_level)
{
    const float m = mod_level < 0 ? 0 : (mod_level > 1 ? 1 : mod_level);
    const int16_t pitch = (int16_t)(apu_vword(s, v, APU_V_LINK) >> 16);
    const int8_t depth = (int8_t)(apu_vword(s, v, APU_V_AMP_ENV_A) >> 24);
    const float p = (float)pitch + (float)depth * 32.0f * m;
    return std::exp2(p / 4096.0f);
}

enum {
    APU_RESAMPLE_MAX_FETCH = 130
};

int apu_voice_resample(MCPXAPUState* s, uint32_t v, float* out, int count, float rate)
{
    ApuVoiceHostState* h = &s->voice_host[v];
    const float step = rate > 0 ? 1.0f / rate : 1.0f;
    if (!h->primed) {
        float two[4];
        const int n = apu_voice_fetch(s, v, two, 2);
        if (n < 2)
            return n < 0 ? n : 0;
        h->prev[0] = two[0];
        h->prev[1] = two[1];
        h->next[0] = two[2];
        h->next[1] = two[3];
        h->fraction = 0;
        h->primed = 1;
    }
    int needed = (int)std::floor((float)(count - 1) * step + h->fraction);
    while (needed > APU_RESAMPLE_MAX_FETCH) {
        if (count > 1) {
            count /= 2;
            needed = (int)std::floor((float)(count - 1) * step + h->fraction);
        } else {
            needed = APU_RESAMPLE_MAX_FETCH;
            break;
        }
    }
    float fetched[APU_RESAMPLE_MAX_FETCH * 2];
    int got = 0;
    if (needed > 0) {
        const int r = apu_voice_fetch(s, v, fetched, needed);
        got = r > 0 ? r : 0;
    }
    int used = 0;
    int produced = 0;
    for (int j = 0; j < count; j++) {
        bool starved = false;
        while (h->fraction >= 1.0f) {
            if (used >= got) {
                starved = true;
                break;
            }
            h->prev[0] = h->next[0];
            h->prev[1] = h->next[1];
            h->next[0] = fetched[2 * used];
            h->next[1] = fetched[2 * used + 1];
            used++;
            h->fraction -= 1.0f;
        }
        if (starved)
            break;
        out[2 * j] = h->prev[0] + (h->next[0] - h->prev[0]) * h->fraction;
        out[2 * j + 1] = h->prev[1] + (h->next[1] - h->prev[1]) * h->fraction;
        h->fraction += step;
        produced++;
    }
    if (produced > 0)
        return produced;
    if (got > 0)
        return 0;
    return (apu_vword(s, v, APU_V_STATE) & APU_STATE_ACTIVE) ? 0 : -1;
}
