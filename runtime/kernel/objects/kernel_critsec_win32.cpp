#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/core/dispatch.h"
#include "runtime/core/guest_cpu.h"
#include "runtime/core/mlog.h"
#include "runtime/core/module_state.h"
#include "runtime/core/switches.h"
#include "runtime/kernel/callpath/kernel_bridge.h"
#include "runtime/kernel/sched/kernel_cpulock.h"
#include "runtime/kernel/objects/kernel_critsec.h"
#include "runtime/kernel/diag/kernel_log.h"
#include "runtime/kernel/callpath/kernel_thunks.h"

MLOG_MODULE("  [CS] ");
MLOG_MODULE_NAMED(mlog_cswatch, "  [CSWATCH] ");
MLOG_MODULE_NAMED(mlog_cstrace, "  [CSTRACE] ");

enum : uint32_t {
    CS_SCAN_WORDS = 256,
    CS_CONTENTION_SCAN_LINES = 10,
    CS_WATCH_SCAN_LINES = 8,
};

struct CsSlot {
    uint64_t key;
    CRITICAL_SECTION lock;
    uint32_t holder_return;
    uint32_t holder_id;
    int32_t depth;
    std::atomic<int32_t> users;
    int32_t single; // 1 for the single lock, which keeps no holder words
};

static CsSlot cs_table[CS_TABLE_SIZE];
static SRWLOCK cs_keys = SRWLOCK_INIT;

static CsSlot cs_single;
static INIT_ONCE cs_single_once = INIT_ONCE_STATIC_INIT;

struct CritsecState {
    StateAtomic<int64_t> enters;
    StateAtomic<int64_t> leaves;
    StateAtomic<int64_t> reclaimed;
    StateAtomic<int32_t> contentions;
    StateAtomic<int32_t> full_reported;
    // Switches, read on first use: -1 until then.
    StateAtomic<int32_t> mode_single{-1};
    StateAtomic<int32_t> trace{-1}; // 0 off, 1 on, 2 "all"
    uint32_t watch;                 // guest address, 0 none
};
static CritsecState s_cs;

static int cs_single_mode()
{
    int v = s_cs.mode_single.load();
    if (v < 0) {
        char text[32];
        v = switch_text(SW_CS_MODE, text, sizeof text) && strcmp(text, "single") == 0;
        int expected = -1;
        if (s_cs.mode_single.compare_exchange_strong(expected, v) && v) {
            LOG_INFO("RECOMP_CS_MODE=single: every guest lock shares one recursive lock");
            fflush(stderr);
        }
        v = s_cs.mode_single.load();
    }
    return v;
}

static int cs_trace_mode()
{
    int v = s_cs.trace.load();
    if (v < 0) {
        char text[64];
        const int set = switch_text(SW_CS_TRACE_CRT, text, sizeof text);
        v = !set ? 0 : strcmp(text, "all") == 0 ? 2 : 1;
        if (switch_set(SW_CS_WATCH))
            s_cs.watch = (uint32_t)switch_int(SW_CS_WATCH);
        s_cs.trace.store(v);
    }
    return v;
}

static BOOL CALLBACK cs_single_init(PINIT_ONCE, PVOID, PVOID*)
{
    InitializeCriticalSection(&cs_single.lock);
    cs_single.single = 1;
    return TRUE;
}

static uint32_t cs_guest_address(uint64_t host_address)
{
    return (uint32_t)(host_address - (uint64_t)(uintptr_t)guest_base);
}

static uint32_t cs_owner_id(const CsSlot* s) { return (uint32_t)(uintptr_t)s->lock.OwningThread; }

// ---- Table ----------------------------------------------------------------------

static uint32_t cs_probe(uint64_t a, uint32_t j) { return (uint32_t)((a / 16 + j) % CS_TABLE_SIZE); }

static CsSlot* cs_find(uint64_t a)
{
    for (uint32_t j = 0; j < CS_TABLE_SIZE; j++) {
        CsSlot* s = &cs_table[cs_probe(a, j)];
        if (s->key == a)
            return s;
        if (s->key == CS_KEY_FREE)
            return nullptr;
    }
    return nullptr;
}

// Under the exclusive lock: the slot of a, else the first free or reclaimed
// slot taken for it, else null.
static CsSlot* cs_insert_walk(uint64_t a)
{
    for (uint32_t j = 0; j < CS_TABLE_SIZE; j++) {
        CsSlot* s = &cs_table[cs_probe(a, j)];
        if (s->key == a)
            return s;
        if (s->key == CS_KEY_FREE || s->key == CS_KEY_RECLAIMED) {
            InitializeCriticalSection(&s->lock);
            s->holder_return = 0;
            s->holder_id = 0;
            s->depth = 0;
            s->users.store(0);
            s->key = a;
            return s;
        }
    }
    return nullptr;
}

// Under the exclusive lock: releases idle shadows; their number.
static int cs_reclaim()
{
    int released = 0;
    for (CsSlot& s : cs_table) {
        if (s.key == CS_KEY_FREE || s.key == CS_KEY_RECLAIMED)
            continue;
        if (s.users.load() != 0 || s.depth != 0 || s.lock.OwningThread != nullptr)
            continue;
        DeleteCriticalSection(&s.lock);
        s.holder_return = 0;
        s.holder_id = 0;
        s.depth = 0;
        s.key = CS_KEY_RECLAIMED;
        released++;
    }
    return released;
}

static CsSlot* cs_insert(uint64_t a)
{
    AcquireSRWLockExclusive(&cs_keys);
    CsSlot* s = cs_insert_walk(a);
    if (!s) {
        const int released = cs_reclaim();
        if (released > 0) {
            const int64_t total = s_cs.reclaimed.fetch_add(released) + released;
            s_cs.full_reported.store(0);
            kernel_log(KLOG_INFO, "RTL", "critical-section table reclaimed %d idle shadow(s) (total %ld)", released,
                       (long)total);
            s = cs_insert_walk(a);
        } else if (s_cs.full_reported.exchange(1) == 0) {
            kernel_log(KLOG_ERROR, "RTL",
                       "critical-section table full at %d entries after reclaim; further locks are unprotected",
                       (int)CS_TABLE_SIZE);
        }
    }
    ReleaseSRWLockExclusive(&cs_keys);
    return s;
}

CsSlot* cs_shadow_lookup(uint64_t host_address, int create, int count_user)
{
    if (host_address == 0)
        return nullptr;
    if (cs_single_mode()) {
        InitOnceExecuteOnce(&cs_single_once, cs_single_init, nullptr, nullptr);
        return &cs_single;
    }
    AcquireSRWLockShared(&cs_keys);
    CsSlot* s = cs_find(host_address);
    // Counted under the key lock, so a reclaim never takes a slot being entered.
    if (s && count_user)
        s->users.fetch_add(1);
    ReleaseSRWLockShared(&cs_keys);
    if (!s && create) {
        s = cs_insert(host_address);
        if (s && count_user) {
            // Count under the shared lock again: the slot may have been reclaimed meanwhile.
            AcquireSRWLockShared(&cs_keys);
            s = cs_find(host_address);
            if (s)
                s->users.fetch_add(1);
            ReleaseSRWLockShared(&cs_keys);
        }
    }
    return s;
}

void cs_record_holder(CsSlot* slot)
{
    if (!slot || slot->single)
        return;
    slot->holder_return = kernel_thunk_saved_return();
    slot->holder_id = GetCurrentThreadId();
    slot->depth++;
}

// ---- Diagnostics -------------------------------------------------------------------

static void cs_stack_scan(uint32_t lines)
{
    const uint32_t esp = guest_cpu()->esp;
    guest_addr low = 0, high = 0;
    dispatch_code_range(&low, &high);
    if (esp == 0 || high == 0)
        return;
    uint32_t written = 0;
    for (uint32_t i = 0; i < CS_SCAN_WORDS && written < lines; i++) {
        const uint32_t w = guest_ld32(esp + 4 * i);
        if (w >= low && w < high) {
            LOG_INFO("    guest 0x%08X", w);
            written++;
        }
    }
}

static void cs_trace_step(const char* word, uint64_t host_address)
{
    const int mode = cs_trace_mode();
    if (mode == 0)
        return;
    const uint32_t guest = cs_guest_address(host_address);
    const unsigned long tid = GetCurrentThreadId();
    if (s_cs.watch != 0 && s_cs.watch == guest) {
        MLOG(mlog_cswatch, MLOG_INFO, "t%-6lu %s 0x%08X", tid, word, guest);
        cs_stack_scan(CS_WATCH_SCAN_LINES);
        fflush(stderr);
    }
    if (mode == 2) {
        MLOG(mlog_cstrace, MLOG_TRACE, "t%-6lu %-4s 0x%08X idx %d", tid, word, guest, -1);
        fflush(stderr);
    }
}

// ---- Operations ----------------------------------------------------------------------

void cs_enter(uint64_t host_address)
{
    CsSlot* s = cs_shadow_lookup(host_address, 1, 1);
    if (!s)
        return;
    s_cs.enters.fetch_add(1);
    cs_trace_step("take", host_address);
    if (TryEnterCriticalSection(&s->lock)) {
        cs_record_holder(s);
        return;
    }
    const uint32_t guest = cs_guest_address(host_address);
    const unsigned long tid = GetCurrentThreadId();
    const bool report = s_cs.contentions.fetch_add(1) < (int32_t)CS_CONTENTION_REPORTS;
    if (report) {
        LOG_INFO("thread %lu waiting on guest lock 0x%08X (held by thread %lu)", tid, guest,
                 (unsigned long)cs_owner_id(s));
        // Another thread's words, read without synchronisation: a report only.
        if (!s->single && s->holder_id != 0)
            LOG_INFO("  holder thread %lu took it at guest 0x%08X (depth %ld)", (unsigned long)s->holder_id,
                     s->holder_return, (long)s->depth);
        const int64_t enters = s_cs.enters.load(), leaves = s_cs.leaves.load();
        LOG_INFO("enters=%ld leaves=%ld (outstanding %ld)", (long)enters, (long)leaves, (long)(enters - leaves));
        cs_stack_scan(CS_CONTENTION_SCAN_LINES);
        fflush(stderr);
    }
    cpu_lock_poke();
    EnterCriticalSection(&s->lock);
    cs_record_holder(s);
    if (report) {
        LOG_INFO("thread %lu acquired 0x%08X", tid, guest);
        fflush(stderr);
    }
}

int cs_try_enter(uint64_t host_address)
{
    CsSlot* s = cs_shadow_lookup(host_address, 1, 1);
    if (!s)
        return 0;
    if (TryEnterCriticalSection(&s->lock)) {
        s_cs.enters.fetch_add(1);
        cs_trace_step("take", host_address);
        cs_record_holder(s);
        return 1;
    }
    if (!s->single)
        s->users.fetch_sub(1);
    return 0;
}

void cs_leave(uint64_t host_address)
{
    if (host_address == 0)
        return;
    CsSlot* s = cs_shadow_lookup(host_address, 0, 0);
    if (!s)
        return;
    // A leave by a thread that does not hold the section is ignored: releasing
    // a host lock one does not own would corrupt it.
    if (cs_owner_id(s) != GetCurrentThreadId())
        return;
    s_cs.leaves.fetch_add(1);
    cs_trace_step("drop", host_address);
    if (s->single) {
        LeaveCriticalSection(&s->lock);
        return;
    }
    const int32_t old = s->depth;
    s->depth = old - 1;
    if (old < 2) {
        s->depth = 0;
        s->holder_id = 0;
    }
    LeaveCriticalSection(&s->lock);
    s->users.fetch_sub(1);
}

// ---- Tests ------------------------------------------------------------------------------

int cs_slot_view(uint64_t host_address, CsSlotView* out)
{
    AcquireSRWLockShared(&cs_keys);
    const CsSlot* s = cs_find(host_address);
    if (s)
        *out = CsSlotView{s->holder_return, s->holder_id, s->depth, s->users.load()};
    ReleaseSRWLockShared(&cs_keys);
    return s != nullptr;
}

int64_t cs_reclaimed_total() { return s_cs.reclaimed.load(); }

void kernel_critsec_reset_for_test()
{
    AcquireSRWLockExclusive(&cs_keys);
    for (CsSlot& s : cs_table) {
        if (s.key != CS_KEY_FREE && s.key != CS_KEY_RECLAIMED)
            DeleteCriticalSection(&s.lock);
        s.key = CS_KEY_FREE;
        s.holder_return = 0;
        s.holder_id = 0;
        s.depth = 0;
        s.users.store(0);
    }
    ReleaseSRWLockExclusive(&cs_keys);
    s_cs = CritsecState{};
}
