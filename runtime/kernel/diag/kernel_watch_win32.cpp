// The debug watch's page protection, vectored handler and chain thread, and
// the exit watchdog's thread.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "runtime/core/guest_cpu.h"
#include "runtime/core/mlog.h"
#include "runtime/core/switches.h"
#include "runtime/kernel/hal/kernel_hal.h"
#include "runtime/kernel/diag/kernel_watch.h"
#include "runtime/kernel/kernel_services.h"
#include "runtime/kernel/memory/memory_window.h"
#include "runtime/kernel/memory/xbe_image.h"

MLOG_MODULE("");
MLOG_MODULE_NAMED(mlog_watchdog, "[WATCHDOG] ");

enum : uint32_t {
    WATCH_PAGE = 0x1000,
    WATCH_TRAP_FLAG = 0x100,
    WATCH_CHAIN_TRIES = 15000,
    WATCH_CHAIN_PERIOD_MS = 20,
    WATCH_STACK_SCAN = 256,
    WATCH_STACK_SHOWN = 12,
    WATCH_RAW_WORDS = 24,
};

struct WatchState {
    guest_addr address;
    uint32_t last;
    uint8_t* page; // non-null: armed
    void* handler;
    WatchSpec chain;
};
static WatchState watch;
static HANDLE watch_chain_handle;
static std::atomic<int> watch_chain_stop;

int watch_armed() { return watch.page != nullptr; }
guest_addr watch_address() { return watch.address; }

int watch_arm(guest_addr a)
{
    watch.address = a;
    if (!guest_window_contains(a)) {
        LOG_INFO("  WATCH: 0x%08X is not in a mapped window; not armed", a);
        return 0;
    }
    watch.last = guest_ld32(a);
    uint8_t* page = (uint8_t*)((uintptr_t)guest_ptr(a) & ~(uintptr_t)(WATCH_PAGE - 1));
    watch.handler = AddVectoredExceptionHandler(1, (PVECTORED_EXCEPTION_HANDLER)watch_fault_handler);
    // Published before the protection, so the first fault finds it.
    watch.page = page;
    DWORD old = 0;
    if (watch.handler && VirtualProtect(page, WATCH_PAGE, PAGE_READONLY, &old)) {
        LOG_INFO("  WATCH: writes to the page of 0x%08X are trapped (current %08X)", a, watch.last);
        std::fflush(stderr);
        return 1;
    }
    if (watch.handler)
        RemoveVectoredExceptionHandler(watch.handler);
    watch.handler = nullptr;
    watch.page = nullptr;
    LOG_ERROR("  WATCH: cannot trap 0x%08X; not armed", a);
    return 0;
}

static DWORD WINAPI watch_chain_thread(void*)
{
    const WatchSpec s = watch.chain;
    for (uint32_t i = 0; i < WATCH_CHAIN_TRIES && !watch_chain_stop.load(); i++) {
        if (watch_armed())
            return 0;
        guest_addr target = 0;
        if (watch_chain_resolve(&s, &target) && watch_arm(target))
            return 0;
        Sleep(WATCH_CHAIN_PERIOD_MS);
    }
    if (!watch_armed() && !watch_chain_stop.load())
        LOG_INFO("  WATCH: %u-deep chain from 0x%08X never resolved", s.depth, s.start);
    return 0;
}

void watch_setup(const char* text)
{
    if (!guest_ram_view() || watch_armed() || watch_chain_handle)
        return;
    WatchSpec s;
    if (!watch_parse_spec(text, &s)) {
        LOG_ERROR("  WATCH: cannot read \"%s\"; not armed", text ? text : "");
        return;
    }
    if (s.depth == 0) {
        watch_arm(s.start + s.offset);
        return;
    }
    LOG_INFO("  WATCH: resolving %u-deep chain from 0x%08X +0x%X", s.depth, s.start, s.offset);
    watch.chain = s;
    watch_chain_stop = 0;
    watch_chain_handle = CreateThread(nullptr, 0, watch_chain_thread, nullptr, 0, nullptr);
}

static void watch_print_stack(uint32_t esp)
{
    guest_addr code_low = 0, code_high = 0;
    if (const XbeLayout* l = xbe_layout()) {
        code_low = l->code_low;
        code_high = l->code_high;
    }
    uint32_t shown = 0;
    for (uint32_t i = 0; i < WATCH_STACK_SCAN && shown < WATCH_STACK_SHOWN; i++) {
        const guest_addr a = esp + 4 * i;
        if (!guest_window_contains(a))
            break;
        const uint32_t w = guest_ld32(a);
        if (w >= code_low && w < code_high) {
            std::fprintf(stderr, "         [esp+%-4u] %08X\n", 4 * i, w);
            shown++;
        }
    }
    if (switch_flag(SW_WATCH_RAW)) {
        for (uint32_t i = 0; i < WATCH_RAW_WORDS; i++) {
            const guest_addr a = esp + 4 * i;
            if (!guest_window_contains(a))
                break;
            std::fprintf(stderr, "         raw[esp+%-4u] %08X\n", 4 * i, guest_ld32(a));
        }
    }
}

long watch_fault_handler(struct _EXCEPTION_POINTERS* ep)
{
    uint8_t* const page = watch.page;
    if (!page || !ep || !ep->ExceptionRecord || !ep->ContextRecord)
        return EXCEPTION_CONTINUE_SEARCH;
    const EXCEPTION_RECORD* er = ep->ExceptionRecord;
    GuestCpuState* cpu = guest_cpu();
    DWORD old = 0;
    if (er->ExceptionCode == EXCEPTION_ACCESS_VIOLATION && er->NumberParameters >= 2 &&
        er->ExceptionInformation[0] == 1) {
        const uint8_t* addr = (const uint8_t*)er->ExceptionInformation[1];
        if (addr < page || addr >= page + WATCH_PAGE)
            return EXCEPTION_CONTINUE_SEARCH;
        if (!VirtualProtect(page, WATCH_PAGE, PAGE_READWRITE, &old))
            return EXCEPTION_CONTINUE_SEARCH;
        cpu->watch_step = 1;
        ep->ContextRecord->EFlags |= WATCH_TRAP_FLAG;
        return EXCEPTION_CONTINUE_EXECUTION;
    }
    if (er->ExceptionCode == EXCEPTION_SINGLE_STEP && cpu->watch_step) {
        cpu->watch_step = 0;
        const uint32_t now = guest_ld32(watch.address);
        if (now != watch.last) {
            std::fprintf(stderr, "[WATCH] [%08X] %08X -> %08X  (esp=%08X)\n", watch.address, watch.last, now, cpu->esp);
            watch.last = now;
            if (cpu->esp)
                watch_print_stack(cpu->esp);
            std::fflush(stderr);
        }
        VirtualProtect(page, WATCH_PAGE, PAGE_READONLY, &old);
        ep->ContextRecord->EFlags &= ~WATCH_TRAP_FLAG;
        return EXCEPTION_CONTINUE_EXECUTION;
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

int watch_chain_wait_for_test(uint32_t ms)
{
    if (!watch_chain_handle)
        return 1;
    if (WaitForSingleObject(watch_chain_handle, ms) != WAIT_OBJECT_0)
        return 0;
    CloseHandle(watch_chain_handle);
    watch_chain_handle = nullptr;
    return 1;
}

void watch_reset_for_test()
{
    if (watch_chain_handle) {
        watch_chain_stop = 1;
        WaitForSingleObject(watch_chain_handle, INFINITE);
        CloseHandle(watch_chain_handle);
        watch_chain_handle = nullptr;
    }
    if (watch.page) {
        DWORD old = 0;
        VirtualProtect(watch.page, WATCH_PAGE, PAGE_READWRITE, &old);
    }
    if (watch.handler)
        RemoveVectoredExceptionHandler(watch.handler);
    watch = WatchState{};
    watch_chain_stop = 0;
}

// ---- Exit watchdog -------------------------------------------------------------------

const GuestCpuState* exit_watchdog_main;
static WatchdogSeams watchdog_seams;
static uint32_t watchdog_seconds;
static HANDLE watchdog_handle;

void exit_watchdog_seams_install(const WatchdogSeams* seams) { watchdog_seams = seams ? *seams : WatchdogSeams{}; }

void exit_watchdog_missing_counts(uint32_t* high, uint32_t* low)
{
    if (watchdog_seams.missing_files_counts)
        watchdog_seams.missing_files_counts(high, low);
}

uint32_t exit_watchdog_seconds_from_env()
{
    int64_t s = 0;
    return switch_int_given(SW_WATCHDOG_SECS, &s) ? (uint32_t)s : 0;
}

static DWORD WINAPI exit_watchdog_thread(void*)
{
    Sleep(watchdog_seconds * 1000u);
    exit_watchdog_report(watchdog_seconds);
    if (kernel_services.audio_wav_close)
        kernel_services.audio_wav_close(500);
    if (kernel_services.process_exit)
        kernel_services.process_exit(3);
    else
        kernel_hal_host_exit(3);
    return 0;
}

void exit_watchdog_start()
{
    if (watchdog_handle)
        return;
    const uint32_t s = exit_watchdog_seconds_from_env();
    if (s == 0)
        return;
    watchdog_seconds = s;
    exit_watchdog_main = guest_cpu();
    watchdog_handle = CreateThread(nullptr, 0, exit_watchdog_thread, nullptr, 0, nullptr);
    if (!watchdog_handle)
        MLOG(mlog_watchdog, MLOG_ERROR, "could not start (error %lu)", GetLastError());
}

int exit_watchdog_running() { return watchdog_handle != nullptr; }

int exit_watchdog_wait_for_test(uint32_t ms)
{
    if (!watchdog_handle)
        return 1;
    if (WaitForSingleObject(watchdog_handle, ms) != WAIT_OBJECT_0)
        return 0;
    CloseHandle(watchdog_handle);
    watchdog_handle = nullptr;
    exit_watchdog_main = nullptr;
    return 1;
}
