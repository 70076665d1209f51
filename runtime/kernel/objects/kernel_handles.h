// Guest handles and the host objects behind them: the handle table (guest
// handle 0x48000000 | index, index 1-16383), pseudo handles, the binding of
// handles to guest thread objects, the close/duplicate exports, the object
// manager exports and the symbolic-link table that names the drive letters.
#pragma once

#include <cstdint>

#include "runtime/core/guest_mem.h"
#include "runtime/kernel/callpath/kernel_bridge.h"
#include "runtime/kernel/objects/kernel_host_ref.h"

// Fixed guest handle values that never go through the table.
enum : uint32_t {
    KHANDLE_CURRENT_THREAD = 0xFFFFFFFE, // pseudo handle of the calling thread
    KHANDLE_DVD_DEVICE = 0xDECD0001,     // synthetic DVD device of the file layer
    KHANDLE_ORDINAL_203 = 0xDEAD0001,
    KHANDLE_ORDINAL_188 = 0xBEEF0010,
    KHANDLE_TABLE_SIZE = 16383,
    KSYMLINK_TABLE_SIZE = 32,
    KSYMLINK_NAME_MAX = 64,    // 63 characters and the terminator
    KSYMLINK_TARGET_MAX = 128, // 127 characters and the terminator
    KSTATUS_INSUFFICIENT_RESOURCES = 0xC000009A,
    KSTATUS_OBJECT_NAME_COLLISION = 0xC0000035,
};

// ---- Handle table -----------------------------------------------------------

// Guest handle for a host handle, 0 for host 0 / -1 or a full table. With
// reuse 0 an entry that already holds host is returned again; otherwise the
// lowest empty entry takes it.
uint32_t kernel_handle_table_add(void* host, int reuse);
// Host handle of a guest handle: table entries (empty when empty or invalid),
// pseudo handles 0xFFFFFFF0.. sign-extended, anything else zero-extended. A
// table entry's use is counted: an NtClose on another thread meanwhile closes
// the host handle only when the use ends.
KernelHostUse kernel_handle_use(uint32_t guest_handle);
// The same value, uncounted: only for callers that cannot race an NtClose of
// the handle.
void* kernel_handle_to_host(uint32_t guest_handle);
// Host handle of table index 1-16383 (null when empty or out of range); uncounted.
void* kernel_handle_table_entry(uint32_t index);
// Index of a table handle (1-16383), 0 for any other value.
uint32_t kernel_handle_index(uint32_t guest_handle);

// ---- Guest thread objects ---------------------------------------------------

// Count changes of a pool object (only while its count is at least 1); the
// last release removes its Ke shadow entry and closes its host thread.
void thread_object_ref(guest_addr object);
void thread_object_unref(guest_addr object);
// Binds a table handle to a thread object (taking a reference); an object
// bound before is released.
void handle_bind_thread_object(uint32_t guest_handle, guest_addr object);
void handle_unbind_thread_object(uint32_t guest_handle);
// The object bound to a table handle, 0 when none.
guest_addr handle_thread_object(uint32_t guest_handle);

// ---- Close, duplicate, object references ------------------------------------

// Typed NtClose: always 0; table handles are emptied, their host handle closed
// once no call uses it.
uint32_t kernel_handle_close(uint32_t guest_handle);
// Closes a host handle taken out of the table (file-layer clean-up first).
void xbox_NtClose(void* host);
uint32_t xbox_NtDuplicateObject(uint32_t source, guest_addr target_out, uint32_t options);
// Ordinal 246: the thread object a handle names (referenced), or 0.
guest_addr kernel_reference_object_by_handle(uint32_t guest_handle);

// ---- Symbolic links ----------------------------------------------------------

struct SymbolicLinkEntry {
    char name[KSYMLINK_NAME_MAX];
    char target[KSYMLINK_TARGET_MAX];
    uint32_t in_use;
};

// Whether an entry named name exactly (case-sensitive) is in use; its copy
// goes to out (which may be null).
int symlink_lookup(const char* name, SymbolicLinkEntry* out);
// A copy of its target, valid until this thread's next call, or null.
const char* symlink_target(const char* name);
uint32_t xbox_IoCreateSymbolicLink(const KernelString* link, const KernelString* device);
uint32_t xbox_IoDeleteSymbolicLink(const KernelString* link);

// Host side (kernel_handles_win32.cpp).
void kernel_host_handle_close(void* host);
// Duplicates within the process; 1 on success, else 0 with *error set.
int kernel_host_handle_duplicate(void* source, uint32_t options, void** out, uint32_t* error);

// Empties the table, bindings and links, and the line counters. For tests.
void kernel_handles_reset_for_test();
