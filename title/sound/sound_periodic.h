// The periodic work of the 16 ms timer: advancing every slot's player by the
// time that has passed, and the level fades of the two stream slots. Each
// keeps its own last-tick word; an interval of a second or more is dropped.
// Also the player-mode change that a script event asks for.
#pragma once

#include "title/sound/sound_common.h"

#define TITLE_SOUND_PERIODIC_FUNCTIONS(FN) \
    FN(sound_player_update_all, CDECL, 0)  \
    FN(sound_stream_fade_update, CDECL, 0) \
    FN(sound_player_mode_set, CDECL, 1)
TITLE_SOUND_PERIODIC_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_sound_periodic_functions;

enum : uint32_t {
    SOUND_INTERVAL_DROPPED_MS = 1000,
};
