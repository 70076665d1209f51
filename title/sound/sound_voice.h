// Voice parameters: the state of a voice, its track and its player turned
// into the four settings of the voice's sound buffer (envelope, pitch,
// volume, and the pair of output mix bins with their volumes). All integer.
#pragma once

#include "title/sound/sound_player.h"

#define TITLE_SOUND_VOICE_FUNCTIONS(FN) FN(sound_player_apply_voice, THISCALL, 5)
TITLE_SOUND_VOICE_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_sound_voice_functions;

enum : uint32_t {
    SOUND_VOLUME_DIVISOR = 0x0F817E01, // 127 to the fourth power
    SOUND_PITCH_MIN = (uint32_t)-32767,
    SOUND_PITCH_MAX = 8191,
    SOUND_ALL_CHANNELS = 0xFFFFFFFB,
    SOUND_BUFFER_STAGE = 0x6000,
};

// The arithmetic, on host values.
int32_t sound_voice_pitch(uint32_t note, uint32_t root, int32_t request_pitch, uint32_t channel_pitch);
// Left and right gains (0-256) of a stereo voice.
void sound_voice_gains(int32_t request_pan, uint32_t channel_pan, uint32_t region_pan, int32_t* left, int32_t* right);
inline int32_t sound_gain_volume(int32_t gain) { return (gain - 256) * 10000 / 256; }
