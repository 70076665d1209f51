// The framebuffer window: the one host window that shows the title's picture.
// At every flip the push-buffer thread converts the displayed guest colour
// surface into one of two 640 x 480 frame slots; the window thread copies the
// newest slot into its display buffer and stretches it into the client area
// with GDI, keeping the 4:3 aspect. Before the first flip the window shows
// the display surface straight from guest memory.
//
// Pixels are 32 bits, byte order B, G, R and an ignored fourth byte.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/core/guest_mem.h"

enum : uint32_t {
    PRESENT_W = 640,
    PRESENT_H = 480,
    PRESENT_FRAME_BYTES = PRESENT_W * PRESENT_H * 4,
    PRESENT_TITLE_MAX = 47, // characters of the caption's base title
    PRESENT_SCALE_DEFAULT = 2,
    PRESENT_SCALE_MAX = 8,
};

// Services of other layers the window calls; each may be absent. The key
// state entries are the keyboard model's, the rest the overlay's and
// start-up's.
struct PresentHooks {
    // Key-down and key-up messages first go here; non-zero consumes them.
    int (*key_callback)(uint32_t vk, uint32_t key_flags, int down);
    void (*iteration_callback)(void);
    void (*fullscreen_changed)(int fullscreen);
    void (*key_state_set)(uint32_t vk, int down);
    uint32_t (*key_sided_vk)(uint32_t vk, uint64_t lparam);
    uint32_t (*key_mouse_button_vk)(uint32_t message, uint64_t wparam, int* down);
    void (*keys_clear_all)(void);
};
void present_hooks_install(const PresentHooks* hooks);
const PresentHooks* present_hooks(void);
void present_set_fullscreen_callback(void (*callback)(int fullscreen));

// ---- Interfaces the flip, the display-mode export and start-up call ------
void present_window_start(void);
// Records the display surface; a pitch of 0 keeps the previous pitch.
void present_set_display_surface(guest_addr address, uint32_t pitch);
void present_set_scale(uint32_t rows);
void present_slot_fill(guest_addr address, uint32_t pitch);
void present_frame_published(uint32_t draws);
// Copies at most 47 characters (stopping at a zero); the number copied.
int present_set_base_title(const wchar_t* text, int length);
void* present_window_handle(void);
int present_is_fullscreen(void);
// Client size of the window (0 x 0 without one) and the refresh rate of the
// monitor nearest it (0 when unknown).
void present_window_info(long* width, long* height, int* refresh_hz);
void present_toggle_fullscreen(void);
// Puts the presenter's entries into gpu_services (start-up calls it once the
// services tables are filled).
void present_install(void);

// ---- Plain logic, shared by the window thread and its tests ---------------
// The window scale a RECOMP_WINDOW_SCALE text asks for: 1-8, else 2.
uint32_t present_scale_from_text(const char* text);
// Largest scale <= n whose window (client 640n x 480n plus the frame's extra
// width and height) fits the work area; never below 1.
uint32_t present_fit_scale(uint32_t n, int32_t frame_extra_w, int32_t frame_extra_h, int32_t work_w, int32_t work_h);
struct PresentRect {
    int32_t x, y, w, h;
};
// 640 x 480 fitted into a client area keeping 4:3, centred.
PresentRect present_letterbox(int32_t client_w, int32_t client_h);
// Converts one source row of b bytes a pixel into 640 display pixels:
// 4 copies, 2 widens R5G6B5, 8 takes the first word of each pixel pair; any
// other b clears the row.
void present_convert_row(uint32_t* dst, const uint8_t* src, uint32_t bytes_per_pixel);
// Host address of a whole 480-row surface when every row lies inside one
// guest memory window, else null. The rows advance by pitch x rows_step.
const uint8_t* present_surface_span(guest_addr address, uint32_t pitch, uint32_t rows_step);
// Fills a 640 x 480 frame from a guest surface; 0 (frame untouched) when the
// surface does not lie inside guest memory.
int present_fill_frame(uint32_t* frame, guest_addr address, uint32_t pitch, uint32_t row_multiplier);
// Paints a 640 x 480 frame into a device context (an HDC) whose client area
// is w x h: black bars when the size changed since the last paint (repaint
// set), the frame letterboxed with halftone stretching.
void present_gdi_paint(void* dc, int32_t w, int32_t h, const uint32_t* frame, int repaint);
// Writes a 24-bit bottom-up BMP of a 640 x 480 frame; 0 when not written.
int present_write_bmp(const char* path, const uint32_t* frame);

// ---- State the window thread reads ----------------------------------------
int present_running(void);
// The published slot (null before the first flip).
const uint32_t* present_published_slot(void);
guest_addr present_display_address(void);
uint32_t present_display_pitch(void);
uint32_t present_row_multiplier(void);
uint32_t present_frames_flipped(void);
uint32_t present_last_draws(void);
const wchar_t* present_base_title(void);

void present_reset_for_test(void);
