#include "title/fighters/lib/hit_apply.h"

#include "runtime/core/insn_helpers.h"
#include "title/core/entries/platform.h"
#include "title/fighters/lib/damage_health.h"
#include "title/fighters/lib/hit_resolve.h"
#include "title/fighters/lib/super_starts.h"
#include "title/game/entries/screens.h"
#include "title/sound/entries/sound.h"

namespace {

int16_t health(guest_addr f) { return hit_lds16(f + HF_HEALTH); }
bool fighting() { return guest_ld8(hit_match() + MR_PHASE) == MATCH_PHASE_FIGHT; }

// The knock-out's flash and sounds, once per fighter; the attacker's
// knock-out sound (it reads the attacker from +460) only for a hit.
void knock_out_once(guest_addr d, bool by_attacker)
{
    if (guest_ld8(d + HF_KO_DONE) != 0)
        return;
    guest_st8(d + HF_KO_DONE, 0xFF);
    guest_call_cdecl(gfn::screen_flash_set_mode6, {});
    if (by_attacker && guest_ld8(hit_match() + HM_KO_COUNT + guest_ld8(d + OBJ_SIDE)) <= 2)
        hit_call_reg(gfn::hit_ko_sound, {.ecx = d});
    guest_call_cdecl(gfn::sound_character_play, {d, SOUND_CHARACTER_KO});
}

void apply_attack(guest_addr d, bool minimum_level)
{
    const guest_addr a = guest_ld32(d + HF_LINKED);
    guest_st32(d + HF_ATTACKER, a);
    guest_st8(d + HF_ATTACK_INDEX, guest_ld8(a + HF_ATTACK_INDEX_OWN));
    hit_call_reg(gfn::hit_damage_apply, {.edi = d}, {a});
    if (guest_ld8(d + HF_REACTION) == 21) {
        guest_st8(d + HF_REACTION, REACTION_SHARED_KO);
        guest_st8(d + HF_REACT_586, 0);
    }
    if (minimum_level && guest_ld8(d + HF_HIT_STUN) < HIT_LEVEL_APPLIED)
        guest_st8(d + HF_HIT_STUN, HIT_LEVEL_APPLIED);
    if (health(d) == 0)
        knock_out_once(d, true);
    guest_call_cdecl(gfn::object_color_effect_update, {d, COLOUR_PLAIN});
    hit_call_reg(gfn::hit_meter_award, {.edx = d});
}

void bar_mark(guest_addr f, uint32_t amount) { hit_call_reg(gfn::hit_health_bar_mark, {.eax = f}, {amount}); }
void share(guest_addr f) { guest_call_cdecl(gfn::hit_team_health_share, {f}); }

void health_change(guest_addr f, uint32_t amount, bool mark)
{
    const int16_t a = (int16_t)amount;
    if (!fighting() || health(f) == 0 || a == 0)
        return;
    if (a < 0) {
        guest_call_cdecl(gfn::hit_health_lose, {f, (uint32_t)(int32_t)a});
        if (mark)
            bar_mark(f, amount);
    } else {
        int32_t h = health(f) + a;
        if (h > (int32_t)HEALTH_FULL)
            h = HEALTH_FULL;
        if (h > hit_lds16(f + HF_RECOVERABLE))
            h = hit_lds16(f + HF_RECOVERABLE);
        guest_st16(f + HF_HEALTH, (uint16_t)h);
    }
    share(f);
}

void keep_at_least_one(guest_addr f)
{
    guest_st16(f + HF_HEALTH, 1);
    if (hit_lds16(f + HF_RECOVERABLE) <= 0)
        guest_st16(f + HF_RECOVERABLE, 1);
}

void reaction_common(guest_addr g)
{
    guest_st8(g + HF_ACTIVITY, 3);
    guest_st8(g + 7, 0);
    guest_st8(g + 6, 0);
    guest_st8(g + HF_BYTE_588, 0);
}

} // namespace

GUEST_FUNCTION(hit_apply_attack) { apply_attack(guest_arg32(0), true); }

GUEST_FUNCTION(hit_apply_attack_2) { apply_attack(guest_arg32(0), false); }

GUEST_FUNCTION(hit_apply_attacker_entry)
{
    const guest_addr a = guest_arg32(0);
    const guest_addr d = guest_ld32(a + HF_LINKED);
    guest_st32(d + HF_ATTACK_ENTRY, guest_ld32(a + HF_ATTACKS) + AE_SIZE * (guest_ld8(d + HF_ATTACK_INDEX_OWN) & 0x7Fu));
    guest_call_cdecl(gfn::hit_apply_attack, {d});
}

GUEST_FUNCTION(hit_apply_self)
{
    const guest_addr f = guest_arg32(0);
    guest_st16(f + HF_HEALTH_SNAPSHOT, guest_ld16(f + HF_HEALTH));
    guest_st16(f + HF_HEALTH_SHOWN, guest_ld16(f + HF_HEALTH));
    guest_st8(f + HF_ATTACK_INDEX, guest_ld8(f + HF_ATTACK_INDEX_OWN));
    guest_st8(f + HF_HIT_FACING_A, guest_ld8(f + HF_FACING_WORD));
    guest_st16(f + HF_HEALTH_DROP, 0);
    guest_st32(f + HF_ATTACKER, f);
    guest_st8(f + HF_HIT_FACING_B, (uint8_t)(guest_ld16(f + HF_FACING_WORD) ^ 1));
    guest_st32(f + HF_ATTACK_ENTRY, guest_ld32(f + HF_ATTACKS) + AE_SIZE * (guest_ld8(f + HF_ATTACK_INDEX_OWN) & 0x7Fu));
    guest_call_cdecl(gfn::hit_apply_attack, {f});
    guest_call_cdecl(gfn::hit_react_launch_small, {f, f});
    for (uint32_t w = 0; w < 3; w++)
        guest_st32(f + OBJ_SCALE + 4 * w, guest_ld32(f + HF_SCALE_SAVE + 4 * w));
    guest_st8(f + HF_REACT_586, 0);
    reaction_common(f);
    guest_st8(f + HF_ACTIVE, 1);
    guest_st32(f + 72, 0);
    guest_stf32(f + 280, 1.0f);
    guest_call_cdecl(gfn::fighter_set_state, {f, STATE_HIT});
}

GUEST_FUNCTION(hit_health_change) { health_change(guest_arg32(0), guest_arg32(1), false); }

GUEST_FUNCTION(hit_health_change_2) { health_change(guest_arg32(0), guest_arg32(1), true); }

GUEST_FUNCTION(hit_health_change_3)
{
    const guest_addr f = guest_arg32(0);
    const uint32_t amount = guest_arg32(1);
    if (!fighting() || health(f) == 0)
        return;
    guest_call_cdecl(gfn::hit_health_change, {f, amount});
    if (health(f) <= 0)
        keep_at_least_one(f);
    bar_mark(f, amount);
    share(f);
}

GUEST_FUNCTION(hit_health_change_4)
{
    const guest_addr f = guest_arg32(0);
    const uint32_t amount = guest_arg32(1);
    if (!fighting() || health(f) == 0)
        return;
    guest_call_cdecl(gfn::hit_health_change, {f, amount});
    if (health(f) <= 0) {
        if (guest_ld8(game_state() + HG_NO_KO) != 0)
            keep_at_least_one(f);
        if (health(f) <= 0 && guest_ld8(f + HF_KO_DONE) == 0) {
            hit_call_reg(gfn::hit_ko_apply, {.esi = f});
            // No attacker: no attacker's knock-out sound.
            knock_out_once(f, false);
        }
    }
    bar_mark(f, amount);
    share(f);
}

GUEST_FUNCTION(team_release_holders)
{
    const guest_addr f = guest_arg32(0);
    const uint32_t row = guest_ld8(f + OBJ_SIDE) ^ 1u;
    for (uint32_t m = 0; m < 3; m++) {
        const guest_addr g = guest_ld32(TEAM_TABLE + 12 * row + 4 * m);
        const uint8_t hold = guest_ld8(g + HF_HOLD_STATE);
        if (guest_ld8(g + HF_ON_STAGE) != 0 && guest_ld8(g + HF_ACTIVITY) == 2 && (hold == 0 || hold == 13) &&
            guest_ld32(g + HF_LINKED) == f)
            guest_call_cdecl(gfn::hit_release_fall, {g});
    }
}

GUEST_FUNCTION(hit_release_fall)
{
    const guest_addr g = guest_arg32(0);
    reaction_common(g);
    guest_call_cdecl(gfn::fighter_set_state, {g, STATE_HIT});
    guest_st8(g + HF_REACT_586, 0);
    guest_st8(g + HF_REACT_TIME, 0);
    guest_st8(g + HF_REACTION, REACTION_RELEASED);
    guest_st8(g + HF_HIT_STUN, 10);
    guest_st8(g + HF_REACT_584, 1);
    hit_call_reg(gfn::hit_launch_own, {.esi = g}, {10});
    guest_st8(g + HF_HITSTOP, 1);
    guest_st8(g + HF_GROUND, 2);
}

GUEST_FUNCTION(team_health_regen_drain)
{
    const guest_addr match = hit_match();
    if (guest_ld8(match + MR_HOLD) != 0 || guest_ld8(match + MR_PHASE) != MATCH_PHASE_FIGHT)
        return;
    const guest_addr gs = game_state();
    const guest_addr point[2] = {guest_ld32(match + MR_TEAM), guest_ld32(match + MR_TEAM + 12)};
    if (guest_ld8(gs + HG_NO_KO) != 0)
        for (guest_addr f : point) {
            const int16_t count = hit_lds16(f + HF_RECOVERY_COUNT);
            if (count == 0 || guest_ld8(f + HF_ON_STAGE) == 0 || guest_ld8(f + HF_ACTIVITY) != 0)
                continue;
            guest_st16(f + HF_RECOVERY_COUNT, (uint16_t)(count - 1));
            if (count - 1 > 0)
                continue;
            guest_lock_add16(f + HF_HEALTH, 2);
            guest_st16(f + HF_RECOVERY_COUNT, 1);
            if (health(f) > (int16_t)HEALTH_FULL)
                guest_st16(f + HF_HEALTH, HEALTH_FULL);
            guest_lock_add16(f + HF_RECOVERABLE, 2);
            if (hit_lds16(f + HF_RECOVERABLE) > (int16_t)HEALTH_FULL)
                guest_st16(f + HF_RECOVERABLE, HEALTH_FULL);
            share(f);
        }
    if (guest_ld8(gs + HG_DRAIN) != 0)
        for (guest_addr f : point) {
            const int8_t before = (int8_t)guest_lock_add8(f + HF_DRAIN_COUNT, 0xFF);
            if (before >= 1 || health(f) <= 0)
                continue;
            guest_st8(f + HF_DRAIN_COUNT, DRAIN_FRAMES);
            if (health(f) > 1)
                guest_st16(f + HF_HEALTH, (uint16_t)(health(f) - 1));
            guest_lock_add16(f + HF_RECOVERABLE, 0xFFFF);
            if (hit_lds16(f + HF_RECOVERABLE) < 1)
                guest_st16(f + HF_RECOVERABLE, 1);
            share(f);
        }
}

GUEST_FUNCTION(team_clear_opponent_counter)
{
    const guest_addr f = guest_arg32(0);
    const guest_addr match = hit_match();
    for (uint32_t m = 0; m < 3; m++)
        guest_st16(guest_ld32(match + MR_TEAM + 12 * (guest_ld8(f + OBJ_SIDE) ^ 1u) + 4 * m) + HF_COMBO_HITS, 0);
}

GUEST_MODULE_LIST(title_fighters_hit_apply_functions, "title/fighters/lib/hit_apply", HIT_APPLY_FUNCTIONS);
