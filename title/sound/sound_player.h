// The voice player: the manager's object for one bank of short sounds. It
// holds a wave bank image (waves, instruments, envelopes), the bank's script,
// one music-library wave object per wave, the list of playing script tracks,
// and the levels and output mix bins applied to every voice.
//
// Wave bank image (offsets from its first byte): u32 N; N x u32 wave offsets;
// u32 M; M x {u32 region-list offset, u32}; u32; then 40-byte envelopes.
// Region list: u32 R; R x {wave, envelope, low note, high note, root note,
// byte 5, pan offset, byte 7}. Script: +0x0E u16 sound count; +0x10 per sound
// {u16 first-event offset, u8, u8 tag}.
#pragma once

#include "title/sound/sound_common.h"

// SoundVoicePlayer (76 bytes).
enum : uint32_t {
    PL_PERFORMANCE = 0x00,
    PL_LOADER = 0x04,
    PL_ENVELOPES = 0x08,
    PL_INSTRUMENTS = 0x0C,
    PL_IMAGE = 0x10,
    PL_SCRIPT = 0x14,
    PL_LEVEL = 0x18,
    PL_MIX_A = 0x1C,
    PL_MIX_B = 0x20,
    PL_MUTE = 0x24,
    PL_DOWNLOADED = 0x28,
    PL_STEREO = 0x2C,
    PL_WAVES_FIRST = 0x34,
    PL_WAVES_END = 0x38,
    PL_WAVES_CAP = 0x3C,
    PL_TRACKS = 0x44, // sentinel node
    PL_TRACK_COUNT = 0x48,
    PL_BYTES = 76,
    WAVE_ENTRY_OBJECT = 0x00,
    WAVE_ENTRY_IMAGE = 0x04,
    WAVE_ENTRY_BYTES = 16,
    ENVELOPE_BYTES = 40,
    INSTRUMENT_BYTES = 8,
    SND_REGION_BYTES = 8,
};

// List nodes: {next, previous, element}.
enum : uint32_t {
    SND_NODE_NEXT = 0x00,
    NODE_PREV = 0x04,
    NODE_ELEMENT = 0x08,
    TRACK_NODE_BYTES = 580,
    VOICE_NODE_BYTES = 44,
};

// SoundTrack (572 bytes).
enum : uint32_t {
    TR_WAIT = 0x000, // f32 ms
    TR_VARIANT = 0x004,
    TR_SOUND = 0x008,
    TR_INSTRUMENT = 0x00C,
    TR_TAG = 0x010,
    TR_LEVEL = 0x014,
    TR_FLAGS = 0x018,  // bit 0: re-apply the voices
    TR_PITCH = 0x01C,  // 128 x u16
    TR_PAN = 0x11C,    // 128 x u8
    TR_VOLUME = 0x19C, // 128 x u8
    TR_REQ_PITCH = 0x21C,
    TR_REQ_PAN = 0x220,
    TR_REQ_VOLUME = 0x224,
    TR_ONESHOT_KIND = 0x228,  // u8
    TR_ONESHOT_VALUE = 0x22A, // u16
    TR_POS = 0x22C,
    TR_VOICES = 0x234, // sentinel node
    TR_VOICE_COUNT = 0x238,
    TR_BYTES = 572,
    TRACK_CHANNELS = 128,
    ONESHOT_NONE = 0x80,
    ONESHOT_VOLUME = 0xEC,
    ONESHOT_PAN = 0xED,
    ONESHOT_PITCH = 0xEE,
};

// SoundVoice (36 bytes).
enum : uint32_t {
    VO_NOTE = 0x00,
    VO_VELOCITY = 0x04,
    VO_CHANNEL = 0x08,
    VO_ROOT = 0x0C,
    VO_PAN = 0x10,
    VO_BYTE5 = 0x14,
    VO_BYTE7 = 0x18,
    VO_STATE = 0x1C,
    VO_PATH = 0x20,
    VO_BYTES = 36,
};

// Script header.
enum : uint32_t {
    SCRIPT_SOUND_COUNT = 0x0E,
    SCRIPT_SOUNDS = 0x10,
};

// The tags written over each wave image's chunk names before the music
// library sees it.
enum : guest_addr {
    SOUND_TAG_RIFF = 0x2D65EC,
    SOUND_TAG_WAVE = 0x2D65E4,
    SOUND_TAG_FMT = 0x2D65DC,
    SOUND_TAG_FACT = 0x2D65D4,
    SOUND_TAG_DATA = 0x2D65CC,
    SOUND_PATH_FORMAT = 0x2D6574,
    SOUND_MSG_SEARCH_FAILED = 0x2D65B4,
};

#define TITLE_SOUND_PLAYER_FUNCTIONS(FN)          \
    FN(sound_player_script_copy, THISCALL, 2)     \
    FN(sound_file_load, THISCALL, 1)              \
    FN(sound_player_get_track_count, THISCALL, 0) \
    FN(sound_player_download, THISCALL, 0)        \
    FN(sound_player_apply_all, THISCALL, 0)       \
    FN(sound_player_set_level, THISCALL, 1)       \
    FN(sound_player_set_mute, THISCALL, 1)        \
    FN(sound_player_set_stereo, THISCALL, 1)      \
    FN(sound_player_set_mode, THISCALL, 2)        \
    FN(sound_player_clear, THISCALL, 0)           \
    FN(sound_player_construct, THISCALL, 2)       \
    FN(sound_player_destroy, THISCALL, 0)         \
    FN(sound_bank_image_load, THISCALL, 2)        \
    FN(sound_bank_file_load, THISCALL, 1)
TITLE_SOUND_PLAYER_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_sound_player_functions;

// Guest lists {next, previous, element} with a sentinel.
void sound_list_init(guest_addr sentinel);
void sound_list_append(guest_addr sentinel, guest_addr node);
void sound_list_unlink(guest_addr node);
// Number of entries in the player's wave list, bounded by what its words can hold.
uint32_t sound_player_wave_count(guest_addr player);
// Number of instruments of the loaded image (0 without one).
uint32_t sound_player_instrument_count(guest_addr player);
