// The title's music control over its music stream: open a track paused,
// run it once its volume is known, stop it, and move its volume through a
// per-frame level fade on a logarithmic volume curve. Also the effects-level
// and stereo settings passed to the manager, and the bank level fades.
#pragma once

#include "title/sound/sound_common.h"

#define TITLE_SOUND_MUSIC_FUNCTIONS(FN)            \
    FN(sound_music_volume_from_level, REGISTER, 0) \
    FN(sound_stereo_get, CDECL, 0)                 \
    FN(sound_music_play_track, CDECL, 1)           \
    FN(sound_music_resume_pending, CDECL, 0)       \
    FN(sound_music_stream_stop, CDECL, 0)          \
    FN(sound_music_level_set, CDECL, 1)            \
    FN(sound_music_stream_volume_set, CDECL, 1)    \
    FN(sound_music_fade_out, CDECL, 1)             \
    FN(sound_music_fade_to, CDECL, 1)              \
    FN(sound_bank_fade_out, CDECL, 2)              \
    FN(sound_bank_fade_to, CDECL, 2)               \
    FN(sound_effects_level_post, CDECL, 1)         \
    FN(sound_music_fade_step, CDECL, 0)            \
    FN(sound_music_stop, CDECL, 0)                 \
    FN(sound_post_stop_fwd, CDECL, 0)              \
    FN(sound_stereo_set, CDECL, 1)
TITLE_SOUND_MUSIC_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_sound_music_functions;

enum : guest_addr {
    SOUND_LEVEL_TARGET = 0x338B10,    // 4 x u8
    SOUND_LEVEL_APPLIED = 0x338BA8,   // 4 x u8
    SOUND_LEVEL_CURRENT = 0x3387AC,   // 4 x f32
    SOUND_LEVEL_STEP = 0x338BAC,      // 4 x f32
    SOUND_MUSIC_PENDING = 0x2F504C,   // i32, -1 none
    SOUND_STEREO_FLAG = 0x2F5048,     // u8
    SOUND_TITLE_STREAM = 0x5C9B1C,    // u32 stream handle
    SOUND_MUSIC_TRACKS = 0x2D15A8,    // u32 file numbers in pack 0
    SOUND_CURVE_K1 = 0x2D1BC8,        // f64
    SOUND_CURVE_K2 = 0x2D1BC0,        // f64
    SOUND_LOW_TRACK_SCALE = 0x2CDE38, // f64
    SOUND_GAME_STATE_PTR = 0x6555A0,
};

enum : uint32_t {
    SOUND_MUSIC_CHANNEL = 2,
    SOUND_LEVEL_MAX = 127,
    SND_GS_PLAY_TYPE = 0x14, // u32
    SND_GS_NO_RESUME = 0x2D, // u8
    SND_GS_MUSIC_ON = 0x43,  // u8
    SOUND_PLAY_TYPE_QUIET = 64,
    MEDIA_STATUS_IDLE = 0,
    MEDIA_STATUS_FINISHED = 5,
};

// The stream volume of a music level (-999 for level 0).
int32_t sound_music_volume(int16_t level);
