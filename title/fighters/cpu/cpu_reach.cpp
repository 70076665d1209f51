// Computer control: the geometry of its decisions. Which attack of the
// other side is coming and how far its near edge still is; whether an
// attack of one object would reach another's body; and whether something of
// the other side lies inside an area a script describes around the fighter.
// Pure apart from the nearest reach +1188.
#include <algorithm>
#include <cmath>

#include "title/fighters/cpu/cpu_work.h"
#include "title/fighters/lib/hit_lists.h"

namespace {

enum : uint32_t {
    KIND_FIGHTER = 0,
    KIND_PROJECTILE = 1,
    KIND_NOT_ATTACKING = 2,
    KIND_ATTACK_OBJECT = 3,
    KIND_COUNT = 4,
    ATTACK_ACTIVE = 0x80,
    ATTACK_NUMBER_MASK = 0x7F,
    ATTACK_PROPERTY_BITS = 0x0E,
    ENTRY_PROPERTIES = 2,
    ENTRY_BOX_1 = 16,
    ENTRY_BOX_2 = 17,
    SET_BODY_FIRST = 4, // four body box words from here, two bytes apart
    BODY_WORDS = 4,
    TOUCH_BOX_MASK = 0x3FF,
    AREA_BOX_MASK = 0xFFF,
    MIRROR_X = 1,
    MIRROR_Y = 2,
};

struct Box {
    int16_t x, half_width, y, half_height;
};

Box box_of(guest_addr object, uint32_t b)
{
    const guest_addr at = guest_ld32(object + FR_BOXES) + 8 * b;
    return {(int16_t)guest_ld16(at), (int16_t)guest_ld16(at + 2), (int16_t)guest_ld16(at + 4),
            (int16_t)guest_ld16(at + 6)};
}

double kx() { return guest_ldf32(AI_UNIT_X); }
double ky() { return guest_ldf32(AI_UNIT_Y); }
double x_of(guest_addr o) { return guest_ldf32(o + FR_X); }
double y_of(guest_addr o) { return guest_ldf32(o + FR_Y); }
uint16_t facing(guest_addr o) { return guest_ld16(o + FR_DISPLAY_FACING); }
double mirror(guest_addr o, uint32_t bit) { return (facing(o) & bit) ? -1.0 : 1.0; }

guest_addr attack_entry(guest_addr object, uint32_t number)
{
    return guest_ld32(object + FR_ATTACKS) + FLIB_ATTACK_ENTRY_SIZE * (number & ATTACK_NUMBER_MASK);
}

// The other side's hit list: its slots and the previous frame's count,
// bounded by the list's size.
struct HitList {
    guest_addr slots;
    int32_t count;
};

HitList other_side(guest_addr f)
{
    const uint32_t s = (guest_ld8(f + FR_SIDE) ^ 1u) & 1u;
    const int32_t n = (int8_t)guest_ld8(HIT_PREVIOUS + s);
    return {HIT_LIST + HIT_LIST_SIDE_BYTES * s, std::clamp<int32_t>(n, 0, HIT_LIST_SLOTS)};
}

bool overlap_x(guest_addr a_obj, guest_addr b_obj, uint32_t nb, uint32_t na)
{
    const Box a = box_of(a_obj, na), b = box_of(b_obj, nb);
    const double xa = x_of(a_obj) + mirror(a_obj, MIRROR_X) * a.x * kx();
    const double xb = x_of(b_obj) + mirror(b_obj, MIRROR_X) * b.x * kx();
    if (b.half_width == 0)
        return false;
    return std::fabs(xa - xb) < (double)(a.half_width + b.half_width) * kx();
}

bool overlap_xy(uint32_t nb, guest_addr a_obj, guest_addr b_obj, uint32_t na)
{
    if (nb == 0)
        return false;
    const Box a = box_of(a_obj, na), b = box_of(b_obj, nb);
    const double xa = x_of(a_obj) + mirror(a_obj, MIRROR_X) * a.x * kx();
    const double xb = x_of(b_obj) + mirror(b_obj, MIRROR_X) * b.x * kx();
    if (b.half_width == 0 || std::fabs(xa - xb) > (double)(a.half_width + b.half_width) * kx())
        return false;
    const double ya = y_of(a_obj) - mirror(a_obj, MIRROR_Y) * a.y * ky();
    const double yb = y_of(b_obj) - mirror(b_obj, MIRROR_Y) * b.y * ky();
    if (b.half_height == 0)
        return false;
    // The heights are scaled by the horizontal unit, as the title does.
    return std::fabs(ya - yb) <= (double)(a.half_height + b.half_height) * kx();
}

bool code_reaches(guest_addr target, uint32_t code, guest_addr attacker)
{
    if (code == 0)
        return false;
    const guest_addr set = guest_ld32(target + FR_BOX_SET);
    for (uint32_t i = 0; i < BODY_WORDS; i++)
        if (overlap_xy(guest_ld16(set + SET_BODY_FIRST + 2 * i), attacker, target, code))
            return true;
    return false;
}

bool entry_reaches(guest_addr attacker, guest_addr target, uint32_t number)
{
    const guest_addr e = attack_entry(attacker, number);
    return code_reaches(target, guest_ld8(e + ENTRY_BOX_1), attacker) ||
           code_reaches(target, guest_ld8(e + ENTRY_BOX_2), attacker);
}

bool box_touches(guest_addr target, uint32_t code, guest_addr attacker)
{
    if (code == 0)
        return false;
    const guest_addr set = guest_ld32(target + FR_BOX_SET);
    for (uint32_t i = 0; i < BODY_WORDS; i++)
        if (overlap_x(attacker, target, guest_ld16(set + SET_BODY_FIRST + 2 * i) & TOUCH_BOX_MASK, code))
            return true;
    return false;
}

uint32_t box_threat(uint32_t code, guest_addr f, guest_addr entry, guest_addr attacker)
{
    if (code == 0)
        return 0;
    const Box b = box_of(attacker, code);
    const double edge = x_of(attacker) + mirror(attacker, MIRROR_X) * (double)(b.x - b.half_width) * kx();
    const double d = (facing(f) & MIRROR_X) ? edge - x_of(f) : x_of(f) - edge;
    if (d <= 0)
        return box_touches(f, guest_ld8(entry + ENTRY_BOX_1), attacker) ||
                       box_touches(f, guest_ld8(entry + ENTRY_BOX_2), attacker)
                   ? 1
                   : 0;
    if (d < (double)guest_ldf32(f + AI_REACH)) {
        guest_stf32(f + AI_REACH, (float)d);
        return 2;
    }
    return 0;
}

bool can_attack(uint8_t kind) { return kind == KIND_FIGHTER || kind == KIND_PROJECTILE || kind == KIND_ATTACK_OBJECT; }

guest_addr find_threat(guest_addr f)
{
    guest_st32(f + AI_REACH, AI_NO_REACH_BITS);
    const HitList list = other_side(f);
    guest_addr candidate = 0;
    for (int32_t i = 0; i < list.count; i++) {
        const guest_addr a = guest_ld32(list.slots + 4 * i);
        if (!can_attack(guest_ld8(a + FR_KIND)) || !(guest_ld8(a + FR_FRAME_CLASS) & ATTACK_ACTIVE))
            continue;
        const guest_addr entry = attack_entry(a, guest_ld8(a + FR_ATTACK_NUMBER));
        const uint32_t v = box_threat(guest_ld8(entry + ENTRY_BOX_1), f, entry, a) |
                           box_threat(guest_ld8(entry + ENTRY_BOX_2), f, entry, a);
        if (v & 1) {
            guest_stf32(f + AI_REACH, 0.0f);
            return a;
        }
        if (v == 2)
            candidate = a;
    }
    return candidate;
}

// The area a script describes: half-sizes (0 = no limit) and the offset,
// turned to the fighter's facing.
struct Area {
    int16_t half_width, half_height, x, y;
};

Area area_of(guest_addr f, guest_addr operands)
{
    const uint16_t face = facing(f);
    const int16_t x = (int16_t)guest_ld32(operands + 8), y = (int16_t)guest_ld32(operands + 12);
    return {(int16_t)guest_ld32(operands), (int16_t)guest_ld32(operands + 4), (int16_t)((face & MIRROR_X) ? x : -x),
            (int16_t)((face & MIRROR_Y) ? -y : y)};
}

Area area_at(guest_addr a)
{
    return {(int16_t)guest_ld16(a), (int16_t)guest_ld16(a + 2), (int16_t)guest_ld16(a + 4), (int16_t)guest_ld16(a + 6)};
}

bool area_overlap_x(const Area& area, const Box& box, guest_addr o, guest_addr f)
{
    if (area.half_width == 0)
        return true;
    const double xa = x_of(f) + area.x * kx();
    const double scaled = box.x * kx();
    const double xb = x_of(o) + (facing(o) != 0 ? -scaled : scaled);
    return std::fabs(xa - xb) < (double)(box.half_width + area.half_width) * kx();
}

bool area_overlap_y(const Area& area, const Box& box, guest_addr o, guest_addr f)
{
    if (area.half_height == 0)
        return true;
    const double ya = y_of(f) + area.y * ky();
    const double scaled = -box.y * ky();
    const double yb = y_of(o) + ((facing(o) & MIRROR_Y) ? -scaled : scaled);
    return std::fabs(ya - yb) < (double)(box.half_height + area.half_height) * ky();
}

bool area_hits(const Area& area, guest_addr o, guest_addr f, uint32_t word)
{
    const uint32_t b = word & AREA_BOX_MASK;
    if (b == 0)
        return false;
    const Box box = box_of(o, b);
    return area_overlap_x(area, box, o, f) && area_overlap_y(area, box, o, f);
}

} // namespace

GUEST_FUNCTION(ai_threat_bits)
{
    const guest_addr f = guest_arg32(0);
    const HitList list = other_side(f);
    uint32_t r = 0;
    for (int32_t i = 0; i < list.count; i++) {
        const guest_addr a = guest_ld32(list.slots + 4 * i);
        const uint8_t kind = guest_ld8(a + FR_KIND);
        if (kind >= KIND_COUNT || kind == KIND_NOT_ATTACKING || !(guest_ld8(a + FR_FRAME_CLASS) & ATTACK_ACTIVE))
            continue;
        r |=
            (guest_ld8(attack_entry(a, guest_ld8(a + FR_ATTACK_NUMBER)) + ENTRY_PROPERTIES) & ATTACK_PROPERTY_BITS) | 1;
    }
    guest_cpu()->eax = r;
}

GUEST_FUNCTION(ai_find_threat)
{
    const guest_addr f = guest_arg32(0);
    guest_cpu()->eax = find_threat(f);
}

GUEST_FUNCTION(ai_attack_box_threat)
{
    const guest_addr attacker = guest_arg32(0);
    GuestCpuState* c = guest_cpu();
    c->eax = box_threat(c->eax, c->ecx, c->ebx, attacker);
}

GUEST_FUNCTION(ai_attack_box_touches)
{
    const guest_addr attacker = guest_arg32(0);
    GuestCpuState* c = guest_cpu();
    c->eax = box_touches(c->edi, c->esi, attacker) ? 1 : 0;
}

GUEST_FUNCTION(ai_box_overlap_x)
{
    const uint32_t nb = guest_arg32(0);
    const uint32_t na = guest_arg32(1);
    GuestCpuState* c = guest_cpu();
    c->eax = overlap_x(c->eax, c->edx, nb, na) ? 1 : 0;
}

GUEST_FUNCTION(ai_box_overlap_xy)
{
    const uint32_t na = guest_arg32(0);
    GuestCpuState* c = guest_cpu();
    c->eax = overlap_xy(c->eax, c->ecx, c->edi, na) ? 1 : 0;
}

GUEST_FUNCTION(ai_attack_code_reaches)
{
    const guest_addr attacker = guest_arg32(0);
    GuestCpuState* c = guest_cpu();
    c->eax = code_reaches(c->eax, c->esi, attacker) ? 1 : 0;
}

GUEST_FUNCTION(ai_attack_entry_reaches)
{
    const guest_addr attacker = guest_arg32(0);
    const guest_addr target = guest_arg32(1);
    const uint32_t number = guest_arg32(2);
    guest_cpu()->eax = entry_reaches(attacker, target, number) ? 1 : 0;
}

GUEST_FUNCTION(ai_area_hits_opponent)
{
    const guest_addr f = guest_arg32(0);
    const guest_addr operands = guest_arg32(1);
    const Area area = area_of(f, operands);
    const guest_addr o = guest_ld32(f + FR_OPPONENT);
    const guest_addr set = guest_ld32(o + FR_BOX_SET);
    uint32_t r = 0;
    for (uint32_t i = 0; i < BODY_WORDS && r == 0; i++)
        r = area_hits(area, o, f, guest_ld16(set + SET_BODY_FIRST + 2 * i)) ? 1 : 0;
    guest_cpu()->eax = r;
}

GUEST_FUNCTION(ai_area_hits_attack_object)
{
    const guest_addr f = guest_arg32(0);
    const guest_addr operands = guest_arg32(1);
    const Area area = area_of(f, operands);
    const HitList list = other_side(f);
    uint32_t r = 0;
    for (int32_t i = 0; i < list.count && r == 0; i++) {
        const guest_addr a = guest_ld32(list.slots + 4 * i);
        if (!can_attack(guest_ld8(a + FR_KIND)))
            continue;
        const guest_addr set = guest_ld32(a + FR_BOX_SET);
        r = area_hits(area, a, f, guest_ld16(set)) || area_hits(area, a, f, guest_ld16(set + 2)) ? 1 : 0;
    }
    guest_cpu()->eax = r;
}

GUEST_FUNCTION(ai_area_overlap_x)
{
    const guest_addr f = guest_arg32(0);
    GuestCpuState* c = guest_cpu();
    const guest_addr b = c->edx;
    const Box box{(int16_t)guest_ld16(b), (int16_t)guest_ld16(b + 2), (int16_t)guest_ld16(b + 4),
                  (int16_t)guest_ld16(b + 6)};
    c->eax = area_overlap_x(area_at(c->eax), box, c->esi, f) ? 1 : 0;
}

GUEST_FUNCTION(ai_area_overlap_y)
{
    const guest_addr f = guest_arg32(0);
    GuestCpuState* c = guest_cpu();
    const guest_addr b = c->edx;
    const Box box{(int16_t)guest_ld16(b), (int16_t)guest_ld16(b + 2), (int16_t)guest_ld16(b + 4),
                  (int16_t)guest_ld16(b + 6)};
    c->eax = area_overlap_y(area_at(c->eax), box, c->esi, f) ? 1 : 0;
}

GUEST_MODULE_LIST(title_fighters_ai_reach_functions, "title/fighters/cpu/reach", TITLE_AI_REACH_FUNCTIONS);
