// The range walker, driven the way the push-buffer thread drives it: each
// rise of PUT walks from the previous PUT; a fall walks the tail above the
// previous PUT, then from the last jump target (or the lowest PUT) up to the
// new one.
#include <vector>

#include "fuzz/support/fuzz_pushbuf.h"
#include "runtime/gpu/pushbuf_walk.h"

enum : uint32_t {
    FUZZ_PB_TAIL_BYTES = 0x80000
}; // the thread's tail length

static guest_addr fuzz_put_address(uint32_t put) { return (put & 0x0FFFFFFF) | PB_CONTIG_BASE; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint32_t> puts;
    if (!fuzz_pushbuf_setup(data, size, &puts))
        return 0;
    uint32_t last = 0, lowest = 0, highest = 0;
    for (uint32_t word : puts) {
        const uint32_t put = fuzz_pushbuf_put(word);
        if (lowest == 0 || put < lowest)
            lowest = put;
        if (put > highest)
            highest = put;
        if (last != 0 && put > last) {
            nv2a_pb_walk_range(fuzz_put_address(last), fuzz_put_address(put));
        } else if (last != 0 && put < last) {
            const uint32_t tail_end = lowest + FUZZ_PB_TAIL_BYTES > highest ? lowest + FUZZ_PB_TAIL_BYTES : highest;
            nv2a_pb_walk_range(fuzz_put_address(last), fuzz_put_address(tail_end));
            const guest_addr jt = nv2a_pb_last_jump_target();
            const uint32_t s = (jt != 0 && (jt & 0x0FFFFFFF) < put) ? (jt & 0x0FFFFFFF) : lowest;
            if (put > s)
                nv2a_pb_walk_range(fuzz_put_address(s), fuzz_put_address(put));
        }
        last = put;
    }
    return 0;
}
