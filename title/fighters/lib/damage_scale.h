// The damage an attack deals after the title's chain of percentage factors,
// and the test whether a defender can block the hit that reached it.
#pragma once

#include "title/fighters/lib/hit_fields.h"
#include "title/game/entries/fighter_library.h"

// Title data: byte tables of percentages (each byte times DAMAGE_PERCENT)
// and the float constants of the chain.
enum : guest_addr {
    DAMAGE_PERCENT = 0x2CB6C0,       // f32 P
    DAMAGE_CPU_ATTACKER = 0x2EC194,  // u8 by computer level
    DAMAGE_COMBO_DEFAULT = 0x2EC1D4, // u8 by combo hit 0-19
    DAMAGE_COMBO_TABLES = 0x2EEA00,  // u32 table addresses by the side's selector
    DAMAGE_CHARACTER = 0x2EC274,     // u8 by the defender's character id
    DAMAGE_CPU_DEFENDER = 0x2EC1B4,  // u8 by computer level
    DAMAGE_HEALTH_STEPS = 0x2EC254,  // 5 x {s16 health threshold, s16 factor}
    DAMAGE_ATTACKER = 0x2EC18C,      // u8 by the attacker's +1375
    DAMAGE_SETTING = 0x2EC184,       // u8 by the game setting
    DAMAGE_NO_COMBO = 0x2CECFC,      // f32 combo factor of entries without one
    DAMAGE_PARTNER_BONUS = 0x2C818C, // f32 added while the defender is a partner
    DAMAGE_MINIMUM = 0x2C80A0,       // f32 lower bound M
    DAMAGE_TEAM_COMBO = 0x2CECF0,    // f32
};

enum : uint32_t {
    DAMAGE_COMBO_LAST = 19,
    DAMAGE_HEALTH_STEP_COUNT = 5,
};

// Register arguments (see the functions).
#define DAMAGE_SCALE_FUNCTIONS(FN)            \
    FN(hit_damage_scale, REGISTER, 0)         \
    FN(hit_unblockable_check, REGISTER, 0)
DAMAGE_SCALE_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_fighters_damage_scale_functions;

// The chain on host values: base damage, entry, defender, attacker.
int32_t damage_scale(int16_t base, guest_addr entry, guest_addr defender, guest_addr attacker);
