// Sound requests by number: the routines the rest of the title calls to make
// a sound of a bank heard from where an object stands on the screen. The
// layer picks the pan from the screen position, the bank (6 common effects,
// 7 system, 5 menus) and the per-number cases (numbers never played, numbers
// that stop all voices, bank-6 numbers that become timed voices).
#pragma once

#include "title/sound/sound_common.h"

#define TITLE_SOUND_REQUESTS_FUNCTIONS(FN)      \
    FN(sound_id_map, REGISTER, 0)               \
    FN(sound_id_map_apply, REGISTER, 0)         \
    FN(sound_command_send, CDECL, 4)            \
    FN(sound_play_group, CDECL, 4)              \
    FN(sound_play_at_object, CDECL, 2)          \
    FN(sound_play_common_centre, CDECL, 1)      \
    FN(sound_play_mapped_table, CDECL, 1)       \
    FN(sound_play_hit48, CDECL, 1)              \
    FN(sound_play_hit48_on_target, CDECL, 1)    \
    FN(sound_play_hit52, CDECL, 1)              \
    FN(sound_play_hit44, CDECL, 1)              \
    FN(sound_play_mapped, CDECL, 2)             \
    FN(sound_play_indexed, CDECL, 2)            \
    FN(sound_play_with_character_50, CDECL, 1)  \
    FN(sound_play_with_character_alt, CDECL, 1) \
    FN(sound_play_system_alt, CDECL, 1)         \
    FN(sound_play_system, CDECL, 1)             \
    FN(sound_play_anim_request, CDECL, 1)
TITLE_SOUND_REQUESTS_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_sound_requests_functions;

enum : guest_addr {
    SOUND_MUTE_FLAG = 0x338788,         // u8
    SOUND_PAN_SCALE = 0x2D1BD0,         // f64
    SOUND_OBJECT_CASES = 0x9BBC4,       // 52 case bytes, sounds 31-82
    SOUND_OBJECT_TARGETS = 0x9BBB8,     // 3 code addresses
    SOUND_DECAY_CASES = 0x9AD38,        // 55 case bytes, characters 0-54
    SOUND_DECAY_TARGETS = 0x9AD28,      // 4 code addresses
    SOUND_MAP_CASES = 0x99F58,          // 13 case bytes, sounds 4-16
    SOUND_MAP_TARGETS = 0x99F50,        // 2 code addresses
    SOUND_ALTERNATE_NUMBERS = 0x2D1590, // u8 by sound number
    SOUND_TABLE_NUMBERS = 0x2D170C,     // u8 by record byte; 0xFF none
    SOUND_INDEXED_NUMBERS = 0x2D15A4,   // u8 by index
};

enum : uint32_t {
    SND_FIGHTER_MAPPING_OFF = 0x03,   // u8: 0 allows the alternate mapping
    SND_FIGHTER_TABLE_RECORD = 0x1D0, // u32 address; its byte +0x0D
    SND_FIGHTER_HIT_FLAGS = 0x216,    // u8, bit 7
    SND_FIGHTER_HIT_LEVEL = 0x21B,    // u8
    SND_FIGHTER_STATE_A = 0x428,      // u32
    SND_FIGHTER_STATE_B = 0x42C,      // u32
    SND_FIGHTER_STATE_A_ALT = 0x1018000,
    SND_FIGHTER_STATE_B_ALT = 0x184000,
    SOUND_PAN_CENTRE_INDEX = 8,
    SOUND_BANK_FIGHTERS_END = 6, // banks 0-5 are the fighters'
    SOUND_BANK_COMMON = 6,
    SOUND_BANK_SYSTEM = 7,
    SOUND_BANK_MENU = 5,
    SOUND_NUMBER_MAX = 160,
};

// The pan index 0-15 of an object's screen position.
uint32_t sound_object_pan(guest_addr object);
// Calls the character-sound worker: object on the stack, index in al.
void sound_character_sound(guest_addr object, uint32_t index);
// A float's bits, for the stack.
uint32_t sound_f32_bits(float f);
