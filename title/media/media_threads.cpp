// The media threads, the priority lock of their hooks and the media lock.
//
// On the console the media lock's exclusion came from thread priorities on
// one processor: the holder ran time-critical while the idle thread kept the
// processor from every lower thread. The host runs guest threads in
// parallel, so every level of the lock (the depth lock and each direct hook
// call) also takes a real recursive lock (media_common.h); the hooks keep
// their counts, priorities and the idle thread's resume and suspend.
#include "title/media/media_threads.h"

#include <thread>

#include "runtime/core/insn_helpers.h"
#include "title/media/media_common.h"
#include "title/media/media_records.h"
#include "title/sdk/sdk_plan.h"

namespace {

int32_t param(uint32_t word) { return (int32_t)guest_ld32(MEDIA_THREAD_PARAMS + 4 * word); }

void set_priority(uint32_t handle, int32_t priority)
{
    guest_call_stdcall(gfn::sdk_xapi_set_thread_priority, {handle, (uint32_t)priority});
}

void exit_thread() { guest_call_stdcall(gfn::sdk_xapi_exit_thread, {MEDIA_THREAD_EXIT_CODE}); }

// Stops the leave loops of a hook that does not give its level back.
constexpr uint32_t RELEASE_ALL_LIMIT = 1u << 16;

} // namespace

// ---- Start-up ----------------------------------------------------------------------

GUEST_FUNCTION(stream_threads_start)
{
    const guest_addr params = guest_arg32(0);
    if (guest_ld32(MEDIA_THREAD_STARTS) != 0) {
        guest_lock_add32(MEDIA_THREAD_STARTS, 1);
        return;
    }
    for (guest_addr w : {(guest_addr)MEDIA_IDLE_STOP, (guest_addr)MEDIA_WORKER_STOP, (guest_addr)MEDIA_SERVER_STOP}) {
        guest_st32(w, 0);
        guest_st32(w + 4, 0);
    }
    guest_call_cdecl(gfn::media_server_init, {});
    guest_call_cdecl(gfn::media_lock_enter_hook_set, {gfn::media_lock_priority_enter.addr, 0});
    guest_call_cdecl(gfn::media_lock_leave_hook_set, {gfn::media_lock_priority_leave.addr, 0});
    static const int32_t defaults[MEDIA_PARAM_WORDS] = {15, 2, 1, 0, -2};
    for (uint32_t i = 0; i < MEDIA_PARAM_WORDS; i++)
        guest_st32(MEDIA_THREAD_PARAMS + 4 * i, params ? guest_ld32(params + 4 * i) : (uint32_t)defaults[i]);
    static const struct {
        guest_addr routine, handle, id;
        uint32_t priority_word;
    } threads[] = {
        {gfn::stream_idle_thread.addr, MEDIA_IDLE_HANDLE, MEDIA_IDLE_ID, MEDIA_PARAM_IDLE},
        {gfn::media_worker_thread.addr, MEDIA_WORKER_HANDLE, MEDIA_WORKER_ID, MEDIA_PARAM_WORKER},
        {gfn::stream_server_loop.addr, MEDIA_SERVER_HANDLE, MEDIA_SERVER_ID, MEDIA_PARAM_SERVER},
    };
    for (const auto& t : threads) {
        const uint32_t h = guest_call_stdcall(gfn::sdk_xapi_create_thread,
                                              {0, MEDIA_THREAD_STACK, t.routine, 0, THREAD_CREATE_SUSPENDED, t.id});
        guest_st32(t.handle, h);
        set_priority(h, param(t.priority_word));
        guest_call_stdcall(gfn::sdk_xapi_set_thread_priority_boost, {h, 1});
    }
    guest_call_stdcall(gfn::sdk_xapi_resume_thread, {guest_ld32(MEDIA_WORKER_HANDLE)});
    guest_call_stdcall(gfn::sdk_xapi_resume_thread, {guest_ld32(MEDIA_SERVER_HANDLE)});
    guest_call_stdcall(gfn::sdk_xapi_set_thread_priority_boost, {MEDIA_CURRENT_THREAD, 1});
    guest_call_cdecl(gfn::media_hook_slot_set, {MEDIA_SERVER_WAKE_SLOT, gfn::media_server_wake.addr, 0});
    guest_lock_add32(MEDIA_THREAD_STARTS, 1);
}

GUEST_FUNCTION(stream_threads_started) { guest_cpu()->eax = guest_ld32(MEDIA_THREAD_STARTS) != 0 ? 1 : 0; }

GUEST_FUNCTION(media_worker_pass) { guest_cpu()->eax = guest_call_cdecl(gfn::media_server_run_workers, {}); }

// ---- The priority lock (the media lock's hooks) --------------------------------------

GUEST_FUNCTION(media_lock_priority_enter)
{
    media_host_lock_acquire();
    if (guest_ld32(MEDIA_HOOK_NESTING) == 0) {
        const uint32_t old = guest_call_stdcall(gfn::sdk_xapi_get_thread_priority, {MEDIA_CURRENT_THREAD});
        guest_st32(MEDIA_HOLDER_PRIORITY, old);
        set_priority(MEDIA_CURRENT_THREAD, param(MEDIA_PARAM_HOLDER));
        guest_call_stdcall(gfn::sdk_xapi_resume_thread, {guest_ld32(MEDIA_IDLE_HANDLE)});
    }
    guest_lock_add32(MEDIA_HOOK_NESTING, 1);
}

GUEST_FUNCTION(media_lock_priority_leave)
{
    // A leave without a matching enter would hand the lock away from under
    // its owner: refuse it.
    if (!media_host_lock_owned() || guest_ld32(MEDIA_HOOK_NESTING) == 0) {
        media_report("priority lock left by a thread that does not hold it", guest_ld32(MEDIA_HOOK_NESTING));
        return;
    }
    if (guest_lock_add32(MEDIA_HOOK_NESTING, 0xFFFFFFFF) - 1 == 0) {
        guest_call_stdcall(gfn::sdk_xapi_suspend_thread, {guest_ld32(MEDIA_IDLE_HANDLE)});
        set_priority(MEDIA_CURRENT_THREAD, (int32_t)guest_ld32(MEDIA_HOLDER_PRIORITY));
    }
    media_host_lock_release();
}

GUEST_FUNCTION(media_server_wake)
{
    const uint32_t server = guest_ld32(MEDIA_SERVER_HANDLE);
    guest_st32(MEDIA_WAKE_FLAG, 1);
    bool woken = false;
    for (uint32_t i = 0; i < MEDIA_WAKE_TRIES && !woken; i++) {
        set_priority(server, param(MEDIA_PARAM_HOLDER));
        guest_call_stdcall(gfn::sdk_xapi_resume_thread, {server});
        woken = guest_ld32(MEDIA_WAKE_FLAG) == 0;
        if (!woken)
            std::this_thread::yield();
    }
    if (!woken)
        guest_call_cdecl(gfn::media_error_text, {0x2D73D0});
    set_priority(server, param(MEDIA_PARAM_SERVER));
}

// ---- Idle thread ----------------------------------------------------------------------

namespace {

enum IdleStage {
    IDLE_HEAD,
    IDLE_STORE,
    IDLE_STOP_READ,
    IDLE_STOP_TEST,
    IDLE_END
};

void idle_run(IdleStage stage, uint32_t eax)
{
    for (;;) {
        switch (stage) {
        case IDLE_HEAD:
            eax = guest_ld32(MEDIA_IDLE_PASSES);
            [[fallthrough]];
        case IDLE_STORE:
            guest_st32(MEDIA_IDLE_PASSES, eax + 1);
            std::this_thread::yield();
            [[fallthrough]];
        case IDLE_STOP_READ:
            eax = guest_ld32(MEDIA_IDLE_STOP);
            [[fallthrough]];
        case IDLE_STOP_TEST:
            if (eax == 0) {
                stage = IDLE_HEAD;
                continue;
            }
            [[fallthrough]];
        case IDLE_END:
            guest_st32(MEDIA_IDLE_STOP + 4, 1);
            exit_thread();
            return;
        }
    }
}

} // namespace

GUEST_FUNCTION(stream_idle_thread) { idle_run(IDLE_STOP_READ, 0); }
GUEST_FUNCTION(stream_idle_loop_head) { idle_run(IDLE_HEAD, 0); }
GUEST_FUNCTION(stream_idle_loop_store) { idle_run(IDLE_STORE, guest_cpu()->eax); }
GUEST_FUNCTION(stream_idle_loop_stop_read) { idle_run(IDLE_STOP_READ, 0); }
GUEST_FUNCTION(stream_idle_loop_stop_test) { idle_run(IDLE_STOP_TEST, guest_cpu()->eax); }
GUEST_FUNCTION(stream_idle_loop_end) { idle_run(IDLE_END, 0); }

// The exit call with its argument pushed: the call takes it off.
GUEST_FUNCTION(stream_idle_loop_exit)
{
    const uint32_t code = guest_ld32(guest_cpu()->esp);
    guest_cpu()->esp += 4;
    guest_call_stdcall(gfn::sdk_xapi_exit_thread, {code});
}

// ---- Worker thread ----------------------------------------------------------------------

namespace {

enum WorkerStage {
    WORKER_HEAD,
    WORKER_COUNT,
    WORKER_STORE,
    WORKER_RUN,
    WORKER_RESUME,
    WORKER_RESUME_CALL,
    WORKER_HOOK,
    WORKER_HOOK_TEST,
    WORKER_HOOK_CALL,
    WORKER_AFTER_HOOK,
    WORKER_STOP_TEST,
    WORKER_END
};

// Runs the worker loop from a stage; a stage with an argument already
// pushed takes it from the guest stack.
void worker_run(WorkerStage stage, uint32_t eax)
{
    for (;;) {
        switch (stage) {
        case WORKER_HEAD:
            guest_call_stdcall(gfn::sdk_d3d_block_until_vertical_blank, {});
            [[fallthrough]];
        case WORKER_COUNT:
            eax = guest_ld32(MEDIA_WORKER_PASSES) + 1;
            [[fallthrough]];
        case WORKER_STORE:
            guest_st32(MEDIA_WORKER_PASSES, eax);
            [[fallthrough]];
        case WORKER_RUN:
            guest_call_cdecl(gfn::media_server_run_workers, {});
            [[fallthrough]];
        case WORKER_RESUME:
            guest_call_stdcall(gfn::sdk_xapi_resume_thread, {guest_ld32(MEDIA_SERVER_HANDLE)});
            stage = WORKER_HOOK;
            continue;
        case WORKER_RESUME_CALL: {
            const uint32_t handle = guest_ld32(guest_cpu()->esp);
            guest_cpu()->esp += 4;
            guest_call_stdcall(gfn::sdk_xapi_resume_thread, {handle});
        }
            [[fallthrough]];
        case WORKER_HOOK:
            eax = guest_ld32(MEDIA_THREAD_HOOK);
            [[fallthrough]];
        case WORKER_HOOK_TEST:
            if (eax != 0)
                guest_call_indirect(eax, GUEST_CONV_CDECL, {guest_ld32(MEDIA_THREAD_HOOK + 4)});
            stage = WORKER_STOP_TEST;
            continue;
        case WORKER_HOOK_CALL: {
            const uint32_t arg = guest_ld32(guest_cpu()->esp);
            guest_cpu()->esp += 4;
            guest_call_indirect(eax, GUEST_CONV_CDECL, {arg});
            stage = WORKER_STOP_TEST;
            continue;
        }
        case WORKER_AFTER_HOOK:
            guest_cpu()->esp += 4;
            [[fallthrough]];
        case WORKER_STOP_TEST:
            if (guest_ld32(MEDIA_WORKER_STOP) == 0) {
                stage = WORKER_HEAD;
                continue;
            }
            [[fallthrough]];
        case WORKER_END:
            guest_st32(MEDIA_WORKER_STOP + 4, 1);
            exit_thread();
            return;
        }
    }
}

} // namespace

GUEST_FUNCTION(media_worker_thread) { worker_run(WORKER_STOP_TEST, 0); }
GUEST_FUNCTION(media_worker_loop_head) { worker_run(WORKER_HEAD, 0); }
GUEST_FUNCTION(media_worker_loop_count) { worker_run(WORKER_COUNT, 0); }
GUEST_FUNCTION(media_worker_loop_store) { worker_run(WORKER_STORE, guest_cpu()->eax); }
GUEST_FUNCTION(media_worker_loop_run) { worker_run(WORKER_RUN, 0); }
GUEST_FUNCTION(media_worker_loop_resume) { worker_run(WORKER_RESUME, 0); }
GUEST_FUNCTION(media_worker_loop_resume_call) { worker_run(WORKER_RESUME_CALL, 0); }
GUEST_FUNCTION(media_worker_loop_hook) { worker_run(WORKER_HOOK, 0); }
GUEST_FUNCTION(media_worker_loop_hook_test) { worker_run(WORKER_HOOK_TEST, guest_cpu()->eax); }
GUEST_FUNCTION(media_worker_loop_hook_call) { worker_run(WORKER_HOOK_CALL, guest_cpu()->eax); }
GUEST_FUNCTION(media_worker_loop_after_hook) { worker_run(WORKER_AFTER_HOOK, 0); }
GUEST_FUNCTION(media_worker_loop_end) { worker_run(WORKER_END, 0); }

// ---- Server thread ----------------------------------------------------------------------

GUEST_FUNCTION(stream_server_loop)
{
    while (guest_ld32(MEDIA_SERVER_STOP) == 0) {
        guest_st32(MEDIA_SERVER_PASSES, guest_ld32(MEDIA_SERVER_PASSES) + 1);
        const uint32_t busy = guest_call_cdecl(gfn::media_server_run_loop, {});
        if (busy != 0 && guest_ld32(MEDIA_WAKE_FLAG) == 0)
            continue;
        if (guest_ld32(MEDIA_WAKE_FLAG) != 0) {
            guest_st32(MEDIA_WAKE_FLAG, 0);
            set_priority(MEDIA_CURRENT_THREAD, param(MEDIA_PARAM_SERVER));
        }
        if (const uint32_t hook = guest_ld32(MEDIA_THREAD_HOOK))
            guest_call_indirect(hook, GUEST_CONV_CDECL, {guest_ld32(MEDIA_THREAD_HOOK + 4)});
        guest_call_stdcall(gfn::sdk_xapi_suspend_thread, {guest_ld32(MEDIA_SERVER_HANDLE)});
    }
    guest_st32(MEDIA_SERVER_STOP + 4, 1);
    exit_thread();
}

// ---- The media lock ---------------------------------------------------------------------

GUEST_FUNCTION(media_lock_reset) { guest_st32(MEDIA_LOCK_DEPTH, 0); }

void media_lock_take()
{
    media_host_lock_acquire();
    if (guest_ld32(MEDIA_LOCK_DEPTH) == 0)
        guest_call_cdecl(gfn::media_lock_enter_hook_run, {});
    guest_lock_add32(MEDIA_LOCK_DEPTH, 1);
}

void media_lock_give()
{
    if (!media_host_lock_owned() || guest_ld32(MEDIA_LOCK_DEPTH) == 0) {
        media_report("media lock left by a thread that does not hold it", guest_ld32(MEDIA_LOCK_DEPTH));
        return;
    }
    if (guest_lock_add32(MEDIA_LOCK_DEPTH, 0xFFFFFFFF) - 1 == 0)
        guest_call_cdecl(gfn::media_lock_leave_hook_run, {});
    media_host_lock_release();
}

GUEST_FUNCTION(media_lock_enter) { media_lock_take(); }
GUEST_FUNCTION(media_lock_leave) { media_lock_give(); }

namespace {

uint32_t hook_run(guest_addr hook)
{
    const uint32_t routine = guest_ld32(hook);
    return routine ? guest_call_indirect(routine, GUEST_CONV_CDECL, {guest_ld32(hook + 4)}) : 0;
}

} // namespace

GUEST_FUNCTION(media_lock_enter_hook_run) { guest_cpu()->eax = hook_run(MEDIA_LOCK_ENTER_HOOK); }
GUEST_FUNCTION(media_lock_leave_hook_run) { guest_cpu()->eax = hook_run(MEDIA_LOCK_LEAVE_HOOK); }

// The hook's address in eax and its argument in ecx.
GUEST_FUNCTION(media_lock_leave_hook_run_call)
{
    const GuestCpuState* c = guest_cpu();
    const uint32_t routine = c->eax, arg = c->ecx;
    guest_cpu()->eax = guest_call_indirect(routine, GUEST_CONV_CDECL, {arg});
}

GUEST_FUNCTION(media_lock_hook_enter) { guest_cpu()->eax = hook_run(MEDIA_LOCK_ENTER_HOOK); }
GUEST_FUNCTION(media_lock_hook_leave) { guest_cpu()->eax = hook_run(MEDIA_LOCK_LEAVE_HOOK); }

// Leaves every hook level the calling thread holds and answers how many;
// the levels of the depth lock are put aside too, so that the thread holds
// nothing while it blocks. media_lock_reenter takes both back.
GUEST_FUNCTION(media_lock_release_all)
{
    uint32_t n = 0;
    while (n < RELEASE_ALL_LIMIT && media_host_lock_owned() && guest_ld32(MEDIA_HOOK_NESTING) != 0) {
        const uint32_t before = media_host_lock_levels();
        guest_call_cdecl(gfn::media_lock_leave_hook_run, {});
        n++;
        if (media_host_lock_levels() >= before)
            break; // the installed hook gives no level back
    }
    media_host_lock_stash();
    guest_cpu()->eax = n;
}

GUEST_FUNCTION(media_lock_reenter)
{
    const int32_t count = (int32_t)guest_arg32(0);
    for (int32_t i = 0; i < count; i++)
        guest_call_cdecl(gfn::media_lock_enter_hook_run, {});
    media_host_lock_restore();
}

GUEST_MODULE_LIST(title_media_thread_functions, "title/media/threads", TITLE_MEDIA_THREAD_FUNCTIONS);
GUEST_MODULE_LIST(title_media_thread_at_functions, "title/media/thread_entries", TITLE_MEDIA_THREAD_AT_FUNCTIONS);
