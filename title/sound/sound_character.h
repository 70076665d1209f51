// Character sounds: every fighter's own bank, played by an index 0-63. The
// worker finds the bank and the pan, remaps the index while the game state's
// remap switch is on, and applies the character's rules: some indices start
// as decaying or timed voices, and index 43 cuts those long sounds again.
#pragma once

#include "title/sound/sound_common.h"

#define TITLE_SOUND_CHARACTER_FUNCTIONS(FN)     \
    FN(sound_character_play_index, REGISTER, 1) \
    FN(sound_character_play, CDECL, 2)          \
    FN(sound_fighter_voice_random, CDECL, 1)    \
    FN(sound_play_at_object_table2, CDECL, 3)   \
    FN(sound_play_at_fighters, CDECL, 2)        \
    FN(sound_play_stage, CDECL, 1)
TITLE_SOUND_CHARACTER_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_sound_character_functions;

enum : guest_addr {
    SOUND_CHARACTER_REMAP = 0x2F4D18, // u32 byte-table pointers by character id
    SOUND_PLAY_RULE_CASES = 0x9B800,  // 59 case bytes, characters 0-58
    SOUND_PLAY_RULE_TARGETS = 0x9B7A4,
    SOUND_CUT_RULE_CASES = 0x9B770, // 51 case bytes, characters 4-54
    SOUND_CUT_RULE_TARGETS = 0x9B734,
    SOUND_FIGHTER_RECORDS = 0x5FA2C0, // six records, 1472 bytes apart
};

enum : uint32_t {
    SOUND_FIGHTER_COUNT = 6,
    SOUND_FIGHTER_BYTES = 1472,
    SND_FIGHTER_HEALTH_WORD = 0x434, // u16
    SND_GS_REMAP = 0x45,             // u8
    REMAP_SILENT = 0xFE,
    REMAP_KEEP = 0xFF,
    SOUND_CUT_INDEX = 43,
};
