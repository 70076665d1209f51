#include "runtime/kernel/callpath/kernel_init.h"

#include "runtime/core/dispatch.h"
#include "runtime/core/switches.h"
#include "runtime/kernel/callpath/kernel_bridge_seams.h"
#include "runtime/kernel/memory/kernel_contig.h"
#include "runtime/kernel/rtl/kernel_crypto.h"
#include "runtime/kernel/callpath/kernel_data.h"
#include "runtime/kernel/callpath/kernel_exports.h"
#include "runtime/kernel/hal/kernel_hal.h"
#include "runtime/kernel/io/kernel_files.h"
#include "runtime/kernel/objects/kernel_handles.h"
#include "runtime/kernel/memory/kernel_heap.h"
#include "runtime/kernel/diag/kernel_log.h"
#include "runtime/kernel/io/kernel_missing.h"
#include "runtime/kernel/io/kernel_paths.h"
#include "runtime/kernel/objects/kernel_objects.h"
#include "runtime/kernel/rtl/kernel_rtl.h"
#include "runtime/kernel/sched/kernel_threads.h"
#include "runtime/kernel/sched/kernel_timers.h"
#include "runtime/kernel/callpath/kernel_thunks.h"
#include "runtime/kernel/sched/kernel_vblank.h"
#include "runtime/kernel/memory/memory_window.h"

enum : uint32_t {
    KINIT_TABLE_SIZE = 378,
    KINIT_THREAD_STOP_MS = 1000
};

// Version printed by the banner; the guest-visible record says revision 0.
static const uint16_t kernel_version[4] = {1, 0, 5849, 1};

static uint32_t kernel_impl_resolved;
static uint32_t kernel_impl_unresolved;

// The imports this title is known to make, used when no import table can be
// read; the rest of the list is zero.
static const uint16_t kernel_builtin_ordinals[] = {
    1,   2,   3,   4,   8,   15,  16,  17,  23,  24,  40,  41,  42,  44,  46,  47,  49,  62,  65,  67,  69,
    71,  74,  81,  83,  84,  85,  86,  87,  95,  97,  98,  99,  100, 107, 109, 113, 119, 124, 126, 127, 128,
    129, 137, 139, 142, 143, 145, 149, 150, 151, 153, 156, 158, 159, 160, 161, 164, 165, 166, 168, 169, 170,
    171, 173, 175, 176, 178, 179, 180, 181, 182, 184, 187, 189, 190, 193, 195, 196, 197, 198, 199, 200, 202,
    203, 207, 210, 211, 215, 217, 218, 219, 222, 225, 226, 228, 233, 234, 236, 238, 246, 247, 250, 252, 253,
    255, 256, 258, 259, 260, 269, 277, 279, 289, 291, 294, 301, 302, 304, 305, 308, 312, 322, 323, 324, 325,
    326, 327, 328, 335, 336, 337, 338, 339, 340, 344, 345, 346, 347, 349, 353, 354, 355, 356, 357, 358, 359,
};
static_assert(sizeof kernel_builtin_ordinals / sizeof kernel_builtin_ordinals[0] == 147);

void kernel_init_counts(uint32_t* resolved, uint32_t* unresolved)
{
    if (resolved)
        *resolved = kernel_impl_resolved;
    if (unresolved)
        *unresolved = kernel_impl_unresolved;
}

// Guest thread objects live in pages of contiguous memory.
static guest_addr kernel_contiguous_page() { return contig_alloc_any(0x1000, 0x1000); }

void kernel_replacement_init()
{
    kernel_log_start(switch_flag(SW_NO_KERNEL_LOG) ? nullptr : "xbox_kernel.log");
    // Any set value, even empty, sets the level through the log's own parse.
    char text[64];
    if (switch_text(SW_XBOX_LOG_LEVEL, text, sizeof text))
        kernel_log_set_level(kernel_log_level_parse(text));

    kernel_seams.hmac = xc_hmac_sha1;
    // Guest allocations of every module come from the guest heap.
    kernel_seams.guest_alloc = guest_alloc;
    kernel_seams.guest_free = xbox_HeapFree;
    kernel_threads_install(); // threads, IRQL, interrupts and the guest CPU lock
    kernel_hal_seams.path_missing_files_summary = path_missing_files_summary;
    kernel_objects_install();
    // What the modules take from each other.
    kthread_seams.stack_alloc = guest_stack_alloc;
    kthread_seams.stack_free = guest_stack_free;
    kthread_seams.contiguous_page = kernel_contiguous_page;

    kernel_log(KLOG_INFO, "THUNK", "=== Xbox Kernel Replacement Layer initializing ===");
    kernel_log(KLOG_INFO, "THUNK", "Kernel version: %u.%u.%u.%u (emulated)", kernel_version[0], kernel_version[1],
               kernel_version[2], kernel_version[3]);

    guest_addr table = 0;
    uint32_t count = 0;
    kernel_thunk_table_get(&table, &count);
    const bool readable = table != 0 && guest_ram_view() != nullptr;
    const uint32_t builtin = sizeof kernel_builtin_ordinals / sizeof kernel_builtin_ordinals[0];
    kernel_impl_resolved = 0;
    kernel_impl_unresolved = 0;
    for (uint32_t j = 0; j < KINIT_TABLE_SIZE; j++) {
        uint32_t ordinal;
        if (readable && j < count) {
            const uint32_t w = guest_ld32(table + 4 * j);
            if (w == 0)
                break;
            ordinal = w & 0x7FFFFFFFu;
        } else {
            ordinal = j < builtin ? kernel_builtin_ordinals[j] : 0;
        }
        // What counts as implemented is what the export table serves.
        if (kernel_export_implemented(ordinal)) {
            kernel_impl_resolved++;
        } else {
            kernel_log(KLOG_ERROR, "THUNK", "Unresolved kernel ordinal %u", ordinal);
            kernel_impl_unresolved++;
        }
    }
    kernel_log(KLOG_INFO, "THUNK", "Thunk table: %u/%u resolved, %u unresolved", kernel_impl_resolved, KINIT_TABLE_SIZE,
               kernel_impl_unresolved);
    if (kernel_impl_unresolved)
        kernel_log(KLOG_WARN, "THUNK", "WARNING: %u kernel imports are unresolved - game may crash!",
                   kernel_impl_unresolved);
    kernel_log(KLOG_INFO, "THUNK", "=== Xbox Kernel Replacement Layer ready ===");
}

int kernel_replacement_shutdown()
{
    kernel_log(KLOG_INFO, "THUNK", "=== Xbox Kernel Replacement Layer shutting down ===");
    // The timer thread runs guest DPCs and the acknowledge thread guest
    // interrupts: both end before the log closes and the guest memory goes.
    const int timers = kernel_timer_thread_stop(KINIT_THREAD_STOP_MS);
    const int vblank = vblank_ack_thread_stop(KINIT_THREAD_STOP_MS);
    if (!timers || !vblank)
        kernel_log(KLOG_ERROR, "THUNK", "the %s thread did not end within %u ms", timers ? "vertical blank" : "timer",
                   (unsigned)KINIT_THREAD_STOP_MS);
    kernel_log_stop();
    return timers && vblank;
}
