// The host video player's plain logic (no platform calls): frame geometry,
// pixel conversion of decoded buffers, pacing against a clock and the frame
// dump. The thread, window and decoder are in d3d8_video_win32.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

enum {
    FMV_KIND_RGB32 = 0,
    FMV_KIND_NV12 = 1,
    FMV_KIND_YUY2 = 2,
    // Largest video side the player takes (the frame texture's power of two
    // must stay a valid Direct3D 11 size).
    FMV_MAX_SIDE = 8192,
};

// Bytes of a width x height frame of 4-byte pixels, in 64-bit arithmetic; 0
// when a side is 0 or above FMV_MAX_SIDE.
uint64_t fmv_frame_bytes(uint32_t width, uint32_t height);
// The next power of two at or above v (v at most FMV_MAX_SIDE).
uint32_t fmv_pow2(uint32_t v);

// The textured quad of the frame: 4 vertices (x, y, z, rhw, u, v) of a
// triangle strip over a back buffer of bw x bh.
void fmv_quad(uint32_t bw, uint32_t bh, uint32_t width, uint32_t height, uint32_t tex_w, uint32_t tex_h,
              float out[4][6]);

// One decoded buffer as it sits in memory.
struct FmvSource {
    const uint8_t* data;
    size_t length;       // bytes readable at data
    uint32_t pitch;      // bytes from one row to the next (0: the format's packed row)
    uint32_t plane_rows; // NV12: luma rows before the chroma plane (0: the height)
};

// Row bytes of a packed row of the kind (NV12: the luma row).
uint32_t fmv_row_bytes(int kind, uint32_t width);
// The pitch to read a buffer of `length` with: the one its length implies
// when it holds whole padded rows; else `hint` (the type's stride) when the
// frame fits at it; else the implied pitch when it covers a row; else the
// packed row.
uint32_t fmv_pick_pitch(int kind, size_t length, uint32_t width, uint32_t height, uint32_t plane_rows, uint32_t hint);
// Converts the rows of `src` that lie wholly inside its length into `dst`
// (width x height pixels, 0xFFRRGGBB for NV12 and YUY2; RGB32 keeps its
// fourth byte); rows beyond stay as they were. The rows converted.
uint32_t fmv_convert(int kind, const FmvSource* src, uint32_t width, uint32_t height, bool bottom_up, uint32_t* dst);
// The player's integer YUV to RGB of one pixel.
uint32_t fmv_yuv_pixel(int y, int u, int v);

// Pacing: a clock in seconds that reads frames until it has caught up.
struct FmvPacer {
    float clock;
    float next;
    float frame_duration;
    bool ended;
    bool frame_ready; // set by the reader once a frame was converted
};
// The frame duration of a frame-rate attribute: den / num seconds, 1/30
// without one; bounded to 1 ms .. 10 s so the catch-up loop stays finite.
float fmv_frame_duration(uint32_t numerator, uint32_t denominator);
// Advances the clock by dt and reads (read(ctx): -1 end, 0 no sample, 1 a
// sample) until it caught up. -1 at the end (ended set), 0 before the first
// frame, 1 when a frame is ready to upload.
int fmv_pace(FmvPacer* p, float dt, int (*read)(void* ctx), void* ctx);

// Writes a 24-bit bottom-up BMP of the frame; 0, or -1 when the file cannot
// be written or there is no frame.
int fmv_write_bmp(const char* path, const uint32_t* pixels, uint32_t width, uint32_t height);

// Media Foundation and COM for the calling thread (the player's): 0 or -1.
// COM is given back only when this start initialised it, so a thread whose
// COM runs in the other model (RPC_E_CHANGED_MODE) keeps its own.
int fmv_media_startup(void);
void fmv_media_shutdown(void);
