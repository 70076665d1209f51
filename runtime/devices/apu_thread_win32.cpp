// The APU thread: the audio clock. One loop produces one 32-sample frame;
// eight frames make an output period, paced by the host queue or the host
// clock. It also delivers the APU interrupt through the interrupt gate.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "runtime/core/dispatch.h"
#include "runtime/core/guest_cpu.h"
#include "runtime/core/mlog.h"
#include "runtime/devices/apu.h"
#include "runtime/devices/apu_diag.h"
#include "runtime/devices/audio.h"
#include "runtime/kernel/memory/guest_tls.h"
#include "runtime/kernel/sched/kernel_interrupts.h"
#include "runtime/kernel/sched/kernel_irql.h"

MLOG_MODULE("[APU] ");
MLOG_MODULE_NAMED(mlog_irq, "  [IRQ] ");

enum : uint32_t {
    APU_IRQ_VECTOR = 5,
    APU_IRQ_KIND = 1,
    APU_IRQL_DEVICE = 16,
    APU_HOLD_LIMIT = 10000,
    APU_REFUSAL_LIMIT = 50,
    APU_STALL_US = 200000,
    APU_RETURN_MARKER = 0xDEADBEEF,
    APU_PARK_RECHECK_MS = 50,
};

static volatile long s_overlay_paused;
struct ApuIrqState {
    long hold_count;
    long hold_consecutive;
    int hold_leak_reported;
    int refusals;
    int isr_reports;
    int thread_has_tls;
};
static ApuIrqState s_irq;
static int s_stall_reported;
static float s_mix[APU_MIX_BINS * APU_FRAME_SAMPLES];

static SRWLOCK* lock_of(MCPXAPUState* s) { return (SRWLOCK*)&s->state_lock; }
static CONDITION_VARIABLE* wake_of(MCPXAPUState* s) { return (CONDITION_VARIABLE*)&s->wake_cond; }
static CONDITION_VARIABLE* parked_of(MCPXAPUState* s) { return (CONDITION_VARIABLE*)&s->parked_cond; }
static_assert(sizeof(SRWLOCK) == sizeof(void*) && sizeof(CONDITION_VARIABLE) == sizeof(void*));

void apu_state_lock(MCPXAPUState* s) { AcquireSRWLockExclusive(lock_of(s)); }
void apu_state_unlock(MCPXAPUState* s) { ReleaseSRWLockExclusive(lock_of(s)); }
void apu_wake_all(MCPXAPUState* s) { WakeAllConditionVariable(wake_of(s)); }
void apu_wake_one(MCPXAPUState* s) { WakeConditionVariable(wake_of(s)); }
void apu_yield(void) { SwitchToThread(); }
uint64_t apu_tick_ms(void) { return GetTickCount64(); }
void apu_set_overlay_pause(int paused) { InterlockedExchange(&s_overlay_paused, paused ? 1 : 0); }
int apu_overlay_paused(void) { return InterlockedCompareExchange(&s_overlay_paused, 0, 0) != 0; }

int64_t apu_now_us(void)
{
    static LARGE_INTEGER freq;
    if (!freq.QuadPart)
        QueryPerformanceFrequency(&freq);
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    return (int64_t)(c.QuadPart / freq.QuadPart * 1000000 + (c.QuadPart % freq.QuadPart) * 1000000 / freq.QuadPart);
}

static void wait_wake(MCPXAPUState* s, DWORD ms) { SleepConditionVariableSRW(wake_of(s), lock_of(s), ms, 0); }

int64_t apu_pace(MCPXAPUState* s, int64_t now)
{
    if (s->frame_counter % 8 != 0)
        return 0;
    int64_t lead = 0;
    bool clamp = false;
    if (audio_xaudio2_active()) {
        const int q = audio_xaudio2_queued();
        const int low = s->pace_low_bytes / 4;
        const int high = s->pace_high_bytes / 4;
        if (q < high || q < s->last_queued || s->last_consumed_us == 0) {
            s->last_consumed_us = now;
            if (s->host_stalled) {
                s->host_stalled = 0;
                LOG_INFO("audio device consuming again: the queue paces the APU");
            }
        }
        s->last_queued = q;
        if (!s->host_stalled && q >= high && now - s->last_consumed_us > APU_STALL_US - 1) {
            s->host_stalled = 1;
            if (!s_stall_reported) {
                s_stall_reported = 1;
                LOG_INFO("audio device stopped consuming (%d samples queued for %d ms): the host clock "
                         "paces the APU and periods are dropped",
                         q, 200);
            }
        }
        if (!s->host_stalled && q >= high)
            return APU_PERIOD_US;
        if (!s->host_stalled && q <= low)
            lead = (int64_t)high * APU_PERIOD_US / 256;
        else if (!s->host_stalled)
            clamp = true;
    } else {
        s->host_stalled = 0;
    }
    int64_t d = s->pace_deadline_us;
    if (d == 0 || now - d > APU_PERIOD_US)
        d = now;
    if (clamp && d - now > APU_PERIOD_US)
        d = now + APU_PERIOD_US;
    s->pace_deadline_us = d;
    const int64_t w = d - now - lead;
    return w > 0 ? w : 0;
}

int apu_isr_run(void)
{
    const guest_addr object = irq_connected_interrupt(APU_IRQ_VECTOR);
    if (!object)
        return -1;
    const guest_addr routine = guest_ld32(object);
    const guest_host_fn fn = routine ? dispatch_lookup(routine) : nullptr;
    if (!fn)
        return -1;
    guest_push32(guest_ld32(object + 4));
    guest_push32(object);
    guest_push32(APU_RETURN_MARKER);
    const uint8_t old = irql_raise(APU_IRQL_DEVICE);
    fn();
    irql_lower(old);
    const int claimed = (int)(guest_cpu()->eax & 1);
    if (s_irq.isr_reports < 3) {
        s_irq.isr_reports++;
        LOG_INFO("interrupt delivered to 0x%08X -> %s", routine, claimed ? "claimed" : "declined");
        std::fflush(stderr);
    }
    return claimed;
}

void apu_irq_deferred(void) { apu_isr_run(); }

void apu_irq_reset_for_test(int thread_has_tls) { s_irq = ApuIrqState{.thread_has_tls = thread_has_tls}; }
void apu_isr_deferred(void) { apu_isr_run(); }

static void run_on_worker_stack(void)
{
    const int slot = isr_stack_acquire();
    if (slot < 0)
        return;
    GuestCpuState* c = guest_cpu();
    const uint32_t saved_esp = c->esp;
    c->esp = isr_stack_esp(slot);
    c->edi = c->esi = c->ebx = c->edx = c->ecx = c->eax = 0;
    apu_isr_run();
    c->esp = saved_esp;
    isr_stack_release(slot);
}

void apu_irq_deliver(MCPXAPUState* s)
{
    if (!apu_irq_line())
        return;
    const guest_addr object = irq_connected_interrupt(APU_IRQ_VECTOR);
    if (!object)
        return;
    const guest_addr routine = guest_ld32(object);
    if (!routine || !dispatch_lookup(routine))
        return;
    if (!s_irq.thread_has_tls) {
        const guest_addr tib = guest_tls_block_alloc();
        if (!tib)
            return;
        guest_cpu()->fs_base = tib;
        s_irq.thread_has_tls = 1;
    }
    if (apu_switch_dirql_wait() && irql_above_dispatch_any()) {
        const long n = ++s_irq.hold_count;
        if (n == 1 || n % 1000 == 0)
            MLOG(mlog_irq, MLOG_INFO, "apu ISR held: a guest thread is above DISPATCH_LEVEL (%ld times so far)", n);
        if (++s_irq.hold_consecutive < (long)APU_HOLD_LIMIT)
            return;
        if (!s_irq.hold_leak_reported) {
            s_irq.hold_leak_reported = 1;
            MLOG(mlog_irq, MLOG_INFO, "apu ISR delivered after ~10 s of a raise above DISPATCH (leaked raise?)");
        }
    }
    s_irq.hold_consecutive = 0;

    apu_state_unlock(s);
    irq_set_deferred_handler(APU_IRQ_KIND, apu_irq_deferred);
    int mode = 1;
    if (irq_safe_points_enabled()) {
        mode = irq_gate_wait(APU_IRQ_KIND);
        if (mode == 0) {
            apu_state_lock(s);
            return;
        }
    } else if (irq_gate_enabled()) {
        if (irq_gate_enter()) {
            mode = 1;
        } else if (++s_irq.refusals <= (int)APU_REFUSAL_LIMIT) {
            apu_state_lock(s);
            return;
        } else {
            s_irq.refusals = 0;
            mode = 2;
        }
    } else {
        if (irq_gate_holder() != 0 && ++s_irq.refusals <= (int)APU_REFUSAL_LIMIT) {
            apu_state_lock(s);
            return;
        }
        s_irq.refusals = 0;
        mode = 1;
    }
    if (mode == 2)
        irq_report_ungated(APU_IRQ_KIND);
    run_on_worker_stack();
    if (mode == 1)
        irq_gate_leave();
    apu_state_lock(s);
}

int apu_thread_step(MCPXAPUState* s)
{
    apu_dsp_doorbell_ack(s);
    const uint32_t sectl = s->regs[APU_REG_SECTL];
    const uint32_t fe_mode = s->regs[APU_REG_FECTL] & APU_FECTL_MODE_MASK;
    const bool engine = (sectl & APU_SECTL_RUN_MASK) != 0;
    const bool running = engine && fe_mode == 0;
    const bool trapped = engine && fe_mode != 0;
    const int32_t before = s->frame_counter;
    if (running) {
        std::memset(s_mix, 0, sizeof s_mix);
        apu_vp_frame(s, s_mix);
        apu_mixdown(s, s_mix);
        apu_output_period(s);
        s->frame_counter++;
        s->se_frames++;
    } else if (trapped) {
        s->trapped_frames++;
    } else {
        apu_output_period(s);
        s->frame_counter++;
    }
    if (s->frame_counter != before && before % 8 == 0)
        s->pace_deadline_us += APU_PERIOD_US;

    s->sample_counter += APU_FRAME_SAMPLES;
    const uint32_t interval = s->regs[APU_REG_SCOUNT_INTERVAL];
    if (interval && s->sample_counter >= interval && engine) {
        s->sample_counter -= interval;
        __atomic_fetch_or(&s->regs[APU_REG_ISTS], APU_ISTS_SCOUNT, __ATOMIC_SEQ_CST);
        s->irq_update = 1;
    }
    if (s->irq_update) {
        apu_irq_recompute(s);
        s->irq_update = 0;
    }
    apu_irq_deliver(s);
    apu_diag_thread_loop(s, trapped);
    return trapped ? 1 : 0;
}

static DWORD WINAPI apu_thread(LPVOID param)
{
    MCPXAPUState* s = (MCPXAPUState*)param;
    apu_state_lock(s);
    while (!s->stop) {
        if (apu_overlay_paused()) {
            audio_xaudio2_mark_gap();
            apu_state_unlock(s);
            Sleep(5);
            apu_state_lock(s);
            continue;
        }
        if (s->idle) {
            s->parked = 1;
            audio_xaudio2_mark_gap();
            WakeAllConditionVariable(parked_of(s));
            // Register writes set idle and signal without the state lock, so
            // a signal can fall between the check above and this wait; a
            // bounded wait re-checks instead of parking for good.
            wait_wake(s, APU_PARK_RECHECK_MS);
            s->parked = 0;
            continue;
        }
        while (!s->idle && !s->stop) {
            const int64_t w = apu_pace(s, apu_now_us());
            if (w < 1)
                break;
            wait_wake(s, (DWORD)((w + 999) / 1000));
        }
        if (s->stop)
            break;
        const int trapped = apu_thread_step(s);
        apu_state_unlock(s);
        SwitchToThread();
        apu_state_lock(s);
        if (trapped && (s->regs[APU_REG_FECTL] & APU_FECTL_MODE_MASK) != 0)
            wait_wake(s, 1);
    }
    s->parked = 1;
    WakeAllConditionVariable(parked_of(s));
    apu_state_unlock(s);
    return 0;
}

int apu_thread_start(MCPXAPUState* s)
{
    apu_state_lock(s);
    HANDLE h = CreateThread(nullptr, 0, apu_thread, s, 0, nullptr);
    if (!h) {
        apu_state_unlock(s);
        return 0;
    }
    s->thread = h;
    apu_wake_all(s);
    while (!s->parked)
        SleepConditionVariableSRW(parked_of(s), lock_of(s), INFINITE, 0);
    apu_state_unlock(s);
    return 1;
}

void apu_thread_stop(MCPXAPUState* s)
{
    if (!s || !s->thread)
        return;
    apu_state_lock(s);
    s->stop = 1;
    apu_wake_all(s);
    apu_state_unlock(s);
    WaitForSingleObject((HANDLE)s->thread, INFINITE);
    CloseHandle((HANDLE)s->thread);
    s->thread = nullptr;
}
