// The dispatch table: every registered guest entry point, sorted, with an
// optional flat array indexed by guest address for constant-time lookup.
#include "runtime/core/dispatch.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "runtime/core/core_services.h"
#include "runtime/core/mlog.h"

MLOG_MODULE("[BOOT] ");

static std::vector<DispatchEntry> s_table;
static std::vector<GuestFunctionRow> s_rows; // parallel to s_table
static guest_host_fn* s_flat;
static guest_addr s_first;
static uint32_t s_flat_count; // last - first + 1; 0 while no range is set

void dispatch_set_range(guest_addr first, guest_addr last)
{
    dispatch_drop_flat();
    s_first = first;
    s_flat_count = last >= first ? last - first + 1 : 0;
}

void dispatch_range(guest_addr* first, guest_addr* last)
{
    *first = s_first;
    *last = s_first + s_flat_count - 1;
}

static bool in_range(guest_addr a) { return a - s_first < s_flat_count; }

static bool row_less(const GuestFunctionRow& a, const GuestFunctionRow& b) { return a.addr < b.addr; }

DispatchStatus dispatch_table_build(const GuestFunctionList* lists, size_t count)
{
    std::vector<GuestFunctionRow> rows;
    DispatchStatus status = DISPATCH_OK;
    for (size_t i = 0; i < count; i++) {
        for (size_t j = 0; j < lists[i].count; j++) {
            const GuestFunctionRow& r = lists[i].rows[j];
            if (!r.fn) {
                LOG_INFO("%s: %s at 0x%08X has no host function", lists[i].module, r.name, r.addr);
                if (status == DISPATCH_OK)
                    status = DISPATCH_ERR_NULL;
                continue;
            }
            if (!in_range(r.addr)) {
                LOG_INFO("%s: %s at 0x%08X lies outside the code range", lists[i].module, r.name, r.addr);
                if (status == DISPATCH_OK)
                    status = DISPATCH_ERR_RANGE;
                continue;
            }
            rows.push_back(r);
        }
    }
    std::stable_sort(rows.begin(), rows.end(), row_less);
    for (size_t i = 1; i < rows.size(); i++) {
        if (rows[i].addr == rows[i - 1].addr) {
            LOG_INFO("guest function 0x%08X registered twice (%s, %s)", rows[i].addr, rows[i - 1].name, rows[i].name);
            if (status == DISPATCH_OK)
                status = DISPATCH_ERR_DUPLICATE;
        }
    }
    std::fflush(stderr);
    if (status != DISPATCH_OK)
        return status;

    dispatch_drop_flat();
    s_rows = std::move(rows);
    s_table.clear();
    s_table.reserve(s_rows.size());
    for (const GuestFunctionRow& r : s_rows)
        s_table.push_back(DispatchEntry{r.addr, r.fn});
    return DISPATCH_OK;
}

const DispatchEntry* dispatch_table(size_t* count)
{
    *count = s_table.size();
    return s_table.data();
}

static size_t lower_bound_index(guest_addr a)
{
    size_t lo = 0, hi = s_table.size();
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        if (s_table[mid].guest < a)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

const GuestFunctionRow* dispatch_row(guest_addr a)
{
    const size_t i = lower_bound_index(a);
    return (i < s_table.size() && s_table[i].guest == a) ? &s_rows[i] : nullptr;
}

guest_host_fn dispatch_lookup(guest_addr a)
{
    if (s_flat) {
        const uint32_t index = a - s_first;
        return index < s_flat_count ? s_flat[index] : nullptr;
    }
    size_t lo = 0, hi = s_table.size();
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        const uint64_t g = s_table[mid].guest;
        if (g < a)
            lo = mid + 1;
        else if (g == a)
            return s_table[mid].host;
        else
            hi = mid;
    }
    return nullptr;
}

int dispatch_build_flat()
{
    if (s_flat)
        return 1;
    if (s_flat_count == 0)
        return 0;
    s_flat = (guest_host_fn*)std::calloc(s_flat_count, sizeof(guest_host_fn));
    if (!s_flat)
        return 0;
    // Rows patched in outside the range stay with the binary search.
    for (const DispatchEntry& e : s_table)
        if (in_range((guest_addr)e.guest))
            s_flat[e.guest - s_first] = e.host;
    return 1;
}

void dispatch_drop_flat()
{
    std::free(s_flat);
    s_flat = nullptr;
}

GuestFunctionRow dispatch_patch_row(const GuestFunctionRow& row)
{
    const guest_addr a = row.addr;
    const size_t i = lower_bound_index(a);
    const bool found = i < s_table.size() && s_table[i].guest == a;
    GuestFunctionRow previous = found ? s_rows[i] : GuestFunctionRow{a, nullptr, GUEST_CONV_UNDECLARED, 0, nullptr};
    if (row.fn && found) {
        s_table[i].host = row.fn;
        s_rows[i] = row;
    } else if (row.fn) {
        s_table.insert(s_table.begin() + (ptrdiff_t)i, DispatchEntry{a, row.fn});
        s_rows.insert(s_rows.begin() + (ptrdiff_t)i, row);
    } else if (found) {
        s_table.erase(s_table.begin() + (ptrdiff_t)i);
        s_rows.erase(s_rows.begin() + (ptrdiff_t)i);
    }
    if (s_flat && in_range(a))
        s_flat[a - s_first] = row.fn;
    return previous;
}

guest_host_fn dispatch_patch(guest_addr a, guest_host_fn fn)
{
    const GuestFunctionRow* old = dispatch_row(a);
    const char* name = old ? old->name : "patched";
    return dispatch_patch_row(GuestFunctionRow{a, fn, GUEST_CONV_UNDECLARED, 0, name}).fn;
}

guest_host_fn dispatch_kernel_lookup(guest_addr a)
{
    return core_services.kernel_lookup ? core_services.kernel_lookup(a) : nullptr;
}
