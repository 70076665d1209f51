// Prints the cost of resolving an indirect-call target (flat array and binary
// search over a table as large as the title's) and of a guest call through
// the call helpers.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "runtime/core/dispatch.h"
#include "title/title_addresses.h"

enum {
    BENCH_ENTRIES = 21369,
    BENCH_LOOKUPS = 4000000,
    BENCH_CALLS = 4000000
};

static uint32_t s_sink;
static void bench_callee()
{
    s_sink += guest_arg32(0);
    guest_cpu()->eax = s_sink;
    guest_ret();
}

static double ns_per(std::chrono::steady_clock::time_point t0, long n)
{
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() / (double)n;
}

static double time_lookups(const std::vector<guest_addr>& probes)
{
    uintptr_t acc = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (long i = 0; i < BENCH_LOOKUPS; i++)
        acc += (uintptr_t)dispatch_lookup(probes[(size_t)i & (probes.size() - 1)]);
    const double ns = ns_per(t0, BENCH_LOOKUPS);
    s_sink += (uint32_t)acc;
    return ns;
}

int main()
{
    // Entry points spread over the code range like the title's, every 133 bytes.
    title_addresses_install();
    std::vector<GuestFunctionRow> rows;
    for (guest_addr a = TITLE_DISPATCH_FIRST; rows.size() < BENCH_ENTRIES; a += 133)
        rows.push_back(GUEST_FN_AT(a, bench_callee, CDECL, 1));
    const GuestFunctionList list = {"bench", rows.data(), rows.size()};
    if (dispatch_table_build(&list, 1) != DISPATCH_OK)
        return 1;

    std::vector<guest_addr> probes(1 << 16);
    srand(7);
    for (guest_addr& p : probes)
        p = rows[(size_t)rand() % rows.size()].addr + (rand() % 4 == 0 ? 1 : 0);

    const double search = time_lookups(probes);
    if (!dispatch_build_flat())
        return 1;
    const double flat = time_lookups(probes);

    // A small guest stack for the calls.
    uint8_t* mem = (uint8_t*)VirtualAlloc(nullptr, 1 << 20, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    guest_base = mem;
    guest_cpu()->esp = (1 << 20) - 64;
    const GuestEntry callee = {rows[100].addr};
    auto t0 = std::chrono::steady_clock::now();
    for (long i = 0; i < BENCH_CALLS; i++)
        guest_call_cdecl(callee, {(uint32_t)i});
    const double by_name = ns_per(t0, BENCH_CALLS);
    t0 = std::chrono::steady_clock::now();
    for (long i = 0; i < BENCH_CALLS; i++)
        guest_call_indirect(callee.addr, GUEST_CONV_CDECL, {(uint32_t)i});
    const double indirect = ns_per(t0, BENCH_CALLS);
    t0 = std::chrono::steady_clock::now();
    for (long i = 0; i < BENCH_CALLS; i++)
        guest_call_cdecl(bench_callee, {(uint32_t)i});
    const double direct = ns_per(t0, BENCH_CALLS);

    std::printf("dispatch lookup, binary search: %.2f ns\n", search);
    std::printf("dispatch lookup, flat array:    %.2f ns\n", flat);
    std::printf("guest call by name (dispatch):  %.2f ns\n", by_name);
    std::printf("guest call through a pointer:   %.2f ns\n", indirect);
    std::printf("guest call, host function:      %.2f ns\n", direct);
    std::printf("guest-function checks:          %s\n", ZEPH_GUEST_CHECKS ? "compiled in (checked build)" : "off");
    std::printf("(checksum %u)\n", s_sink);
    return 0;
}
