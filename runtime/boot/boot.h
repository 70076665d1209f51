// Start-up of the main program.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/boot/boot_seams.h"
#include "runtime/boot/function_lists.h"

enum BootStatus {
    BOOT_OK = 0,
    BOOT_ERR_OPEN,
    BOOT_ERR_READ,
};

struct BootImage {
    uint8_t* data;
    size_t size;
};

// Reads the whole title image. On failure nothing stays allocated; a file
// that cannot be opened is reported as "Cannot open XBE: <path>".
BootStatus boot_read_image(const char* path, BootImage* out);
void boot_image_free(BootImage* image);

// ---- Environment (the first step of start-up) ------------------------------

// Program folder, purge of inherited RECOMP_ switches, per-user folder, log,
// and the switches start-up chooses.
void boot_apply_environment(void);
// The parts of boot_apply_environment, in their order.
void boot_enter_program_folder(void);
void boot_purge_environment(void);
// LOCALAPPDATA, or "." when it is missing or longer than 200 characters.
void boot_user_base(char* out, size_t size);
// Paths under base and every switch after the log is open.
void boot_set_switches(const char* base, const BootSeams* seams);
// "<base>\ZephRecomp\settings.ini" and "<base>\ZephRecomp\Partitions".
const char* boot_settings_path(void);
const char* boot_partitions_path(void);

// ---- After the environment --------------------------------------------------

// Fills every layer's table of upward services (core_services,
// kernel_services, gpu_services); once, before boot_prepare.
void boot_services_install(void);

// Back end, settings, watchdog, streams, banner, symbols, crash handlers,
// build line.
void boot_prepare(const BootSeams* seams);
// Reads the title image, builds the guest machine and calls the title's
// entry point. Returns the process exit code.
int boot_start_title(const BootSeams* seams);
// The framebuffer window's keyboard entries and seams.
void boot_present_install(void);
