// The framebuffer window's Direct3D 11 presenter: a device and swap chain of
// its own on the window thread. Each paint draws one full-window triangle
// that samples either the back end's rendered frame (a texture the back end
// shares with a keyed mutex) or the window's 640 x 480 display buffer,
// letterboxed to the frame's aspect or stretched, averaged with a box filter
// when the window is smaller than the frame, or upscaled with Lanczos and
// contrast-adaptive sharpening when upscaling is on. When the presenter
// cannot start the window stays on GDI.
#pragma once

#include <cstddef>
#include <cstdint>

// 1 when RECOMP_D3D_PRESENT is set and does not start with '0' (read once).
int present_d3d_enabled(void);
// Starts the presenter for a window (an HWND) and a frame of w x h; 0 when it
// could not (the window stays on GDI), with the reason reported.
int present_d3d_init(void* window, uint32_t frame_w, uint32_t frame_h);
// 1 while the presenter is up.
int present_d3d_active(void);
// Presents one frame from the display buffer (frame_w x frame_h pixels, 4
// bytes each) unless a shared frame is open; 1 when it was presented with
// vsync on (the window loop then does not sleep).
int present_d3d_frame(const uint32_t* display);
void present_d3d_release(void);
// How long the window loop sleeps between frames the presenter drew without
// vsync: 1 ms while the back end's frame is open and vsync is off (the loop
// must notice each new frame), else 16.
uint32_t present_idle_ms(void);

// Switches the settings reader and the overlay write (0 or 1).
void present_set_stretch(int on);
void present_set_upscaling(int on);
void present_set_vsync(int on);
int present_stretch(void);
int present_upscaling(void);
int present_vsync(void);

// The back end's side of the shared frame (push-buffer thread): set
// publishes a texture's shared handle and size, or withdraws it (null, 0,
// 0); signal counts one new frame copied into it.
void present_shared_frame_set(void* handle, uint32_t width, uint32_t height);
void present_shared_frame_signal(void);
struct PresentSharedFrame {
    void* handle;
    uint32_t width, height;
    uint32_t generation; // one more at every set
};
// One consistent copy of what set last stored.
PresentSharedFrame present_shared_frame_get(void);
uint32_t present_shared_frame_count(void);

// ---- Plain logic, shared by the presenter and its tests --------------------
struct PresentViewport {
    float x, y, w, h;
};
// Where a src_w x src_h picture goes in a client area of cw x ch: the whole
// area when stretched, else the largest size of the picture's aspect,
// centred (black bars around it).
PresentViewport present_d3d_viewport(uint32_t cw, uint32_t ch, uint32_t src_w, uint32_t src_h, int stretch);
// 1 when the upscalers apply to a viewport: its whole-pixel size U x V
// (stored) is not empty and holds more pixels than the source.
int present_upscale_size(const PresentViewport& vp, uint32_t src_w, uint32_t src_h, uint32_t* u, uint32_t* v);
// The box filter's grid for a source shown in a viewport: ceil(source
// texels per output pixel) on each axis, 1 to 8.
void present_box_grid(uint32_t src_w, uint32_t src_h, float vp_w, float vp_h, uint32_t* nx, uint32_t* ny);
// 1 when a RECOMP_PRESENT_FILTER text asks for point sampling (starts with
// 'P' or 'p'); linear otherwise.
int present_filter_is_point(const char* text);
// Writes a 32-bit top-down BMP of w x h pixels whose rows lie row_pitch
// bytes apart; 0 when not written.
int present_write_bmp32(const char* path, const uint8_t* rows, size_t row_pitch, uint32_t w, uint32_t h);

void present_d3d_reset_for_test(void);
