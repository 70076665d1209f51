// The fixed tail of every normal game frame, right after the mode step: the
// pulse and blink pair that display code reads, the per-layer depth start
// values, and the upload of the colour-effect slots marked during the frame
// into the palettes of the fighter sprites they belong to.
#pragma once

#include "runtime/core/guest_mem.h"

inline constexpr guest_addr FRAME_TAIL_PULSE_STEP = 0x2CB898;  // f32 title data
inline constexpr guest_addr FRAME_TAIL_PULSE_LIMIT = 0x2C80A0; // f32 title data
inline constexpr guest_addr LAYER_DEPTHS = 0x655500;           // 16 x f32
inline constexpr guest_addr LAYER_DEPTHS_DATA = 0x2C7CD8;      // 8 x f32 title data: layers 0-7
inline constexpr guest_addr COLOUR_SLOTS = 0x653CE0;           // 128 x 48 bytes
inline constexpr guest_addr COLOUR_SLOTS_OUT = 0x655880;       // 128 x 16 u16, as uploaded
inline constexpr guest_addr PALETTE_TARGETS = 0x337714;        // 6 x u32: sprite record per slot range, or -1
inline constexpr guest_addr SLOT_RANGE_STARTS = 0x2C7CD0;      // 6 x s8 title data, ascending
inline constexpr guest_addr SPRITE_RECORDS = 0x5C9A20;         // 6 x 20 bytes; +0x0C the sprite slot

enum : uint32_t {
    COLOUR_SLOT_COUNT = 128,
    COLOUR_SLOT_SIZE = 48,
    COLOUR_SLOT_NUMBER = 0x00,    // u32
    COLOUR_SLOT_COLOURS_N = 0x04, // u32, 16
    COLOUR_SLOT_PENDING = 0x08,   // bit 0: as is; else bit 1: darkened
    COLOUR_SLOT_COLOURS = 0x10,   // 16 x u16 A4R4G4B4
    SLOT_COLOURS = 16,
    SLOT_RANGES = 6,
    SPRITE_RECORD_SIZE = 20,
    SPRITE_RECORD_SLOT = 0x0C,
};

// No guest entries: the mode step's tail jump and the frame tail's own call.
void frame_tail_update();
// Uploads 16 A4R4G4B4 colours as the palette of slot `slot` (the title passes
// it in eax; the count argument is not read).
void color_slot_upload(guest_addr colours, uint32_t slot);

// The conversions, on host values.
uint32_t colour_a4r4g4b4_to_a8r8g8b8(uint16_t w);
uint16_t colour_darken(uint16_t w);
