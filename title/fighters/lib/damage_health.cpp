#include "title/fighters/lib/damage_health.h"

#include "runtime/core/insn_helpers.h"
#include "runtime/core/mlog.h"
#include "title/core/entries/platform.h"
#include "title/core/guest_locals.h"
#include "title/game/entries/common_effects.h"
#include "title/game/entries/screens.h"
#include "title/sdk/crt.h"
#include "title/sound/entries/sound.h"

MLOG_MODULE("[HIT] ");

guest_addr hit_reaction_routine(uint32_t ground, uint32_t kind)
{
    if (ground >= REACTION_GROUND_STATES || kind >= REACTION_KINDS) {
        static bool reported = false;
        if (!reported) {
            reported = true;
            LOG_WARN("reaction of ground state %u and kind %u lies outside the reaction table: none runs\n", ground,
                     kind);
        }
        return 0;
    }
    return guest_ld32(REACTION_TABLE + 4 * (REACTION_KINDS * ground + kind));
}

namespace {

uint8_t side_of(guest_addr f) { return guest_ld8(f + OBJ_SIDE); }

void pad_request(guest_addr f, uint32_t value) { guest_call_cdecl(gfn::mode_pad_request_set, {side_of(f), value}); }

void recoverable_drop(guest_addr f, guest_addr damage_at)
{
    HitSavedRegs saved;
    guest_cpu()->esi = f;
    guest_cpu()->eax = damage_at;
    guest_call(gfn::hit_recoverable_drop, GUEST_CONV_REGISTER, {});
}

void ko_apply(guest_addr f)
{
    HitSavedRegs saved;
    guest_cpu()->esi = f;
    guest_call(gfn::hit_ko_apply, GUEST_CONV_REGISTER, {});
}

int16_t health(guest_addr f) { return hit_lds16(f + HF_HEALTH); }

// The no-knock-out switch keeps a fighter at 1 health and 1 recoverable.
void keep_alive(guest_addr f)
{
    guest_st16(f + HF_HEALTH, 1);
    if (hit_lds16(f + HF_RECOVERABLE) <= 0)
        guest_st16(f + HF_RECOVERABLE, 1);
}

void health_bar_mark(guest_addr f, uint32_t amount)
{
    HitSavedRegs saved;
    guest_cpu()->eax = f;
    guest_call(gfn::hit_health_bar_mark, GUEST_CONV_REGISTER, {amount});
}

// The recoverable drop of a hit under the normal rule: three times the
// damage times the factor, at least the minimum.
int32_t normal_recoverable(int16_t d)
{
    double x = title_x87_round((double)(3 * (int32_t)d) * guest_ldf32(RECOVERABLE_FACTOR));
    const double minimum = guest_ldf32(RECOVERABLE_MINIMUM);
    if (x < minimum)
        x = minimum;
    return (int32_t)(uint32_t)crt_ftol(x);
}

} // namespace

GUEST_FUNCTION(hit_recoverable_drop)
{
    const guest_addr f = guest_cpu()->esi;
    const guest_addr damage_at = guest_cpu()->eax;
    const int16_t d = hit_lds16(damage_at);
    if (d == 0)
        return;
    const guest_addr gs = game_state();
    int32_t r;
    if (guest_ld8(gs + HG_SHARED_HEALTH) != 0) {
        r = d;
    } else {
        switch (hit_lds8(gs + HG_RECOVERABLE_MODE)) {
        case 1:
            return;
        case 2:
            r = d;
            break;
        default:
            // Mode 0, and any value the option screens never write, follow
            // the normal rule.
            if (guest_ld8(f + HF_TEAM_POSITION) != 0)
                return;
            r = normal_recoverable(d);
            break;
        }
    }
    guest_lock_add16(f + HF_RECOVERABLE, (uint16_t)-r);
    if (hit_lds16(f + HF_RECOVERABLE) < 0)
        guest_st16(f + HF_RECOVERABLE, 0);
    guest_st16(f + HF_RECOVERABLE_DROP, (uint16_t)r);
}

GUEST_FUNCTION(hit_health_lose)
{
    const guest_addr f = guest_arg32(0);
    const int32_t amount = (int32_t)guest_arg32(1);
    GuestLocals locals(4);
    const guest_addr d_at = locals.at(0);
    const int16_t d = (int16_t)-amount;
    guest_st16(d_at, (uint16_t)d);
    pad_request(f, d > 13 ? PAD_HIT_STRONG : PAD_HIT_LIGHT);
    recoverable_drop(f, d_at);
    guest_lock_add16(f + HF_HEALTH, (uint16_t)-hit_lds16(d_at));
    if (health(f) < 0) {
        guest_st16(f + HF_HEALTH, 0);
        if (guest_ld8(game_state() + HG_NO_KO) != 0)
            keep_alive(f);
    }
}

GUEST_FUNCTION(hit_ko_apply)
{
    const guest_addr f = guest_cpu()->esi;
    guest_st16(f + HF_RECOVERABLE, 0);
    guest_st16(f + HF_HEALTH, 0);
    guest_st32(LAST_KO_ENTRY, guest_ld32(f + HF_ATTACK_ENTRY));
    guest_st8(LAST_KO_INDEX, guest_ld8(f + HF_ATTACK_INDEX));
    guest_st32(LAST_KO_ATTACKER, guest_ld32(f + HF_ATTACKER));
    // Characters 20 and 58 lose their armour.
    if ((guest_ld32(f + HF_MASK_HIGH) & 0x4000000) || (guest_ld32(f + HF_MASK_LOW) & 0x100000)) {
        guest_st8(f + HF_ARMOUR, 0);
        guest_call_cdecl(gfn::object_color_effect_update, {f, COLOUR_PLAIN});
    }
    const guest_addr count_at = hit_match() + HM_KO_COUNT + side_of(f);
    bool effect;
    if (guest_ld8(game_state() + HG_TEAM_OPTION) != 0) {
        guest_lock_add8(count_at, 1);
        effect = guest_ld8(f + HF_FIRST_MEMBER) == 0;
    } else {
        guest_st8(count_at, (uint8_t)(guest_ld8(count_at) + 1));
        effect = guest_ld8(count_at) < 3;
    }
    if (effect)
        guest_call_cdecl(gfn::effect_spawn_from_parent, {f, EFFECT_KNOCK_OUT});
    pad_request(f, PAD_KNOCK_OUT);
}

GUEST_FUNCTION(hit_team_health_share)
{
    const guest_addr f = guest_arg32(0);
    const guest_addr gs = game_state();
    if (guest_ld8(gs + HG_SHARED_HEALTH) == 0)
        return;
    const guest_addr match = hit_match();
    for (uint32_t i = 0; i < 2; i++) {
        const uint32_t j = (guest_ld8(f + HF_TEAM_POSITION) + 1 + i) % 3;
        const guest_addr g = guest_ld32(match + MR_TEAM + 12 * side_of(f) + 4 * j);
        guest_st16(g + HF_HEALTH, guest_ld16(f + HF_HEALTH));
        guest_st16(g + HF_RECOVERABLE, guest_ld16(f + HF_RECOVERABLE));
        if (health(f) != 0 || guest_ld8(g + HF_KO_DONE) != 0 || guest_ld8(g + HF_ON_STAGE) == 0 ||
            guest_ld8(g + HF_ACTIVITY) == 2)
            continue;
        if (guest_ld8(g + HF_ACTIVITY) == 0 && guest_ld8(g + HF_HIT_CONTACT) == 0) {
            guest_st32(g + HF_HITTER, guest_ld32(f + HF_HITTER));
            guest_st8(g + HF_ATTACK_INDEX, guest_ld8(f + HF_ATTACK_INDEX));
            guest_st8(g + HF_REACTION, guest_ld8(f + HF_REACTION));
            guest_st32(g + HF_ATTACKER, guest_ld32(f + HF_ATTACKER));
            guest_st8(g + HF_HIT_FACING_B, guest_ld8(guest_ld32(f + HF_ATTACKER) + HF_FACING));
            guest_st8(g + HF_HIT_FACING_A, guest_ld8(f + HF_FACING));
            guest_st8(g + HF_HIT_CONTACT, guest_ld8(f + HF_HIT_CONTACT));
        }
        if (guest_ld8(g + HF_GROUND) == 3) {
            guest_st8(g + HF_GROUND, 1);
            guest_call_cdecl(gfn::fighter_face_opponent, {g});
        }
        if (guest_ld8(g + HF_REACTION) != REACTION_SHARED_KO) {
            guest_st8(g + HF_REACT_TIME, 30);
            guest_st8(g + HF_HIT_STUN, guest_ld8(match + MR_PHASE) >= 6 ? 8 : 12);
        }
        guest_st8(g + HF_SHARED_KO, 10);
        guest_st8(g + HF_REACTION, REACTION_SHARED_KO);
        guest_st8(g + HF_HIT_691, 0);
        guest_st8(g + HF_KO_DONE, 255);
        guest_call_cdecl(gfn::sound_character_play, {g, SOUND_CHARACTER_KO});
        const guest_addr hitter = guest_ld32(g + HF_HITTER);
        guest_st32(g + HF_ATTACK_ENTRY,
                   guest_ld32(hitter + HF_ATTACKS) + AE_SIZE * (guest_ld8(g + HF_ATTACK_INDEX) & 0x7Fu));
        const guest_addr routine = hit_reaction_routine(guest_ld8(g + HF_GROUND), guest_ld8(g + HF_REACTION));
        if (routine != 0)
            guest_call_indirect(routine, GUEST_CONV_CDECL, {g, hitter});
        for (uint32_t w = 0; w < 3; w++)
            guest_st32(g + OBJ_SCALE + 4 * w, guest_ld32(g + HF_SCALE_SAVE + 4 * w));
        guest_st8(g + HF_ACTIVITY, 3);
        guest_st8(g + 7, 0);
        guest_st8(g + 6, 0);
        guest_st8(g + HF_BYTE_588, 0);
        guest_st8(g + HF_ACTIVE, 1);
        guest_st32(g + 72, 0);
        guest_stf32(g + 280, 1.0f);
        guest_call_cdecl(gfn::fighter_set_state, {g, STATE_HIT});
    }
}

GUEST_FUNCTION(hit_health_bar_mark)
{
    const guest_addr f = guest_cpu()->eax;
    const uint32_t amount = guest_arg32(0);
    if ((amount & 0xFFFF) != 0) {
        guest_st16(f + HF_HEALTH_DROP, (uint16_t)(guest_ld16(f + HF_HEALTH_SHOWN) - guest_ld16(f + HF_HEALTH)));
        guest_st16(f + HF_HEALTH_SHOWN, guest_ld16(f + HF_HEALTH));
    }
    if (guest_ld8(game_state() + HG_NO_KO) != 0)
        guest_st16(f + HF_BAR_TIMER, 50);
}

GUEST_FUNCTION(hit_ko_sound)
{
    const guest_addr d = guest_cpu()->ecx;
    const guest_addr a = guest_ld32(d + HF_ATTACKER);
    if (a == 0)
        return;
    // Character 30's attack 34 has a knock-out line of its own.
    if (guest_ld8(a + OBJ_CHARACTER) == 30 && guest_ld8(d + HF_ATTACK_INDEX) == 34)
        guest_call_cdecl(gfn::sound_character_play, {a, SOUND_CHARACTER_KO_LINE});
    else
        guest_call_cdecl(gfn::sound_play_at_object, {a, SOUND_KNOCK_OUT});
}

GUEST_FUNCTION(hit_team_lock_clear)
{
    const guest_addr f = guest_cpu()->esi;
    const guest_addr match = hit_match();
    guest_addr team[3];
    bool release = guest_ld8(match + HM_HOLD_RELEASE) != 0 ||
                   guest_ld8(guest_ld32(f + HF_ATTACKER) + HF_TEAM_POSITION) != 0;
    for (uint32_t m = 0; m < 3; m++) {
        team[m] = guest_ld32(match + MR_TEAM + 12 * (side_of(f) ^ 1u) + 4 * m);
        release |= guest_ld8(team[m] + HF_ACTIVITY) >= 3;
    }
    if (!release)
        return;
    guest_st8(f + HF_TEAM_HOLD, 0);
    for (guest_addr g : team)
        guest_st8(g + HF_TEAM_HOLD, 0);
}

GUEST_FUNCTION(hit_damage_apply)
{
    const guest_addr d = guest_cpu()->edi;
    const guest_addr h = guest_arg32(0);
    const guest_addr a = guest_ld32(d + HF_ATTACKER);
    const guest_addr e = guest_ld32(d + HF_ATTACK_ENTRY);
    const guest_addr match = hit_match();
    const guest_addr gs = game_state();
    guest_st8(d + HF_HIT_FLAGS_3, guest_ld8(e + AE_FLAGS_3));
    guest_st8(d + HF_HIT_691, 0);
    if (guest_ld8(a + HF_TEAM_POSITION) != 0)
        guest_lock_add8(d + HF_PARTNER_HITS, 1);
    pad_request(d, guest_ld8(e + AE_DAMAGE) > 13 ? PAD_HIT_STRONG : PAD_HIT_LIGHT);

    GuestLocals locals(4);
    const guest_addr d_at = locals.at(0);
    const bool fighting = guest_ld8(match + MR_PHASE) == MATCH_PHASE_FIGHT;
    uint32_t damage = guest_ld8(e + AE_DAMAGE);
    if (damage != 0 && fighting) {
        HitSavedRegs saved;
        GuestCpuState* c = guest_cpu();
        c->eax = damage;
        c->ecx = e;
        c->edx = d;
        c->esi = fighter_record_at(guest_ld8(h + HF_RECORD_NUMBER));
        damage = guest_call(gfn::hit_damage_scale, GUEST_CONV_REGISTER, {});
    }
    guest_st16(d_at, (uint16_t)damage);
    if (fighting && health(d) != 0) {
        recoverable_drop(d, d_at);
        guest_lock_add16(d + HF_HEALTH, (uint16_t)-hit_lds16(d_at));
        if (health(d) <= 0) {
            if ((guest_ld8(e + AE_FLAGS_18) & 0x20) || guest_ld8(gs + HG_NO_KO) != 0)
                keep_alive(d);
            else
                ko_apply(d);
        }
        health_bar_mark(d, guest_ld16(d_at));
        guest_call_cdecl(gfn::hit_team_health_share, {d});
    }
    guest_st8(d + HF_HIT_FLAGS, guest_ld8(e + AE_FLAGS));
    guest_st8(d + HF_HIT_BYTE_582, guest_ld8(e + AE_BYTE_6));
    guest_st16(d + HF_HIT_WORD_576, guest_ld16(e + AE_WORD_7));

    uint8_t kind = guest_ld8(e + AE_REACTION) & 0x1F;
    if (guest_ld16(h + HF_ATTACK_WORD) & 0x08)
        kind = 9;
    const bool reacting = guest_ld8(d + HF_ACTIVITY) == 3;
    const uint8_t current = guest_ld8(d + HF_REACTION);
    if (kind == 9 && reacting && (current == 9 || current == 23) && (guest_ld8(d + HF_HIT_FLAGS_3) & 7) != 5)
        kind = 1;
    else if (kind == 20 && reacting && current == 20)
        kind = 1;
    guest_st8(d + HF_REACTION, kind);
    if (guest_ld8(d + HF_GROUND) == 3 && (guest_ld16(h + HF_ATTACK_WORD) & 0x40))
        guest_st8(d + HF_KNOCKED_DOWN, 255);

    const uint8_t recovery = guest_ld8(e + AE_RECOVERY);
    if (recovery != 0) {
        guest_st8(d + HF_RECOVERY, recovery & 0x3F);
        guest_st8(d + HF_DEFEND_CLASS, 0);
        if (guest_ld8(h + HO_MODE) == 0) {
            guest_st8(h + HF_RECOVERY, guest_ld8(d + HF_RECOVERY));
            guest_st8(h + HF_DEFEND_CLASS, 0);
        }
    }
    const uint8_t stun_add = guest_ld8(e + AE_STUN);
    if (stun_add != 0) {
        const uint32_t draw = guest_call_cdecl(gfn::rng_next, {}) & 31;
        const uint8_t t = (uint8_t)(stun_add + guest_ld8(STUN_ADDS + draw));
        const uint8_t s = guest_ld8(d + HF_STUN);
        if (s != 1 && s <= t && t < 20) {
            guest_st8(d + HF_STUN, 1);
        } else if (guest_ld8(d + HF_STUN_GUARD_A) == 0 && guest_ld8(d + HF_STUN_GUARD_B) == 0) {
            const uint8_t left = (uint8_t)(s - t);
            guest_st8(d + HF_STUN, (left & 0x80) ? 0 : left);
        }
    }
    guest_st8(d + HF_REACT_TIME,
              (guest_ld8(d + HF_ATTACK_INDEX) & 0x80) ? guest_ld8(h + HO_REACT_TIME) : guest_ld8(e + AE_REACT_TIME));
    guest_st8(d + HF_HIT_STUN, guest_ld8(e + AE_HIT_STUN));
    if (guest_ld8(h + HO_ATTACK_FLAGS) & 0x04) {
        guest_st8(d + HF_REACTION, 10);
        guest_st8(d + HF_REACT_TIME, 0);
    }
    guest_st8(d + HF_HIT_TIMER, 60);
    if (guest_ld8(match + MR_PHASE) == MATCH_PHASE_FIGHT)
        guest_call_cdecl(gfn::fighter_score_for_damage, {a, e});
}

GUEST_MODULE_LIST(title_fighters_damage_health_functions, "title/fighters/lib/damage_health",
                  DAMAGE_HEALTH_FUNCTIONS);
