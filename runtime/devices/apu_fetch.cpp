// Voice sample fetch: PCM and IMA ADPCM source frames from one buffer
// (through the SGE page table) or from stream segments.
#include <cstdio>
#include <cstring>

#include "runtime/core/mlog.h"
#include "runtime/devices/apu.h"
#include "runtime/devices/apu_diag.h"

MLOG_MODULE("[APU] ");

static const int16_t ADPCM_STEPS[89] = {
    7,    8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,   34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,  143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,  598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272, 2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767,
};
static const int8_t ADPCM_INDEX[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

enum {
    APU_ADPCM_MAX_WIDTH = 32,
    APU_ADPCM_BLOCK_FRAMES = 64
};

int adpcm_decode_block(int16_t* out, const uint8_t* in, int in_size, int channels)
{
    if (channels < 1 || channels > 2 || in_size < 4 * channels)
        return 0;
    int pred[2] = {0, 0};
    int index[2] = {0, 0};
    for (int c = 0; c < channels; c++) {
        pred[c] = (int16_t)(in[4 * c] | (in[4 * c + 1] << 8));
        index[c] = in[4 * c + 2];
        if (index[c] > 88)
            index[c] = 88;
        out[c] = (int16_t)pred[c];
    }
    const int groups = (in_size - 4 * channels) / (4 * channels);
    const uint8_t* p = in + 4 * channels;
    for (int g = 0; g < groups; g++) {
        for (int c = 0; c < channels; c++) {
            for (int n = 0; n < 8; n++) {
                const int code = (p[n >> 1] >> ((n & 1) * 4)) & 15;
                const int step = ADPCM_STEPS[index[c]];
                int diff = step >> 3;
                if (code & 1)
                    diff += step >> 2;
                if (code & 2)
                    diff += step >> 1;
                if (code & 4)
                    diff += step;
                if (code & 8)
                    diff = -diff;
                int v = pred[c] + diff;
                v = v < -32768 ? -32768 : (v > 32767 ? 32767 : v);
                pred[c] = v;
                int ix = index[c] + ADPCM_INDEX[code & 7];
                index[c] = ix < 0 ? 0 : (ix > 88 ? 88 : ix);
                const int s = 1 + g * 8 + n;
                out[s * channels + c] = (int16_t)v;
            }
            p += 4;
        }
    }
    return 8 * groups + 1;
}

// Byte address in a voice's buffer to its physical address through the SGE table.
static uint32_t sge_phys(MCPXAPUState* s, uint32_t a)
{
    const uint32_t page = apu_phys_ld32(s->regs[APU_REG_SGE_TABLE] + (a >> 12) * 8);
    return page + (a & 0xFFF);
}

static float pcm_sample(const uint8_t* p, uint32_t sample_size)
{
    switch (sample_size) {
    case 0:
        return (float)((int)p[0] - 128) * (1.0f / 128.0f);
    case 1: {
        int16_t v;
        std::memcpy(&v, p, 2);
        return (float)v * (1.0f / 32768.0f);
    }
    case 2: {
        uint32_t w;
        std::memcpy(&w, p, 4);
        return (float)(int32_t)(w << 8) * (1.0f / 2147483648.0f);
    }
    default: {
        int32_t v;
        std::memcpy(&v, p, 4);
        return (float)v * (1.0f / 2147483648.0f);
    }
    }
}

static bool s_adpcm_width_reported;

int apu_voice_fetch(MCPXAPUState* s, uint32_t voice, float* out, int count)
{
    const uint32_t fmt = apu_vword(s, voice, APU_V_FORMAT);
    uint32_t state = apu_vword(s, voice, APU_V_STATE);
    uint32_t offset = apu_vword(s, voice, APU_V_CUR_OFFSET) & 0xFFFFFF;
    const uint32_t first_offset = offset;
    // Signed, so that an empty stream segment (length 0) ends at once.
    int64_t end = apu_vword(s, voice, APU_V_END_OFFSET) & 0xFFFFFF;
    const uint32_t loop = apu_vword(s, voice, APU_V_LOOP_OFFSET) & 0xFFFFFF;
    const uint32_t base = apu_vword(s, voice, APU_V_BUFFER_BASE) & 0xFFFFFF;
    state &= ~APU_STATE_FETCHED;
    apu_vword_set(s, voice, APU_V_STATE, state);
    if (state & APU_STATE_PAUSED)
        return -1;

    const bool stream = (fmt & APU_FMT_STREAM) != 0;
    const bool persist = (fmt & APU_FMT_PERSIST) != 0;
    ApuStreamState* st = &s->streams[voice];
    uint32_t container = (fmt >> 30) & 3;
    uint32_t data = 0;
    if (stream) {
        if (!persist && (state >> 28) < 6) {
            apu_voice_off(s, voice);
            return -1;
        }
        const uint32_t list = st->current_list & 1;
        if (st->count[list] == 0) {
            apu_voice_field_set(s, voice, APU_V_CUR_OFFSET, 0xFFFFFF, 0);
            st->current_segment = 0;
            if (!persist) {
                st->current_list = 0;
                apu_voice_off(s, voice);
            } else {
                apu_voice_notify(s, voice, st->current_list, 1);
            }
            return -1;
        }
        const uint32_t desc = s->regs[APU_REG_SEGMENT_TABLE] + (st->base[list] + st->current_segment) * 8;
        data = apu_phys_ld32(desc);
        const uint32_t w1 = apu_phys_ld32(desc + 4);
        end = (int64_t)(w1 & 0xFFFF) - 1;
        if (((w1 >> 16) & 3) == 2)
            container = 2;
        else
            container = (fmt >> 30) & 3;
    }

    const uint32_t channels = (fmt & APU_FMT_STEREO) ? 2 : 1;
    const uint32_t width = ((fmt >> 16) & 31) + 1;
    const uint32_t sample_size = (fmt >> 28) & 3;
    const bool adpcm = container == 2;
    if (adpcm && width > APU_ADPCM_MAX_WIDTH) {
        if (!s_adpcm_width_reported) {
            s_adpcm_width_reported = true;
            LOG_INFO("voice %u: ADPCM samples per block %u is above %d; voice skipped", voice, width,
                     (int)APU_ADPCM_MAX_WIDTH);
        }
        return -1;
    }
    const uint32_t cbytes = container == 0 ? 1 : (container == 1 ? 2 : 4);
    const uint32_t frame_bytes = cbytes * width;
    const uint32_t block_bytes = 36 * width;
    // Bytes one PCM frame read touches: the right channel one container on,
    // and pcm_sample reads 1, 2 or 4 bytes by sample size.
    const uint32_t pcm_read_bytes = (channels == 2 ? cbytes : 0) + (sample_size == 0 ? 1 : sample_size == 1 ? 2 : 4);

    static thread_local int16_t decoded[(APU_ADPCM_BLOCK_FRAMES + 1) * 2 * 1];
    static thread_local uint8_t block_buf[36 * APU_ADPCM_MAX_WIDTH];
    int64_t decoded_block = -1;
    int produced = 0;
    for (int i = 0; i < count && (int64_t)offset <= end; i++) {
        float l = 0, r = 0;
        if (adpcm) {
            const uint32_t block = offset >> 6;
            if ((int64_t)block != decoded_block) {
                const uint32_t bstart = block * block_bytes;
                if (stream) {
                    // A block the title placed outside memory plays as silence.
                    const uint8_t* p = apu_phys_range(data + bstart, block_bytes, "ADPCM block");
                    if (p)
                        std::memcpy(block_buf, p, block_bytes);
                    else
                        std::memset(block_buf, 0, block_bytes);
                } else {
                    for (uint32_t k = 0; k < block_bytes; k += 4) {
                        const uint32_t w = apu_phys_ld32(sge_phys(s, base + bstart + k));
                        std::memcpy(block_buf + k, &w, 4);
                    }
                }
                std::memset(decoded, 0, sizeof decoded);
                // Only the first 64 frames of a block are played; the rest of
                // a wider block's samples are decoded into a scratch area.
                static thread_local int16_t wide[(8 * 32 * 8 + 1) * 2];
                const int n = adpcm_decode_block(wide, block_buf, (int)block_bytes, (int)channels);
                const int keep = n < APU_ADPCM_BLOCK_FRAMES + 1 ? n : APU_ADPCM_BLOCK_FRAMES + 1;
                std::memcpy(decoded, wide, (size_t)keep * channels * sizeof(int16_t));
                decoded_block = block;
            }
            const uint32_t at = (offset & 63) * channels;
            l = (float)decoded[at] * (1.0f / 32768.0f);
            r = channels == 2 ? (float)decoded[at + 1] * (1.0f / 32768.0f) : l;
        } else {
            uint32_t phys;
            if (stream)
                phys = data + offset * frame_bytes;
            else
                phys = sge_phys(s, base + offset * frame_bytes);
            const uint8_t* p = apu_phys_range(phys, pcm_read_bytes, "PCM frame");
            if (p) {
                l = pcm_sample(p, sample_size);
                r = channels == 2 ? pcm_sample(p + cbytes, sample_size) : l;
            }
        }
        out[2 * i] = l;
        out[2 * i + 1] = r;
        offset++;
        produced++;
    }

    if ((int64_t)offset > end) {
        if (stream) {
            st->current_segment++;
            offset = 0;
            if (st->current_segment >= st->count[st->current_list & 1]) {
                apu_voice_notify(s, voice, st->current_list, 1);
                st->current_list ^= 1;
                st->current_segment = 0;
            }
        } else if (fmt & APU_FMT_LOOP) {
            offset = loop;
        } else {
            apu_voice_off(s, voice);
            offset = (uint32_t)end;
        }
    }
    apu_voice_field_set(s, voice, APU_V_CUR_OFFSET, 0xFFFFFF, offset);
    apu_diag_fetch(s, voice, out, produced, first_offset);
    return produced;
}
