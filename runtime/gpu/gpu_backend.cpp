#include "runtime/gpu/gpu_backend.h"

static const GpuBackendOps* gpu_ops;
static Nv2aDrawSeams gpu_seams;

void nv2a_register_backend(const GpuBackendOps* ops) { gpu_ops = ops; }
const GpuBackendOps* nv2a_backend(void) { return gpu_ops; }
void nv2a_draw_seams_install(const Nv2aDrawSeams* seams) { gpu_seams = seams ? *seams : Nv2aDrawSeams{}; }
const Nv2aDrawSeams* nv2a_draw_seams(void) { return &gpu_seams; }

guest_addr nv2a_gpu_to_guest_address(uint32_t a)
{
    return gpu_seams.gpu_to_guest_address ? gpu_seams.gpu_to_guest_address(a) : a;
}
