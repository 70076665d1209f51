// The steps the hit and knock-down bodies are built from (motion, contact
// sound, air recovery, impact, bounce, lie down, shake) and their velocity
// tests against the title's reference value. Host helpers: no guest entries.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/fighters/states/fstate_fields.h"

inline constexpr guest_addr FSTATE_REFERENCE = 0x2C7B70;       // f32 of every velocity test
inline constexpr guest_addr FSTATE_BOUNCE_FACTOR = 0x2C7BC8;   // f32
inline constexpr guest_addr FSTATE_AIR_RECOVERY_VY = 0x2CFCF0; // f32
inline constexpr guest_addr FSTATE_MIN_BOUNCE = 0x2CE250;      // f32

enum : guest_addr {
    FS_TIMER_A = 28,         // s16
    FS_TIMER_B = 30,         // s16
    FS_LAUNCH_VX = 556,      // f32
    FS_LAUNCH_VY = 560,      // f32
    FS_LAUNCH_ANGLE = 578,   // u8, 32 steps a turn
    FS_NO_RECOVERY = 584,    // u8
    FS_EDGE_SOUND = 588,     // u8
    FS_AIR_RECOVERY = 589,   // s8 countdown
    FS_QUICK_RECOVERY = 586, // s8
    FS_NEXT_VARIANT = 487,   // s8
    FS_DOWN_KIND = 581,      // u8, low 3 bits
    FS_REACTION_KIND = 583,  // u8
    FS_DOWN_TIMER = 504,     // s16
};

enum : uint32_t {
    FS_GRAVITY_BITS = 0xBF4DB6DB,       // -0.8035714
    FS_HEAVY_GRAVITY_BITS = 0xBFBC9249, // -1.4732143
    FS_MIN_BOUNCE_BITS = 0x40892492,    // 4.2857141
    FS_ANIM_HIT = 13,
    FS_VARIANT_TIMER = 17,
    FS_VARIANT_LYING = 26,
    FS_VARIANT_BOUNCE = 28,
    FS_STATE_AIR_RECOVER = 15,
    FS_STATE_QUICK_RISE = 17,
    FS_STATE_LIE_END = 23,
};

float fs_bits(uint32_t u);
float fs_reference();
// below: ordered less-than; at or below: also true when unordered.
inline bool fs_below(float v) { return v < fs_reference(); }
inline bool fs_at_or_below(float v) { return !(v > fs_reference()); }
float fs_vy(guest_addr f);

void fs_anim(guest_addr f, uint32_t variant);
bool fs_reached_floor(guest_addr f);
void fs_enter_state(guest_addr f, uint32_t state);
void fs_motion_step(guest_addr f);
void fs_contact_sound_step(guest_addr f);
bool fs_air_recovery_step(guest_addr f); // true: state 15 entered
void fs_impact_step(guest_addr f);
void fs_bounce_step(guest_addr f);
void fs_bounce_from_product(guest_addr f, double product);
void fs_lie_down_step(guest_addr f);
void fs_shake_step(guest_addr f);
void fs_phase_next(guest_addr f);
bool fs_quick_recovery_step(guest_addr f); // true: state 17 entered
// A continuation leaves the routine's frame as its epilogue would: the
// arguments still pushed, then the saved esi; the return follows.
void fs_leave_frame(uint32_t pushed);
// Launch entry: phase on, launch velocities, optional ax = 0, gravity.
void fs_launch(guest_addr f, bool clear_ax, uint32_t gravity_bits);
// The hit-angle variant offset 0-4 of +578 (symmetric around 16).
uint32_t fs_angle_step(guest_addr f);
