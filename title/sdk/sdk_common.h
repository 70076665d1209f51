// What every console-library stand-in shares: the address plan (which guest
// address, convention and argument count each entry has), the one way a
// stand-in calls a kernel export, the contiguous and heap allocations over
// the kernel's exports, and the per-library locks.
//
// A stand-in module declares its entries with GUEST_DECLARE and the plan's
// names (every plan entry has a gfn:: name, from sdk_plan.h), with the
// convention and argument count the plan gives; sdk_plan_check_lists, run
// by the tests over every module list, fails a stand-in that differs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "runtime/core/dispatch.h"
#include "title/sdk/sdk_plan.h"

// ---- The plan ----------------------------------------------------------------

// The plan entry at a guest address, or null.
const SdkPlanEntry* sdk_plan_find(guest_addr a);
// The plan entry of a name, or null.
const SdkPlanEntry* sdk_plan_find_name(const char* name);
// Compares the module lists with the plan: a row at a plan address must
// carry the plan's convention and argument count, and every row of a
// stand-in module (module name under "title/sdk/") must lie at a plan
// address. Each fault is printed with "[SDK]"; returns the fault count.
int sdk_plan_check_lists(const GuestFunctionList* const* lists, size_t count);

// ---- Kernel exports ------------------------------------------------------------

// The exports the common layer itself uses.
enum : uint32_t {
    SDK_KERNEL_EX_ALLOCATE_POOL_WITH_TAG = 15,
    SDK_KERNEL_EX_FREE_POOL = 17,
    SDK_KERNEL_MM_ALLOCATE_CONTIGUOUS_EX = 166,
    SDK_KERNEL_MM_FREE_CONTIGUOUS = 171,
    SDK_KERNEL_NT_YIELD_EXECUTION = 238,
};

// Calls kernel export `ordinal` the way the title's imports do: the words are
// pushed right to left with a return address, and the call goes through the
// ordinal's thunk slot, so the export's bridge runs with the same thread
// bookkeeping, CPU-lock hand-over and interrupt safe point. The title's
// import slot is used when it has one; otherwise a free slot is filled for
// the ordinal. Returns eax (edx holds the high half of 64-bit results).
// Afterwards esp is where it was: a cdecl (variadic) export's arguments are
// removed here, and an argument count that differs from the export's is
// reported once per ordinal and put right. An ordinal outside 1-378, a
// variable or no free slot: reported, nothing runs, eax 0.
uint32_t sdk_kernel_call(uint32_t ordinal, std::initializer_list<uint32_t> args);
// The guest address of a variable export (KeTickCount and the like), or 0.
guest_addr sdk_kernel_variable(uint32_t ordinal);

// ---- Memory ------------------------------------------------------------------------

enum : uint32_t {
    SDK_PAGE_READWRITE = 4,
    SDK_POOL_TAG = 0x6B647A53, // "Szdk" in a memory dump
};

// Contiguous (device-visible) memory: guest 0x80000000 | physical, zero-filled,
// aligned to align (a power of two; 0 means a page). 0 on failure.
guest_addr sdk_contiguous_alloc(uint32_t size, uint32_t align, uint32_t protect = SDK_PAGE_READWRITE);
// Frees a block of sdk_contiguous_alloc; 0 is ignored.
void sdk_contiguous_free(guest_addr block);
// A block of the kernel's pool; zero-filled when asked. 0 on failure.
guest_addr sdk_heap_alloc(uint32_t size, bool zero);
// Frees a block of sdk_heap_alloc; 0 is ignored.
void sdk_heap_free(guest_addr block);

// ---- Locks ---------------------------------------------------------------------------

// One lock per library that guest threads share: the sound lock serves both
// the sound and the music library, whose method sequences program one front
// end of the audio processor.
enum SdkLockId : uint8_t {
    SDK_LOCK_D3D,
    SDK_LOCK_SOUND,
    SDK_LOCK_INPUT,
    SDK_LOCK_COUNT,
};

// Recursive. A thread that has to wait gives up the guest CPU lock while it
// waits (as at a blocking kernel call) and takes it back afterwards.
void sdk_lock(SdkLockId id);
void sdk_unlock(SdkLockId id);
// Takes the lock only when no other thread holds it (interrupt routines,
// which must not wait on a guest thread); true when taken.
bool sdk_try_lock(SdkLockId id);

class SdkLockGuard {
public:
    explicit SdkLockGuard(SdkLockId id) : id_(id) { sdk_lock(id_); }
    ~SdkLockGuard() { sdk_unlock(id_); }
    SdkLockGuard(const SdkLockGuard&) = delete;
    SdkLockGuard& operator=(const SdkLockGuard&) = delete;

private:
    SdkLockId id_;
};
