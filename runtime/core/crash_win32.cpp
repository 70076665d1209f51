// The vectored access-violation handler, the last-chance filter and the
// report helpers they share.
#include <windows.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "runtime/core/crash.h"
#include "runtime/core/core_services.h"
#include "runtime/core/dispatch.h"
#include "runtime/core/guest_cpu.h"
#include "runtime/core/log.h"

extern "C" IMAGE_DOS_HEADER __ImageBase;

static thread_local int crash_in_report = 0;
static std::atomic<int> crash_last_chance_done{0};

// ---- Symbols (dbghelp is looked up at run time: reports work without it) --

struct ReportSymbol {
    DWORD64 Size;
    DWORD TypeIndex;
    DWORD64 Reserved[2];
    DWORD Index;
    DWORD Size2;
    DWORD64 ModBase;
    DWORD Flags;
    DWORD64 Value;
    DWORD64 Address;
    DWORD Register;
    DWORD Scope;
    DWORD Tag;
    DWORD NameLen;
    DWORD MaxNameLen;
    CHAR Name[256];
};
typedef DWORD(WINAPI* report_sym_set_options_fn)(DWORD);
typedef BOOL(WINAPI* report_sym_initialize_fn)(HANDLE, PCSTR, BOOL);
typedef BOOL(WINAPI* report_sym_from_addr_fn)(HANDLE, DWORD64, DWORD64*, void*);
static report_sym_from_addr_fn report_sym_from_addr = nullptr;
static int report_symbols_ready = 0;

void report_symbols_init(void)
{
    HMODULE dbghelp = LoadLibraryA("dbghelp.dll");
    if (!dbghelp)
        return;
    auto set_options = (report_sym_set_options_fn)(void*)GetProcAddress(dbghelp, "SymSetOptions");
    auto initialize = (report_sym_initialize_fn)(void*)GetProcAddress(dbghelp, "SymInitialize");
    report_sym_from_addr = (report_sym_from_addr_fn)(void*)GetProcAddress(dbghelp, "SymFromAddr");
    if (!set_options || !initialize || !report_sym_from_addr)
        return;
    set_options(2 | 4); // undecorated names, deferred loads
    report_symbols_ready = initialize(GetCurrentProcess(), nullptr, TRUE) ? 1 : 0;
}

static int report_symbol_name(uint64_t addr, char* name, size_t size, uint64_t* disp)
{
    if (!report_symbols_ready)
        return 0;
    ReportSymbol sym = {};
    sym.Size = offsetof(ReportSymbol, Name) + 1; // the platform's record size without the name
    sym.MaxNameLen = sizeof sym.Name - 1;
    DWORD64 d = 0;
    if (!report_sym_from_addr(GetCurrentProcess(), addr, &d, &sym))
        return 0;
    std::snprintf(name, size, "%s", sym.Name);
    *disp = d;
    return 1;
}

void report_print(const char* fmt, ...)
{
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    if (n < 0)
        return;
    if (n >= (int)sizeof buf)
        n = sizeof buf - 1;
    DWORD done;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), buf, (DWORD)n, &done, nullptr);
}

void report_symbolize(uint64_t addr, char* text, size_t size)
{
    HMODULE mod = nullptr;
    char path[MAX_PATH];
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            (LPCSTR)(uintptr_t)addr, &mod) ||
        !GetModuleFileNameA(mod, path, sizeof path)) {
        std::snprintf(text, size, "0x%llX", (unsigned long long)addr);
        return;
    }
    const char* file = std::strrchr(path, '\\');
    file = file ? file + 1 : path;
    char stem[MAX_PATH];
    std::snprintf(stem, sizeof stem, "%s", file);
    if (char* dot = std::strrchr(stem, '.'))
        *dot = '\0';
    int n = std::snprintf(text, size, "%s+0x%llX", stem, (unsigned long long)(addr - (uintptr_t)mod));
    char name[256];
    uint64_t disp = 0;
    if (mod == (HMODULE)&__ImageBase && n > 0 && (size_t)n + 8 < size &&
        report_symbol_name(addr, name, sizeof name, &disp))
        std::snprintf(text + n, size - (size_t)n, " (%s+0x%llX)", name, (unsigned long long)disp);
}

int report_walk_stack(const CONTEXT* start, uint64_t* addrs, int count)
{
    CONTEXT ctx = *start;
    int n = 0;
    while (n < count && ctx.Rip) {
        addrs[n++] = ctx.Rip;
        DWORD64 image = 0;
        PRUNTIME_FUNCTION fn = RtlLookupFunctionEntry(ctx.Rip, &image, nullptr);
        if (fn) {
            void* handler_data = nullptr;
            DWORD64 frame = 0;
            RtlVirtualUnwind(UNW_FLAG_NHANDLER, image, ctx.Rip, fn, &ctx, &handler_data, &frame, nullptr);
        } else {
            // A leaf: the return address is at the stack pointer.
            MEMORY_BASIC_INFORMATION mi;
            if (!VirtualQuery((void*)ctx.Rsp, &mi, sizeof mi) || mi.State != MEM_COMMIT)
                break;
            ctx.Rip = *(DWORD64*)ctx.Rsp;
            ctx.Rsp += 8;
        }
    }
    return n;
}

void report_thread_stack_line(const char* tag, unsigned long tid, const uint64_t* addrs, int count)
{
    char line[3877];
    size_t len = 0;
    int n = std::snprintf(line, sizeof line, "%s thread %lu:", tag, tid);
    len = n > 0 ? (size_t)n : 0;
    for (int i = 0; i < count && len < sizeof line - 1; i++) {
        char sym[400];
        report_symbolize(addrs[i], sym, sizeof sym);
        n = std::snprintf(line + len, sizeof line - len, i == 0 ? " %s" : " < %s", sym);
        if (n < 0)
            break;
        len += (size_t)n;
        if (len >= sizeof line - 1)
            len = sizeof line - 2;
    }
    line[len++] = '\n';
    DWORD done;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), line, (DWORD)len, &done, nullptr);
}

// Whether [addr, addr + len) of the host can be read without a fault.
static int report_readable(const void* addr, size_t len)
{
    const uint8_t* p = (const uint8_t*)addr;
    const uint8_t* end = p + len;
    while (p < end) {
        MEMORY_BASIC_INFORMATION mi;
        if (!VirtualQuery(p, &mi, sizeof mi) || mi.State != MEM_COMMIT || (mi.Protect & (PAGE_NOACCESS | PAGE_GUARD)))
            return 0;
        p = (const uint8_t*)mi.BaseAddress + mi.RegionSize;
    }
    return 1;
}

static int report_guest_readable(uint32_t a, uint32_t len)
{
    return guest_base && report_readable(guest_base + a, len);
}

void diag_print_guest_stack(uint64_t host_code_addr)
{
    char name[256];
    uint64_t disp = 0;
    if (report_symbol_name(host_code_addr, name, sizeof name, &disp))
        std::fprintf(stderr, "  in %s+0x%llX\n", name, (unsigned long long)disp);
    const uint32_t esp = guest_cpu()->esp;
    if (!guest_base || !esp)
        return;
    guest_addr low = 0, high = 0;
    dispatch_code_range(&low, &high);
    std::fprintf(stderr, "  guest stack (return addresses, innermost first):\n");
    int found = 0;
    for (uint32_t off = 0; off < 1024 && found < 24; off += 4) {
        if (!report_guest_readable(esp + off, 4))
            break;
        const uint32_t v = guest_ld32(esp + off);
        if (v > low && v < high) {
            std::fprintf(stderr, "    [esp+%-4d] 0x%08X\n", (int)off, v);
            found++;
        }
    }
    if (found)
        return;
    std::fprintf(stderr, "    (no return addresses in range)\n  recent ICALL targets:");
    for (int i = 0; i < 16; i++)
        std::fprintf(stderr, " %08X", icall_ring.target[(icall_ring.writes + i) % 16]);
    std::fprintf(stderr, "\n");
    for (uint32_t i = 0; i < 20 && report_guest_readable(esp + 4 * i, 4); i++)
        std::fprintf(stderr, "    raw[esp+%-4d] 0x%08X\n", (int)(4 * i), guest_ld32(esp + 4 * i));
}

static void crash_print_guest_memory(void)
{
    const GuestCpuState* g = guest_cpu();
    enum : uint32_t {
        TLS_INDEX_VAR = 0x597328,
        GPTD_VAR = 0x68C9AC
    };
    if (!report_guest_readable(TLS_INDEX_VAR, 4) || !report_guest_readable(GPTD_VAR, 4)) {
        std::fprintf(stderr, "\n  [DIAG] guest memory unreadable from this thread\n");
        return;
    }
    const uint32_t i = guest_ld32(TLS_INDEX_VAR);
    const uint32_t slot = g->ecx + 4 * i;
    if (!report_guest_readable(slot, 4) || !report_guest_readable(g->ecx - 0x14, 0x38) ||
        !report_guest_readable(g->esp, 0x30)) {
        std::fprintf(stderr, "\n  [DIAG] guest memory unreadable from this thread\n");
        return;
    }
    std::fprintf(stderr, "  [DIAG] tlsidx=%u slot@0x%08X=0x%08X  gptd(0x68C9AC)=0x%08X\n", i, slot, guest_ld32(slot),
                 guest_ld32(GPTD_VAR));
    std::fprintf(stderr, "  [DIAG] mem[fs4-0x14..+0x20]:");
    for (uint32_t k = 0; k < 14; k++)
        std::fprintf(stderr, " %08X", guest_ld32(g->ecx - 0x14 + 4 * k));
    std::fprintf(stderr, "\n  [DIAG] mem[esp..+0x30]:");
    for (uint32_t k = 0; k < 12; k++)
        std::fprintf(stderr, " %08X", guest_ld32(g->esp + 4 * k));
    std::fprintf(stderr, "\n");
}

long __stdcall crash_access_violation_handler(EXCEPTION_POINTERS* ep)
{
    const EXCEPTION_RECORD* er = ep->ExceptionRecord;
    if (crash_in_report || er->ExceptionCode != EXCEPTION_ACCESS_VIOLATION)
        return EXCEPTION_CONTINUE_SEARCH;
    const uint64_t fault = er->NumberParameters >= 2 ? er->ExceptionInformation[1] : 0;
    if (fault >= 0xFD000000u && fault <= 0xFDFFFFFFu)
        return EXCEPTION_CONTINUE_SEARCH;
    if (core_services.mmio_trap_route && core_services.mmio_trap_route(ep))
        return EXCEPTION_CONTINUE_EXECUTION;

    crash_in_report = 1;
    const GuestCpuState* g = guest_cpu();
    const uint64_t rip = (uint64_t)er->ExceptionAddress;
    std::fprintf(stderr, "[CRASH] Access violation at RIP=0x%llX, fault addr=0x%llX (%s)\n", (unsigned long long)rip,
                 (unsigned long long)fault, er->ExceptionInformation[0] == 1 ? "write" : "read");
    std::fprintf(stderr, "  Xbox regs: eax=0x%08X ecx=0x%08X edx=0x%08X esp=0x%08X\n", g->eax, g->ecx, g->edx, g->esp);
    std::fprintf(stderr, "  Xbox regs: ebx=0x%08X esi=0x%08X edi=0x%08X\n", g->ebx, g->esi, g->edi);
    std::fprintf(stderr, "  Xbox VA of fault: 0x%08X\n", (uint32_t)(fault - (uint64_t)(uintptr_t)guest_base));
    diag_print_guest_stack(rip);
    if (core_services.usb_event_history)
        core_services.usb_event_history();
    crash_print_guest_memory();

    char sym[400];
    report_symbolize(rip, sym, sizeof sym);
    std::fprintf(stderr, "  at %s\n  Native stack (return addresses into the game):\n", sym);
    const uint64_t base = (uint64_t)(uintptr_t)&__ImageBase;
    const uint64_t* sp = (const uint64_t*)ep->ContextRecord->Rsp;
    for (int i = 0; i < 64 && report_readable(sp + i, 8) && sp[i] != 0; i++) {
        if (sp[i] < base || sp[i] > base + 0x0FFFFFFF)
            continue;
        report_symbolize(sp[i], sym, sizeof sym);
        std::fprintf(stderr, "    [%d] %s\n", i, sym);
    }
    std::fflush(stderr);
    crash_in_report = 0;
    return EXCEPTION_CONTINUE_SEARCH;
}

long __stdcall crash_unhandled_exception_filter(EXCEPTION_POINTERS* ep)
{
    if (crash_last_chance_done.exchange(1))
        return EXCEPTION_CONTINUE_SEARCH;
    char sym[200];
    report_symbolize((uint64_t)ep->ExceptionRecord->ExceptionAddress, sym, sizeof sym);
    report_print("[CRASH] unhandled exception 0x%08lX at %s\n", (unsigned long)ep->ExceptionRecord->ExceptionCode, sym);
    uint64_t addrs[24];
    const int n = report_walk_stack(ep->ContextRecord, addrs, 24);
    report_thread_stack_line("[CRASH]", GetCurrentThreadId(), addrs, n);
    log_build_info();
    report_video_line("at the crash");
    log_flush();
    return EXCEPTION_CONTINUE_SEARCH;
}
