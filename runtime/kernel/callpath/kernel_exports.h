// The console kernel's 378 exports, by ordinal: the stdcall argument bytes a
// call removes from the guest stack, the bridge that serves it, and the few
// names the system uses.
#pragma once

#include <cstdint>

#include "runtime/kernel/callpath/kernel_bridge.h"

enum : uint32_t {
    KERNEL_ORDINAL_COUNT = 378
};

struct KernelExportRow {
    uint16_t ordinal;
    int16_t arg_bytes;       // -1: no entry (variables, and 367-373)
    kernel_bridge_fn bridge; // null: variable, or an export without a bridge
    const char* name;        // null for exports known only by ordinal
};

// Row i holds ordinal i + 1.
extern const KernelExportRow kernel_export_table[KERNEL_ORDINAL_COUNT];

// Argument bytes of an export; -1 outside 1-378 and where there is no entry.
int32_t stdcall_args_for_ordinal(uint32_t ordinal);
// Bridge of an export; null outside 1-378, for variables and for 367-373.
kernel_bridge_fn kernel_bridge_for_ordinal(uint32_t ordinal);
// The export's name, or null.
const char* kernel_export_name(uint32_t ordinal);
// 1 when the table serves the export: a function with a bridge, or a variable
// with its place in the kernel data block. The start banner counts these.
bool kernel_export_implemented(uint32_t ordinal);

// Forgets the block of ordinal 321. For tests.
void kernel_exports_reset_for_test();
