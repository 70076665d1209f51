// What runtime/core calls in the layers above it: the kernel's thunk lookup,
// the push-buffer thread, the device models and presenter the reports read,
// and the receivers of the settings. Start-up (runtime/boot) installs the
// program's table once; a test installs a table of its own. A null member
// leaves its part out, as each comment says.
#pragma once

#include <cstdint>

#include "runtime/core/guest_mem.h"

struct _EXCEPTION_POINTERS;

// The same types as dispatch.h and settings.h declare.
typedef void (*guest_host_fn)(void);
typedef uint32_t (*settings_key_lookup_fn)(uint32_t action, uint32_t which, uint32_t fallback);

// The first host pad as the settings overlay reads it (XInput's layout).
struct CoreHostPad {
    uint16_t buttons;
    int16_t thumb_lx, thumb_ly;
};

struct CoreServices {
    // ---- Dispatch: host function of a kernel thunk address; null: no kernel.
    guest_host_fn (*kernel_lookup)(guest_addr address);

    // ---- Title hooks: the push-buffer thread. Null: no thread yet.
    void (*pfifo_kick)(void); // wake the thread to poll for a new PUT
    void (*pfifo_wake)(void); // signal its wake event, when it exists

    // ---- Crash, freeze and video reports. Null: that part is left out.
    // 1 when a device model emulated the faulting access.
    int (*mmio_trap_route)(struct _EXCEPTION_POINTERS* ep);
    void (*usb_event_history)(void);
    uint32_t (*frame_count)(void);
    int (*overlay_open)(void);
    void (*swm_report)(void);
    void (*resume_token_report)(void);
    // Host address of an NV2A register, null when not mapped.
    volatile uint32_t* (*nv2a_reg_ptr)(uint32_t offset);
    int (*present_is_fullscreen)(void);
    // Client size of the framebuffer window and its monitor's refresh rate.
    void (*window_info)(long* width, long* height, int* refresh_hz);
    int (*texture_pack_present)(void);

    // ---- Settings receivers. Null: that subsystem is absent.
    void (*present_set_upscaling)(int on);
    void (*present_set_stretch)(int on);
    void (*present_set_vsync)(int on);
    void (*gpu_set_video_options)(int resolution_scale, int hires_textures, int sprite_filter, int smoothing,
                                  int sharpen);
    // Puts the overlay's callbacks in front of the framebuffer window's.
    void (*overlay_install)(void);
    // Hands the binding lookup to the keyboard model.
    void (*keyboard_set_lookup)(settings_key_lookup_fn fn);

    // ---- Settings overlay. Null: that part is left out.
    void* (*present_window_handle)(void); // the framebuffer window (an HWND)
    void (*present_toggle_fullscreen)(void);
    void (*keys_clear_all)(void);
    void (*audio_set_mute)(int mute);
    // Pad model: every report at rest while set.
    void (*pad_input_swallow)(int on);
    // 1 with the first host pad's state when it is connected.
    int (*host_pad_read)(CoreHostPad* pad);
};

// The installed table (all null until start-up fills it). Installing is one
// assignment: `core_services = CoreServices{...};`.
extern CoreServices core_services;
