// Vertex-program memory: 136 instruction slots and 192 constants filled by
// push-buffer methods, the choice of interpreter and the dumps.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/core/mlog.h"
#include "runtime/core/switches.h"
#include "runtime/gpu/nv2a_vp_internal.h"

MLOG_MODULE("  [VSH] ");

struct VshState {
    VshMemory memory;
    int dump = -1;
    int nodecode = -1;
    int verify = -1;
    uint32_t constant_lines;
    uint32_t dropped_lines;
    unsigned long long verify_vertices;
    unsigned long long verify_mismatches;
};
static VshState s_vsh;

VshMemory* nv2a_vsh_memory(void) { return &s_vsh.memory; }

static int vsh_switch(int* cache, SwitchFlag id)
{
    if (*cache < 0)
        *cache = switch_flag(id) ? 1 : 0;
    return *cache;
}

int nv2a_vsh_dump_on(void) { return vsh_switch(&s_vsh.dump, SW_VSH_DUMP); }

void nv2a_vsh_program_word(uint32_t word)
{
    if (s_vsh.memory.load_slot < NV2A_VSH_SLOTS)
        s_vsh.memory.program[s_vsh.memory.load_slot][s_vsh.memory.word_index] = word;
    ++s_vsh.memory.words_written;
    if (++s_vsh.memory.word_index == 4) {
        s_vsh.memory.word_index = 0;
        ++s_vsh.memory.load_slot;
    }
}

static void vsh_store(uint32_t index, uint32_t component, uint32_t word)
{
    std::memcpy(&s_vsh.memory.constants[index][component], &word, 4);
}

void nv2a_vsh_constant_word(uint32_t word)
{
    if (s_vsh.memory.load_constant < NV2A_VSH_CONSTANTS) {
        vsh_store(s_vsh.memory.load_constant, s_vsh.memory.component, word);
        if (s_vsh.memory.component == 3 && s_vsh.memory.load_constant > 63 && nv2a_vsh_dump_on() &&
            s_vsh.constant_lines < 96) {
            ++s_vsh.constant_lines;
            const float* c = s_vsh.memory.constants[s_vsh.memory.load_constant];
            LOG_INFO("c[%u] = %.6g %.6g %.6g %.6g", s_vsh.memory.load_constant, c[0], c[1], c[2], c[3]);
        }
    } else if (nv2a_vsh_dump_on() && s_vsh.dropped_lines < 8) {
        ++s_vsh.dropped_lines;
        LOG_INFO("constant write DROPPED (c[%u] >= %u)", s_vsh.memory.load_constant, (unsigned)NV2A_VSH_CONSTANTS);
    }
    if (++s_vsh.memory.component == 4) {
        s_vsh.memory.component = 0;
        ++s_vsh.memory.load_constant;
    }
}

void nv2a_vsh_program_position(uint32_t method, uint32_t p)
{
    switch (method) {
    case 0x1E98:
        nv2a_vsh_set_constant_write(p);
        break;
    case 0x1E9C:
        nv2a_vsh_program_load(p);
        break;
    case 0x1EA0:
        nv2a_vsh_program_start(p);
        break;
    case 0x1EA4:
        nv2a_vsh_constant_load(p);
        break;
    default:
        break;
    }
}

void nv2a_vsh_program_load(uint32_t slot)
{
    s_vsh.memory.load_slot = slot;
    s_vsh.memory.word_index = 0;
}

void nv2a_vsh_program_start(uint32_t slot) { s_vsh.memory.start = slot; }
void nv2a_vsh_set_constant_write(uint32_t word) { s_vsh.memory.constant_write = word; }

void nv2a_vsh_constant_load(uint32_t index)
{
    s_vsh.memory.load_constant = index;
    s_vsh.memory.component = 0;
    if (nv2a_vsh_dump_on())
        LOG_DEBUG("constant load -> c[%u]", index);
}

void nv2a_vsh_set_constant(uint32_t index, uint32_t component, uint32_t word)
{
    if (index < NV2A_VSH_CONSTANTS && component < 4)
        vsh_store(index, component, word);
}

const float* nv2a_vsh_constant(uint32_t index)
{
    return s_vsh.memory.constants[index < NV2A_VSH_CONSTANTS ? index : 0];
}

static void vsh_verify_run(const float inputs[16][4], TransformedVertex* out, int* ret)
{
    TransformedVertex dec;
    const int rd = nv2a_vsh_run_decoded(inputs, &dec);
    *ret = nv2a_vsh_run_reference(inputs, out);
    ++s_vsh.verify_vertices;
    if (rd != *ret || (*ret == 1 && std::memcmp(&dec, out, sizeof dec) != 0)) {
        if (++s_vsh.verify_mismatches <= 8)
            LOG_INFO("verify MISMATCH #%llu: dec ret %d pos %g %g %g %g | ref ret %d pos %g %g %g %g",
                     s_vsh.verify_mismatches, rd, dec.pos[0], dec.pos[1], dec.pos[2], dec.pos[3], *ret, out->pos[0],
                     out->pos[1], out->pos[2], out->pos[3]);
    }
    if (s_vsh.verify_vertices % 1048576 == 0)
        LOG_INFO("verify: %llu vertices, %llu mismatches", s_vsh.verify_vertices, s_vsh.verify_mismatches);
}

int nv2a_vsh_run(const float inputs[16][4], TransformedVertex* out)
{
    if (vsh_switch(&s_vsh.nodecode, SW_VSH_NODECODE))
        return nv2a_vsh_run_reference(inputs, out);
    if (vsh_switch(&s_vsh.verify, SW_VSH_VERIFY)) {
        if (s_vsh.memory.constant_write)
            return nv2a_vsh_run_reference(inputs, out);
        int ret;
        vsh_verify_run(inputs, out, &ret);
        return ret;
    }
    if (s_vsh.memory.constant_write || nv2a_vsh_dump_on())
        return nv2a_vsh_run_reference(inputs, out);
    return nv2a_vsh_run_decoded(inputs, out);
}

void nv2a_vsh_print_program(void)
{
    static const char* const mac_names[16] = {"nop", "mov", "mul", "add", "mad", "dp3", "dph", "dp4",
                                              "dst", "min", "max", "slt", "sge", "arl", "mov", "mov"};
    static const char* const ilu_names[8] = {"nop", "mov", "rcp", "rcc", "rsq", "exp", "log", "lit"};
    LOG_INFO("program at slot %u:", s_vsh.memory.start);
    for (uint32_t s = s_vsh.memory.start; s < NV2A_VSH_SLOTS; ++s) {
        VshInstruction in;
        nv2a_vsh_decode_one(s_vsh.memory.program[s], &in);
        char ops[3][32];
        for (int k = 0; k < 3; ++k) {
            const VshInstruction::Operand& o = in.op[k];
            char base[20];
            if (o.source == 1)
                std::snprintf(base, sizeof base, "%sR%u", o.negate ? "-" : "", o.temp);
            else if (o.source == 2)
                std::snprintf(base, sizeof base, "%sv%u", o.negate ? "-" : "", in.input);
            else
                std::snprintf(base, sizeof base, "%sc[%s%u]", o.negate ? "-" : "", in.relative ? "a0.x+" : "",
                              in.constant);
            std::snprintf(ops[k], sizeof ops[k], "%s.%c%c%c%c", base, "xyzw"[o.swizzle[0]], "xyzw"[o.swizzle[1]],
                          "xyzw"[o.swizzle[2]], "xyzw"[o.swizzle[3]]);
        }
        LOG_INFO("%3u %-4s %-4s A=%s B=%s C=%s  R%u mac%X ilu%X out%s%u m%X%s%s", s, mac_names[in.mac],
                 ilu_names[in.ilu], ops[0], ops[1], ops[2], in.temp, in.mac_mask, in.ilu_mask, in.out_reg ? "o" : "c",
                 in.out_address, in.out_mask, in.out_ilu ? " ilu" : " mac", in.final ? " FINAL" : "");
        if (in.final)
            break;
    }
}

void nv2a_vsh_reset_runs_for_test(void);

void nv2a_vsh_reset_for_test(void)
{
    s_vsh = VshState{};
    nv2a_vsh_reset_runs_for_test();
}
