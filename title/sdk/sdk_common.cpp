#include "title/sdk/sdk_common.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "runtime/kernel/callpath/kernel_bridge_seams.h"
#include "runtime/kernel/callpath/kernel_data.h"
#include "runtime/kernel/callpath/kernel_exports.h"
#include "runtime/kernel/callpath/kernel_thunks.h"

// ---- The plan ------------------------------------------------------------------

const SdkPlanEntry* sdk_plan_find(guest_addr a)
{
    for (const SdkPlanEntry& e : SDK_PLAN)
        if (e.addr == a)
            return &e;
    return nullptr;
}

const SdkPlanEntry* sdk_plan_find_name(const char* name)
{
    if (!name)
        return nullptr;
    for (const SdkPlanEntry& e : SDK_PLAN)
        if (std::strcmp(e.name, name) == 0)
            return &e;
    return nullptr;
}

static bool sdk_module_is_standin(const char* module)
{
    static const char PREFIX[] = "title/sdk/";
    return module && std::strncmp(module, PREFIX, sizeof PREFIX - 1) == 0;
}

int sdk_plan_check_lists(const GuestFunctionList* const* lists, size_t count)
{
    int faults = 0;
    for (size_t l = 0; l < count; l++) {
        const GuestFunctionList* list = lists[l];
        if (!list)
            continue;
        const bool standin = sdk_module_is_standin(list->module);
        for (size_t i = 0; i < list->count; i++) {
            const GuestFunctionRow& row = list->rows[i];
            const SdkPlanEntry* e = sdk_plan_find(row.addr);
            if (!e) {
                if (standin) {
                    std::fprintf(stderr, "[SDK] %s: %s at 0x%08X is not in the stand-in address plan\n", list->module,
                                 row.name ? row.name : "?", row.addr);
                    faults++;
                }
                continue;
            }
            // The title's own routines at library addresses declare themselves.
            if (e->flags & SDK_PLAN_TITLE)
                continue;
            if (row.conv != e->conv || row.stack_args != e->stack_args) {
                std::fprintf(stderr,
                             "[SDK] %s: %s at 0x%08X is declared with convention %d and %u stack argument(s); "
                             "the plan's %s has %d and %u\n",
                             list->module, row.name ? row.name : "?", row.addr, (int)row.conv, (unsigned)row.stack_args,
                             e->name, (int)e->conv, (unsigned)e->stack_args);
                faults++;
            }
        }
    }
    std::fflush(stderr);
    return faults;
}

// ---- Kernel exports --------------------------------------------------------------

static std::mutex sdk_slot_mutex;
// Last slot found per ordinal, checked again on every use (tests empty the slots).
static std::atomic<int16_t> sdk_slot_cache[KERNEL_ORDINAL_COUNT + 1];
static std::atomic<uint8_t> sdk_kernel_warned[KERNEL_ORDINAL_COUNT + 1];

static bool sdk_slot_holds(int32_t slot, uint32_t ordinal)
{
    const KernelThunkSlot* s = kernel_thunk_slot((uint32_t)slot);
    return s && s->ordinal == ordinal;
}

// The thunk slot of a function export: the title's import slot, else a free
// slot from the top (the title's imports fill the table from slot 0).
static int32_t sdk_kernel_slot(uint32_t ordinal)
{
    const int32_t cached = sdk_slot_cache[ordinal].load(std::memory_order_relaxed);
    if (cached > 0 && sdk_slot_holds(cached - 1, ordinal))
        return cached - 1;
    std::lock_guard<std::mutex> hold(sdk_slot_mutex);
    int32_t found = -1;
    for (uint32_t i = 0; i < KERNEL_THUNK_SLOTS && found < 0; i++)
        if (sdk_slot_holds((int32_t)i, ordinal))
            found = (int32_t)i;
    for (int32_t i = KERNEL_THUNK_SLOTS - 1; i >= 0 && found < 0; i--) {
        if (kernel_thunk_slot((uint32_t)i)->ordinal != 0)
            continue;
        kernel_thunk_slot_fill((uint32_t)i, ordinal);
        found = i;
    }
    if (found >= 0)
        sdk_slot_cache[ordinal].store((int16_t)(found + 1), std::memory_order_relaxed);
    return found;
}

static void sdk_kernel_warn_once(uint32_t ordinal, const char* what, uint32_t words, int32_t arg_bytes)
{
    // Every bad ordinal is reported; a known one once.
    if (ordinal != 0 && ordinal <= KERNEL_ORDINAL_COUNT && sdk_kernel_warned[ordinal].exchange(1))
        return;
    std::fprintf(stderr, "[SDK] kernel export %u: %s (%u argument word(s), the export takes %d bytes)\n", ordinal, what,
                 words, arg_bytes);
    std::fflush(stderr);
}

uint32_t sdk_kernel_call(uint32_t ordinal, std::initializer_list<uint32_t> args)
{
    GuestCpuState* c = guest_cpu();
    const uint32_t words = (uint32_t)args.size();
    const int32_t arg_bytes = stdcall_args_for_ordinal(ordinal);
    if (ordinal == 0 || ordinal > KERNEL_ORDINAL_COUNT || kernel_data_export_offset(ordinal) >= 0) {
        sdk_kernel_warn_once(ordinal, "not a function export; not called", words, arg_bytes);
        c->eax = 0;
        return 0;
    }
    const int32_t slot = sdk_kernel_slot(ordinal);
    if (slot < 0) {
        sdk_kernel_warn_once(ordinal, "no free thunk slot; not called", words, arg_bytes);
        c->eax = 0;
        return 0;
    }
    const uint32_t esp_before = c->esp;
    for (const uint32_t* a = args.end(); a != args.begin();)
        guest_push32(*--a);
    guest_icall(kernel_thunk_address((uint32_t)slot), GUEST_RETURN_MARKER);
    // A stdcall export removed its arguments; a cdecl one (0 bytes) left them.
    const uint32_t expect = arg_bytes == 0 ? esp_before - 4 * words : esp_before;
    if (c->esp != expect || (arg_bytes > 0 && (uint32_t)arg_bytes != 4 * words))
        sdk_kernel_warn_once(ordinal, "called with a different argument count", words, arg_bytes);
    c->esp = esp_before;
    return c->eax;
}

guest_addr sdk_kernel_variable(uint32_t ordinal)
{
    const int32_t offset = kernel_data_export_offset(ordinal);
    return offset < 0 ? 0 : kernel_data_block() + (uint32_t)offset;
}

// ---- Memory ------------------------------------------------------------------------

guest_addr sdk_contiguous_alloc(uint32_t size, uint32_t align, uint32_t protect)
{
    if (size == 0)
        return 0;
    const uint32_t alignment = align ? align : 0x1000;
    if (alignment & (alignment - 1))
        return 0;
    return sdk_kernel_call(SDK_KERNEL_MM_ALLOCATE_CONTIGUOUS_EX, {size, 0, 0xFFFFFFFF, alignment, protect});
}

void sdk_contiguous_free(guest_addr block)
{
    if (block)
        sdk_kernel_call(SDK_KERNEL_MM_FREE_CONTIGUOUS, {block});
}

guest_addr sdk_heap_alloc(uint32_t size, bool zero)
{
    if (size == 0)
        return 0;
    const guest_addr block = sdk_kernel_call(SDK_KERNEL_EX_ALLOCATE_POOL_WITH_TAG, {size, SDK_POOL_TAG});
    if (block && zero)
        guest_fill(block, 0, size);
    return block;
}

void sdk_heap_free(guest_addr block)
{
    if (block)
        sdk_kernel_call(SDK_KERNEL_EX_FREE_POOL, {block});
}

// ---- Locks ---------------------------------------------------------------------------

static std::recursive_mutex sdk_locks[SDK_LOCK_COUNT];

void sdk_lock(SdkLockId id)
{
    std::recursive_mutex& m = sdk_locks[id < SDK_LOCK_COUNT ? id : 0];
    if (m.try_lock())
        return;
    // Waiting with the guest CPU held would stop every other guest thread,
    // the holder of this lock among them.
    const int released = kernel_seams.cpu_lock_release_at_kernel_call
                             ? kernel_seams.cpu_lock_release_at_kernel_call(SDK_KERNEL_NT_YIELD_EXECUTION)
                             : 0;
    m.lock();
    if (released && kernel_seams.cpu_lock_retake)
        kernel_seams.cpu_lock_retake();
}

bool sdk_try_lock(SdkLockId id) { return sdk_locks[id < SDK_LOCK_COUNT ? id : 0].try_lock(); }

void sdk_unlock(SdkLockId id) { sdk_locks[id < SDK_LOCK_COUNT ? id : 0].unlock(); }
