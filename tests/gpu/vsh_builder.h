// Builds NV2A vertex-program instructions field by field for the tests and
// the benchmark.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "runtime/gpu/nv2a_vp.h"

enum : uint32_t {
    VSRC_TEMP = 1,
    VSRC_INPUT = 2,
    VSRC_CONST = 3
};

struct VshOp {
    uint32_t source = VSRC_INPUT, temp = 0, negate = 0;
    uint32_t swizzle[4] = {0, 1, 2, 3};
};

struct VshIns {
    uint32_t mac = 0, ilu = 0, constant = 0, input = 0;
    VshOp a, b, c;
    uint32_t mac_mask = 0, temp = 0, ilu_mask = 0, out_mask = 0, out_reg = 1, out_address = 0, out_ilu = 0;
    uint32_t relative = 0, final = 0;

    void encode(uint32_t w[4]) const
    {
        w[0] = 0;
        w[1] = ilu << 25 | mac << 21 | constant << 13 | input << 9 | a.negate << 8 | a.swizzle[0] << 6 |
               a.swizzle[1] << 4 | a.swizzle[2] << 2 | a.swizzle[3];
        w[2] = a.temp << 28 | a.source << 26 | b.negate << 25 | b.swizzle[0] << 23 | b.swizzle[1] << 21 |
               b.swizzle[2] << 19 | b.swizzle[3] << 17 | b.temp << 13 | b.source << 11 | c.negate << 10 |
               c.swizzle[0] << 8 | c.swizzle[1] << 6 | c.swizzle[2] << 4 | c.swizzle[3] << 2 | (c.temp >> 2);
        w[3] = (c.temp & 3) << 30 | c.source << 28 | mac_mask << 24 | temp << 20 | ilu_mask << 16 | out_mask << 12 |
               out_reg << 11 | out_address << 3 | out_ilu << 2 | relative << 1 | final;
    }
};

// Loads a program at slot and makes it the start.
inline void vsh_load(const std::vector<VshIns>& prog, uint32_t slot = 0)
{
    nv2a_vsh_program_load(slot);
    for (const VshIns& in : prog) {
        uint32_t w[4];
        in.encode(w);
        for (uint32_t x : w)
            nv2a_vsh_program_word(x);
    }
    nv2a_vsh_program_start(slot);
}

inline void vsh_constant(uint32_t index, float x, float y, float z, float w)
{
    const float v[4] = {x, y, z, w};
    for (uint32_t c = 0; c < 4; ++c) {
        uint32_t bits;
        std::memcpy(&bits, &v[c], 4);
        nv2a_vsh_set_constant(index, c, bits);
    }
}

// mov R[t] = c[index]
inline VshIns vsh_mov_const_to_temp(uint32_t index, uint32_t t)
{
    VshIns i;
    i.mac = 1;
    i.constant = index;
    i.a.source = VSRC_CONST;
    i.mac_mask = 0xF;
    i.temp = t;
    return i;
}
