// The presenter's switch words, the shared frame's published values and the
// plain maths of the picture's placement. The switch words are written by
// the settings reader and the overlay; the shared frame by the back end on
// the push-buffer thread; the window thread reads them all.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <mutex>

#include "runtime/core/switches.h"
#include "runtime/gpu/present_d3d11.h"

enum : uint32_t {
    PRESENT_BOX_MAX = 8,
};

static std::atomic<int> present_stretch_on{0};
static std::atomic<int> present_upscaling_on{0};
static std::atomic<int> present_vsync_on{1};
static std::atomic<int> present_enabled_cached{-1};

// Handle, size and generation change together: one lock, so the window
// thread never opens a handle with another publication's size.
static std::mutex present_shared_lock;
static PresentSharedFrame present_shared;
static std::atomic<uint32_t> present_shared_frames{0};

int present_d3d_enabled(void)
{
    int v = present_enabled_cached.load(std::memory_order_acquire);
    if (v < 0) {
        v = switch_flag(SW_D3D_PRESENT) ? 1 : 0;
        present_enabled_cached.store(v, std::memory_order_release);
    }
    return v;
}

void present_set_stretch(int on) { present_stretch_on.store(on ? 1 : 0, std::memory_order_release); }
void present_set_upscaling(int on) { present_upscaling_on.store(on ? 1 : 0, std::memory_order_release); }
void present_set_vsync(int on) { present_vsync_on.store(on ? 1 : 0, std::memory_order_release); }
int present_stretch(void) { return present_stretch_on.load(std::memory_order_acquire); }
int present_upscaling(void) { return present_upscaling_on.load(std::memory_order_acquire); }
int present_vsync(void) { return present_vsync_on.load(std::memory_order_acquire); }

void present_shared_frame_set(void* handle, uint32_t width, uint32_t height)
{
    std::lock_guard<std::mutex> hold(present_shared_lock);
    present_shared.handle = handle;
    present_shared.width = handle ? width : 0;
    present_shared.height = handle ? height : 0;
    ++present_shared.generation;
}

void present_shared_frame_signal(void) { present_shared_frames.fetch_add(1, std::memory_order_acq_rel); }

PresentSharedFrame present_shared_frame_get(void)
{
    std::lock_guard<std::mutex> hold(present_shared_lock);
    return present_shared;
}

uint32_t present_shared_frame_count(void) { return present_shared_frames.load(std::memory_order_acquire); }

// ---- Maths --------------------------------------------------------------------

PresentViewport present_d3d_viewport(uint32_t cw, uint32_t ch, uint32_t src_w, uint32_t src_h, int stretch)
{
    const float w = (float)cw, h = (float)ch;
    if (stretch || !src_w || !src_h)
        return PresentViewport{0.0f, 0.0f, w, h};
    const float s = std::min(w / (float)src_w, h / (float)src_h);
    const float vw = (float)src_w * s, vh = (float)src_h * s;
    return PresentViewport{(w - vw) * 0.5f, (h - vh) * 0.5f, vw, vh};
}

int present_upscale_size(const PresentViewport& vp, uint32_t src_w, uint32_t src_h, uint32_t* u, uint32_t* v)
{
    *u = vp.w >= 1.0f ? (uint32_t)vp.w : 0;
    *v = vp.h >= 1.0f ? (uint32_t)vp.h : 0;
    return *u && *v && (uint64_t)*u * *v > (uint64_t)src_w * src_h;
}

void present_box_grid(uint32_t src_w, uint32_t src_h, float vp_w, float vp_h, uint32_t* nx, uint32_t* ny)
{
    auto grid = [](float texels, float pixels) {
        const float r = pixels > 0.0f ? std::max(texels / pixels, 1.0f) : 1.0f;
        return (uint32_t)std::min(std::ceil(r), (float)PRESENT_BOX_MAX);
    };
    *nx = grid((float)src_w, vp_w);
    *ny = grid((float)src_h, vp_h);
}

int present_filter_is_point(const char* text) { return text && (text[0] == 'P' || text[0] == 'p'); }

int present_write_bmp32(const char* path, const uint8_t* rows, size_t row_pitch, uint32_t w, uint32_t h)
{
    FILE* f = std::fopen(path, "wb");
    if (!f)
        return 0;
    uint8_t hd[54] = {'B', 'M'};
    auto le32 = [&hd](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            hd[at + i] = (uint8_t)(v >> (8 * i));
    };
    le32(2, (uint32_t)(54 + (uint64_t)w * h * 4));
    le32(10, 54);
    le32(14, 40);
    le32(18, w);
    le32(22, (uint32_t) - (int32_t)h); // negative: rows top-down
    hd[26] = 1;
    hd[28] = 32;
    bool ok = std::fwrite(hd, 1, sizeof hd, f) == sizeof hd;
    for (uint32_t y = 0; ok && y < h; ++y)
        ok = std::fwrite(rows + row_pitch * y, 4, w, f) == w;
    return std::fclose(f) == 0 && ok;
}

void present_d3d_reset_for_test(void)
{
    present_d3d_release();
    present_enabled_cached.store(-1);
    present_set_stretch(0);
    present_set_upscaling(0);
    present_set_vsync(1);
    present_shared_frame_set(nullptr, 0, 0);
    present_shared_frames.store(0);
}
