// The fog screen: one of the title's mode handlers. It starts music track 25
// and system sound 61, shows fourteen display objects while the fog thins out
// over 60 frames and its colour darkens, and moves on when a player holds the
// button of slot bit 0x8000 or after 330 frames. The handler runs the step
// routine chosen by the game state's step byte (start, run, end), then the
// screen's two object lists.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/core/entries/platform.h"
#include "title/core/objects.h"
#include "title/core/records.h"

enum : guest_addr {
    FOG_STEP_ROUTINES = 0x2EBED8,  // u32 per step (title data): start, run, end
    FOG_FAR_SCALE = 0x2CFCEC,      // f32 K (title data)
    FOG_FAR_BASE = 0x2CB8E8,       // f32 F (title data)
    FOG_SCREEN_FLAG = 0x6555D1,    // u8, cleared when the screen ends
    FOG_SCREEN_CALLBACK = 0x35CE0, // the frame callback the handler queues
    FOG_INPUT_SLOT_0 = 0x600940,   // u16 held word of input slot 0
    FOG_INPUT_SLOT_1 = 0x600958,   // u16 held word of input slot 1

    // Game-state fields of this screen.
    FOG_GS_TIME_LEFT = GS_SCREEN_WORDS,    // u16, frames before the screen may end by itself
    FOG_GS_FOG_LEFT = GS_SCREEN_WORDS + 6, // u16, fog frames left
    FOG_GS_BYTE_AC = 0xAC,                 // u8, cleared at the start
};

// Fields of the fog block (FOG_BLOCK), which scene_fog_update applies.
constexpr guest_addr FOG_MODE = 0x00;   // u8
constexpr guest_addr FOG_NEAR = 0x04;   // s32
constexpr guest_addr FOG_COLOUR = 0x09; // 3 x u8
constexpr guest_addr FOG_FAR = 0x0C;    // f32

enum : uint32_t {
    FOG_SCREEN_FRAMES = 330,
    FOG_FRAMES = 60,
    FOG_NEAR_START = 42,
    FOG_NEAR_END = 10,
    FOG_NEAR_SPAN = 32,
    FOG_COLOUR_STEP = 4,
    FOG_MUSIC_TRACK = 25,
    FOG_SYSTEM_SOUND = 61,
    FOG_DISPLAY_OBJECTS = 14,
    FOG_END_BUTTON = 0x8000,
    FOG_NEXT_STEP = 6, // of the enclosing state machine
    FOG_OBJECT_LIST_A = 6,
    FOG_OBJECT_LIST_B = 13,
};

constexpr float FOG_FAR_START = 9000.0f;
constexpr float FOG_FAR_END = 5.0f;

// All cdecl without arguments.
#define TITLE_FOG_SCREEN_FUNCTIONS(FN) \
    FN(fog_screen_frame, CDECL, 0)     \
    FN(fog_screen_start, CDECL, 0)     \
    FN(fog_screen_run, CDECL, 0)       \
    FN(fog_screen_end, CDECL, 0)
TITLE_FOG_SCREEN_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_core_fog_screen_functions;

// The far value of the fog with t frames of fog left: F + K / d, where
// d = 2 << ((60 - t) & 31) as a signed 32-bit number (so t = 30 gives -2^31
// and t = 29 gives 0, as the console's shift does). Division by 0 gives the
// x87's infinity (NaN for K = 0).
double fog_far_value(double k, double f, uint32_t t);
