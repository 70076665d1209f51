// The power meter: one fill (0-144) and one level (0-5) per side, kept in the
// match record and reached by every member of the side through the pointers
// +1052 and +1056; gains, losses, spending and the award after a hit.
#pragma once

#include "title/fighters/lib/hit_fields.h"
#include "title/game/entries/fighter_library.h"

enum : guest_addr {
    METER_COMBO_FACTORS = 0x2EC024,     // s8 x 11 by the attacker's hit counter, in 32nds
    METER_CHARACTER_FACTORS = 0x2EBFE8, // s8 by character id, in 32nds
};

enum : uint32_t {
    METER_COMBO_LAST = 10,
    METER_DEFAULT_GAIN = 8,
    METER_SOUND_LEVEL = 69,
    SUPER_KIND_NO_GAIN = 3,
};

// Stack arguments stay for the caller; hit_meter_award takes edx.
#define POWER_METER_FUNCTIONS(FN)              \
    FN(fighter_meter_add, CDECL, 2)            \
    FN(fighter_meter_spend, CDECL, 2)          \
    FN(fighter_meter_gain, CDECL, 2)           \
    FN(fighter_meter_gain_8, CDECL, 1)         \
    FN(hit_meter_award, REGISTER, 0)
POWER_METER_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_fighters_power_meter_functions;
