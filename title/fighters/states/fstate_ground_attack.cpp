#include "title/fighters/states/fstate_ground_attack.h"

#include "title/fighters/states/fstate_ground.h"

using namespace fstate;

namespace {

inline constexpr guest_addr K_ZERO = 0x2C7B70;        // f32
inline constexpr guest_addr K_BRAKE_SCALE = 0x2CB6DC; // f32

enum : guest_addr {
    FR_ATTACK_KIND = 439, // u8: 1 keeps the braking as it is
};

enum : uint8_t {
    CONTACT_BIT0 = 0x01,
    CONTACT_BRAKE_SCALED = 0x08,
    ATTACK_KIND_NO_SCALE = 1,
};

// Scales the braking once per attack, the first frame the attack has
// connected while the fighter moves the way it faces.
void scale_braking(guest_addr f)
{
    const uint8_t contact = guest_ld8(f + FR_CONTACT);
    if (guest_ld8(f + FR_GROUND) == GROUND_AIRBORNE || guest_ld8(f + FR_ATTACK_KIND) == ATTACK_KIND_NO_SCALE ||
        contact == 0 || (contact & (CONTACT_BIT0 | CONTACT_BRAKE_SCALED)) != 0)
        return;
    guest_st8(f + FR_CONTACT, (uint8_t)(contact | CONTACT_BRAKE_SCALED));
    const float vx = guest_ldf32(f + FR_VEL_X);
    const float zero = guest_ldf32(K_ZERO);
    const bool forward = guest_ld8(f + FR_FACING) == 0 ? vx < zero : vx > zero;
    if (forward)
        guest_stf32(f + FR_ACC_X, guest_ldf32(f + FR_ACC_X) * guest_ldf32(K_BRAKE_SCALE));
}

void attack_state(uint32_t slot, uint8_t state)
{
    const guest_addr f = guest_arg32(0);
    if (al_of(gfn::fighter_try_state_from_attack, f))
        return;
    scale_braking(f);
    if (al_of(gfn::fighter_start_normal_attack, f))
        return;
    handler(f, slot);
    if (guest_ld8(f + FR_TIMED_MODE) != 0 && guest_ld8(f + FR_STATE) == state)
        handler(f, slot);
}

// The title's code jumps to the slot with the stack as it is: the slot
// routine gets the same argument and its result goes back to our caller.
void forward_slot(uint32_t slot)
{
    const guest_addr f = guest_arg32(0);
    guest_cpu()->eax = guest_call_indirect(flib_handler(f, slot), GUEST_CONV_CDECL, {f});
}

} // namespace

GUEST_FUNCTION(fighter_state_attack_slot3) { attack_state(3, FSTATE_NORMAL_ATTACK); }
GUEST_FUNCTION(fighter_state_attack_slot15) { attack_state(15, FSTATE_34); }
GUEST_FUNCTION(fighter_forward_slot7) { forward_slot(7); }
GUEST_FUNCTION(fighter_forward_slot8) { forward_slot(8); }
GUEST_FUNCTION(fighter_forward_slot11) { forward_slot(11); }
GUEST_FUNCTION(fighter_forward_slot14) { forward_slot(14); }

GUEST_FUNCTION(fighter_forward_flight)
{
    const guest_addr f = guest_arg32(0);
    guest_cpu()->eax = guest_call_cdecl(gfn::fighter_state_flight, {f});
}

GUEST_FUNCTION(fighter_state_attack_or_dispatch)
{
    const guest_addr f = guest_arg32(0);
    if (!al_of(gfn::fighter_start_normal_attack, f))
        guest_call_cdecl(gfn::fighter_character_dispatch, {f});
}

GUEST_MODULE_LIST(title_fighters_fstate_attack_functions, "title/fighters/states/fstate_ground_attack",
                  TITLE_FSTATE_ATTACK_FUNCTIONS);
