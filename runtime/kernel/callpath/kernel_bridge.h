// What every kernel bridge shares: the bridge convention, the NTSTATUS values
// returned to the guest, and the helpers for guest buffers, counted strings,
// object attributes and I/O completion.
//
// A bridge is a host function without parameters or result, run on the thread
// that made the guest call. When it starts the guest return address has been
// popped: argument k is the word at guest esp + 4k, read with bridge_arg32(k)
// (runtime/core/guest_cpu.h). It writes guest eax (and edx for 64-bit
// results), leaves esp alone, and the dispatcher removes the export's
// argument bytes afterwards.
#pragma once

#include <cstdint>

#include "runtime/core/guest_cpu.h"
#include "runtime/kernel/objects/kernel_host_ref.h"

typedef void (*kernel_bridge_fn)(void);

// Status values the bridges hand to the guest.
enum : uint32_t {
    KSTATUS_SUCCESS = 0,
    KSTATUS_PENDING = 0x103,
    KSTATUS_BUFFER_OVERFLOW = 0x80000005,
    KSTATUS_UNSUCCESSFUL = 0xC0000001,
    KSTATUS_ACCESS_VIOLATION = 0xC0000005,
    KSTATUS_INVALID_HANDLE = 0xC0000008,
    KSTATUS_INVALID_PARAMETER = 0xC000000D,
    KSTATUS_NO_MEMORY = 0xC0000017,
    KSTATUS_BUFFER_TOO_SMALL = 0xC0000023,
    KSTATUS_OBJECT_NAME_NOT_FOUND = 0xC0000034,
    KSTATUS_OBJECT_PATH_NOT_FOUND = 0xC000003A,
    KSTATUS_INTEGER_OVERFLOW = 0xC0000095,
    KSTATUS_STRING_TOO_SMALL = 0xC0000205,
};

// The bridge's result in guest eax.
inline void kernel_result(uint32_t v) { guest_cpu()->eax = v; }

// Guest counted narrow string.
enum : uint32_t {
    GSTRING_LENGTH = 0,     // u16, bytes
    GSTRING_MAX_LENGTH = 2, // u16
    GSTRING_BUFFER = 4,     // u32 guest address
    GSTRING_SIZE = 8,
};

// Guest object attributes.
enum : uint32_t {
    GOBJATTR_ROOT = 0,       // u32 handle
    GOBJATTR_NAME = 4,       // u32 address of a counted string
    GOBJATTR_ATTRIBUTES = 8, // u32
};

// Guest handles of the runtime's handle table: 0x48000000 OR index.
enum : uint32_t {
    KERNEL_HANDLE_TAG = 0x48000000,
    KERNEL_HANDLE_INDEX_MAX = 16383,
    KERNEL_PSEUDO_HANDLE_MIN = 0xFFFFFFF0,
};

// Host view of a guest counted string.
struct KernelString {
    uint16_t length;
    uint16_t max_length;
    char* buffer;
};

// Host view of guest object attributes.
struct KernelObjectAttributes {
    void* root;
    KernelString* name;
    uintptr_t attributes;   // always 0
    KernelHostUse root_use; // keeps root open for as long as the call uses it
};

// 1 when a guest buffer can be handed to host code, else 0 with a report
// (once per export name) that the caller follows with STATUS_ACCESS_VIOLATION.
int kernel_check_guest_buffer(guest_addr address, uint32_t length, const char* export_name);

// The same test without the report; a zero length is not special here.
int guest_range_valid(guest_addr address, uint32_t length);

// The host handle a guest handle value names: handle-table entries, pseudo
// handles (sign-extended), else the raw value; 0 and 0xFFFFFFFD give null.
KernelHostUse kernel_host_handle_from_guest(uint32_t handle);

// Converts guest object attributes; the name's characters are copied into
// the calling thread's name scratch buffer, valid until its next use.
void kernel_object_attributes_from_guest(guest_addr attributes, KernelObjectAttributes* out, KernelString* name);

// Completion step of the file bridges: sets the event (when given) and runs
// the completion routine at once on this thread.
void kernel_io_complete(uint32_t event_handle, guest_addr routine, uint32_t context, uint32_t argument);

// Bytes of a zero-terminated 16-bit guest string, terminator excluded, at most 0xFFFE.
uint32_t guest_wstr_bytes(guest_addr address);

// 1 when the calling thread is at DISPATCH level or above.
int irql_at_dispatch_or_above();

// Size of guest RAM as the helpers see it: 64 MB until the window sets it.
uint32_t kernel_guest_ram_size();

// Per-thread queue of deferred completion routines. Completion routines run
// at once, so nothing fills it; the file bridges read the count.
struct KernelCompletionQueue {
    uint32_t count;
    struct {
        uint32_t routine, context, argument;
    } entry[16];
};
extern constinit thread_local KernelCompletionQueue kernel_completion_queue_tls;

// Host platform services of the bridges.
void kernel_host_event_set(void* host_event);

// Zeroed guest memory of size bytes, 16-aligned, from the installed guest
// allocator; 0 when there is none or it is out of memory.
guest_addr kernel_guest_alloc_zeroed(uint32_t size);
