// The manager commands (type 5): stop what a slot or the whole manager
// plays, set the global level words (mute, master volume, effects, segment
// and slot levels, player mode) and switch between stereo and mono.
#pragma once

#include "title/sound/sound_common.h"

#define TITLE_SOUND_COMMANDS_FUNCTIONS(FN) FN(sound_exec_type5_manager, REGISTER, 0)
TITLE_SOUND_COMMANDS_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_sound_commands_functions;

enum : guest_addr {
    SOUND_MANAGER_JUMP_TABLE = 0x1F2034, // 10 case addresses by sub-type
};

enum : uint32_t {
    SOUND_MANAGER_SUBTYPES = 10,
    SOUND_PATH_STEREO = 0xFFFF0002,
    SOUND_PATH_MONO = 0xFFFF0003,
};
