#include "runtime/kernel/objects/kernel_handles.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "runtime/core/mlog.h"
#include "runtime/core/module_state.h"
#include "runtime/kernel/callpath/kernel_bridge_seams.h"
#include "runtime/kernel/callpath/kernel_bridges_private.h"
#include "runtime/kernel/callpath/kernel_data.h"
#include "runtime/kernel/diag/kernel_log.h"
#include "runtime/kernel/io/kernel_files.h"
#include "runtime/kernel/sched/kernel_threads.h"
#include "runtime/kernel/callpath/kernel_thunks.h"

MLOG_MODULE("  [KERNEL] ");
MLOG_MODULE_NAMED(mlog_bridge, "  [BRIDGE] ");

enum : uint32_t {
    KHANDLE_DUP_CLOSE_SOURCE = 1,
    KHANDLE_DUP_REPORTS = 8,
    KHANDLE_CELL_245 = 0x548, // from the kernel data block
    KHANDLE_CELL_249 = 0x550,
    KSYMLINK_QUERY_REPORTS = 4,
};

static const char KSYMLINK_QUERY_TARGET[] = "\\Device\\CdRom0";

// Entry i holds index i (entry 0 unused): the table's reference to the host
// object. The lock covers table updates and taking a use, never a host call.
static KernelHostCell* khandle_table[KHANDLE_TABLE_SIZE + 1];
static std::atomic<uint32_t> khandle_spin;
// Guest thread object named by each index.
static std::atomic<uint32_t> khandle_binding[KHANDLE_TABLE_SIZE + 1];

// Links change while other threads translate paths: every access is under
// the lock, and readers get copies.
static SymbolicLinkEntry ksymlink_table[KSYMLINK_TABLE_SIZE];
static std::atomic<uint32_t> ksymlink_spin;
static thread_local char ksymlink_target_copy[KSYMLINK_TARGET_MAX];

struct KernelHandlesState {
    StateAtomic<int32_t> dup_failures;
    StateAtomic<int32_t> symlink_query_reports;
};
static KernelHandlesState s_khandles;

static void khandle_lock()
{
    uint32_t expected = 0;
    while (!khandle_spin.compare_exchange_weak(expected, 1, std::memory_order_acquire)) {
        expected = 0;
        kernel_host_yield();
    }
}

static void khandle_unlock() { khandle_spin.exchange(0, std::memory_order_release); }

static void ksymlink_lock()
{
    uint32_t expected = 0;
    while (!ksymlink_spin.compare_exchange_weak(expected, 1, std::memory_order_acquire)) {
        expected = 0;
        kernel_host_yield();
    }
}

static void ksymlink_unlock() { ksymlink_spin.exchange(0, std::memory_order_release); }

static bool khandle_host_invalid(void* host) { return host == nullptr || host == (void*)(intptr_t)-1; }

uint32_t kernel_handle_index(uint32_t guest_handle)
{
    if ((guest_handle & 0xFF000000u) != KERNEL_HANDLE_TAG)
        return 0;
    const uint32_t index = guest_handle & 0x00FFFFFFu;
    return index >= 1 && index <= KHANDLE_TABLE_SIZE ? index : 0;
}

static void khandle_cell_close(void* host) { xbox_NtClose(host); }

uint32_t kernel_handle_table_add(void* host, int reuse)
{
    if (khandle_host_invalid(host))
        return 0;
    KernelHostCell* cell = kernel_host_cell_new(host, khandle_cell_close);
    if (!cell) {
        MLOG(mlog_bridge, MLOG_WARN, "handle table: out of memory");
        return 0;
    }
    uint32_t found = 0;
    bool placed = false;
    khandle_lock();
    if (reuse == 0)
        for (uint32_t i = 1; i <= KHANDLE_TABLE_SIZE && !found; i++)
            if (khandle_table[i] && khandle_table[i]->host == host)
                found = i;
    for (uint32_t i = 1; i <= KHANDLE_TABLE_SIZE && !found; i++)
        if (khandle_table[i] == nullptr) {
            khandle_table[i] = cell;
            found = i;
            placed = true;
        }
    khandle_unlock();
    if (!placed) {
        cell->close = nullptr; // the caller keeps its host handle
        kernel_host_cell_release(cell);
    }
    if (!found) {
        MLOG(mlog_bridge, MLOG_INFO, "handle table full");
        return 0;
    }
    return KERNEL_HANDLE_TAG | found;
}

void* kernel_handle_table_entry(uint32_t index)
{
    if (index < 1 || index > KHANDLE_TABLE_SIZE)
        return nullptr;
    khandle_lock();
    void* host = khandle_table[index] ? khandle_table[index]->host : nullptr;
    khandle_unlock();
    return host;
}

static KernelHostUse khandle_entry_use(uint32_t index)
{
    if (index < 1 || index > KHANDLE_TABLE_SIZE)
        return KernelHostUse();
    KernelHostUse use;
    khandle_lock();
    if (KernelHostCell* cell = khandle_table[index]) {
        kernel_host_cell_ref(cell);
        use = KernelHostUse::counted(cell);
    }
    khandle_unlock();
    return use;
}

KernelHostUse kernel_handle_use(uint32_t guest_handle)
{
    if ((guest_handle & 0xFF000000u) == KERNEL_HANDLE_TAG)
        return khandle_entry_use(kernel_handle_index(guest_handle));
    if (guest_handle >= KERNEL_PSEUDO_HANDLE_MIN)
        return KernelHostUse((void*)(intptr_t)(int32_t)guest_handle);
    return KernelHostUse((void*)(uintptr_t)guest_handle);
}

void* kernel_handle_to_host(uint32_t guest_handle)
{
    if ((guest_handle & 0xFF000000u) == KERNEL_HANDLE_TAG)
        return kernel_handle_table_entry(kernel_handle_index(guest_handle));
    return kernel_handle_use(guest_handle).get();
}

// ---- Guest thread objects ---------------------------------------------------

// The pool and its counts belong to the thread module; these names are the
// ones the handle code and the object exports use.
void thread_object_ref(guest_addr object) { kernel_thread_object_ref(object); }
void thread_object_unref(guest_addr object) { kernel_thread_object_unref(object); }

void handle_bind_thread_object(uint32_t guest_handle, guest_addr object)
{
    const uint32_t index = kernel_handle_index(guest_handle);
    if (index == 0 || object == 0)
        return;
    thread_object_ref(object);
    const guest_addr old = khandle_binding[index].exchange(object);
    if (old)
        thread_object_unref(old);
}

void handle_unbind_thread_object(uint32_t guest_handle)
{
    const uint32_t index = kernel_handle_index(guest_handle);
    if (index == 0)
        return;
    const guest_addr old = khandle_binding[index].exchange(0);
    if (old)
        thread_object_unref(old);
}

guest_addr handle_thread_object(uint32_t guest_handle)
{
    const uint32_t index = kernel_handle_index(guest_handle);
    return index ? khandle_binding[index].load() : 0;
}

// ---- Close, duplicate, references -------------------------------------------

void xbox_NtClose(void* host)
{
    file_host_close_prepare(host);
    kernel_host_handle_close(host);
}

uint32_t kernel_handle_close(uint32_t guest_handle)
{
    if (kernel_call_within_budget()) {
        LOG_INFO("NtClose: handle=0x%08X", guest_handle);
        fflush(stderr);
    }
    file_async_forget(guest_handle);
    const uint32_t index = kernel_handle_index(guest_handle);
    if (index == 0)
        return KSTATUS_SUCCESS;
    handle_unbind_thread_object(guest_handle);
    khandle_lock();
    KernelHostCell* cell = khandle_table[index];
    khandle_table[index] = nullptr;
    khandle_unlock();
    // The host handle closes now, or when the last call still using it ends.
    if (cell)
        kernel_host_cell_release(cell);
    return KSTATUS_SUCCESS;
}

uint32_t xbox_NtDuplicateObject(uint32_t source, guest_addr target_out, uint32_t options)
{
    const KernelHostUse use = kernel_handle_use(source);
    void* host = use.get();
    if (target_out == 0)
        return KSTATUS_INVALID_PARAMETER;
    // A table entry's host handle may be in use on another thread: the copy
    // is taken without closing it, and the entry is emptied the table's way.
    const bool table_source = kernel_handle_index(source) != 0;
    const uint32_t host_options = table_source ? options & 2u : options & 3u;
    void* dup = nullptr;
    uint32_t error = 0;
    if (!kernel_host_handle_duplicate(host, host_options, &dup, &error)) {
        if (s_khandles.dup_failures.fetch_add(1) < (int32_t)KHANDLE_DUP_REPORTS)
            LOG_ERROR("NtDuplicateObject: token=0x%08X handle=%p failed (error %lu)", source, host,
                      (unsigned long)error);
        return KSTATUS_UNSUCCESSFUL;
    }
    if (dup == (void*)(intptr_t)-1) {
        guest_st32(target_out, 0xFFFFFFFFu);
    } else {
        // The source entry is still taken here, so the copy gets an index of its own.
        const uint32_t target = kernel_handle_table_add(dup, 1);
        guest_st32(target_out, target);
        const guest_addr object = handle_thread_object(source);
        if (object)
            handle_bind_thread_object(target, object);
        if (options & KHANDLE_DUP_CLOSE_SOURCE)
            handle_unbind_thread_object(source);
    }
    if ((options & KHANDLE_DUP_CLOSE_SOURCE) && table_source)
        kernel_handle_close(source);
    return KSTATUS_SUCCESS;
}

guest_addr kernel_reference_object_by_handle(uint32_t guest_handle)
{
    guest_addr object = 0;
    if (guest_handle == KHANDLE_CURRENT_THREAD) {
        KernelThreadState* t = kthread();
        if (t->thread_object == 0)
            t->thread_object = guest_thread_object_alloc();
        object = t->thread_object;
    } else {
        object = handle_thread_object(guest_handle);
    }
    if (object)
        thread_object_ref(object);
    return object;
}

// ---- Symbolic links ----------------------------------------------------------

// Entry in use named name, or null. Under the lock.
static SymbolicLinkEntry* ksymlink_find(const char* name)
{
    for (SymbolicLinkEntry& e : ksymlink_table)
        if (e.in_use && strcmp(e.name, name) == 0)
            return &e;
    return nullptr;
}

int symlink_lookup(const char* name, SymbolicLinkEntry* out)
{
    if (!name)
        return 0;
    ksymlink_lock();
    const SymbolicLinkEntry* e = ksymlink_find(name);
    if (e && out)
        *out = *e;
    ksymlink_unlock();
    return e != nullptr;
}

const char* symlink_target(const char* name)
{
    if (!name)
        return nullptr;
    ksymlink_lock();
    const SymbolicLinkEntry* e = ksymlink_find(name);
    if (e)
        memcpy(ksymlink_target_copy, e->target, sizeof ksymlink_target_copy);
    ksymlink_unlock();
    return e ? ksymlink_target_copy : nullptr;
}

// Copies at most capacity - 1 bytes of a counted string, terminated; the
// copy also stops at an embedded terminator.
static void ksymlink_copy(char* out, uint32_t capacity, const KernelString* s)
{
    uint32_t n = 0;
    if (s && s->buffer)
        for (; n < s->length && n + 1 < capacity && s->buffer[n]; n++)
            out[n] = s->buffer[n];
    out[n] = 0;
}

uint32_t xbox_IoCreateSymbolicLink(const KernelString* link, const KernelString* device)
{
    if (!link)
        return KSTATUS_INVALID_PARAMETER;
    char name[KSYMLINK_NAME_MAX];
    char target[KSYMLINK_TARGET_MAX];
    ksymlink_copy(name, sizeof name, link);
    ksymlink_copy(target, sizeof target, device);
    if (name[0] == 0)
        return KSTATUS_INVALID_PARAMETER;
    // Lookup and insertion under one hold, so two creations of one name
    // cannot both succeed.
    ksymlink_lock();
    SymbolicLinkEntry* free_entry = nullptr;
    const bool exists = ksymlink_find(name) != nullptr;
    if (!exists)
        for (SymbolicLinkEntry& e : ksymlink_table)
            if (!e.in_use) {
                free_entry = &e;
                break;
            }
    if (free_entry) {
        memcpy(free_entry->name, name, sizeof name);
        memcpy(free_entry->target, target, sizeof target);
        free_entry->in_use = 1;
    }
    ksymlink_unlock();
    if (exists) {
        kernel_log(KLOG_WARN, "IO", "IoCreateSymbolicLink: '%s' already exists", name);
        return KSTATUS_OBJECT_NAME_COLLISION;
    }
    if (free_entry) {
        kernel_log(KLOG_DEBUG, "IO", "IoCreateSymbolicLink: '%s' -> '%s'", name, target);
        return KSTATUS_SUCCESS;
    }
    kernel_log(KLOG_ERROR, "IO", "IoCreateSymbolicLink: table full (%d), dropping '%s'", (int)KSYMLINK_TABLE_SIZE,
               name);
    return KSTATUS_INSUFFICIENT_RESOURCES;
}

uint32_t xbox_IoDeleteSymbolicLink(const KernelString* link)
{
    if (!link)
        return KSTATUS_INVALID_PARAMETER;
    char name[KSYMLINK_NAME_MAX];
    ksymlink_copy(name, sizeof name, link);
    ksymlink_lock();
    SymbolicLinkEntry* e = ksymlink_find(name);
    if (e)
        *e = SymbolicLinkEntry{};
    ksymlink_unlock();
    if (!e) {
        kernel_log(KLOG_WARN, "IO", "IoDeleteSymbolicLink: '%s' not found", name);
        return KSTATUS_OBJECT_NAME_NOT_FOUND;
    }
    kernel_log(KLOG_DEBUG, "IO", "IoDeleteSymbolicLink: '%s'", name);
    return KSTATUS_SUCCESS;
}

// ---- Bridges -------------------------------------------------------------------

void kernel_bridge_NtClose() { kernel_result(kernel_handle_close(bridge_arg32(0))); }

void kernel_bridge_NtDuplicateObject()
{
    kernel_result(xbox_NtDuplicateObject(bridge_arg32(0), bridge_arg32(1), bridge_arg32(2)));
}

static void khandle_store_fixed(uint32_t value)
{
    const guest_addr out = bridge_arg32(0);
    if (out)
        guest_st32(out, value);
    kernel_result(KSTATUS_SUCCESS);
}

void kernel_bridge_handle_188() { khandle_store_fixed(KHANDLE_ORDINAL_188); }
void kernel_bridge_handle_203() { khandle_store_fixed(KHANDLE_ORDINAL_203); }

void kernel_bridge_NtQuerySymbolicLinkObject()
{
    const guest_addr str = bridge_arg32(1);
    const guest_addr length_out = bridge_arg32(2);
    const uint32_t length = sizeof KSYMLINK_QUERY_TARGET - 1;
    if (length_out)
        guest_st32(length_out, length);
    const guest_addr buffer = str ? guest_ld32(str + GSTRING_BUFFER) : 0;
    const uint16_t max_length = str ? guest_ld16(str + GSTRING_MAX_LENGTH) : 0;
    if (buffer != 0 && max_length > length) {
        guest_write(buffer, KSYMLINK_QUERY_TARGET, sizeof KSYMLINK_QUERY_TARGET);
        guest_st16(str + GSTRING_LENGTH, (uint16_t)length);
        kernel_result(KSTATUS_SUCCESS);
        return;
    }
    if (str && s_khandles.symlink_query_reports.fetch_add(1) < (int32_t)KSYMLINK_QUERY_REPORTS) {
        LOG_ERROR("NtQuerySymbolicLinkObject: buffer 0x%08X max=%u cannot hold %u bytes; returning "
                  "STATUS_BUFFER_TOO_SMALL",
                  buffer, (unsigned)max_length, (unsigned)sizeof KSYMLINK_QUERY_TARGET);
        fflush(stderr);
    }
    kernel_result(KSTATUS_BUFFER_TOO_SMALL);
}

void kernel_bridge_ignore_241() { kernel_result(KSTATUS_SUCCESS); }

void kernel_bridge_reference_by_handle()
{
    const guest_addr object = kernel_reference_object_by_handle(bridge_arg32(0));
    const guest_addr out = bridge_arg32(2);
    if (out)
        guest_st32(out, object);
    kernel_result(KSTATUS_SUCCESS);
}

void kernel_bridge_ObReferenceObjectByName()
{
    const guest_addr name = bridge_arg32(0);
    if (name == 0) {
        kernel_result(KSTATUS_INVALID_PARAMETER);
        return;
    }
    const guest_addr out = bridge_arg32(4);
    if (out)
        guest_st32(out, 0);
    const uint16_t length = guest_ld16(name + GSTRING_LENGTH);
    const guest_addr buffer = guest_ld32(name + GSTRING_BUFFER);
    if (buffer && guest_range_valid(buffer, length))
        kernel_log(KLOG_WARN, "OB", "ObReferenceObjectByName: '%.*s' (not found - stubbed)", (int)length,
                   (const char*)guest_ptr(buffer));
    else
        kernel_log(KLOG_WARN, "OB", "ObReferenceObjectByName: '%.*s' (not found - stubbed)", 0, "");
    kernel_result(KSTATUS_OBJECT_NAME_NOT_FOUND);
}

void kernel_bridge_dereference_fast()
{
    thread_object_unref(guest_cpu()->ecx);
    kernel_result(0);
}

void kernel_bridge_reference_fast()
{
    thread_object_ref(guest_cpu()->ecx);
    kernel_result(0);
}

static void khandle_object_cell(uint32_t offset)
{
    const guest_addr a = kernel_data_block() + offset;
    guest_st32(a, a);
    kernel_result(a);
}

void kernel_bridge_object_cell_245() { khandle_object_cell(KHANDLE_CELL_245); }
void kernel_bridge_object_cell_249() { khandle_object_cell(KHANDLE_CELL_249); }

// Host view of a guest counted string whose buffer stays in guest memory.
static const KernelString* ksymlink_string(guest_addr s, KernelString* out)
{
    const guest_addr buffer = guest_ld32(s + GSTRING_BUFFER);
    uint16_t length = guest_ld16(s + GSTRING_LENGTH);
    if (buffer && !guest_range_valid(buffer, length))
        length = 0; // outside guest memory: read nothing
    *out = KernelString{length, guest_ld16(s + GSTRING_MAX_LENGTH), buffer ? (char*)guest_ptr(buffer) : nullptr};
    return out;
}

void kernel_bridge_IoCreateSymbolicLink()
{
    const guest_addr link = bridge_arg32(0);
    const guest_addr device = bridge_arg32(1);
    if (link == 0) {
        kernel_result(KSTATUS_INVALID_PARAMETER);
        return;
    }
    KernelString l, d;
    kernel_result(xbox_IoCreateSymbolicLink(ksymlink_string(link, &l), device ? ksymlink_string(device, &d) : nullptr));
}

void kernel_bridge_IoDeleteSymbolicLink()
{
    const guest_addr link = bridge_arg32(0);
    if (link == 0) {
        kernel_result(KSTATUS_INVALID_PARAMETER);
        return;
    }
    KernelString l;
    kernel_result(xbox_IoDeleteSymbolicLink(ksymlink_string(link, &l)));
}

void kernel_handles_reset_for_test()
{
    khandle_lock();
    for (KernelHostCell*& e : khandle_table) {
        if (e) {
            e->close = nullptr; // closes nothing: the test owns its handles
            kernel_host_cell_release(e);
        }
        e = nullptr;
    }
    khandle_unlock();
    for (auto& b : khandle_binding)
        b.store(0);
    ksymlink_lock();
    for (SymbolicLinkEntry& e : ksymlink_table)
        e = SymbolicLinkEntry{};
    ksymlink_unlock();
    s_khandles = KernelHandlesState{};
}
