// Platform-facing exports: video encoder and display mode, debugger, SMBus
// and PCI, return to firmware and shutdown (which end the process), bug
// checks (which only report), the register-argument interlocked exports, the
// exit hooks, and helpers for guest instructions without a host equivalent.
#pragma once

#include <cstdint>

#include "runtime/core/guest_mem.h"

typedef void (*kernel_exit_hook_fn)(const char* reason);

enum : uint32_t {
    KERNEL_EXIT_HOOK_SLOTS = 4
};

// Adds a hook (null and duplicates ignored, a fifth dropped silently).
void kernel_exit_hook_add(kernel_exit_hook_fn hook);
// Runs every hook in slot order with the reason.
void kernel_exit_hooks_run(const char* reason);

// The missing-files report, which tests replace (null: no report).
struct KernelHalSeams {
    void (*path_missing_files_summary)(const char* reason);
};
extern KernelHalSeams kernel_hal_seams;
void kernel_hal_seams_install(const KernelHalSeams* seams);

// The process-wide saved display-data address (0 at start).
uint32_t kernel_saved_value_get();
void kernel_saved_value_set(uint32_t value);

// The title asked for a debugger break: logged, and taken only when a host
// debugger is attached.
void kernel_debug_break();

// Typed forms.
void xbox_AvSendTVEncoderOption(uint32_t option, uint32_t parameter, uint32_t* result);
void xbox_AvSetDisplayMode(void* first, uint32_t step, uint32_t mode, uint32_t format, uint32_t pitch,
                           uint32_t framebuffer);
uint32_t xbox_HalReadSMBusValue(uint32_t device, uint32_t command, uint32_t word_flag, uint32_t* out);
uint32_t xbox_HalWriteSMBusValue(uint32_t device, uint32_t command, uint32_t word_flag, uint32_t value);
void xbox_HalReadWritePCISpace(uint32_t bus, uint32_t slot, uint32_t reg, void* buffer, uint32_t length,
                               uint32_t write);
void xbox_HalReturnToFirmware(uint32_t routine);
void xbox_HalInitiateShutdown();
uint32_t xbox_NtSetSystemTime(const uint64_t* new_time, uint64_t* previous_time);
void xbox_KeBugCheck(uint32_t code);
void xbox_KeBugCheckEx(uint32_t code, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4);

// The display surface that AvSetDisplayMode recorded (0 until then).
uint32_t kernel_hal_display_address();
uint32_t kernel_hal_display_pitch();
uint32_t kernel_hal_av_mode();

// Helpers for translated code.
struct GuestCpuidResult {
    uint32_t eax, ebx, ecx, edx;
};
void guest_debug_service(uint32_t service, uint32_t argument);
void guest_cpuid(uint32_t leaf, uint32_t subleaf, GuestCpuidResult* out);
uint32_t guest_port_in(uint16_t port, int size);
void guest_port_out(uint16_t port, uint32_t value, int size);
uint64_t guest_rdtsc();
uint32_t return_zero();

// Host side (kernel_hal_win32.cpp).
void kernel_hal_host_exit(uint32_t code);
void kernel_hal_host_sleep(uint32_t ms);
uint64_t kernel_hal_host_system_time();
void kernel_hal_host_counter(uint64_t* counter, uint64_t* frequency);
int kernel_host_debugger_present();
void kernel_host_debug_break();

// Clears the module state (hooks, AV, ports, counters, services). For tests.
void kernel_hal_reset_for_test();
