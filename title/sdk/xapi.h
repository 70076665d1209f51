// The console's system library (XAPI) as compiled into the title: start-up,
// threads, events and the periodic timer, time, memory, strings, files,
// save games and their signature. Every routine works over the kernel
// replacement's exports (through sdk_kernel_call, the title's import path),
// so handles, waits and file paths behave as they do for the title's own
// kernel calls.
//
// Each guest entry is a thin bridge over a typed host function below; the
// entries and their conventions are the stand-in address plan's.
#pragma once

#include <cstdint>

#include "runtime/core/dispatch.h"
#include "title/sdk/sdk_plan.h"

SDK_PLAN_XAPI(GUEST_DECLARE)

// ---- Values the callers see ------------------------------------------------------

enum : uint32_t {
    XAPI_INVALID_HANDLE = 0xFFFFFFFF,
    XAPI_CURRENT_THREAD = 0xFFFFFFFE, // the handle -2
    XAPI_WAIT_FAILED = 0xFFFFFFFF,
    XAPI_WAIT_TIMEOUT = 0x102,
    XAPI_INFINITE = 0xFFFFFFFF,
    XAPI_MAX_WAIT_OBJECTS = 64,
    XAPI_PATH_MAX = 260, // bytes of a path, terminator included
};

// Last-error values the title tests.
enum : uint32_t {
    XAPI_ERROR_FILE_NOT_FOUND = 2,
    XAPI_ERROR_PATH_NOT_FOUND = 3,
    XAPI_ERROR_INVALID_HANDLE = 6,
    XAPI_ERROR_NOT_ENOUGH_MEMORY = 8,
    XAPI_ERROR_NO_MORE_FILES = 18,
    XAPI_ERROR_WRITE_FAULT = 29,
    XAPI_ERROR_HANDLE_EOF = 38,
    XAPI_ERROR_NOT_SUPPORTED = 50,
    XAPI_ERROR_INVALID_PARAMETER = 87,
    XAPI_ERROR_FILENAME_TOO_LONG = 206,
    XAPI_ERROR_IO_INCOMPLETE = 996,
    XAPI_ERROR_IO_PENDING = 997,
};

// The kernel exports this library calls.
enum : uint32_t {
    XAPI_K_HAL_TEXT_OUTPUT = 8, // DbgPrint's sink
    XAPI_K_EX_QUERY_NV_SETTING = 24,
    XAPI_K_HAL_RETURN_TO_FIRMWARE = 49,
    XAPI_K_IO_CREATE_SYMBOLIC_LINK = 67,
    XAPI_K_KE_DELAY_EXECUTION = 99,
    XAPI_K_KE_QUERY_PERF_COUNTER = 126,
    XAPI_K_KE_SET_BASE_PRIORITY = 143,
    XAPI_K_KE_QUERY_PERF_FREQUENCY = 127,
    XAPI_K_KE_QUERY_SYSTEM_TIME = 128,
    XAPI_K_KE_TICK_COUNT = 156,
    XAPI_K_NT_CLOSE = 187,
    XAPI_K_NT_CREATE_EVENT = 189,
    XAPI_K_NT_CREATE_FILE = 190,
    XAPI_K_NT_DELETE_FILE = 195,
    XAPI_K_NT_QUERY_DIRECTORY = 207,
    XAPI_K_NT_QUERY_INFORMATION_FILE = 211,
    XAPI_K_NT_QUERY_VOLUME = 218,
    XAPI_K_NT_READ_FILE = 219,
    XAPI_K_NT_RESUME_THREAD = 224,
    XAPI_K_NT_SET_EVENT = 225,
    XAPI_K_NT_SET_INFORMATION_FILE = 226,
    XAPI_K_NT_SUSPEND_THREAD = 231,
    XAPI_K_NT_WAIT_ONE = 234,
    XAPI_K_NT_WAIT_MANY = 235,
    XAPI_K_NT_WRITE_FILE = 236,
    XAPI_K_OB_REFERENCE_BY_HANDLE = 246,
    XAPI_K_OB_DEREFERENCE = 250, // the object in ecx
    XAPI_K_PS_CREATE_THREAD_EX = 255,
    XAPI_K_PS_TERMINATE_THREAD = 258,
    XAPI_K_RTL_STATUS_TO_ERROR = 301,
    XAPI_K_SHA1_INIT = 335,
    XAPI_K_SHA1_UPDATE = 336,
    XAPI_K_SHA1_FINAL = 337,
};

// ---- Start-up (xapi_start.cpp) ----------------------------------------------------

enum : guest_addr {
    XAPI_GAME_MAIN = 0x1F5D60, // game_main(0, 0, 0)
};

// The C runtime's part of start-up: its initialisers before game_main and
// its exit list after. Null entries are reported and skipped.
struct XapiStartHooks {
    void (*run_initialisers)(void);
    void (*run_exit_list)(void);
};
extern XapiStartHooks xapi_start_hooks;

// ---- Last error (xapi_system.cpp) ---------------------------------------------------

// Per thread, as the console's library keeps it.
uint32_t xapi_last_error();
void xapi_set_last_error(uint32_t error);
// Sets the last error from a kernel status (RtlNtStatusToDosError).
void xapi_set_error_from_status(uint32_t status);

// ---- Threads, events, timers (xapi_thread.cpp) ------------------------------------------

// Priorities are a per-thread word the title reads back: the media lock
// counts its levels by the value it set (15 while held), so the word is
// never taken from the host's own scheduling. Setting one also hands it to
// the kernel for the host thread.
bool xapi_set_thread_priority(uint32_t handle, int32_t priority);
int32_t xapi_get_thread_priority(uint32_t handle); // 0x7FFFFFFF for an unknown handle
// (a, b, c): (|a||b| + |c|/2) / |c| with the signs applied after; -1 for
// c == 0 or a result beyond 32 bits.
int32_t xapi_mul_div(int32_t a, int32_t b, int32_t c);

enum : uint32_t {
    XAPI_TIMERS = 8,
    XAPI_THREADS = 64,
    XAPI_PRIORITY_UNKNOWN = 0x7FFFFFFF,
};
// Ends every timer service thread (they stop before their next call). For
// tests and shut-down; returns once they have ended or after timeout_ms.
bool xapi_timers_stop(uint32_t timeout_ms);
// Forgets thread records and timers. For tests.
void xapi_threads_reset_for_test();

// ---- Time (xapi_system.cpp) ------------------------------------------------------------

// The console's 16-byte date-time record.
struct XapiSystemTime {
    uint16_t year, month, day_of_week, day, hour, minute, second, milliseconds;
};
static_assert(sizeof(XapiSystemTime) == 16);

// 100 ns units since 1601-01-01 to a date-time record; false past year 30827.
bool xapi_file_time_to_system_time(uint64_t file_time, XapiSystemTime* out);
// Universal to local time by the kernel's time-zone bias (setting 0).
uint64_t xapi_file_time_to_local(uint64_t file_time);

// ---- Files (xapi_file.cpp) ---------------------------------------------------------------

// Console layout of the directory-search record.
enum : uint32_t {
    XAPI_FIND_ATTRIBUTES = 0,
    XAPI_FIND_CREATION = 4,
    XAPI_FIND_ACCESS = 12,
    XAPI_FIND_WRITE = 20,
    XAPI_FIND_SIZE_HIGH = 28,
    XAPI_FIND_SIZE_LOW = 32,
    XAPI_FIND_NAME = 44,
    XAPI_FIND_NAME_BYTES = 260,
    XAPI_FIND_RECORD_BYTES = 320,
    XAPI_FIND_SEARCHES = 16,
    XAPI_CLUSTER_BYTES = 16384, // the save screens' block maths expects it
    // Overlapped record.
    XAPI_OV_STATUS = 0,
    XAPI_OV_INFORMATION = 4,
    XAPI_OV_OFFSET = 8,
    XAPI_OV_OFFSET_HIGH = 12,
    XAPI_OV_EVENT = 16,
};

uint32_t xapi_create_file(guest_addr path, uint32_t access, uint32_t share, uint32_t disposition, uint32_t flags);
bool xapi_read_file(uint32_t handle, guest_addr buffer, uint32_t length, guest_addr count_out, guest_addr overlapped);
bool xapi_write_file(uint32_t handle, guest_addr buffer, uint32_t length, guest_addr count_out, guest_addr overlapped);
bool xapi_close_handle(uint32_t handle);
bool xapi_delete_file(guest_addr path);
// Copies path to path; fail_if_exists keeps an existing destination.
bool xapi_copy_file(guest_addr source, guest_addr destination, bool fail_if_exists);
uint32_t xapi_find_first(guest_addr pattern, guest_addr record);
bool xapi_find_next(uint32_t handle, guest_addr record);
// Ends a search of xapi_find_first; false for a handle that is none.
bool xapi_find_close(uint32_t handle);
void xapi_files_reset_for_test();

// ---- Save games and the signature (xapi_save.cpp) --------------------------------------------

enum : uint32_t {
    XAPI_SAVE_RECORD_BYTES = 836,
    XAPI_SAVE_FOLDER = 320, // the save game's folder path, with a closing backslash
    XAPI_SAVE_NAME = 580,   // its 16-bit name
    XAPI_SAVE_NAME_UNITS = 128,
    XAPI_SIGNATURE_BYTES = 20,
};

// The folder name of a save game: 12 upper-case hex digits of a hash of its
// 16-bit name, the same in every run.
void xapi_save_folder_name(const uint16_t* name, uint32_t units, char out[13]);
void xapi_save_reset_for_test();
