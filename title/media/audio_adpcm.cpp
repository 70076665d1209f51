// The ADPCM frame decoders. One nibble v of a frame with scale S becomes
//   x = clamp(S * v + ((c1 * s1 + c2 * s2) >> 12))
// with s1 the channel's newest sample and s2 the one before; the history
// always holds clamped values. A frame with the end flag ends the call and
// leaves the history in memory as it was.
#include "title/media/audio_adpcm.h"

#include "runtime/core/guest_mem.h"

namespace {

struct AdpcmChannel {
    int32_t s1, s2;
};

struct AdpcmTables {
    int32_t low[16]; // the title's values for the low nibble
};

AdpcmTables adpcm_tables_load()
{
    AdpcmTables t;
    for (uint32_t i = 0; i < 16; i++)
        t.low[i] = (int32_t)guest_ld32(AUDIO_ADPCM_NIBBLE_TABLE + 4 * i);
    return t;
}

int32_t adpcm_clamp(int32_t x) { return x < -32768 ? -32768 : x > 32767 ? 32767 : x; }

// 32-bit products and sum with wrap-around, shifted arithmetically, as the
// console's integer unit gives them.
int32_t adpcm_sample(AdpcmChannel* ch, int32_t scale, int32_t v, int32_t c1, int32_t c2)
{
    const uint32_t sum = (uint32_t)(c1 * ch->s1) + (uint32_t)(c2 * ch->s2);
    const int32_t p = (int32_t)sum >> 12;
    const int32_t x = adpcm_clamp((int32_t)((uint32_t)scale * (uint32_t)v + (uint32_t)p));
    ch->s2 = ch->s1;
    ch->s1 = x;
    return x;
}

int32_t adpcm_high(uint8_t b) { return (int32_t)(int8_t)b >> 4; }

void history_load(guest_addr h, AdpcmChannel* ch)
{
    ch->s1 = (int16_t)guest_ld16(h);
    ch->s2 = (int16_t)guest_ld16(h + 2);
}

void history_store(guest_addr h, const AdpcmChannel& ch)
{
    guest_st16(h, (uint16_t)ch.s1);
    guest_st16(h + 2, (uint16_t)ch.s2);
}

int32_t frame_scale(uint16_t header) { return (int32_t)(header & AUDIO_ADPCM_SCALE_MASK) + 1; }

// The stereo pair loop shared by the plain and the mixed routine.
uint32_t adpcm_decode_stereo(bool mix)
{
    const guest_addr input = guest_arg32(0);
    const int32_t n = (int32_t)guest_arg32(1);
    const guest_addr out_l = guest_arg32(2);
    const guest_addr hist_l = guest_arg32(3);
    const guest_addr out_r = guest_arg32(4);
    const guest_addr hist_r = guest_arg32(5);
    const int32_t c1 = (int16_t)guest_arg32(6);
    const int32_t c2 = (int16_t)guest_arg32(7);

    AdpcmChannel left, right;
    history_load(hist_l, &left);
    history_load(hist_r, &right);
    const int32_t pairs = n / 2;
    if (pairs > 0) {
        const AdpcmTables t = adpcm_tables_load();
        guest_addr in = input, ol = out_l, orr = out_r;
        for (int32_t done = 0; done < pairs; done++) {
            const uint16_t hl = audio_be16(in);
            if (hl & AUDIO_ADPCM_END_FLAG)
                return (uint32_t)(2 * done);
            const uint16_t hr = audio_be16(in + AUDIO_ADPCM_FRAME_BYTES);
            if (hr & AUDIO_ADPCM_END_FLAG)
                return (uint32_t)(2 * done);
            const int32_t sl = frame_scale(hl), sr = frame_scale(hr);
            for (uint32_t k = 0; k < 16; k++) {
                const uint8_t bl = guest_ld8(in + 2 + k);
                const uint8_t br = guest_ld8(in + AUDIO_ADPCM_FRAME_BYTES + 2 + k);
                int32_t l[2], r[2];
                l[0] = adpcm_sample(&left, sl, adpcm_high(bl), c1, c2);
                r[0] = adpcm_sample(&right, sr, adpcm_high(br), c1, c2);
                l[1] = adpcm_sample(&left, sl, t.low[bl & 15], c1, c2);
                r[1] = adpcm_sample(&right, sr, t.low[br & 15], c1, c2);
                for (int j = 0; j < 2; j++) {
                    int32_t a = l[j], b = r[j];
                    if (mix) {
                        // Truncating division: (1 + -4) * 7 / 10 is -2.
                        a = b = adpcm_clamp((int32_t)((uint32_t)(l[j] + r[j]) * 7u) / 10);
                    }
                    guest_st16(ol, (uint16_t)a);
                    guest_st16(orr, (uint16_t)b);
                    ol += 2;
                    orr += 2;
                }
            }
            in += 2 * AUDIO_ADPCM_FRAME_BYTES;
        }
    }
    // An odd last frame is not decoded, but the count still reads as done.
    history_store(hist_l, left);
    history_store(hist_r, right);
    return (uint32_t)n;
}

} // namespace

GUEST_FUNCTION(audio_adpcm_decode_mono)
{
    const guest_addr input = guest_arg32(0);
    const int32_t n = (int32_t)guest_arg32(1);
    const guest_addr output = guest_arg32(2);
    const guest_addr history = guest_arg32(3);
    const int32_t c1 = (int16_t)guest_arg32(4);
    const int32_t c2 = (int16_t)guest_arg32(5);

    AdpcmChannel ch;
    history_load(history, &ch);
    if (n > 0) {
        const AdpcmTables t = adpcm_tables_load();
        guest_addr in = input, out = output;
        for (int32_t done = 0; done < n; done++) {
            const uint16_t header = audio_be16(in);
            if (header & AUDIO_ADPCM_END_FLAG) {
                guest_cpu()->eax = (uint32_t)done;
                return;
            }
            const int32_t s = frame_scale(header);
            for (uint32_t k = 0; k < 16; k++) {
                const uint8_t b = guest_ld8(in + 2 + k);
                guest_st16(out, (uint16_t)adpcm_sample(&ch, s, adpcm_high(b), c1, c2));
                guest_st16(out + 2, (uint16_t)adpcm_sample(&ch, s, t.low[b & 15], c1, c2));
                out += 4;
            }
            in += AUDIO_ADPCM_FRAME_BYTES;
        }
    }
    history_store(history, ch);
    guest_cpu()->eax = (uint32_t)n;
}

GUEST_FUNCTION(audio_adpcm_decode_stereo) { guest_cpu()->eax = adpcm_decode_stereo(false); }

GUEST_FUNCTION(audio_adpcm_decode_stereo_mix) { guest_cpu()->eax = adpcm_decode_stereo(true); }

// Read once per call: a change of the output setting takes effect next call.
GUEST_FUNCTION(audio_adpcm_decode_stereo_select)
{
    const bool mix = guest_ld32(AUDIO_MONO_OUTPUT_FLAG) != 0;
    guest_cpu()->eax = adpcm_decode_stereo(mix);
}

GUEST_MODULE_LIST(title_media_audio_adpcm_functions, "title/media/audio_adpcm", TITLE_MEDIA_AUDIO_ADPCM_FUNCTIONS);
