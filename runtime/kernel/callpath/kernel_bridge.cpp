#include "runtime/kernel/callpath/kernel_bridge.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "runtime/core/mlog.h"
#include "runtime/kernel/callpath/kernel_bridge_seams.h"
#include "runtime/kernel/memory/memory_window.h"
#include "runtime/kernel/objects/kernel_handles.h"

MLOG_MODULE("  [KERNEL] ");

enum : uint32_t {
    KERNEL_RAM_DEFAULT = 0x4000000,   // 64 MB until the window reports its size
    KERNEL_CONTIG_BASE = 0x80000000u, // contiguous-memory window
    KERNEL_CONTIG_END = 0x84000000u,
    KERNEL_LOW_LIMIT = 0x1000, // guest page 0 is never a buffer
    KERNEL_NAME_SCRATCH = 65536,
    KERNEL_REPORTED_NAMES = 16,
};

constinit thread_local KernelCompletionQueue kernel_completion_queue_tls = {};

// Object names are copied here so host code gets a zero-terminated string.
static constinit thread_local char kernel_name_scratch[KERNEL_NAME_SCRATCH] = {};

// Export names already reported by the buffer check, by pointer identity.
static const char* kernel_reported_names[KERNEL_REPORTED_NAMES];
static int kernel_reported_count;

static int kernel_range_ok(guest_addr address, uint32_t length)
{
    if (address < KERNEL_LOW_LIMIT)
        return 0;
    const uint64_t end = (uint64_t)address + length;
    if (end <= kernel_guest_ram_size())
        return 1;
    return address >= KERNEL_CONTIG_BASE && end <= KERNEL_CONTIG_END;
}

int guest_range_valid(guest_addr address, uint32_t length) { return kernel_range_ok(address, length); }

int kernel_check_guest_buffer(guest_addr address, uint32_t length, const char* export_name)
{
    if (length == 0 || kernel_range_ok(address, length))
        return 1;
    for (int i = 0; i < kernel_reported_count; i++)
        if (kernel_reported_names[i] == export_name)
            return 0;
    // A full list reports every new name each time rather than dropping them.
    if (kernel_reported_count < (int)KERNEL_REPORTED_NAMES)
        kernel_reported_names[kernel_reported_count++] = export_name;
    LOG_INFO("%s: buffer 0x%08X length %u is not mapped guest memory; returning "
             "STATUS_ACCESS_VIOLATION",
             export_name, address, length);
    fflush(stderr);
    return 0;
}

KernelHostUse kernel_host_handle_from_guest(uint32_t handle)
{
    if (handle == 0 || handle == 0xFFFFFFFDu)
        return KernelHostUse();
    if ((handle & 0xFF000000u) == KERNEL_HANDLE_TAG) {
        const uint32_t index = handle & 0xFFFFFFu;
        if (index < 1 || index > KERNEL_HANDLE_INDEX_MAX)
            return KernelHostUse();
        return kernel_handle_use(handle); // counted: a close elsewhere cannot close it under this call
    }
    return kernel_handle_use(handle);
}

void kernel_object_attributes_from_guest(guest_addr attributes, KernelObjectAttributes* out, KernelString* name)
{
    *name = KernelString{0, 1, nullptr};
    if (attributes != 0) {
        const guest_addr str = guest_ld32(attributes + GOBJATTR_NAME);
        if (str != 0) {
            const guest_addr buffer = guest_ld32(str + GSTRING_BUFFER);
            const uint16_t length = guest_ld16(str + GSTRING_LENGTH);
            const uint16_t max_length = guest_ld16(str + GSTRING_MAX_LENGTH);
            if (buffer != 0 && length <= max_length && (length == 0 || guest_range_valid(buffer, length))) {
                guest_read(kernel_name_scratch, buffer, length);
                kernel_name_scratch[length] = 0;
                const size_t n = strlen(kernel_name_scratch);
                *name = KernelString{(uint16_t)n, (uint16_t)(n + 1), kernel_name_scratch};
            }
        }
    }
    if (attributes == 0) {
        *out = KernelObjectAttributes{nullptr, name, 0, KernelHostUse()};
        return;
    }
    KernelHostUse root = kernel_host_handle_from_guest(guest_ld32(attributes + GOBJATTR_ROOT));
    void* const host = root.get();
    *out = KernelObjectAttributes{host, name, 0, std::move(root)};
}

void kernel_io_complete(uint32_t event_handle, guest_addr routine, uint32_t context, uint32_t argument)
{
    if (event_handle != 0) {
        const KernelHostUse event = kernel_host_handle_from_guest(event_handle);
        if (event)
            kernel_host_event_set(event.get());
    }
    if (routine != 0 && kernel_seams.apc_call)
        kernel_seams.apc_call(routine, context, argument);
}

uint32_t guest_wstr_bytes(guest_addr address)
{
    uint32_t bytes = 0;
    while (bytes < 0xFFFE && guest_ld16(address + bytes) != 0)
        bytes += 2;
    return bytes;
}

int irql_at_dispatch_or_above()
{
    return kernel_seams.irql_at_dispatch_or_above ? kernel_seams.irql_at_dispatch_or_above() : 0;
}

uint32_t kernel_guest_ram_size()
{
    const size_t size = guest_ram_size();
    return size ? (uint32_t)size : KERNEL_RAM_DEFAULT;
}

guest_addr kernel_guest_alloc_zeroed(uint32_t size)
{
    if (!kernel_seams.guest_alloc)
        return 0;
    const guest_addr a = kernel_seams.guest_alloc(size, 16);
    if (a)
        guest_fill(a, 0, size);
    return a;
}
