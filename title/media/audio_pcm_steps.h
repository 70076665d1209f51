// Decode steps of the PCM sound files: each converts the next run of raw
// samples (from the stream's input, as many as the fill callback allows)
// into the stream's signed 16-bit ring, left and right apart, then reports
// through the done callback. The per-format dispatchers pick a step by the
// record's sample code.
#pragma once

#include "title/media/audio_records.h"
#include "title/media/entries/files_streams.h"

// All cdecl (stream); the caller removes the argument.
#define TITLE_MEDIA_AUDIO_PCM_STEPS_FUNCTIONS(FN) \
    FN(audio_pcm16be_step, CDECL, 1)              \
    FN(audio_pcm8s_step, CDECL, 1)                \
    FN(audio_ulaw_step, CDECL, 1)                 \
    FN(audio_au_step, CDECL, 1)                   \
    FN(audio_aiff_step, CDECL, 1)                 \
    FN(audio_pcm8u_step, CDECL, 1)                \
    FN(audio_pcm16le_bytes_step, CDECL, 1)        \
    FN(audio_wave_step, CDECL, 1)                 \
    FN(audio_pcm16le_step, CDECL, 1)
TITLE_MEDIA_AUDIO_PCM_STEPS_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_media_audio_pcm_steps_functions;

enum AudioPcmFormat {
    AUDIO_PCM16BE,
    AUDIO_PCM8S,
    AUDIO_ULAW,
    AUDIO_PCM8U,
    AUDIO_PCM16LE_BYTES,
    AUDIO_PCM16LE,
    AUDIO_PCM_NONE,
};

// One step of stream s in the given source format (the decode step of the
// stream layer picks it by the format kind and the sample code).
void audio_pcm_step(guest_addr s, AudioPcmFormat format);
// The dispatchers' tables.
AudioPcmFormat audio_au_format(uint16_t code);
AudioPcmFormat audio_aiff_format(uint16_t code);
AudioPcmFormat audio_wave_format(uint16_t code);
