// Decoding of the 128-bit NV2A vertex-program instructions and the two
// interpreters: one over the decoded, cached records and the reference that
// reads the raw words as it goes.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "runtime/gpu/nv2a_vp_internal.h"

enum : uint32_t {
    VSH_USE_A = 1,
    VSH_USE_B = 2,
    VSH_USE_C = 4,
    VSH_MAC_ARL = 13,
    VSH_DUMPED_MAX = 16
};

static VshInstruction vsh_decoded[NV2A_VSH_SLOTS];
struct VshRunState {
    uint32_t decoded_count;
    uint32_t decoded_start = ~0u;
    uint32_t decoded_words = ~0u;
    uint32_t dumped_count;
};
static VshRunState s_vrun;
static uint32_t vsh_dumped[VSH_DUMPED_MAX];

// Per run: temporaries, outputs, the address register and a sink for writes
// that go nowhere (temporaries 13-15).
struct VshRun {
    float R[NV2A_VSH_TEMPS][4];
    float O[NV2A_VSH_OUTPUTS][4];
    float sink[4];
    int a0;
};

static uint8_t vsh_uses(uint32_t mac, uint32_t ilu)
{
    uint8_t u;
    switch (mac) {
    case 1:
    case VSH_MAC_ARL:
        u = VSH_USE_A;
        break;
    case 3:
        u = VSH_USE_A | VSH_USE_C;
        break;
    case 4:
        u = VSH_USE_A | VSH_USE_B | VSH_USE_C;
        break;
    default:
        u = VSH_USE_A | VSH_USE_B;
        break;
    }
    return ilu ? (uint8_t)(u | VSH_USE_C) : u;
}

void nv2a_vsh_decode_one(const uint32_t w[4], VshInstruction* o)
{
    o->ilu = (w[1] >> 25) & 7;
    o->mac = (w[1] >> 21) & 0xF;
    o->constant = (w[1] >> 13) & 0xFF;
    o->input = (w[1] >> 9) & 0xF;
    o->op[0] = {
        (uint8_t)((w[1] >> 8) & 1),
        (uint8_t)((w[2] >> 26) & 3),
        (uint8_t)((w[2] >> 28) & 0xF),
        {(uint8_t)((w[1] >> 6) & 3), (uint8_t)((w[1] >> 4) & 3), (uint8_t)((w[1] >> 2) & 3), (uint8_t)(w[1] & 3)}};
    o->op[1] = {(uint8_t)((w[2] >> 25) & 1),
                (uint8_t)((w[2] >> 11) & 3),
                (uint8_t)((w[2] >> 13) & 0xF),
                {(uint8_t)((w[2] >> 23) & 3), (uint8_t)((w[2] >> 21) & 3), (uint8_t)((w[2] >> 19) & 3),
                 (uint8_t)((w[2] >> 17) & 3)}};
    o->op[2] = {(uint8_t)((w[2] >> 10) & 1),
                (uint8_t)((w[3] >> 28) & 3),
                (uint8_t)(((w[2] & 3) << 2) | ((w[3] >> 30) & 3)),
                {(uint8_t)((w[2] >> 8) & 3), (uint8_t)((w[2] >> 6) & 3), (uint8_t)((w[2] >> 4) & 3),
                 (uint8_t)((w[2] >> 2) & 3)}};
    o->mac_mask = (w[3] >> 24) & 0xF;
    o->temp = (w[3] >> 20) & 0xF;
    o->ilu_mask = (w[3] >> 16) & 0xF;
    o->out_mask = (w[3] >> 12) & 0xF;
    o->out_reg = (w[3] >> 11) & 1;
    o->out_address = (w[3] >> 3) & 0xFF;
    o->out_ilu = (w[3] >> 2) & 1;
    o->relative = (w[3] >> 1) & 1;
    o->final = w[3] & 1;
    o->uses = vsh_uses(o->mac, o->ilu);
}

uint32_t nv2a_vsh_decode(VshInstruction* out)
{
    const VshMemory* m = nv2a_vsh_memory();
    uint32_t n = 0;
    for (uint32_t s = m->start; s < NV2A_VSH_SLOTS; ++s) {
        nv2a_vsh_decode_one(m->program[s], &out[n]);
        if (out[n++].final)
            break;
    }
    return n;
}

// a0.x from arl: floor(x + 0.001); NaN and huge values never reach the
// conversion (any value past the constant range reads c[0] anyway).
static int vsh_arl(float x)
{
    const float f = std::floor(x + 0.001f);
    if (!(f > -1024.0f))
        return -1024;
    if (f > 1024.0f)
        return 1024;
    return (int)f;
}

static void vsh_mac(uint32_t op, const float* A, const float* B, const float* C, float* r, int* a0)
{
    switch (op) {
    case 2:
        for (int i = 0; i < 4; ++i)
            r[i] = A[i] * B[i];
        break;
    case 3:
        for (int i = 0; i < 4; ++i)
            r[i] = A[i] + C[i];
        break;
    case 4:
        for (int i = 0; i < 4; ++i)
            r[i] = A[i] * B[i] + C[i];
        break;
    case 5:
    case 6:
    case 7: {
        float d = A[0] * B[0] + A[1] * B[1] + A[2] * B[2];
        if (op == 6)
            d += B[3];
        else if (op == 7)
            d += A[3] * B[3];
        r[0] = r[1] = r[2] = r[3] = d;
        break;
    }
    case 8:
        r[0] = 1.0f;
        r[1] = A[1] * B[1];
        r[2] = A[2];
        r[3] = B[3];
        break;
    case 9:
        for (int i = 0; i < 4; ++i)
            r[i] = A[i] < B[i] ? A[i] : B[i];
        break;
    case 10:
        for (int i = 0; i < 4; ++i)
            r[i] = A[i] > B[i] ? A[i] : B[i];
        break;
    case 11:
        for (int i = 0; i < 4; ++i)
            r[i] = A[i] < B[i] ? 1.0f : 0.0f;
        break;
    case 12:
        for (int i = 0; i < 4; ++i)
            r[i] = A[i] >= B[i] ? 1.0f : 0.0f;
        break;
    case VSH_MAC_ARL:
        *a0 = vsh_arl(A[0]);
        break;
    default:
        for (int i = 0; i < 4; ++i)
            r[i] = A[i];
        break; // mov, 14, 15
    }
}

static void vsh_ilu(uint32_t op, const float* C, float* r)
{
    const float x = C[0];
    switch (op) {
    case 1:
        std::memcpy(r, C, 16);
        return;
    case 2:
        r[0] = x == 0.0f ? INFINITY : 1.0f / x;
        break;
    case 3: {
        float v = 1.0f / x, m = std::fabs(v);
        if (m < 5.42101e-20f)
            m = 5.42101e-20f;
        if (m > 1.884467e19f)
            m = 1.884467e19f;
        r[0] = std::signbit(v) ? -m : m;
        if (std::isnan(v))
            r[0] = v;
        break;
    }
    case 4:
        r[0] = 1.0f / std::sqrt(std::fabs(x));
        break;
    case 5: {
        const float f = std::floor(x);
        r[0] = std::exp2(f);
        r[1] = x - f;
        r[2] = std::exp2(x);
        r[3] = 1.0f;
        return;
    }
    case 6: {
        const float a = std::fabs(x);
        if (a == 0.0f) {
            r[0] = r[2] = -INFINITY;
            r[1] = r[3] = 1.0f;
            return;
        }
        const float e = std::log2(a), f = std::floor(e);
        r[0] = f;
        r[1] = a / std::exp2(f);
        r[2] = e;
        r[3] = 1.0f;
        return;
    }
    case 7: {
        float p = C[3];
        p = p < -127.9961f ? -127.9961f : p > 127.9961f ? 127.9961f : p;
        r[0] = 1.0f;
        r[1] = x > 0.0f ? x : 0.0f;
        r[2] = x > 0.0f ? std::pow(C[1] > 0.0f ? C[1] : 0.0f, p) : 0.0f;
        r[3] = 1.0f;
        return;
    }
    default:
        return;
    }
    r[1] = r[2] = r[3] = r[0];
}

static void vsh_masked(float* dst, const float* src, uint32_t mask)
{
    for (int i = 0; i < 4; ++i)
        if (mask & (8u >> i))
            dst[i] = src[i];
}

static float* vsh_temp_write(VshRun& r, uint32_t t) { return t < NV2A_VSH_TEMPS ? r.R[t] : t == 12 ? r.O[0] : r.sink; }

static const float* vsh_temp_read(const VshRun& r, uint32_t t)
{
    return t < NV2A_VSH_TEMPS ? r.R[t] : t == 12 ? r.O[0] : r.R[0];
}

static const float* vsh_constant_read(const VshMemory* m, const VshRun& r, uint32_t index, bool relative)
{
    const int64_t i = (int64_t)index + (relative ? r.a0 : 0);
    return m->constants[i >= 0 && i < NV2A_VSH_CONSTANTS ? i : 0];
}

static void vsh_operand(const float* src, const VshInstruction::Operand& o, float out[4])
{
    for (int i = 0; i < 4; ++i)
        out[i] = o.negate ? -src[o.swizzle[i]] : src[o.swizzle[i]];
}

// Steps b-e of one instruction on fetched operands.
static void vsh_execute(const VshInstruction& in, const float* A, const float* B, const float* C, VshRun& r,
                        VshMemory* m)
{
    float mac[4] = {}, ilu[4] = {};
    if (in.mac)
        vsh_mac(in.mac, A, B, C, mac, &r.a0);
    if (in.ilu)
        vsh_ilu(in.ilu, C, ilu);
    if (in.mac && in.mac != VSH_MAC_ARL && in.mac_mask)
        vsh_masked(vsh_temp_write(r, in.temp), mac, in.mac_mask);
    if (in.ilu && in.ilu_mask)
        vsh_masked(in.mac ? r.R[1] : vsh_temp_write(r, in.temp), ilu, in.ilu_mask);
    if (in.out_mask) {
        const float* res = in.out_ilu ? ilu : mac;
        if (in.out_reg) {
            if (in.out_address < NV2A_VSH_OUTPUTS)
                vsh_masked(r.O[in.out_address], res, in.out_mask);
        } else if (m->constant_write && in.out_address < NV2A_VSH_CONSTANTS) {
            vsh_masked(m->constants[in.out_address], res, in.out_mask);
        }
    }
}

static void vsh_begin(VshRun& r)
{
    std::memset(&r, 0, sizeof r);
    static const int ones[6] = {3, 4, 9, 10, 11, 12};
    for (int o : ones)
        r.O[o][3] = 1.0f;
}

static float vsh_clamp01(float v) { return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v; }

static void vsh_finish(const VshRun& r, TransformedVertex* out)
{
    std::memcpy(out->pos, r.O[0], 16);
    for (int i = 0; i < 4; ++i) {
        out->diffuse[i] = vsh_clamp01(r.O[3][i]);
        out->specular[i] = vsh_clamp01(r.O[4][i]);
    }
    std::memcpy(out->fog, r.O[5], 16);
    for (int t = 0; t < 4; ++t)
        std::memcpy(out->tex[t], r.O[9 + t], 16);
}

static const float* vsh_source(const VshMemory* m, const VshRun& r, const VshInstruction& in,
                               const VshInstruction::Operand& o, const float inputs[16][4])
{
    if (o.source == 1)
        return vsh_temp_read(r, o.temp);
    if (o.source == 2)
        return inputs[in.input];
    return vsh_constant_read(m, r, in.constant, in.relative != 0);
}

int nv2a_vsh_run_decoded(const float inputs[16][4], TransformedVertex* out)
{
    VshMemory* m = nv2a_vsh_memory();
    if (m->start >= NV2A_VSH_SLOTS)
        return 0;
    if (m->words_written != s_vrun.decoded_words || m->start != s_vrun.decoded_start) {
        s_vrun.decoded_count = nv2a_vsh_decode(vsh_decoded);
        s_vrun.decoded_words = m->words_written;
        s_vrun.decoded_start = m->start;
    }
    VshRun r;
    vsh_begin(r);
    static const float zero[4] = {};
    for (uint32_t k = 0; k < s_vrun.decoded_count; ++k) {
        const VshInstruction& in = vsh_decoded[k];
        float op[3][4];
        for (int i = 0; i < 3; ++i) {
            if (in.uses & (1u << i))
                vsh_operand(vsh_source(m, r, in, in.op[i], inputs), in.op[i], op[i]);
            else
                std::memcpy(op[i], zero, 16);
        }
        vsh_execute(in, op[0], op[1], op[2], r, m);
        if (in.final) {
            vsh_finish(r, out);
            return 1;
        }
    }
    return 0;
}

// The reference reads each field from the raw words through this table,
// independently of the decoder above.
struct VshField {
    uint8_t word, shift, bits;
};
static uint32_t vsh_field(const uint32_t* w, VshField f) { return (w[f.word] >> f.shift) & ((1u << f.bits) - 1); }

static uint32_t vsh_hash_program(const VshMemory* m)
{
    uint32_t h = 0x811C9DC5u;
    for (uint32_t s = m->start; s < NV2A_VSH_SLOTS; ++s) {
        for (int i = 0; i < 4; ++i)
            h = (h ^ m->program[s][i]) * 16777619u;
        if (m->program[s][3] & 1)
            break;
    }
    return h;
}

static void vsh_dump_program_once(const VshMemory* m)
{
    const uint32_t h = vsh_hash_program(m);
    for (uint32_t i = 0; i < s_vrun.dumped_count; ++i)
        if (vsh_dumped[i] == h)
            return;
    if (s_vrun.dumped_count >= VSH_DUMPED_MAX)
        return;
    vsh_dumped[s_vrun.dumped_count++] = h;
    nv2a_vsh_print_program();
}

int nv2a_vsh_run_reference(const float inputs[16][4], TransformedVertex* out)
{
    static const VshField swz[3][4] = {
        {{1, 6, 2}, {1, 4, 2}, {1, 2, 2}, {1, 0, 2}},
        {{2, 23, 2}, {2, 21, 2}, {2, 19, 2}, {2, 17, 2}},
        {{2, 8, 2}, {2, 6, 2}, {2, 4, 2}, {2, 2, 2}},
    };
    static const VshField neg[3] = {{1, 8, 1}, {2, 25, 1}, {2, 10, 1}};
    static const VshField src[3] = {{2, 26, 2}, {2, 11, 2}, {3, 28, 2}};
    VshMemory* m = nv2a_vsh_memory();
    if (m->start >= NV2A_VSH_SLOTS)
        return 0;
    if (nv2a_vsh_dump_on())
        vsh_dump_program_once(m);
    VshRun r;
    vsh_begin(r);
    for (uint32_t s = m->start; s < NV2A_VSH_SLOTS; ++s) {
        const uint32_t* w = m->program[s];
        VshInstruction in{};
        in.mac = (uint8_t)vsh_field(w, {1, 21, 4});
        in.ilu = (uint8_t)vsh_field(w, {1, 25, 3});
        in.input = (uint8_t)vsh_field(w, {1, 9, 4});
        in.constant = (uint16_t)vsh_field(w, {1, 13, 8});
        in.relative = (uint8_t)vsh_field(w, {3, 1, 1});
        const uint32_t temps[3] = {vsh_field(w, {2, 28, 4}), vsh_field(w, {2, 13, 4}),
                                   vsh_field(w, {2, 0, 2}) << 2 | vsh_field(w, {3, 30, 2})};
        float op[3][4];
        for (int i = 0; i < 3; ++i) {
            VshInstruction::Operand o{};
            o.negate = (uint8_t)vsh_field(w, neg[i]);
            o.source = (uint8_t)vsh_field(w, src[i]);
            o.temp = (uint8_t)temps[i];
            for (int c = 0; c < 4; ++c)
                o.swizzle[c] = (uint8_t)vsh_field(w, swz[i][c]);
            vsh_operand(vsh_source(m, r, in, o, inputs), o, op[i]);
        }
        in.mac_mask = (uint8_t)vsh_field(w, {3, 24, 4});
        in.temp = (uint8_t)vsh_field(w, {3, 20, 4});
        in.ilu_mask = (uint8_t)vsh_field(w, {3, 16, 4});
        in.out_mask = (uint8_t)vsh_field(w, {3, 12, 4});
        in.out_reg = (uint8_t)vsh_field(w, {3, 11, 1});
        in.out_address = (uint16_t)vsh_field(w, {3, 3, 8});
        in.out_ilu = (uint8_t)vsh_field(w, {3, 2, 1});
        vsh_execute(in, op[0], op[1], op[2], r, m);
        if (vsh_field(w, {3, 0, 1})) {
            vsh_finish(r, out);
            return 1;
        }
    }
    return 0;
}

void nv2a_vsh_reset_runs_for_test(void) { s_vrun = VshRunState{}; }
