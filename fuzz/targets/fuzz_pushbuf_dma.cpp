// The DMA walker: each PUT word runs it; a word with the top bit set is a
// GET the guest wrote instead (a resync).
#include <vector>

#include "fuzz/support/fuzz_pushbuf.h"
#include "runtime/gpu/pushbuf_walk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint32_t> puts;
    if (!fuzz_pushbuf_setup(data, size, &puts))
        return 0;
    for (uint32_t word : puts) {
        if (word & 0x80000000u)
            nv2a_pfifo_resync(fuzz_pushbuf_put(word));
        else
            nv2a_pfifo_run(fuzz_pushbuf_put(word));
    }
    return 0;
}
