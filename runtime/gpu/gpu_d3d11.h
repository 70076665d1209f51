// The Direct3D 11 back end of the NV2A model: its start, the video options
// the settings and the overlay hand it, and its frame counter. Without a
// device the NV2A model draws with its CPU rasteriser.
#pragma once

#include <cstdint>

// Start-up: registers the back end when a device can be made.
void gpu_backend_init(void);
// 1 when the device is up (made on first call, never retried after a failure).
int gpu_backend_ensure_init(void);
// Requested values (callers clamp them); they take effect at the next frame end.
void gpu_set_video_options(int render_scale, int hires_textures, int sprite_filter, int sprite_smoothing,
                           int sprite_sharpen);
uint32_t gpu_frame_count(void);

// The presenter's side of the shared frame texture: set publishes (handle,
// width, height) or withdraws (null, 0, 0); signal counts one new frame.
struct GpuSharedFrameSink {
    void (*set)(void* handle, uint32_t width, uint32_t height);
    void (*signal)(void);
};
// Null: no presenter reads the shared frame, so none is made.
void gpu_shared_frame_sink_install(const GpuSharedFrameSink* sink);
