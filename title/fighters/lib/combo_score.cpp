#include "title/fighters/lib/combo_score.h"

#include "runtime/core/insn_helpers.h"
#include "title/core/guest_locals.h"
#include "title/fighters/lib/hit_apply.h"
#include "title/fighters/lib/hit_effects.h"

namespace {

// Locked add, then the display limit.
void count_up(guest_addr a, uint16_t n)
{
    guest_lock_add16(a, n);
    if (hit_lds16(a) > (int16_t)COUNTER_MAX)
        guest_st16(a, COUNTER_MAX);
}

void keep_max(guest_addr best, guest_addr current)
{
    if (hit_lds16(current) > hit_lds16(best))
        guest_st16(best, guest_ld16(current));
}

bool scores_fixed() { return guest_ld8(game_state() + HG_SCORES_FIXED) == 3; }

void score_add(guest_addr f, uint32_t hi, uint32_t lo) { guest_call_cdecl(gfn::fighter_score_add, {f, hi, lo}); }

void first_attack(guest_addr w)
{
    const guest_addr match = hit_match();
    if (guest_ld8(match + HM_FIRST_ATTACK) != 0)
        return;
    guest_st8(match + HM_FIRST_ATTACK, (uint8_t)(0x80 | guest_ld8(w + OBJ_SIDE)));
    if (!scores_fixed())
        score_add(w, 0, FIRST_ATTACK_POINTS_LOW);
}

void combo_start(guest_addr d)
{
    const int16_t taken = hit_lds16(d + HF_TAKEN);
    guest_st16(d + HF_TAKEN_BEFORE, (uint16_t)taken);
    if (taken == 0) {
        guest_st16(d + HF_HEALTH_SNAPSHOT, guest_ld16(d + HF_HEALTH));
        guest_st16(d + HF_HEALTH_SHOWN, guest_ld16(d + HF_HEALTH));
        guest_st16(d + HF_HEALTH_DROP, 0);
    }
}

void best_combos(guest_addr w)
{
    const guest_addr match = hit_match();
    if (guest_ld8(match + MR_PHASE) >= 6)
        return;
    keep_max(w + HF_BEST, w + HF_HIT_COUNTER);
    const uint32_t s = guest_ld8(w + OBJ_SIDE);
    keep_max(match + HM_BEST_COMBO + 2 * s, match + HM_HIT_WORD + 2 * s);
}

void count_hit(guest_addr d, guest_addr w, uint16_t n, uint16_t weighted)
{
    const guest_addr match = hit_match();
    const uint32_t s = guest_ld8(w + OBJ_SIDE);
    count_up(w + HF_HIT_COUNTER, n);
    count_up(d + HF_TAKEN, n);
    count_up(d + HF_COMBO_HITS, n);
    count_up(match + HM_HIT_WORD + 2 * s, n);
    count_up(match + HM_HIT_WEIGHTED + 2 * s, weighted);
}

guest_addr owner_of(guest_addr h) { return fighter_record_at(guest_ld8(h + HF_RECORD_NUMBER)); }

void counter_show(guest_addr d, guest_addr a, uint16_t n, bool set)
{
    guest_st8(d + HF_COUNTER_SHOWN, 255);
    combo_start(d);
    if (set) {
        guest_st16(a + HF_HIT_COUNTER, n);
        guest_st16(d + HF_TAKEN, n);
        guest_st16(d + HF_COMBO_HITS, n);
        const guest_addr match = hit_match();
        const uint32_t s = guest_ld8(a + OBJ_SIDE);
        count_up(match + HM_HIT_WORD + 2 * s, n);
        count_up(match + HM_HIT_WEIGHTED + 2 * s, n);
    } else {
        count_hit(d, a, n, n);
    }
    best_combos(a);
}

// The round bonus outputs, packed decimal.
void put(guest_addr hi_out, guest_addr lo_out, uint32_t hi, uint32_t lo)
{
    guest_st32(hi_out, hi);
    guest_st32(lo_out, lo);
}

void table_bonus(guest_addr hi_out, guest_addr lo_out, guest_addr table, uint32_t i)
{
    const uint32_t v = (uint32_t)(int32_t)hit_lds16(table + 2 * i);
    if (v == 0)
        put(hi_out, lo_out, 0, 0);
    else
        put(hi_out, lo_out, v >> 8, v << 24);
}

void bonus_vitality(guest_addr hi_out, guest_addr lo_out)
{
    const guest_addr match = hit_match();
    const int8_t side = hit_lds8(match + HM_ROUND_WINNER);
    // No winner: no team to count.
    if (side < 0) {
        put(hi_out, lo_out, 0, 0);
        return;
    }
    int32_t sum = 0;
    guest_addr team[3];
    for (uint32_t m = 0; m < 3; m++) {
        team[m] = guest_ld32(match + MR_TEAM + 12 * (uint32_t)side + 4 * m);
        sum += hit_lds16(team[m] + HF_HEALTH);
    }
    uint32_t s = combo_bcd_from_int((uint32_t)sum * 200u / FULL_HEALTH);
    for (guest_addr f : team)
        if (hit_lds16(f + HF_HEALTH) == (int16_t)FULL_HEALTH) {
            guest_st8(BCD_CARRY, 0);
            uint32_t r = 0;
            for (uint32_t i = 0; i < 4; i++)
                r |= (uint32_t)combo_bcd_digit_add((uint8_t)(s >> (8 * i)), (uint8_t)(0x300u >> (8 * i))) << (8 * i);
            s = r;
        }
    put(hi_out, lo_out, s >> 12, s << 20);
}

void bonus_time(guest_addr hi_out, guest_addr lo_out)
{
    uint8_t i = (uint8_t)(hit_lds8(hit_match() + HM_ROUND_TIME) / 10);
    if (i > 9)
        i = 9;
    table_bonus(hi_out, lo_out, SCORE_TIME, i);
}

void bonus_side_count(guest_addr hi_out, guest_addr lo_out)
{
    const guest_addr match = hit_match();
    const int8_t side = hit_lds8(match + HM_ROUND_WINNER);
    if (side < 0) {
        put(hi_out, lo_out, 0, 0);
        return;
    }
    uint8_t i = guest_ld8(match + HM_SIDE_COUNT + (uint32_t)side);
    if (i > 4)
        i = 4;
    table_bonus(hi_out, lo_out, SCORE_SIDE_COUNT, i);
}

} // namespace

uint8_t combo_bcd_digit_add(uint8_t a, uint8_t b)
{
    uint32_t low = (a & 0x0Fu) + (b & 0x0Fu) + (guest_ld8(BCD_CARRY) & 1u);
    if (low > 9)
        low = (low - 10) | 0x10;
    const uint32_t t = (a & 0xF0u) + (b & 0xF0u) + low;
    if (t > 0x99) {
        guest_st8(BCD_CARRY, 1);
        return (uint8_t)(t + 0x60);
    }
    guest_st8(BCD_CARRY, 0);
    return (uint8_t)t;
}

uint32_t combo_bcd_from_int(uint32_t v)
{
    uint32_t r = 0, k = 0;
    do {
        r += (v % 10) << (k & 31);
        v /= 10;
        k += 4;
    } while (v != 0);
    return r;
}

void combo_bcd_add(guest_addr score, uint32_t hi, uint32_t lo)
{
    guest_st8(BCD_CARRY, 0);
    for (uint32_t i = 0; i < 8; i++) {
        const uint8_t b = (uint8_t)((i < 4 ? lo : hi) >> (8 * (i & 3)));
        guest_st8(score + i, combo_bcd_digit_add(guest_ld8(score + i), b));
    }
    if (guest_ld32(score + 4) > SCORE_HIGH_MAX) {
        guest_st32(score + 4, SCORE_HIGH_MAX);
        guest_st32(score, SCORE_LOW_MAX);
    }
}

GUEST_FUNCTION(fighter_counter_show) { counter_show(guest_arg32(0), guest_arg32(1), (uint16_t)guest_arg32(2), false); }

GUEST_FUNCTION(fighter_counter_set) { counter_show(guest_arg32(0), guest_arg32(1), (uint16_t)guest_arg32(2), true); }

GUEST_FUNCTION(fighter_bcd_digit_add)
{
    GuestCpuState* c = guest_cpu();
    const uint8_t r = combo_bcd_digit_add((uint8_t)c->edx, (uint8_t)c->ecx);
    c->eax = (c->eax & ~0xFFu) | r;
}

GUEST_FUNCTION(fighter_bcd_from_int) { guest_cpu()->eax = combo_bcd_from_int(guest_cpu()->eax); }

GUEST_FUNCTION(fighter_bcd_add)
{
    const guest_addr score = guest_cpu()->esi;
    combo_bcd_add(score, guest_arg32(0), guest_arg32(1));
}

GUEST_FUNCTION(fighter_score_add)
{
    const guest_addr f = guest_arg32(0);
    const uint32_t hi = guest_arg32(1), lo = guest_arg32(2);
    if (scores_fixed())
        return;
    combo_bcd_add(fighter_record_at(guest_ld8(f + OBJ_SIDE)) + HF_SCORE, hi, lo);
}

GUEST_FUNCTION(fighter_bonus_vitality) { bonus_vitality(guest_arg32(0), guest_arg32(1)); }

GUEST_FUNCTION(fighter_bonus_time) { bonus_time(guest_arg32(0), guest_arg32(1)); }

GUEST_FUNCTION(fighter_bonus_side_count) { bonus_side_count(guest_arg32(0), guest_arg32(1)); }

GUEST_FUNCTION(fighter_round_bonus_total)
{
    const guest_addr hi_out = guest_arg32(0), lo_out = guest_arg32(1);
    GuestLocals locals(16);
    const guest_addr total = locals.at(0), part = locals.at(8);
    guest_st32(total, 0);
    guest_st32(total + 4, 0);
    bonus_vitality(part + 4, part);
    combo_bcd_add(total, guest_ld32(part + 4), guest_ld32(part));
    bonus_time(part + 4, part);
    combo_bcd_add(total, guest_ld32(part + 4), guest_ld32(part));
    bonus_side_count(part + 4, part);
    combo_bcd_add(total, guest_ld32(part + 4), guest_ld32(part));
    const uint32_t hi = guest_ld32(total + 4), lo = guest_ld32(total);
    put(hi_out, lo_out, hi, lo);
    const int8_t side = hit_lds8(hit_match() + HM_ROUND_WINNER);
    if (side >= 0 && !scores_fixed())
        score_add(fighter_record_at(side == 0 ? 0 : 1), hi, lo);
}

GUEST_FUNCTION(fighter_counter_update)
{
    const guest_addr d = guest_arg32(0), h = guest_arg32(1);
    const guest_addr w = owner_of(h);
    first_attack(w);
    combo_start(d);
    count_hit(d, w, 1, 1);
    best_combos(w);
}

GUEST_FUNCTION(fighter_counter_update_entry)
{
    const guest_addr d = guest_arg32(0), h = guest_arg32(1), e = guest_arg32(2);
    const guest_addr w = owner_of(h);
    first_attack(w);
    combo_start(d);
    if (guest_ld8(e + AE_FLAGS_18) & 0x10)
        return;
    const uint8_t weight = guest_ld8(e + 24);
    count_hit(d, w, 1, weight != 0 ? weight : 1);
    best_combos(w);
    const uint8_t flags = guest_ld8(e + AE_FLAGS);
    if (flags & 0x30) {
        guest_st16(w + HF_STYLE_BEFORE, guest_ld16(w + HF_STYLE));
        guest_st16(w + HF_STYLE, (uint16_t)(guest_ld16(w + HF_STYLE) | (flags & 0x30)));
    }
    const uint8_t last = guest_ld8(w + HF_LAST_STYLE);
    guest_st8(w + HF_LAST_STYLE_BEFORE, last);
    uint8_t st = 0;
    if (guest_ld8(w + HF_GROUND) == 2) {
        st = (last & 1) ? 3 : 1;
        if (guest_ld8(d + HF_GROUND) == 2)
            st |= 4;
    }
    if ((flags & 0x70) == 0)
        st |= 8;
    guest_st8(w + HF_LAST_STYLE, st);
    const uint8_t sum = (uint8_t)(guest_ld8(w + HF_STYLE_SUM) | st);
    guest_st8(w + HF_STYLE_SUM, sum);
    if ((sum & 0x0E) == 0x0E && hit_lds16(w + HF_HIT_COUNTER) >= 3)
        guest_lock_or8(w + HF_STYLE, 1);
}

GUEST_FUNCTION(fighter_update_hit_counter)
{
    const guest_addr f = guest_arg32(0);
    const guest_addr match = hit_match();
    const uint32_t s = guest_ld8(f + OBJ_SIDE);
    const guest_addr o = guest_ld32(match + MR_TEAM + 12 * (s ^ 1u));
    const uint32_t t = guest_ld8(o + OBJ_SIDE);
    guest_st8(f + HF_STUN_GUARD_A, 0);
    guest_st8(f + HF_COUNTER_SHOWN, 0);
    guest_st8(f + HF_PARTNER_HITS, 0);
    guest_st16(f + HF_TAKEN, 0);
    guest_st16(f + HF_COMBO_HITS, 0);
    const guest_addr words = match + HM_HIT_WORD + 2 * t, weighted = match + HM_HIT_WEIGHTED + 2 * t;
    if (guest_ld16(words) == 0 || guest_ld16(weighted) == 0)
        return;
    // A team mate still showing its counter keeps the combo open.
    for (uint32_t m = 0; m < 3; m++)
        if (guest_ld8(guest_ld32(match + MR_TEAM + 12 * s + 4 * m) + HF_COUNTER_SHOWN) != 0)
            return;
    guest_st16(o + HF_HIT_COUNTER, 0);
    guest_st16(o + HF_STYLE, 0);
    guest_st8(o + HF_AIR_COMBO_HITS, 0);
    guest_st8(o + HF_STYLE_SUM, 0);
    guest_st8(o + HF_LAST_STYLE_BEFORE, guest_ld8(o + HF_LAST_STYLE));
    guest_st8(o + HF_LAST_STYLE, 0);
    if (guest_ld8(game_state() + HG_NO_COMBO_BONUS) == 0) {
        const int32_t n = hit_lds16(words);
        if (n * n > 1) {
            const uint32_t b = combo_bcd_from_int((uint32_t)(n * n));
            if (n > 2)
                guest_st32(match + HM_LONG_COMBO + 4 * t, b);
            score_add(o, b >> 20, b << 12);
        }
    }
    guest_st16(words, 0);
    guest_st16(weighted, 0);
}

GUEST_FUNCTION(fighter_score_award)
{
    const guest_addr f = guest_arg32(0);
    first_attack(guest_ld32(f + HF_LINKED));
}

GUEST_FUNCTION(fighter_score_for_damage)
{
    const guest_addr a = guest_arg32(0), e = guest_arg32(1);
    if (scores_fixed())
        return;
    uint32_t i = guest_ld8(e + AE_DAMAGE) / 5u;
    if (i > 10)
        i = 10;
    score_add(a, 0, (uint32_t)(int32_t)hit_lds16(SCORE_DAMAGE + 2 * i));
}

GUEST_MODULE_LIST(title_fighters_combo_score_functions, "title/fighters/lib/combo_score", COMBO_SCORE_FUNCTIONS);
