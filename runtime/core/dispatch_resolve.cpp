// Indirect-call and jump resolution, its reports, and the host replacements
// of a few guest routines that end in jumps through tables.
#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "runtime/core/dispatch.h"
#include "runtime/core/mlog.h"
#include "runtime/core/switches.h"
#include "runtime/core/title_hooks.h"

MLOG_MODULE("[ICALL] ");
MLOG_MODULE_NAMED(mlog_unimpl, "[UNIMPL] ");
MLOG_MODULE_NAMED(mlog_stub, "[STUB] ");
MLOG_MODULE_NAMED(mlog_jt, "[JT] ");

IcallRing icall_ring;

static guest_addr s_code_low, s_code_high;

void dispatch_set_code_range(guest_addr low, guest_addr high)
{
    s_code_low = low;
    s_code_high = high;
}

void dispatch_code_range(guest_addr* low, guest_addr* high)
{
    *low = s_code_low;
    *high = s_code_high;
}

// ---- Overrides -------------------------------------------------------------

enum : guest_addr {
    JT_ROUTINE_1 = 0x281A0,
    JT_ROUTINE_2 = 0x28AB0,
    JT_ROUTINE_3 = 0x65B2B,
    JT_ROUTINE_4 = 0x7651E,
    UNRESOLVED_TARGET_1 = 0x50C8D,
    UNRESOLVED_TARGET_2 = 0x510FC,
    KERNEL_THUNK_BASE = 0xFE000000,
};

static bool jt_thunks_enabled()
{
    static const bool enabled = !switch_flag(SW_NO_JT);
    return enabled;
}

static guest_host_fn jt_thunk_for(guest_addr a)
{
    switch (a) {
    case JT_ROUTINE_1:
        return dispatch_jt_thunk_1;
    case JT_ROUTINE_2:
        return dispatch_jt_thunk_2;
    case JT_ROUTINE_3:
        return dispatch_jt_thunk_3;
    case JT_ROUTINE_4:
        return dispatch_jt_thunk_4;
    default:
        return nullptr;
    }
}

guest_host_fn dispatch_fixed_target(guest_addr a)
{
    // Read at each resolution: the idle routine is rare and the switch may be
    // changed by a debugger between calls.
    const guest_addr idle = title_hook_addresses().idle_routine;
    if (a == idle && idle != 0)
        return switch_flag(SW_IDLE_SPIN) ? nullptr : hook_idle_loop;
    guest_host_fn thunk = jt_thunk_for(a);
    return (thunk && jt_thunks_enabled()) ? thunk : nullptr;
}

// ---- Reports ---------------------------------------------------------------

static void print_recent_targets()
{
    MLOG(mlog_untagged, MLOG_INFO, "  Recent ICALL targets:");
    for (uint32_t i = 0; i < 16; i++) {
        const uint32_t t = icall_ring.target[(i + icall_ring.writes) & 15];
        if (t)
            MLOG(mlog_untagged, MLOG_INFO, "    [%2u] 0x%08X", i, t);
    }
}

void dispatch_report_unresolved(guest_addr t)
{
    LOG_ERROR("Failed to resolve VA 0x%08X (total calls: %llu)", t, (unsigned long long)icall_ring.total);
    print_recent_targets();
    std::fflush(stderr);
}

static struct {
    guest_addr target[16];
    uint64_t count[16];
    int used;
} s_non_code;

static bool is_power_of_ten(uint64_t n)
{
    while (n >= 10 && n % 10 == 0)
        n /= 10;
    return n == 1;
}

void dispatch_note_non_code(guest_addr t)
{
    int i = 0;
    while (i < s_non_code.used && s_non_code.target[i] != t)
        i++;
    if (i == s_non_code.used) {
        if (s_non_code.used == 16)
            return; // only the first 16 targets are tracked
        s_non_code.target[i] = t;
        s_non_code.count[i] = 0;
        s_non_code.used++;
    }
    const uint64_t n = ++s_non_code.count[i];
    if (is_power_of_ten(n)) {
        LOG_INFO("target 0x%08X is not code -- skipped %llu time(s) (null or wild function "
                 "pointer, at call #%llu)",
                 t, (unsigned long long)n, (unsigned long long)icall_ring.total);
        std::fflush(stderr);
    }
}

void dispatch_reset_reports()
{
    s_non_code.used = 0;
    icall_ring = IcallRing{};
}

// ---- Resolution --------------------------------------------------------------

static inline void skip_call()
{
    GuestCpuState* c = guest_cpu();
    c->esp += 4;
    c->eax = 0;
}

guest_host_fn dispatch_find(guest_addr t)
{
    guest_host_fn h = dispatch_fixed_target(t);
    if (!h)
        h = dispatch_lookup(t);
    if (!h)
        h = dispatch_kernel_lookup(t);
    return h;
}

bool guest_icall(guest_addr t, guest_addr ret_addr)
{
    guest_push32(ret_addr);
    icall_ring.target[icall_ring.writes & 15] = t;
    icall_ring.writes++;
    icall_ring.total++;
    if (t < KERNEL_THUNK_BASE && s_code_high != 0 && (t < s_code_low || t >= s_code_high)) {
        dispatch_note_non_code(t);
        skip_call();
        return false;
    }
    if (guest_host_fn h = dispatch_find(t)) {
        dispatch_call(t, h);
        return true;
    }
    dispatch_report_unresolved(t);
    skip_call();
    return false;
}

void dispatch_resolve_failed(guest_addr t)
{
    dispatch_report_unresolved(t);
    skip_call();
}

void dispatch_resolve(guest_addr t)
{
    if (guest_host_fn h = dispatch_find(t)) {
        dispatch_call(t, h);
        return;
    }
    dispatch_resolve_failed(t);
}

// ---- Untranslated instructions and jump targets -------------------------------

static int s_untranslated_reports;

void dispatch_report_untranslated(const char* text, guest_addr a)
{
    const bool trap = switch_flag(SW_UNIMPL_TRAP);
    if (s_untranslated_reports >= 50 && !trap)
        return;
    s_untranslated_reports++;
    MLOG(mlog_unimpl, MLOG_ERROR,
         "untranslated instruction REACHED: `%s` at 0x%08X (a no-op; set "
         "RECOMP_UNIMPL_TRAP=1 to stop here)",
         text, a);
    std::fflush(stderr);
    if (trap)
        std::abort();
}

// Both targets hold "pop esi; ret" in the guest.
static void unresolved_stub(guest_addr self, std::atomic<bool>& logged)
{
    static const bool log = switch_flag(SW_STUB_LOG);
    GuestCpuState* c = guest_cpu();
    if (log && !logged.exchange(true)) {
        MLOG(mlog_stub, MLOG_WARN, "unresolved 0x%08X reached, return 0x%08X esp 0x%08X", self, guest_ld32(c->esp),
             c->esp);
        std::fflush(stderr);
    }
    c->esi = guest_ld32(c->esp);
    c->esp += 8;
}

void dispatch_unresolved_stub_1()
{
    static std::atomic<bool> logged;
    unresolved_stub(UNRESOLVED_TARGET_1, logged);
}

void dispatch_unresolved_stub_2()
{
    static std::atomic<bool> logged;
    unresolved_stub(UNRESOLVED_TARGET_2, logged);
}

// ---- Jump-table thunks -----------------------------------------------------------
// Each replaced routine indexes a table in the title's read-only data with a
// byte of the object passed as its first argument, then jumps on.

struct JtThunk {
    guest_addr routine;
    uint32_t index_offset;
    guest_addr table;
};

static const JtThunk JT_THUNKS[4] = {
    {JT_ROUTINE_1, 4, 0x2E6D84},
    {JT_ROUTINE_2, 4, 0x2E6DA4},
    {JT_ROUTINE_3, 6, 0x2EFCF0},
    {JT_ROUTINE_4, 7, 0x2F1310},
};
static std::atomic<bool> s_jt_called[4];

// Sets what the guest routine sets before its jump, then jumps on.
static void jt_thunk_run(int n)
{
    const JtThunk& jt = JT_THUNKS[n];
    GuestCpuState* c = guest_cpu();
    const guest_addr p = guest_ld32(c->esp + 4);
    const uint32_t k = guest_ld8(p + jt.index_offset);
    const guest_addr target = guest_ld32(jt.table + 4 * k);
    if (!s_jt_called[n].exchange(true))
        MLOG(mlog_jt, MLOG_INFO, "first call of thunk 0x%08X -> 0x%08X", jt.routine, target);
    c->edx = k;
    if (jt.routine == JT_ROUTINE_4) {
        guest_st32(c->esp + 8, c->eax); // eax as it was on entry
        c->ecx = p;
    } else {
        if (jt.routine == JT_ROUTINE_3)
            guest_st32(c->esp + 8, c->ecx);
        c->eax = p;
    }
    guest_st32(c->esp + 4, p);
    dispatch_resolve(target);
}

void dispatch_jt_thunk_1() { jt_thunk_run(0); }
void dispatch_jt_thunk_2() { jt_thunk_run(1); }
void dispatch_jt_thunk_3() { jt_thunk_run(2); }
void dispatch_jt_thunk_4() { jt_thunk_run(3); }
