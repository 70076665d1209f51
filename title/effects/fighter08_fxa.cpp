// Fighter 8's move effects (fighter 58 spawns the same type): one type in
// list 1 with eight variants, each one sub-animation of animation 27 and a
// frame routine that sets how long it lives: to its animation's end, while
// the fighter stays in the move's animation (until the effect's own frame
// releases it), or while the fighter stays in a condition, following it or not.
#include "runtime/core/guest_cpu.h"
#include "runtime/core/guest_mem.h"
#include "runtime/core/insn_helpers.h"
#include "title/effects/effect_frame.h"
#include "title/effects/entries/visual_01_12.h"

#define FIGHTER08_FXA_FUNCTIONS(FN)                       \
    FN(fighter08_fxa_spawn_1, CDECL, 2)                   \
    FN(fighter08_fxa_0_dispatch, CDECL, 1)                \
    FN(fighter08_fxa_0_start, CDECL, 1)                   \
    FN(fighter08_fxa_0_variant_dispatch, CDECL, 1)        \
    FN(fighter08_fxa_0_play_once, CDECL, 1)               \
    FN(fighter08_fxa_0_gate_7_20_21, CDECL, 1)            \
    FN(fighter08_fxa_0_gate_9_21, CDECL, 1)               \
    FN(fighter08_fxa_0_gate_11_follow, CDECL, 1)          \
    FN(fighter08_fxa_0_gate_11_follow_end, CDECL, 1)      \
    FN(fighter08_fxa_0_gate_11_follow_step, CDECL, 1)     \
    FN(fighter08_fxa_0_dash, CDECL, 1)                    \
    FN(fighter08_fxa_0_gate_23_19_20_follow, CDECL, 1)    \
    FN(fighter08_fxa_0_two_phase_follow, CDECL, 1)
FIGHTER08_FXA_FUNCTIONS(GUEST_DECLARE)

namespace {

// Title data.
constexpr guest_addr F08_SUBS = 0x2F02A0;     // u8 sub-animation per variant
constexpr guest_addr F08_STATES = 0x2F02A8;   // state routines
constexpr guest_addr F08_VARIANTS = 0x2F02B4; // frame routine per variant
constexpr guest_addr F08_STOPPED = 0x2C7B70;  // f32: the x velocity of a fighter that stopped

constexpr uint16_t F08_ID = 0x0700;
constexpr uint8_t F08_SECOND_SUB = 6;
constexpr uint8_t F08_DASH_ANIM = 22;
constexpr uint8_t F08_DASH_STOP_SUB = 10;
constexpr uint8_t F08_DASH_END_MODE = 3; // the owner's action mode that ends the dash effect

// Owner fields.
constexpr guest_addr F08_OWNER_MODE = 0x05;      // u8 action mode
constexpr guest_addr F08_OWNER_TURN = 0x1E6;     // u8
constexpr guest_addr F08_OWNER_TURN_BITS = 0x211; // u8, bit 0 compared with +0x1E6

void end(guest_addr obj) { fx_end(obj, FX_STATE_ENDED, FxEnd::Hide); }

// Step; at the animation's end the object ends. True when it ended.
bool step(guest_addr obj) { return fx_step_and_end(obj, false, FX_STATE_ENDED, FxEnd::Hide); }

void follow(guest_addr obj)
{
    const guest_addr owner = guest_ld32(obj + FX_OWNER);
    for (guest_addr i = 0; i < 3; i++)
        guest_st32(obj + FX_X + 4 * i, guest_ld32(owner + FX_X + 4 * i));
}

// Until the effect's own frame releases it (a non-zero byte 1 of its frame
// record), it lives only while the owner's animation is one of set. Once
// released the latch stays and the gate is skipped. The latch counts 1 plus
// the place of the owner's animation in the set; only non-zero matters.
// True when the object ended.
bool owner_gate(guest_addr obj, std::initializer_list<uint8_t> set)
{
    if (guest_ld8(obj + FX_SUBSTATE) != 0)
        return false;
    const bool release = guest_ld8(obj + FX_CUE_TAG) != 0;
    const uint8_t anim = guest_ld8(guest_ld32(obj + FX_OWNER) + FX_ANIM);
    uint8_t place = 0;
    bool inside = false;
    for (uint8_t a : set) {
        if (a == anim) {
            inside = true;
            break;
        }
        place++;
    }
    if (release)
        guest_st8(obj + FX_SUBSTATE, (uint8_t)(1 + (inside ? place : 0)));
    if (!inside) {
        end(obj);
        return true;
    }
    return false;
}

} // namespace

GUEST_FUNCTION(fighter08_fxa_spawn_1)
{
    const guest_addr owner = guest_arg32(0);
    const uint8_t variant = (uint8_t)guest_arg32(1);
    FxSpawn s;
    s.owner = owner;
    s.list = FX_LIST_ATTACK;
    s.link = FX_LINK_TAIL;
    s.routine = gfn::fighter08_fxa_0_dispatch.addr;
    s.id = F08_ID;
    s.variant = variant;
    guest_cpu()->eax = fx_spawn(s);
}

GUEST_FUNCTION(fighter08_fxa_0_dispatch)
{
    const guest_addr obj = guest_arg32(0);
    guest_cpu()->eax = fx_dispatch_jump(obj, F08_STATES);
}

GUEST_FUNCTION(fighter08_fxa_0_start)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = guest_ld32(obj + FX_OWNER);
    fx_next_state(obj);
    fx_look_copy(obj, owner);
    guest_st8(obj + FX_LAYER, 0);
    follow(obj);
    fx_anim_start(obj, false, FX_ANIM_SIMPLE, guest_ld8(F08_SUBS + guest_ld8(obj + FX_VARIANT)));
}

GUEST_FUNCTION(fighter08_fxa_0_variant_dispatch)
{
    const guest_addr obj = guest_arg32(0);
    guest_cpu()->eax = fx_dispatch_jump(obj, F08_VARIANTS, FX_VARIANT);
}

GUEST_FUNCTION(fighter08_fxa_0_play_once)
{
    step(guest_arg32(0));
}

GUEST_FUNCTION(fighter08_fxa_0_gate_7_20_21)
{
    const guest_addr obj = guest_arg32(0);
    if (!owner_gate(obj, {7, 20, 21}))
        step(obj);
}

GUEST_FUNCTION(fighter08_fxa_0_gate_9_21)
{
    const guest_addr obj = guest_arg32(0);
    if (!owner_gate(obj, {9, 21}))
        step(obj);
}

GUEST_FUNCTION(fighter08_fxa_0_gate_11_follow)
{
    const guest_addr obj = guest_arg32(0);
    if (owner_gate(obj, {11}))
        return;
    guest_call_cdecl(gfn::fighter08_fxa_0_gate_11_follow_step, {obj});
}

// The routine's ending tail.
GUEST_FUNCTION(fighter08_fxa_0_gate_11_follow_end)
{
    end(guest_arg32(0));
}

// The routine's stepping tail: step, and follow while not ended.
GUEST_FUNCTION(fighter08_fxa_0_gate_11_follow_step)
{
    const guest_addr obj = guest_arg32(0);
    if (!step(obj))
        follow(obj);
}

GUEST_FUNCTION(fighter08_fxa_0_gate_23_19_20_follow)
{
    const guest_addr obj = guest_arg32(0);
    if (owner_gate(obj, {23, 19, 20}))
        return;
    if (!step(obj))
        follow(obj);
}

GUEST_FUNCTION(fighter08_fxa_0_dash)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = guest_ld32(obj + FX_OWNER);
    if (guest_ld8(owner + F08_OWNER_MODE) == F08_DASH_END_MODE ||
        (guest_ld8(owner + F08_OWNER_TURN_BITS) & 1u) == guest_ld8(owner + F08_OWNER_TURN)) {
        end(obj);
        return;
    }
    follow(obj);
    if (guest_ld8(obj + FX_SUBSTATE) != 0) {
        step(obj);
        return;
    }
    fx_anim_step(obj, false); // the first animation loops
    if (guest_ld8(owner + FX_ANIM) != F08_DASH_ANIM) {
        end(obj);
        return;
    }
    // Exact equality: a fighter that only slows down keeps the first animation.
    if (guest_ld8(owner + FX_ANIM_WORD) == F08_DASH_STOP_SUB ||
        guest_ldf32(owner + FX_VEL_X) == guest_ldf32(F08_STOPPED)) {
        guest_lock_add8(obj + FX_SUBSTATE, 1);
        fx_anim_start(obj, false, FX_ANIM_SIMPLE, F08_SECOND_SUB);
    }
}

GUEST_FUNCTION(fighter08_fxa_0_two_phase_follow)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = guest_ld32(obj + FX_OWNER);
    if (guest_ld8(owner + F08_OWNER_MODE) != 0) {
        end(obj);
        return;
    }
    follow(obj);
    if (guest_ld8(obj + FX_SUBSTATE) != 0) {
        step(obj);
        return;
    }
    if (fx_anim_step(obj, false)) {
        guest_lock_add8(obj + FX_SUBSTATE, 1);
        fx_anim_start(obj, false, FX_ANIM_SIMPLE, F08_SECOND_SUB);
    }
}

GUEST_MODULE_LIST(title_effects_fighter08_fxa_functions, "title/effects/fighter08_fxa", FIGHTER08_FXA_FUNCTIONS);
