// Box overlap tests: an attack box against a hurt box with the overlap
// depth (the side passes), and the plain overlap test (catches, throws and
// effect objects). Boxes are placed from the object's box table, position,
// scale and facing.
#pragma once

#include "title/fighters/lib/hit_fields.h"
#include "title/game/entries/fighter_library.h"

enum : guest_addr {
    HIT_DEPTH_ZERO = 0x2CB8B0, // f64: below it a difference is negated (depth test)
};

#define HIT_BOX_FUNCTIONS(FN)                                                                          \
    FN(hit_box_depth, REGISTER, 2) /* eax attack box, ecx attacker, edx defender; hurt box, slot */    \
    FN(hit_box_overlap, CDECL, 4)  /* object A, object B, box of A, box of B; eax 1 on overlap */
HIT_BOX_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_fighters_hit_boxes_functions;

// The same tests on host values, for the hit detection's inner loop.
// hit_depth_test writes the slot and B +435 on overlap and says so.
bool hit_depth_test(guest_addr a, uint16_t box_a, guest_addr b, uint16_t box_b, guest_addr slot);
bool hit_overlap_test(guest_addr a, guest_addr b, uint16_t box_a, uint16_t box_b);
