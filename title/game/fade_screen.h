// The two global screen effects the mode code drives and the mode step
// advances once a game frame: the screen fade (a colour over the picture
// whose alpha runs between clear and opaque over a number of frames) and the
// scene colour that goes to render state 20 every frame.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/game/entries/modes.h"

// The screen fade's block: five u32.
enum : guest_addr {
    FADE_BLOCK_ADDR = 0x5E96E0,
    FADE_ACTIVE = 0x0,    // non-zero while advanced and drawn
    FADE_DIRECTION = 0x4, // 0 towards clear, else towards the colour
    FADE_COLOUR = 0x8,    // 0xAARRGGBB; the alpha byte is rewritten by every update
    FADE_REMAINING = 0xC, // frames left
    FADE_TOTAL = 0x10,    // the frame count given at the start
    FADE_WORDS = 5,
};

// The scene colour block.
enum : guest_addr {
    COLOUR_FADE_ADDR = 0x5CACD0,
    COLOUR_FADE_STATE = 0x0,    // u32 0-3: written each frame; above 3: not
    COLOUR_FADE_COLOUR_A = 0x4, // bytes blue, green, red, (ignored)
    COLOUR_FADE_COLOUR_B = 0x8, // stored, unused by the step
    COLOUR_FADE_SCENE_STATE = 2,
    COLOUR_FADE_LAST_STATE = 3,
    FADE_COLOUR_RENDER_STATE = 20,
};

// Read by the colour step.
enum : guest_addr {
    FADE_TINT_RED = 0x65394C, // f32 factors, then green and blue
    FADE_TINT_GREEN = 0x653950,
    FADE_TINT_BLUE = 0x653954,
    FADE_FLASH_COLOUR = 0x67560C, // u32
};

#define TITLE_FADE_FUNCTIONS(FN)                                                     \
    FN(fade_color_stop, CDECL, 1)    /* void (colour): state 0 */                    \
    FN(fade_color_start, CDECL, 2)   /* void (colour A, colour B): state 2 */        \
    FN(fade_color_tint, REGISTER, 0) /* void: out pointer in esi */                  \
    FN(fade_color_write, CDECL, 1)   /* void (u32* out) */                           \
    FN(fade_color_step, CDECL, 0)    /* void: the scene colour to render state 20 */ \
    FN(fade_reset, CDECL, 0)         /* 0: all five words cleared */                 \
    FN(fade_start, CDECL, 3)         /* void (colour, frames, direction) */          \
    FN(fade_update, CDECL, 0)        /* void: one frame of the fade */               \
    FN(fade_remaining, CDECL, 0)     /* frames left */                               \
    FN(fade_active, CDECL, 0)        /* the active word */
TITLE_FADE_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_game_fade_functions;

// The alpha of a fade of total frames with remaining left, as the update
// computes it (towards the colour when rising).
uint32_t fade_alpha(uint32_t remaining, uint32_t total, bool rising);
