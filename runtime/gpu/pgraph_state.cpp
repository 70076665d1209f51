#include <cstring>
#include <new>

#include "runtime/gpu/pgraph.h"

static PgraphState* pgraph_instance;

PgraphState* nv2a_pgraph(void)
{
    // Large (half a megabyte of lists): made on first use, lives for the run.
    if (!pgraph_instance)
        pgraph_instance = new (std::nothrow) PgraphState{};
    return pgraph_instance;
}
