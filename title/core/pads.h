// Game pads: the device layer over the console's input library (open, poll,
// dead-zoned axes, rumble), the translation of each port into the title's pad
// record (one button word in the title's layout, analog values, two stick
// blocks with magnitude and angle), and the pad states the rest of the title
// reads (held, pressed, released, hold counters).
#pragma once

#include "runtime/core/dispatch.h"
#include "title/core/entries/platform.h"

// ---- Device layer ------------------------------------------------------------------------

inline constexpr guest_addr PAD_DEVICES = 0x591620;         // 4 PadRecords, the library's view
inline constexpr guest_addr PAD_FRAME_COPIES = 0x590488;    // 4 PadRecords, copied every frame
inline constexpr guest_addr PAD_STATE_BLOCKS = 0x5915C8;    // 4 x 22 bytes from the get-state call
inline constexpr guest_addr PAD_DEVICES_POINTER = 0x5907F8; // u32
inline constexpr guest_addr PAD_INIT_WORD = 0x5907FC;       // u32 title data, the library's init argument
inline constexpr guest_addr PAD_GAMEPAD_TYPE = 0x2C0174;    // the library's gamepad type record
// Axis constants (title data, f32).
inline constexpr guest_addr PAD_AXIS_OFFSET = 0x2C7BC8; // A
inline constexpr guest_addr PAD_AXIS_SCALE = 0x2D6F28;  // B
inline constexpr guest_addr PAD_AXIS_DEAD = 0x2D6F24;   // D
inline constexpr guest_addr PAD_AXIS_GAIN = 0x2D6F20;   // E
inline constexpr guest_addr PAD_SIGN_PLUS = 0x2C80A0;   // P
inline constexpr guest_addr PAD_SIGN_MINUS = 0x2CFD44;  // N
inline constexpr guest_addr PAD_ZERO = 0x2C7B70;        // Z, also the angle constant K0

enum : uint32_t {
    PAD_PORTS = 4,
    PAD_RECORD_SIZE = 220,
    PAD_STATE_BLOCK_SIZE = 22,
    // PadRecord.
    PR_BUTTONS = 0x00,         // u16
    PR_ANALOG = 0x02,          // u8 x 8
    PR_RAW_AXES = 0x0A,        // s16 x 4
    PR_AXES = 0x14,            // f32 x 4: left X, left Y, right X, right Y
    PR_FEEDBACK = 0x70,        // 70 bytes handed to the set-state call
    PR_MOTOR_LEFT = 0xB2,      // u16
    PR_MOTOR_RIGHT = 0xB4,     // u16
    PR_CAPS = 0xB6,            // 26 bytes
    PR_HANDLE = 0xD0,          // u32, 0: no pad
    PAD_STATE_COPY_BYTES = 18, // state block +4 .. +21 to record +0 .. +17
};

// ---- Translation -------------------------------------------------------------------------

inline constexpr guest_addr PAD_INPUTS = 0x590380;         // 5 PadInputs
inline constexpr guest_addr PAD_SETTINGS = 0x590350;       // 5 PadSettings
inline constexpr guest_addr PAD_ANALOG_BITS = 0x2D6760;    // 8 x {u16 analog index, u16 bit}
inline constexpr guest_addr PAD_BUTTON_TABLE = 0x2D66C8;   // 16 x {u32 mask, u32 analog source}
inline constexpr guest_addr PAD_FUNCTION_BITS = 0x2D5F68;  // u32 per entry; 24 hold masks
inline constexpr guest_addr PAD_DPAD_REMAP = 0x2D6750;     // 16 bytes
inline constexpr guest_addr PAD_DIRECTION_GRID = 0x2D6688; // 8 x 8 bytes
inline constexpr guest_addr PAD_STICK_SCALE_X = 0x2D6784;  // f32
inline constexpr guest_addr PAD_STICK_SCALE_Y = 0x2D6780;  // f32
inline constexpr guest_addr PAD_ANGLE_K1 = 0x2D5F30;       // f32, added to a negative angle
inline constexpr guest_addr PAD_ANGLE_K2 = 0x2D6788;       // f32
inline constexpr guest_addr PAD_ANGLE_K3 = 0x2CFB6C;       // f32

enum : uint32_t {
    PAD_COUNT = 5, // four ports and one pad without a device
    PAD_INPUT_SIZE = 52,
    PAD_SETTINGS_SIZE = 8,
    // PadInput.
    PI_CONNECTED = 0x00, // u8
    PI_SEEN = 0x01,      // u8, 0x63 once connected
    PI_TYPE = 0x02,      // u16: 1 game pad
    PI_HANDLE = 0x04,    // u32
    PI_BUTTONS = 0x08,   // u32
    PI_ANALOG = 0x0C,    // u8 x 16
    PI_STICK1 = 0x1C,    // StickBlock
    PI_STICK2 = 0x28,
    // StickBlock.
    SB_X = 0x0,
    SB_Y = 0x2,
    SB_MAGNITUDE = 0x4,
    SB_DEGREES = 0x6,
    SB_RADIANS = 0x8,
    STICK_BLOCK_SIZE = 12,
    // PadSettings.
    PS_THRESHOLD = 0x0,
    PS_DEAD1 = 0x2,
    PS_DEAD2 = 0x4,
    PAD_SEEN_MARK = 0x63,
    PAD_BUTTON_ENTRIES = 16,
    PAD_ANALOG_COUNT = 8,
    PAD_ANALOG_PRESS = 31, // an analog button above this also sets its digital bit
    PAD_MAGNITUDE_MAX = 127,
};

// ---- Pad states --------------------------------------------------------------------------

inline constexpr guest_addr PAD_STATES = 0x349CE8;          // 5 PadStates
inline constexpr guest_addr PAD_STATES_PTR_WORD = 0x5C9A08; // u32: where readers find them
inline constexpr guest_addr PAD_CONFIGS = 0x349F98;         // 5 x 44-byte configuration records
inline constexpr guest_addr PAD_DEFAULT_CONFIG = 0x2D5F38;  // 44 bytes title data

enum : uint32_t {
    PAD_STATE_BYTES = 136,
    PAD_CONFIG_SIZE = 44,
    PAD_CONFIG_THRESHOLD = 0x24,
    PAD_CONFIG_DEAD1 = 0x26,
    PAD_CONFIG_DEAD2 = 0x28,
    // PadState.
    PM_CONNECTED = 0x00,
    PM_SEEN = 0x01,
    PM_TYPE = 0x02,
    PM_HANDLE = 0x04,
    PM_HELD = 0x08,
    PM_PREVIOUS = 0x0C,
    PM_PRESSED = 0x10,
    PM_RELEASED = 0x14,
    PM_CHANGED = 0x18,
    PM_ANALOG = 0x1C,
    PM_STICK1 = 0x2C,
    PM_STICK2 = 0x38,
    PM_PRESSED2 = 0x44,
    PM_HOLD = 0x48,
    PAD_HOLD_COUNTERS = 24,
};

#define TITLE_PADS_FUNCTIONS(FN)                                                                \
    FN(input_devices_init, CDECL, 0)      /* int (void): 1, or 0 when enumeration fails */      \
    FN(input_devices_enumerate, CDECL, 1) /* int (u32* out): 0 */                               \
    FN(input_poll, CDECL, 1)              /* int (table, 0 = the device table): 0 */            \
    FN(input_rumble_set, CDECL, 3)        /* int (port, f32 left, f32 right) */                 \
    FN(sound_work_forward, CDECL, 0)      /* the sound library's periodic work, by address */   \
    FN(input_read, CDECL, 0)              /* void (void): poll and translate all five pads */   \
    FN(input_pad_translate, CDECL, 1)     /* int (pad): 1 */                                    \
    FN(input_stick_polar, CDECL, 2)       /* void (StickBlock*, s16 dead zone) */               \
    FN(input_pad_settings_set, CDECL, 4)  /* void (pad, threshold, dead zone 1, dead zone 2) */ \
    FN(input_pads_setup, CDECL, 0)        /* int (void): the devices' init result */            \
    FN(gfx_pad_map_update, CDECL, 0)      /* void (void): the five pad states, once a frame */
TITLE_PADS_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_core_pads_functions;

// One raw axis to its dead-zoned value (host form of the axis step).
float pad_axis_value(int16_t raw);
