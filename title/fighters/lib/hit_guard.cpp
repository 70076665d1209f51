#include "title/fighters/lib/hit_guard.h"

#include "runtime/core/insn_helpers.h"
#include "title/core/entries/platform.h"
#include "title/fighters/lib/hit_effects.h"
#include "title/fighters/lib/hit_resolve.h"
#include "title/fighters/lib/pushback.h"
#include "title/game/entries/fighter_behaviour.h"

namespace {

double x87(double v) { return title_x87_round(v); }

bool crouch_held(guest_addr d) { return (guest_ld8(d + HF_INPUT_BITS) & 0x10) != 0; }

bool guard_matches(guest_addr d, uint8_t guard_class)
{
    const bool crouching = guest_ld8(d + HF_GROUND) == 1;
    switch (guard_class) {
    case 0: return true;
    case 2: return !(crouching && crouch_held(d));
    case 4: return crouching || crouch_held(d);
    default: return false;
    }
}

void anim(guest_addr d, uint32_t group, uint32_t index)
{
    HitSavedRegs saved;
    guest_call_cdecl(gfn::anim_fighter_set, {d, group, index});
}

} // namespace

GUEST_FUNCTION(hit_guard_check)
{
    const guest_addr d = guest_arg32(0), h = guest_arg32(1);
    GuestCpuState* c = guest_cpu();
    const guest_addr e = guest_ld32(d + HF_ATTACK_ENTRY);
    const uint8_t flags = guest_ld8(e + AE_FLAGS);
    c->eax = 0;
    if (flags & 0x08)
        return;
    bool blocked = guest_ld8(d + HF_COMPUTER) != 0 && guest_call_cdecl(gfn::ai_guard_decide, {d}) != 0;
    if (!blocked) {
        const uint8_t state = guest_ld8(d + HF_STATE);
        if (guest_ld8(d + HF_ACTIVITY) != 0 || (state != STATE_GUARD_GROUND && state != STATE_GUARD_AIR))
            return;
        blocked = guard_matches(d, flags & 15);
    }
    if (!blocked)
        return;
    hit_call_reg(gfn::fighter_block_effect, {.ecx = h, .esi = d});
    c->eax = 1;
}

GUEST_FUNCTION(hit_guard_apply)
{
    const guest_addr d = guest_cpu()->eax, h = guest_cpu()->esi;
    guest_st8(d + HF_GUARD_COUNT, (uint8_t)(guest_ld8(d + HF_GUARD_COUNT) + 1));
    guest_st8(d + HF_HIT_CONTACT, guest_ld8(d + HF_HIT_CONTACT) | 0x80);
    guest_st8(h + HO_RESULT, guest_ld8(h + HO_RESULT) | 1);
    if (guest_ld8(h + HF_ATTACK_CLASS) & 1)
        guest_lock_or8(guest_ld32(d + HF_ATTACKER) + HO_RESULT, 1);
    {
        HitSavedRegs saved;
        guest_call_cdecl(gfn::fighter_face_opponent, {d});
        guest_call_cdecl(gfn::object_color_effect_update, {d, 1});
    }
    hit_call_reg(gfn::hit_guard_reaction, {.eax = d, .edx = h});
    hit_call_reg(gfn::fighter_guard_chip_damage, {.ecx = h, .edi = d});
    guest_lock_and8(d + HF_ATTACK_CONTACT, 0x81);
}

GUEST_FUNCTION(hit_guard_reaction)
{
    const guest_addr d = guest_cpu()->eax, h = guest_cpu()->edx;
    const guest_addr e = guest_ld32(d + HF_ATTACK_ENTRY);
    const guest_addr p = guest_ld32(d + HF_ATTACKER);
    guest_st8(d + HF_ACTIVITY, 0);
    guest_st8(d + HF_REACT_TIME, (guest_ld8(d + HF_ATTACK_INDEX) & 0x80) ? guest_ld8(h + HO_DIRECTION)
                                                                          : guest_ld8(e + AE_SPARK_DIR));
    guest_st8(d + HF_HIT_STUN, guest_ld8(e + AE_HIT_STUN));
    const uint8_t flags = guest_ld8(e + AE_FLAGS);
    guest_st8(d + HF_HIT_FLAGS, flags);

    uint8_t guard_anim = guest_ld8(e + AE_GUARD_ANIM);
    if (guard_anim == 0) {
        const uint8_t cls = guest_ld8(e + AE_FLAGS_3) & 0x70;
        if ((flags & 0xF0) != 0 || cls == 0)
            guard_anim = 18;
        else
            guard_anim = cls == 0x10 ? 11 : cls == 0x20 ? 14 : 18;
    }
    guest_st8(d + HF_GUARD_498, guard_anim);

    const uint8_t guard_class = flags & 15;
    const bool attacker_free = guest_ld8(p + HF_NO_BLOCK) == 0;
    const bool low = (attacker_free && guard_class == 4) ||
                     ((!attacker_free || (guard_class != 2 && guard_class != 4)) && crouch_held(d));
    const uint32_t v = low ? 7 : 3;

    const uint8_t state = guest_ld8(d + HF_STATE);
    const uint8_t step = guest_ld8(d + 6);
    if ((state == STATE_GUARD_GROUND && step == 3) || (state == STATE_GUARD_AIR && step == 2)) {
        if (guest_ld8(d + HF_GROUND) != 2)
            anim(d, 5, v);
        return;
    }
    guest_st8(d + HF_GUARD_497, 20);
    if (guest_ld8(d + HF_GROUND) != 2 && state != STATE_GUARD_AIR) {
        hit_call_reg(gfn::hit_pushback_set, {.edx = h, .esi = d});
        {
            HitSavedRegs saved;
            guest_call_cdecl(gfn::fighter_set_state, {d, STATE_GUARD_GROUND});
        }
        guest_st32(d + HF_POS_Y, guest_ld32(d + HF_FLOOR));
        guest_st8(d + 6, 1);
        anim(d, 5, v);
        return;
    }
    hit_call_reg(gfn::hit_pushback_speed_pick, {.edx = d}, {h});
    guest_st32(d + HF_VEL_X, guest_ld32(d + HF_PUSH_SPEED));
    {
        HitSavedRegs saved;
        guest_call_cdecl(gfn::fighter_set_state, {d, STATE_GUARD_AIR});
    }
    guest_stf32(d + HF_ACC_X,
                title_x87_to_f32(x87((double)guest_ldf32(d + HF_ACC_X) * guest_ldf32(AIR_GUARD_ACC))));
    guest_st8(d + 6, 1);
    if (guest_ldf32(d + HF_VEL_Y) > guest_ldf32(HIT_ZERO))
        guest_stf32(d + HF_VEL_Y, 0.0f);
    guest_stf32(d + HF_VEL_Y,
                title_x87_to_f32(x87((double)guest_ldf32(d + HF_VEL_Y) * guest_ldf32(AIR_GUARD_RISE))));
    if (guest_ld8(d + HF_NO_BLOCK) == 0) {
        if (guest_ld8(d + HF_JUMP_PHASE) == 0)
            guest_lock_add8(d + HF_AIR_GUARDS, 1);
        if (guest_ldf32(d + HF_VEL_Y) < guest_ldf32(AIR_GUARD_FLOOR))
            guest_stf32(d + HF_VEL_Y, AIR_GUARD_FALL);
    }
    anim(d, 6, 2);
}

GUEST_MODULE_LIST(title_fighters_hit_guard_functions, "title/fighters/lib/hit_guard", HIT_GUARD_FUNCTIONS);
