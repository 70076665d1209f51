// Sound banks in the manager's slots: a bank is either a music segment
// loaded from a file (kind 1) or a voice player built from a wave bank and a
// script (kind 2, or registered from memory the title has already read).
// Banks find their slot through the title's bank and group tables.
#pragma once

#include "title/sound/sound_common.h"

#define TITLE_SOUND_BANKS_FUNCTIONS(FN)         \
    FN(sound_bank_load_files, REGISTER, 1)      \
    FN(sound_slot_release_player, REGISTER, 0)  \
    FN(sound_segment_load_file, REGISTER, 1)    \
    FN(sound_slot_release_segment, REGISTER, 0) \
    FN(sound_bank_slot_resolve, REGISTER, 2)    \
    FN(sound_bank_slot_release, REGISTER, 0)    \
    FN(sound_bank_slot_load, REGISTER, 1)       \
    FN(sound_exec_type4_bank, REGISTER, 0)      \
    FN(sound_bank_register, CDECL, 5)
TITLE_SOUND_BANKS_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_sound_banks_functions;

enum : guest_addr {
    SOUND_BANK_JUMP_TABLE = 0x1F1C8C, // 5 case addresses by sub-type
};

// SoundBankEntry (12 bytes) and SoundBankGroup (4 bytes).
enum : uint32_t {
    BANK_ENTRY_PRIMARY = 0x00,
    BANK_ENTRY_WAVES = 0x04,
    BANK_ENTRY_GROUP = 0x08,
    BANK_ENTRY_KEY = 0x09,
    BANK_ENTRY_KIND = 0x0A,
    BANK_ENTRY_BYTES = 12,
    BANK_GROUP_FIRST = 0x00,
    GROUP_VALUE = 0x01,
    BANK_GROUP_COUNT = 0x02, // i16
    BANK_GROUP_BYTES = 4,
    // The tables lie back to back in the title image: three groups before
    // the bank table, and banks above 13 would name slots beyond the 16.
    SOUND_BANK_GROUP_COUNT = (SOUND_BANK_TABLE - SOUND_BANK_GROUPS) / BANK_GROUP_BYTES,
    SOUND_BANK_NUMBERS = SOUND_SLOT_COUNT - 2,
    BANK_KIND_SEGMENT = 1,
    BANK_KIND_PLAYER = 2,
    SLOT_STATE_LOADING = 16,
    SLOT_STATE_SEGMENT = 2,
    SLOT_STATE_PLAYER = 1,
};
