// The manager's two stream slots: each may hold a two-channel stream of the
// streaming block over a share of one work buffer, play numbered tracks and
// carry its own level, pans, paused flag and one level fade. The stream
// commands (type 3) drive them on the manager's thread; every routine holds
// the stream lock for its whole work.
#pragma once

#include "title/sound/sound_common.h"

#define TITLE_SOUND_STREAMS_FUNCTIONS(FN)       \
    FN(sound_stream_select, CDECL, 1)           \
    FN(sound_stream_apply_volume, REGISTER, 0)  \
    FN(sound_stream_apply_pan, REGISTER, 0)     \
    FN(sound_stream_fade_start, REGISTER, 2)    \
    FN(sound_stream_fade_stop, REGISTER, 0)     \
    FN(sound_stream_set_paused, REGISTER, 0)    \
    FN(sound_stream_stop, CDECL, 1)             \
    FN(sound_stream_play, REGISTER, 0)          \
    FN(sound_stream_set_level, REGISTER, 1)     \
    FN(sound_stream_buffers_setup, REGISTER, 1) \
    FN(sound_stream_buffers_alloc, REGISTER, 1) \
    FN(sound_exec_type3_stream, REGISTER, 0)
TITLE_SOUND_STREAMS_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_sound_streams_functions;

enum : guest_addr {
    SOUND_STREAM_JUMP_TABLE = 0x1F16D0, // 18 case addresses by sub-type
};

enum : uint32_t {
    SOUND_STREAM_SUBTYPES = 18,
    SOUND_FADE_IN = 1,
    SOUND_FADE_OUT = 2, // the stream stops when it ends
    SOUND_FADE_TO = 3,
};

// Host forms used by the manager commands and the periodic fades.
void sound_stream_volume(uint32_t index);
void sound_stream_pans(uint32_t index);
void sound_stream_level_set(uint32_t index, uint32_t level);
void sound_stream_end(uint32_t index);
void sound_stream_fade_clear(uint32_t index);
