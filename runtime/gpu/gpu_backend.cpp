#include "runtime/gpu/gpu_backend.h"
#include "runtime/gpu/gpu_services.h"

#include "runtime/kernel/memory/kernel_contig.h"
#include "runtime/kernel/memory/memory_window.h"
#include "runtime/kernel/memory/xbe_image.h"

GpuServices gpu_services = {};

static const GpuBackendOps* gpu_ops;
static nv2a_gpu_address_rule_fn gpu_address_rule;

void nv2a_register_backend(const GpuBackendOps* ops) { gpu_ops = ops; }
const GpuBackendOps* nv2a_backend(void) { return gpu_ops; }
void nv2a_gpu_address_rule_set_for_test(nv2a_gpu_address_rule_fn rule) { gpu_address_rule = rule; }

static bool gpu_in(uint32_t a, uint32_t lo, uint64_t size) { return a >= lo && (uint64_t)(a - lo) < size; }

// The title writes physical offsets into surface, texture, palette and
// vertex-array registers. Below 64 MB an offset is taken as physical (seen
// through the contiguous window) when it lies in what the contiguous
// allocator has handed out, or in the main stack or the title image, which
// the title reaches physically too; anything else stays a guest address.
guest_addr nv2a_gpu_to_guest_address(uint32_t a)
{
    if (gpu_address_rule)
        return gpu_address_rule(a);
    if (a >= MEMLAYOUT_CONTIG_SIZE)
        return a;
    if (a < contig_high_water())
        return a + MEMLAYOUT_CONTIG_BASE;
    const XbeLayout* l = xbe_layout();
    if (l && l->stack_size && gpu_in(a, l->stack_base, l->stack_size))
        return a + MEMLAYOUT_CONTIG_BASE;
    if (l && l->image_high > l->image_low && gpu_in(a, l->image_low, (uint64_t)l->image_high - l->image_low))
        return a + MEMLAYOUT_CONTIG_BASE;
    return a;
}
