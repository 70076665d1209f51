// Per-frame fighter services: health regeneration of benched partners,
// the shakes of hit-stop and stun, the stun gauge, the timed attack and
// defence scales and the limit of the vertical speed.
#pragma once

#include "title/fighters/lib/hit_fields.h"
#include "title/fighters/lib/pushback.h"
#include "title/game/entries/fighter_library.h"

enum : guest_addr {
    STUN_SHAKE_OFFSETS = 0x2EEA10, // s16 pair
    STUN_GAUGE_TABLE = 0x2EC2F0,   // u8 pairs by character: reload, limit
    SHAKE_SECOND = 0x2CFD68,       // f32
    AIR_SPEED_UP = 0x2CFCD8,       // f32
    AIR_SPEED_DOWN = 0x2CFD78,     // f32
    HG_REGEN_OFF_A = 83,           // u8
    HG_REGEN_OFF_B = 87,           // u8, also the shared-health option
    HG_FRAME_BYTE = 152,           // u8
    HF_STUN_49 = 49,
    HF_STUN_RELOAD = 658,  // u8
    HF_STUN_LIMIT = 659,   // u8
    HF_STUN_FILL = 660,    // u8
    HF_STUN_STATE = 661,   // u8
    HF_STUN_RECOVER = 663, // u8
    HF_REGEN_DELAY = 692,  // u16
    HF_ATTACK_SCALE_FRAMES = 1018,  // u16
    HF_DEFENCE_SCALE_FRAMES = 1020, // u16
    HF_SCALE_TIMER = 1024,          // u16
    HF_REGEN_COUNT = 1082,          // s16
    AE_STUN_GAUGE = 15,
};

enum : uint32_t {
    REGEN_FRAMES = 50,
    HITSTOP_SHAKE_PATTERN = 0xCCCCCCCC,
    COLOUR_STUN = 3,
    STATE_THROWN = 12,
};

inline constexpr float AIR_SPEED_LIMIT = 68.571426f;

// The regeneration's second entries go straight into its record loop.
#define FIGHTER_SERVICE_FUNCTIONS(FN)                   \
    FN(fighter_air_velocity, CDECL, 1)                  \
    FN(fighter_bench_regen, CDECL, 0)                   \
    FN(fighter_hitstop_shake, CDECL, 1)                 \
    FN(fighter_bench_regen_delay_tick, CDECL, 0)        \
    FN(fighter_attack_scale_set, CDECL, 3)              \
    FN(fighter_defense_scale_set, CDECL, 3)             \
    FN(fighter_stun_shake, CDECL, 1)                    \
    FN(fighter_stun_gauge_add, REGISTER, 0) /* eax fighter; eax 1: the gauge is full or cannot take it */ \
    FN(fighter_stun_gauge_reset, CDECL, 1)
#define FIGHTER_SERVICE_ENTRIES(FN)                       \
    FN(fighter_bench_regen_entry2, 0x5F409, CDECL, 0)     \
    FN(fighter_bench_regen_entry3, 0x5F41A, CDECL, 0)     \
    FN(fighter_bench_regen_entry4, 0x5F42A, CDECL, 0)
FIGHTER_SERVICE_FUNCTIONS(GUEST_DECLARE)
FIGHTER_SERVICE_ENTRIES(GUEST_DECLARE_AT)
extern const GuestFunctionList title_fighters_hit_fighter_services_functions;
extern const GuestFunctionList title_fighters_hit_fighter_service_entries_functions;
