// The frame callback and text queues: during the mode step screens, menus and
// HUD code queue routines and formatted texts; after the mode step and the
// sound update the game frame runs the callbacks and draws the texts on top
// of the scene. A second, smaller queue of the same shape is never filled by
// the title: running it only clears the depth buffer and sets the transform.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/core/entries/unassigned.h"

inline constexpr guest_addr FRAME_CALLBACKS = 0x33B418;      // 16 x u32
inline constexpr guest_addr FRAME_CALLBACK_COUNT = 0x33B460; // u32
inline constexpr guest_addr TEXT_ENTRIES = 0x338EB0;         // 128 x 66 bytes
inline constexpr guest_addr TEXT_COUNT = 0x33B464;           // u32
inline constexpr guest_addr EXTRA_DRAW_REQUEST = 0x33B410;   // u32
inline constexpr guest_addr POST_ROUTINE = 0x5C9D9C;         // u32, set by a callback, run once at the end
inline constexpr guest_addr FRAME_CALLBACKS2 = 0x33B3D0;
inline constexpr guest_addr FRAME_CALLBACK_COUNT2 = 0x33B458;
inline constexpr guest_addr TEXT_ENTRIES2 = 0x33AFB0; // 16 x 66 bytes
inline constexpr guest_addr TEXT_COUNT2 = 0x33B45C;
inline constexpr guest_addr FADE_BLOCK = 0x5E96E0; // first word not 0: the fade is active

enum : uint32_t {
    FRAME_CALLBACK_MAX = 16,
    TEXT_ENTRY_MAX = 128,
    TEXT_ENTRY_SIZE = 66,
    TEXT_ENTRY_X = 0x00,     // u16
    TEXT_ENTRY_Y = 0x02,     // u16
    TEXT_ENTRY_STYLE = 0x04, // u16
    TEXT_ENTRY_TEXT = 0x06,  // 60 bytes, zero-terminated
    TEXT_ENTRY_TEXT_MAX = 59,
    RS_WORLD = 25, // the world transform's render state
    OVERLAY_STATE_A = 50,
    OVERLAY_STATE_B = 0x10000,
};

#define TITLE_FRAME_QUEUE_FUNCTIONS(FN)                                    \
    FN(frame_callback_add, CDECL, 1) /* void (routine) */                  \
    FN(text_entry_add, CDECL, 4)     /* void (x, y, style, format, ...) */ \
    FN(frame_queues_run, CDECL, 0)   /* callbacks, then texts, then the overlays */
TITLE_FRAME_QUEUE_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_core_frame_queue_functions;

// Routines without a guest entry of their own.
uint32_t frame_queues_clear(); // the main queue emptied; 0
void frame_extra_request();
void frame_queues2_clear();
void frame_queues2_run();
