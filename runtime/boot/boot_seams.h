// Services that start-up calls in other subsystems. Each is a pointer in one
// table, so that start-up runs with any of them absent: the program's table
// (boot_seams.cpp) holds the real functions or no-op stand-ins, and tests
// pass a table of their own.
#pragma once

#include <cstdint>

struct BootSeams {
    void (*gpu_backend_init)(void);
    // Returns the audio processor's state, null when it failed to start.
    void* (*apu_init)(uint8_t* guest_ram);
    void (*ohci_init)(void);
    void (*pad_selftest)(void);
    void (*diag_scan_start)(void);
    void (*path_init)(const char* game_folder, const char* partitions);
    void (*exit_watchdog_start)(void);
    void (*nv2a_fence_mirror_register)(uint32_t device_var, uint32_t put_offset, uint32_t get_offset);
    void (*kernel_exit_hook_add)(void (*hook)(const char* reason));
    void (*vblank_set_rate)(uint32_t hz);
    // The framebuffer window's full-screen-changed callback.
    void (*fbwin_set_fullscreen_callback)(void (*callback)(int fullscreen));
    // Error box (caption "Vazoro"); a test replaces it, since a box blocks.
    void (*message_box)(const char* text);
    // Device threads at exit: each asks its thread to end and waits a bounded
    // time; 1 when it ended (or never ran). Null: nothing to stop.
    int (*ohci_stop)(uint32_t timeout_ms);
    int (*apu_stop)(void* apu_state);
};

// The program's table.
const BootSeams* boot_seams(void);
