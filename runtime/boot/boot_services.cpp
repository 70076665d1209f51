// The one place that connects the layers: every table of services a lower
// layer calls upward is filled here, once, before anything else starts.
#include <windows.h>

#include <cstdio>

#include "runtime/boot/boot.h"
#include "runtime/core/core_services.h"
#include "runtime/core/overlay.h"
#include "runtime/d3d8/d3d8_video.h"
#include "runtime/devices/apu.h"
#include "runtime/devices/audio.h"
#include "runtime/devices/ohci.h"
#include "runtime/devices/pad.h"
#include "runtime/gpu/gpu_d3d11.h"
#include "runtime/gpu/gpu_services.h"
#include "runtime/gpu/gpu_texpack.h"
#include "runtime/gpu/nv2a_regs.h"
#include "runtime/gpu/pfifo.h"
#include "runtime/gpu/present.h"
#include "runtime/gpu/present_d3d11.h"
#include "runtime/kernel/callpath/kernel_thunks.h"
#include "runtime/kernel/diag/kernel_watch.h"
#include "runtime/kernel/io/kernel_missing.h"
#include "runtime/kernel/kernel_services.h"
#include "runtime/kernel/memory/memory_window.h"
#include "runtime/kernel/sched/kernel_threads.h"
#include "runtime/kernel/sched/kernel_vblank.h"

static int boot_trap_route(EXCEPTION_POINTERS* ep) { return memlayout_mmio_trap_route(ep); }

static void boot_swm_report() { swmethod_report(stderr); }

// The exit watchdog reports the first two missing-file counters.
static void boot_missing_counts(uint32_t* high, uint32_t* low)
{
    int32_t game_missing = 0, absent_folder = 0, failed_opens = 0;
    missing_files_counts(&game_missing, &absent_folder, &failed_opens);
    *high = (uint32_t)game_missing;
    *low = (uint32_t)absent_folder;
}

// The settings overlay goes in front of the framebuffer window's callbacks;
// the full-screen callback start-up installed is chained behind its own, and
// the pad model learns that START+BACK belongs to the overlay.
static void boot_overlay_install(void)
{
    PresentHooks h = *present_hooks();
    overlay_set_chained_fullscreen(h.fullscreen_changed);
    h.fullscreen_changed = overlay_on_fullscreen_changed;
    h.key_callback = overlay_on_key;
    h.iteration_callback = overlay_poll;
    present_hooks_install(&h);
    pad_start_filter_enable(1);
}

// The overlay mutes the output and holds the audio thread with the title.
static void boot_overlay_mute(int mute)
{
    audio_set_mute(mute);
    apu_set_overlay_pause(mute);
}

static int boot_host_pad_read(CoreHostPad* pad)
{
    PadHostState s = {};
    if (pad_host_poll(0, &s) != 0)
        return 0;
    *pad = CoreHostPad{s.buttons, s.thumb_lx, s.thumb_ly};
    return 1;
}

void boot_services_install(void)
{
    // The back end takes the video settings at its first frame end; the
    // keyboard model takes the bindings. The video summary and the overlay
    // ask whether a texture pack is installed.
    core_services = CoreServices{
        .kernel_lookup = kernel_thunk_lookup,
        .pfifo_kick = nv2a_pfifo_kick,
        .pfifo_wake = nv2a_pfifo_wake,
        .mmio_trap_route = boot_trap_route,
        .usb_event_history = ohci_event_history_dump,
        .frame_count = present_frames_flipped, // every flip, on both draw paths
        .overlay_open = overlay_is_open,
        .swm_report = boot_swm_report,
        .resume_token_report = resume_token_dump,
        .nv2a_reg_ptr = nv2a_reg_ptr,
        .present_is_fullscreen = present_is_fullscreen,
        .window_info = present_window_info,
        .texture_pack_present = gpu_texture_pack_present,
        .present_set_upscaling = present_set_upscaling,
        .present_set_stretch = present_set_stretch,
        .present_set_vsync = present_set_vsync,
        .gpu_set_video_options = gpu_set_video_options,
        .overlay_install = boot_overlay_install,
        .keyboard_set_lookup = keys_set_lookup,
        .present_window_handle = present_window_handle,
        .present_toggle_fullscreen = present_toggle_fullscreen,
        .keys_clear_all = keys_clear_all,
        .audio_set_mute = boot_overlay_mute,
        .pad_input_swallow = pad_overlay_set_open,
        .host_pad_read = boot_host_pad_read,
    };
    // The presenter's entries follow in boot_present_install. The host video
    // player starts from the file-open seam only while RECOMP_FMV_HOST is set.
    kernel_services = KernelServices{
        .apu_access = apu_mmio_trap,
        .ohci_page_trapped = ohci_page_trapped,
        .ohci_access = ohci_mmio_route,
        .pfifo_start = nv2a_pfifo_start,
        .pfifo_stop = nv2a_pfifo_stop,
        .fmv_active = fmv_active,
        .fmv_start = fmv_start,
        .audio_wav_close = audio_wav_close_seam,
    };
    // The presenter's entries follow in boot_present_install.
    gpu_services = GpuServices{};
    const WatchdogSeams watchdog = {boot_missing_counts};
    exit_watchdog_seams_install(&watchdog);
}
