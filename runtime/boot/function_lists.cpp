#include "runtime/boot/function_lists.h"

#include <vector>

#include "title/title_addresses.h"
#include "title/title_functions.h"

void boot_title_install() { title_addresses_install(); }

const GuestFunctionList* boot_function_lists(size_t* count)
{
    static const std::vector<GuestFunctionList> lists = [] {
        size_t n;
        const GuestFunctionList* const* found = title_function_lists(&n);
        std::vector<GuestFunctionList> out;
        for (size_t i = 0; i < n; i++)
            out.push_back(*found[i]);
        return out;
    }();
    *count = lists.size();
    return lists.data();
}
