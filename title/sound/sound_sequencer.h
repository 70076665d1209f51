// Script tracks and the player's sequencer. Each played sound is a track: a
// read position in the player's script, a countdown to its next event,
// per-channel pitch, pan and volume, and the voices (notes) it started. The
// periodic update counts the tracks down, reads their due events, starts and
// stops voices and ends finished tracks.
//
// Events: 0x00-0x7F delay (one byte: short ticks; two bytes b, b2 < 0x80:
// b + 128 b2 long ticks); 0x80-0xDF note (b & 0x7F) + 12 with an optional
// channel byte (>= 0x80) and a velocity (0 = note off); 0xE0-0xFF commands
// through the title's two tables.
#pragma once

#include "title/sound/sound_player.h"

#define TITLE_SOUND_SEQUENCER_FUNCTIONS(FN)        \
    FN(sound_player_set_track_params, THISCALL, 5) \
    FN(sound_player_stop_voices, THISCALL, 1)      \
    FN(sound_player_stop_tracks, THISCALL, 2)      \
    FN(sound_player_update, THISCALL, 1)           \
    FN(sound_player_start_track, THISCALL, 5)
TITLE_SOUND_SEQUENCER_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_sound_sequencer_functions;

enum : guest_addr {
    SOUND_DUE_THRESHOLD = 0x2C7B70, // f32
    SOUND_LONG_TICK = 0x2D2030,     // f32 ms per tick of a two-byte delay
    SOUND_SHORT_TICK = 0x2D0440,    // f32 ms per tick of a one-byte delay
    SOUND_EVENT_CASE_BYTES = 0x1F40CC,
    SOUND_EVENT_JUMP_TABLE = 0x1F4174,
};

enum : uint32_t {
    // A track that handles this many events in one period without a delay
    // that carries it past the due time (a script that jumps back without
    // one) is ended.
    SOUND_EVENTS_PER_PERIOD = 65536,
    SOUND_REGIONS_MAX = 1024,
    SOUND_VOICE_PATH_TYPE = 0xFFFF0003,
    SOUND_SECONDARY_SEGMENT = 0x80,
};
