// The media block's three threads (idle, worker, server), the priority lock
// that its hooks make of the media lock, the media lock itself and the
// routines that call its hooks, release it around blocking calls and take it
// again.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/media/entries/files_streams.h"

// Thread routines are stdcall with their parameter; the rest cdecl.
#define TITLE_MEDIA_THREAD_FUNCTIONS(FN)    \
    FN(stream_threads_start, CDECL, 1)      \
    FN(stream_threads_started, CDECL, 0)    \
    FN(media_worker_pass, CDECL, 0)         \
    FN(media_lock_priority_enter, CDECL, 1) \
    FN(media_lock_priority_leave, CDECL, 1) \
    FN(media_server_wake, CDECL, 1)         \
    FN(stream_idle_thread, STDCALL, 1)      \
    FN(media_worker_thread, STDCALL, 1)     \
    FN(stream_server_loop, STDCALL, 1)      \
    FN(media_lock_reset, CDECL, 0)          \
    FN(media_lock_enter, CDECL, 0)          \
    FN(media_lock_leave, CDECL, 0)          \
    FN(media_lock_enter_hook_run, CDECL, 0) \
    FN(media_lock_leave_hook_run, CDECL, 0) \
    FN(media_lock_hook_enter, CDECL, 0)     \
    FN(media_lock_hook_leave, CDECL, 0)     \
    FN(media_lock_release_all, CDECL, 0)    \
    FN(media_lock_reenter, CDECL, 1)
TITLE_MEDIA_THREAD_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_media_thread_functions;

// Places inside the thread routines that the dispatch table also carries;
// each continues its routine from there with the registers as they are. An
// entry whose call argument is already pushed takes it off first; all end as
// the routine does.
#define TITLE_MEDIA_THREAD_AT_FUNCTIONS(FN)                 \
    FN(stream_idle_loop_head, 0x200000, STDCALL, 1)         \
    FN(stream_idle_loop_store, 0x200005, STDCALL, 1)        \
    FN(stream_idle_loop_stop_read, 0x20000B, STDCALL, 1)    \
    FN(stream_idle_loop_stop_test, 0x200010, STDCALL, 1)    \
    FN(stream_idle_loop_end, 0x200014, STDCALL, 1)          \
    FN(stream_idle_loop_exit, 0x200023, STDCALL, 1)         \
    FN(media_worker_loop_head, 0x200040, STDCALL, 1)        \
    FN(media_worker_loop_count, 0x200045, STDCALL, 1)       \
    FN(media_worker_loop_store, 0x20004B, STDCALL, 1)       \
    FN(media_worker_loop_run, 0x200050, STDCALL, 1)         \
    FN(media_worker_loop_resume, 0x200055, STDCALL, 1)      \
    FN(media_worker_loop_resume_call, 0x20005C, STDCALL, 1) \
    FN(media_worker_loop_hook, 0x200061, STDCALL, 1)        \
    FN(media_worker_loop_hook_test, 0x200066, STDCALL, 1)   \
    FN(media_worker_loop_hook_call, 0x200071, STDCALL, 1)   \
    FN(media_worker_loop_after_hook, 0x200073, STDCALL, 1)  \
    FN(media_worker_loop_end, 0x200084, STDCALL, 1)         \
    FN(media_lock_leave_hook_run_call, 0x204F2F, CDECL, 0)
TITLE_MEDIA_THREAD_AT_FUNCTIONS(GUEST_DECLARE_AT)
extern const GuestFunctionList title_media_thread_at_functions;

// Host callers: the media lock around host work.
void media_lock_take();
void media_lock_give();
