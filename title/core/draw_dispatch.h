// Drawing the objects of a list: each active object with a display
// descriptor runs its own display routine, then its model is drawn under
// its colour factor (alpha and tint) and its render-state toggles. A model
// is a tree of nodes, each with a local matrix and an optional part that
// names a mesh and the states it is drawn with. The stage's model is drawn
// the same way from a blank object.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/core/entries/unassigned.h"
#include "title/core/entries/platform.h"
#include "title/core/game_state.h"
#include "title/game/entries/stages.h"

enum : guest_addr {
    TINT_RED = 0x65394C, // f32, then green and blue
    TINT_GREEN = 0x653950,
    TINT_BLUE = 0x653954,
    COLOUR_FACTOR_WORD = 0x37DCC0, // u32 ARGB, the graphics layer's current state 102
    STATE_93_TABLE_A = 0x2E9618,   // 8 x u32 (title data)
    STATE_93_TABLE_B = 0x2E9638,   // 8 x u32 (title data)
    STAGE_DESCRIPTOR = 0x600920,   // u32, the stage set's display descriptor
    DEFAULT_ALPHA = 0x2C80A0,      // f32 (title data): default alpha and red, opacity threshold
    COLOUR_SCALE = 0x2CDE88,       // f32 (title data)
    ROOT_NODE_POOL = 0x5C9FC0,     // the descriptors' root-node tables: 832 dwords
    PART_POOL = 0x6568A0,          // the descriptors' part records: 832 of 148 bytes
};

// Offsets of the display descriptor, model node and model part.
enum : guest_addr {
    DESC_PARTS = 0x14,
    DESC_ROOT_NODES = 0x1C,
    NODE_SIBLING = 0x0C,
    NODE_CHILD = 0x10,
    NODE_MATRIX = 0x54,
    NODE_PART = 0x180,
    PART_MESH = 0x00,
    PART_FLAGS = 0x04,
    OBJ_OFFSET_U = 0xE0, // f32, with OBJ_OFFSET_V the part offset transform
    OBJ_OFFSET_V = 0xE4,
};

enum : uint32_t {
    PART_RECORD_SIZE = 148,
    MODEL_POOL_ENTRIES = 832,
    STAGE_SCENE_NONE = 8, // the whole scene byte: no stage model
    // Object flag word (+0xD0) bits of the drawing.
    OBJ_FLAG_ALPHA = 0x20,
    OBJ_FLAG_COLOUR = 0x400,
    OBJ_FLAG_TINT = 0x800,
    OBJ_FLAG_NO_MODEL = 0x2000,
    OBJ_FLAG_OFFSET = 0x20000,
    OBJ_FLAG_STATE_108 = 0x200000,
    OBJ_FLAG_STATE_99 = 0x400000,
    OBJ_FLAG_STATE_107 = 0x800000,
    OBJ_FLAG_STATE_98 = 0x1000000,
    // Part flag bits.
    PART_FLAG_OFFSET = 0x2,
    PART_FLAG_STATE_93 = 0x100,
    PART_FLAG_HALF_ALPHA = 0x200,
};

// object_draw_dispatch: al = list, no stack arguments; preserves ebx, esi.
// object_draw_dispatch_tail: the second entry that only jumps to it.
// object_field28_set (object, routine); object_field84_get (object) -> eax.
#define TITLE_DRAW_DISPATCH_FUNCTIONS(FN) \
    FN(object_field28_set, CDECL, 2)      \
    FN(object_field84_get, CDECL, 1)      \
    FN(object_draw_dispatch, REGISTER, 0) \
    FN(object_draw_dispatch_tail, REGISTER, 0)
TITLE_DRAW_DISPATCH_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_core_draw_dispatch_functions;

// Host routines (no guest entry of their own).
// The colour factor (state 102) from the object's alpha, colour and the tint.
void object_tint_apply(guest_addr obj);
// One object's model under its toggles (the list number does not matter).
void object_display_draw(guest_addr obj, uint8_t list);
// The node walk from root: the root drawn with base itself, a child with
// its local matrix times its parent's, a sibling again from base.
void object_model_draw(guest_addr obj, guest_addr root, guest_addr base);
// States 13, 93 and (part flag bit 1) 26 for one part.
void object_part_states_set(uint32_t part_flags, uint32_t object_flags, uint32_t u, uint32_t v);
void stage_model_draw();
