#include "title/fighters/lib/pushback_stun.h"

#include "title/fighters/lib/hit_fighter_services.h"
#include "title/fighters/lib/hit_resolve.h"
#include "title/fighters/lib/pushback.h"

namespace {

double x87(double v) { return title_x87_round(v); }

void add_to(guest_addr a, double v) { guest_stf32(a, title_x87_to_f32(x87((double)guest_ldf32(a) + v))); }

// From the edge test on: the attacker takes the knock-back at an edge, then
// motion and gravity.
void step_from_edge(guest_addr f, uint8_t direction, uint8_t edge)
{
    const guest_addr e = guest_ld32(f + HF_ATTACK_ENTRY);
    if (edge != 0 && guest_ld8(f + HF_TEAM_HOLD) == 0 && e != 0 && !(guest_ld8(e + AE_REACTION) & 0x80) &&
        ((direction + 1u) & 31) > 2) {
        guest_addr p = guest_ld32(f + HF_ATTACKER);
        if (p == 0)
            p = guest_ld32(f + HF_OPPONENT);
        if (guest_ld8(p + HF_EDGE_BITS) != (edge ^ 3))
            add_to(p + HF_POS_X, -(double)guest_ldf32(f + HF_KNOCKBACK));
    }
    add_to(f + HF_POS_X, guest_ldf32(f + HF_VEL_X));
    add_to(f + HF_VEL_X, guest_ldf32(f + HF_ACC_X));
    add_to(f + HF_POS_Y, guest_ldf32(f + HF_VEL_Y));
    add_to(f + HF_VEL_Y, guest_ldf32(f + HF_ACC_Y));
    if (guest_ldf32(f + HF_VEL_Y) > guest_ldf32(AIR_SPEED_UP))
        guest_stf32(f + HF_VEL_Y, AIR_SPEED_LIMIT);
    if (guest_ldf32(f + HF_VEL_Y) < guest_ldf32(AIR_SPEED_DOWN))
        guest_stf32(f + HF_VEL_Y, -AIR_SPEED_LIMIT);
}

} // namespace

uint32_t hit_push_class(guest_addr e)
{
    const uint8_t flags3 = guest_ld8(e + AE_FLAGS_3);
    if ((flags3 & 0x78) == 0) {
        const uint8_t level = guest_ld8(e + AE_HIT_STUN);
        return level < 5 ? 0 : level < 12 ? 1 : 2;
    }
    if (flags3 & 0x08)
        return 4;
    return ((flags3 >> 4) & 7) - 1u;
}

GUEST_FUNCTION(hit_pushback_set)
{
    const guest_addr d = guest_cpu()->esi, h = guest_cpu()->edx;
    const uint16_t word = guest_ld16(h + HF_ATTACK_WORD);
    guest_st16(d + HF_CATCH_WORD, word);
    if (word & PUSH_WORD_SPEED) {
        hit_call_reg(gfn::hit_pushback_speed_pick, {.edx = d}, {h});
        guest_st32(d + HF_VEL_X, guest_ld32(d + HF_PUSH_SPEED));
        return;
    }
    guest_st32(d + HF_PUSH_SEQUENCE, guest_ld32(PUSH_AMOUNTS + 4 * hit_push_class(guest_ld32(d + HF_ATTACK_ENTRY))));
    guest_stf32(d + HF_VEL_X, 0.0f);
}

GUEST_FUNCTION(hit_pushback_step)
{
    const guest_addr f = guest_arg32(0);
    const guest_addr a = guest_ld32(f + HF_ATTACKER);
    if ((guest_ld16(f + HF_CATCH_WORD) & 0x1010) && guest_ld32(f + HF_HITTER) == a)
        guest_st8(a + HF_PUSH_EXEMPT, 3);
    const double k = guest_ldf32(HIT_ZERO);
    const double change = guest_ldf32(f + HF_KNOCKBACK_CHANGE);
    add_to(f + HF_KNOCKBACK, change);
    if (change != k && x87((double)guest_ldf32(f + HF_KNOCKBACK) * change) > k) {
        guest_stf32(f + HF_KNOCKBACK, 0.0f);
        guest_stf32(f + HF_KNOCKBACK_CHANGE, 0.0f);
    }
    step_from_edge(f, guest_ld8(f + HF_REACT_TIME), guest_ld8(f + HF_EDGE_BITS));
}

GUEST_FUNCTION(hit_pushback_step_2)
{
    const GuestCpuState* c = guest_cpu();
    step_from_edge(c->ecx, (uint8_t)c->eax, (uint8_t)c->edx);
}

GUEST_FUNCTION(fighter_stun_gauge_set)
{
    const guest_addr f = guest_arg32(0);
    const uint16_t setting = (uint16_t)guest_arg32(1);
    uint8_t delay = (uint8_t)guest_arg32(2), limit = (uint8_t)guest_arg32(3);
    guest_st16(f + HF_STUN_SETTING, setting);
    guest_st8(f + HF_STUN_STATE, 0);
    guest_st8(f + HF_STUN_FILL, 0);
    if (delay == 0 && limit == 0) {
        const uint32_t id = guest_ld8(f + OBJ_CHARACTER);
        delay = guest_ld8(STUN_GAUGE_TABLE + 2 * id);
        limit = guest_ld8(STUN_GAUGE_TABLE + 2 * id + 1);
    }
    guest_st8(f + HF_STUN_RELOAD, delay);
    guest_st8(f + HF_STUN_LIMIT, limit);
}

GUEST_FUNCTION(fighter_stun_gauge_tick)
{
    const guest_addr f = guest_arg32(0);
    const uint8_t contact = guest_ld8(f + HF_HIT_CONTACT);
    if (contact != 0 && guest_ld8(f + HF_ACTIVITY) == 0 && guest_ld16(f + HF_HEALTH) != 0 && (contact & 0xC0) == 0) {
        guest_st8(f + HF_STUN_STATE, (uint8_t)(guest_ld8(f + HF_STUN_STATE) + 1));
        guest_st8(f + HF_HITSTOP, (uint8_t)(guest_ld8(f + HF_HITSTOP) + STUN_SHAKE_FRAMES));
        guest_call_cdecl(gfn::fighter_stun_shake, {f});
        return;
    }
    const uint8_t recover = guest_ld8(f + HF_STUN_RECOVER);
    if (recover != 0) {
        guest_st8(f + HF_STUN_RECOVER, (uint8_t)(recover - 1));
        if (recover == 1)
            guest_st8(f + HF_STUN_FILL, 0);
    }
}

// A tail jump: the routine returns to this routine's caller with the same
// argument, so calling it with that argument is the same.
GUEST_FUNCTION(fighter_frame_tail)
{
    const guest_addr f = guest_arg32(0);
    guest_call_indirect(guest_ld32(STUN_ROUTINES + 4 * guest_ld8(f + HF_STUN_STATE)), GUEST_CONV_CDECL, {f});
}

GUEST_MODULE_LIST(title_fighters_pushback_stun_functions, "title/fighters/lib/pushback_stun", PUSHBACK_STUN_FUNCTIONS);
