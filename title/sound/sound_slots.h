// The sixteen sound slots: what one bank plays (a voice player, a music
// segment, or nothing), how a slot number finds its record, how the
// manager's level words become a player's level and a segment's volume, and
// the executors of the voice (type 1) and segment (type 2) commands.
#pragma once

#include "title/sound/sound_common.h"

#define TITLE_SOUND_SLOTS_FUNCTIONS(FN)      \
    FN(sound_level_to_attenuation, CDECL, 1) \
    FN(sound_slot_set_key, REGISTER, 2)      \
    FN(sound_slot_find, REGISTER, 0)         \
    FN(sound_slot_apply_levels, REGISTER, 0) \
    FN(sound_exec_type1, REGISTER, 0)        \
    FN(sound_exec_type2, REGISTER, 0)
TITLE_SOUND_SLOTS_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_sound_slots_functions;

enum : uint32_t {
    SOUND_BANK_SLOT_OFFSET = 2, // bank A's commands run on slot A + 2
    SOUND_TRACK_CAP = 20,       // a start is dropped on a player with more tracks
    SOUND_PLAYER_TRACK_COUNT = 0x48,
    SOUND_CODE_STOP_SLOT = 1u << 23,
    SOUND_CODE_STOP_SOUND = 1u << 15,
    SOUND_CODE_STOP_VARIANT = 1u << 7,
};

// Host forms of the register routines.
guest_addr sound_slot_lookup(int32_t number);
void sound_slot_levels(guest_addr slot);
// The mix bins of a player mode; a mode outside the table is reported and
// treated as mode 0.
void sound_mode_mix_bins(uint32_t mode, uint32_t* a, uint32_t* b);
