// Voice slots: 36 tracked sounds whose volume changes over time or that end
// after a fixed time. Each frame the update posts the volume changes and the
// final stop of every busy slot. States: 2 fade out and stop, 3 fade down to
// a floor and leave playing, 4 start, decay and stop after a time, 5 start and
// stop after a time. Slots 4 and 5 use their own index as the variant.
#pragma once

#include "title/sound/sound_common.h"

#define TITLE_SOUND_VOICE_SLOTS_FUNCTIONS(FN) \
    FN(sound_voice_stop_matching, CDECL, 2)   \
    FN(sound_voice_stop_all, CDECL, 0)        \
    FN(sound_voice_play_decay, CDECL, 5)      \
    FN(sound_voice_play_timed, CDECL, 5)      \
    FN(sound_voice_fade_out, CDECL, 4)        \
    FN(sound_voice_duck, CDECL, 4)            \
    FN(sound_voice_update, CDECL, 0)          \
    FN(sound_voice_fade_out_short, CDECL, 2)  \
    FN(sound_object_voice_stop, CDECL, 2)     \
    FN(sound_object_fade_out, CDECL, 3)       \
    FN(sound_object_fade_out_from, CDECL, 3)  \
    FN(sound_object_duck, CDECL, 3)           \
    FN(sound_fighter_voice_stop, CDECL, 1)
TITLE_SOUND_VOICE_SLOTS_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_sound_voice_slots_functions;

enum : guest_addr {
    SOUND_VOICE_SLOTS = 0x338840,
    SOUND_VOICE_NEXT = 0x338BC0,
    SOUND_LEVEL_ZERO = 0x2C7B70,       // f32
    SOUND_VOICE_FLOOR = 0x2C818C,      // f32
    SOUND_VOICE_TICK = 0x2C80A0,       // f32
    SOUND_VOICE_TIME_SCALE = 0x2CF864, // f32
    SOUND_BANK_RECORDS = 0x676464,     // 16 x SoundBankRecord
};

enum : uint32_t {
    VOICE_SLOT_COUNT = 36,
    VOICE_SLOT_BYTES = 20,
    VS_STATE = 0x00,
    VS_BANK = 0x04,
    VS_SOUND = 0x08,
    VS_LEVEL = 0x0C, // f32
    VS_STEP = 0x10,  // f32: per-frame step (2, 3) or remaining time (4, 5)
    VOICE_FADE = 2,
    VOICE_DUCK = 3,
    VOICE_DECAY = 4,
    VOICE_TIMED = 5,
    BANK_RECORD_BYTES = 28,
    BANK_RECORD_COUNT = 16,
    BANK_RECORD_FIRST_FILE = 0x00,
    BANK_RECORD_STEP = 0x04,  // f32
    BANK_RECORD_LEVEL = 0x08, // f32
    BANK_RECORD_SPARE = 0x0C,
    BANK_RECORD_TARGET = 0x0D,
    BANK_RECORD_RESULT = 0x0E,
    BANK_RECORD_BANK = 0x0F,
    BANK_RECORD_FIRST_SIZE = 0x10,
    BANK_RECORD_SECOND_SIZE = 0x14,
    SND_OBJ_CHARACTER = 0x01,
    SND_OBJ_OWNER = 0x18,
    SND_OBJ_POSITION = 0x34,
    SND_OBJ_ANIM_SOUND = 0x15C,
    SND_OBJ_BANK_INDEX = 0x1B8,
    SND_OBJ_HIT_FIGHTER = 0x1DC,
    SND_OBJ_ALT_FIGHTER = 0x220,
};

inline guest_addr sound_bank_record(uint32_t index) { return SOUND_BANK_RECORDS + BANK_RECORD_BYTES * index; }
// The bank number of an object's sounds: byte +0x0F of its bank record.
uint32_t sound_object_bank(guest_addr object);
