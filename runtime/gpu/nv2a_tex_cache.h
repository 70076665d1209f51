// Per-thread scratch of the texture code: the DXT block cache and the column
// table of the whole-texture decoder. Allocated on a thread's first use; the
// hot path reads one thread_local pointer.
#pragma once

#include <cstdint>

enum : uint32_t {
    TEX_DXT_CACHE = 4096,
    TEX_COLUMNS = 4096
};

struct DxtBlockCacheEntry {
    uintptr_t block;
    uint32_t code;
    uint64_t lo, hi;
    uint32_t texels[16];
};

struct TexThreadScratch {
    DxtBlockCacheEntry dxt[TEX_DXT_CACHE];
    uint32_t columns[TEX_COLUMNS];
};

// This thread's scratch, or null when it cannot be allocated.
TexThreadScratch* nv2a_tex_scratch(void);
