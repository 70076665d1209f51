// The extended tracker's page table: reserve, commit, decommit, release and
// query. Range arithmetic is 64-bit throughout: a base plus size past 4 GB is
// refused, never wrapped into a small range low in memory.
#include "runtime/kernel/memory/kernel_ext_vma.h"

#include <cstring>
#include <mutex>
#include <new>
#include <shared_mutex>

#include "runtime/kernel/memory/kernel_vmem.h"

enum : uint32_t {
    EV_PAGE = 4096,
    EV_GRANULE = 0x10000,
    EV_STATUS_OK = 0,
    EV_STATUS_INVALID = 0xC000000D,
    EV_STATUS_NO_MEMORY = 0xC0000017,
    EV_STATUS_CONFLICT = 0xC0000018,
};

struct ExtVmaPage {
    uint32_t allocation_base;
    uint16_t state, protect;
    uint32_t allocation_protect;
};
static_assert(sizeof(ExtVmaPage) == 12, "one 12-byte entry a page");

static std::shared_mutex ev_lock;
static ExtVmaPage* ev_pages;
static uint32_t ev_low, ev_start, ev_end;

int ext_vma_enabled(void) { return ev_pages != nullptr; }

int ext_vma_begin(uint32_t ram_size, uint32_t start, uint32_t end)
{
    std::unique_lock<std::shared_mutex> hold(ev_lock);
    delete[] ev_pages;
    ev_pages = nullptr;
    if (end <= start)
        return 0;
    ev_pages = new (std::nothrow) ExtVmaPage[(end - start) / EV_PAGE]();
    if (!ev_pages)
        return 0;
    ev_low = ram_size, ev_start = start, ev_end = end;
    return 1;
}

void ext_vma_end(void)
{
    std::unique_lock<std::shared_mutex> hold(ev_lock);
    delete[] ev_pages;
    ev_pages = nullptr;
}

static ExtVmaPage& ev_page(uint64_t a) { return ev_pages[(a - ev_start) / EV_PAGE]; }

static uint32_t ev_allocate(uint32_t* base, uint32_t* size, uint32_t type, uint32_t protect)
{
    const uint64_t b = *base, n = *size;
    if (b < ev_start || (b >= ev_end && b < VMEM_USER_END))
        return EV_STATUS_CONFLICT;
    if (n == 0 || !(type & (VMEM_RESERVE | VMEM_COMMIT)))
        return EV_STATUS_INVALID;
    const bool reserve = (type & VMEM_RESERVE) != 0, commit = (type & VMEM_COMMIT) != 0;
    const uint64_t start = reserve ? b & ~(uint64_t)(EV_GRANULE - 1) : b & ~(uint64_t)(EV_PAGE - 1);
    const uint64_t end = (b + n + EV_PAGE - 1) & ~(uint64_t)(EV_PAGE - 1);
    if (start < ev_start || end > ev_end)
        return EV_STATUS_INVALID;
    if (!reserve) {
        const uint32_t owner = ev_page(start).allocation_base;
        for (uint64_t a = start; a < end; a += EV_PAGE) {
            if (!owner || ev_page(a).allocation_base != owner)
                return EV_STATUS_CONFLICT;
        }
    } else {
        for (uint64_t a = start; a < end; a += EV_PAGE) {
            if (ev_page(a).state != 0)
                return EV_STATUS_CONFLICT;
        }
    }
    if (commit && !guest_vmem((guest_addr)start, (guest_addr)end))
        return EV_STATUS_NO_MEMORY;
    for (uint64_t a = start; a < end; a += EV_PAGE) {
        ExtVmaPage& p = ev_page(a);
        if (reserve) {
            p.allocation_base = (uint32_t)start;
            p.allocation_protect = protect;
        }
        if (commit) {
            p.state = VMEM_COMMIT;
            p.protect = (uint16_t)protect;
        } else if (reserve) {
            p.state = VMEM_RESERVE;
            p.protect = 0;
        }
    }
    *base = (uint32_t)start;
    *size = (uint32_t)(end - start);
    return EV_STATUS_OK;
}

static void ev_clear(uint64_t a, bool release)
{
    ExtVmaPage& p = ev_page(a);
    if (p.state == VMEM_COMMIT)
        guest_fill((guest_addr)a, 0, EV_PAGE);
    if (release) {
        p = ExtVmaPage{};
    } else {
        p.state = VMEM_RESERVE;
        p.protect = 0;
    }
}

static uint32_t ev_free(uint32_t* base, uint32_t* size, uint32_t type)
{
    const uint64_t b = *base, n = *size;
    if (b < ev_start || b >= ev_end || ev_page(b).state == 0)
        return EV_STATUS_INVALID;
    const uint32_t owner = ev_page(b).allocation_base;
    const uint64_t start = b & ~(uint64_t)(EV_PAGE - 1);
    uint64_t end;
    if (type == VMEM_RELEASE) {
        if (n != 0 || b != owner)
            return EV_STATUS_INVALID;
        end = start;
        while (end < ev_end && ev_page(end).allocation_base == owner)
            end += EV_PAGE;
        for (uint64_t a = start; a < end; a += EV_PAGE)
            ev_clear(a, true);
    } else if (type == VMEM_DECOMMIT) {
        end = (b + n + EV_PAGE - 1) & ~(uint64_t)(EV_PAGE - 1);
        if (n == 0 || end > ev_end)
            return EV_STATUS_INVALID;
        for (uint64_t a = start; a < end; a += EV_PAGE) {
            if (ev_page(a).allocation_base != owner)
                return EV_STATUS_INVALID;
        }
        for (uint64_t a = start; a < end; a += EV_PAGE)
            ev_clear(a, false);
    } else {
        return EV_STATUS_INVALID;
    }
    *base = (uint32_t)start;
    *size = (uint32_t)(end - start);
    return EV_STATUS_OK;
}

int ext_vma_allocate(uint32_t* base, uint32_t* size, uint32_t type, uint32_t protect, uint32_t* status)
{
    std::unique_lock<std::shared_mutex> hold(ev_lock);
    if (!ev_pages || *base < ev_low)
        return 0;
    *status = ev_allocate(base, size, type, protect);
    return 1;
}

int ext_vma_free(uint32_t* base, uint32_t* size, uint32_t type, uint32_t* status)
{
    std::unique_lock<std::shared_mutex> hold(ev_lock);
    if (!ev_pages || *base < ev_low)
        return 0;
    *status = ev_free(base, size, type);
    return 1;
}

static ExtVmaInfo ev_reserved_region(uint32_t from, uint32_t to)
{
    return ExtVmaInfo{from, from, VMEM_READWRITE, to - from, VMEM_RESERVE, VMEM_READWRITE, VMEM_PRIVATE};
}

int ext_vma_query(guest_addr base, ExtVmaInfo* info)
{
    if (!ev_pages || base < ev_low || base >= VMEM_USER_END)
        return 0;
    if (base < ev_start) {
        *info = ev_reserved_region(ev_low, ev_start);
        return 1;
    }
    if (base >= ev_end) {
        *info = ev_reserved_region(ev_end, VMEM_USER_END);
        return 1;
    }
    std::unique_lock<std::shared_mutex> hold(ev_lock);
    const uint64_t p = base & ~(uint64_t)(EV_PAGE - 1);
    const ExtVmaPage first = ev_page(p);
    uint64_t e = p;
    while (e < ev_end && ev_page(e).allocation_base == first.allocation_base && ev_page(e).state == first.state &&
           ev_page(e).protect == first.protect)
        e += EV_PAGE;
    const bool free_page = first.state == 0;
    info->base = (uint32_t)p;
    info->allocation_base = first.allocation_base;
    info->allocation_protect = first.allocation_protect;
    info->region_size = (uint32_t)(e - p);
    info->state = free_page ? VMEM_FREE : first.state;
    info->protect = first.protect;
    info->type = free_page ? 0 : VMEM_PRIVATE;
    return 1;
}
