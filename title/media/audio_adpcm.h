// The title's 4-bit ADPCM frame decoders: 18-byte frames (a big-endian
// header word with the end flag and the scale, then 32 nibbles) into signed
// 16-bit samples, predicted from the two previous samples of the channel.
// The decoders keep no state: the caller passes each channel's history and
// the two coefficients, and the history is written back only when the whole
// requested count was decoded.
#pragma once

#include "title/media/audio_records.h"
#include "title/media/entries/files_streams.h"

// All cdecl; the caller removes the arguments.
//   decode_mono (input, frames, output, history, c1, c2)
//   decode_stereo / _mix / _select (input, frames of both channels, left out,
//     left history, right out, right history, c1, c2)
#define TITLE_MEDIA_AUDIO_ADPCM_FUNCTIONS(FN)   \
    FN(audio_adpcm_decode_mono, CDECL, 6)       \
    FN(audio_adpcm_decode_stereo, CDECL, 8)     \
    FN(audio_adpcm_decode_stereo_mix, CDECL, 8) \
    FN(audio_adpcm_decode_stereo_select, CDECL, 8)
TITLE_MEDIA_AUDIO_ADPCM_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_media_audio_adpcm_functions;
