// The shared ground states every fighter uses: standing and its tries,
// walking, landing, crouching down, crouching, rising, the two turns and the
// two dashes. Each per-frame routine runs its tries in a fixed order and
// stops at the first that changes the state; only then does the state's own
// movement and animation run.
#pragma once

#include "runtime/core/dispatch.h"
#include "runtime/core/guest_mem.h"
#include "title/core/entries/platform.h"
#include "title/fighters/lib/fighter_record.h"
#include "title/game/entries/fighter_library.h"
#include "title/game/entries/fighter_states.h"

#define TITLE_FSTATE_GROUND_FUNCTIONS(FN)                                          \
    FN(fighter_stand_entry, CDECL, 1)                                              \
    FN(fighter_state_intro_wait, CDECL, 1)                                         \
    FN(fighter_stand_try_chain, REGISTER, 0)      /* esi fighter; al 1 when taken */ \
    FN(fighter_stand_character_hook, REGISTER, 0) /* eax fighter */                \
    FN(fighter_state_wait_linked, CDECL, 1)                                        \
    FN(fighter_stand_bob, REGISTER, 0) /* ecx fighter */                           \
    FN(fighter_state_walk, CDECL, 1)                                               \
    FN(fighter_state_land, CDECL, 1)                                               \
    FN(fighter_state_crouch_down, CDECL, 1)                                        \
    FN(fighter_state_crouch, CDECL, 1)                                             \
    FN(fighter_state_stand_up, CDECL, 1)                                           \
    FN(fighter_state_turn, CDECL, 1)                                               \
    FN(fighter_state_crouch_turn, CDECL, 1)                                        \
    FN(fighter_state_dash_forward, CDECL, 1)                                       \
    FN(fighter_state_dash_back, CDECL, 1)
TITLE_FSTATE_GROUND_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_fighters_fstate_ground_functions;

// Small steps the common state routines share.
namespace fstate {

// Steps the fighter's animation; true when it has ended (bit 7 of al).
inline bool anim_step_ended(guest_addr f) { return (guest_call_cdecl(gfn::anim_fighter_step, {f}) & 0x80) != 0; }

inline void enter(guest_addr f, uint8_t state) { guest_call_cdecl(gfn::fighter_set_state_enter, {f, state}); }

// A try or test that answers in al.
inline bool al_of(GuestEntry e, guest_addr f) { return (guest_call_cdecl(e, {f}) & 0xFF) != 0; }

inline void handler(guest_addr f, uint32_t slot) { guest_call_indirect(flib_handler(f, slot), GUEST_CONV_CDECL, {f}); }

inline void add_f32(guest_addr to, guest_addr by) { guest_stf32(to, guest_ldf32(to) + guest_ldf32(by)); }

// x += vx, vx += ax (each sum rounded to f32 on store).
inline void move_x(guest_addr f)
{
    add_f32(f + FR_X, f + FR_VEL_X);
    add_f32(f + FR_VEL_X, f + FR_ACC_X);
}

// The same for x and y.
inline void move_xy(guest_addr f)
{
    move_x(f);
    add_f32(f + FR_Y, f + FR_VEL_Y);
    add_f32(f + FR_VEL_Y, f + FR_ACC_Y);
}

// What entering a state does to a record, repeated by the reaction entry
// phases: the scale restored from +664..+672, the display on, the depth
// offset 0 and +280 back to 1.
inline void entry_convention(guest_addr f)
{
    for (uint32_t i = 0; i < 3; i++)
        guest_st32(f + FR_SCALE_X + 4 * i, guest_ld32(f + FR_SCALE_RESTORE + 4 * i));
    guest_st8(f + FR_DISPLAY_ACTIVE, 1);
    guest_stf32(f + FR_DEPTH_OFFSET, 0.0f);
    guest_stf32(f + FR_DISPLAY_280, 1.0f);
}

} // namespace fstate
