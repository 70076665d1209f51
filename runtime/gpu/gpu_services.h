// What the GPU emulation calls in the layers above it: the presenter and the
// back end's draw count. Start-up (runtime/boot) installs the program's
// table once; a test installs a table of its own. A null member does nothing
// (or answers 0): no window, nothing presented.
#pragma once

#include <cstdint>

#include "runtime/core/guest_mem.h"

struct GpuServices {
    void (*present_set_display_surface)(guest_addr address, uint32_t pitch, uint32_t scale);
    void (*present_window_start)(void);
    void (*present_frame_published)(uint32_t draws);
    void (*present_slot_fill)(guest_addr address, uint32_t pitch);
    void (*present_displayed_surface)(guest_addr address);
    uint32_t (*draw_count)(void);
};

// The installed table (all null until start-up fills it). Installing is one
// assignment: `gpu_services = GpuServices{...};`.
extern GpuServices gpu_services;
