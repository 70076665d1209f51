// The settings overlay's state machine: keys, pad navigation with repeat,
// the menu items and what each change writes and hands on. Drawing and the
// popup window are in overlay_win32.cpp.
#include "runtime/core/overlay.h"

#include "common/settings/settings_schema.h"
#include "runtime/core/core_services.h"
#include "runtime/core/crash.h"
#include "runtime/core/module_state.h"
#include "runtime/core/settings.h"

enum : uint32_t {
    OVERLAY_VK_TAB = 0x09,
    OVERLAY_VK_RETURN = 0x0D,
    OVERLAY_VK_ESCAPE = 0x1B,
    OVERLAY_VK_SPACE = 0x20,
    OVERLAY_VK_LEFT = 0x25,
    OVERLAY_VK_UP = 0x26,
    OVERLAY_VK_RIGHT = 0x27,
    OVERLAY_VK_DOWN = 0x28,
    OVERLAY_VK_F1 = 0x70,
    OVERLAY_VK_F11 = 0x7A,
    OVERLAY_FLAG_ALT = 1u << 29,
    OVERLAY_FLAG_REPEAT = 1u << 30,
    OVERLAY_REPEAT_FIRST_MS = 350,
    OVERLAY_REPEAT_NEXT_MS = 110,
    OVERLAY_RELEASE_WAIT_MS = 2000,
};
enum : int {
    OVERLAY_STICK_DPAD = 16000, // the stick as a d-pad while the menu is open
    OVERLAY_STICK_REST = 15999, // after closing: inside this the stick is let go
};
enum : uint16_t {
    OVERLAY_PAD_DIRECTIONS = OVERLAY_PAD_UP | OVERLAY_PAD_DOWN | OVERLAY_PAD_LEFT | OVERLAY_PAD_RIGHT,
};

// Written by the window thread, read without a lock by the push-buffer
// thread, the freeze watchdog and the pad model.
struct OverlayState {
    StateAtomic<int> open, mode, item, quit_armed, quit_choice;
    StateAtomic<int> swallow, post_wait;
    StateAtomic<uint32_t> closed_tick;
    // The window thread's own.
    int pad_ready = 0;
    uint16_t pad_last = 0;
    uint32_t repeat_tick = 0;
    int repeat_armed = 0; // a direction acted and is still held
    int start_back_latch = 0;
    void (*chained_fullscreen)(int) = nullptr;
    uint32_t (*clock)(void) = nullptr;
    void (*quit)(void) = nullptr;
};
static OverlayState s_overlay;

static const char* const OVERLAY_LABELS[OVERLAY_ITEM_COUNT] = {
    "Render Scale",  "Upscaling", "Sprite filter",   "Smoothing",  "Sharpen",   "Fullscreen",
    "Stretch image", "VSync",     "Hi-res textures", "Close menu", "Quit game",
};
static const char* const OVERLAY_SCALE_TEXT[] = {"Original", "Medium", "High"};
static const char* const OVERLAY_ONOFF_TEXT[] = {"Off", "On"};
static const char* const OVERLAY_FILTER_TEXT[] = {"Off", "xBR", "OmniScale", "ScaleFX"};
static const char* const OVERLAY_LEVEL_TEXT[] = {"Off", "Low", "High"};
static const char* const OVERLAY_STRETCH_TEXT[] = {"Off (4:3)", "On (fills window)"};

// The [display] key each value item writes (the settings program's table).
static const SettingsDisplayId OVERLAY_ITEM_KEY[OVERLAY_ITEM_COUNT] = {
    SETTINGS_RESOLUTION_SCALE, SETTINGS_UPSCALING,  SETTINGS_SPRITE_FILTER, SETTINGS_SPRITE_SMOOTHING,
    SETTINGS_SPRITE_SHARPEN,   SETTINGS_FULLSCREEN, SETTINGS_STRETCH,       SETTINGS_VSYNC,
    SETTINGS_HIRES_TEXTURES,   SETTINGS_FULLSCREEN, SETTINGS_FULLSCREEN, // actions: unused
};

static uint32_t overlay_now(void) { return s_overlay.clock ? s_overlay.clock() : overlay_tick(); }

static int overlay_texture_pack(void)
{
    return core_services.texture_pack_present && core_services.texture_pack_present() ? 1 : 0;
}

static int overlay_clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

OverlayRow overlay_row(int item)
{
    OverlayRow r = {"", 0, 0, "", 1};
    if (item < 0 || item >= OVERLAY_ITEM_COUNT)
        return r;
    r.label = OVERLAY_LABELS[item];
    SettingsVideo v;
    settings_video_get(&v);
    const int filter_on = v.sprite_filter != 0;
    switch (item) {
    case OVERLAY_ITEM_RENDER_SCALE:
        r.values = 3, r.value = overlay_clamp(v.resolution_scale - 1, 0, 2);
        r.value_text = OVERLAY_SCALE_TEXT[r.value];
        break;
    case OVERLAY_ITEM_UPSCALING:
        r.values = 2, r.value = v.upscaling ? 1 : 0, r.value_text = OVERLAY_ONOFF_TEXT[r.value];
        break;
    case OVERLAY_ITEM_SPRITE_FILTER:
        r.values = 4, r.value = overlay_clamp(v.sprite_filter, 0, 3), r.value_text = OVERLAY_FILTER_TEXT[r.value];
        break;
    case OVERLAY_ITEM_SMOOTHING:
    case OVERLAY_ITEM_SHARPEN: {
        const int level = item == OVERLAY_ITEM_SMOOTHING ? v.sprite_smoothing : v.sprite_sharpen;
        r.available = filter_on;
        r.values = filter_on ? 3 : 0, r.value = overlay_clamp(level, 0, 2);
        r.value_text = filter_on ? OVERLAY_LEVEL_TEXT[r.value] : "Needs a sprite filter";
        break;
    }
    case OVERLAY_ITEM_FULLSCREEN:
        r.values = 2;
        r.value = core_services.present_is_fullscreen && core_services.present_is_fullscreen() ? 1 : 0;
        r.value_text = OVERLAY_ONOFF_TEXT[r.value];
        break;
    case OVERLAY_ITEM_STRETCH:
        r.values = 2, r.value = v.stretch ? 1 : 0, r.value_text = OVERLAY_STRETCH_TEXT[r.value];
        break;
    case OVERLAY_ITEM_VSYNC:
        r.values = 2, r.value = v.vsync ? 1 : 0, r.value_text = OVERLAY_ONOFF_TEXT[r.value];
        break;
    case OVERLAY_ITEM_HIRES:
        r.available = overlay_texture_pack();
        r.values = r.available ? 2 : 0, r.value = v.hires_textures ? 1 : 0;
        r.value_text = r.available ? OVERLAY_ONOFF_TEXT[r.value] : "Not installed";
        break;
    case OVERLAY_ITEM_QUIT:
        r.value_text = s_overlay.quit_armed.load() ? "press again to quit" : "";
        break;
    default:
        break;
    }
    return r;
}

OverlayView overlay_view(void)
{
    const OverlayState& s = s_overlay;
    return OverlayView{s.open.load(),       s.mode.load(),        s.item.load(),
                       s.quit_armed.load(), s.quit_choice.load(), s.swallow.load()};
}

int overlay_is_open(void) { return s_overlay.open.load(std::memory_order_acquire); }

static void overlay_swallow_set(int on)
{
    s_overlay.swallow.store(on, std::memory_order_release);
    if (core_services.pad_input_swallow)
        core_services.pad_input_swallow(on);
}

static void overlay_mute(int on)
{
    if (core_services.audio_set_mute)
        core_services.audio_set_mute(on);
}

int overlay_open(int mode)
{
    if (!overlay_window_ensure())
        return 0;
    if (core_services.keys_clear_all)
        core_services.keys_clear_all();
    OverlayState& s = s_overlay;
    overlay_swallow_set(1);
    s.post_wait.store(0);
    s.pad_ready = 0;
    s.mode.store(mode == OVERLAY_MODE_MENU ? OVERLAY_MODE_MENU : OVERLAY_MODE_CONFIRM);
    s.item.store(0);
    s.quit_armed.store(0);
    s.quit_choice.store(0);
    overlay_mute(1);
    s.open.store(1, std::memory_order_release);
    overlay_window_draw();
    return 1;
}

void overlay_close(void)
{
    OverlayState& s = s_overlay;
    if (s.open.load()) {
        s.open.store(0, std::memory_order_release);
        overlay_mute(0);
        s.closed_tick.store(overlay_now());
        s.post_wait.store(1);
        if (s.mode.load() == OVERLAY_MODE_MENU)
            video_log_change("settings changed");
    }
    s.mode.store(OVERLAY_MODE_CONFIRM);
    s.quit_armed.store(0);
    overlay_window_hide();
}

void overlay_drop(void)
{
    OverlayState& s = s_overlay;
    if (s.open.exchange(0))
        overlay_mute(0);
    s.post_wait.store(0);
    s.mode.store(OVERLAY_MODE_CONFIRM);
    s.quit_armed.store(0);
    overlay_swallow_set(0);
}

static void overlay_end_process(void)
{
    if (s_overlay.quit)
        s_overlay.quit();
    else
        overlay_quit();
}

static void overlay_redraw(void)
{
    if (s_overlay.open.load())
        overlay_window_draw();
}

// Writes one value item's setting and hands the video values on.
static void overlay_store(int item, int value)
{
    SettingsVideo v;
    settings_video_get(&v);
    int stored = value;
    switch (item) {
    case OVERLAY_ITEM_RENDER_SCALE:
        v.resolution_scale = stored = value + 1;
        break;
    case OVERLAY_ITEM_UPSCALING:
        v.upscaling = value;
        break;
    case OVERLAY_ITEM_SPRITE_FILTER:
        v.sprite_filter = value;
        break;
    case OVERLAY_ITEM_SMOOTHING:
        v.sprite_smoothing = value;
        break;
    case OVERLAY_ITEM_SHARPEN:
        v.sprite_sharpen = value;
        break;
    case OVERLAY_ITEM_STRETCH:
        v.stretch = value;
        break;
    case OVERLAY_ITEM_VSYNC:
        v.vsync = value;
        break;
    case OVERLAY_ITEM_HIRES:
        v.hires_textures = value;
        break;
    default:
        return;
    }
    settings_video_set(&v);
    settings_write(SETTINGS_DISPLAY_KEYS[OVERLAY_ITEM_KEY[item]].key, stored);
    const CoreServices* c = &core_services;
    if (item == OVERLAY_ITEM_UPSCALING && c->present_set_upscaling)
        c->present_set_upscaling(value);
    if (item == OVERLAY_ITEM_STRETCH && c->present_set_stretch)
        c->present_set_stretch(value);
    if (item == OVERLAY_ITEM_VSYNC && c->present_set_vsync)
        c->present_set_vsync(value);
}

static void overlay_item_change(int item, int delta)
{
    OverlayState& s = s_overlay;
    const OverlayRow row = overlay_row(item);
    const int n = row.values;
    if (n) {
        const int value = (n + row.value + delta) % n;
        if (item == OVERLAY_ITEM_FULLSCREEN) {
            // The window reports the new state back through the
            // full-screen-changed callback, which writes and logs it.
            if (core_services.present_toggle_fullscreen)
                core_services.present_toggle_fullscreen();
        } else {
            overlay_store(item, value);
        }
        SettingsVideo v;
        settings_video_get(&v);
        if (core_services.gpu_set_video_options)
            core_services.gpu_set_video_options(v.resolution_scale, v.hires_textures, v.sprite_filter,
                                                v.sprite_smoothing, v.sprite_sharpen);
        s.quit_armed.store(0);
    } else if (delta == 0 && item == OVERLAY_ITEM_CLOSE) {
        overlay_close();
        return;
    } else if (delta == 0 && item == OVERLAY_ITEM_QUIT) {
        if (s.quit_armed.load())
            overlay_end_process();
        else
            s.quit_armed.store(1);
    }
    overlay_redraw();
}

// Up and down step past the items that have nothing to offer.
static int overlay_item_skipped(int item)
{
    return (item == OVERLAY_ITEM_HIRES || item == OVERLAY_ITEM_SMOOTHING || item == OVERLAY_ITEM_SHARPEN) &&
           !overlay_row(item).available;
}

static void overlay_move(int delta)
{
    OverlayState& s = s_overlay;
    int item = s.item.load();
    for (int i = 0; i < OVERLAY_ITEM_COUNT; i++) {
        item = (item + delta + OVERLAY_ITEM_COUNT) % OVERLAY_ITEM_COUNT;
        if (!overlay_item_skipped(item))
            break;
    }
    s.item.store(item);
    s.quit_armed.store(0);
    overlay_redraw();
}

static void overlay_activate(void)
{
    const int item = s_overlay.item.load();
    overlay_item_change(item, overlay_row(item).values ? 1 : 0);
}

static void overlay_choose(int yes)
{
    s_overlay.quit_choice.store(yes);
    overlay_redraw();
}

static void overlay_confirm(void)
{
    if (s_overlay.quit_choice.load())
        overlay_end_process();
    else
        overlay_close();
}

static void overlay_menu_key(uint32_t vk, int repeat)
{
    switch (vk) {
    case OVERLAY_VK_ESCAPE:
        if (!repeat)
            overlay_close();
        break;
    case OVERLAY_VK_UP:
        overlay_move(-1);
        break;
    case OVERLAY_VK_DOWN:
        overlay_move(+1);
        break;
    case OVERLAY_VK_RETURN:
    case OVERLAY_VK_SPACE:
        if (!repeat)
            overlay_activate();
        break;
    case OVERLAY_VK_LEFT:
        overlay_item_change(s_overlay.item.load(), -1);
        break;
    case OVERLAY_VK_RIGHT:
        overlay_item_change(s_overlay.item.load(), +1);
        break;
    default:
        break;
    }
}

static void overlay_confirm_key(uint32_t vk, int repeat)
{
    switch (vk) {
    case OVERLAY_VK_ESCAPE:
        if (!repeat)
            overlay_close();
        break;
    case OVERLAY_VK_TAB:
        overlay_choose(!s_overlay.quit_choice.load());
        break;
    case OVERLAY_VK_LEFT:
    case 'A':
        overlay_choose(0);
        break;
    case OVERLAY_VK_RIGHT:
    case 'D':
        overlay_choose(1);
        break;
    case OVERLAY_VK_RETURN:
    case OVERLAY_VK_SPACE:
        if (!repeat)
            overlay_confirm();
        break;
    case 'N':
        overlay_close();
        break;
    case 'Y':
        overlay_end_process();
        break;
    default:
        break;
    }
}

int overlay_on_key(uint32_t vk, uint32_t key_flags, int down)
{
    OverlayState& s = s_overlay;
    const int repeat = (key_flags & OVERLAY_FLAG_REPEAT) != 0;
    if (vk == OVERLAY_VK_F1) {
        if (down && !repeat) {
            if (!s.open.load())
                overlay_open(OVERLAY_MODE_MENU);
            else if (s.mode.load() == OVERLAY_MODE_MENU)
                overlay_close();
        }
        return 1;
    }
    // The window's full-screen toggles work with the overlay open.
    if (vk == OVERLAY_VK_F11 || (vk == OVERLAY_VK_RETURN && (key_flags & OVERLAY_FLAG_ALT)))
        return 0;
    if (!s.open.load()) {
        if (vk == OVERLAY_VK_ESCAPE && down && !repeat) {
            overlay_open(OVERLAY_MODE_CONFIRM);
            return 1;
        }
        return 0;
    }
    if (down) {
        if (s.mode.load() == OVERLAY_MODE_MENU)
            overlay_menu_key(vk, repeat);
        else
            overlay_confirm_key(vk, repeat);
    }
    return 1;
}

void overlay_set_chained_fullscreen(void (*callback)(int)) { s_overlay.chained_fullscreen = callback; }

void overlay_on_fullscreen_changed(int fullscreen)
{
    if (s_overlay.chained_fullscreen)
        s_overlay.chained_fullscreen(fullscreen);
    video_log_change(fullscreen ? "fullscreen on" : "fullscreen off");
}

// ---- Pad ----------------------------------------------------------------------

// 1 with pad 0's buttons (the stick folded in as a d-pad when asked).
static int overlay_pad_read(uint16_t* buttons, int stick_as_dpad, CoreHostPad* raw)
{
    CoreHostPad p = {};
    if (!core_services.host_pad_read || !core_services.host_pad_read(&p))
        return 0;
    uint16_t b = p.buttons;
    if (stick_as_dpad) {
        if (p.thumb_lx < -OVERLAY_STICK_DPAD)
            b |= OVERLAY_PAD_LEFT;
        if (p.thumb_lx > OVERLAY_STICK_DPAD)
            b |= OVERLAY_PAD_RIGHT;
        if (p.thumb_ly > OVERLAY_STICK_DPAD)
            b |= OVERLAY_PAD_UP;
        if (p.thumb_ly < -OVERLAY_STICK_DPAD)
            b |= OVERLAY_PAD_DOWN;
    }
    *buttons = b;
    if (raw)
        *raw = p;
    return 1;
}

static void overlay_pad_directions(uint16_t dirs)
{
    const int menu = s_overlay.mode.load() == OVERLAY_MODE_MENU;
    if (menu && (dirs & OVERLAY_PAD_UP))
        overlay_move(-1);
    if (menu && (dirs & OVERLAY_PAD_DOWN))
        overlay_move(+1);
    if (dirs & OVERLAY_PAD_LEFT) {
        if (menu)
            overlay_item_change(s_overlay.item.load(), -1);
        else
            overlay_choose(0);
    }
    if (dirs & OVERLAY_PAD_RIGHT) {
        if (menu)
            overlay_item_change(s_overlay.item.load(), +1);
        else
            overlay_choose(1);
    }
}

static void overlay_pad_input(void)
{
    OverlayState& s = s_overlay;
    uint16_t b = 0;
    if (!overlay_pad_read(&b, 1, nullptr)) {
        s.pad_ready = 1;
        s.pad_last = 0;
        s.repeat_armed = 0;
        return;
    }
    if (!s.pad_ready) {
        // Buttons held while it opened (START of the gesture, a key user's
        // resting thumb) do not act.
        s.pad_ready = 1;
        s.pad_last = b;
        s.repeat_armed = 0;
        return;
    }
    const uint16_t pressed = b & ~s.pad_last;
    s.pad_last = b;
    if (pressed & OVERLAY_PAD_A) {
        if (s.mode.load() == OVERLAY_MODE_MENU)
            overlay_activate();
        else
            overlay_confirm();
    }
    if (pressed & (OVERLAY_PAD_B | OVERLAY_PAD_START))
        overlay_close();
    if (!s.open.load())
        return;
    const uint32_t now = overlay_now();
    const uint16_t fresh = pressed & OVERLAY_PAD_DIRECTIONS, held = b & OVERLAY_PAD_DIRECTIONS;
    if (fresh) {
        overlay_pad_directions(fresh);
        s.repeat_tick = now + OVERLAY_REPEAT_FIRST_MS;
        s.repeat_armed = 1;
    } else if (!held) {
        s.repeat_armed = 0;
    } else if (s.repeat_armed && (int32_t)(now - s.repeat_tick) >= 0) {
        overlay_pad_directions(held);
        s.repeat_tick = now + OVERLAY_REPEAT_NEXT_MS;
    }
}

void overlay_poll(void)
{
    OverlayState& s = s_overlay;
    if (s.open.load()) {
        overlay_pad_input();
        if (s.open.load())
            overlay_window_follow();
        return;
    }
    uint16_t b = 0;
    CoreHostPad raw = {};
    const int connected = overlay_pad_read(&b, 0, &raw);
    if (s.post_wait.load()) {
        // The title gets the pad back only once the button that closed the
        // overlay is let go, so it does not act on it too.
        const int busy = connected && (b || raw.thumb_lx < -OVERLAY_STICK_REST || raw.thumb_lx > OVERLAY_STICK_REST ||
                                       raw.thumb_ly < -OVERLAY_STICK_REST || raw.thumb_ly > OVERLAY_STICK_REST);
        if (busy && overlay_now() - s.closed_tick.load() < OVERLAY_RELEASE_WAIT_MS)
            return;
        overlay_swallow_set(0);
        s.post_wait.store(0);
        s.start_back_latch = 1;
        return;
    }
    const int gesture = connected && (b & OVERLAY_PAD_START) && (b & OVERLAY_PAD_BACK);
    if (!gesture) {
        s.start_back_latch = 0;
    } else if (!s.start_back_latch) {
        s.start_back_latch = 1;
        overlay_open(OVERLAY_MODE_MENU);
    }
}

// ---- Tests ----------------------------------------------------------------------

void overlay_set_clock_for_test(uint32_t (*clock)(void)) { s_overlay.clock = clock; }
void overlay_set_quit_for_test(void (*quit)(void)) { s_overlay.quit = quit; }

void overlay_reset_for_test(void)
{
    overlay_window_forget();
    s_overlay = OverlayState{};
}
