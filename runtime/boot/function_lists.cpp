#include "runtime/boot/function_lists.h"

#include "title/core/title_core_functions.h"

const GuestFunctionList* boot_function_lists(size_t* count)
{
    static const GuestFunctionList lists[] = {
        title_core_functions,
    };
    *count = sizeof(lists) / sizeof(lists[0]);
    return lists;
}
