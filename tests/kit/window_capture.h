// Reading back what a window shows, for tests of the presenters and the
// overlay: the client area through GDI, and a 32-bit BMP writer for the
// pictures kept beside the build.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

// The client area as the window's own device context holds it (BGRA words,
// top row first); *cw and *ch receive its size.
std::vector<uint32_t> window_client_pixels(HWND w, int* cw, int* ch);

// What the screen shows over the client area, windows above it included.
std::vector<uint32_t> window_screen_pixels(HWND w, int* cw, int* ch);

// A top-down 32-bit BMP of w x h words; false when the file cannot be written.
bool write_bmp32(const char* path, const std::vector<uint32_t>& px, int w, int h);
