#pragma once
// Console game pads: the console pad state built from host pads and the
// keyboard, the 20-byte input report, rumble and the mapping self-test.
#include <cstdint>

// The console's pad state layout.
struct ConsolePadState {
    uint32_t packet;
    uint16_t buttons;  // bit 0 up, 1 down, 2 left, 3 right, 4 START, 5 BACK, 6/7 stick clicks
    uint8_t analog[8]; // A, B, X, Y, Black, White, left trigger, right trigger
    int16_t stick[4];  // left X, left Y, right X, right Y (Y positive is up)
};

enum : uint32_t {
    PAD_REPORT_SIZE = 20,
    PAD_ERROR_NOT_CONNECTED = 1167, // ERROR_DEVICE_NOT_CONNECTED
};

enum : uint16_t {
    PAD_BTN_UP = 0x01,
    PAD_BTN_DOWN = 0x02,
    PAD_BTN_LEFT = 0x04,
    PAD_BTN_RIGHT = 0x08,
    PAD_BTN_START = 0x10,
    PAD_BTN_BACK = 0x20,
};

// Host pad state as XInput reports it (same layout as XINPUT_STATE).
struct PadHostState {
    uint32_t packet;
    uint16_t buttons;
    uint8_t left_trigger;
    uint8_t right_trigger;
    int16_t thumb_lx, thumb_ly, thumb_rx, thumb_ry;
};

// ---- Mapping configuration ----
struct PadMapConfig {
    int deadzone_left;
    int deadzone_right;
    int trigger_threshold;
    int stick_dpad;
    int8_t map[8]; // host a b x y lb rb lt rt -> console analog index, -1 none
    int debug;
    int fake_count;
};
void pad_map_config_load(void);
PadMapConfig* pad_map_config(void);
// Forgets the loaded configuration and the host pads' flags (tests).
void pad_reset_for_test(void);

void pad_state_from_xinput(const PadHostState* source, ConsolePadState* target);

// ---- Host pads ----
uint32_t pad_host_poll(uint32_t k, PadHostState* state);
int pad_host_connected(uint32_t k);
uint32_t pad_state_get(uint32_t k, ConsolePadState* state);
uint32_t pad_rumble_set(uint32_t k, uint16_t left, uint16_t right);
// The self-test's override of a host pad's polled state.
void pad_host_override(uint32_t k, const PadHostState* state); // null clears it

// ---- Input report ----
uint32_t pad_report_fill(uint32_t pad, uint8_t* buffer, uint32_t capacity);
uint32_t pad_report_build(uint32_t pad, uint8_t* buffer, uint32_t capacity);
// Flags the settings overlay and start-up set: overlay open (every report at
// rest) and the START filter of pad 0.
void pad_overlay_set_open(int open);
void pad_start_filter_enable(int on);
int pad_start_filter_enabled(void);
int pad_start_filter_state(void);

// ---- Scripted steps ----
// Adds the active steps of the pad to a 20-byte report.
void pad_script_apply(uint32_t pad, uint8_t* report);
void pad_script_parse(const char* text);
// Reads new lines of the live input file; now is script time in ms.
void pad_live_poll(uint32_t now);

// ---- Keyboard bindings ----
typedef uint32_t (*pad_key_lookup_fn)(uint32_t action, uint32_t which, uint32_t fallback);
void key_state_set(uint32_t vk, int down);
int key_state_get(uint32_t vk);
void keys_clear_all(void);
uint32_t key_mouse_button_vk(uint32_t message, uint64_t wparam, int* down);
uint32_t key_sided_vk(uint32_t vk, uint64_t lparam);
void keys_set_lookup(pad_key_lookup_fn fn);
// The same three under the names the window procedure calls.
void keys_set_state(uint32_t vk, int down);
uint32_t keys_mouse_button_vk(uint32_t message, uint64_t wparam, int* down);
uint32_t keys_side_vk(uint32_t vk, uint64_t lparam);
int pad_keys_state(ConsolePadState* state);

// ---- Self-test ----
int pad_selftest(void);
int pad_selftest_check(const char* name, int pad, const uint8_t expected[20], const uint8_t report[20]);

// Platform services of the pad model (pad_platform_win32.cpp).
uint32_t pad_tick_ms(void);
// Replaces the millisecond clock (null: the system tick count).
void pad_set_clock_for_test(uint32_t (*clock)(void));
