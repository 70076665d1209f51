#include "runtime/kernel/objects/kernel_host_ref.h"

#include <new>

KernelHostCell* kernel_host_cell_new(void* host, void (*close)(void* host))
{
    KernelHostCell* c = new (std::nothrow) KernelHostCell;
    if (!c)
        return nullptr;
    c->host = host;
    c->refs.store(1, std::memory_order_relaxed);
    c->close = close;
    return c;
}

void kernel_host_cell_ref(KernelHostCell* cell) { cell->refs.fetch_add(1, std::memory_order_relaxed); }

void kernel_host_cell_release(KernelHostCell* cell)
{
    if (cell->refs.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    if (cell->close)
        cell->close(cell->host);
    delete cell;
}
