#include "runtime/kernel/callpath/kernel_exports.h"

#include "runtime/kernel/callpath/kernel_data.h"

int32_t stdcall_args_for_ordinal(uint32_t ordinal)
{
    if (ordinal < 1 || ordinal > KERNEL_ORDINAL_COUNT)
        return -1;
    return kernel_export_table[ordinal - 1].arg_bytes;
}

kernel_bridge_fn kernel_bridge_for_ordinal(uint32_t ordinal)
{
    if (ordinal < 1 || ordinal > KERNEL_ORDINAL_COUNT)
        return nullptr;
    return kernel_export_table[ordinal - 1].bridge;
}

const char* kernel_export_name(uint32_t ordinal)
{
    if (ordinal < 1 || ordinal > KERNEL_ORDINAL_COUNT)
        return nullptr;
    return kernel_export_table[ordinal - 1].name;
}

bool kernel_export_implemented(uint32_t ordinal)
{
    return kernel_bridge_for_ordinal(ordinal) != nullptr || kernel_data_export_offset(ordinal) >= 0;
}
