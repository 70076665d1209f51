#include <cstring>

#include "runtime/core/switches.h"
#include "runtime/devices/pad.h"

namespace {

enum KeyKind : uint8_t {
    KEY_DIGITAL = 0,
    KEY_ANALOG = 1,
    KEY_STICK = 2
};

struct KeyBinding {
    const char* key_label;
    uint8_t primary;
    uint8_t alternate;
    KeyKind kind;
    uint16_t target; // button mask, analog index or axis
    int8_t direction;
    const char* action_label;
};

const KeyBinding KEY_BINDINGS[24] = {
    {"Up arrow", 0x26, 0, KEY_DIGITAL, 0x01, 0, "D-pad up"},
    {"Down arrow", 0x28, 0, KEY_DIGITAL, 0x02, 0, "D-pad down"},
    {"Left arrow", 0x25, 0, KEY_DIGITAL, 0x04, 0, "D-pad left"},
    {"Right arrow", 0x27, 0, KEY_DIGITAL, 0x08, 0, "D-pad right"},
    {"Enter", 0x0D, 0, KEY_DIGITAL, 0x10, 0, "START"},
    {"Backspace", 0x08, 0, KEY_DIGITAL, 0x20, 0, "BACK"},
    {"Shift", 0x10, 0, KEY_DIGITAL, 0x40, 0, "Left stick click"},
    {"Ctrl", 0x11, 0, KEY_DIGITAL, 0x80, 0, "Right stick click"},
    {"Z", 0x5A, 0, KEY_ANALOG, 0, 0, "A"},
    {"X", 0x58, 0, KEY_ANALOG, 1, 0, "B"},
    {"C", 0x43, 0, KEY_ANALOG, 2, 0, "X"},
    {"V", 0x56, 0, KEY_ANALOG, 3, 0, "Y"},
    {"Q", 0x51, 0, KEY_ANALOG, 5, 0, "White"},
    {"E", 0x45, 0, KEY_ANALOG, 4, 0, "Black"},
    {"1", 0x31, 0, KEY_ANALOG, 6, 0, "Left trigger"},
    {"3", 0x33, 0, KEY_ANALOG, 7, 0, "Right trigger"},
    {"W or keypad 8", 0x57, 0x68, KEY_STICK, 1, +1, "Left stick up"},
    {"S or keypad 2", 0x53, 0x62, KEY_STICK, 1, -1, "Left stick down"},
    {"A or keypad 4", 0x41, 0x64, KEY_STICK, 0, -1, "Left stick left"},
    {"D or keypad 6", 0x44, 0x66, KEY_STICK, 0, +1, "Left stick right"},
    {"I", 0x49, 0, KEY_STICK, 3, +1, "Right stick up"},
    {"K", 0x4B, 0, KEY_STICK, 3, -1, "Right stick down"},
    {"J", 0x4A, 0, KEY_STICK, 2, -1, "Right stick left"},
    {"L", 0x4C, 0, KEY_STICK, 2, +1, "Right stick right"},
};

// One byte per virtual key, written by the window's thread, read whole by the
// controller thread.
volatile uint8_t s_keys[256];
pad_key_lookup_fn s_lookup;
uint32_t s_packet;

} // namespace

void key_state_set(uint32_t vk, int down)
{
    if (vk < 256)
        s_keys[vk] = down ? 1 : 0;
}

int key_state_get(uint32_t vk) { return vk < 256 && s_keys[vk] ? 1 : 0; }

void keys_clear_all(void)
{
    for (auto& k : s_keys)
        k = 0;
}

uint32_t key_mouse_button_vk(uint32_t message, uint64_t wparam, int* down)
{
    enum : uint32_t {
        MSG_LBUTTONDOWN = 0x201,
        MSG_LBUTTONUP = 0x202,
        MSG_RBUTTONDOWN = 0x204,
        MSG_RBUTTONUP = 0x205,
        MSG_MBUTTONDOWN = 0x207,
        MSG_MBUTTONUP = 0x208,
        MSG_XBUTTONDOWN = 0x20B,
        MSG_XBUTTONUP = 0x20C,
    };
    uint32_t vk = 0;
    int is_down = 0;
    switch (message) {
    case MSG_LBUTTONDOWN:
        is_down = 1;
        [[fallthrough]];
    case MSG_LBUTTONUP:
        vk = 1;
        break;
    case MSG_RBUTTONDOWN:
        is_down = 1;
        [[fallthrough]];
    case MSG_RBUTTONUP:
        vk = 2;
        break;
    case MSG_MBUTTONDOWN:
        is_down = 1;
        [[fallthrough]];
    case MSG_MBUTTONUP:
        vk = 4;
        break;
    case MSG_XBUTTONDOWN:
        is_down = 1;
        [[fallthrough]];
    case MSG_XBUTTONUP: {
        const uint32_t which = uint32_t(wparam >> 16) & 0xFFFF;
        vk = which == 1 ? 5 : which == 2 ? 6 : 0;
        break;
    }
    default:
        return 0;
    }
    if (down)
        *down = is_down;
    return vk;
}

uint32_t key_sided_vk(uint32_t vk, uint64_t lparam)
{
    const uint32_t scan = uint32_t(lparam >> 16) & 0xFF;
    const bool extended = (lparam >> 24) & 1;
    switch (vk) {
    case 0x10:
        return scan == 0x36 ? 0xA1 : 0xA0;
    case 0x11:
        return extended ? 0xA3 : 0xA2;
    case 0x12:
        return extended ? 0xA5 : 0xA4;
    default:
        return 0;
    }
}

void keys_set_lookup(pad_key_lookup_fn fn) { s_lookup = fn; }

int pad_keys_state(ConsolePadState* state)
{
    if (!switch_flag(SW_KEYBOARD))
        return 0;
    uint8_t keys[256];
    for (int i = 0; i < 256; ++i)
        keys[i] = s_keys[i];
    std::memset(state, 0, sizeof *state);
    int axis_plus[4] = {}, axis_minus[4] = {};
    const pad_key_lookup_fn lookup = s_lookup;
    for (uint32_t i = 0; i < 24; ++i) {
        const KeyBinding& b = KEY_BINDINGS[i];
        uint32_t codes[2] = {b.primary, b.alternate};
        if (lookup) {
            codes[0] = lookup(i, 0, b.primary);
            codes[1] = lookup(i, 1, b.alternate);
        }
        bool down = false;
        for (uint32_t c : codes)
            if (c >= 1 && c <= 255 && keys[c])
                down = true;
        if (!down)
            continue;
        switch (b.kind) {
        case KEY_DIGITAL:
            state->buttons |= b.target;
            break;
        case KEY_ANALOG:
            state->analog[b.target] = 255;
            break;
        case KEY_STICK:
            (b.direction > 0 ? axis_plus : axis_minus)[b.target] = 1;
            break;
        }
    }
    for (int a = 0; a < 4; ++a)
        state->stick[a] = int16_t((axis_plus[a] - axis_minus[a]) * 32767);
    state->packet = ++s_packet;
    return 1;
}

// The names the framebuffer window and the overlay use.
void keys_set_state(uint32_t vk, int down) { key_state_set(vk, down); }
uint32_t keys_mouse_button_vk(uint32_t message, uint64_t wparam, int* down)
{
    return key_mouse_button_vk(message, wparam, down);
}
uint32_t keys_side_vk(uint32_t vk, uint64_t lparam) { return key_sided_vk(vk, lparam); }
