// The PCM sound files the stream layer plays besides its own ADPCM streams:
// AU, AIFF, WAVE and the fixed-header clip format. A probe recognises a file
// by its first bytes; an open parses the header into the AudioStream record
// (rate, channels, bits, frames, the format kind and the sample code by
// which the decode step picks its conversion) and answers the header length.
#pragma once

#include "title/media/audio_records.h"
#include "title/media/entries/files_streams.h"

// All cdecl; the caller removes the arguments.
//   probes (buffer) -> 1 or 0
//   opens (stream, buffer, byte count) -> header length or 0
//   readers and the WAVE and clip parsers (buffer, byte count, header length
//     u16*, encoding u8*, bits u8*, block size u8*, channels u8*, rate u32*,
//     frames u32*, samples per block u32*[, sample code]) -> 0 or -1; the
//     AIFF reader has no code output, the AU reader's is u32, the others' u16
//   audio_au_header_parse (buffer, count, rate*, channels*, bits*, frames*,
//     code*) -> first sample address or 0
//   audio_aiff_header_parse: buffer in eax; (rate*, channels*, bits*,
//     frames*) -> first sample address or 0
#define TITLE_MEDIA_AUDIO_PCM_FORMATS_FUNCTIONS(FN) \
    FN(audio_au_header_parse, CDECL, 7)             \
    FN(audio_au_probe, CDECL, 1)                    \
    FN(audio_au_header_read, CDECL, 11)             \
    FN(audio_au_open, CDECL, 3)                     \
    FN(audio_aiff_header_parse, CDECL, 4)           \
    FN(audio_aiff_probe, CDECL, 1)                  \
    FN(audio_aiff_header_read, CDECL, 10)           \
    FN(audio_aiff_open, CDECL, 3)                   \
    FN(audio_wave_header_parse, CDECL, 11)          \
    FN(audio_wave_open, CDECL, 3)                   \
    FN(audio_wave_probe, CDECL, 1)                  \
    FN(audio_clip_header_parse, CDECL, 11)          \
    FN(audio_clip_open, CDECL, 3)                   \
    FN(audio_clip_probe, CDECL, 1)
TITLE_MEDIA_AUDIO_PCM_FORMATS_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_media_audio_pcm_formats_functions;

// The probes as host functions, for the open by header.
bool audio_clip_matches(guest_addr buffer);
bool audio_wave_matches(guest_addr buffer);
bool audio_aiff_matches(guest_addr buffer);
bool audio_au_matches(guest_addr buffer);
