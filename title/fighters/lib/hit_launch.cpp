#include "title/fighters/lib/hit_launch.h"

#include "title/core/guest_locals.h"
#include "title/fighters/lib/hit_apply.h"
#include "title/fighters/lib/pushback.h"
#include "title/fighters/lib/pushback_stun.h"

namespace {

double x87(double v) { return title_x87_round(v); }
double k0() { return guest_ldf32(HIT_ZERO); }

struct Launch {
    double x, y;
};

Launch velocity(guest_addr f, uint8_t n)
{
    GuestLocals locals(8);
    const guest_addr out = locals.at(0);
    hit_call_reg(gfn::hit_launch_velocity, {.eax = n, .edi = out}, {guest_ld8(f + HF_REACT_TIME)});
    return {guest_ldf32(out), guest_ldf32(out + 4)};
}

void store(guest_addr f, Launch l)
{
    guest_stf32(f + HF_LAUNCH_X, title_x87_to_f32(l.x));
    guest_stf32(f + HF_ACC_X, 0.0f);
    guest_stf32(f + HF_LAUNCH_Y, title_x87_to_f32(l.y));
    guest_stf32(f + HF_ACC_Y, LAUNCH_GRAVITY);
}

double clamp_x(double x)
{
    if (x > k0()) {
        if (x > PUSH_SPEED_LIMIT)
            x = PUSH_SPEED_LIMIT;
    } else if (x < -PUSH_SPEED_LIMIT) {
        x = -PUSH_SPEED_LIMIT;
    }
    return x;
}

// The mover's y speed carries into the launch, less of it in a jump.
double carry_y(double y, guest_addr a)
{
    double vy = guest_ldf32(a + HF_VEL_Y);
    if (guest_ld8(a + HF_JUMP_PHASE) != 0)
        vy = x87(vy * guest_ldf32(LAUNCH_JUMP_FACTOR));
    return x87(y + vy);
}

void launch_own(guest_addr f, uint8_t n)
{
    Launch l = velocity(f, n);
    if (guest_ld8(f + HF_HIT_FACING_B) != 0)
        l.x = -l.x;
    store(f, l);
}

void launch_throw(guest_addr f, uint8_t n)
{
    const guest_addr a = guest_ld32(f + HF_LINKED);
    Launch l = velocity(f, n);
    if (guest_ld8(a + HF_FACING) != 0)
        l.x = -l.x;
    l.x = clamp_x(x87(l.x + guest_ldf32(a + HF_VEL_X)));
    l.y = carry_y(l.y, a);
    store(f, l);
}

void face_attacker(guest_addr f)
{
    HitSavedRegs saved;
    guest_call_cdecl(gfn::fighter_face_attacker, {f});
}

uint8_t adjusted_level(guest_addr d, guest_addr e)
{
    uint8_t n = guest_ld8(d + HF_HIT_STUN);
    if (guest_ld8(e + AE_FLAGS_18) & 0x04)
        return n;
    guest_addr a = guest_ld32(d + HF_ATTACKER);
    if (a == 0)
        a = guest_ld32(d + HF_OPPONENT);
    const int32_t v = n + hit_lds8(PUSH_WEIGHT_ADJUST + ((guest_ld8(d + HF_WEIGHT) - guest_ld8(a + HF_WEIGHT) + 7) & 15));
    return (uint8_t)(v < 0 ? 0 : v > (int32_t)PUSH_LEVEL_LAST ? PUSH_LEVEL_LAST : v);
}

void knockback(guest_addr d, uint8_t n)
{
    guest_stf32(d + HF_KNOCKBACK_CHANGE, PUSH_DECELERATION);
    guest_stf32(d + HF_KNOCKBACK,
                title_x87_to_f32(x87(hit_lds16(PUSH_SPEEDS + 2 * n) * (double)guest_ldf32(PUSH_SPEED_SCALE))));
}

void reverse_knockback(guest_addr d)
{
    guest_stf32(d + HF_KNOCKBACK_CHANGE, -PUSH_DECELERATION);
    guest_stf32(d + HF_KNOCKBACK, -guest_ldf32(d + HF_KNOCKBACK));
}

} // namespace

GUEST_FUNCTION(hit_launch_own) { launch_own(guest_cpu()->esi, (uint8_t)guest_arg32(0)); }

GUEST_FUNCTION(hit_launch_attacker)
{
    const guest_addr f = guest_arg32(0);
    Launch l = velocity(f, (uint8_t)guest_arg32(1));
    if (guest_ld8(guest_ld32(f + HF_LINKED) + HF_FACING) != 0)
        l.x = -l.x;
    store(f, l);
}

GUEST_FUNCTION(hit_launch_special_a)
{
    const guest_addr f = guest_cpu()->esi;
    const uint8_t n = (uint8_t)guest_arg32(0);
    face_attacker(f);
    Launch l = velocity(f, n);
    const bool mirrored = guest_ld16(f + HF_FACING_WORD) != 0;
    if ((l.x < k0() && mirrored) || (l.x > k0() && !mirrored))
        l.x = -l.x;
    store(f, l);
}

GUEST_FUNCTION(hit_launch_special_b)
{
    const guest_addr f = guest_cpu()->esi;
    const uint8_t n = (uint8_t)guest_arg32(0);
    face_attacker(f);
    Launch l = velocity(f, n);
    const float fx = guest_ldf32(f + HF_POS_X), hx = guest_ldf32(guest_ld32(f + HF_HITTER) + HF_POS_X);
    if ((fx < hx && l.x < k0()) || (fx > hx && l.x > k0()))
        l.x = -l.x;
    store(f, l);
}

GUEST_FUNCTION(hit_launch_throw) { launch_throw(guest_arg32(0), (uint8_t)guest_arg32(1)); }

GUEST_FUNCTION(hit_launch_standard)
{
    const guest_addr f = guest_cpu()->ecx;
    const uint8_t n = (uint8_t)guest_cpu()->eax;
    guest_addr a = guest_ld32(f + HF_ATTACKER);
    if (a == 0)
        a = guest_ld32(f + HF_OPPONENT);
    if (guest_ld8(a + HF_ACTIVITY) >= 2) {
        launch_own(f, n);
        return;
    }
    Launch l = velocity(f, n);
    const bool negate = (guest_ld16(f + HF_CATCH_WORD) & 0x20) ? guest_ld8(a + HF_FACING) == 0
                                                               : guest_ld8(f + HF_HIT_FACING_B) != 0;
    if (negate)
        l.x = -l.x;
    const double zero = k0();
    if (l.x != zero) {
        const double ax = guest_ldf32(a + HF_VEL_X);
        if ((l.x < zero && ax < guest_ldf32(HIT_UNIT_X)) || (l.x > zero && ax > guest_ldf32(PUSH_CARRY_HIGH)))
            l.x = x87(l.x + ax);
        l.x = clamp_x(l.x);
    }
    l.y = carry_y(l.y, a);
    store(f, l);
}

GUEST_FUNCTION(hit_launch_from_attack)
{
    const guest_addr d = guest_cpu()->eax, h = guest_arg32(0);
    const guest_addr e = guest_ld32(d + HF_ATTACK_ENTRY);
    const uint8_t n = adjusted_level(d, e);
    guest_st16(d + HF_CATCH_WORD, guest_ld16(h + HF_ATTACK_WORD));
    knockback(d, n);
    if (guest_ld8(d + HF_FACING) == 0)
        reverse_knockback(d);
    const uint16_t word = guest_ld16(d + HF_CATCH_WORD);
    if (word & PUSH_WORD_SEQUENCE)
        hit_call_reg(gfn::hit_launch_special_a, {.esi = d}, {n});
    else if (word & PUSH_WORD_SPEED)
        hit_call_reg(gfn::hit_launch_special_b, {.esi = d}, {n});
    else if (!(guest_ld8(e + AE_REACTION) & 0x40))
        hit_call_reg(gfn::hit_launch_standard, {.eax = n, .ecx = d});
    else
        hit_call_reg(gfn::hit_launch_own, {.esi = d}, {n});
}

GUEST_FUNCTION(fighter_reaction_throw)
{
    const guest_addr d = guest_arg32(0);
    const guest_addr e = guest_ld32(d + HF_ATTACK_ENTRY);
    const uint8_t n = adjusted_level(d, e);
    knockback(d, n);
    guest_addr b = guest_ld32(d + HF_LINKED);
    if (b == 0)
        b = guest_ld32(d + HF_OPPONENT);
    if (guest_ld8(b + HF_FACING) != 0)
        reverse_knockback(d);
    if (guest_ld8(d + HF_ACTIVITY) == 2 || (guest_ld8(e + AE_REACTION) & 0x40))
        guest_call_cdecl(gfn::hit_launch_attacker, {d, n});
    else
        guest_call_cdecl(gfn::hit_launch_throw, {d, n});
}

GUEST_MODULE_LIST(title_fighters_hit_launch_functions, "title/fighters/lib/hit_launch", HIT_LAUNCH_FUNCTIONS);
