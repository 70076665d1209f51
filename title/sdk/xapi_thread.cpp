// Start-up, threads, priorities, events, waits and the periodic timer
// service of the system library.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

#include "runtime/kernel/memory/xbe_image.h"
#include "title/sdk/sdk_common.h"
#include "title/sdk/crt.h"
#include "title/sdk/xapi.h"
#include "title/sdk/xapi_internal.h"

#define TITLE_SDK_XAPI_THREAD_FUNCTIONS(FN)            \
    FN(sdk_xapi_start, CDECL, 0)                       \
    FN(xapi_main_thread_start, STDCALL, 2)             \
    FN(xapi_thread_start, STDCALL, 2)                  \
    FN(xapi_timer_thread_start, STDCALL, 2)            \
    FN(sdk_xapi_exit_thread, STDCALL, 1)               \
    FN(sdk_xapi_create_thread, STDCALL, 6)             \
    FN(sdk_xapi_suspend_thread, STDCALL, 1)            \
    FN(sdk_xapi_resume_thread, STDCALL, 1)             \
    FN(sdk_xapi_set_thread_priority, STDCALL, 2)       \
    FN(sdk_xapi_get_thread_priority, STDCALL, 1)       \
    FN(sdk_xapi_set_thread_priority_boost, STDCALL, 2) \
    FN(sdk_xapi_create_event, STDCALL, 4)              \
    FN(sdk_xapi_set_event, STDCALL, 1)                 \
    FN(sdk_xapi_wait, STDCALL, 4)                      \
    FN(sdk_xapi_timer_start, STDCALL, 5)

// The initialisers wait for the C runtime to find their tables in the image.
XapiStartHooks xapi_start_hooks = {nullptr, crt_exit_run};

// ---- Thread records ------------------------------------------------------------------

// One record per thread the library started, and one for the main thread:
// the start routine and its parameter, the handle the creator got, and the
// priority word the title reads back.
struct XapiThread {
    std::atomic<uint32_t> handle;
    std::atomic<int32_t> priority;
    guest_addr routine;
    uint32_t parameter;
    uint32_t generation; // a claim's number: the creator's handle goes to its own claim only
    std::thread::id creator;
    bool used;
};

static std::mutex xapi_thread_lock;
static XapiThread xapi_threads[XAPI_THREADS];
static XapiThread xapi_main_thread;
static thread_local XapiThread* xapi_self;

static XapiThread* xapi_thread_claim(guest_addr routine, uint32_t parameter)
{
    std::lock_guard<std::mutex> hold(xapi_thread_lock);
    for (XapiThread& t : xapi_threads)
        if (!t.used) {
            t.used = true;
            t.generation++;
            t.handle = 0;
            t.priority = 0;
            t.routine = routine;
            t.parameter = parameter;
            t.creator = std::this_thread::get_id();
            return &t;
        }
    return nullptr;
}

static void xapi_thread_release(XapiThread* t)
{
    std::lock_guard<std::mutex> hold(xapi_thread_lock);
    t->used = false;
    t->handle = 0;
}

static XapiThread* xapi_thread_of(uint32_t handle)
{
    if (handle == XAPI_CURRENT_THREAD)
        return xapi_self ? xapi_self : &xapi_main_thread;
    if (handle == 0)
        return nullptr;
    std::lock_guard<std::mutex> hold(xapi_thread_lock);
    for (XapiThread& t : xapi_threads)
        if (t.used && t.handle == handle)
            return &t;
    return nullptr;
}

bool xapi_set_thread_priority(uint32_t handle, int32_t priority)
{
    XapiThread* t = xapi_thread_of(handle);
    if (!t) {
        xapi_set_last_error(XAPI_ERROR_INVALID_HANDLE);
        return false;
    }
    t->priority = priority;
    // The host thread follows through the kernel, whose switch decides how
    // far; the title only ever reads the word above.
    XapiScratch s(4);
    sdk_kernel_call(XAPI_K_OB_REFERENCE_BY_HANDLE, {handle, 0, s.at(0)});
    const guest_addr object = guest_ld32(s.at(0));
    if (object) {
        sdk_kernel_call(XAPI_K_KE_SET_BASE_PRIORITY, {object, (uint32_t)priority});
        guest_cpu()->ecx = object;
        sdk_kernel_call(XAPI_K_OB_DEREFERENCE, {});
    }
    return true;
}

int32_t xapi_get_thread_priority(uint32_t handle)
{
    XapiThread* t = xapi_thread_of(handle);
    if (!t) {
        xapi_set_last_error(XAPI_ERROR_INVALID_HANDLE);
        return (int32_t)XAPI_PRIORITY_UNKNOWN;
    }
    return t->priority;
}

// ---- Start-up ----------------------------------------------------------------------------

// The drives the title names, as the console's library links them before
// the title's first thread: the disc, and the title's own folders of the
// title and user data areas.
enum : uint32_t {
    XAPI_CERT_TITLE_ID = 8
};

static void xapi_link_drives()
{
    const guest_addr certificate = guest_ld32((guest_addr)XBE_HEADER_VA + (uint32_t)XBE_OFF_CERTIFICATE);
    const uint32_t title_id = certificate ? guest_ld32(certificate + XAPI_CERT_TITLE_ID) : 0;
    char data[2][64];
    snprintf(data[0], sizeof data[0], "\\Device\\Harddisk0\\Partition1\\TDATA\\%08x", title_id);
    snprintf(data[1], sizeof data[1], "\\Device\\Harddisk0\\Partition1\\UDATA\\%08x", title_id);
    const struct {
        const char* link;
        const char* target;
    } links[] = {
        {"\\??\\D:", "\\Device\\CdRom0"},
        {"\\??\\T:", data[0]},
        {"\\??\\U:", data[1]},
    };
    for (const auto& l : links) {
        XapiScratch s(2 * XAPI_STRING_BYTES + 128);
        const guest_addr link = s.at(0), target = s.at(XAPI_STRING_BYTES);
        xapi_put_string(link, s.at(2 * XAPI_STRING_BYTES), l.link);
        xapi_put_string(target, s.at(2 * XAPI_STRING_BYTES + 16), l.target);
        sdk_kernel_call(XAPI_K_IO_CREATE_SYMBOLIC_LINK, {link, target});
    }
}

// TLS data size handed to the kernel: none. The kernel replacement gives
// every thread a copy of the image's TLS block already (the main thread's
// from the memory window, a worker's from it); a size would make it place a
// zeroed area over that copy, and the template's values would be lost.
enum : uint32_t {
    XAPI_TLS_SIZE = 0
};

static void xapi_run_hook(void (*hook)(void), const char* what)
{
    if (hook) {
        hook();
        return;
    }
    static std::atomic<int> reported{0};
    if (!reported.fetch_add(1))
        fprintf(stderr, "[SDK] xapi start-up: the C runtime's %s are not wired\n", what);
}

// The title's first thread: the kernel runs it inline on the main thread.
GUEST_FUNCTION(xapi_main_thread_start)
{
    xapi_self = &xapi_main_thread;
    xapi_run_hook(xapi_start_hooks.run_initialisers, "initialisers");
    guest_call_cdecl(GuestEntry{XAPI_GAME_MAIN}, {0, 0, 0});
    xapi_run_hook(xapi_start_hooks.run_exit_list, "exit list");
    guest_cpu()->eax = 0;
}

// The title's entry point: start-up calls it directly on the main thread.
GUEST_FUNCTION(sdk_xapi_start)
{
    xapi_link_drives();
    XapiScratch s(8);
    sdk_kernel_call(XAPI_K_PS_CREATE_THREAD_EX,
                    {s.at(0), 0, 0, XAPI_TLS_SIZE, 0, 0, 0, 0, 0, gfn::xapi_main_thread_start.addr});
    guest_cpu()->eax = 0;
}

// ---- Threads --------------------------------------------------------------------------------

enum : uint32_t {
    XAPI_CREATE_SUSPENDED = 4
};

// A created thread's start: routine(parameter), then the thread ends with
// its result. When the kernel had no thread to spare it runs this inline on
// the creator, which must go on afterwards.
GUEST_FUNCTION(xapi_thread_start)
{
    XapiThread* t = &xapi_threads[guest_arg32(1) % XAPI_THREADS];
    const bool inline_run = t->creator == std::this_thread::get_id();
    XapiThread* const outer = xapi_self;
    xapi_self = t;
    const uint32_t code = guest_call_indirect(t->routine, GUEST_CONV_STDCALL, {t->parameter});
    xapi_self = outer;
    xapi_thread_release(t);
    if (!inline_run)
        sdk_kernel_call(XAPI_K_PS_TERMINATE_THREAD, {code});
    guest_cpu()->eax = code;
}

GUEST_FUNCTION(sdk_xapi_create_thread)
{
    const guest_addr routine = guest_arg32(2), id_out = guest_arg32(5);
    const uint32_t parameter = guest_arg32(3), flags = guest_arg32(4);
    GuestCpuState* c = guest_cpu();
    XapiThread* t = routine ? xapi_thread_claim(routine, parameter) : nullptr;
    if (!t) {
        xapi_set_last_error(routine ? XAPI_ERROR_NOT_ENOUGH_MEMORY : XAPI_ERROR_INVALID_PARAMETER);
        c->eax = 0;
        return;
    }
    const uint32_t index = (uint32_t)(t - xapi_threads), generation = t->generation;
    uint32_t handle = 0, status;
    {
        XapiScratch s(8);
        status = sdk_kernel_call(XAPI_K_PS_CREATE_THREAD_EX,
                                 {s.at(0), 0, 0, XAPI_TLS_SIZE, 0, 0, index, (flags & XAPI_CREATE_SUSPENDED) ? 1u : 0u,
                                  0, gfn::xapi_thread_start.addr});
        handle = guest_ld32(s.at(0));
    }
    if (!xapi_status_ok(status) || handle == 0) {
        xapi_set_error_from_status(status);
        xapi_thread_release(t);
        c->eax = 0;
        return;
    }
    {
        // The thread may have ended, and its record been claimed again, already.
        std::lock_guard<std::mutex> hold(xapi_thread_lock);
        if (t->used && t->generation == generation)
            t->handle = handle;
    }
    if (id_out)
        guest_st32(id_out, handle);
    c->eax = handle;
}

GUEST_FUNCTION(sdk_xapi_exit_thread)
{
    const uint32_t code = guest_arg32(0);
    if (xapi_self && xapi_self != &xapi_main_thread) {
        XapiThread* t = xapi_self;
        xapi_self = nullptr;
        xapi_thread_release(t);
    }
    // A worker ends inside the call; the main thread comes back and returns.
    sdk_kernel_call(XAPI_K_PS_TERMINATE_THREAD, {code});
}

static void xapi_suspend_resume(uint32_t ordinal)
{
    const uint32_t handle = guest_arg32(0);
    XapiScratch s(4);
    const uint32_t status = sdk_kernel_call(ordinal, {handle, s.at(0)});
    if (!xapi_status_ok(status)) {
        xapi_set_error_from_status(status);
        guest_cpu()->eax = 0xFFFFFFFF;
        return;
    }
    guest_cpu()->eax = guest_ld32(s.at(0));
}

GUEST_FUNCTION(sdk_xapi_suspend_thread) { xapi_suspend_resume(XAPI_K_NT_SUSPEND_THREAD); }
GUEST_FUNCTION(sdk_xapi_resume_thread) { xapi_suspend_resume(XAPI_K_NT_RESUME_THREAD); }

GUEST_FUNCTION(sdk_xapi_set_thread_priority)
{
    const uint32_t handle = guest_arg32(0);
    const int32_t priority = (int32_t)guest_arg32(1);
    guest_cpu()->eax = xapi_set_thread_priority(handle, priority);
}

GUEST_FUNCTION(sdk_xapi_get_thread_priority)
{
    const uint32_t handle = guest_arg32(0);
    guest_cpu()->eax = (uint32_t)xapi_get_thread_priority(handle);
}

// The host schedules without boosts; the call only has to succeed.
GUEST_FUNCTION(sdk_xapi_set_thread_priority_boost) { guest_cpu()->eax = 1; }

// ---- Events and waits ---------------------------------------------------------------------------

enum : uint32_t {
    XAPI_NOTIFICATION_EVENT = 0,
    XAPI_SYNCHRONIZATION_EVENT = 1,
    XAPI_WAIT_ALL = 0,
    XAPI_WAIT_ANY = 1,
    XAPI_USER_MODE = 1,
};

GUEST_FUNCTION(sdk_xapi_create_event)
{
    const uint32_t manual = guest_arg32(1), initial = guest_arg32(2);
    XapiScratch s(8);
    const uint32_t status =
        sdk_kernel_call(XAPI_K_NT_CREATE_EVENT,
                        {s.at(0), 0, manual ? XAPI_NOTIFICATION_EVENT : XAPI_SYNCHRONIZATION_EVENT, initial ? 1u : 0u});
    if (!xapi_status_ok(status)) {
        xapi_set_error_from_status(status);
        guest_cpu()->eax = 0;
        return;
    }
    guest_cpu()->eax = guest_ld32(s.at(0));
}

GUEST_FUNCTION(sdk_xapi_set_event)
{
    const uint32_t handle = guest_arg32(0);
    const uint32_t status = sdk_kernel_call(XAPI_K_NT_SET_EVENT, {handle, 0});
    if (!xapi_status_ok(status))
        xapi_set_error_from_status(status);
    guest_cpu()->eax = xapi_status_ok(status);
}

// The index of the object that ended the wait (or XAPI_WAIT_TIMEOUT).
GUEST_FUNCTION(sdk_xapi_wait)
{
    const uint32_t count = guest_arg32(0), wait_all = guest_arg32(2), ms = guest_arg32(3);
    const guest_addr handles = guest_arg32(1);
    GuestCpuState* c = guest_cpu();
    if (count == 0 || count > XAPI_MAX_WAIT_OBJECTS || handles == 0) {
        xapi_set_last_error(XAPI_ERROR_INVALID_PARAMETER);
        c->eax = XAPI_WAIT_FAILED;
        return;
    }
    XapiScratch s(8);
    guest_addr timeout = 0;
    if (ms != XAPI_INFINITE) {
        guest_st64(s.at(0), (uint64_t)(-(int64_t)ms * 10000));
        timeout = s.at(0);
    }
    const uint32_t status = sdk_kernel_call(
        XAPI_K_NT_WAIT_MANY, {count, handles, wait_all ? XAPI_WAIT_ALL : XAPI_WAIT_ANY, XAPI_USER_MODE, 0, timeout});
    if (!xapi_status_ok(status)) {
        xapi_set_error_from_status(status);
        c->eax = XAPI_WAIT_FAILED;
        return;
    }
    c->eax = status;
}

// ---- The timer service ------------------------------------------------------------------------------

// A guest thread per timer calls the routine (id, 0, user, 0, 0) once a
// period. Periods are kept on a schedule of whole periods from the start, so
// the rate holds however long the routine takes (a late call is made at once);
// after a long stall the schedule starts again rather than catching up.
enum : uint32_t {
    XAPI_TIMER_MAX_BEHIND = 4
}; // periods

struct XapiTimer {
    guest_addr routine;
    uint32_t user;
    uint32_t period_ms;
    bool periodic;
    std::thread::id creator;
    std::atomic<bool> used;
    std::atomic<bool> running;
};

static XapiTimer xapi_timers[XAPI_TIMERS];
static std::atomic<bool> xapi_timers_stopping{false};

static uint64_t xapi_counter_now()
{
    const uint32_t low = sdk_kernel_call(XAPI_K_KE_QUERY_PERF_COUNTER, {});
    return (uint64_t)guest_cpu()->edx << 32 | low;
}

static uint64_t xapi_counter_rate()
{
    const uint32_t low = sdk_kernel_call(XAPI_K_KE_QUERY_PERF_FREQUENCY, {});
    const uint64_t rate = (uint64_t)guest_cpu()->edx << 32 | low;
    return rate ? rate : 1;
}

GUEST_FUNCTION(xapi_timer_thread_start)
{
    XapiTimer* t = &xapi_timers[guest_arg32(1) % XAPI_TIMERS];
    const uint32_t id = guest_arg32(1) + 1;
    // Run inline on its creator (the kernel had no thread to spare), the
    // service would never give the creator back: it stays off instead.
    if (t->creator == std::this_thread::get_id()) {
        fprintf(stderr, "[SDK] xapi timer %u: no thread of its own; the timer stays off\n", id);
        t->running = false;
        t->used = false;
        guest_cpu()->eax = 0;
        return;
    }
    const uint64_t rate = xapi_counter_rate();
    uint64_t start = xapi_counter_now();
    for (uint64_t k = 1; !xapi_timers_stopping; k++) {
        uint64_t due = start + rate * t->period_ms * k / 1000;
        const uint64_t now = xapi_counter_now();
        if (now > due + rate * t->period_ms * XAPI_TIMER_MAX_BEHIND / 1000) {
            start = now;
            k = 0;
            due = now;
        }
        if (due > now) {
            const int64_t wait = -(int64_t)((due - now) * 10000000 / rate);
            XapiScratch s(8);
            guest_st64(s.at(0), (uint64_t)wait);
            sdk_kernel_call(XAPI_K_KE_DELAY_EXECUTION, {XAPI_USER_MODE, 0, s.at(0)});
        }
        if (xapi_timers_stopping)
            break;
        guest_call_indirect(t->routine, GUEST_CONV_STDCALL, {id, 0, t->user, 0, 0});
        if (!t->periodic)
            break;
    }
    t->running = false;
    t->used = false;
    guest_cpu()->eax = 0;
}

GUEST_FUNCTION(sdk_xapi_timer_start)
{
    const uint32_t period = guest_arg32(0), user = guest_arg32(3), periodic = guest_arg32(4);
    const guest_addr routine = guest_arg32(2);
    GuestCpuState* c = guest_cpu();
    XapiTimer* t = nullptr;
    for (XapiTimer& e : xapi_timers) {
        bool expected = false;
        if (e.used.compare_exchange_strong(expected, true)) {
            t = &e;
            break;
        }
    }
    if (!t || routine == 0 || period == 0) {
        if (t)
            t->used = false;
        c->eax = 0;
        return;
    }
    t->routine = routine;
    t->user = user;
    t->period_ms = period;
    t->periodic = (periodic & 1) != 0;
    t->creator = std::this_thread::get_id();
    t->running = true;
    const uint32_t index = (uint32_t)(t - xapi_timers);
    XapiScratch s(8);
    const uint32_t status = sdk_kernel_call(XAPI_K_PS_CREATE_THREAD_EX, {s.at(0), 0, 0, XAPI_TLS_SIZE, 0, 0, index, 0,
                                                                         0, gfn::xapi_timer_thread_start.addr});
    if (!xapi_status_ok(status)) {
        t->running = false;
        t->used = false;
        c->eax = 0;
        return;
    }
    c->eax = index + 1;
}

bool xapi_timers_stop(uint32_t timeout_ms)
{
    xapi_timers_stopping = true;
    bool ended = false;
    for (uint32_t waited = 0; waited <= timeout_ms; waited += 5) {
        ended = true;
        for (const XapiTimer& t : xapi_timers)
            ended = ended && !t.running;
        if (ended)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return ended;
}

void xapi_threads_reset_for_test()
{
    for (XapiThread& t : xapi_threads) {
        t.used = false;
        t.handle = 0;
    }
    xapi_main_thread.priority = 0;
    xapi_self = nullptr;
    for (XapiTimer& t : xapi_timers) {
        t.used = false;
        t.running = false;
    }
    xapi_timers_stopping = false;
}

GUEST_MODULE_LIST(title_sdk_xapi_thread_functions, "title/sdk/xapi_thread", TITLE_SDK_XAPI_THREAD_FUNCTIONS);
