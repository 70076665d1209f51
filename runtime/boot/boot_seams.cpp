#include "runtime/boot/boot_seams.h"

#include <windows.h>

#include "runtime/core/crash.h"
#include "runtime/devices/apu.h"
#include "runtime/devices/ohci.h"
#include "runtime/devices/ohci_thread.h"
#include "runtime/devices/pad.h"
#include "runtime/gpu/gpu_d3d11.h"
#include "runtime/gpu/nv2a_fence.h"
#include "runtime/gpu/present.h"
#include "runtime/kernel/hal/kernel_hal.h"
#include "runtime/kernel/io/kernel_paths.h"
#include "runtime/kernel/memory/memory_window.h"
#include "runtime/kernel/sched/kernel_vblank.h"
#include "runtime/kernel/diag/kernel_watch.h"

// The scanner reads guest RAM as far as the memory layout mapped it.
static void boot_seam_diag_scan_start(void) { diag_scan_start((uint32_t)guest_ram_size()); }

static void* boot_apu_init(uint8_t* guest_ram) { return apu_init(guest_ram); }
// The self-test reports its own result lines; start-up goes on either way.
static void boot_pad_selftest(void) { pad_selftest(); }
// The one fence row the title needs; a refusal (table full) cannot happen here.
static void boot_nv2a_fence_mirror_register(uint32_t device_var, uint32_t value_offset, uint32_t pointer_offset)
{
    nv2a_fence_mirror_register(device_var, value_offset, pointer_offset);
}
// The rate is clamped and reported by the vertical blank itself.
static void boot_vblank_set_rate(uint32_t hz) { vblank_set_rate(hz); }

static int boot_apu_stop(void* state)
{
    apu_thread_stop((MCPXAPUState*)state);
    return 1; // the audio thread is waited for without limit
}

static void boot_message_box(const char* text) { MessageBoxA(nullptr, text, "Vazoro", MB_OK | MB_ICONERROR); }

const BootSeams* boot_seams(void)
{
    static const BootSeams seams = {
        gpu_backend_init,
        boot_apu_init,
        ohci_init,
        boot_pad_selftest,
        boot_seam_diag_scan_start,
        path_init,
        exit_watchdog_start,
        boot_nv2a_fence_mirror_register,
        kernel_exit_hook_add,
        boot_vblank_set_rate,
        present_set_fullscreen_callback,
        boot_message_box,
        ohci_thread_stop,
        boot_apu_stop,
    };
    return &seams;
}
