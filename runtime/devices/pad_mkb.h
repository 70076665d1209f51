#pragma once
// Mouse-and-keyboard mode: raw mouse and keyboard input playing console pad
// 0 (mouse motion the right stick, W A S D the left stick, keys and mouse
// buttons the buttons). On only with RECOMP_MKB.
#include <cstdint>

#include "runtime/devices/pad.h"

struct MkbOptions {
    double sens;
    double dz;
    double acc;
    long full;
    int invert_y;
    int swap_sticks;
};

int mkb_enabled(void);
int mkb_pad_merge(uint32_t pad, ConsolePadState* state);
int mkb_set_option(const char* key, const char* value);
void mkb_load_ini(void);
MkbOptions* mkb_options(void);
// Stick units (1 = full deflection) through the response curve.
void mkb_stick_curve(double x, double y, int16_t* out_x, int16_t* out_y);

// Raw input as the input thread delivers it.
void mkb_mouse_motion(int32_t dx, int32_t dy);
void mkb_mouse_wheel(int32_t notches);
void mkb_mouse_buttons(uint32_t set_bits, uint32_t clear_bits);
// Key message: down for WM_KEYDOWN/WM_SYSKEYDOWN; F9 toggles the capture.
void mkb_key(uint32_t vk, int down, int is_keydown_message);
// Raw input registration of the input thread (1 while it is registered).
void mkb_input_registered(int on);

// Test control: force the mode on with input registered (1) or back to
// undecided (0), without the input thread.
void mkb_set_for_test(int on);

// Platform side (pad_mkb_win32.cpp).
void mkb_input_thread_start(void);
int mkb_foreground_is_ours(void);
void mkb_cursor_release(void);
void mkb_cursor_confine(void);
// Folder-relative default options file path; 0 when too long.
int mkb_default_ini_path(char* buf, uint32_t size);
