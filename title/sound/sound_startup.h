// Sound bank records, the bank loaders, the one-time sound start-up and the
// per-frame sound update. Every bank is two files of pack 1 (script data,
// and its wave image 63 file numbers further on) read back to back into the
// title's 1 MiB sound work buffer and registered with the manager.
#pragma once

#include "title/sound/sound_common.h"

#define TITLE_SOUND_STARTUP_FUNCTIONS(FN)   \
    FN(sound_banks_load_fighters, CDECL, 0) \
    FN(sound_banks_load_screen_b, CDECL, 0) \
    FN(sound_banks_load_screen, CDECL, 0)   \
    FN(sound_banks_load_menu, CDECL, 0)     \
    FN(sound_frame_update, CDECL, 0)        \
    FN(sound_levels_reset, CDECL, 0)        \
    FN(sound_system_init, CDECL, 0)
TITLE_SOUND_STARTUP_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_sound_startup_functions;

enum : guest_addr {
    SOUND_WORK_BUFFER = 0x6023B4,     // u32 address of the 1 MiB buffer
    SOUND_CHARACTER_FILES = 0x2D1620, // u32 by character number: first file + 1
    SOUND_FIGHTER_BANKS = 0x2D1578,   // u32 registered bank number by bank number
};

enum : uint32_t {
    SOUND_WORK_BUFFER_BYTES = 1u << 20,
    SOUND_SECTOR_BYTES = 2048,
    SOUND_PACK = 1,
    SOUND_WAVE_FILE_DISTANCE = 63,
    SOUND_FILE_COMMON = 0x3B,
    SOUND_FILE_SYSTEM = 0x3C,
    SOUND_FILE_MENU = 0x3D,
    SOUND_FILE_SCREEN = 0x3E,
    SND_FIGHTER_CHARACTER_NUMBER = 0x548, // u8
    SOUND_RESET_LEVEL = 90,
    SOUND_RESET_CHANNEL_LEVEL = 24,
    SOUND_START_EFFECTS_LEVEL = 245,
};
