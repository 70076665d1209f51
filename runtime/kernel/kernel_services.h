// What the kernel replacement calls in the layers above it: the device
// models behind trapped pages, the push-buffer thread, the presenter, the
// host video player and audio capture. Start-up (runtime/boot) installs the
// program's table once; a test installs a table of its own. A null member
// does nothing or reports "not handled", as each comment says.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/core/guest_mem.h"

struct _CONTEXT;

struct KernelServices {
    // ---- Memory window: trapped device pages. Null: not handled.
    // APU: emulates one access to its 512 KB; non-zero when done.
    int (*apu_access)(struct _CONTEXT* ctx, void* host_addr, uint32_t guest_offset, int is_write);
    // USB: whether a guest offset lies in a trapped controller page, and the
    // access emulation itself (non-zero when done).
    int (*ohci_page_trapped)(uint32_t guest_offset);
    int (*ohci_access)(struct _CONTEXT* ctx, uint32_t guest_offset);

    // ---- Memory window: threads and trackers. Null: nothing started.
    // Push-buffer thread: started once every window is in place (1 when it
    // runs), stopped first at shutdown (stop flag, wait up to timeout_ms).
    int (*pfifo_start)(void);
    void (*pfifo_stop)(uint32_t timeout_ms);
    // Framebuffer window caption: the certificate's title name (UTF-16, at
    // most 40 characters, not necessarily terminated).
    void (*title_name)(const uint16_t* name, size_t chars);

    // ---- Presenter and host video. Null: no window, no player.
    void (*present_set_display_surface)(guest_addr framebuffer, uint32_t pitch);
    void (*present_window_start)(void);
    void (*nv2a_peek_dump)(const char* label);
    int (*fmv_active)(void);
    int (*fmv_start)(const char* host_path);

    // ---- Exit. Null process_exit ends the host process; null sleep_ms
    // sleeps; null audio_wav_close: no capture to close.
    void (*process_exit)(uint32_t code);
    void (*sleep_ms)(uint32_t ms);
    void (*audio_wav_close)(uint32_t timeout_ms);
};

// The installed table (all null until start-up fills it). Installing is one
// assignment: `kernel_services = KernelServices{...};`.
extern KernelServices kernel_services;
