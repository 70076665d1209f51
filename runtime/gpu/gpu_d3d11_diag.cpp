// Diagnostics of the back end: the watchdog that reports a back end that
// stopped being called, the all-thread stack dump and the sampling profiler.
// Both samplers suspend one thread at a time and, while it is suspended, only
// read its registers and unwind its stack into a local array: symbol lookup,
// allocation and writing wait until it runs again, so they never wait on a
// lock (heap, symbol handler) that the suspended thread holds.
#include <windows.h>

#include <tlhelp32.h>

#include <cstdio>
#include <cstring>

#include "runtime/core/crash.h"
#include "runtime/core/mlog.h"
#include "runtime/gpu/gpu_d3d11_diag.h"

MLOG_MODULE_NAMED(mlog_gpube, "[GPUBE] ");
MLOG_MODULE_NAMED(mlog_freeze, "[FREEZE] ");
MLOG_MODULE_NAMED(mlog_prof, "[PROF] ");

extern "C" IMAGE_DOS_HEADER __ImageBase;

// ---- Symbols (dbghelp looked up at run time).

struct GpuSymbol {
    DWORD SizeOfStruct;
    DWORD TypeIndex;
    DWORD64 Reserved[2];
    DWORD Index;
    DWORD Size;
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
typedef DWORD(WINAPI* gpu_sym_options_fn)(DWORD);
typedef BOOL(WINAPI* gpu_sym_init_fn)(HANDLE, PCSTR, BOOL);
typedef BOOL(WINAPI* gpu_sym_from_addr_fn)(HANDLE, DWORD64, DWORD64*, void*);
static gpu_sym_from_addr_fn gpu_sym_from_addr;
static int gpu_sym_tried, gpu_sym_ok;
static unsigned long gpu_sym_err;

static void gpu_symbols_init(void)
{
    if (gpu_sym_tried)
        return;
    gpu_sym_tried = 1;
    HMODULE m = LoadLibraryA("dbghelp.dll");
    auto options = m ? (gpu_sym_options_fn)(void*)GetProcAddress(m, "SymSetOptions") : nullptr;
    auto init = m ? (gpu_sym_init_fn)(void*)GetProcAddress(m, "SymInitialize") : nullptr;
    gpu_sym_from_addr = m ? (gpu_sym_from_addr_fn)(void*)GetProcAddress(m, "SymFromAddr") : nullptr;
    if (!options || !init || !gpu_sym_from_addr) {
        gpu_sym_err = GetLastError();
        return;
    }
    options(2 | 4); // undecorated names, deferred loads
    gpu_sym_ok = init(GetCurrentProcess(), nullptr, TRUE) ? 1 : 0;
    gpu_sym_err = gpu_sym_ok ? 0 : GetLastError();
    if (gpu_sym_err == ERROR_INVALID_PARAMETER) // already initialised in this process
        gpu_sym_ok = 1;
}

// Name and start of the symbol holding addr; 0 when none resolves.
static int gpu_symbol(uint64_t addr, char* name, size_t size, uint64_t* start)
{
    if (!gpu_sym_ok)
        return 0;
    GpuSymbol s = {};
    s.SizeOfStruct = offsetof(GpuSymbol, Name) + 1;
    s.MaxNameLen = sizeof s.Name - 1;
    DWORD64 disp = 0;
    if (!gpu_sym_from_addr(GetCurrentProcess(), addr, &disp, &s))
        return 0;
    std::snprintf(name, size, "%s", s.Name);
    *start = addr - disp;
    return 1;
}

// ---- Suspended-thread sampling.

// Suspends the thread, reads its registers and unwinds up to max frames
// into addrs; resumes it. Returns the frames, -1 when it could not be read.
static int gpu_thread_sample(HANDLE h, uint64_t* addrs, int max)
{
    if (SuspendThread(h) == (DWORD)-1)
        return -1;
    CONTEXT ctx = {};
    ctx.ContextFlags = CONTEXT_FULL;
    int n = -1;
    if (GetThreadContext(h, &ctx))
        n = max > 1 ? report_walk_stack(&ctx, addrs, max) : (addrs[0] = ctx.Rip, 1);
    ResumeThread(h);
    return n;
}

// ---- Watchdog.

int gpu_watchdog_period(GpuWatchdog* w, uint32_t calls, uint32_t elapsed_ms, uint32_t* dump_number)
{
    const int silent = w->last_calls == (int64_t)calls;
    w->last_calls = calls;
    if (!silent) {
        w->run = 0;
        return 0;
    }
    ++w->run;
    if (w->run % 2 == 0 && (calls > 1000 || elapsed_ms > 40000) && w->dumps < 2) {
        *dump_number = ++w->dumps;
        return 2;
    }
    return 1;
}

void gpu_dump_all_threads(int n)
{
    gpu_symbols_init();
    MLOG(mlog_freeze, MLOG_ERROR, "dump %d: all threads (symbols %s, err %lu) exe base %p", n,
         gpu_sym_ok ? "ok" : "unavailable", gpu_sym_err, (void*)&__ImageBase);
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snap == INVALID_HANDLE_VALUE)
        return;
    THREADENTRY32 te = {};
    te.dwSize = sizeof te;
    const DWORD me = GetCurrentThreadId(), pid = GetCurrentProcessId();
    for (BOOL ok = Thread32First(snap, &te); ok; ok = Thread32Next(snap, &te)) {
        if (te.th32OwnerProcessID != pid || te.th32ThreadID == me)
            continue;
        HANDLE h =
            OpenThread(THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT | THREAD_QUERY_INFORMATION, FALSE, te.th32ThreadID);
        if (!h)
            continue;
        uint64_t addrs[24];
        const int frames = gpu_thread_sample(h, addrs, 24);
        CloseHandle(h);
        if (frames < 0)
            continue;
        char line[2400];
        size_t len = 0;
        line[0] = 0;
        for (int i = 0; i < frames; ++i) {
            char name[256], frame[160];
            uint64_t start = 0;
            if (gpu_symbol(addrs[i], name, sizeof name, &start))
                std::snprintf(frame, sizeof frame, "%s+0x%llx", name, (unsigned long long)(addrs[i] - start));
            else
                std::snprintf(frame, sizeof frame, "%llx", (unsigned long long)addrs[i]);
            const size_t add = std::strlen(frame) + 3;
            if (len + add >= sizeof line)
                continue;
            std::memcpy(line + len, frame, add - 3);
            std::memcpy(line + len + add - 3, " < ", 4);
            len += add;
        }
        MLOG(mlog_freeze, MLOG_ERROR, "tid %lu: %s%s", te.th32ThreadID, line, "");
    }
    CloseHandle(snap);
    std::fflush(stderr);
}

DWORD WINAPI gpu_watchdog_thread(void*)
{
    const DWORD start = GetTickCount();
    GpuWatchdog w = {};
    w.last_calls = -1;
    for (;;) {
        Sleep(3000);
        const uint32_t calls = gpu_watchdog_calls();
        uint32_t dump = 0;
        const int r = gpu_watchdog_period(&w, calls, GetTickCount() - start, &dump);
        if (r) {
            MLOG(mlog_gpube, MLOG_WARN,
                 "WATCHDOG: no backend call for >=3 s; stage=%ld (0 idle,1 clear,2 draw,3 readback,4 flip) for %lu "
                 "ms; calls=%ld",
                 (long)gpu_watchdog_stage(), (unsigned long)(GetTickCount() - gpu_watchdog_stage_tick()), (long)calls);
        }
        if (r == 2)
            gpu_dump_all_threads((int)dump);
    }
}

// ---- Sampling profiler.

enum : uint32_t {
    PROF_THREADS = 4,
    PROF_PAIRS = 4096,
    PROF_CHAINS = 8,
    PROF_CHAIN_FRAMES = 14
};

struct ProfPair {
    uint64_t addr, caller;
    uint32_t count;
};
struct ProfThread {
    DWORD tid;
    uint32_t samples, pairs;
    ProfPair table[PROF_PAIRS];
};

static uint64_t prof_filetime(const FILETIME& f) { return (uint64_t)f.dwHighDateTime << 32 | f.dwLowDateTime; }

static uint64_t prof_cpu(DWORD tid)
{
    HANDLE h = OpenThread(THREAD_QUERY_INFORMATION, FALSE, tid);
    if (!h)
        return 0;
    FILETIME c, e, k, u;
    const uint64_t t = GetThreadTimes(h, &c, &e, &k, &u) ? prof_filetime(k) + prof_filetime(u) : 0;
    CloseHandle(h);
    return t;
}

static uint64_t prof_symbol_start(uint64_t addr)
{
    char name[256];
    uint64_t start;
    return gpu_symbol(addr, name, sizeof name, &start) ? start : addr & ~0xFFull;
}

static void prof_name(uint64_t addr, char* out, size_t size, const char* none)
{
    uint64_t start;
    if (!addr || !gpu_symbol(addr, out, size, &start))
        std::snprintf(out, size, "%s", none);
}

DWORD WINAPI gpu_profiler_thread(void* arg)
{
    unsigned s = 0, e = 0;
    if (std::sscanf((const char*)arg, "%u-%u", &s, &e) != 2)
        return 0;
    const DWORD begin = GetTickCount();
    while (GetTickCount() - begin < s * 1000u)
        Sleep(100);
    gpu_symbols_init();

    // The busiest threads over two seconds.
    DWORD tids[256];
    uint64_t cpu0[256];
    uint32_t n = 0;
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snap != INVALID_HANDLE_VALUE) {
        THREADENTRY32 te = {};
        te.dwSize = sizeof te;
        for (BOOL ok = Thread32First(snap, &te); ok && n < 256; ok = Thread32Next(snap, &te))
            if (te.th32OwnerProcessID == GetCurrentProcessId() && te.th32ThreadID != GetCurrentThreadId())
                tids[n++] = te.th32ThreadID;
        CloseHandle(snap);
    }
    for (uint32_t i = 0; i < n; ++i)
        cpu0[i] = prof_cpu(tids[i]);
    Sleep(2000);
    uint64_t delta[256];
    for (uint32_t i = 0; i < n; ++i)
        delta[i] = prof_cpu(tids[i]) - cpu0[i];
    static ProfThread watched[PROF_THREADS];
    uint32_t nw = 0;
    while (nw < PROF_THREADS) {
        uint32_t best = n;
        for (uint32_t i = 0; i < n; ++i)
            if (delta[i] != ~0ull && (best == n || delta[i] > delta[best]))
                best = i;
        if (best == n || delta[best] < 1000000)
            break;
        MLOG(mlog_prof, MLOG_INFO, "watching thread %lu cpu=%llu ms/2s", tids[best],
             (unsigned long long)(delta[best] / 10000));
        watched[nw] = ProfThread{};
        watched[nw++].tid = tids[best];
        delta[best] = ~0ull;
    }

    static char chains[PROF_CHAINS][1200];
    uint32_t nchains = 0;
    const uint64_t base = (uint64_t)&__ImageBase, end = base + (64ull << 20);
    while (GetTickCount() - begin < e * 1000u) {
        for (uint32_t i = 0; i < nw; ++i) {
            ProfThread& t = watched[i];
            HANDLE h = OpenThread(THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT | THREAD_QUERY_INFORMATION, FALSE, t.tid);
            if (!h)
                continue;
            // While suspended: registers and raw frames only.
            uint64_t frames[PROF_CHAIN_FRAMES];
            const int got = gpu_thread_sample(h, frames, PROF_CHAIN_FRAMES);
            CloseHandle(h);
            if (got <= 0)
                continue;
            // Resumed: symbols, the caller and the chain.
            const uint64_t ip = frames[0];
            const uint64_t sampled = prof_symbol_start(ip);
            uint64_t caller = 0;
            if (ip < base || ip >= end)
                for (int f = 1; f < got && f < 12; ++f)
                    if (frames[f] >= base && frames[f] < end) {
                        caller = prof_symbol_start(frames[f]);
                        break;
                    }
            char name[256];
            prof_name(ip, name, sizeof name, "");
            if (!std::strcmp(name, "ZwWriteFile") && nchains < PROF_CHAINS && t.samples % 37 == 0) {
                size_t len = 0;
                chains[nchains][0] = 0;
                for (int f = 0; f < got; ++f) {
                    char fn[61];
                    uint64_t st;
                    const int named = gpu_symbol(frames[f], name, sizeof name, &st);
                    std::snprintf(fn, sizeof fn, "%s", named ? name : "?");
                    const int w = std::snprintf(chains[nchains] + len, sizeof chains[0] - len, "%s < ", fn);
                    if (w < 0 || (size_t)w >= sizeof chains[0] - len)
                        break;
                    len += (size_t)w;
                }
                ++nchains;
            }
            uint32_t p = 0;
            while (p < t.pairs && !(t.table[p].addr == sampled && t.table[p].caller == caller))
                ++p;
            if (p == t.pairs && t.pairs < PROF_PAIRS)
                t.table[t.pairs++] = ProfPair{sampled, caller, 0};
            if (p < t.pairs)
                ++t.table[p].count;
            ++t.samples;
        }
        Sleep(1);
    }

    for (uint32_t i = 0; i < nw; ++i) {
        ProfThread& t = watched[i];
        if (t.samples <= 49)
            continue;
        MLOG(mlog_prof, MLOG_INFO, "thread %lu samples=%u", t.tid, t.samples);
        for (int k = 0; k < 14; ++k) {
            uint32_t best = t.pairs;
            for (uint32_t p = 0; p < t.pairs; ++p)
                if (t.table[p].count && (best == t.pairs || t.table[p].count > t.table[best].count))
                    best = p;
            if (best == t.pairs)
                break;
            char sym[256], from[256];
            prof_name(t.table[best].addr, sym, sizeof sym, "?");
            prof_name(t.table[best].caller, from, sizeof from, "-");
            MLOG(mlog_prof, MLOG_INFO, "  %5.1f%% %s <- %s", t.table[best].count * 100.0 / t.samples, sym, from);
            t.table[best].count = 0;
        }
    }
    for (uint32_t c = 0; c < nchains; ++c)
        MLOG(mlog_prof, MLOG_INFO, "WriteFile chain: %s", chains[c]);
    std::fflush(stderr);
    return 0;
}
