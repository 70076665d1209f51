#include "title/fighters/lib/fighter_body_push.h"

#include <cmath>

#include "title/core/callees.h"
#include "title/core/guest_locals.h"
#include "title/fighters/lib/fighter_record.h"

namespace {

TITLE_CALLEE(fighter_push_apart_one);
TITLE_CALLEE(fighter_push_apart_both);

inline constexpr guest_addr K_BOX_X = 0x2CDE90;
inline constexpr guest_addr K_BOX_Y = 0x2C7BDC;
inline constexpr guest_addr K_GAP_START = 0x2CFD44;

enum : uint32_t {
    BODY_BOXES = 2016, // body box of ground state g at + 8 g
    BOX_SIZE = 8,
    BOX_CODE_MASK = 0x1FFF,
};

struct Box {
    float x, half_w, y, half_h;
};

float ldf(guest_addr a) { return guest_ldf32(a); }

Box box_at(guest_addr table, uint32_t index)
{
    const guest_addr b = table + BOX_SIZE * index;
    return {(float)(int16_t)guest_ld16(b), (float)(int16_t)guest_ld16(b + 2), (float)(int16_t)guest_ld16(b + 4),
            (float)(int16_t)guest_ld16(b + 6)};
}

Box body_box(guest_addr f) { return box_at(guest_ld32(f + FR_BOXES) + BODY_BOXES, guest_ld8(f + FR_GROUND)); }

bool large(guest_addr f) { return (guest_ld32(f + FR_CHAR_MASK_LO) & FLIB_CHARS_24_26) != 0; }
bool airborne(guest_addr f) { return guest_ld8(f + FR_GROUND) == GROUND_AIRBORNE; }
bool back_at_edge(guest_addr f) { return (guest_ld8(f + FR_EDGE_CONTACT) >> (guest_ld8(f + FR_FACING) & 7) & 1) != 0; }

// The common fighter code moves them; the two centres go on the guest stack.
void push_one(guest_addr mover, guest_addr other, float c_other, float c_mover, float overlap)
{
    GuestCpuState* c = guest_cpu();
    const uint32_t esi = c->esi, edi = c->edi;
    GuestLocals centres(8);
    guest_stf32(centres.at(0), c_other);
    guest_stf32(centres.at(4), c_mover);
    c->esi = mover;
    c->edx = other;
    c->edi = centres.at(0);
    uint32_t bits;
    std::memcpy(&bits, &overlap, 4);
    title_callee_call(callee_fighter_push_apart_one, GUEST_CONV_CDECL, {bits});
    c->esi = esi;
    c->edi = edi;
}

void push_both(guest_addr a, guest_addr b, float ca, float cb, float overlap)
{
    GuestCpuState* c = guest_cpu();
    const uint32_t esi = c->esi;
    GuestLocals centres(8);
    guest_stf32(centres.at(0), ca);
    guest_stf32(centres.at(4), cb);
    c->ecx = a;
    c->esi = b;
    c->edx = centres.at(0);
    uint32_t bits;
    std::memcpy(&bits, &overlap, 4);
    title_callee_call(callee_fighter_push_apart_both, GUEST_CONV_CDECL, {bits});
    c->esi = esi;
}

} // namespace

GUEST_FUNCTION(fighter_pair_push)
{
    const guest_addr a = guest_cpu()->ebx;
    const guest_addr b = guest_arg32(0);
    if ((guest_ld8(a + FR_IN_PLAY) & guest_ld8(b + FR_IN_PLAY)) == 0 || guest_ld8(a + FR_MOVE_PHASE) == 1 ||
        guest_ld8(b + FR_MOVE_PHASE) == 1)
        return;
    if (guest_ld8(a + FR_HITSTOP) != 0 && guest_ld8(b + FR_HITSTOP) != 0)
        return;
    if (guest_ld8(a + FR_PUSH_EXEMPT) != 0 || guest_ld8(b + FR_PUSH_EXEMPT) != 0)
        return;
    const Box ba = body_box(a), bb = body_box(b);
    const float kb = ldf(K_BOX_X), ky = ldf(K_BOX_Y);
    auto centre_x = [kb](guest_addr f, const Box& box) {
        const float s = guest_ld8(f + FR_FACING) != 0 ? -1.0f : 1.0f;
        return ldf(f + FR_X) + s * ldf(f + FR_SCALE_X) * kb * box.x;
    };
    const float ca = centre_x(a, ba), cb = centre_x(b, bb);
    const float ox = (ba.half_w + bb.half_w) * kb - std::fabs(ca - cb);
    if (ox < ldf(FLIB_ZERO))
        return;
    const float sya = ldf(a + FR_SCALE_X + 4), syb = ldf(b + FR_SCALE_X + 4);
    const float ya = ldf(a + FR_Y) + sya * ky * ba.y, yb = ldf(b + FR_Y) + syb * ky * bb.y;
    const float dy = std::fabs(ya - yb);
    const float hy = ky * (sya * ba.half_h + syb * bb.half_h);
    if (hy < dy)
        return;
    if (airborne(a) && airborne(b))
        return;
    if (back_at_edge(a) && guest_ld8(b + FR_CLAMP_ALT) == 0)
        push_one(b, a, ca, cb, ox);
    else if (back_at_edge(b) || airborne(a))
        push_one(a, b, cb, ca, ox);
    else if (airborne(b))
        push_one(b, a, ca, cb, ox);
    else if (large(a) && !large(b))
        push_one(b, a, ca, cb, ox);
    else if (large(b) && !large(a))
        push_one(a, b, cb, ca, ox);
    else
        push_both(a, b, ca, cb, ox);
}

GUEST_FUNCTION(fighter_opponent_gap)
{
    const guest_addr f = guest_arg32(0);
    const guest_addr o = guest_ld32(f + FR_OPPONENT);
    const guest_addr set = guest_ld32(o + FR_BOX_SET);
    const int16_t last = (int16_t)guest_ld16(set + 10);
    uint32_t codes[4] = {guest_ld16(set + 4), guest_ld16(set + 6), guest_ld16(set + 8),
                         last > 0 ? (uint32_t)(last & BOX_CODE_MASK) : 0u};
    if (codes[0] == 0 && codes[1] == 0 && codes[2] == 0 && (guest_ld16(set + 10) & BOX_CODE_MASK) == 0) {
        guest_stf32(f + FR_GAP, 0.0f);
        return;
    }
    const bool o_mirrored = (int16_t)guest_ld16(o + FR_DISPLAY_FACING) != 0;
    const float fx = ldf(f + FR_X), ox = ldf(o + FR_X);
    const bool faces_f = (!o_mirrored && fx <= ox) || (o_mirrored && fx > ox);
    const float kb = ldf(K_BOX_X);
    const guest_addr table = guest_ld32(o + FR_BOXES);
    float edge = 0.0f;
    for (int i = 0; i < 4; i++) {
        float candidate;
        if (codes[i] != 0) {
            const Box b = box_at(table, codes[i]);
            candidate = faces_f ? kb * (b.x - b.half_w) : kb * (b.x + b.half_w);
        } else if (i == 0) {
            candidate = faces_f ? ldf(K_GAP_START) : ldf(FLIB_ZERO);
        } else {
            candidate = faces_f ? -1.0f : 0.0f;
        }
        if (i == 0 || !(faces_f ? edge < candidate : edge > candidate))
            edge = candidate;
    }
    if (o_mirrored)
        edge = -edge;
    const float e = ox + edge;
    guest_stf32(f + FR_GAP, fx < ox ? e - fx : fx - e);
}

GUEST_MODULE_LIST(title_fighters_body_push_functions, "title/fighters/lib/fighter_body_push",
                  TITLE_FIGHTER_BODY_PUSH_FUNCTIONS);
