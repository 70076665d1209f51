// The PCM conversion steps. A step in state 1 (due) with the decode request
// idle asks the fill callback where and how much to write, converts from the
// start of the input, and moves to 2; a step in state 2 calls the done
// callback with the bytes consumed and the samples produced, and moves to 3.
#include "title/media/audio_pcm_steps.h"

#include "runtime/core/guest_mem.h"

namespace {

uint32_t bytes_per_sample(AudioPcmFormat f) { return f == AUDIO_PCM8S || f == AUDIO_ULAW || f == AUDIO_PCM8U ? 1 : 2; }

// Sample k (0 left, 1 right) of the frame at src.
int16_t convert(AudioPcmFormat f, guest_addr src, uint32_t k, bool stereo)
{
    switch (f) {
    case AUDIO_PCM16BE:
        return (int16_t)audio_be16(src + 2 * k);
    case AUDIO_PCM8S:
        return (int16_t)(guest_ld8(src + k) << 8);
    case AUDIO_ULAW:
        return (int16_t)guest_ld16(AUDIO_ULAW_TABLE + 2 * guest_ld8(src + k));
    case AUDIO_PCM8U:
        return (int16_t)(((guest_ld8(src + k) + 0x80) & 0xFF) << 8);
    case AUDIO_PCM16LE_BYTES:
        // The title reads a stereo frame b0 b1 b2 b3 as left b0 b2, right b1 b3.
        return stereo ? (int16_t)(guest_ld8(src + k) | guest_ld8(src + 2 + k) << 8)
                      : (int16_t)(guest_ld8(src) | guest_ld8(src + 1) << 8);
    case AUDIO_PCM16LE:
        return (int16_t)guest_ld16(src + 2 * k);
    default:
        return 0;
    }
}

void convert_run(guest_addr s, AudioPcmFormat f)
{
    const int32_t position = (int32_t)guest_ld32(s + AS_FILL_POSITION);
    int32_t count = (int32_t)guest_ld32(s + AS_WORK_RING_LENGTH) - position;
    const int32_t room = (int32_t)guest_ld32(s + AS_FILL_ROOM);
    const int32_t input = (int32_t)guest_ld32(s + AS_INPUT_FRAMES);
    if (room < count)
        count = room;
    if (input < count)
        count = input;
    const bool stereo = guest_ld8(s + AS_CHANNELS) == 2;
    const uint32_t channels = (uint32_t)(int32_t)(int8_t)guest_ld8(s + AS_CHANNELS);
    const uint32_t bps = bytes_per_sample(f);
    const guest_addr src = guest_ld32(s + AS_INPUT);
    const guest_addr out = guest_ld32(s + AS_WORK_BUFFER);
    const uint32_t right = guest_ld32(s + AS_WORK_RIGHT_OFFSET);
    const uint32_t frame_bytes = (stereo ? 2 : 1) * bps;
    for (int32_t i = 0; i < count; i++) {
        const guest_addr frame = src + (uint32_t)i * frame_bytes;
        const uint32_t at = (uint32_t)(position + i);
        guest_st16(out + 2 * at, (uint16_t)convert(f, frame, 0, stereo));
        if (stereo)
            guest_st16(out + 2 * (right + at), (uint16_t)convert(f, frame, 1, true));
    }
    guest_st32(s + AS_PRODUCED, (uint32_t)count);
    guest_st32(s + AS_CONSUMED, (uint32_t)count * channels * bps);
}

} // namespace

void audio_pcm_step(guest_addr s, AudioPcmFormat f)
{
    if (f == AUDIO_PCM_NONE)
        return;
    if (guest_ld32(s + AS_STATE) == AUDIO_STEP_DUE) {
        if (guest_ld32(guest_ld32(s + AS_REQUEST) + ADR_STATE) != AUDIO_REQ_IDLE)
            return;
        guest_call_indirect(
            guest_ld32(s + AS_FILL_ROUTINE), GUEST_CONV_CDECL,
            {guest_ld32(s + AS_FILL_CONTEXT), s + AS_FILL_POSITION, s + AS_FILL_ROOM, s + AS_FILL_WANTED});
        convert_run(s, f);
        guest_st32(s + AS_STATE, AUDIO_STEP_DECODED);
    }
    if (guest_ld32(s + AS_STATE) == AUDIO_STEP_DECODED) {
        guest_call_indirect(
            guest_ld32(s + AS_DONE_ROUTINE), GUEST_CONV_CDECL,
            {guest_ld32(s + AS_DONE_CONTEXT), guest_ld32(s + AS_CONSUMED), guest_ld32(s + AS_PRODUCED)});
        guest_st32(s + AS_STATE, AUDIO_STEP_READY);
    }
}

AudioPcmFormat audio_au_format(uint16_t code)
{
    return code == 1 ? AUDIO_PCM8S : code == 2 ? AUDIO_ULAW : AUDIO_PCM16BE;
}

AudioPcmFormat audio_aiff_format(uint16_t code) { return code == 1 ? AUDIO_PCM8S : AUDIO_PCM16BE; }

AudioPcmFormat audio_wave_format(uint16_t code)
{
    switch (code) {
    case 0:
        return AUDIO_PCM16LE;
    case 1:
        return AUDIO_PCM8U;
    case 2:
        return AUDIO_PCM16LE_BYTES;
    default:
        return AUDIO_PCM_NONE;
    }
}

GUEST_FUNCTION(audio_pcm16be_step) { audio_pcm_step(guest_arg32(0), AUDIO_PCM16BE); }
GUEST_FUNCTION(audio_pcm8s_step) { audio_pcm_step(guest_arg32(0), AUDIO_PCM8S); }
GUEST_FUNCTION(audio_ulaw_step) { audio_pcm_step(guest_arg32(0), AUDIO_ULAW); }
GUEST_FUNCTION(audio_pcm8u_step) { audio_pcm_step(guest_arg32(0), AUDIO_PCM8U); }
GUEST_FUNCTION(audio_pcm16le_bytes_step) { audio_pcm_step(guest_arg32(0), AUDIO_PCM16LE_BYTES); }
GUEST_FUNCTION(audio_pcm16le_step) { audio_pcm_step(guest_arg32(0), AUDIO_PCM16LE); }

GUEST_FUNCTION(audio_au_step)
{
    const guest_addr s = guest_arg32(0);
    audio_pcm_step(s, audio_au_format(guest_ld16(s + AS_CODE)));
}

GUEST_FUNCTION(audio_aiff_step)
{
    const guest_addr s = guest_arg32(0);
    audio_pcm_step(s, audio_aiff_format(guest_ld16(s + AS_CODE)));
}

GUEST_FUNCTION(audio_wave_step)
{
    const guest_addr s = guest_arg32(0);
    audio_pcm_step(s, audio_wave_format(guest_ld16(s + AS_CODE)));
}

GUEST_MODULE_LIST(title_media_audio_pcm_steps_functions, "title/media/audio_pcm_steps",
                  TITLE_MEDIA_AUDIO_PCM_STEPS_FUNCTIONS);
