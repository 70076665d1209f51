#include "title/core/lz.h"

#include <cstdio>

uint32_t lz16_unpack(guest_addr source, guest_addr destination, uint32_t limit)
{
    guest_addr in = source;
    guest_addr out = destination;
    uint32_t written = 0;
    uint32_t flags = 0;
    uint32_t mask = 0;
    auto next = [&in] {
        const uint16_t w = guest_ld16(in);
        in += 2;
        return w;
    };
    for (;;) {
        if (mask == 0) {
            flags = next();
            mask = 0x8000;
        }
        if (written >= limit) {
            std::fprintf(stderr, "[TITLE] packed data at 0x%08X: no end after %u words of output; unpacking stopped\n",
                         source, written);
            return written;
        }
        if ((flags & mask) == 0) {
            guest_st16(out, next());
            out += 2;
            written++;
        } else {
            const uint32_t r = next();
            const uint32_t d = r & LZ16_DISTANCE_MASK;
            uint32_t n = r >> LZ16_COUNT_SHIFT;
            if (n == 0) {
                n = next();
                // The title's copy loop counts down before it tests, so an
                // extended count of 0 with a distance would copy 2^32 words.
                // No packed data holds one; it copies nothing here.
                if (n == 0 && d != 0)
                    std::fprintf(stderr, "[TITLE] packed data at 0x%08X: reference with count 0 at 0x%08X skipped\n",
                                 source, in - 4);
            }
            if (d == 0 && n == 0)
                return written;
            if (n > limit - written)
                n = limit - written;
            for (uint32_t i = 0; i < n; i++, out += 2)
                guest_st16(out, d != 0 ? guest_ld16(out - 2 * d) : 0);
            written += n;
        }
        mask >>= 1;
    }
}

GUEST_FUNCTION(lz16_decompress)
{
    const guest_addr source = guest_arg32(0);
    const guest_addr destination = guest_arg32(1);
    lz16_unpack(source, destination);
    guest_cpu()->eax = 0;
}

GUEST_MODULE_LIST(title_core_lz_functions, "title/core/lz", TITLE_LZ_FUNCTIONS);
