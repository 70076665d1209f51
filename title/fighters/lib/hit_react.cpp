#include "title/fighters/lib/hit_react.h"

#include "title/core/entries/platform.h"
#include "title/effects/entries/projectiles_01_11.h"
#include "title/fighters/lib/damage_health.h"
#include "title/fighters/lib/hit_apply.h"
#include "title/fighters/lib/hit_resolve.h"
#include "title/game/entries/common_effects.h"
#include "title/game/entries/fighter_states.h"
#include "title/sound/entries/sound.h"

namespace {

void pushback_set(guest_addr d, guest_addr h) { hit_call_reg(gfn::hit_pushback_set, {.edx = h, .esi = d}); }
void effect_by_kind(guest_addr d, guest_addr h) { hit_call_reg(gfn::hit_effect_by_kind, {.eax = h, .ecx = d}); }
void anim_ground(guest_addr d) { hit_call_reg(gfn::hit_anim_ground_set, {.ecx = d}); }
void anim_air(guest_addr d) { hit_call_reg(gfn::hit_anim_air_set, {.esi = d}); }
void launch_from_attack(guest_addr d, guest_addr h) { hit_call_reg(gfn::hit_launch_from_attack, {.eax = d}, {h}); }
void fall_common(guest_addr d, guest_addr h) { hit_call_reg(gfn::hit_react_fall_common, {.eax = d, .edi = h}); }
void anim(guest_addr d, uint32_t group, uint32_t index)
{
    HitSavedRegs saved;
    guest_call_cdecl(gfn::anim_fighter_set, {d, group, index});
}

void fall_values(guest_addr d)
{
    guest_st32(d + HF_FALL_880, 0);
    guest_st32(d + HF_FALL_884, 0);
    guest_st8(d + HF_REACT_586, FALL_RECOVERY_FRAMES);
    const uint8_t r = guest_ld8(d + HF_RECOVER_582);
    guest_st8(d + HF_SHARED_KO, r != 0 ? r : 16);
}

uint32_t stagger_size(guest_addr d)
{
    const uint8_t cls = guest_ld8(d + HF_HIT_FLAGS_3) & 0x70;
    const uint8_t level = guest_ld8(d + HF_HIT_STUN);
    if (cls == 0)
        return level < 5 ? 0 : level < 12 ? 1 : 2;
    return cls == 0x30 ? 2 : cls == 0x20 ? 1 : 0;
}

void stagger(guest_addr d, guest_addr h)
{
    guest_st8(d + HF_REACTION, 0);
    guest_st8(d + HF_REACT_584, 0);
    pushback_set(d, h);
    anim(d, 13, stagger_size(d));
}

// A paired air hit: the second of a pair clears both flags.
void pairing(guest_addr d)
{
    const guest_addr e = guest_ld32(d + HF_ATTACK_ENTRY);
    if (!(guest_ld8(e + AE_REACTION) & 0x20))
        return;
    guest_addr p = guest_ld32(d + HF_ATTACKER);
    if (p == 0)
        p = guest_ld32(d + HF_OPPONENT);
    if (guest_ld8(p + HF_TEAM_HOLD) == 0) {
        guest_st8(d + HF_TEAM_HOLD, 1);
    } else {
        guest_st8(d + HF_TEAM_HOLD, 0);
        guest_st8(p + HF_TEAM_HOLD, 0);
    }
}

void launch_small(guest_addr d, guest_addr h)
{
    guest_st8(d + HF_REACT_584, 1);
    pairing(d);
    guest_st8(d + HF_REACTION, 2);
    fall_common(d, h);
}

void air_check(guest_addr d, guest_addr h)
{
    if (hit_call_reg(gfn::hit_air_combo_check, {.eax = d}) == 0) {
        guest_st8(d + HF_REACT_584, 0);
        guest_st8(d + HF_REACTION, 1);
    } else {
        guest_st8(d + HF_REACT_584, 1);
        guest_st8(d + HF_HIT_STUN, 12);
        if (guest_ld8(d + HF_REACT_TIME) > 27)
            guest_st8(d + HF_REACT_TIME, 27);
        guest_st8(d + HF_TEAM_HOLD, 1);
        guest_st8(d + HF_REACTION, 2);
    }
    fall_common(d, h);
}

// Partners take a plain stagger (or the air check) for kinds 20 and 23.
void plain_fallback(guest_addr d, guest_addr h)
{
    if (guest_ld8(d + HF_GROUND) == 2) {
        air_check(d, h);
        return;
    }
    guest_st8(d + HF_REACTION, 0);
    guest_st8(d + HF_REACT_584, 0);
    pushback_set(d, h);
    effect_by_kind(d, h);
    anim_ground(d);
}

void knockdown(guest_addr d, guest_addr h)
{
    guest_st8(d + HF_REACTION, 17);
    fall_values(d);
    launch_from_attack(d, h);
    effect_by_kind(d, h);
    guest_st32(d + HF_POS_Y, guest_ld32(d + HF_FLOOR));
    guest_st8(d + HF_GROUND, 3);
    anim(d, 13, ANIM_TRIP);
    guest_st16(d + HF_REACT_TIMER, 4);
    HitSavedRegs saved;
    guest_call_cdecl(gfn::sound_play_hit48, {d});
    guest_call_cdecl(gfn::effect_spawn_set_a, {d + HF_POS_X, guest_ld8(d + OBJ_SIDE)});
}

void kind7(guest_addr d, guest_addr h)
{
    guest_st8(d + HF_REACTION, 7);
    fall_values(d);
    launch_from_attack(d, h);
    effect_by_kind(d, h);
    if (guest_ld8(d + HF_GROUND) == 2) {
        anim_air(d);
        return;
    }
    // Knocked off the ground: the hit animation first, then airborne.
    anim_ground(d);
    guest_st16(d + HF_REACT_TIMER, 2);
    guest_st8(d + HF_GROUND, 2);
}

void kind5(guest_addr d, guest_addr h, uint8_t kind, bool recovery)
{
    guest_st8(d + HF_REACTION, kind);
    guest_st8(d + HF_REACT_584, 0);
    if (guest_ld16(d + HF_HEALTH) == 0) {
        HitSavedRegs saved;
        guest_call_cdecl(gfn::fighter_enter_reaction, {d});
        return;
    }
    effect_by_kind(d, h);
    if (guest_ld8(d + HF_GROUND) == 2) {
        anim_air(d);
        guest_st8(d + HF_GROUND, 2);
        if (!recovery)
            guest_st16(d + HF_REACT_TIMER, 10);
    } else {
        anim_ground(d);
    }
    if (recovery)
        guest_st8(d + HF_SHARED_KO, guest_ld8(d + HF_RECOVER_582));
}

void enter_reaction(guest_addr f, uint8_t direction, uint8_t level)
{
    hit_enter_reaction_state(f);
    guest_st8(f + HF_REACTION, 2);
    guest_st8(f + HF_REACT_TIME, direction);
    guest_st8(f + HF_HIT_STUN, level);
    guest_st8(f + HF_REACT_584, 1);
    const guest_addr e = guest_ld32(f + HF_ATTACK_ENTRY);
    if (e != 0 && (guest_ld8(e + AE_REACTION) & 0x40))
        hit_call_reg(gfn::hit_launch_own, {.esi = f}, {level});
    else
        hit_call_reg(gfn::hit_launch_standard, {.eax = level, .ecx = f});
    guest_st8(f + HF_GROUND, 2);
    anim(f, 13, 10);
}

} // namespace

GUEST_FUNCTION(hit_react_stand)
{
    const guest_addr d = guest_arg32(0), h = guest_arg32(1);
    guest_st8(d + HF_REACTION, 0);
    guest_st8(d + HF_REACT_584, 0);
    pushback_set(d, h);
    effect_by_kind(d, h);
    anim_ground(d);
}

GUEST_FUNCTION(hit_react_stagger) { stagger(guest_cpu()->eax, guest_cpu()->edx); }

GUEST_FUNCTION(hit_react_trip)
{
    const guest_addr d = guest_arg32(0), h = guest_arg32(1);
    guest_st8(d + HF_REACT_584, 0);
    guest_st8(d + HF_GROUND, 0);
    guest_st8(d + HF_REACTION, 16);
    guest_st32(d + HF_POS_Y, guest_ld32(d + HF_FLOOR));
    pushback_set(d, h);
    guest_st8(d + HF_STUN, 80);
    effect_by_kind(d, h);
    anim(d, 13, ANIM_TRIP);
}

GUEST_FUNCTION(hit_react_fall_common)
{
    const guest_addr d = guest_cpu()->eax, h = guest_cpu()->edi;
    fall_values(d);
    launch_from_attack(d, h);
    effect_by_kind(d, h);
    if (guest_ld8(d + HF_GROUND) == 2) {
        anim_air(d);
        return;
    }
    anim_ground(d);
    guest_st16(d + HF_REACT_TIMER, 2);
    guest_st8(d + HF_GROUND, 2);
}

GUEST_FUNCTION(hit_react_air_check) { air_check(guest_arg32(0), guest_arg32(1)); }

GUEST_FUNCTION(hit_react_launch_small) { launch_small(guest_arg32(0), guest_arg32(1)); }

GUEST_FUNCTION(hit_react_launch_b)
{
    const guest_addr d = guest_arg32(0);
    launch_small(d, guest_arg32(1));
    guest_st8(d + HF_REACT_586, 0);
}

GUEST_FUNCTION(hit_react_launch_c)
{
    const guest_addr d = guest_arg32(0), h = guest_arg32(1);
    const uint8_t own = guest_ld8(d + HF_CRUMPLE);
    const uint8_t c = own != 0 ? own : guest_ld8(d + HF_BUTTON_PAIR);
    if (guest_ld8(hit_match() + HM_KO_COUNT + guest_ld8(d + OBJ_SIDE)) < 2 && guest_ld8(d + HF_TEAM_POSITION) == 0 &&
        c != 0) {
        guest_st8(d + HF_REACT_584, 1);
        if (own == 0)
            guest_st8(d + HF_CRUMPLE, c);
        guest_st8(d + HF_TEAM_HOLD, 0);
        guest_st8(d + HF_REACTION, 12);
        fall_common(d, h);
        return;
    }
    guest_st8(d + HF_CRUMPLE, 0);
    launch_small(d, h);
}

GUEST_FUNCTION(hit_react_knockdown) { knockdown(guest_cpu()->eax, guest_cpu()->edi); }

GUEST_FUNCTION(hit_react_kind5) { kind5(guest_arg32(0), guest_arg32(1), 5, false); }

GUEST_FUNCTION(hit_react_kind19) { kind5(guest_arg32(0), guest_arg32(1), 19, true); }

GUEST_FUNCTION(hit_react_kind7) { kind7(guest_cpu()->eax, guest_cpu()->edi); }

GUEST_FUNCTION(hit_react_kind23)
{
    const guest_addr d = guest_arg32(0), h = guest_arg32(1);
    if (guest_ld8(d + HF_TEAM_POSITION) != 0) {
        plain_fallback(d, h);
        return;
    }
    guest_st8(d + HF_REACTION, 23);
    launch_from_attack(d, h);
    effect_by_kind(d, h);
    guest_st8(d + HF_GROUND, 2);
    anim(d, 13, 0);
}

GUEST_FUNCTION(hit_react_kind10)
{
    const guest_addr d = guest_arg32(0), h = guest_arg32(1);
    guest_st8(d + HF_REACT_584, 1);
    guest_st8(d + HF_REACTION, 10);
    guest_st32(d + HF_FALL_880, 0);
    guest_st32(d + HF_FALL_884, 0);
    guest_st8(d + HF_REACT_586, FALL_RECOVERY_FRAMES);
    launch_from_attack(d, h);
    effect_by_kind(d, h);
    anim(d, 13, 28);
}

GUEST_FUNCTION(hit_react_kind11)
{
    const guest_addr d = guest_arg32(0), h = guest_arg32(1);
    guest_st8(d + HF_REACT_584, 1);
    guest_st8(d + HF_REACTION, 11);
    launch_from_attack(d, h);
    effect_by_kind(d, h);
    anim(d, 13, 29);
}

GUEST_FUNCTION(hit_react_kind20)
{
    const guest_addr d = guest_arg32(0), h = guest_arg32(1);
    if (guest_ld8(d + HF_TEAM_POSITION) != 0) {
        plain_fallback(d, h);
        return;
    }
    guest_st8(d + HF_REACTION, 20);
    guest_st8(d + HF_REACT_584, 0);
    fall_common(d, h);
    guest_st8(d + HF_ACTIVE, 0);
    guest_st8(d + HF_ANIM_HIDE, 0xFF);
    guest_st16(d + HF_REACT_TIMER, 300);
    {
        HitSavedRegs saved;
        guest_call_cdecl(gfn::fighter05_fxb_spawn_6, {d});
        guest_call_cdecl(gfn::fighter_call_slot23_b, {d});
    }
    guest_fill(d + HF_INPUT_AREA, 0, 4 * INPUT_AREA_WORDS);
}

GUEST_FUNCTION(hit_react_knockdown_a) { knockdown(guest_arg32(0), guest_arg32(1)); }

GUEST_FUNCTION(hit_react_knockdown_b)
{
    const guest_addr d = guest_arg32(0);
    guest_st8(d + HF_REACT_584, 1);
    knockdown(d, guest_arg32(1));
}

GUEST_FUNCTION(hit_react_kind7_a) { kind7(guest_arg32(0), guest_arg32(1)); }

GUEST_FUNCTION(hit_react_kind7_b)
{
    const guest_addr d = guest_arg32(0);
    guest_st8(d + HF_REACT_584, 1);
    kind7(d, guest_arg32(1));
}

GUEST_FUNCTION(fighter_enter_reaction) { enter_reaction(guest_arg32(0), 30, 5); }

GUEST_FUNCTION(fighter_enter_reaction_set)
{
    enter_reaction(guest_arg32(0), (uint8_t)(guest_arg32(1) & 31), (uint8_t)(guest_arg32(2) & 15));
}

GUEST_MODULE_LIST(title_fighters_hit_react_functions, "title/fighters/lib/hit_react", HIT_REACT_FUNCTIONS);
