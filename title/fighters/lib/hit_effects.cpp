#include "title/fighters/lib/hit_effects.h"

#include "runtime/core/insn_helpers.h"
#include "runtime/core/mlog.h"
#include "title/core/entries/platform.h"
#include "title/core/guest_locals.h"
#include "title/game/entries/common_effects.h"
#include "title/game/entries/stages.h"

MLOG_MODULE("[HIT] ");

namespace {

double x87(double v) { return title_x87_round(v); }

guest_addr box_at(guest_addr o, uint16_t code) { return guest_ld32(o + HF_BOXES) + 8 * (int32_t)(int16_t)code; }

// The horizontal and vertical placement of the contact point's boxes.
void place(guest_addr o, uint16_t code, double* cx, double* w, double* cy, double* h)
{
    const guest_addr b = box_at(o, code);
    const double kx = guest_ldf32(HIT_UNIT_X);
    const double sx = guest_ldf32(o + HF_SCALE_X), sy = guest_ldf32(o + HF_SCALE_Y);
    double off = x87(x87(hit_lds16(b) * sx) * kx);
    if (guest_ld16(o + HF_FACING_WORD) != 0)
        off = -off;
    *cx = x87((double)guest_ldf32(o + HF_POS_X) + off);
    *w = x87(x87(hit_lds16(b + 2) * sx) * kx);
    *cy = x87((double)guest_ldf32(o + HF_POS_Y) + x87(x87(hit_lds16(b + 4) * sy) * guest_ldf32(CONTACT_UNIT_Y)));
    *h = x87(x87(hit_lds16(b + 6) * sy) * guest_ldf32(HIT_UNIT_Y));
}

// The middle between the two facing edges.
double between(double a, double ea, double b, double eb)
{
    const double m = guest_ldf32(CONTACT_MIDPOINT);
    if (a <= b)
        return x87(x87(x87(x87(a + ea) + b) - eb) * m);
    return x87(x87(x87(x87(a - ea) + b) + eb) * m);
}

// The effect class that the code at a jump target sets (mov reg, imm), or 0.
uint32_t class_at(guest_addr target)
{
    const uint8_t op = guest_ld8(target);
    if (op >= 0xB8 && op <= 0xBF)
        return guest_ld32(target + 1);
    if (op >= 0xB0 && op <= 0xB7)
        return guest_ld8(target + 1);
    return 0;
}

// The routine that the code at a jump target calls after pushing its
// arguments (push reg ...; call rel32), or 0.
guest_addr callee_at(guest_addr target)
{
    guest_addr p = target;
    for (int i = 0; i < 4 && guest_ld8(p) >= 0x50 && guest_ld8(p) <= 0x57; i++)
        p++;
    if (guest_ld8(p) != 0xE8)
        return 0;
    return p + 5 + guest_ld32(p + 1);
}

void contact_point(guest_addr a, guest_addr d, guest_addr out)
{
    HitSavedRegs saved;
    GuestCpuState* c = guest_cpu();
    c->ecx = a;
    c->edx = d;
    c->ebx = out;
    guest_call(gfn::hit_contact_point, GUEST_CONV_REGISTER, {});
}

} // namespace

GUEST_FUNCTION(hit_contact_point)
{
    const guest_addr a = guest_cpu()->ecx, d = guest_cpu()->edx, out = guest_cpu()->ebx;
    double ca, wa, ya, ha, cb, wb, yb, hb;
    place(a, guest_ld16(a + HF_ATTACK_BOX), &ca, &wa, &ya, &ha);
    place(d, guest_ld16(d + HF_HURT_BOX), &cb, &wb, &yb, &hb);
    guest_stf32(out, title_x87_to_f32(between(ca, wa, cb, wb)));
    guest_stf32(out + 4, title_x87_to_f32(between(ya, ha, yb, hb)));
    guest_st32(out + 8, guest_ld32(d + HF_POS_Z));
}

GUEST_FUNCTION(fighter_fx_hit_apply)
{
    const guest_addr d = guest_arg32(0);
    const guest_addr h = guest_ld32(d + HF_HITTER);
    if (h == 0 || guest_ld8(h + HO_REPORT_MODE) > 1)
        return;
    const guest_addr e = guest_ld32(h + HF_ATTACKS) + AE_SIZE * (guest_ld8(d + HF_ATTACK_INDEX) & 0x7Fu);
    guest_st32(d + HF_ATTACK_ENTRY, e);
    if (e == 0 || hit_lds8(e + AE_SPARK) < 0)
        return;
    GuestLocals locals(12);
    const guest_addr p = locals.at(0);
    contact_point(h, d, p);
    uint32_t dir = guest_ld8(e + AE_SPARK_DIR);
    if (guest_ld8(d + HF_HIT_FACING_B) != 0)
        dir = (0u - dir) & 31;
    guest_call_cdecl(gfn::effect_spawn_kind_limited,
                     {p, (uint32_t)(int32_t)hit_lds16(d + HF_FACING_WORD), guest_ld8(e + AE_SPARK), dir});
    if (guest_ld8(e + AE_FLAGS_18) & 0x40)
        guest_call_cdecl(gfn::effect_spawn_hidden_a, {p, 0});
}

GUEST_FUNCTION(hit_effect_by_kind)
{
    const guest_addr d = guest_cpu()->ecx, h = guest_cpu()->eax;
    uint32_t k = guest_ld16(h + HF_ATTACK_WORD) & 15;
    if (k == 0)
        k = guest_ld8(d + HF_HIT_FLAGS_3) & 7;
    if (k == 0 || k > HIT_EFFECT_KINDS)
        return;
    const uint32_t c = class_at(guest_ld32(HIT_EFFECT_KIND_JUMPS + 4 * (k - 1)));
    if (c == 0 || c > HIT_EFFECT_CLASSES)
        return;
    guest_st8(d + HF_EFFECT_KIND, (uint8_t)c);
    if (c != guest_ld8(d + HF_EFFECT_PREVIOUS))
        guest_st8(d + HF_EFFECT_COUNT, 0);
    if (guest_ld8(d + HF_EFFECT_COUNT) >= HIT_EFFECT_REPEAT_LIMIT)
        return;
    const guest_addr spawner = callee_at(guest_ld32(HIT_EFFECT_CLASS_JUMPS + 4 * (c - 1)));
    if (spawner == 0) {
        LOG_WARN("hit effect class %u: no spawner found at its jump target\n", c);
        return;
    }
    HitSavedRegs saved;
    guest_call_indirect(spawner, GUEST_CONV_CDECL, {d});
}

GUEST_FUNCTION(hit_anim_ground_set)
{
    const guest_addr f = guest_cpu()->ecx;
    const uint8_t flags = guest_ld8(f + HF_HIT_FLAGS_3);
    const uint8_t level = guest_ld8(f + HF_HIT_STUN);
    uint32_t a;
    if (guest_ld8(f + HF_GROUND) == 1) {
        a = 6;
    } else {
        guest_st8(f + HF_GROUND, 0);
        a = (!(flags & 0x80) && (flags & 0x70)) ? 0 : 3;
    }
    switch (flags & 0x70) {
    case 0x00:
        a += (level >= 5) + (level >= 12);
        break;
    case 0x20: a += 1; break;
    case 0x30: a += 2; break;
    default: break;
    }
    HitSavedRegs saved;
    guest_call_cdecl(gfn::anim_fighter_set, {f, ANIM_GROUP_HIT, a});
}

GUEST_FUNCTION(hit_anim_air_set)
{
    const guest_addr f = guest_cpu()->esi;
    const uint8_t cls = guest_ld8(f + HF_HIT_FLAGS_3) & 0x70;
    guest_st8(f + HF_ANIM_INDEX, cls == 0x10 ? 10 : cls == 0x20 ? 11 : 12);
    {
        HitSavedRegs saved;
        guest_call_cdecl(gfn::anim_fighter_set, {f, ANIM_GROUP_HIT, guest_ld8(f + HF_ANIM_INDEX)});
    }
    guest_st16(f + HF_WORD_28, 10);
    guest_st8(f + HF_GROUND, 2);
}

GUEST_FUNCTION(hit_launch_velocity)
{
    const uint8_t i = (uint8_t)guest_cpu()->eax;
    const guest_addr out = guest_cpu()->edi;
    const uint32_t d = guest_arg32(0);
    const double s = hit_lds16(LAUNCH_SPEEDS + 2 * i);
    // Direction 8 points along x; each step is a 32nd of a turn.
    const uint32_t angle = ((8 - d) & 31) * 2048;
    HitSavedRegs saved;
    guest_call_cdecl(gfn::gfx_angle_cos, {angle});
    const double cosine = guest_fpop();
    guest_stf32(out, title_x87_to_f32(
                         x87(x87(x87(cosine * s) * guest_ldf32(LAUNCH_FACTOR_X)) * guest_ldf32(HIT_UNIT_X))));
    guest_call_cdecl(gfn::gfx_angle_sin, {angle});
    const double sine = guest_fpop();
    guest_stf32(out + 4, title_x87_to_f32(
                             x87(x87(x87(sine * s) * guest_ldf32(LAUNCH_FACTOR_Y)) * guest_ldf32(HIT_UNIT_Y))));
}

GUEST_FUNCTION(hit_air_combo_check)
{
    const guest_addr d = guest_cpu()->eax;
    const guest_addr a = guest_ld32(d + HF_ATTACKER);
    const guest_addr e = guest_ld32(d + HF_ATTACK_ENTRY);
    const bool combo = (guest_ld8(e + AE_FLAGS_18) & 0x80) && guest_ld8(d + HF_GROUND) == 2 &&
                       (guest_ld8(a + HF_AIR_COMBO_ABLE) & 1) && guest_ld8(a + HF_GROUND) == 2 &&
                       guest_ld8(a + HF_JUMP_PHASE) != 0 && hit_lds16(a + HF_HIT_COUNTER) >= 2;
    if (combo)
        guest_lock_add8(a + HF_AIR_COMBO_HITS, 1);
    guest_cpu()->eax = combo ? 1 : 0;
}

GUEST_MODULE_LIST(title_fighters_hit_effects_functions, "title/fighters/lib/hit_effects", HIT_EFFECT_FUNCTIONS);
