// Guest threads. The first creation of the run runs the title's start
// routine inline on the creating (main) thread; every later one gets a host
// thread of its own with a 512 KB guest stack (at most 8 at once, a ninth
// runs inline). Each host thread that runs guest code carries its own guest
// register record, guest stack and TLS block. Guest suspension only takes
// effect when the target is outside the runtime (its busy depth is 0).
#pragma once

#include <cstdint>

#include "runtime/core/dispatch.h"
#include "runtime/kernel/objects/kernel_host_ref.h"

// The kernel's per-thread fields, beside the guest register record. Only the
// owning thread touches them.
struct KernelThreadState {
    // threads
    int32_t is_worker;
    struct KernelThreadRecord* thread_record;
    uint32_t stack_to_free;
    uint32_t thread_object;
    int32_t runs_guest_code;
    // A worker's way back to its host start routine (PsTerminateSystemThread).
    struct KernelThreadExit* exit_point;
    // IRQL and the interrupt gate
    uint8_t irql;
    int32_t in_isr;
    int32_t in_dpc;
    int32_t gate_depth;
    int32_t gate_held_by_raise;
    int32_t runtime_raise_depth;
    int32_t counted_raised;
    int32_t run_pending_next;
    int32_t in_raised_region;
    int64_t raise_start;
    // guest CPU lock
    int32_t cpu_guest;
    int32_t cpu_held;
    int32_t cpu_turn_open;
    int64_t cpu_turn_start_ns;
    int64_t cpu_soft_time_ns;
    int32_t cpu_soft_kind;
    uint32_t cpu_soft_value;
    // timer waits
    void* wait_timer_wakeable;
    void* wait_timer_plain;
    int32_t wait_timer_wakeable_failed;
    int32_t wait_timer_plain_failed;
};

extern constinit thread_local KernelThreadState kernel_thread_tls;
inline KernelThreadState* kthread() { return &kernel_thread_tls; }

// Per-thread host record: busy depth and the safe-point suspension counters.
enum : uint32_t {
    KTHREAD_RECORDS = 256,
    KTHREAD_MAX_STACKS = 8,
    KTHREAD_STACK_BYTES = 0x80000
};

// Guest thread object layout.
enum : uint32_t {
    GTHREAD_OBJ_TYPE = 0,      // byte, 6
    GTHREAD_OBJ_SIZE = 2,      // byte, 128 (4-byte units)
    GTHREAD_OBJ_SIGNAL = 4,    // dword, 1 once ended
    GTHREAD_OBJ_WAIT_HEAD = 8, // dwords +8, +12: empty list
    GTHREAD_OBJ_TLS = 0x28,    // dword, thread's TLS data
    GTHREAD_OBJ_EXIT = 0x120,  // dword, 259 while running
    GTHREAD_OBJ_BYTES = 512,
    GTHREAD_POOL_MAX = 256,
    GTHREAD_STILL_ACTIVE = 259,
};

// Services of kernel parts built elsewhere (heap stacks, contiguous pages,
// dispatcher shadow table), which tests stand in for. A null entry has a
// fallback noted.
struct KernelThreadSeams {
    // Guest thread stacks (top = block + 0x7FFF0, 0 when 8 are live or the
    // heap is out). Null: a recycling pool over kernel_seams.guest_alloc.
    guest_addr (*stack_alloc)(void);
    void (*stack_free)(guest_addr top);
    // One 4 KB page of contiguous guest memory. Null: kernel_seams.guest_alloc.
    guest_addr (*contiguous_page)(void);
    // Dispatcher shadow table: host object of a guest object's address, as a
    // use that keeps it open. set rebinds (closing an older different handle
    // after its last use); close drops the entry.
    void (*ke_shadow_set)(guest_addr object, void* host);
    KernelHostUse (*ke_shadow_get)(guest_addr object);
    void (*ke_shadow_close)(guest_addr object);
    // Host event of a title-built guest event (software method 5), or null.
    KernelHostUse (*title_kevent)(guest_addr event);
};
extern KernelThreadSeams kthread_seams;

struct KernelThreadRecord;

// Record of a host thread id (claimed when create is set); null when full.
KernelThreadRecord* kernel_thread_record_get(uint32_t thread_id, int create);
int32_t kernel_thread_record_busy(const KernelThreadRecord* r);
int32_t kernel_thread_record_pending(const KernelThreadRecord* r);
int32_t kernel_thread_record_parked(const KernelThreadRecord* r);

// Frees a record for another thread (its id may be reused by the host).
void kernel_thread_record_release(KernelThreadRecord* r);

KernelThreadRecord* kernel_thread_busy_enter();
void kernel_thread_busy_leave(int park_allowed);
void kernel_thread_mark_guest();
void kernel_thread_run_routine(guest_host_fn routine, uint32_t context1, uint32_t context2);
void kernel_pin_guest_thread(const char* name);
void guest_apc_call(guest_addr routine, uint32_t context, uint32_t argument);
void resume_token_dump();

// Thread stacks through the seam or the fallback pool.
guest_addr kernel_thread_stack_alloc();
void kernel_thread_stack_free(guest_addr top);

// Guest thread objects.
guest_addr guest_thread_object_alloc();
void kernel_thread_object_ref(guest_addr object);
void kernel_thread_object_unref(guest_addr object);
int32_t kernel_thread_object_refs(guest_addr object);
// TLS data placement; returns the new fs:[4] (start + size) or 0.
uint32_t kernel_tls_data_place(guest_addr object, uint32_t top, uint32_t size);

// End of a worker's guest life, with its routine returned or terminated:
// frees its stack, signals its thread object with status and drops its
// reference.
void kernel_thread_worker_end(uint32_t status);

// Starts a host thread for a guest routine; returns the host thread handle
// (null on failure).
void* kernel_thread_start(guest_host_fn routine, uint32_t context1, uint32_t context2, uint32_t stack_top,
                          guest_addr handle_out, uint32_t tls_size);

// Typed exports.
uint32_t xbox_PsCreateSystemThreadEx(guest_addr handle_out, uint32_t tls_size, uint32_t context1, uint32_t context2,
                                     uint8_t create_suspended, guest_addr routine);
uint32_t xbox_PsCreateSystemThread(guest_addr handle_out, uint32_t context1, uint32_t context2, guest_addr routine);
uint32_t xbox_PsTerminateSystemThread(uint32_t status);
uint32_t xbox_KeAlertThread(uint32_t thread);
uint32_t xbox_KeSetBasePriorityThread(guest_addr object, int32_t increment);
uint32_t xbox_NtSuspendThread(uint32_t thread, guest_addr previous_out);
uint32_t xbox_NtResumeThread(uint32_t thread, guest_addr previous_out);
// Host priority <-> guest priority increment.
int32_t kernel_priority_from_increment(int32_t increment);
int32_t kernel_priority_to_guest(int32_t host_priority);

// Host side (kernel_threads_win32.cpp).
// Host thread of a guest handle, held for the use.
KernelHostUse kernel_thread_host_from_guest(uint32_t handle);
int32_t kernel_host_thread_priority(void* thread);
int32_t kernel_host_thread_set_priority(void* thread, int32_t priority);
uint32_t kernel_host_suspend(void* thread, guest_addr previous_out, uint32_t guest_handle);
uint32_t kernel_host_resume(void* thread, guest_addr previous_out);
uint32_t kernel_host_thread_id();
void kernel_host_yield();
// Ends the calling worker: back to its host start routine, which cleans up
// and returns status; a thread without one exits at once.
void kernel_host_exit_thread(uint32_t status);

// Installs busy enter/leave, mark guest and the APC call into kernel_seams.
void kernel_threads_install();

// Forget creations, the object pool and cached switches. For tests.
void kernel_threads_reset_for_test();
int32_t kernel_threads_creation_count();
