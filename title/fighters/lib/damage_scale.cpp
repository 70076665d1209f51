#include "title/fighters/lib/damage_scale.h"

#include "title/sdk/crt.h"

namespace {

double x87(double v) { return title_x87_round(v); }

double percent(guest_addr table, uint32_t index)
{
    return x87((double)guest_ldf32(DAMAGE_PERCENT) * guest_ld8(table + index));
}

double at_least_minimum(double r)
{
    const double m = guest_ldf32(DAMAGE_MINIMUM);
    return r < m ? m : r;
}

// Modifier in percent: the fixed byte, else the timed one; 0 in both: none.
double modified(double r, guest_addr f, guest_addr fixed, guest_addr timed)
{
    uint8_t pct = guest_ld8(f + fixed);
    if (pct == 0)
        pct = guest_ld8(f + timed);
    if (pct == 0)
        return r;
    return x87(x87((double)guest_ldf32(DAMAGE_PERCENT) * pct) * r);
}

} // namespace

int32_t damage_scale(int16_t base, guest_addr entry, guest_addr defender, guest_addr attacker)
{
    const guest_addr match = hit_match();
    const uint8_t level = guest_ld8(match + HM_CPU_LEVEL);
    double d = base;
    if (guest_ld8(attacker + HF_COMPUTER))
        d = x87(percent(DAMAGE_CPU_ATTACKER, level) * d);

    uint32_t hit = guest_ld8(defender + HF_COMBO_HITS);
    if (hit > DAMAGE_COMBO_LAST)
        hit = DAMAGE_COMBO_LAST;
    double combo;
    if (guest_ld8(entry + AE_FLAGS_18) & 0x08) {
        combo = guest_ldf32(DAMAGE_NO_COMBO);
    } else {
        guest_addr table = DAMAGE_COMBO_DEFAULT;
        if (guest_ld8(entry + AE_FLAGS) & 0x20) {
            const int8_t selector = hit_lds8(match + HM_COMBO_TABLE + guest_ld8(attacker + OBJ_SIDE));
            table = guest_ld32(DAMAGE_COMBO_TABLES + 4 * (int32_t)selector);
        }
        combo = guest_ld8(table + hit);
    }
    if (guest_ld8(defender + HF_TEAM_POSITION))
        combo = x87(combo + guest_ldf32(DAMAGE_PARTNER_BONUS));
    const double p = guest_ldf32(DAMAGE_PERCENT);
    double r = at_least_minimum(x87(p * x87(d * combo)));

    double q = percent(DAMAGE_CHARACTER, guest_ld8(defender + OBJ_CHARACTER));
    if (guest_ld8(defender + HF_COMPUTER))
        q = x87(percent(DAMAGE_CPU_DEFENDER, level) * q);

    const int16_t health = hit_lds16(defender + HF_HEALTH);
    uint32_t step = 0;
    while (step < DAMAGE_HEALTH_STEP_COUNT - 1 && health > hit_lds16(DAMAGE_HEALTH_STEPS + 4 * step))
        step++;
    const double h = x87(p * hit_lds16(DAMAGE_HEALTH_STEPS + 2 + 4 * step));
    const uint32_t setting = (uint32_t)(int32_t)hit_lds8(game_state() + HG_DAMAGE_SETTING);
    const double y =
        x87(h * x87(percent(DAMAGE_SETTING, setting) * percent(DAMAGE_ATTACKER, guest_ld8(attacker + HF_DAMAGE_TABLE))));
    r = at_least_minimum(x87(x87(y * q) * r));

    const guest_addr opponent = guest_ld32(defender + HF_OPPONENT);
    if (hit_lds8(opponent + HF_TEAM_COMBO) > 1)
        r = at_least_minimum(x87((double)guest_ldf32(DAMAGE_TEAM_COMBO) * r));
    r = modified(r, attacker, HF_ATTACK_MOD, HF_ATTACK_MOD_T);
    r = modified(r, defender, HF_DEFENCE_MOD, HF_DEFENCE_MOD_T);
    return (int32_t)(uint32_t)crt_ftol(at_least_minimum(r));
}

// ax base damage, ecx AttackEntry, edx defender, esi attacker; eax the damage.
GUEST_FUNCTION(hit_damage_scale)
{
    GuestCpuState* c = guest_cpu();
    const int16_t base = (int16_t)c->eax;
    const guest_addr entry = c->ecx;
    const guest_addr defender = c->edx;
    const guest_addr attacker = c->esi;
    c->eax = (uint32_t)damage_scale(base, entry, defender, attacker);
}

// esi defender (+464 its AttackEntry, +456 the hitting object); eax 0 when
// the hit can be blocked, 1 when not.
GUEST_FUNCTION(hit_unblockable_check)
{
    GuestCpuState* c = guest_cpu();
    const guest_addr d = c->esi;
    const guest_addr entry = guest_ld32(d + HF_ATTACK_ENTRY);
    const guest_addr hitter = guest_ld32(d + HF_HITTER);
    c->eax = 1;
    const uint8_t flags = guest_ld8(entry + AE_FLAGS);
    guest_st8(d + HF_HIT_FLAGS, flags);
    if (flags & 0x08)
        return;
    if (guest_ld8(d + HF_TEAM_POSITION) != 0 || (guest_ld8(hitter + HF_ANIM_CLASS) & 0xE0) == 0)
        return;
    guest_st8(d + HF_REACTION, guest_ld8(entry + AE_REACTION) & 0x1F);
    const uint8_t phase = guest_ld8(d + HF_ACTIVITY);
    const uint8_t state = guest_ld8(d + HF_STATE);
    if (phase == 3 || phase == 2 || (phase == 0 && state == 21) || guest_ld8(d + HF_GROUND) == 3 || state == 25)
        return;
    if ((uint8_t)guest_call_cdecl(gfn::fighter_guard_test, {d}) == 0) {
        c->eax = 1;
        return;
    }
    // A defender in the middle of its own attack cannot block.
    c->eax = (guest_ld8(d + HF_ANIM_CLASS) & 0xE0) != 0 ? 1 : 0;
}

GUEST_MODULE_LIST(title_fighters_damage_scale_functions, "title/fighters/lib/damage_scale", DAMAGE_SCALE_FUNCTIONS);
