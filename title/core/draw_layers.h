// The 16 draw layers of a fight scene: up to 96 object addresses each, kept
// sorted by draw priority, filled every fight frame from the active objects
// of lists 1 to 4 and the fighter records, then drawn layer by layer.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/core/entries/unassigned.h"
#include "title/core/records.h"

inline constexpr guest_addr DRAW_LAYER_ENTRIES = 0x600A20; // 16 x 96 x u32: entry i of layer L at + 4 * (96 * L + i)
inline constexpr guest_addr DRAW_LAYER_COUNTS = 0x5FC8F0;  // 16 x s8

enum : uint32_t {
    DRAW_LAYERS = 16,
    DRAW_LAYER_CAPACITY = 96,
    DRAW_LAYER_LAST_LIST = 4, // objects of lists above 4 are drawn list by list
};

#define TITLE_DRAW_LAYER_FUNCTIONS(FN)                                           \
    FN(draw_layers_clear, CDECL, 0)    /* void (void): counts 0, entries kept */ \
    FN(object_list_draw_add, CDECL, 1) /* void (list): its active objects */
TITLE_DRAW_LAYER_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_core_draw_layer_functions;

// Adds an active object of lists 0-4 (or a fighter record) to its layer
// behind the entries of lower or equal priority. A full layer drops it for
// the frame; a layer number outside 0-15 is not drawn (reported once).
void draw_layer_add(guest_addr r);

inline guest_addr draw_layer_entry(uint32_t layer, uint32_t i)
{
    return DRAW_LAYER_ENTRIES + 4 * (DRAW_LAYER_CAPACITY * layer + i);
}
