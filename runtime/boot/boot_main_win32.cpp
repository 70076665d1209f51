// Start-up after the environment: strictly in this order, on the main thread.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "runtime/boot/boot.h"
#include "runtime/core/crash.h"
#include "runtime/core/log.h"
#include "runtime/core/mlog.h"
#include "runtime/core/settings.h"
#include "runtime/core/switches.h"
#include "runtime/devices/audio.h"
#include "runtime/devices/ohci.h"
#include "runtime/devices/pad.h"
#include "runtime/gpu/gpu_d3d11.h"
#include "runtime/gpu/nv2a_draw.h"
#include "runtime/gpu/nv2a_cpu_draw.h"
#include "runtime/gpu/nv2a_regs.h"
#include "runtime/gpu/pfifo.h"
#include "runtime/kernel/callpath/kernel_data.h"
#include "runtime/kernel/callpath/kernel_init.h"
#include "runtime/kernel/io/kernel_missing.h"
#include "runtime/kernel/sched/kernel_threads.h"
#include "runtime/kernel/sched/kernel_vblank.h"
#include "runtime/kernel/diag/kernel_watch.h"
#include "runtime/kernel/memory/kernel_ext_vma.h"
#include "runtime/kernel/memory/memory_window.h"
#include "runtime/kernel/memory/memory_window_hooks.h"
#include "runtime/kernel/memory/xbe_image.h"

MLOG_MODULE("");
MLOG_MODULE_NAMED(mlog_boot, "[BOOT] ");

static const char* const BOOT_XBE_PATH = "game_files\\default.xbe";
enum : guest_addr {
    BOOT_TITLE_ENTRY = 0x20EE2F,    // called on the main thread with no return address
    BOOT_D3D_DEVICE_VAR = 0x2930F8, // graphics library's device pointer
    BOOT_PB_PUT_OFFSET = 0x2C,
    BOOT_PB_GET_OFFSET = 0x30,
};
enum : uint32_t {
    BOOT_THREAD_STOP_MS = 1000
};

static char boot_stderr_buffer[0x10000];
static void* boot_apu_state = nullptr;

static void boot_fail(const BootSeams* seams, const char* text)
{
    std::fflush(stdout);
    std::fflush(stderr);
    log_flush();
    seams->message_box(text);
}

// Every orderly shutdown drains the log; the hook's reason is not needed.
static void boot_exit_log_flush(const char*) { log_flush(); }

void boot_prepare(const BootSeams* seams)
{
    seams->gpu_backend_init();

    settings_load_keys();
    settings_load_video();

    if (switch_set(SW_VBLANK_HZ))
        seams->vblank_set_rate((uint32_t)switch_int(SW_VBLANK_HZ));
    const int64_t stall_s = switch_int(SW_STALL_DUMP);
    if (stall_s > 0)
        freeze_watchdog_start((uint32_t)stall_s, 1);
    else
        freeze_watchdog_start(10, 0);
    seams->kernel_exit_hook_add(boot_exit_log_flush);

    setvbuf(stdout, nullptr, _IONBF, 0);
    if (switch_flag(SW_STDERR_UNBUFFERED)) {
        setvbuf(stderr, nullptr, _IONBF, 0);
    } else {
        setvbuf(stderr, boot_stderr_buffer, _IOFBF, sizeof boot_stderr_buffer);
        log_start_stderr_flusher();
    }
    LOG_INFO("=== Zephduel 2 (Vura vovara) ===");
    LOG_INFO("Loading XBE...");

    report_symbols_init();
    AddVectoredExceptionHandler(1, crash_access_violation_handler);
    SetUnhandledExceptionFilter(crash_unhandled_exception_filter);
    log_build_info();
}

int boot_start_title(const BootSeams* seams)
{
    boot_title_install();
    BootImage image;
    if (boot_read_image(BOOT_XBE_PATH, &image) != BOOT_OK) {
        boot_fail(seams, "Failed to load default.xbe.\n"
                         "The game files are missing or damaged. Run Setup again and select your disc.");
        return 1;
    }
    LOG_INFO("XBE loaded: %zu bytes", image.size);
    LOG_INFO("Initializing Xbox memory layout...");

    boot_present_install();
    if (!xbox_MemoryLayoutInit(image.data, image.size)) {
        boot_image_free(&image);
        boot_fail(seams, "Failed to initialize Xbox memory layout.\n"
                         "The required virtual address range may be unavailable.");
        return 1;
    }
    guest_base = guest_memory_base();
    LOG_INFO("Xbox memory mapped. Offset: 0x%llX", (unsigned long long)(uintptr_t)guest_base);

    if (switch_flag(SW_AC97_READY)) {
        boot_apu_state = seams->apu_init(guest_ram_view());
        MLOG(mlog_boot, MLOG_INFO, "emulated APU %s", boot_apu_state ? "up" : "FAILED to initialise");
    }
    seams->ohci_init();
    if (switch_flag(SW_PAD_SELFTEST))
        seams->pad_selftest();
    if (switch_flag(SW_ZEPH_SCAN))
        seams->diag_scan_start();

    LOG_INFO("Initializing Xbox kernel replacement...");
    kernel_replacement_init();
    seams->path_init("game_files", boot_partitions_path());
    LOG_INFO("Initializing kernel bridge...");
    kernel_thunk_table_resolve();

    const XbeLayout* layout = xbe_layout();
    guest_cpu()->esp = layout->stack_base + layout->stack_size - 16;
    LOG_INFO("\n=== Initialization complete ===");
    LOG_INFO("Entry point: 0x%08X", BOOT_TITLE_ENTRY);
    LOG_INFO("ESP: 0x%08X", guest_cpu()->esp);

    size_t count;
    const GuestFunctionList* lists = boot_function_lists(&count);
    const bool table_ok = dispatch_table_build(lists, count) == DISPATCH_OK;
    if (table_ok && !dispatch_build_flat())
        MLOG(mlog_boot, MLOG_INFO, "flat dispatch unavailable; indirect calls will use the binary search");
    seams->exit_watchdog_start();

    int exit_code = 0;
    guest_host_fn entry = table_ok ? dispatch_lookup(BOOT_TITLE_ENTRY) : nullptr;
    if (entry) {
        LOG_INFO("\nStarting game...");
        std::fflush(stdout);
        seams->nv2a_fence_mirror_register(BOOT_D3D_DEVICE_VAR, BOOT_PB_PUT_OFFSET, BOOT_PB_GET_OFFSET);
        entry();
        LOG_INFO("\nGame returned. Cleaning up...");
    } else {
        // A program built without the title's code has nothing to run.
        MLOG(mlog_boot, MLOG_INFO, "the title's entry point 0x%08X is not built; stopping", BOOT_TITLE_ENTRY);
        exit_code = 1;
    }
    // Threads that touch guest memory or log end first: the push-buffer,
    // USB and audio threads here, the timer and vertical blank threads in the
    // kernel's shutdown. One that did not end in time keeps the guest memory
    // mapped until the process ends, rather than faulting in it.
    memlayout_hook_pfifo_stop(BOOT_THREAD_STOP_MS);
    int stopped = seams->ohci_stop ? seams->ohci_stop(BOOT_THREAD_STOP_MS) : 1;
    if (seams->apu_stop && boot_apu_state)
        stopped &= seams->apu_stop(boot_apu_state);
    boot_apu_state = nullptr;
    stopped &= kernel_replacement_shutdown();
    if (stopped)
        xbox_MemoryLayoutShutdown();
    else
        MLOG(mlog_boot, MLOG_INFO, "a device thread is still running; guest memory stays mapped until exit");
    boot_image_free(&image);
    std::fflush(stderr);
    return exit_code;
}
