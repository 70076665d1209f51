#include "title/fighters/lib/hit_contact.h"

#include "runtime/core/insn_helpers.h"
#include "title/core/callees.h"
#include "title/core/entries/platform.h"
#include "title/core/guest_locals.h"
#include "title/fighters/lib/damage_health.h"
#include "title/fighters/lib/hit_apply.h"
#include "title/fighters/lib/hit_effects.h"
#include "title/fighters/lib/hit_launch.h"
#include "title/fighters/lib/hit_react.h"
#include "title/fighters/lib/hit_resolve.h"
#include "title/fighters/lib/pushback.h"
#include "title/game/entries/common_effects.h"
#include "title/game/entries/screens.h"
#include "title/sdk/crt.h"
#include "title/sound/entries/sound.h"

TITLE_CALLEE(effect_spawn_guard_spark);

namespace {

void contact_point(guest_addr h, guest_addr d, guest_addr out)
{
    hit_call_reg(gfn::hit_contact_point, {.ecx = h, .edx = d, .ebx = out});
}

void hit_spark(guest_addr d, guest_addr h)
{
    const guest_addr e = guest_ld32(d + HF_ATTACK_ENTRY);
    if (!(guest_ld8(e + AE_SPARK) & 0x80)) {
        GuestLocals locals(12);
        const guest_addr p = locals.at(0);
        contact_point(h, d, p);
        uint32_t dir = guest_ld8(e + AE_SPARK_DIR);
        if (guest_ld8(d + HF_HIT_FACING_B) != 0)
            dir = (0u - dir) & 31;
        HitSavedRegs saved;
        guest_call_cdecl(gfn::effect_spawn_kind_limited,
                         {p, (uint32_t)(int32_t)hit_lds16(d + HF_FACING_WORD), guest_ld8(e + AE_SPARK), dir});
        if (guest_ld8(e + AE_FLAGS_18) & 0x40)
            guest_call_cdecl(gfn::effect_spawn_hidden_a, {p, 0});
    }
    HitSavedRegs saved;
    guest_call_cdecl(gfn::sound_play_mapped_table, {d});
}

void effect(guest_addr f, guest_addr h) { hit_call_reg(gfn::hit_effect_by_kind, {.eax = h, .ecx = f}); }
void push_pick(guest_addr f, guest_addr h) { hit_call_reg(gfn::hit_pushback_speed_pick, {.edx = f}, {h}); }
void anim(guest_addr f, uint32_t frame)
{
    HitSavedRegs saved;
    guest_call_cdecl(gfn::anim_fighter_set, {f, 13, frame});
}

guest_addr attacker_or_opponent(guest_addr f)
{
    const guest_addr o = guest_ld32(f + HF_ATTACKER);
    return o != 0 ? o : guest_ld32(f + HF_OPPONENT);
}

void kind15(guest_addr f, guest_addr h)
{
    guest_st8(f + HF_REACT_584, 0);
    guest_st8(f + HF_REACTION, 15);
    guest_st32(f + HF_FALL_880, 0);
    guest_st32(f + HF_FALL_884, 0);
    guest_st8(f + HF_REACT_586, 120);
    guest_st8(f + HF_BUTTON_PAIR, guest_ld8(h + HF_BUTTON_PAIR));
    guest_st8(f + HF_EFFECT_KIND, 5);
    if (guest_ld8(f + HF_EFFECT_PREVIOUS) != 5)
        guest_st8(f + HF_EFFECT_COUNT, 0);
    guest_st8(f + HF_REPEAT_572, 5);
    if (guest_ld8(f + HF_GROUND) == 2) {
        guest_st16(f + HF_REACT_TIMER, 10);
        anim(f, 16);
    } else {
        hit_call_reg(gfn::hit_anim_ground_set, {.ecx = f});
    }
}

} // namespace

GUEST_FUNCTION(fighter_fx_attack_link)
{
    const guest_addr x = guest_arg32(0);
    const guest_addr h = guest_ld32(x + HF_HITTER);
    if (h == 0 || guest_ld8(h + HO_REPORT_MODE) > 1)
        return;
    const guest_addr e = guest_ld32(h + HF_ATTACKS) + AE_SIZE * (guest_ld8(x + HF_ATTACK_INDEX) & 0x7Fu);
    guest_st32(x + HF_ATTACK_ENTRY, e);
    if (e != 0)
        hit_call_reg(gfn::fighter_hit_spark, {.ecx = h, .edi = x});
}

GUEST_FUNCTION(fighter_hit_spark) { hit_spark(guest_cpu()->edi, guest_cpu()->ecx); }

GUEST_FUNCTION(fighter_block_effect)
{
    const guest_addr d = guest_cpu()->esi, h = guest_cpu()->ecx;
    GuestLocals locals(12);
    const guest_addr p = locals.at(0);
    contact_point(h, d, p);
    guest_st32(d + HF_BLOCK_X, guest_ld32(p));
    guest_st32(d + HF_BLOCK_Y, guest_ld32(p + 4));
    HitSavedRegs saved;
    title_callee_call(callee_effect_spawn_guard_spark, GUEST_CONV_CDECL, {p, (uint32_t)(int32_t)hit_lds16(d + HF_FACING_WORD)});
    // Characters 15, 16, 46, 51 and 52 block with the second sound.
    const bool second = (guest_ld32(d + HF_MASK_HIGH) & 0x184000) || (guest_ld32(d + HF_MASK_LOW) & 0x18000);
    guest_call_cdecl(gfn::sound_play_at_object, {d, second ? SOUND_BLOCK_B : SOUND_BLOCK});
    guest_call_cdecl(gfn::mode_pad_request_set, {guest_ld8(d + OBJ_SIDE), PAD_BLOCK});
}

GUEST_FUNCTION(fighter_guard_chip_damage)
{
    const guest_addr d = guest_cpu()->edi, h = guest_cpu()->ecx;
    const guest_addr e = guest_ld32(d + HF_ATTACK_ENTRY);
    if (guest_ld8(MATCH_RECORD + MR_PHASE) != MATCH_PHASE_FIGHT)
        return;
    if (guest_ld8(d + OBJ_CHARACTER) == 9 && (guest_ld8(h + HF_ATTACK_CLASS) & 2))
        return;
    const uint8_t base = guest_ld8(e + AE_DAMAGE);
    const uint8_t flags = guest_ld8(e + AE_FLAGS);
    const bool chip = (guest_ld16(h + HF_ATTACK_WORD) & 0x100) != 0;
    if (base == 0 || (!chip && (flags & 0xB0) == 0))
        return;
    const int16_t scaled = (int16_t)hit_call_reg(
        gfn::hit_damage_scale, {.eax = base, .ecx = e, .edx = d, .esi = attacker_or_opponent(d)});
    int32_t dmg = (int32_t)(uint32_t)crt_ftol(title_x87_round(scaled * (double)guest_ldf32(CHIP_FACTOR)));
    if (dmg < 1)
        dmg = 1;
    const uint8_t rule = guest_ld8(game_state() + HG_BLOCK_DAMAGE);
    if (rule == 1)
        dmg = 0;
    else if (rule == 2)
        dmg *= 2;
    const int16_t health = hit_lds16(d + HF_HEALTH);
    // Chip damage never takes the last point.
    if ((flags & 0x30) == 0 && chip && health == 1)
        return;
    if ((guest_ld8(e + AE_FLAGS_18) & 0x02) || guest_ld8(MATCH_RECORD + MR_PHASE) != MATCH_PHASE_FIGHT || health == 0)
        return;
    if (hit_lds8(game_state() + HG_RECOVERABLE_MODE) != 1) {
        guest_lock_add16(d + HF_RECOVERABLE, (uint16_t)-dmg);
        if (hit_lds16(d + HF_RECOVERABLE) <= 0)
            guest_st16(d + HF_RECOVERABLE, 0);
    }
    guest_st16(d + HF_HEALTH_SNAPSHOT, (uint16_t)health);
    guest_st16(d + HF_HEALTH_SHOWN, (uint16_t)health);
    const int32_t left = health - dmg;
    guest_st16(d + HF_HEALTH, (uint16_t)left);
    if (left <= 0) {
        if ((guest_ld8(e + AE_FLAGS_18) & 0x20) || guest_ld8(game_state() + HG_NO_KO) != 0) {
            guest_st16(d + HF_HEALTH, 1);
            if (hit_lds16(d + HF_RECOVERABLE) <= 0)
                guest_st16(d + HF_RECOVERABLE, 1);
        } else {
            hit_call_reg(gfn::hit_ko_apply, {.esi = d});
        }
    }
    hit_call_reg(gfn::hit_health_bar_mark, {.eax = d}, {(uint32_t)dmg});
    HitSavedRegs saved;
    guest_call_cdecl(gfn::hit_team_health_share, {d});
}

GUEST_FUNCTION(fighter_hit_push_store)
{
    const guest_addr f = guest_cpu()->esi, h = guest_cpu()->ecx;
    const uint32_t kept = guest_ld32(f + HF_ACC_X);
    push_pick(f, h);
    guest_st32(f + HF_PUSH_STORED, guest_ld32(f + HF_PUSH_SPEED));
    guest_st32(f + HF_PUSH_STORED_ACC, guest_ld32(f + HF_ACC_X));
    guest_st32(f + HF_ACC_X, kept);
    guest_st8(f + HF_PUSH_FRAMES, PUSH_STORED_MODE);
}

GUEST_FUNCTION(hit_react_kind3)
{
    const guest_addr f = guest_arg32(0), h = guest_arg32(1);
    guest_st8(f + HF_REACT_584, 0);
    guest_st8(f + HF_REACTION, 3);
    const guest_addr o = attacker_or_opponent(f);
    guest_st8(f + HF_STUN_GUARD_A, 255);
    guest_st8(f + HF_GROUND, 2);
    guest_stf32(f + HF_ACC_X, 0.0f);
    guest_stf32(f + HF_PUSH_SPEED, guest_ld8(o + HF_FACING) == 0 ? -KIND3_PUSH : KIND3_PUSH);
    guest_st8(f + HF_DEFEND_CLASS, 0);
    guest_stf32(f + HF_LAUNCH_Y, KIND3_RISE);
    guest_stf32(f + HF_ACC_Y, KIND3_GRAVITY);
    guest_st8(f + HF_STUN, 80);
    guest_st8(f + HF_RECOVERY, 2);
    effect(f, h);
    anim(f, 28);
}

GUEST_FUNCTION(hit_react_kind4)
{
    const guest_addr f = guest_arg32(0), h = guest_arg32(1);
    guest_st8(f + HF_REACT_584, 0);
    guest_st8(f + HF_REACTION, 4);
    guest_st32(f + HF_FALL_880, 0);
    guest_st32(f + HF_FALL_884, 0);
    guest_stf32(f + HF_VEL_X, 0.0f);
    guest_stf32(f + HF_ACC_X, 0.0f);
    guest_st8(f + HF_REACT_586, 120);
    guest_stf32(f + HF_VEL_Y, KIND4_RISE);
    guest_stf32(f + HF_ACC_Y, KIND4_GRAVITY);
    guest_st8(f + HF_GROUND, 2);
    effect(f, h);
    anim(f, 9);
}

GUEST_FUNCTION(hit_react_kind9)
{
    const guest_addr f = guest_arg32(0), h = guest_arg32(1);
    guest_st8(f + HF_REACT_584, 0);
    guest_st8(f + HF_REACTION, 9);
    push_pick(f, h);
    effect(f, h);
    anim(f, 0);
}

GUEST_FUNCTION(hit_react_kind15) { kind15(guest_arg32(0), guest_arg32(1)); }
GUEST_FUNCTION(hit_react_kind15_entry2) { kind15(guest_cpu()->ecx, guest_arg32(1)); }
GUEST_FUNCTION(hit_react_kind15_entry3) { kind15(guest_cpu()->ecx, guest_arg32(1)); }

GUEST_FUNCTION(hit_react_kind24)
{
    const guest_addr f = guest_arg32(0), h = guest_arg32(1);
    guest_st8(f + HF_REACT_584, 0);
    guest_st8(f + HF_REACTION, 24);
    if (!(guest_ld8(h + 449) & 0x08))
        guest_st8(f + HF_KEEP_494, 255);
    const guest_addr o = attacker_or_opponent(f);
    const uint8_t b = guest_ld8(f + HF_HIT_FACING_B);
    // An attacker that crossed the defender by more than the margin pushes
    // it the other way.
    const double margin = guest_ldf32(CROSS_MARGIN);
    const double ox = guest_ldf32(o + HF_POS_X), fx = guest_ldf32(f + HF_POS_X);
    const bool facing = guest_ld8(f + HF_FACING) != 0;
    if ((facing && title_x87_round(ox - margin) > fx) || (!facing && title_x87_round(ox + margin) < fx))
        guest_st8(f + HF_HIT_FACING_B, b ^ 1);
    push_pick(f, h);
    guest_st8(f + HF_HIT_FACING_B, b);
    effect(f, h);
    if (guest_ld8(f + HF_STUN) == 0)
        guest_st8(f + HF_STUN, 1);
    guest_st8(f + HF_GROUND, 3);
    anim(f, 13);
}

GUEST_MODULE_LIST(title_fighters_hit_contact_functions, "title/fighters/lib/hit_contact", HIT_CONTACT_FUNCTIONS);
