// Field readers of the ADPCM stream header (signature 0x8000, big-endian
// fields), the end-block reader (signature 0x8001), the search for the next
// header and the two prediction coefficients for a cut-off frequency.
#pragma once

#include "title/media/audio_records.h"
#include "title/media/entries/files_streams.h"

// All cdecl (data, length, outputs...) -> 0, -1 (too short, length test) or
// -2 (signature or flag); the caller removes the arguments.
//   header_read: header length u16*, encoding u8*, bits u8*, block size u8*,
//     channels u8*, rate u32*, samples u32*, samples per block u32*
//   cutoff_read: cutoff u16*
//   history_read: first u16[2]*, second u16[2]*
//   loop_read: loop word u32*, flag u16*, type u16*, start sample u32*,
//     start byte u32*, end sample u32*, end byte u32*
//   end_read: block size u16*
//   find_sync: offset u16*
//   coefficients (cutoff, rate, c1 s16*, c2 s16*), no result
#define TITLE_MEDIA_AUDIO_ADPCM_HEADER_FUNCTIONS(FN) \
    FN(audio_adpcm_coefficients, CDECL, 4)           \
    FN(audio_adpcm_find_sync, CDECL, 3)              \
    FN(audio_adpcm_header_read, CDECL, 10)           \
    FN(audio_adpcm_cutoff_read, CDECL, 3)            \
    FN(audio_adpcm_history_read, CDECL, 4)           \
    FN(audio_adpcm_loop_read, CDECL, 9)              \
    FN(audio_adpcm_end_read, CDECL, 3)
TITLE_MEDIA_AUDIO_ADPCM_HEADER_FUNCTIONS(GUEST_DECLARE)
// The search loop's head: index in eax, limit in ecx, data in edx.
#define TITLE_MEDIA_AUDIO_ADPCM_HEADER_ENTRIES(FN) FN(audio_adpcm_find_sync_loop, 0x204800, CDECL, 3)
TITLE_MEDIA_AUDIO_ADPCM_HEADER_ENTRIES(GUEST_DECLARE_AT)
#define TITLE_MEDIA_AUDIO_ADPCM_HEADER_ALL(FN) \
    TITLE_MEDIA_AUDIO_ADPCM_HEADER_FUNCTIONS(FN) TITLE_MEDIA_AUDIO_ADPCM_HEADER_ENTRIES(FN)
extern const GuestFunctionList title_media_audio_adpcm_header_functions;

// The title image's constants of the coefficient formula (doubles).
enum : guest_addr {
    AUDIO_COEF_K1 = 0x2D7AB8,
    AUDIO_COEF_K2 = 0x2D7BB8,
    AUDIO_COEF_K3 = 0x2CB8A8,
    AUDIO_COEF_K4 = 0x2D7BB0,
    AUDIO_COEF_K5 = 0x2D7BA8,
};

// The search as a host function: offset of the first 0x80 0x00 pair at an
// even offset below length - 1, or -1.
int32_t audio_adpcm_sync_offset(guest_addr data, int32_t length);
