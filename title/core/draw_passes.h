// The frame's draw passes: routines that set a camera view and draw object
// lists one after another, queued by mode and scene code as frame callbacks.
// Every pass is built from the list pass: apply a view, rebuild the world
// matrix of every object of the list, then draw the list's active objects.
// No culling happens at this level. object_list_pass is the fight scene's
// main pass, chosen by the screen flash state.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/core/entries/platform.h"
#include "title/core/entries/unassigned.h"

enum : guest_addr {
    LAYOUT_HOOK = 0x33693C,          // u32: guest routine or 0
    SCENE_STEP_TABLE = 0x311704,     // u32 routines by game-state byte +4 (title data)
    PASS_QUAD_TEMPLATE = 0x2E9598,   // 4 vertices of 16 bytes (title data)
    PASS_STATE_93_WORD_A = 0x2E9628, // (title data)
    PASS_STATE_93_WORD_B = 0x2E964C, // (title data)
    FADE_HOLD_BYTE = 0x65688C,       // u8
    OBJ_SCREEN_MODEL = 0xD8,         // u32 of list 16's objects: 0 = drawn as an ordinary model
};

enum : uint32_t {
    PLAY_TYPE_NO_HUD = 64,
    FLASH_NONE = 0,
    FLASH_BACK_ONLY = 1,
    PASS_A_LIMIT = 1, // game-state byte +0x93 above this: pass a and the round pass draw nothing
};

// Register input bl = list: object_list_draw_view/_view1/_gated/_view2.
// The passes take no arguments and preserve ebx, esi and edi.
#define TITLE_DRAW_PASS_FUNCTIONS(FN)       \
    FN(object_list_draw_view, REGISTER, 0)  \
    FN(object_list_draw_view1, REGISTER, 0) \
    FN(object_list_draw_gated, REGISTER, 0) \
    FN(object_list_draw_view2, REGISTER, 0) \
    FN(object_draw_pass_a, CDECL, 0)        \
    FN(object_draw_pass_b, CDECL, 0)        \
    FN(object_draw_pass_round, CDECL, 0)    \
    FN(object_draw_pass_quads, CDECL, 0)    \
    FN(object_draw_pass_13_6, CDECL, 0)     \
    FN(object_draw_pass_13, CDECL, 0)       \
    FN(object_draw_pass_6, CDECL, 0)        \
    FN(object_draw_pass_6_13, CDECL, 0)     \
    FN(object_draw_pass_screen, CDECL, 0)   \
    FN(object_draw_pass_16, CDECL, 0)       \
    FN(object_draw_pass_hud_list, CDECL, 0) \
    FN(object_draw_pass_hud, CDECL, 0)      \
    FN(object_draw_pass_stage, CDECL, 0)    \
    FN(object_draw_pass_6_91, CDECL, 0)     \
    FN(object_draw_pass_effects, CDECL, 0)  \
    FN(screen_layout_hook_run, CDECL, 0)    \
    FN(object_list_pass, CDECL, 0)          \
    FN(screen_layout_word_set, CDECL, 1)    \
    FN(scene_draw_passes_start, CDECL, 0)
TITLE_DRAW_PASS_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_core_draw_pass_functions;
