#include "runtime/devices/pad_mkb.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/core/mlog.h"
#include "runtime/core/switches.h"

MLOG_MODULE("  [MKB] ");

namespace {

MkbOptions s_opt = {1.0, 0.18, 1.0, 8, 0, 0};
int s_enabled = -1;
std::atomic<int> s_registered;
std::atomic<int> s_captured{1};
std::atomic<int32_t> s_mouse_x, s_mouse_y, s_wheel;
std::atomic<uint32_t> s_buttons;
volatile uint8_t s_keys[256];
uint32_t s_packet;
int s_test_foreground; // tests run without a foreground window

enum : uint32_t {
    MB_LEFT = 1,
    MB_RIGHT = 2,
    MB_MIDDLE = 4,
    MB_X1 = 8,
    MB_X2 = 16
};

bool parse_real(const char* v, double* out)
{
    char* end = nullptr;
    const double d = strtod(v, &end);
    if (end == v)
        return false;
    *out = d;
    return true;
}

bool parse_int(const char* v, long* out)
{
    char* end = nullptr;
    const long n = strtol(v, &end, 10);
    if (end == v)
        return false;
    *out = n;
    return true;
}

bool held(uint32_t vk) { return s_keys[vk & 0xFF] != 0; }

} // namespace

MkbOptions* mkb_options(void) { return &s_opt; }

int mkb_set_option(const char* key, const char* value)
{
    double d;
    long n;
    if (!strcmp(key, "sens")) {
        if (parse_real(value, &d) && d > 0 && d < 100)
            s_opt.sens = d;
    } else if (!strcmp(key, "dz")) {
        if (parse_real(value, &d) && d >= 0 && d < 0.9)
            s_opt.dz = d;
    } else if (!strcmp(key, "acc")) {
        if (parse_real(value, &d) && d > 0 && d < 10)
            s_opt.acc = d;
    } else if (!strcmp(key, "full")) {
        if (parse_int(value, &n) && n >= 1 && n <= 999)
            s_opt.full = n;
    } else if (!strcmp(key, "invert_y")) {
        if (parse_int(value, &n))
            s_opt.invert_y = n != 0;
    } else if (!strcmp(key, "swap_sticks")) {
        if (parse_int(value, &n))
            s_opt.swap_sticks = n != 0;
    } else {
        return 0;
    }
    return 1;
}

void mkb_load_ini(void)
{
    static const char* const KEYS[6] = {"sens", "dz", "acc", "full", "invert_y", "swap_sticks"};
    static const SwitchText SWITCHES[6] = {SW_MKB_SENS, SW_MKB_DZ,       SW_MKB_ACC,
                                           SW_MKB_FULL, SW_MKB_INVERT_Y, SW_MKB_SWAP_STICKS};
    char value[64];
    for (int i = 0; i < 6; ++i)
        if (switch_text(SWITCHES[i], value, sizeof value) && value[0])
            mkb_set_option(KEYS[i], value);
    char path[260];
    if (!(switch_text(SW_MKB_INI, path, sizeof path) && path[0]) && !mkb_default_ini_path(path, sizeof path))
        return;
    FILE* f = fopen(path, "r");
    if (!f)
        return;
    char line[128];
    while (fgets(line, sizeof line, f)) {
        char* eq = strchr(line, '=');
        if (!eq)
            continue;
        *eq = 0;
        char* k = line;
        while (*k == ' ' || *k == '\t')
            ++k;
        char* k_end = eq;
        while (k_end > k && (k_end[-1] == ' ' || k_end[-1] == '\t'))
            --k_end;
        *k_end = 0;
        char* v = eq + 1;
        while (*v == ' ' || *v == '\t')
            ++v;
        char* v_end = v;
        while (*v_end && *v_end != ' ' && *v_end != '\t' && *v_end != '\r' && *v_end != '\n')
            ++v_end;
        *v_end = 0;
        if (!*k || !*v)
            continue;
        mkb_set_option(k, v);
    }
    fclose(f);
}

int mkb_enabled(void)
{
    if (s_enabled < 0) {
        s_enabled = switch_flag(SW_MKB);
        if (s_enabled) {
            mkb_load_ini();
            mkb_input_thread_start();
        }
    }
    return s_enabled;
}

void mkb_set_for_test(int on)
{
    s_enabled = on ? 1 : -1;
    s_test_foreground = on;
    s_registered = on ? 1 : 0;
    s_captured = 1;
    s_mouse_x = s_mouse_y = s_wheel = 0;
    s_buttons = 0;
    for (auto& k : s_keys)
        k = 0;
    s_opt = MkbOptions{1.0, 0.18, 1.0, 8, 0, 0};
}

void mkb_input_registered(int on) { s_registered = on; }

void mkb_mouse_motion(int32_t dx, int32_t dy)
{
    s_mouse_x += dx;
    s_mouse_y += dy;
}
void mkb_mouse_wheel(int32_t notches) { s_wheel += notches; }
void mkb_mouse_buttons(uint32_t set_bits, uint32_t clear_bits)
{
    if (set_bits)
        s_buttons.fetch_or(set_bits);
    if (clear_bits)
        s_buttons.fetch_and(~clear_bits);
}

void mkb_key(uint32_t vk, int down, int is_keydown_message)
{
    if (vk == 0x78 && is_keydown_message && !s_keys[0x78]) {
        const int now = !s_captured.load();
        s_captured = now;
        LOG_INFO("%s", now ? "captured" : "released (F9)");
    }
    if (vk >= 1 && vk <= 255)
        s_keys[vk] = down ? 1 : 0;
}

void mkb_stick_curve(double x, double y, int16_t* out_x, int16_t* out_y)
{
    const double m = std::sqrt(x * x + y * y);
    if (m <= 0) {
        *out_x = *out_y = 0;
        return;
    }
    double f = std::pow(m < 1 ? m : 1.0, s_opt.acc);
    f = (f * (1 - s_opt.dz) + s_opt.dz) * s_opt.sens;
    if (f > 1)
        f = 1;
    auto axis = [&](double a) {
        double v = std::trunc(f * (a / m) * 32767.0);
        if (v > 32767)
            v = 32767;
        if (v < -32768)
            v = -32768;
        return int16_t(v);
    };
    *out_x = axis(x);
    *out_y = axis(y);
}

int mkb_pad_merge(uint32_t pad, ConsolePadState* state)
{
    if (pad != 0 || !state)
        return 0;
    if (!mkb_enabled() || !s_registered)
        return 0;
    if (!s_captured) {
        mkb_cursor_release();
        return 0;
    }
    if (!s_test_foreground && !mkb_foreground_is_ours()) {
        mkb_cursor_release();
        s_mouse_x = 0;
        s_mouse_y = 0;
        return 0;
    }
    mkb_cursor_confine();
    const int32_t mx = s_mouse_x.exchange(0), my = s_mouse_y.exchange(0), wheel = s_wheel.exchange(0);
    const uint32_t mb = s_buttons.load();

    double kx = double(held('D')) - double(held('A'));
    double ky = double(held('W')) - double(held('S'));
    if (kx != 0 && ky != 0) {
        kx = kx * 70 / 100;
        ky = ky * 70 / 100;
    }
    int16_t key_stick[2] = {0, 0}, mouse_stick[2] = {0, 0};
    if (kx != 0 || ky != 0)
        mkb_stick_curve(kx, ky, &key_stick[0], &key_stick[1]);
    if (mx != 0 || my != 0) {
        const double full = double(s_opt.full);
        mkb_stick_curve(mx / full, (s_opt.invert_y ? my : -my) / full, &mouse_stick[0], &mouse_stick[1]);
    }
    bool contributed = false;
    auto digital = [&](bool on, uint16_t bit) {
        if (!on)
            return;
        state->buttons |= bit;
        contributed = true;
    };
    auto analog = [&](bool on, int index) {
        if (!on)
            return;
        state->analog[index] = 255;
        contributed = true;
    };
    digital(held(0x0D) || held(0x1B), PAD_BTN_START);
    digital(held(0x09), PAD_BTN_BACK);
    digital(held(0xA0), 0x40);
    digital(held(0xA2), 0x80);
    digital(held(0x26), PAD_BTN_UP);
    digital(held(0x28), PAD_BTN_DOWN);
    digital(held(0x25), PAD_BTN_LEFT);
    digital(held(0x27), PAD_BTN_RIGHT);
    analog(held(0x20), 0);
    analog(held('E'), 1);
    analog(held('R'), 2);
    analog(wheel != 0 || (mb & MB_MIDDLE), 3);
    analog(held('F') || (mb & MB_X2), 4);
    analog(held('Q') || (mb & MB_X1), 5);
    analog(mb & MB_RIGHT, 6);
    analog(mb & MB_LEFT, 7);
    const int16_t* left = s_opt.swap_sticks ? mouse_stick : key_stick;
    const int16_t* right = s_opt.swap_sticks ? key_stick : mouse_stick;
    if (left[0] || left[1]) {
        state->stick[0] = left[0];
        state->stick[1] = left[1];
        contributed = true;
    }
    if (right[0] || right[1]) {
        state->stick[2] = right[0];
        state->stick[3] = right[1];
        contributed = true;
    }
    if (!contributed)
        return 0;
    state->packet = ++s_packet;
    return 1;
}
