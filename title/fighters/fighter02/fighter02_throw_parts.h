// Fighter 2: the building blocks its grab and throw states share.
#pragma once

#include "runtime/core/dispatch.h"

enum : uint32_t {
    F02_GRAB_OFFSET_X = 0xC312AAAB, // -146.66667: a connecting grab's spark
    F02_GRAB_OFFSET_Y = 0x432B6DB7, // 171.42857
};
static const uint8_t F02_GRAB_GROUP = 15;

// x members by the facing: forward is the value for facing non-zero and its
// negation (the sign bit of the stored float) for facing 0; backward the
// reverse.
void f02_store_forward(guest_addr f, uint32_t field, uint32_t bits);
void f02_store_backward(guest_addr f, uint32_t field, uint32_t bits);
void f02_set_forward(guest_addr f, uint32_t field, double value);
// Spark, camera, throw id, animation, then the library's link.
void f02_grab_connect(guest_addr f, guest_addr target, uint8_t throw_id, uint32_t dx, uint32_t dy, uint8_t anim);
// Writes to the held record (+476); none without one.
void f02_throw_link(guest_addr f);
void f02_attack_pair(guest_addr f, uint8_t v);
void f02_release_reaction(guest_addr f);
// `fixed` for the super kind 3, else button + fixed - 1.
uint8_t f02_throw_attack(guest_addr f, uint8_t fixed);
void f02_camera_effect_1();
// +518 := 3: no actions start while the throw runs.
void f02_command_lock(guest_addr f);
// Motion step; on the floor the impact, the next second sub-state and 15/34.
void f02_air_land(guest_addr f);
void f02_backward_hop(guest_addr f);
// Velocities from a per-button row of four s32 (kx, kax, ky, kay).
void f02_launch_from_row(guest_addr f, guest_addr rows);
