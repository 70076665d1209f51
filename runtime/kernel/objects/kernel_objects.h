// Dispatcher objects and waits. Events, mutants and semaphores that guest
// code embeds in its memory (Ke exports, named by guest address) get host
// objects through the Ke shadow table; handle-based ones (Nt exports) live in
// the handle table. Event objects the title builds without an initialiser get
// lazy host events. Every wait is one host wait.
#pragma once

#include <cstdint>

#include "runtime/core/guest_mem.h"
#include "runtime/kernel/objects/kernel_host_ref.h"

// Guest dispatcher header, as the initialisers write it.
enum : uint32_t {
    KOBJ_HDR_TYPE = 0,      // u8
    KOBJ_HDR_ABSOLUTE = 1,  // u8, 0
    KOBJ_HDR_SIZE = 2,      // u8: 16 from an initialiser, 4 in title-built events
    KOBJ_HDR_INSERTED = 3,  // u8, 1
    KOBJ_HDR_SIGNAL = 4,    // i32 signal state
    KOBJ_HDR_WAIT_LIST = 8, // two u32, 0
    KOBJ_HDR_BYTES = 16,
    KOBJ_TYPE_NOTIFICATION_EVENT = 0,
    KOBJ_TYPE_SYNCHRONIZATION_EVENT = 1,
    KOBJ_TYPE_SEMAPHORE = 0x12,
    KOBJ_TYPE_MUTANT = 0x13,
    KOBJ_SIZE_INITIALISED = 16,
    KOBJ_SIZE_TITLE_EVENT = 4,
    KOBJ_SHADOW_SIZE = 4096,
    KOBJ_WAIT_MAX = 64,
    KOBJ_TIMEOUT_INFINITE = 0xFFFFFFFF,
};

// Console wait results.
enum : uint32_t {
    KWAIT_ABANDONED = 0x80,
    KWAIT_ALERTED = 0x101,
    KWAIT_TIMEOUT = 0x102,
    KSTATUS_MUTANT_NOT_OWNED = 0xC0000046,
};

// ---- Ke shadow table -----------------------------------------------------------

// Binds a guest object address to a host object (kind 1). A second call for
// the same address replaces the host object and closes the older one once no
// call uses it any more; a full table closes the new one.
void kernel_ke_shadow_set(guest_addr object, void* host);
// A counted use of the object's host object (empty when none): it stays open
// until the use ends, whatever other threads do to the entry.
KernelHostUse kernel_ke_shadow_get(guest_addr object);
// Removes the entry of a guest object; its host object closes with its last use.
void kernel_ke_shadow_close(guest_addr object);
// Host event of a title-built event (created on first use), or empty; the
// guest type (0 or 1) goes to type_out.
KernelHostUse kernel_title_kevents(guest_addr object, uint32_t* type_out);

// ---- Waits -----------------------------------------------------------------------

// Host waits with a console timeout pointer; console status codes.
uint32_t kernel_wait_one(void* host, int alertable, guest_addr timeout);
uint32_t kernel_wait_many(uint32_t count, void* const* hosts, uint32_t wait_type, int alertable, guest_addr timeout);

// ---- Typed exports -----------------------------------------------------------------

uint32_t xbox_KeInitializeEvent(guest_addr event, uint32_t type, uint32_t state);
uint32_t xbox_KeInitializeMutant(guest_addr mutant, uint32_t owner);
uint32_t xbox_KeInitializeSemaphore(guest_addr semaphore, int32_t count, int32_t limit);
void kernel_ke_pulse_event(guest_addr event);
void kernel_ke_release_mutant(guest_addr mutant);
void kernel_ke_release_semaphore(guest_addr semaphore, int32_t count);
void kernel_ke_reset_event(guest_addr event);
uint32_t xbox_KeSetEvent(guest_addr event);
void kernel_ke_set_event_plain(guest_addr event); // ordinal 146
uint32_t kernel_ke_wait_one(guest_addr object, int alertable, guest_addr timeout);
uint32_t kernel_ke_wait_many(uint32_t count, guest_addr objects, uint32_t wait_type, int alertable, guest_addr timeout);

uint32_t xbox_NtCreateEvent(guest_addr handle_out, uint32_t type, uint32_t initial);
uint32_t xbox_NtCreateMutant(guest_addr handle_out, uint32_t owner);
uint32_t xbox_NtCreateSemaphore(guest_addr handle_out, int32_t initial, int32_t maximum);
uint32_t xbox_NtSetEvent(uint32_t handle, guest_addr previous_out);
uint32_t xbox_NtClearEvent(uint32_t handle);
uint32_t xbox_NtReleaseMutant(uint32_t handle, guest_addr previous_out);
uint32_t xbox_NtReleaseSemaphore(uint32_t handle, int32_t count, guest_addr previous_out);
uint32_t xbox_NtWaitForSingleObjectEx(uint32_t handle, int alertable, guest_addr timeout);
uint32_t xbox_NtWaitForMultipleObjectsEx(uint32_t count, guest_addr handles, uint32_t wait_type, int alertable,
                                         guest_addr timeout);

// Installs the shadow table and the title events into kthread_seams.
void kernel_objects_install();

// ---- Host side (kernel_objects_win32.cpp) ------------------------------------------

void kobj_lock();
void kobj_unlock();
// Creation: null on failure with *error set.
void* kobj_host_event(int manual_reset, int initial, uint32_t* error);
void* kobj_host_mutex(int owned, uint32_t* error);
void* kobj_host_semaphore(int32_t count, int32_t limit, uint32_t* error);
void kobj_host_close(void* host);
// 1 on success, else 0 with *error set (error may be null).
int kobj_host_set(void* host, uint32_t* error);
int kobj_host_reset(void* host, uint32_t* error);
int kobj_host_pulse(void* host);
int kobj_host_release_mutex(void* host, uint32_t* error);
int kobj_host_release_semaphore(void* host, int32_t count, int32_t* previous, uint32_t* error);
void kobj_host_cancel_timer(void* host);
uint32_t kobj_host_wait_one(void* host, int alertable, uint32_t ms);
uint32_t kobj_host_wait_many(uint32_t count, void* const* hosts, int wait_all, int alertable, uint32_t ms);
enum : uint32_t {
    KOBJ_HOST_ERROR_NOT_OWNER = 288
};

// Empties the shadow table and forgets the switch and counters; closes
// nothing (uses still running end without closing). For tests.
void kernel_objects_reset_for_test();
void kernel_objects_nt_reset_for_test();
// Entries in use (tests).
int32_t kernel_ke_shadow_count();
