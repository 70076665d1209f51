// The framebuffer window's plain logic: the two frame slots the flip fills,
// surface conversion, the window and letterbox maths, the display-surface
// record and the BMP dump. The window itself lives in present_win32.cpp.
#include "runtime/gpu/present.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "runtime/core/mlog.h"
#include "runtime/core/switches.h"
#include "runtime/gpu/gpu_backend.h"
#include "runtime/gpu/gpu_d3d11.h"
#include "runtime/gpu/gpu_services.h"
#include "runtime/gpu/present_d3d11.h"
#include "runtime/kernel/memory/guest_range.h"

MLOG_MODULE("  [FBWIN] ");

static PresentHooks present_hook_table;
static std::atomic<uint32_t*> present_slots[2];
static std::atomic<int> present_published{-1};
static std::atomic<guest_addr> present_surface_address{0};
static std::atomic<uint32_t> present_surface_pitch{0};
static std::atomic<uint32_t> present_scale{1};
static std::atomic<uint32_t> present_flipped{0};
static std::atomic<uint32_t> present_draws{0};
static wchar_t present_title[PRESENT_TITLE_MAX + 1] = L"Vura Vovara";

void present_hooks_install(const PresentHooks* hooks) { present_hook_table = hooks ? *hooks : PresentHooks{}; }
const PresentHooks* present_hooks(void) { return &present_hook_table; }
void present_set_fullscreen_callback(void (*callback)(int)) { present_hook_table.fullscreen_changed = callback; }

// ---- Maths --------------------------------------------------------------------

uint32_t present_scale_from_text(const char* text)
{
    if (!text || !*text)
        return PRESENT_SCALE_DEFAULT;
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    return end != text && n >= 1 && n <= (long)PRESENT_SCALE_MAX ? (uint32_t)n : PRESENT_SCALE_DEFAULT;
}

uint32_t present_fit_scale(uint32_t n, int32_t frame_extra_w, int32_t frame_extra_h, int32_t work_w, int32_t work_h)
{
    for (; n > 1; --n) {
        const int64_t w = (int64_t)PRESENT_W * n + frame_extra_w;
        const int64_t h = (int64_t)PRESENT_H * n + frame_extra_h;
        if (w <= work_w && h <= work_h)
            break;
    }
    return n < 1 ? 1 : n;
}

PresentRect present_letterbox(int32_t client_w, int32_t client_h)
{
    PresentRect r = {0, 0, 0, 0};
    if (client_w <= 0 || client_h <= 0)
        return r;
    // The narrower side decides: height when 640 x h < 480 x w.
    if ((int64_t)PRESENT_W * client_h < (int64_t)PRESENT_H * client_w) {
        r.h = client_h;
        r.w = (int32_t)((int64_t)client_h * PRESENT_W / PRESENT_H);
    } else {
        r.w = client_w;
        r.h = (int32_t)((int64_t)client_w * PRESENT_H / PRESENT_W);
    }
    r.x = (client_w - r.w) / 2;
    r.y = (client_h - r.h) / 2;
    return r;
}

// ---- Conversion ---------------------------------------------------------------

void present_convert_row(uint32_t* dst, const uint8_t* src, uint32_t b)
{
    switch (b) {
    case 4:
        std::memcpy(dst, src, PRESENT_W * 4);
        break;
    case 2:
        for (uint32_t x = 0; x < PRESENT_W; ++x) {
            const uint32_t p = (uint32_t)src[2 * x] | (uint32_t)src[2 * x + 1] << 8;
            const uint32_t r = p >> 11 & 0x1F, g = p >> 5 & 0x3F, bl = p & 0x1F;
            dst[x] = (r * 255 / 31) << 16 | (g * 255 / 63) << 8 | (bl * 255 / 31);
        }
        break;
    case 8:
        // A surface drawn twice as wide: the first word of each pixel pair.
        for (uint32_t x = 0; x < PRESENT_W; ++x)
            std::memcpy(dst + x, src + 8 * x, 4);
        break;
    default:
        std::memset(dst, 0, PRESENT_W * 4);
        break;
    }
}

const uint8_t* present_surface_span(guest_addr address, uint32_t pitch, uint32_t rows_step)
{
    const uint32_t b = pitch / PRESENT_W;
    // Rows 0..479 at address + pitch x step x y; the last ends 640 pixels on.
    const uint64_t span = (uint64_t)pitch * rows_step * (PRESENT_H - 1) + (uint64_t)PRESENT_W * b;
    return guest_range_host(address, span, GUEST_WIN_MEMORY);
}

int present_fill_frame(uint32_t* frame, guest_addr address, uint32_t pitch, uint32_t row_multiplier)
{
    const uint32_t b = pitch / PRESENT_W;
    const uint32_t step = b == 8 ? (row_multiplier ? row_multiplier : 1) : 1;
    if (b != 2 && b != 4 && b != 8) {
        // Nothing is read: the frame shows black.
        std::memset(frame, 0, PRESENT_FRAME_BYTES);
        return 1;
    }
    const uint8_t* src = present_surface_span(address, pitch, step);
    if (!src) {
        guest_range_report("[FBWIN]", "displayed surface", address, (uint64_t)pitch * step * PRESENT_H);
        return 0;
    }
    for (uint32_t y = 0; y < PRESENT_H; ++y)
        present_convert_row(frame + (size_t)y * PRESENT_W, src + (uint64_t)pitch * step * y, b);
    return 1;
}

int present_write_bmp(const char* path, const uint32_t* frame)
{
    FILE* f = std::fopen(path, "wb");
    if (!f)
        return 0;
    const uint32_t row = (3 * PRESENT_W + 3) & ~3u;
    uint8_t h[54] = {'B', 'M'};
    auto le32 = [&h](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            h[at + i] = (uint8_t)(v >> (8 * i));
    };
    le32(2, 54 + row * PRESENT_H);
    le32(10, 54);
    le32(14, 40);
    le32(18, PRESENT_W);
    le32(22, PRESENT_H);
    h[26] = 1;
    h[28] = 24;
    le32(34, row * PRESENT_H);
    bool ok = std::fwrite(h, 1, sizeof h, f) == sizeof h;
    uint8_t line[(3 * PRESENT_W + 3) & ~3u] = {};
    for (uint32_t y = PRESENT_H; ok && y-- > 0;) {
        const uint32_t* src = frame + (size_t)y * PRESENT_W;
        for (uint32_t x = 0; x < PRESENT_W; ++x) {
            line[3 * x] = (uint8_t)src[x];
            line[3 * x + 1] = (uint8_t)(src[x] >> 8);
            line[3 * x + 2] = (uint8_t)(src[x] >> 16);
        }
        ok = std::fwrite(line, 1, row, f) == row;
    }
    return std::fclose(f) == 0 && ok;
}

// ---- Slots and the display surface --------------------------------------------

void present_set_display_surface(guest_addr address, uint32_t pitch)
{
    if (switch_set(SW_FB_VA))
        address = (guest_addr)switch_int(SW_FB_VA);
    present_surface_address.store(address, std::memory_order_release);
    if (pitch)
        present_surface_pitch.store(pitch, std::memory_order_release);
}

void present_set_scale(uint32_t rows) { present_scale.store(rows ? rows : 1, std::memory_order_release); }

static uint32_t* present_slot(int i)
{
    uint32_t* s = present_slots[i].load(std::memory_order_acquire);
    if (s)
        return s;
    uint32_t* fresh = new (std::nothrow) uint32_t[PRESENT_FRAME_BYTES / 4]();
    if (!fresh)
        return nullptr;
    present_slots[i].store(fresh, std::memory_order_release);
    return fresh;
}

void present_slot_fill(guest_addr address, uint32_t pitch)
{
    if (!present_running() || !address || !pitch || switch_set(SW_FB_VA))
        return;
    // Slot 1 when slot 0 is published or none is, else slot 0.
    const int free_slot = present_published.load(std::memory_order_acquire) == 1 ? 0 : 1;
    uint32_t* s = present_slot(free_slot);
    if (!s)
        return;
    if (present_fill_frame(s, address, pitch, present_scale.load(std::memory_order_acquire)))
        present_published.exchange(free_slot, std::memory_order_acq_rel);
}

const uint32_t* present_published_slot(void)
{
    const int i = present_published.load(std::memory_order_acquire);
    return i < 0 ? nullptr : present_slots[i].load(std::memory_order_acquire);
}

void present_frame_published(uint32_t draws)
{
    present_flipped.fetch_add(1, std::memory_order_acq_rel);
    present_draws.exchange(draws, std::memory_order_acq_rel);
}

int present_set_base_title(const wchar_t* text, int length)
{
    if (!text || length <= 0)
        return 0;
    int n = 0;
    while (n < length && n < (int)PRESENT_TITLE_MAX && text[n])
        present_title[n] = text[n], ++n;
    present_title[n] = 0;
    return n;
}

guest_addr present_display_address(void) { return present_surface_address.load(std::memory_order_acquire); }
uint32_t present_display_pitch(void) { return present_surface_pitch.load(std::memory_order_acquire); }
uint32_t present_row_multiplier(void) { return present_scale.load(std::memory_order_acquire); }
uint32_t present_frames_flipped(void) { return present_flipped.load(std::memory_order_acquire); }
uint32_t present_last_draws(void) { return present_draws.load(std::memory_order_acquire); }
const wchar_t* present_base_title(void) { return present_title; }

// ---- Wiring ---------------------------------------------------------------------

static void present_seam_display_surface(guest_addr address, uint32_t pitch, uint32_t scale)
{
    present_set_display_surface(address, pitch);
    present_set_scale(scale);
}

void present_install(void)
{
    gpu_services.present_set_display_surface = present_seam_display_surface;
    gpu_services.present_window_start = present_window_start;
    gpu_services.present_frame_published = present_frame_published;
    gpu_services.present_slot_fill = present_slot_fill;
    // The back end shares its rendered frame only with a Direct3D presenter:
    // GDI paints guest memory, so copying the frame for it would be waste.
    static const GpuSharedFrameSink sink = {present_shared_frame_set, present_shared_frame_signal};
    gpu_shared_frame_sink_install(present_d3d_enabled() ? &sink : nullptr);
}

void present_window_reset_for_test(void);

void present_reset_for_test(void)
{
    present_window_reset_for_test();
    present_d3d_reset_for_test();
    present_published.store(-1);
    present_surface_address.store(0);
    present_surface_pitch.store(0);
    present_scale.store(1);
    present_flipped.store(0);
    present_draws.store(0);
    present_set_base_title(L"Vura Vovara", 11);
}
