// The idle-loop, kick-off and request-cancel hooks.
#include "runtime/core/title_hooks.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "runtime/core/core_services.h"
#include "runtime/core/dispatch.h"
#include "runtime/core/guest_cpu.h"
#include "runtime/core/mlog.h"
#include "runtime/core/module_state.h"
#include "runtime/core/switches.h"

MLOG_MODULE("[KICK] ");
MLOG_MODULE_NAMED(mlog_flipdrain, "[FLIPDRAIN] ");
MLOG_MODULE_NAMED(mlog_xpcancel, "  [XPCANCEL] ");
MLOG_MODULE_NAMED(mlog_canceldone, "  [CANCELDONE] ");

static TitleHookAddresses hooks_addr;

void title_hooks_set_addresses(const TitleHookAddresses* addresses)
{
    hooks_addr = addresses ? *addresses : TitleHookAddresses{};
}

const TitleHookAddresses& title_hook_addresses() { return hooks_addr; }

static void hooks_pfifo_kick()
{
    if (core_services.pfifo_kick)
        core_services.pfifo_kick();
}

struct TitleHookState {
    // Cached switches: -1 until first read.
    int fast_kick = -1;
    int drain_on = -1;
    int guard_off = -1;
    // Flip-drain state: the last PUT and the statistics.
    uint32_t last_put;
    uint32_t drain_frames;
    uint64_t drain_wait_us;
    uint32_t drain_timeouts;
    StateAtomic<long> cancel_calls;
    StateAtomic<long> cancel_done_calls;
};
static TitleHookState s_hooks;

// Defined in title_hooks_trace.cpp.
void title_hooks_trace_reset();

void title_hooks_reset_for_test()
{
    s_hooks = TitleHookState{};
    title_hooks_trace_reset();
}

// ---- Idle loop ----------------------------------------------------------------

void hook_idle_loop()
{
    // The title's idle thread spins on this flag; sleeping instead frees a
    // host core. The round counter is left alone while we wait.
    while (guest_ld32(hooks_addr.idle_ready_flag) == 0)
        title_hooks_host_sleep(1);
    if (guest_host_fn f = dispatch_lookup(hooks_addr.idle_routine)) {
        f();
        return;
    }
    dispatch_resolve_failed(hooks_addr.idle_routine);
}

// ---- Kick-off -------------------------------------------------------------------

static bool hooks_fast_path()
{
    if (s_hooks.fast_kick < 0)
        s_hooks.fast_kick = switch_flag(SW_KICK_FAST) && !switch_flag(SW_KICK_ORIG) && !switch_set(SW_FLIP_PACING);
    return s_hooks.fast_kick != 0;
}

int hook_flip_pacing()
{
    if (!hooks_fast_path()) {
        // The push-buffer thread then polls for the PUT the routine writes.
        hooks_pfifo_kick();
        return 0;
    }
    hook_kick_flush_wait();
    return 1;
}

static uint32_t* hooks_host32(guest_addr a) { return (uint32_t*)guest_ptr(a); }

void hook_kick_flush_wait()
{
    GuestCpuState* c = guest_cpu();
    const guest_addr d = c->ecx;
    const uint32_t flags = guest_ld32(d + HOOK_DEV_FLAGS);
    uint32_t put = guest_ld32(d + ((flags & HOOK_DEV_FLAG_ALT_PUT) ? HOOK_DEV_ALT_PUT : HOOK_DEV_PUT));
    guest_push32(d);

    if (flags & HOOK_DEV_FLAG_NO_HW) {
        // Without hardware the library keeps a software FIFO in its own data.
        guest_st32(d + HOOK_DEV_FIFO, hooks_addr.kick_nohw_fifo);
        const uint32_t v = guest_ld32(d + HOOK_DEV_PUT) & 0x0FFFFFFF;
        guest_st32(hooks_addr.kick_nohw_put, v);
        guest_st32(guest_ld32(d + HOOK_DEV_FIFO) + HOOK_FIFO_GET, v);
        guest_st32(guest_ld32(d + HOOK_DEV_LIMIT_PTR), guest_ld32(d + HOOK_DEV_LIMIT) - 2);
        guest_st32(d + HOOK_DEV_197C, guest_ld32(d + HOOK_DEV_2010));
        guest_st32(d + HOOK_DEV_1FD8, guest_ld32(d + HOOK_DEV_PUT_NEXT));
        c->esp += 8;
        c->edx = guest_ld32(d + HOOK_DEV_PUT_NEXT);
        c->ecx = d;
        c->eax = d;
        return;
    }

    const guest_addr regs = guest_ld32(guest_ld32(hooks_addr.kick_device_var) + HOOK_DEV_REGS);
    uint32_t* w = hooks_host32(regs + HOOK_NV2A_FLUSH_REG);
    __atomic_fetch_or(w, HOOK_FLUSH_BIT, __ATOMIC_SEQ_CST);
    __atomic_fetch_and(w, ~HOOK_FLUSH_BIT, __ATOMIC_SEQ_CST);
    uint32_t rounds = 0;
    while (__atomic_load_n(w, __ATOMIC_ACQUIRE) & HOOK_FLUSH_BIT) {
        rounds++;
        if (rounds > 1000)
            title_hooks_host_yield();
        if (rounds % 200000 == 0) {
            LOG_WARN("flush wait stuck n=%u self=%08X regs=%08X flag=%08X", rounds, d, regs,
                     __atomic_load_n(w, __ATOMIC_ACQUIRE));
            std::fflush(stderr);
        }
    }

    put &= 0x0FFFFFFF;
    const guest_addr fifo = guest_ld32(d + HOOK_DEV_FIFO);
    guest_st32(fifo + HOOK_FIFO_PUT, put);
    hook_flip_drain(fifo, put);
    c = guest_cpu();
    c->ecx = d;
    c->edx = put;
    if (core_services.pfifo_wake)
        core_services.pfifo_wake();

    c->eax = guest_ld32(hooks_addr.kick_pending);
    if (c->eax == 0) {
        c->ecx = d;
        c->esp += 8;
        return;
    }
    do {
        guest_icall(hooks_addr.kick_retire, hooks_addr.kick_retire_ret);
    } while (guest_cpu()->eax != 0);
    c = guest_cpu();
    c->eax = d;
    guest_st32(d + HOOK_DEV_FLAGS, guest_ld32(d + HOOK_DEV_FLAGS) | HOOK_DEV_FLAG_NO_HW);
    c->esp += 8;
    c->ecx = d;
}

// ---- Flip drain ------------------------------------------------------------------

enum : uint32_t {
    DRAIN_SCAN_LIMIT = 400000,
    DRAIN_POS_MASK = 0x0FFFFFFC,
    DRAIN_FLIP_METHOD = 0x130,
    DRAIN_TIMEOUT_US = 250000,
    DRAIN_REPORT_FRAMES = 1800,
};

// Whether the commands from q up to p contain a flip on subchannel 0.
static bool drain_scan_for_flip(uint32_t q, uint32_t p)
{
    const uint32_t end = p & DRAIN_POS_MASK;
    uint32_t pos = q & DRAIN_POS_MASK;
    for (uint32_t n = 0; n < DRAIN_SCAN_LIMIT; n++) {
        if (pos == end)
            return false;
        const uint32_t word = guest_ld32(pos | 0x80000000u);
        uint32_t next;
        if ((word & 0xE0000003) == 0x20000000) {
            next = word & 0x1FFFFFFC; // old-style jump
        } else if ((word & 3) == 1) {
            next = word & 0x0FFFFFFC; // jump
        } else if ((word & 3) == 2 || (word & 0xFFFF0003) == 0x20000 || (word & 0x30003) != 0) {
            next = pos + 4; // call, return, or a word we do not follow
        } else {
            const uint32_t method = word & 0x1FFC;
            const uint32_t count = (word >> 18) & 0x7FF;
            if ((word & 0xE000) == 0 && count != 0) {
                const bool non_increasing = (word & 0xE0000000) == 0x40000000;
                if (non_increasing ? method == DRAIN_FLIP_METHOD
                                   : (method <= DRAIN_FLIP_METHOD && DRAIN_FLIP_METHOD < method + 4 * count))
                    return true;
            }
            next = pos + 4 + 4 * count;
        }
        next &= DRAIN_POS_MASK;
        if (pos < end && next > end)
            return false; // overshot the new PUT
        pos = next;
    }
    return false;
}

void hook_flip_drain(guest_addr fifo_user_area, uint32_t new_put)
{
    const uint32_t q = s_hooks.last_put;
    s_hooks.last_put = new_put;
    if (s_hooks.drain_on < 0) {
        s_hooks.drain_on = switch_flag(SW_FLIP_DRAIN) ? 1 : 0;
    }
    if (!s_hooks.drain_on || q == 0 || q == new_put)
        return;
    if (!drain_scan_for_flip(q, new_put))
        return;

    hooks_pfifo_kick();
    const uint64_t start = title_hooks_host_now_us();
    uint64_t waited = 0;
    for (uint32_t round = 1;; round++) {
        if ((guest_ld32(fifo_user_area + HOOK_FIFO_GET) & DRAIN_POS_MASK) == (new_put & DRAIN_POS_MASK))
            break;
        waited = title_hooks_host_now_us() - start;
        if (waited > DRAIN_TIMEOUT_US) {
            s_hooks.drain_timeouts++;
            break;
        }
        if (round < 2000)
            title_hooks_host_yield();
        else
            title_hooks_host_sleep(0);
    }
    waited = title_hooks_host_now_us() - start;
    s_hooks.drain_frames++;
    s_hooks.drain_wait_us += waited;
    if (s_hooks.drain_frames % DRAIN_REPORT_FRAMES == 0)
        MLOG(mlog_flipdrain, MLOG_INFO, "%u frames, avg wait %llu us, timeouts %u", s_hooks.drain_frames,
             (unsigned long long)(s_hooks.drain_wait_us / s_hooks.drain_frames), s_hooks.drain_timeouts);
}

void hook_flip_drain_stats(uint32_t* frames, uint64_t* wait_us, uint32_t* timeouts)
{
    if (frames)
        *frames = s_hooks.drain_frames;
    if (wait_us)
        *wait_us = s_hooks.drain_wait_us;
    if (timeouts)
        *timeouts = s_hooks.drain_timeouts;
}

// ---- Request cancel -------------------------------------------------------------

void hook_xp_cancel_request(guest_addr request, uint8_t flags)
{
    const long n = ++s_hooks.cancel_calls;
    if (n <= 30)
        MLOG(mlog_xpcancel, MLOG_INFO, "#%ld req=%08X flags22=%02X", n, request, flags);
}

int hook_cancel_guard()
{
    if (s_hooks.guard_off < 0)
        s_hooks.guard_off = switch_flag(SW_NO_CANCEL_GUARD) ? 1 : 0;
    return s_hooks.guard_off;
}

void hook_cancel_done(guest_addr request)
{
    // A completed request put on the cancel list would be completed twice.
    const long n = ++s_hooks.cancel_done_calls;
    if (n <= 20)
        MLOG(mlog_canceldone, MLOG_INFO,
             "req=%08X already completed when XpCancelRequest ran; not queued on the cancel "
             "list (#%ld)",
             request, n);
}

long hook_xp_cancel_count() { return s_hooks.cancel_calls.load(); }
long hook_cancel_done_count() { return s_hooks.cancel_done_calls.load(); }
