// The title's main function and frame loop: device start-up once, then one
// game frame after another (pads, the mode step, sound, the frame queues,
// background loads, present), the load-failure frame and the pause frame.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/core/entries/platform.h"
#include "title/core/entries/unassigned.h"
#include "title/core/records.h"

inline constexpr guest_addr FRAME_STARTED = 0x336A78;       // u32: 0 before the first game frame, then 1
inline constexpr guest_addr LOAD_FAILURE_LATCH = 0x336A7C;  // u32: while set every frame is a load-failure frame
inline constexpr guest_addr FRAME_TICK = 0x6555A4;          // u32
inline constexpr guest_addr MODE_HOLD = 0x5CACC0;           // u32: mode step skipped while not 0
inline constexpr guest_addr FRAME_BYTE_CLEARED = 0x5E9394;  // u8
inline constexpr guest_addr SUPPORT_IMAGES_WORD = 0x653920; // u32
inline constexpr guest_addr PAD_REQUEST_PRESENT = 0x6009D8; // u32
inline constexpr guest_addr PAD_REQUEST_BLOCK = 0x5F91D2;   // u8: 1 keeps the pad-request check off
inline constexpr guest_addr CLEAR_COLOUR_AGAIN = 0x5FA260;  // u8
inline constexpr guest_addr SCREEN_OFFSET_X = 0x6009A8;     // f32
inline constexpr guest_addr SCREEN_OFFSET_Y = 0x5E96F8;     // f32
inline constexpr guest_addr D3D_DEVICE = 0x590340;          // u32
inline constexpr guest_addr MUSIC_START_RESULT = 0x59033C;  // u32
inline constexpr guest_addr SOUND_STREAM = 0x590800;        // u32
inline constexpr guest_addr SOUND_MEDIA_WORD = 0x590804;    // u32
inline constexpr guest_addr DSOUND_OBJECT = 0x590808;       // u32
inline constexpr guest_addr PAD_STATES_PTR = 0x5C9A08;      // u32: the raw pad state records
inline constexpr guest_addr INPUT_SLOTS = 0x600940;         // four 24-byte slots
inline constexpr guest_addr SOUND_NAME = 0x2D6678;          // title data passed to sound_output_start
inline constexpr guest_addr DSOUND_CREATE_MESSAGE = 0x2D67AC;
inline constexpr guest_addr DSOUND_CONFIGURE_MESSAGE = 0x2D678C;
// frame_timing's state (guest 0x5902C8-0x59034F).
inline constexpr guest_addr TIMING_STATE = 0x590344;               // u32: 0 not started, 1 running
inline constexpr guest_addr TIMING_FREQUENCY = 0x5902F4;           // u64
inline constexpr guest_addr TIMING_NOW = 0x5902FC;                 // u64
inline constexpr guest_addr TIMING_PAUSE = 0x590308;               // u32
inline constexpr guest_addr TIMING_TOTAL_APP_TICKS = 0x59030C;     // u64
inline constexpr guest_addr TIMING_SECONDS_PER_TICK = 0x590304;    // f32
inline constexpr guest_addr TIMING_TIME = 0x590314;                // f32
inline constexpr guest_addr TIMING_ELAPSED_SECONDS = 0x590318;     // f32
inline constexpr guest_addr TIMING_ELAPSED_APP_SECONDS = 0x59031C; // f32
inline constexpr guest_addr TIMING_TOTAL_APP_SECONDS = 0x590320;   // f32
inline constexpr guest_addr TIMING_ELAPSED_TICKS = 0x590324;       // u64
inline constexpr guest_addr TIMING_ELAPSED_APP_TICKS = 0x59032C;   // u64
inline constexpr guest_addr TIMING_PREVIOUS = 0x590334;            // u64
inline constexpr guest_addr TIMING_LAST_UPDATE = 0x590348;         // f32
inline constexpr guest_addr TIMING_FRAMES = 0x59034C;              // u32
inline constexpr guest_addr TIMING_RATE = 0x5902C8;                // f32
inline constexpr guest_addr TIMING_RATE_TEXT = 0x5902CC;           // text, to 0x5902F3
inline constexpr guest_addr TIMING_K = 0x2C80A0;                   // f32 title data
inline constexpr guest_addr TIMING_RATE_FORMAT = 0x2D6660;         // title data

enum : uint32_t {
    INPUT_SLOT_SIZE = 24,
    INPUT_SLOT_COUNT = 4,
    PAD_STATE_SIZE = 0x88,
    PAD_STATE_BUTTONS = 0x08,        // u32 of each raw pad state
    PAD_FAILURE_CLEAR_BITS = 0x8010, // buttons that clear the load-failure latch
    MODE_PHASE_STEP = 80,
    MODE_PHASE_LIMIT = 0x10000,
    HRESULT_E_FAIL = 0x80004005,
    // The title retries the graphics frame set-up for ever; past this many
    // failures in a row it stops with a report instead.
    FRAME_SETUP_TRIES = 600,
};

// Render states the frame sets (the graphics layer's numbers).
enum : uint32_t {
    RS_FRAME_START = 20,
    RS_OVERLAY = 93,
    RS_OVERLAY_B = 98,
    OVERLAY_FRAME = 50,
};

#define TITLE_MAIN_LOOP_FUNCTIONS(FN)                                                           \
    FN(game_main, CDECL, 3)             /* int (3 unread words): 0 when the devices fail */     \
    FN(sound_output_start, STDCALL, 1)  /* void (u32 name) */                                   \
    FN(game_frame, CDECL, 0)            /* void (void) */                                       \
    FN(game_frame_error_tail, CDECL, 0) /* the load-failure frame from its last state reset */  \
    FN(pause_frame, CDECL, 0)           /* void (void): the blocking loader's waiting frame */  \
    FN(mode_frame_gate, CDECL, 0)       /* the mode step unless skipped, then the frame tail */ \
    FN(mode_frame_run, CDECL, 0)        /* the mode handler, fades, pad requests */
TITLE_MAIN_LOOP_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_core_main_loop_functions;

// Routines without a guest entry of their own.
uint32_t system_init_devices(); // 0, or 0x80004005
void frame_timing();
uint32_t system_frame_start(); // 0

// The title stops here for good (a start-up failure it cannot go on from):
// one "[TITLE]" report, then the process ends. Tests install a handler that
// records the stop and returns; the caller then returns as well.
void title_stop(const char* why);
void title_stop_set_handler(void (*handler)(const char* why)); // null: end the process
