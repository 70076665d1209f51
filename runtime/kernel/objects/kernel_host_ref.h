// Host objects shared between a kernel table and the calls that use them.
// A table entry holds one reference; every lookup takes another for as long
// as it uses the object. Closing or re-initialising the entry on another
// thread drops only the table's reference, so a handle in use is never closed
// under its user (whose handle value could otherwise be reused by a new
// object). The last release closes the host handle.
#pragma once

#include <atomic>
#include <cstdint>

struct KernelHostCell {
    void* host;
    std::atomic<int32_t> refs;
    void (*close)(void* host);
};

// A cell for host with one reference; null when out of memory (host is then
// not closed: the caller still owns it).
KernelHostCell* kernel_host_cell_new(void* host, void (*close)(void* host));
// Another reference. Only while the caller holds one, or under the lock of
// the table that holds one.
void kernel_host_cell_ref(KernelHostCell* cell);
// Drops a reference; the last one closes the host object and frees the cell.
void kernel_host_cell_release(KernelHostCell* cell);

// One use of a host object: counted when it came from a table, borrowed for
// values that no table owns (pseudo handles, raw host values, test fakes).
class KernelHostUse {
public:
    KernelHostUse() = default;
    explicit KernelHostUse(void* borrowed) : host_(borrowed) {}
    // Takes over a reference the caller already counted.
    static KernelHostUse counted(KernelHostCell* cell)
    {
        KernelHostUse u;
        u.cell_ = cell;
        u.host_ = cell ? cell->host : nullptr;
        return u;
    }
    KernelHostUse(KernelHostUse&& o) noexcept : host_(o.host_), cell_(o.cell_)
    {
        o.host_ = nullptr;
        o.cell_ = nullptr;
    }
    KernelHostUse& operator=(KernelHostUse&& o) noexcept
    {
        if (this != &o) {
            if (cell_)
                kernel_host_cell_release(cell_);
            host_ = o.host_;
            cell_ = o.cell_;
            o.host_ = nullptr;
            o.cell_ = nullptr;
        }
        return *this;
    }
    KernelHostUse(const KernelHostUse&) = delete;
    KernelHostUse& operator=(const KernelHostUse&) = delete;
    ~KernelHostUse()
    {
        if (cell_)
            kernel_host_cell_release(cell_);
    }
    void* get() const { return host_; }
    explicit operator bool() const { return host_ != nullptr; }

private:
    void* host_ = nullptr;
    KernelHostCell* cell_ = nullptr;
};
