#include "title/fighters/lib/hit_boxes.h"

namespace {

double x87(double v) { return title_x87_round(v); }

struct Placed {
    double cx, w, cy, h;
};

// Offsets scale with the object and mirror with its facing; y offsets go up.
Placed place(guest_addr o, uint16_t code)
{
    const guest_addr b = guest_ld32(o + HF_BOXES) + 8 * (int32_t)(int16_t)code;
    const double kx = guest_ldf32(HIT_UNIT_X), ky = guest_ldf32(HIT_UNIT_Y);
    const double sx = guest_ldf32(o + HF_SCALE_X), sy = guest_ldf32(o + HF_SCALE_Y);
    double off = x87(x87(hit_lds16(b) * sx) * kx);
    if (guest_ld16(o + HF_FACING_WORD) != 0)
        off = -off;
    Placed p;
    p.cx = x87((double)guest_ldf32(o + HF_POS_X) + off);
    p.w = x87(x87(hit_lds16(b + 2) * sx) * kx);
    p.cy = x87((double)guest_ldf32(o + HF_POS_Y) - x87(x87(hit_lds16(b + 4) * sy) * ky));
    p.h = x87(x87(hit_lds16(b + 6) * sy) * ky);
    return p;
}

} // namespace

// Strict edges; only the defender's box is tested for an empty extent.
bool hit_depth_test(guest_addr a, uint16_t box_a, guest_addr b, uint16_t box_b, guest_addr slot)
{
    const Placed pa = place(a, box_a), pb = place(b, box_b);
    const double k2 = guest_ldf64(HIT_DEPTH_ZERO);
    const double empty = guest_ldf32(HIT_ZERO);
    double dx = x87(pa.cx - pb.cx);
    if (dx < k2)
        dx = -dx;
    if (pb.w == empty || !(dx < x87(pa.w + pb.w)))
        return false;
    double dy = x87(pa.cy - pb.cy);
    if (dy < k2)
        dy = -dy;
    const double reach = x87(pa.h + pb.h);
    if (pb.h == empty || !(dy < reach))
        return false;
    guest_stf32(slot, title_x87_to_f32(x87(reach - dy)));
    guest_st8(b + HF_HIT_CONTACT, 1);
    return true;
}

// Touching edges overlap; only the first object's box is tested for an
// empty extent; an unordered comparison counts as overlap.
bool hit_overlap_test(guest_addr a, guest_addr b, uint16_t box_a, uint16_t box_b)
{
    const Placed pa = place(a, box_a), pb = place(b, box_b);
    const double k3 = guest_ldf32(HIT_ZERO);
    double dx = x87(pa.cx - pb.cx);
    if (dx < k3)
        dx = -dx;
    if (pa.w == k3 || dx > x87(pa.w + pb.w))
        return false;
    double dy = x87(pa.cy - pb.cy);
    if (dy < k3)
        dy = -dy;
    return !(pa.h == k3 || dy > x87(pa.h + pb.h));
}

GUEST_FUNCTION(hit_box_depth)
{
    const GuestCpuState* c = guest_cpu();
    const uint16_t box_a = (uint16_t)c->eax;
    const guest_addr a = c->ecx, b = c->edx;
    const uint16_t box_b = (uint16_t)guest_arg32(0);
    const guest_addr slot = guest_arg32(1);
    hit_depth_test(a, box_a, b, box_b, slot);
}

GUEST_FUNCTION(hit_box_overlap)
{
    const guest_addr a = guest_arg32(0), b = guest_arg32(1);
    const uint16_t box_a = (uint16_t)guest_arg32(2), box_b = (uint16_t)guest_arg32(3);
    guest_cpu()->eax = hit_overlap_test(a, b, box_a, box_b) ? 1 : 0;
}

GUEST_MODULE_LIST(title_fighters_hit_boxes_functions, "title/fighters/lib/hit_boxes", HIT_BOX_FUNCTIONS);
