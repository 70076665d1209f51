// Shared between the vertex-program memory and the two interpreters.
#pragma once

#include <cstdint>

#include "runtime/gpu/nv2a_vp.h"

struct VshInstruction {
    uint8_t mac, ilu, mac_mask, ilu_mask, temp, out_mask, out_ilu, out_reg, relative, input, final, uses;
    uint16_t out_address, constant;
    struct Operand {
        uint8_t negate, source, temp, swizzle[4];
    } op[3]; // A, B, C
};

struct VshMemory {
    uint32_t program[NV2A_VSH_SLOTS][4];
    float constants[NV2A_VSH_CONSTANTS][4];
    uint32_t load_slot, word_index, load_constant, component, start, constant_write;
    uint32_t words_written;
};

VshMemory* nv2a_vsh_memory(void);
// One instruction from its four raw words.
void nv2a_vsh_decode_one(const uint32_t w[4], VshInstruction* out);
// The whole program from the start slot into out (up to 136 records).
uint32_t nv2a_vsh_decode(VshInstruction* out);
// Prints the program from the start slot (the dump switch).
void nv2a_vsh_print_program(void);
int nv2a_vsh_dump_on(void);
