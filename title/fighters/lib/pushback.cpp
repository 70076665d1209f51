#include "title/fighters/lib/pushback.h"

namespace {

double x87(double v) { return title_x87_round(v); }
double k0() { return guest_ldf32(HIT_ZERO); }

guest_addr attacker_or_opponent(guest_addr d)
{
    const guest_addr x = guest_ld32(d + HF_ATTACKER);
    return x != 0 ? x : guest_ld32(d + HF_OPPONENT);
}

// The speed of a level with its direction; the deceleration goes the other
// way. Returns the signed speed (not yet stored).
double level_speed(guest_addr d, uint32_t level, bool negative)
{
    double v = x87((double)hit_lds16(PUSH_SPEEDS + 2 * level) * guest_ldf32(PUSH_SPEED_SCALE));
    guest_stf32(d + HF_ACC_X, negative ? -PUSH_DECELERATION : PUSH_DECELERATION);
    if (negative)
        v = -v;
    return v;
}

void store_speed(guest_addr d, double v) { guest_stf32(d + HF_PUSH_SPEED, title_x87_to_f32(v)); }

// A fighter that hits with its own body is not body-pushed for a moment.
void mark_self_hit(guest_addr d)
{
    const guest_addr a = guest_ld32(d + HF_ATTACKER);
    if (a != 0 && a == guest_ld32(d + HF_HITTER))
        guest_st8(a + HF_PUSH_EXEMPT, PUSH_EXEMPT_FRAMES);
}

void speed_away(guest_addr d, uint32_t level, guest_addr x)
{
    mark_self_hit(d);
    if (x == 0)
        x = guest_ld32(d + HF_OPPONENT);
    store_speed(d, level_speed(d, level, guest_ldf32(d + HF_POS_X) < guest_ldf32(x + HF_POS_X)));
}

void call_level(GuestEntry routine, bool level_in_cl, guest_addr d, uint8_t level)
{
    HitSavedRegs saved;
    GuestCpuState* c = guest_cpu();
    if (level_in_cl) {
        c->eax = d;
        c->ecx = (c->ecx & ~0xFFu) | level;
    } else {
        c->ecx = d;
        c->eax = (c->eax & ~0xFFu) | level;
    }
    guest_call(routine, GUEST_CONV_REGISTER, {});
}

void call_away(GuestEntry routine, guest_addr d, uint8_t level)
{
    HitSavedRegs saved;
    guest_cpu()->ecx = d;
    guest_call(routine, GUEST_CONV_REGISTER, {level});
}

void move_x(guest_addr f, double dx)
{
    guest_stf32(f + HF_POS_X, title_x87_to_f32(x87((double)guest_ldf32(f + HF_POS_X) + dx)));
}

uint32_t bit_of(uint8_t n) { return 1u << (n & 31); }

} // namespace

GUEST_FUNCTION(hit_pushback_speed_carry)
{
    const guest_addr d = guest_cpu()->ecx;
    const uint8_t level = (uint8_t)guest_cpu()->eax;
    const guest_addr x = attacker_or_opponent(d);
    double v = level_speed(d, level, guest_ld8(d + HF_HIT_FACING_B) != 0);
    const double zero = k0();
    const double xv = guest_ldf32(x + HF_VEL_X);
    // The attacker's own slide carries into the push when it moves along.
    if (v < zero) {
        if (xv < guest_ldf32(HIT_UNIT_X))
            v = x87(v + xv);
    } else if (v > zero) {
        if (xv > guest_ldf32(PUSH_CARRY_HIGH))
            v = x87(v + xv);
    }
    if (v <= zero) {
        if (v < -PUSH_SPEED_LIMIT)
            v = -PUSH_SPEED_LIMIT;
    } else if (v > PUSH_SPEED_LIMIT) {
        v = PUSH_SPEED_LIMIT;
    }
    store_speed(d, v);
}

GUEST_FUNCTION(hit_pushback_speed_side)
{
    const guest_addr d = guest_cpu()->eax;
    const uint8_t level = (uint8_t)guest_cpu()->ecx;
    store_speed(d, level_speed(d, level, guest_ld8(d + HF_HIT_FACING_B) != 0));
}

GUEST_FUNCTION(hit_pushback_speed_facing)
{
    const guest_addr d = guest_cpu()->eax;
    const uint8_t level = (uint8_t)guest_cpu()->ecx;
    store_speed(d, level_speed(d, level, guest_ld8(d + HF_FACING) == 0));
}

GUEST_FUNCTION(hit_pushback_speed_away)
{
    const guest_addr d = guest_cpu()->ecx;
    const uint8_t level = (uint8_t)guest_arg32(0);
    speed_away(d, level, guest_ld32(d + HF_ATTACKER));
}

GUEST_FUNCTION(hit_pushback_speed_away_hitter)
{
    const guest_addr d = guest_cpu()->ecx;
    const uint8_t level = (uint8_t)guest_arg32(0);
    speed_away(d, level, guest_ld32(d + HF_HITTER));
}

GUEST_FUNCTION(hit_pushback_speed_pick)
{
    const guest_addr d = guest_cpu()->edx;
    const guest_addr h = guest_arg32(0);
    uint8_t level = guest_ld8(d + HF_HIT_STUN);
    const uint16_t word = guest_ld16(h + HF_ATTACK_WORD);
    guest_st16(d + HF_CATCH_WORD, word);
    const guest_addr e = guest_ld32(d + HF_ATTACK_ENTRY);
    if (!(guest_ld8(e + AE_FLAGS_18) & 0x04)) {
        const guest_addr x = attacker_or_opponent(d);
        const uint32_t i = (uint32_t)(guest_ld8(d + HF_WEIGHT) - guest_ld8(x + HF_WEIGHT) + 7) & 15;
        level = (uint8_t)(level + hit_lds8(PUSH_WEIGHT_ADJUST + i));
        if (level & 0x80)
            level = 0;
        else if (level > PUSH_LEVEL_LAST)
            level = PUSH_LEVEL_LAST;
    }
    if (word & PUSH_WORD_SEQUENCE)
        call_away(gfn::hit_pushback_speed_away, d, level);
    else if (word & PUSH_WORD_SPEED)
        call_away(gfn::hit_pushback_speed_away_hitter, d, level);
    else if (word & PUSH_WORD_FACING)
        call_level(gfn::hit_pushback_speed_facing, true, d, level);
    else if (guest_ld8(e + AE_REACTION) & 0x40)
        call_level(gfn::hit_pushback_speed_side, true, d, level);
    else
        call_level(gfn::hit_pushback_speed_carry, false, d, level);
}

GUEST_FUNCTION(hit_pushback_speed_pick_entry2)
{
    call_away(gfn::hit_pushback_speed_away, guest_cpu()->edx, (uint8_t)guest_arg32(0));
}

GUEST_FUNCTION(hit_pushback_speed_pick_entry3)
{
    call_away(gfn::hit_pushback_speed_away, guest_cpu()->edx, (uint8_t)guest_arg32(0));
}

GUEST_FUNCTION(fighter_push_check)
{
    const guest_addr f = guest_arg32(0);
    const guest_addr e = guest_ld32(f + HF_ATTACK_ENTRY);
    if (e == 0)
        return;
    const uint16_t word = guest_ld16(f + HF_CATCH_WORD);
    if (word & PUSH_WORD_SEQUENCE) {
        guest_call_cdecl(gfn::fighter_push_seq_step, {f});
        return;
    }
    if (word & PUSH_WORD_SPEED) {
        guest_call_cdecl(gfn::fighter_push_apart, {f});
        return;
    }
    uint8_t dir = guest_ld8(f + HF_HIT_FACING_B);
    if (word & PUSH_WORD_FACING)
        dir = guest_ld8(f + HF_FACING) ^ 1;
    const guest_addr x = attacker_or_opponent(f);
    const uint8_t edge = guest_ld8(f + HF_EDGE_BITS);
    const bool transfer = edge != 0 && !(guest_ld8(e + AE_REACTION) & 0x80) &&
                          (edge & bit_of(guest_ld8(f + HF_FACING) & 1)) &&
                          !(guest_ld8(x + HF_EDGE_BITS) & bit_of(guest_ld8(x + HF_FACING) & 1));
    const guest_addr seq = guest_ld32(f + HF_PUSH_SEQUENCE);
    int32_t v = hit_lds8(seq);
    if (v <= 0)
        return;
    guest_st32(f + HF_PUSH_SEQUENCE, seq + 1);
    if (dir == 0)
        v = -v;
    const double step = x87(v * (double)guest_ldf32(HIT_UNIT_X));
    if (transfer)
        move_x(x, -step);
    else
        move_x(f, step);
}

GUEST_FUNCTION(fighter_push_seq_step)
{
    const guest_addr f = guest_arg32(0);
    guest_call_cdecl(gfn::fighter_face_attacker, {f});
    mark_self_hit(f);
    const guest_addr seq = guest_ld32(f + HF_PUSH_SEQUENCE);
    int32_t v = hit_lds8(seq);
    if (v <= 0)
        return;
    guest_st32(f + HF_PUSH_SEQUENCE, seq + 1);
    if (guest_ld8(f + HF_FACING) == 0)
        v = -v;
    move_x(f, x87(v * (double)guest_ldf32(HIT_UNIT_X)));
}

GUEST_FUNCTION(fighter_push_apart)
{
    const guest_addr f = guest_arg32(0);
    if (guest_ld16(f + HF_CATCH_WORD) & (PUSH_WORD_SEQUENCE | PUSH_WORD_SPEED))
        mark_self_hit(f);
    const uint8_t m = guest_ld8(f + HF_EDGE_BITS);
    const guest_addr e = guest_ld32(f + HF_ATTACK_ENTRY);
    const double zero = k0();
    const double v = guest_ldf32(f + HF_VEL_X);
    const uint8_t facing = guest_ld8(f + HF_FACING);
    bool edge = m != 0 && e != 0 && !(guest_ld8(e + AE_REACTION) & 0x80) && (m & bit_of(facing)) &&
                (facing == 0 ? v >= zero : v <= zero);
    if (edge) {
        const guest_addr x = attacker_or_opponent(f);
        // Both at opposite edges: the fighter moves after all.
        if (guest_ld8(x + HF_EDGE_BITS) == (m ^ 3))
            edge = false;
        else
            move_x(x, -v);
    }
    if (!edge)
        move_x(f, v);
    const double acc = guest_ldf32(f + HF_ACC_X);
    const float nv = title_x87_to_f32(x87(v + acc));
    guest_stf32(f + HF_VEL_X, nv);
    if (x87((double)nv * acc) >= zero) {
        guest_stf32(f + HF_VEL_X, 0.0f);
        guest_stf32(f + HF_ACC_X, 0.0f);
    }
}

GUEST_FUNCTION(fighter_push_step)
{
    const guest_addr f = guest_arg32(0);
    if (guest_ld8(f + HF_ACTIVITY) != 0 || guest_ld8(f + HF_HITSTOP) != 0)
        return;
    const uint8_t frames = guest_ld8(f + HF_PUSH_FRAMES);
    if (frames == 0)
        return;
    guest_st8(f + HF_PUSH_FRAMES, (uint8_t)(frames - 1));
    if ((uint32_t)title_x87_trunc32(guest_ldf32(f + HF_PUSH_STORED)) == 0)
        return;
    const uint32_t vel = guest_ld32(f + HF_VEL_X), acc = guest_ld32(f + HF_ACC_X);
    guest_st32(f + HF_VEL_X, guest_ld32(f + HF_PUSH_STORED));
    guest_st32(f + HF_ACC_X, guest_ld32(f + HF_PUSH_STORED_ACC));
    guest_call_cdecl(gfn::fighter_push_apart, {f});
    guest_st32(f + HF_PUSH_STORED, guest_ld32(f + HF_VEL_X));
    guest_st32(f + HF_PUSH_STORED_ACC, guest_ld32(f + HF_ACC_X));
    guest_st32(f + HF_VEL_X, vel);
    guest_st32(f + HF_ACC_X, acc);
}

GUEST_MODULE_LIST(title_fighters_pushback_functions, "title/fighters/lib/pushback", PUSHBACK_FUNCTIONS);
GUEST_MODULE_LIST(title_fighters_pushback_entries_functions, "title/fighters/lib/pushback", PUSHBACK_ENTRIES);
