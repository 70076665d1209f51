// The F1 settings overlay: a menu of the video settings and a quit
// confirmation, drawn by the host into a layered, click-through popup over
// the framebuffer window. While either is open the title is paused at its
// next flip, the audio is muted and the title sees neither keyboard nor pad.
// Every change is written to settings.ini at once.
//
// The framebuffer window drives it through three callbacks (key, loop
// iteration, full screen changed) that start-up installs; the presenter, the
// back end and the pad and audio models are reached through core_services.
#pragma once

#include <cstdint>

enum : int {
    OVERLAY_MODE_CONFIRM = 0,
    OVERLAY_MODE_MENU = 1,
    OVERLAY_ITEM_COUNT = 11,
    OVERLAY_ITEM_RENDER_SCALE = 0,
    OVERLAY_ITEM_UPSCALING = 1,
    OVERLAY_ITEM_SPRITE_FILTER = 2,
    OVERLAY_ITEM_SMOOTHING = 3,
    OVERLAY_ITEM_SHARPEN = 4,
    OVERLAY_ITEM_FULLSCREEN = 5,
    OVERLAY_ITEM_STRETCH = 6,
    OVERLAY_ITEM_VSYNC = 7,
    OVERLAY_ITEM_HIRES = 8,
    OVERLAY_ITEM_CLOSE = 9,
    OVERLAY_ITEM_QUIT = 10,
};

// Buttons of a host pad as XInput reports them.
enum : uint16_t {
    OVERLAY_PAD_UP = 0x0001,
    OVERLAY_PAD_DOWN = 0x0002,
    OVERLAY_PAD_LEFT = 0x0004,
    OVERLAY_PAD_RIGHT = 0x0008,
    OVERLAY_PAD_START = 0x0010,
    OVERLAY_PAD_BACK = 0x0020,
    OVERLAY_PAD_A = 0x1000,
    OVERLAY_PAD_B = 0x2000,
};

// ---- The framebuffer window's callbacks (its thread) ------------------------
// 1 when the key was the overlay's (the window neither handles nor forwards
// it). key_flags is the message's flags word: bit 30 repeat, bit 29 Alt.
int overlay_on_key(uint32_t vk, uint32_t key_flags, int down);
void overlay_poll(void);
void overlay_on_fullscreen_changed(int fullscreen);
// The full-screen-changed callback that was installed before the overlay's.
void overlay_set_chained_fullscreen(void (*callback)(int fullscreen));

// ---- Open, close, state -----------------------------------------------------
// Opens the menu (OVERLAY_MODE_MENU) or the quit confirmation; 0 when its
// window cannot be made.
int overlay_open(int mode);
void overlay_close(void);
int overlay_is_open(void);
// The push-buffer thread's frame end: sleeps in 5 ms steps while open. When
// the framebuffer window is gone it drops the overlay and returns.
void overlay_wait_closed(void);
// Closes without a window to hand the pad back through: sound, keys and
// pad go back to the title at once.
void overlay_drop(void);

struct OverlayView {
    int open, mode, item, quit_armed, quit_choice, input_swallowed;
};
OverlayView overlay_view(void);

// One menu row as it is shown.
struct OverlayRow {
    const char* label;
    int values; // 0 for an action or an unavailable item
    int value;  // current value (when values > 0)
    const char* value_text;
    int available; // 0: greyed (no pack, no sprite filter)
};
OverlayRow overlay_row(int item);

// ---- Platform side (overlay_win32.cpp) --------------------------------------
uint32_t overlay_tick(void);
// Creates the popup on first use; 0 when it cannot be made.
int overlay_window_ensure(void);
// Draws the open view and shows the popup without activating it.
void overlay_window_draw(void);
void overlay_window_hide(void);
// Drops the popup (destroyed when this thread made it); the next open makes
// a new one.
void overlay_window_forget(void);
// The open overlay's share of a loop iteration: shows a hidden popup again
// and redraws when the framebuffer window moved or changed size.
void overlay_window_follow(void);
// Ends the process at once with code 0 (the log flushed first).
void overlay_quit(void);

// ---- Tests ------------------------------------------------------------------
void overlay_set_clock_for_test(uint32_t (*clock)(void));
// Replaces the process end of a quit (null: the real one).
void overlay_set_quit_for_test(void (*quit)(void));
// The popup window (an HWND; null before the first open).
void* overlay_window_for_test(void);
void overlay_reset_for_test(void);
