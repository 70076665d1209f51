#include <windows.h>

#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/core/mlog.h"
#include "runtime/core/switches.h"
#include "runtime/kernel/callpath/kernel_bridges_private.h"
#include "runtime/kernel/memory/guest_tls.h"
#include "runtime/kernel/callpath/kernel_bridge.h"
#include "runtime/kernel/sched/kernel_cpulock.h"
#include "runtime/kernel/diag/kernel_log.h"
#include "runtime/kernel/objects/kernel_handles.h"
#include "runtime/kernel/sched/kernel_threads.h"

MLOG_MODULE("  [KERNEL] ");
MLOG_MODULE_NAMED(mlog_resumetoken, "[RESUMETOKEN] ");
MLOG_MODULE_NAMED(mlog_dbg, "[DBG] ");
MLOG_MODULE_NAMED(mlog_rtdump, "[RTDUMP] ");

int kernel_thread_create_suspended_flag();

struct KernelThreadRecord {
    std::atomic<uint32_t> thread_id;
    std::atomic<int32_t> busy_depth;
    std::atomic<int32_t> suspend_pending;
    std::atomic<int32_t> parked;
    HANDLE wake_event;
};

static KernelThreadRecord kthread_records[KTHREAD_RECORDS];

KernelThreadRecord* kernel_thread_record_get(uint32_t id, int create)
{
    for (KernelThreadRecord& r : kthread_records)
        if (r.thread_id.load() == id)
            return &r;
    if (!create)
        return nullptr;
    for (KernelThreadRecord& r : kthread_records) {
        uint32_t expected = 0;
        if (r.thread_id.load() == 0 && r.thread_id.compare_exchange_strong(expected, id)) {
            r.busy_depth.store(0);
            r.suspend_pending.store(0);
            r.parked.store(0);
            if (!r.wake_event)
                r.wake_event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
            return &r;
        }
    }
    return nullptr;
}

void kernel_thread_record_release(KernelThreadRecord* r)
{
    if (!r)
        return;
    r->busy_depth.store(0);
    r->suspend_pending.store(0);
    r->parked.store(0);
    r->thread_id.store(0);
}

int32_t kernel_thread_record_busy(const KernelThreadRecord* r) { return r->busy_depth.load(); }
int32_t kernel_thread_record_pending(const KernelThreadRecord* r) { return r->suspend_pending.load(); }
int32_t kernel_thread_record_parked(const KernelThreadRecord* r) { return r->parked.load(); }

KernelThreadRecord* kernel_thread_busy_enter()
{
    KernelThreadState* t = kthread();
    if (!t->thread_record)
        t->thread_record = kernel_thread_record_get(GetCurrentThreadId(), 1);
    if (t->thread_record)
        t->thread_record->busy_depth.fetch_add(1);
    return t->thread_record;
}

static void kthread_park(KernelThreadRecord* r)
{
    int32_t pending = r->suspend_pending.load();
    for (;;) {
        if (pending < 1)
            return;
        if (r->suspend_pending.compare_exchange_weak(pending, pending - 1))
            break;
    }
    r->parked.fetch_add(1);
    while (r->parked.load() > 0)
        WaitForSingleObject(r->wake_event, 50);
}

void kernel_thread_busy_leave(int park_allowed)
{
    KernelThreadRecord* r = kthread()->thread_record;
    if (!r)
        return;
    if (r->busy_depth.fetch_sub(1) == 1 && park_allowed && r->suspend_pending.load() > 0)
        kthread_park(r);
}

// ---- Pinning ---------------------------------------------------------------

void kernel_pin_guest_thread(const char* name)
{
    static int said_pinned, said_refused;
    char value[64];
    if (!switch_text(SW_GUEST_CPUS, value, sizeof value) || !value[0] || strcmp(value, "all") == 0)
        return;
    DWORD_PTR process_mask = 0, system_mask = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask) || process_mask == 0)
        return;
    int lowest = 0;
    while (!(process_mask & ((DWORD_PTR)1 << lowest)))
        lowest++;
    int cpu = lowest;
    if (value[0] >= '0' && value[0] <= '9') {
        const unsigned long n = strtoul(value, nullptr, 10);
        if (n > 63 || !(process_mask & ((DWORD_PTR)1 << n))) {
            LOG_INFO("RECOMP_GUEST_CPUS=%s: not a core the process may use (mask %#lx); taking the lowest", value,
                     (unsigned long)process_mask);
        } else {
            cpu = (int)n;
        }
    }
    if (SetThreadAffinityMask(GetCurrentThread(), (DWORD_PTR)1 << cpu)) {
        if (!said_pinned++)
            LOG_INFO("guest threads on one host core (cpu %d), as on the console (RECOMP_GUEST_CPUS=%s)", cpu, value);
        kernel_log(KLOG_DEBUG, "THREAD", "guest thread %s on cpu %d", name ? name : "?", cpu);
    } else if (!said_refused++) {
        LOG_INFO("guest threads: this host sets no thread affinity; the title's threads stay on every core");
    }
    fflush(stderr);
}

// ---- Thread start ----------------------------------------------------------

struct KThreadStart {
    guest_host_fn routine;
    uint32_t context1, context2, stack_top, object, tls_size;
};

struct KernelThreadExit {
    jmp_buf jump;
    uint32_t status;
};

static DWORD WINAPI kernel_guest_thread(void* arg)
{
    KThreadStart* s = (KThreadStart*)arg;
    KernelThreadState* t = kthread();
    GuestCpuState* c = guest_cpu();
    t->is_worker = 1;
    t->thread_record = kernel_thread_record_get(GetCurrentThreadId(), 1);
    if (t->thread_record && t->thread_record->busy_depth.load() < 1)
        t->thread_record->busy_depth.store(1);
    c->esp = s->stack_top;
    t->stack_to_free = s->stack_top;
    t->thread_object = s->object;
    const guest_addr tib = guest_tls_block_alloc();
    if (tib) {
        c->fs_base = tib;
        if (s->object && s->tls_size) {
            guest_st32(tib + 0x28, s->object);
            const uint32_t top = (s->stack_top + 16) & ~15u;
            if (kernel_tls_data_place(s->object, top, s->tls_size))
                c->esp = ((top - s->tls_size) & ~15u) - 16;
        }
    } else {
        LOG_INFO("worker thread has no TIB of its own; it shares the main thread's");
        fflush(stderr);
    }
    const KThreadStart start = *s;
    free(s);
    kernel_thread_mark_guest();
    kernel_pin_guest_thread("guest-worker");
    // PsTerminateSystemThread comes back here from inside a kernel call, so
    // the thread ends on this path either way and frees what it holds.
    KernelThreadExit exit_point;
    exit_point.status = 0;
    t->exit_point = &exit_point;
    if (setjmp(exit_point.jump) == 0) {
        cpu_lock_thread_start();
        kernel_thread_busy_leave(1);
        kernel_thread_run_routine(start.routine, start.context1, start.context2);
        cpu_lock_thread_end();
        LOG_INFO("worker thread returned (eax=0x%08X)", c->eax);
        fflush(stderr);
    }
    t->exit_point = nullptr;
    const uint32_t status = exit_point.status;
    kernel_thread_worker_end(status);
    kernel_thread_record_release(t->thread_record);
    t->thread_record = nullptr;
    // Every worker built its own block; a long-running title starts
    // thousands of short threads.
    if (tib)
        guest_tls_block_free(tib);
    return status;
}

void* kernel_thread_start(guest_host_fn routine, uint32_t context1, uint32_t context2, uint32_t stack_top,
                          guest_addr handle_out, uint32_t tls_size)
{
    const guest_addr object = guest_thread_object_alloc();
    if (object)
        kernel_thread_object_ref(object);
    KThreadStart* s = (KThreadStart*)malloc(sizeof(KThreadStart));
    DWORD id = 0;
    HANDLE h = nullptr;
    if (s) {
        *s = KThreadStart{routine, context1, context2, stack_top, object, tls_size};
        h = CreateThread(nullptr, 0, kernel_guest_thread, s, CREATE_SUSPENDED, &id);
    }
    if (!h) {
        free(s);
        if (object) {
            kernel_thread_object_unref(object);
            kernel_thread_object_unref(object);
        }
        return nullptr;
    }
    KernelThreadRecord* r = kernel_thread_record_get(id, 1);
    if (r) {
        r->busy_depth.store(1);
        r->suspend_pending.store(0);
        r->parked.store(0);
    }
    if (!kernel_thread_create_suspended_flag())
        ResumeThread(h);
    if (object && kthread_seams.ke_shadow_set) {
        HANDLE dup = nullptr;
        if (DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &dup, 0, FALSE, DUPLICATE_SAME_ACCESS))
            kthread_seams.ke_shadow_set(object, dup);
    }
    if (handle_out) {
        const uint32_t guest_handle = kernel_handle_table_add(h, 0);
        guest_st32(handle_out, guest_handle);
        if (object)
            handle_bind_thread_object(guest_handle, object);
    }
    if (object)
        kernel_thread_object_unref(object);
    return h;
}

void kernel_host_exit_thread(uint32_t status)
{
    KernelThreadExit* e = kthread()->exit_point;
    if (e) {
        e->status = status;
        longjmp(e->jump, 1);
    }
    ExitThread(status);
}
uint32_t kernel_host_thread_id() { return GetCurrentThreadId(); }
void kernel_host_yield() { SwitchToThread(); }

// ---- Handles, priority, alert ----------------------------------------------

KernelHostUse kernel_thread_host_from_guest(uint32_t handle)
{
    if (handle == 0 || handle == 0xFFFFFFFDu)
        return KernelHostUse();
    return kernel_handle_use(handle);
}

int32_t kernel_host_thread_priority(void* thread)
{
    const int p = GetThreadPriority((HANDLE)thread);
    return p == THREAD_PRIORITY_ERROR_RETURN ? 0 : p;
}

int32_t kernel_host_thread_set_priority(void* thread, int32_t priority)
{
    const int prev = kernel_host_thread_priority(thread);
    SetThreadPriority((HANDLE)thread, priority);
    return prev;
}

static void CALLBACK kthread_alert_apc(ULONG_PTR) {}

uint32_t xbox_KeAlertThread(uint32_t thread)
{
    const KernelHostUse use = kernel_thread_host_from_guest(thread);
    HANDLE h = (HANDLE)use.get();
    if (!h || !QueueUserAPC(kthread_alert_apc, h, 0)) {
        kernel_log(KLOG_WARN, "THREAD", "KeAlertThread: QueueUserAPC failed (error %u)", (unsigned)GetLastError());
        return KSTATUS_UNSUCCESSFUL;
    }
    return 0;
}

// ---- Suspension and resumption ---------------------------------------------

struct KResumeToken {
    uint32_t thread_id, token, suspending;
};
static KResumeToken kthread_tokens[128];
static SRWLOCK kthread_token_lock = SRWLOCK_INIT;
static std::atomic<long> kthread_token_sets, kthread_token_hits, kthread_token_races;

static int kthread_tokens_on()
{
    static int c = -1;
    if (c < 0)
        c = switch_flag(SW_RESUME_TOKEN);
    return c;
}

static int kthread_raw_suspend()
{
    static int c = -1;
    if (c < 0)
        c = switch_flag(SW_RAW_SUSPEND);
    return c;
}

static KResumeToken* kthread_token_entry(uint32_t id, int claim)
{
    for (KResumeToken& e : kthread_tokens)
        if (e.thread_id == id)
            return &e;
    if (!claim)
        return nullptr;
    for (KResumeToken& e : kthread_tokens)
        if (e.thread_id == 0) {
            e = KResumeToken{id, 0, 0};
            return &e;
        }
    return nullptr;
}

static void kthread_store_count(guest_addr out, uint32_t v)
{
    if (out)
        guest_st32(out, v);
}

uint32_t kernel_host_suspend(void* thread, guest_addr previous_out, uint32_t guest_handle)
{
    HANDLE h = (HANDLE)thread;
    const DWORD self = GetCurrentThreadId();
    const int is_self = h == GetCurrentThread() || GetThreadId(h) == self;
    if (is_self && kthread_tokens_on()) {
        AcquireSRWLockExclusive(&kthread_token_lock);
        KResumeToken* e = kthread_token_entry(self, 1);
        if (e && e->token) {
            e->token = 0;
            const long hits = ++kthread_token_hits;
            ReleaseSRWLockExclusive(&kthread_token_lock);
            if (hits <= 20 || hits % 1000 == 0)
                MLOG(mlog_resumetoken, MLOG_INFO,
                     "self-suspend skipped (pending resume) tid=%lu hit#%ld set#%ld race#%ld", (unsigned long)self,
                     hits, kthread_token_sets.load(), kthread_token_races.load());
            kthread_store_count(previous_out, 0);
            return 0;
        }
        if (e)
            e->suspending = 1;
        ReleaseSRWLockExclusive(&kthread_token_lock);
        const DWORD prev = SuspendThread(GetCurrentThread());
        AcquireSRWLockExclusive(&kthread_token_lock);
        if (e && e->thread_id == self)
            e->suspending = 0;
        ReleaseSRWLockExclusive(&kthread_token_lock);
        if (prev == (DWORD)-1)
            return KSTATUS_UNSUCCESSFUL;
        kthread_store_count(previous_out, prev);
        return 0;
    }
    const DWORD prev = SuspendThread(h);
    if (prev == (DWORD)-1) {
        static std::atomic<int> reports;
        kernel_log(KLOG_ERROR, "THREAD", "NtSuspendThread: SuspendThread failed (error %u)", (unsigned)GetLastError());
        if (reports++ < 20)
            MLOG(mlog_dbg, MLOG_INFO, "NtSuspendThread tok=0x%08X host=%p -> 0x%08X gle=%lu", guest_handle, h,
                 KSTATUS_UNSUCCESSFUL, (unsigned long)GetLastError());
        return KSTATUS_UNSUCCESSFUL;
    }
    kthread_store_count(previous_out, prev);
    kernel_log(KLOG_DEBUG, "THREAD", "NtSuspendThread: thread=%p previous_count=%u", h, (unsigned)prev);
    return 0;
}

static DWORD kthread_resume_with_token(HANDLE h)
{
    const DWORD id = GetThreadId(h);
    if (id == 0)
        return ResumeThread(h);
    AcquireSRWLockExclusive(&kthread_token_lock);
    KResumeToken* e = kthread_token_entry(id, 0);
    DWORD result;
    if (e && e->suspending) {
        result = 0;
        int tries = 0;
        for (; tries < 4000; tries++) {
            const DWORD prev = ResumeThread(h);
            if (prev == (DWORD)-1) {
                result = prev;
                break;
            }
            if (prev != 0) {
                if (tries > 0)
                    kthread_token_races++;
                e->suspending = 0;
                result = prev;
                break;
            }
            if (tries < 200)
                SwitchToThread();
            else
                Sleep(0);
        }
        if (tries == 4000) {
            e->token = 1;
            kthread_token_sets++;
        }
    } else {
        result = ResumeThread(h);
        if (result == 0) {
            KResumeToken* t = kthread_token_entry(id, 1);
            if (t) {
                t->token = 1;
                kthread_token_sets++;
            }
        }
    }
    ReleaseSRWLockExclusive(&kthread_token_lock);
    return result;
}

uint32_t kernel_host_resume(void* thread, guest_addr previous_out)
{
    HANDLE h = (HANDLE)thread;
    const DWORD prev = kthread_tokens_on() ? kthread_resume_with_token(h) : ResumeThread(h);
    if (prev == (DWORD)-1) {
        kernel_log(KLOG_ERROR, "THREAD", "NtResumeThread: ResumeThread failed (error %u)", (unsigned)GetLastError());
        return KSTATUS_UNSUCCESSFUL;
    }
    kthread_store_count(previous_out, prev);
    kernel_log(KLOG_DEBUG, "THREAD", "NtResumeThread: thread=%p previous_count=%u", h, (unsigned)prev);
    return 0;
}

uint32_t xbox_NtSuspendThread(uint32_t thread, guest_addr previous_out)
{
    const KernelHostUse use = kernel_thread_host_from_guest(thread);
    HANDLE h = (HANDLE)use.get();
    if (!kthread_raw_suspend() && h) {
        const DWORD id = GetThreadId(h);
        KernelThreadRecord* r = id ? kernel_thread_record_get(id, 0) : nullptr;
        if (id && id != GetCurrentThreadId() && r) {
            const DWORD prev = SuspendThread(h);
            if (prev != (DWORD)-1) {
                const int32_t parked = r->parked.load();
                const int32_t pending = r->suspend_pending.load();
                if (r->busy_depth.load() > 0) {
                    r->suspend_pending.fetch_add(1);
                    ResumeThread(h);
                }
                kthread_store_count(previous_out, (uint32_t)(parked + (int32_t)prev + pending));
                return 0;
            }
        }
    }
    return kernel_host_suspend(h, previous_out, thread);
}

uint32_t xbox_NtResumeThread(uint32_t thread, guest_addr previous_out)
{
    const KernelHostUse use = kernel_thread_host_from_guest(thread);
    HANDLE h = (HANDLE)use.get();
    if (!kthread_raw_suspend() && h) {
        const DWORD id = GetThreadId(h);
        KernelThreadRecord* r = id ? kernel_thread_record_get(id, 0) : nullptr;
        if (r) {
            int32_t pending = r->suspend_pending.load();
            while (pending > 0) {
                if (r->suspend_pending.compare_exchange_weak(pending, pending - 1)) {
                    kthread_store_count(previous_out, (uint32_t)(pending + r->parked.load()));
                    return 0;
                }
            }
            int32_t parked = r->parked.load();
            while (parked > 0) {
                if (r->parked.compare_exchange_weak(parked, parked - 1)) {
                    SetEvent(r->wake_event);
                    kthread_store_count(previous_out, (uint32_t)parked);
                    return 0;
                }
            }
        }
    }
    return kernel_host_resume(h, previous_out);
}

static void kthread_raw(int resume)
{
    const uint32_t arg = bridge_arg32(0);
    if (arg == 0) {
        kernel_result(0);
        return;
    }
    const KernelHostUse use = kernel_thread_host_from_guest(arg);
    HANDLE h = (HANDLE)use.get();
    kernel_result(resume ? ResumeThread(h) : SuspendThread(h));
}

void kernel_bridge_resume_raw() { kthread_raw(1); }
void kernel_bridge_suspend_raw() { kthread_raw(0); }

void resume_token_dump()
{
    MLOG(mlog_rtdump, MLOG_INFO, "enabled=%d set=%ld hit=%ld race=%ld", kthread_tokens_on(), kthread_token_sets.load(),
         kthread_token_hits.load(), kthread_token_races.load());
    AcquireSRWLockExclusive(&kthread_token_lock);
    for (const KResumeToken& e : kthread_tokens)
        if (e.thread_id)
            MLOG(mlog_rtdump, MLOG_INFO, " tid=%lu tok=%ld suspending=%ld", (unsigned long)e.thread_id, (long)e.token,
                 (long)e.suspending);
    ReleaseSRWLockExclusive(&kthread_token_lock);
    fflush(stderr);
}
