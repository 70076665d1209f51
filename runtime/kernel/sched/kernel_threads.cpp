#include "runtime/kernel/sched/kernel_threads.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/core/mlog.h"
#include "runtime/core/module_state.h"
#include "runtime/core/switches.h"
#include "runtime/kernel/callpath/kernel_bridge.h"
#include "runtime/kernel/callpath/kernel_bridge_seams.h"
#include "runtime/kernel/callpath/kernel_bridges_private.h"
#include "runtime/kernel/sched/kernel_cpulock.h"
#include "runtime/kernel/sched/kernel_interrupts.h"
#include "runtime/kernel/sched/kernel_irql.h"
#include "runtime/kernel/diag/kernel_log.h"

MLOG_MODULE("  [KERNEL] ");

constinit thread_local KernelThreadState kernel_thread_tls = {};
KernelThreadSeams kthread_seams = {};

enum : uint32_t {
    KTHREAD_PLACEHOLDER_EX = 0xBEEF0001,
    KTHREAD_PLACEHOLDER = 0xBEEF0002,
    KTHREAD_TLS_MAX = 0x10000,
};

struct KernelThreadsState {
    // Creations are expected from one guest thread at a time (all guest threads
    // share one core), so these are plain members.
    int32_t creations;
    int create_suspended;
    guest_addr stack_blocks[KTHREAD_MAX_STACKS];
    uint8_t stack_live[KTHREAD_MAX_STACKS];
    StateAtomic<int32_t> object_refs[GTHREAD_POOL_MAX];
    uint32_t object_count;
};
static KernelThreadsState s_kthreads;

int32_t kernel_threads_creation_count() { return s_kthreads.creations; }
int kernel_thread_create_suspended_flag() { return s_kthreads.create_suspended; }

// ---- Thread stacks (fallback pool) -----------------------------------------

static std::atomic<int> kthread_stack_spin;

static void kthread_spin_lock(std::atomic<int>* flag)
{
    int expected = 0;
    while (!flag->compare_exchange_weak(expected, 1)) {
        expected = 0;
        kernel_host_yield();
    }
}

guest_addr kernel_thread_stack_alloc()
{
    if (kthread_seams.stack_alloc)
        return kthread_seams.stack_alloc();
    guest_addr top = 0;
    kthread_spin_lock(&kthread_stack_spin);
    for (uint32_t i = 0; i < KTHREAD_MAX_STACKS && top == 0; i++) {
        if (s_kthreads.stack_live[i])
            continue;
        if (s_kthreads.stack_blocks[i] == 0 && kernel_seams.guest_alloc)
            s_kthreads.stack_blocks[i] = kernel_seams.guest_alloc(KTHREAD_STACK_BYTES, 0x1000);
        if (s_kthreads.stack_blocks[i] == 0)
            break;
        s_kthreads.stack_live[i] = 1;
        top = s_kthreads.stack_blocks[i] + KTHREAD_STACK_BYTES - 16;
    }
    kthread_stack_spin.store(0);
    return top;
}

void kernel_thread_stack_free(guest_addr top)
{
    if (top == 0)
        return;
    if (kthread_seams.stack_free) {
        kthread_seams.stack_free(top);
        return;
    }
    kthread_spin_lock(&kthread_stack_spin);
    for (uint32_t i = 0; i < KTHREAD_MAX_STACKS; i++)
        if (s_kthreads.stack_blocks[i] && s_kthreads.stack_blocks[i] + KTHREAD_STACK_BYTES - 16 == top)
            s_kthreads.stack_live[i] = 0;
    kthread_stack_spin.store(0);
}

// ---- Guest thread objects --------------------------------------------------

static guest_addr kthread_objects[GTHREAD_POOL_MAX];
static std::atomic<int> kthread_pool_spin;

// Pool index of an object, or -1. Under the pool lock: allocation appends
// to the pool on other threads.
static int kthread_object_index_locked(guest_addr object)
{
    for (uint32_t i = 0; i < s_kthreads.object_count; i++)
        if (kthread_objects[i] == object)
            return (int)i;
    return -1;
}

static int kthread_object_index(guest_addr object)
{
    kthread_spin_lock(&kthread_pool_spin);
    const int i = kthread_object_index_locked(object);
    kthread_pool_spin.store(0);
    return i;
}

static void kthread_object_init(guest_addr o)
{
    guest_fill(o, 0, GTHREAD_OBJ_BYTES);
    guest_st8(o + GTHREAD_OBJ_TYPE, 6);
    guest_st8(o + GTHREAD_OBJ_SIZE, GTHREAD_OBJ_BYTES / 4);
    guest_st32(o + GTHREAD_OBJ_WAIT_HEAD, o + GTHREAD_OBJ_WAIT_HEAD);
    guest_st32(o + GTHREAD_OBJ_WAIT_HEAD + 4, o + GTHREAD_OBJ_WAIT_HEAD);
    guest_st32(o + GTHREAD_OBJ_EXIT, GTHREAD_STILL_ACTIVE);
}

guest_addr guest_thread_object_alloc()
{
    kthread_spin_lock(&kthread_pool_spin);
    int found = -1;
    for (uint32_t i = 0; i < s_kthreads.object_count && found < 0; i++)
        if (s_kthreads.object_refs[i].load() == 0)
            found = (int)i;
    if (found < 0 && s_kthreads.object_count < GTHREAD_POOL_MAX) {
        guest_addr page = kthread_seams.contiguous_page ? kthread_seams.contiguous_page()
                          : kernel_seams.guest_alloc    ? kernel_seams.guest_alloc(0x1000, 0x1000)
                                                        : 0;
        if (page) {
            found = (int)s_kthreads.object_count;
            for (uint32_t k = 0; k < 0x1000 / GTHREAD_OBJ_BYTES; k++)
                kthread_objects[s_kthreads.object_count++] = page + k * GTHREAD_OBJ_BYTES;
        }
    }
    guest_addr o = 0;
    if (found >= 0) {
        s_kthreads.object_refs[found].store(1);
        o = kthread_objects[found];
    }
    kthread_pool_spin.store(0);
    if (o == 0) {
        if (s_kthreads.object_count >= GTHREAD_POOL_MAX) {
            LOG_INFO("no guest thread object (pool of %d full)", (int)GTHREAD_POOL_MAX);
            fflush(stderr);
        }
        return 0;
    }
    kthread_object_init(o);
    return o;
}

// Counts change only while the object is allocated (count >= 1), so a stray
// reference to a free object neither revives nor underflows it.
static int32_t kthread_object_count_step(int i, int32_t step)
{
    int32_t n = s_kthreads.object_refs[i].load();
    while (n >= 1 && !s_kthreads.object_refs[i].compare_exchange_weak(n, n + step)) {
    }
    return n; // the count before the step; 0 or less: no change
}

void kernel_thread_object_ref(guest_addr object)
{
    const int i = kthread_object_index(object);
    if (i >= 0)
        kthread_object_count_step(i, 1);
}

void kernel_thread_object_unref(guest_addr object)
{
    const int i = kthread_object_index(object);
    if (i < 0 || kthread_object_count_step(i, -1) != 1 || !kthread_seams.ke_shadow_close)
        return;
    // The object is free now and may already serve a new thread, whose host
    // handle is in the shadow entry by then: the entry is dropped only if the
    // object is still free, with allocation held off meanwhile.
    kthread_spin_lock(&kthread_pool_spin);
    if (s_kthreads.object_refs[i].load() == 0)
        kthread_seams.ke_shadow_close(object);
    kthread_pool_spin.store(0);
}

int32_t kernel_thread_object_refs(guest_addr object)
{
    const int i = kthread_object_index(object);
    return i < 0 ? -1 : s_kthreads.object_refs[i].load();
}

uint32_t kernel_tls_data_place(guest_addr object, uint32_t top, uint32_t size)
{
    if (object == 0 || top == 0 || size == 0 || (size & 3) != 0 || size > KTHREAD_TLS_MAX)
        return 0;
    const uint32_t start = (top - size) & ~15u;
    guest_fill(start, 0, top - start);
    guest_st32(object + GTHREAD_OBJ_TLS, start);
    guest_st32(guest_cpu()->fs_base + 4, start + size);
    return start + size;
}

// ---- Running routines ------------------------------------------------------

void kernel_thread_mark_guest() { kthread()->runs_guest_code = 1; }

void kernel_thread_run_routine(guest_host_fn routine, uint32_t context1, uint32_t context2)
{
    GuestCpuState* c = guest_cpu();
    const int taken = cpu_lock_callback_enter();
    const uint32_t esp = c->esp;
    guest_push32(context2);
    guest_push32(context1);
    guest_push32(0);
    c->ebp = c->esp;
    routine();
    c->esp = esp;
    cpu_lock_callback_exit(taken);
}

static guest_host_fn kthread_resolve(guest_addr a)
{
    guest_host_fn fn = dispatch_lookup(a);
    return fn ? fn : dispatch_fixed_target(a);
}

void guest_apc_call(guest_addr routine, uint32_t context, uint32_t argument)
{
    GuestCpuState* c = guest_cpu();
    guest_host_fn fn = kthread_resolve(routine);
    if (!fn) {
        guest_host_fn k = dispatch_kernel_lookup(routine);
        if (!k) {
            LOG_WARN("file I/O APC 0x%08X unresolved (kernel ordinal %u)", routine, 0u);
            fflush(stderr);
            return;
        }
        fn = k;
    }
    const uint32_t eax = c->eax, ecx = c->ecx, edx = c->edx, ebx = c->ebx, esi = c->esi, edi = c->edi;
    const uint32_t esp = c->esp;
    guest_push32(0);
    guest_push32(argument);
    guest_push32(context);
    guest_push32(0);
    const int taken = cpu_lock_callback_enter();
    fn();
    cpu_lock_callback_exit(taken);
    c->eax = eax, c->ecx = ecx, c->edx = edx, c->ebx = ebx, c->esi = esi, c->edi = edi;
    c->esp = esp;
}

// ---- Creation --------------------------------------------------------------

static int kthread_workers_inline()
{
    static int cached = -1;
    if (cached < 0) {
        char text[16];
        cached = switch_text(SW_WORKERS, text, sizeof text) && strcmp(text, "inline") == 0;
    }
    return cached;
}

static void kthread_first_inline(guest_host_fn fn, uint32_t tls_size, uint32_t context1, uint32_t context2, int ex)
{
    GuestCpuState* c = guest_cpu();
    if (ex && tls_size != 0) {
        const uint32_t rounded = (tls_size + 15) & ~15u;
        const guest_addr block = kernel_seams.guest_alloc ? kernel_seams.guest_alloc(rounded, 16) : 0;
        if (block) {
            const guest_addr object = guest_ld32(c->fs_base + 0x28);
            const uint32_t placed = kernel_tls_data_place(object, block + rounded, tls_size);
            const uint32_t start = placed ? placed - tls_size : 0;
            LOG_INFO("PsCreateSystemThreadEx: %u-byte TLS at 0x%08X, fs:[4] = 0x%08X", tls_size, start, placed);
            fflush(stderr);
        }
    }
    kernel_thread_mark_guest();
    kernel_pin_guest_thread("guest-main");
    const uint32_t esp = c->esp;
    guest_push32(context2);
    guest_push32(context1);
    guest_push32(0);
    const int taken = cpu_lock_callback_enter();
    fn();
    cpu_lock_callback_exit(taken);
    c->esp = esp;
    if (ex) {
        LOG_INFO("PsCreateSystemThreadEx: main thread returned (g_eax=0x%08X)", c->eax);
        fflush(stderr);
    }
}

static uint32_t kthread_create(guest_addr handle_out, uint32_t tls_size, uint32_t context1, uint32_t context2,
                               int suspended, guest_addr routine, int ex)
{
    const char* name = ex ? "PsCreateSystemThreadEx" : "PsCreateSystemThread";
    if (!ex && handle_out)
        guest_st32(handle_out, KTHREAD_PLACEHOLDER);
    const int first = s_kthreads.creations++ == 0;
    if (ex) {
        LOG_INFO("PsCreateSystemThreadEx #%d: routine=0x%08X ctx1=0x%08X ctx2=0x%08X", s_kthreads.creations, routine,
                 context1, context2);
        fflush(stderr);
        if (handle_out)
            guest_st32(handle_out, KTHREAD_PLACEHOLDER_EX);
    }
    if (routine == 0)
        return 0;
    guest_host_fn fn = kthread_resolve(routine);
    if (!fn) {
        LOG_WARN("%s: start routine 0x%08X not found in dispatch!", name, routine);
        fflush(stderr);
        return 0;
    }
    if (first) {
        kthread_first_inline(fn, tls_size, context1, context2, ex);
        return 0;
    }
    if (ex && kthread_workers_inline()) {
        LOG_INFO("RECOMP_WORKERS=inline: running worker 0x%08X on this thread", routine);
        fflush(stderr);
        kernel_thread_run_routine(fn, context1, context2);
        return 0;
    }
    const guest_addr top = kernel_thread_stack_alloc();
    if (top == 0) {
        if (ex) {
            LOG_WARN("PsCreateSystemThreadEx: out of thread stacks, running worker 0x%08X inline", routine);
            fflush(stderr);
        }
        kernel_thread_run_routine(fn, context1, context2);
        return 0;
    }
    s_kthreads.create_suspended = ex && suspended;
    kernel_thread_start(fn, context1, context2, top, handle_out, ex ? tls_size : 0);
    s_kthreads.create_suspended = 0;
    if (ex) {
        LOG_INFO("PsCreateSystemThreadEx: spawned worker 0x%08X (ctx=0x%08X, stack top 0x%08X)", routine, context1,
                 top);
        fflush(stderr);
    }
    return 0;
}

uint32_t xbox_PsCreateSystemThreadEx(guest_addr handle_out, uint32_t tls_size, uint32_t context1, uint32_t context2,
                                     uint8_t create_suspended, guest_addr routine)
{
    return kthread_create(handle_out, tls_size, context1, context2, create_suspended != 0, routine, 1);
}

uint32_t xbox_PsCreateSystemThread(guest_addr handle_out, uint32_t context1, uint32_t context2, guest_addr routine)
{
    return kthread_create(handle_out, 0, context1, context2, 0, routine, 0);
}

uint32_t xbox_PsTerminateSystemThread(uint32_t status)
{
    KernelThreadState* t = kthread();
    LOG_INFO("PsTerminateSystemThread: status=0x%08X%s", status, t->is_worker ? " (worker)" : " (main)");
    fflush(stderr);
    if (!t->is_worker)
        return status;
    cpu_lock_thread_end();
    kernel_host_exit_thread(status);
    return status;
}

void kernel_thread_worker_end(uint32_t status)
{
    KernelThreadState* t = kthread();
    kernel_thread_stack_free(t->stack_to_free);
    t->stack_to_free = 0;
    if (t->thread_object) {
        guest_st32(t->thread_object + GTHREAD_OBJ_EXIT, status);
        std::atomic_ref<uint32_t>(*(uint32_t*)guest_ptr(t->thread_object + GTHREAD_OBJ_SIGNAL)).exchange(1);
        kernel_thread_object_unref(t->thread_object);
        t->thread_object = 0;
    }
}

// ---- Priority --------------------------------------------------------------

int32_t kernel_priority_from_increment(int32_t increment)
{
    if (increment < 0)
        increment = 0;
    return increment <= 2 ? increment : 15;
}

int32_t kernel_priority_to_guest(int32_t p)
{
    return (p == 1 || p == 2 || p == 15 || p == -15 || p == -2 || p == -1) ? p : 0;
}

static int kthread_prio_mode()
{
    static int mode = -1;
    if (mode < 0) {
        mode = (int)switch_int(SW_GUEST_PRIO);
        if (mode < 0)
            mode = 1; // any value other than 0 and 2 applies every increment
    }
    return mode;
}

static KernelHostUse kthread_host_for_object(guest_addr object)
{
    KernelHostUse h = kthread_seams.ke_shadow_get && object ? kthread_seams.ke_shadow_get(object) : KernelHostUse();
    return h ? std::move(h) : kernel_thread_host_from_guest(0xFFFFFFFEu);
}

uint32_t xbox_KeSetBasePriorityThread(guest_addr object, int32_t increment)
{
    const int mode = kthread_prio_mode();
    if (mode == 0 || (mode == 2 && (increment == 0 || increment >= 15)))
        return 0;
    const KernelHostUse thread = kthread_host_for_object(object);
    const int32_t win32 = kernel_priority_from_increment(increment);
    const int32_t prev = kernel_priority_to_guest(kernel_host_thread_set_priority(thread.get(), win32));
    kernel_log(KLOG_DEBUG, "THREAD", "KeSetBasePriorityThread: thread=%p, increment=%d (win32=%d), prev=%d",
               thread.get(), increment, win32, prev);
    return (uint32_t)prev;
}

// ---- Bridges ---------------------------------------------------------------

void kernel_bridge_PsCreateSystemThreadEx()
{
    kernel_result(xbox_PsCreateSystemThreadEx(bridge_arg32(0), bridge_arg32(3), bridge_arg32(5), bridge_arg32(6),
                                              (uint8_t)bridge_arg32(7), bridge_arg32(9)));
}

void kernel_bridge_PsCreateSystemThread()
{
    kernel_result(xbox_PsCreateSystemThread(bridge_arg32(0), bridge_arg32(4), bridge_arg32(5), bridge_arg32(6)));
}

void kernel_bridge_PsTerminateSystemThread()
{
    const uint32_t status = bridge_arg32(0);
    kernel_result(status);
    xbox_PsTerminateSystemThread(status);
}

void kernel_bridge_KeAlertThread() { kernel_result(xbox_KeAlertThread(bridge_arg32(0))); }

void kernel_bridge_KeSetBasePriorityThread()
{
    kernel_result(xbox_KeSetBasePriorityThread(bridge_arg32(0), (int32_t)bridge_arg32(1)));
}

void kernel_bridge_thread_priority()
{
    const KernelHostUse thread = kthread_host_for_object(bridge_arg32(0));
    kernel_result((uint32_t)kernel_priority_to_guest(kernel_host_thread_priority(thread.get())));
}

void kernel_bridge_yield()
{
    kernel_host_yield();
    kernel_result(0);
}

void kernel_bridge_NtSuspendThread() { kernel_result(xbox_NtSuspendThread(bridge_arg32(0), bridge_arg32(1))); }
void kernel_bridge_NtResumeThread() { kernel_result(xbox_NtResumeThread(bridge_arg32(0), bridge_arg32(1))); }

void kernel_bridge_zero128()
{
    if (bridge_arg32(0))
        guest_fill(bridge_arg32(0), 0, 128);
    kernel_result(0);
}

// ---- Seams and tests -------------------------------------------------------

static void kthread_seam_busy_enter() { kernel_thread_busy_enter(); }

void kernel_threads_install()
{
    kernel_seams.thread_busy_enter = kthread_seam_busy_enter;
    kernel_seams.thread_busy_leave = kernel_thread_busy_leave;
    kernel_seams.thread_mark_guest = kernel_thread_mark_guest;
    kernel_seams.apc_call = guest_apc_call;
    kernel_seams.cpu_lock_release_at_kernel_call = cpu_lock_release_at_kernel_call;
    kernel_seams.cpu_lock_retake = cpu_lock_retake;
    kernel_seams.cpu_lock_thread_start = cpu_lock_thread_start;
    kernel_seams.irq_safe_point = irq_safe_point;
    kernel_seams.irql_at_dispatch_or_above = irql_thread_at_dispatch;
}

void kernel_threads_reset_for_test() { s_kthreads = KernelThreadsState{}; }
