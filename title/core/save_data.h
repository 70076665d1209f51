// The save data: everything the title keeps from one run to the next,
// gathered from its live variables into one packed 1876-byte image, guarded
// by two 16-bit checksums, and written as a 3772-byte body (a 12-byte
// header, the checksums, two copies of the image) that the console library
// signs with 20 bytes. Reading checks all of it and distributes the image
// back, then applies the sound levels.
#pragma once

#include "runtime/core/dispatch.h"

inline constexpr guest_addr SAVE_IMAGE = 0x33B898;           // the packed image
inline constexpr guest_addr SAVE_HEADER = 0x2D57F0;          // 12 bytes of title data
inline constexpr guest_addr SAVE_LOADED_FLAG = 0x5F91DB;     // u8, 1 once save data was loaded
inline constexpr guest_addr SAVE_DEFAULTS_TARGET = 0x5F91F0; // 15 bytes restored by kind 4
inline constexpr guest_addr SAVE_DEFAULTS_SOURCE = 0x34304E; // 14 bytes of title data
inline constexpr guest_addr SAVE_DEFAULTS_LAST = 0x34306C;   // the 15th byte
inline constexpr guest_addr SAVE_MUSIC_LEVEL = 0x5F9210;     // u8
inline constexpr guest_addr SAVE_EFFECTS_LEVEL = 0x602228;   // s8
inline constexpr guest_addr SAVE_PAUSE_OPTION = 0x5F8E82;    // u8
inline constexpr guest_addr RANKING_TABLE_ONE = 0x6749A0;
inline constexpr guest_addr RANKING_TABLE_TWO = 0x675400;
inline constexpr guest_addr RANKING_TABLE_THREE = 0x5F8F80;

enum : uint32_t {
    SAVE_IMAGE_BYTES = 1876,
    SAVE_HEADER_BYTES = 12,
    SAVE_BODY_BYTES = 3772,
    SAVE_BODY_CHECKSUM_A = 12, // u32
    SAVE_BODY_CHECKSUM_B = 16, // u32
    SAVE_BODY_COPY_1 = 20,
    SAVE_BODY_COPY_2 = 1896,
    SAVE_SIGNATURE_BYTES = 20,
    SAVE_CHECKSUMMED_BYTES = 0x750, // the checksums cover the image up to themselves
    SAVE_IMAGE_CHECKSUM_B = 0x750,  // u16
    SAVE_IMAGE_CHECKSUM_A = 0x752,  // u16
    SAVE_IMAGE_ID_BYTES = 10,
    SAVE_IMAGE_MUSIC_LEVEL = 0x714,
    SAVE_RANKING_RECORDS = 20,
    RANKING_RECORD_BYTES = 24,
    SAVE_KIND_IMAGE = 1,
    SAVE_KIND_DEFAULTS = 4,
};

// The reader and writer (status in eax: 0 or -1), and the distribution's
// second entry, at its ranking-table loop (nothing else is live there).
#define TITLE_SAVE_DATA_FUNCTIONS(FN)                 \
    FN(save_image_apply_rankings, 0x1E0030, CDECL, 0) \
    FN(save_image_read, 0x1E04D0, CDECL, 0)           \
    FN(save_image_write, 0x1E0CC0, CDECL, 0)
TITLE_SAVE_DATA_FUNCTIONS(GUEST_DECLARE_AT)
extern const GuestFunctionList title_core_save_data_functions;

// Routines without a guest entry of their own (the kind comes in al).
void save_data_collect(uint8_t kind);
void save_data_apply(uint8_t kind);
uint32_t save_checksum_bytes(); // A: the image's bytes summed
uint32_t save_checksum_words(); // B: its 16-bit words summed
