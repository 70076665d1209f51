// The title's render-state cache. Drawing code sets and reads state through
// gfx_render_state_set / gfx_render_state_get with the title's own state
// numbers (0-108): transform slots, materials and lights are stored; the
// raster state and the blend/depth state live in two packed words, each kept
// as the desired word that setters edit and the applied word last sent, and
// only the fields whose bits differ are sent to the console's Direct3D
// library (its own state words and dirty flags in guest memory, its state
// routines, or single push-buffer methods). Plain-value states go to
// gfx_state_value_set (state_values.h).
#pragma once

#include "runtime/core/dispatch.h"
#include "title/gfx/gfx_plan.h"
#include "title/core/entries/unassigned.h"
#include "title/gfx/state_values.h"

// Title globals of the cache.
enum : guest_addr {
    GFX_TRANSFORM_SLOT_BASE = 0x37D3C0, // 35 x 64 bytes; 0-31 are states 25-56
    GFX_TRANSFORM_MASK = 0x34AD08,      // bit n: transform slot n holds a matrix
    GFX_MATERIAL_SLOTS = 0x34A368,      // 32 x 76 bytes: states 57-88
    GFX_LIGHT_DESCS = 0x37D258,         // 3 x 100 bytes as handed in: states 89-91
    GFX_LIGHT_RECORDS = 0x37D120,       // 3 x 104 bytes, the library's light layout
    GFX_RASTER_WORD = 0x37DD14,         // desired
    GFX_RASTER_APPLIED = 0x34BD10,
    GFX_BLEND_WORD = 0x38ED44, // desired
    GFX_BLEND_APPLIED = 0x37D118,
    // The title's jump tables (its code image).
    GFX_SET_INDEX = 0x1EE068,           // byte per state -> GFX_SET_HANDLERS
    GFX_SET_HANDLERS = 0x1EE018,        // 20 code addresses
    GFX_GET_INDEX = 0x1EE350,           // byte per state -> GFX_GET_HANDLERS
    GFX_GET_HANDLERS = 0x1EE2BC,        // 37 code addresses
    GFX_SRC_FACTOR_TABLE = 0x1EDB48,    // 10 code addresses by source selector
    GFX_DST_FACTOR_INDEX = 0x1EDB9C,    // byte per destination field (0-0x90)
    GFX_DST_FACTOR_TABLE = 0x1EDB70,    // 11 code addresses
    GFX_ALPHA_COMPARE_TABLE = 0x1EDC30, // 8 code addresses
    GFX_DEPTH_COMPARE_TABLE = 0x1EDC50, // 8 code addresses
};

// Words of the Direct3D library's own state (guest data), written directly.
enum : guest_addr {
    D3DLIB_DIRTY = 0x292C58,
    D3DLIB_STAGE_STRIDE = 0x80,
    D3DLIB_STAGE_ADDRESS_U = 0x292C60,
    D3DLIB_STAGE_ADDRESS_V = 0x292C64,
    D3DLIB_STAGE_MAG_FILTER = 0x292C6C,
    D3DLIB_STAGE_MIN_FILTER = 0x292C70,
    D3DLIB_STAGE_MIP_FILTER = 0x292C74,
    D3DLIB_STAGE_COLOR_OP = 0x292C90,
    D3DLIB_STAGE_COLOR_ARG1 = 0x292C98,
    D3DLIB_STAGE_COLOR_ARG2 = 0x292C9C,
    D3DLIB_STAGE_ALPHA_OP = 0x292CA0,
    D3DLIB_STAGE_ALPHA_ARG1 = 0x292CA8,
    D3DLIB_STAGE_ALPHA_ARG2 = 0x292CAC,
    D3DLIB_RS_SWITCH_14 = 0x292CB4,
    D3DLIB_RS_DEPTH_FUNC = 0x292F44,
    D3DLIB_RS_ALPHA_FUNC = 0x292F48,
    D3DLIB_RS_BLEND_ENABLE = 0x292F4C,
    D3DLIB_RS_ALPHA_TEST = 0x292F50,
    D3DLIB_RS_WORD_F54 = 0x292F54,
    D3DLIB_RS_SRC_BLEND = 0x292F58,
    D3DLIB_RS_DST_BLEND = 0x292F5C,
    D3DLIB_RS_ZWRITE = 0x292F60,
    D3DLIB_RS_BLEND_OP = 0x292F88,
    D3DLIB_RS_SWITCH_15 = 0x292FD0,
    D3DLIB_RS_WORD_FD4 = 0x292FD4,
    D3DLIB_RS_FOG_A = 0x292FD8,
    D3DLIB_RS_FOG_B = 0x292FDC,
    D3DLIB_RS_LIGHTING = 0x292FF8,
    D3DLIB_RS_SWITCH_2 = 0x292FFC,
    D3DLIB_RS_SWITCH_0 = 0x293004,
    D3DLIB_RS_AMBIENT = 0x29302C,
};

// Push-buffer methods sent as (header, value).
enum : uint32_t {
    D3DLIB_M_ALPHA_TEST = 0x40300,
    D3DLIB_M_BLEND_ENABLE = 0x40304,
    D3DLIB_M_ALPHA_FUNC = 0x4033C,
    D3DLIB_M_WORD_340 = 0x40340,
    D3DLIB_M_SRC_BLEND = 0x40344,
    D3DLIB_M_DST_BLEND = 0x40348,
    D3DLIB_M_BLEND_OP = 0x40350,
    D3DLIB_M_DEPTH_FUNC = 0x40354,
    D3DLIB_M_ZWRITE = 0x4035C,
};

enum : uint32_t {
    GFX_MATERIAL_BYTES = 76,
    GFX_LIGHT_DESC_BYTES = 100,
    GFX_LIGHT_RECORD_BYTES = 104,
    GFX_LIGHT_COUNT = 3,
    GFX_STATE_LAST = 108,
    // Light description (as the caller builds it) and record offsets.
    LIGHT_DESC_COLOURS = 0x04, // diffuse, specular, ambient: 12 floats
    LIGHT_DESC_DIRECTION = 0x34,
    LIGHT_DESC_POSITION = 0x40,
    LIGHT_TYPE = 0x00,
    LIGHT_COLOURS = 0x04,
    LIGHT_POSITION = 0x34,
    LIGHT_DIRECTION = 0x40,
    LIGHT_TYPE_POINT = 1,
    LIGHT_TYPE_DIRECTIONAL = 3,
};

#define TITLE_GFX_RENDER_STATE_FUNCTIONS(FN) FN(gfx_render_state_set, CDECL, 2) /* 1 (state, value) */
TITLE_GFX_RENDER_STATE_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_gfx_render_state_functions;

// Entries the title's data does not place: their guest addresses come from
// the graphics address plan (gfx_plan.tsv). All cdecl.
#define TITLE_GFX_RENDER_STATE_PLANNED_FUNCTIONS(FN)                                                  \
    FN(gfx_render_state_get, CDECL, 1)    /* value, storage address or 0 (state) */                   \
    FN(gfx_raster_word_commit, CDECL, 1)  /* (new word): apply(applied ^ new, new); applied := new */ \
    FN(gfx_raster_word_apply, CDECL, 2)   /* 1 when a field was handled (changed, new) */             \
    FN(gfx_lighting_mode_apply, CDECL, 1) /* 1 (raster word) */                                       \
    FN(gfx_blend_word_apply, CDECL, 2)    /* void (old, new) */                                       \
    FN(gfx_light_set, CDECL, 2)           /* 1; 0 for a light above 2 (n, description) */
TITLE_GFX_RENDER_STATE_PLANNED_FUNCTIONS(GUEST_DECLARE)

// Sends method m with value v through the library (one header, one word).
void gfx_push_method(uint32_t m, uint32_t v);
// Plain read-modify-write of the library's dirty flags (one thread).
void gfx_dirty_set(uint32_t bits);
// The blend factor of a factor-handler address (source or destination
// table), or -1 for the handler that sends nothing / an unknown one.
int32_t gfx_blend_factor_of(guest_addr handler);
// Sends the source and/or destination factor of blend word w through the
// given selector tables (the packed word's, or the immediate state's).
void gfx_blend_factors_send(uint32_t w, bool source, bool dest, guest_addr src_table, guest_addr dst_index,
                            guest_addr dst_table);
// Sends the blend operation of field 10-11 of w (0xC00 sends nothing).
void gfx_blend_op_send(uint32_t w);
