#include "title/fighters/lib/hit_resolve.h"

#include "runtime/core/insn_helpers.h"
#include "title/core/entries/platform.h"
#include "title/core/guest_locals.h"
#include "title/effects/entries/visual_26_42.h"
#include "title/fighters/lib/damage_health.h"
#include "title/fighters/lib/hit_effects.h"
#include "title/fighters/lib/hit_fighter_services.h"
#include "title/fighters/lib/pushback.h"
#include "title/fighters/lib/pushback_stun.h"
#include "title/game/entries/screens.h"
#include "title/sound/entries/sound.h"

namespace {

int16_t health(guest_addr f) { return hit_lds16(f + HF_HEALTH); }

uint32_t slot_call(guest_addr d, uint32_t slot, std::initializer_list<uint32_t> args)
{
    HitSavedRegs saved;
    return hit_handler_call(d, slot, args);
}

void mark_absorbed(guest_addr d, guest_addr h) { hit_call_reg(gfn::hit_mark_absorbed, {.eax = d, .ecx = h}); }

void block_effect(guest_addr d, guest_addr h) { hit_call_reg(gfn::fighter_block_effect, {.ecx = h, .esi = d}); }

void guard_apply(guest_addr d, guest_addr h) { hit_call_reg(gfn::hit_guard_apply, {.eax = d, .esi = h}); }

bool blockable(guest_addr d) { return hit_call_reg(gfn::hit_unblockable_check, {.esi = d}) == 0; }

void hit_spark(guest_addr d, guest_addr h) { hit_call_reg(gfn::fighter_hit_spark, {.ecx = h, .edi = d}); }

void push_store(guest_addr d, guest_addr h) { hit_call_reg(gfn::fighter_hit_push_store, {.ecx = h, .esi = d}); }

// Hit-stop of the hit on both sides, and on the owner of an owned object.
void hitstop(guest_addr d, guest_addr h, uint8_t frames)
{
    guest_st8(h + HF_HITSTOP, frames);
    guest_st8(d + HF_HITSTOP, frames);
    if (guest_ld8(h + HF_ATTACK_CLASS) & 1)
        guest_st8(guest_ld32(d + HF_ATTACKER) + HF_HITSTOP, frames);
}

void landed_common(guest_addr d, guest_addr h, guest_addr e)
{
    guest_st8(d + HF_GUARD_COUNT, 0);
    guest_call_cdecl(gfn::fighter_counter_update_entry, {d, h, e});
}

void damage_and_meter(guest_addr d, guest_addr h)
{
    hit_call_reg(gfn::hit_damage_apply, {.edi = d}, {h});
}

void voice_maybe(guest_addr d)
{
    if ((guest_call_cdecl(gfn::rng_next, {}) & 1) == 0)
        guest_call_cdecl(gfn::sound_fighter_voice_random, {d});
}

bool character(guest_addr d, uint8_t id) { return guest_ld8(d + OBJ_CHARACTER) == id; }

} // namespace

void hit_enter_reaction_state(guest_addr d)
{
    for (uint32_t w = 0; w < 3; w++)
        guest_st32(d + OBJ_SCALE + 4 * w, guest_ld32(d + HF_SCALE_SAVE + 4 * w));
    guest_st8(d + HF_ACTIVITY, 3);
    guest_st8(d + 7, 0);
    guest_st8(d + 6, 0);
    guest_st8(d + HF_BYTE_588, 0);
    guest_st8(d + HF_ACTIVE, 1);
    guest_st32(d + 72, 0);
    guest_stf32(d + 280, 1.0f);
    guest_call_cdecl(gfn::fighter_set_state, {d, 32});
}

GUEST_FUNCTION(hit_mark_absorbed)
{
    const guest_addr d = guest_cpu()->eax, h = guest_cpu()->ecx;
    guest_st8(h + HO_RESULT, guest_ld8(h + HO_RESULT) | 0x10);
    if (guest_ld8(h + HF_ATTACK_CLASS) & 1)
        guest_lock_or8(guest_ld32(d + HF_ATTACKER) + HO_RESULT, 0x10);
    block_effect(d, h);
}

GUEST_FUNCTION(hit_absorb_special)
{
    const guest_addr d = guest_cpu()->eax, h = guest_cpu()->esi;
    const guest_addr e = guest_ld32(d + HF_ATTACK_ENTRY);
    hitstop(d, h, guest_ld8(e + 5));
    landed_common(d, h, e);
    damage_and_meter(d, h);
    hit_call_reg(gfn::hit_meter_award, {.edx = d});
    guest_st8(d + HF_STUN_RECOVER, guest_ld8(d + HF_STUN_RELOAD));
    const uint8_t add = guest_ld8(e + 23) != 0 ? guest_ld8(e + 23) : guest_ld8(e + 15);
    guest_st8(d + HF_STUN_FILL, (uint8_t)(guest_ld8(d + HF_STUN_FILL) + add));
    if ((health(d) == 0 || guest_ld8(d + HF_ACTIVITY) != 0) && guest_ld8(d + HF_GROUND) != 2) {
        guest_st8(d + HF_STUN_FILL, 0);
        guest_st8(d + HF_GROUND, 0);
        guest_st8(d + HF_REACTION, 0);
        hit_call_reg(gfn::hit_react_stagger, {.eax = d, .edx = h});
        hit_enter_reaction_state(d);
        guest_st8(d + HF_TEAM_HOLD, 0);
        guest_st8(d + HF_REACT_584, 0);
        voice_maybe(d);
    } else if (health(d) == 0) {
        // In the air these characters cannot be knocked out.
        guest_st16(d + HF_HEALTH, 1);
    }
    if (health(d) == 0) {
        if (guest_ld8(d + HF_KO_DONE) == 0) {
            guest_call_cdecl(gfn::sound_character_play, {d, 0});
            guest_st8(d + HF_KO_DONE, 0xFF);
        }
        if (character(d, 24) || character(d, 25))
            slot_call(d, HF_SLOT_HIT_HOOK, {d});
    }
    if (character(d, 24)) {
        hit_spark(d, h);
        guest_call_cdecl(gfn::sound_play_mapped_table, {d});
        return;
    }
    GuestLocals locals(12);
    const guest_addr p = locals.at(0);
    hit_call_reg(gfn::hit_contact_point, {.ecx = h, .edx = d, .ebx = p});
    const uint8_t cls = guest_ld8(d + HF_HIT_FLAGS_3) & 0x70;
    const uint8_t level = guest_ld8(d + HF_HIT_STUN);
    uint32_t size;
    if (cls == 0)
        size = level < 5 ? 0 : level < 12 ? 1 : 2;
    else
        size = cls == 0x30 ? 2 : cls == 0x20 ? 1 : 0;
    if (character(d, 25))
        guest_call_cdecl(gfn::fighter26_fxa_spawn_2, {d, p, guest_ld8(e + AE_SPARK) % 3u});
    else if (guest_ld32(h + 452) == d)
        guest_call_cdecl(gfn::fighter27_fxa_spawn_3, {d, p, size});
    guest_call_cdecl(gfn::sound_play_mapped_table, {d});
}

GUEST_FUNCTION(hit_fighter_resolve)
{
    const guest_addr d = guest_arg32(0), h = guest_arg32(1);
    if (guest_ld8(d + HF_COMPUTER) != 0)
        for (guest_addr o : {(guest_addr)HF_AI_COUNT_A, (guest_addr)HF_AI_COUNT_B}) {
            const uint8_t v = guest_ld8(d + o);
            if (v != 0)
                guest_st8(d + o, (uint8_t)(v - 1));
        }
    // A held defender in hold state 6 ignores this object's grab hits.
    if ((guest_ld16(h + HF_ATTACK_WORD) & 0x200) && guest_ld8(h + HO_REPORT_MODE) == 1 &&
        guest_ld8(d + HF_ACTIVITY) == 2 && guest_ld8(d + HF_HOLD_STATE) == 6)
        return;
    const guest_addr e = guest_ld32(h + HF_ATTACKS) + AE_SIZE * (guest_ld8(d + HF_ATTACK_INDEX) & 0x7Fu);
    guest_st32(d + HF_ATTACK_ENTRY, e);
    if (guest_ld32(d + HF_MASK_LOW) & 0x7000000) {
        hit_call_reg(gfn::hit_absorb_special, {.eax = d, .esi = h});
        return;
    }
    guest_st8(d + HF_EFFECT_PREVIOUS, guest_ld8(d + HF_EFFECT_KIND));
    guest_st8(d + HF_EFFECT_KIND, 0);
    hitstop(d, h, guest_ld8(e + 5));
    guest_st8(d + HF_HIT_503, 0);

    const uint8_t id = guest_ld8(d + OBJ_CHARACTER);
    uint32_t taken = 0;
    if (id == 11)
        taken = slot_call(d, HF_SLOT_HIT_HOOK_B, {d, h});
    else if (id == 34 || id == 50)
        taken = slot_call(d, HF_SLOT_HIT_HOOK, {d, h});
    else if (id == 28 || id == 29)
        taken = slot_call(d, HF_SLOT_HIT_HOOK, {d});
    if (taken != 0) {
        mark_absorbed(d, h);
        return;
    }

    if (guest_ld8(d + HF_NO_BLOCK) == 0 && !(guest_ld8(d + HF_ARMOUR) & 0x80)) {
        if (guest_ld8(game_state() + HG_GUARD_SETTING) == 2 && blockable(d)) {
            block_effect(d, h);
            guard_apply(d, h);
            if (health(d) != 0)
                return;
        }
        bool guarded = false;
        if ((uint8_t)guest_call_cdecl(gfn::fighter_guard_test, {d}) != 0 &&
            (uint8_t)guest_call_cdecl(gfn::hit_guard_check, {d, h}) != 0) {
            guarded = true;
        } else if (guest_ld8(d + HF_AUTO_GUARD) != 0 && blockable(d)) {
            block_effect(d, h);
            guarded = true;
        }
        if (guarded) {
            guard_apply(d, h);
            if (health(d) != 0)
                return;
        }
    }
    if (guest_ld8(d + HF_ACTIVITY) == 0 && (id == 28 || id == 29) && slot_call(d, HF_SLOT_HIT_HOOK_B, {d}) != 0) {
        mark_absorbed(d, h);
        return;
    }

    // The hit lands.
    guest_call_cdecl(gfn::object_color_effect_update, {d, 1});
    landed_common(d, h, e);
    guest_st8(d + HF_REACT_649, 0xFF);
    damage_and_meter(d, h);
    guest_st8(d + HF_NO_BLOCK, 0);
    hit_call_reg(gfn::hit_meter_award, {.edx = d});
    guest_lock_add16(hit_match() + HM_HITS_LANDED + 2 * (guest_ld8(d + OBJ_SIDE) ^ 1u), 1);

    uint8_t kind = guest_ld8(d + HF_REACTION);
    if (kind != REACTION_PUSHED && kind != REACTION_12 && guest_ld8(d + HF_STUN) == 0)
        kind = REACTION_LAUNCH;
    if (kind != REACTION_12 && guest_ld8(d + HF_HIT_691) != 0)
        kind = REACTION_12;
    guest_st8(d + HF_REACTION, kind);

    if (guest_ld8(d + HF_GROUND) != 2 && kind != REACTION_PUSHED) {
        if (guest_ld8(d + HF_ACTIVITY) == 0 && guest_ld8(d + HF_STATE) == 0 && guest_ld8(d + HF_FLOOR_HOLD) != 0)
            guest_st32(d + HF_POS_Y, guest_ld32(d + HF_FLOOR));
        else if (guest_ldf32(d + HF_POS_Y) > guest_ldf32(d + HF_FLOOR))
            guest_st8(d + HF_GROUND, 2);
        else
            guest_st32(d + HF_POS_Y, guest_ld32(d + HF_FLOOR));
    }

    bool knocked_out = health(d) == 0;
    if (!knocked_out) {
        if (guest_ld8(d + HF_ARMOUR) != 0) {
            if (guest_ld8(d + HF_ACTIVITY) == 2) {
                if (guest_ldf32(d + HF_POS_Y) <= guest_ldf32(d + HF_FLOOR))
                    guest_call_cdecl(gfn::fighter_end_action, {d});
                else
                    guest_call_cdecl(gfn::fighter_face_and_neutral, {d});
            }
            push_store(d, h);
            guest_st16(d + HF_CATCH_WORD, guest_ld16(h + HF_ATTACK_WORD));
            if (guest_ld16(h + HF_ATTACK_WORD) & 0x1000) {
                hit_call_reg(gfn::hit_pushback_speed_pick, {.edx = d}, {h});
                guest_st32(d + HF_VEL_X, guest_ld32(d + HF_PUSH_SPEED));
                return;
            }
            guest_st32(d + HF_PUSH_SEQUENCE, guest_ld32(PUSH_AMOUNTS + 4 * hit_push_class(e)));
            hit_spark(d, h);
            return;
        }
        if (guest_ld8(d + HF_STUN_GAUGE_ON) != 0 && hit_call_reg(gfn::fighter_stun_gauge_add, {.eax = d}) == 0) {
            push_store(d, h);
            hit_spark(d, h);
            return;
        }
    }
    if (knocked_out) {
        if (guest_ld8(d + HF_GROUND) == 3) {
            guest_st8(d + HF_GROUND, 1);
            guest_call_cdecl(gfn::fighter_face_opponent, {d});
        }
        if (guest_ld8(d + HF_REACTION) != REACTION_KO) {
            guest_st8(d + HF_REACT_TIME, 30);
            guest_st8(d + HF_HIT_STUN, guest_ld8(MATCH_RECORD + MR_PHASE) >= 6 ? 8 : 12);
        }
        guest_st8(d + HF_SHARED_KO, 10);
        guest_st8(d + HF_REACTION, REACTION_KO);
        guest_st8(d + HF_HIT_691, 0);
        if (guest_ld8(d + HF_KO_DONE) == 0) {
            guest_st8(d + HF_KO_DONE, 0xFF);
            hitstop(d, h, 10);
            guest_call_cdecl(gfn::screen_flash_set_mode6, {});
            if (guest_ld8(hit_match() + HM_KO_COUNT + guest_ld8(d + OBJ_SIDE)) <= 2)
                hit_call_reg(gfn::hit_ko_sound, {.ecx = d});
            guest_call_cdecl(gfn::sound_character_play, {d, 0});
        }
    }

    if (guest_ld8(d + HF_GROUND) != 3)
        guest_call_cdecl(gfn::fighter_face_opponent, {d});
    guest_call_cdecl(gfn::sound_character_play, {d, SOUND_HIT_VOICE});
    voice_maybe(d);
    if (guest_ld8(game_state() + HG_GUARD_SETTING) == 1)
        guest_st8(d + HF_AUTO_GUARD, GUARD_AFTER_HIT_FRAMES);
    if (guest_ld8(d + HF_KNOCKED_DOWN) != 0) {
        guest_st8(d + HF_KNOCKED_DOWN, 0);
        guest_st8(d + HF_GROUND, 0);
        guest_st8(d + HF_REACT_584, 0);
    }
    const guest_addr routine = hit_reaction_routine(guest_ld8(d + HF_GROUND), guest_ld8(d + HF_REACTION));
    if (routine != 0) {
        HitSavedRegs saved;
        guest_call_indirect(routine, GUEST_CONV_CDECL, {d, h});
    }
    hit_enter_reaction_state(d);
    hit_call_reg(gfn::hit_team_lock_clear, {.esi = d});
    if (guest_ld8(d + HF_TEAM_HOLD) != 0 || guest_ld8(d + HF_HIT_691) != 0)
        guest_call_cdecl(gfn::sound_play_at_object, {d, SOUND_AFTER_PAIRED});
    hit_spark(d, h);
}

GUEST_MODULE_LIST(title_fighters_hit_resolve_functions, "title/fighters/lib/hit_resolve", HIT_RESOLVE_FUNCTIONS);
