#include "runtime/gpu/pgraph.h"

void nv2a_method_dispatch(uint32_t subchannel, uint32_t method, uint32_t parameter)
{
    PgraphState* g = nv2a_pgraph();
    if (subchannel == 0)
        g->shadow[(method >> 2) & 0x7FF] = parameter;
}

void nv2a_gpu_report(void) {}
void nv2a_pgraph_reset_for_test(void) { *nv2a_pgraph() = PgraphState{}; }
