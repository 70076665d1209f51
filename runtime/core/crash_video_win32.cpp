// The "[VIDEO]" summary of the current video settings.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "runtime/core/core_services.h"
#include "runtime/core/crash.h"
#include "runtime/core/settings.h"
#include "runtime/core/switches.h"

static const char* const VIDEO_SCALE_NAMES[] = {"Original", "Medium", "High"};
static const char* const VIDEO_FILTER_NAMES[] = {"Off", "xBR", "OmniScale", "ScaleFX"};
static const char* const VIDEO_LEVEL_NAMES[] = {"Off", "Low", "High"};

static char video_last[512] = "";
static std::mutex video_last_lock;

static const char* video_name(const char* const* names, int count, int v)
{
    return v >= 0 && v < count ? names[v] : "?";
}
static const char* video_on(int v) { return v ? "On" : "Off"; }

void video_summary(char* text, size_t size)
{
    SettingsVideo v;
    settings_video_get(&v);
    const CoreServices* h = &core_services;
    long w = 0, hgt = 0;
    int hz = 0;
    if (h->window_info)
        h->window_info(&w, &hgt, &hz);
    char path[MAX_PATH];
    const int scale = settings_path(path, sizeof path) ? settings_read_int(path, "display", "window_scale", 2) : 2;
    char mode[64];
    const bool mode_set = switch_text(SW_DOVADEZADARURI_MODE, mode, sizeof mode);
    std::snprintf(
        text, size,
        "render scale %s, upscaling %s, sprite filter %s (smoothing %s, sharpen %s), %s %ldx%ld at %d Hz "
        "(window size setting %dx), stretch %s, vsync %s, hi-res textures %s%s, DovadeZadaruri %s",
        video_name(VIDEO_SCALE_NAMES, 3, v.resolution_scale - 1), video_on(v.upscaling),
        video_name(VIDEO_FILTER_NAMES, 4, v.sprite_filter), video_name(VIDEO_LEVEL_NAMES, 3, v.sprite_smoothing),
        video_name(VIDEO_LEVEL_NAMES, 3, v.sprite_sharpen),
        h->present_is_fullscreen && h->present_is_fullscreen() ? "fullscreen" : "window", w, hgt, hz, scale,
        video_on(v.stretch), video_on(v.vsync), video_on(v.hires_textures),
        h->texture_pack_present && !h->texture_pack_present() ? " (no pack installed)" : "", mode_set ? mode : "no");
}

static void video_clock(int* hh, int* mm, int* ss)
{
    SYSTEMTIME t;
    GetLocalTime(&t);
    *hh = t.wHour, *mm = t.wMinute, *ss = t.wSecond;
}

void video_log_change(const char* event)
{
    char text[600];
    video_summary(text, sizeof text);
    {
        std::lock_guard<std::mutex> g(video_last_lock);
        if (std::strcmp(text, video_last) == 0)
            return;
        std::snprintf(video_last, sizeof video_last, "%s", text);
    }
    int hh, mm, ss;
    video_clock(&hh, &mm, &ss);
    std::fprintf(stderr, "[VIDEO] %02d:%02d:%02d %s: %s\n", hh, mm, ss, event, text);
}

void report_video_line(const char* event)
{
    char text[600];
    video_summary(text, sizeof text);
    int hh, mm, ss;
    video_clock(&hh, &mm, &ss);
    report_print("[VIDEO] %02d:%02d:%02d %s: %s\n", hh, mm, ss, event, text);
}
