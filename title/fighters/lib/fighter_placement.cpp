#include "title/fighters/lib/fighter_placement.h"

#include "title/core/callees.h"
#include "title/core/entries/platform.h"
#include "title/core/x87_math.h"
#include "title/fighters/lib/fighter_record.h"

namespace {

TITLE_CALLEE(fighter_depth_adjust_update);

inline constexpr guest_addr K_BOX_X = 0x2CDE90;
inline constexpr guest_addr K_BOX_Y = 0x2C7BDC;

enum : uint32_t {
    PLACEMENTS_PER_CHARACTER = 128,
    PLACEMENT_SIZE = 8,
    HELD_ANIM_GROUP = 16,
    DEPTH_STEP = 256,
};

struct Placement {
    float dx, dy; // scaled to world units
    uint8_t anim, flip;
    int8_t order;
    uint8_t depth;
};

// The entry of the held character for the holder's placement index; the
// index is signed, so a negative one reads before the character's block.
Placement placement(guest_addr holder, guest_addr held)
{
    const int32_t index = (int8_t)guest_ld8(holder + FR_FRAME_PLACEMENT);
    const int32_t n = (int32_t)PLACEMENTS_PER_CHARACTER * guest_ld8(held + FR_CHARACTER) + index;
    const guest_addr e = guest_ld32(holder + FR_PLACEMENTS) + (guest_addr)(PLACEMENT_SIZE * n);
    return {(float)(int16_t)guest_ld16(e) * guest_ldf32(K_BOX_X),
            (float)(int16_t)guest_ld16(e + 2) * guest_ldf32(K_BOX_Y),
            guest_ld8(e + 4),
            guest_ld8(e + 5),
            (int8_t)guest_ld8(e + 6),
            guest_ld8(e + 7)};
}

bool mirrored(guest_addr r) { return guest_ld16(r + FR_DISPLAY_FACING) != 0; }
float x_of(guest_addr r) { return guest_ldf32(r + FR_X); }

void clamp_to_view(guest_addr r) { guest_call_cdecl(gfn::fighter_clamp_to_view, {r}); }

void held_tail(guest_addr h, guest_addr f, const Placement& p)
{
    guest_st8(f + FR_ANIM_INDEX, p.anim);
    guest_st16(f + FR_DISPLAY_FACING, (uint16_t)((p.flip & 1) ^ guest_ld16(h + FR_DISPLAY_FACING)));
    const int8_t fo = (int8_t)guest_ld8(f + FR_DRAW_ORDER), ho = (int8_t)guest_ld8(h + FR_DRAW_ORDER);
    if ((p.order > 0 && fo < ho) || (p.order <= 0 && ho < fo)) {
        guest_st8(f + FR_DRAW_ORDER, (uint8_t)ho);
        guest_st8(h + FR_DRAW_ORDER, (uint8_t)fo);
    }
    const double depth = (double)(int32_t)guest_ld32(h + FR_DEPTH_OFFSET) + (double)DEPTH_STEP * p.depth;
    guest_st32(f + FR_DEPTH_OFFSET, (uint32_t)title_x87_trunc32(depth));
    const uint8_t index = guest_ld8(h + FR_FRAME_PLACEMENT);
    if (index != guest_ld8(f + FR_PLACEMENT_APPLIED)) {
        guest_call_cdecl(gfn::anim_fighter_set, {f, HELD_ANIM_GROUP, guest_ld8(f + FR_ANIM_INDEX)});
        guest_st8(f + FR_PLACEMENT_APPLIED, index);
    }
    title_callee_call(callee_fighter_depth_adjust_update, GUEST_CONV_CDECL, {f});
}

void place_holder(guest_addr h, guest_addr f, bool clamp)
{
    const Placement p = placement(h, f);
    const bool m = mirrored(f);
    guest_stf32(h + FR_X, m ? x_of(f) - p.dx : x_of(f) + p.dx);
    if (clamp) {
        clamp_to_view(h);
        if (guest_ld8(h + FR_EDGE_CONTACT) != 0)
            guest_stf32(f + FR_X, m ? x_of(h) + p.dx : x_of(h) - p.dx);
    }
    guest_stf32(h + FR_Y, guest_ldf32(f + FR_Y) - p.dy);
    held_tail(h, f, p);
}

} // namespace

GUEST_FUNCTION(fighter_place_held)
{
    const guest_addr h = guest_arg32(0), f = guest_arg32(1);
    const Placement p = placement(h, f);
    const bool m = mirrored(h);
    guest_stf32(f + FR_X, m ? x_of(h) - p.dx : x_of(h) + p.dx);
    clamp_to_view(f);
    if (guest_ld8(f + FR_EDGE_CONTACT) != 0)
        guest_stf32(h + FR_X, m ? x_of(f) + p.dx : x_of(f) - p.dx);
    guest_stf32(f + FR_Y, guest_ldf32(h + FR_Y) + p.dy);
    held_tail(h, f, p);
}

GUEST_FUNCTION(fighter_place_holder)
{
    const guest_addr h = guest_arg32(0), f = guest_arg32(1);
    const uint8_t clamp = (uint8_t)guest_arg32(2);
    place_holder(h, f, clamp != 0);
}

GUEST_FUNCTION(fighter_place_holder_free)
{
    const guest_addr h = guest_arg32(0), f = guest_arg32(1);
    guest_call_cdecl(gfn::fighter_place_holder, {h, f, 0});
}

GUEST_FUNCTION(fighter_place_holder_clamped)
{
    const guest_addr h = guest_arg32(0), f = guest_arg32(1);
    guest_call_cdecl(gfn::fighter_place_holder, {h, f, 1});
}

GUEST_MODULE_LIST(title_fighters_placement_functions, "title/fighters/lib/fighter_placement",
                  TITLE_FIGHTER_PLACEMENT_FUNCTIONS);
