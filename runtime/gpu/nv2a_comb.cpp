// Register combiners on the CPU. Inputs are read through one mapping routine;
// constant colours go through a per-thread cache so a stage's constants are
// not converted per pixel.
#include "runtime/gpu/nv2a_comb.h"

enum : uint32_t {
    COMB_REG_ZERO = 0,
    COMB_REG_C0 = 1,
    COMB_REG_C1 = 2,
    COMB_REG_FOG = 3,
    COMB_REG_DIFFUSE = 4,
    COMB_REG_SPECULAR = 5,
    COMB_REG_TEX0 = 8,
    COMB_REG_SPARE0 = 12,
    COMB_REG_SUM = 14,
    COMB_REG_EF = 15,
    COMB_MAX_STAGES = 8,
};

struct CombConstCache {
    uint32_t key[16];
    float value[16][4];
    bool filled[16];
};
static thread_local CombConstCache comb_cache;

const float* nv2a_constant_colour_cached(uint32_t colour)
{
    const uint32_t slot = ((colour ^ (colour >> 8) ^ (colour >> 16) ^ (colour >> 24)) & 0xFF) % 16;
    CombConstCache& c = comb_cache;
    if (!c.filled[slot] || c.key[slot] != colour) {
        c.key[slot] = colour;
        c.filled[slot] = true;
        c.value[slot][0] = (float)((colour >> 16) & 0xFF) / 255.0f;
        c.value[slot][1] = (float)((colour >> 8) & 0xFF) / 255.0f;
        c.value[slot][2] = (float)(colour & 0xFF) / 255.0f;
        c.value[slot][3] = (float)(colour >> 24) / 255.0f;
    }
    return c.value[slot];
}

static inline float comb_max0(float x) { return x > 0.0f ? x : 0.0f; }

static inline float comb_map(float x, uint32_t mapping)
{
    switch (mapping) {
    case 0:
        return comb_max0(x);
    case 1: {
        const float c = x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f;
        return 1.0f - c;
    }
    case 2:
        return 2.0f * comb_max0(x) - 1.0f;
    case 3:
        return 1.0f - 2.0f * comb_max0(x);
    case 4:
        return comb_max0(x) - 0.5f;
    case 5:
        return 0.5f - comb_max0(x);
    case 6:
        return x;
    default:
        return -x;
    }
}

void nv2a_combiner_input_rgb(const float registers[16][4], uint32_t input, float out[3])
{
    const float* r = registers[input & 0xF];
    const uint32_t mapping = (input >> 5) & 7;
    if (input & 0x10) {
        const float a = comb_map(r[3], mapping);
        out[0] = out[1] = out[2] = a;
        return;
    }
    for (int i = 0; i < 3; ++i)
        out[i] = comb_map(r[i], mapping);
}

float nv2a_combiner_input_alpha(const float registers[16][4], uint32_t input)
{
    const float* r = registers[input & 0xF];
    return comb_map((input & 0x10) ? r[3] : r[2], (input >> 5) & 7);
}

static inline float comb_output(float x, uint32_t operation)
{
    switch (operation) {
    case 1:
        x -= 0.5f;
        break;
    case 2:
        x *= 2.0f;
        break;
    case 3:
        x = 2.0f * (x - 0.5f);
        break;
    case 4:
        x *= 4.0f;
        break;
    case 6:
        x *= 0.5f;
        break;
    default:
        break;
    }
    return x < -1.0f ? -1.0f : (x > 1.0f ? 1.0f : x);
}

static inline void comb_load4(float dst[4], const float* src)
{
    for (int i = 0; i < 4; ++i)
        dst[i] = src[i];
}

static inline void comb_set_rgb(float dst[4], const float v[3])
{
    dst[0] = v[0];
    dst[1] = v[1];
    dst[2] = v[2];
}

// The multiplexer's test reads spare 0's alpha as the hardware's 8-bit value;
// the register is clamped to [-1, 1] so the conversion is bounded (NaN: 0).
static inline bool comb_mux_bit(float alpha, bool threshold)
{
    if (threshold)
        return alpha >= 0.5f;
    const float v = alpha * 255.0f;
    const int byte = v > 0.0f ? (v < 255.0f ? (int)v : 255) : 0;
    return (byte & 1) != 0;
}

static void comb_stage(const CombinerState* s, uint32_t i, float reg[16][4])
{
    const uint32_t ctl = s->control;
    comb_load4(reg[COMB_REG_C0], nv2a_constant_colour_cached(s->const0[(ctl & 0x1000) ? i : 0]));
    comb_load4(reg[COMB_REG_C1], nv2a_constant_colour_cached(s->const1[(ctl & 0x10000) ? i : 0]));
    const bool m = comb_mux_bit(reg[COMB_REG_SPARE0][3], (ctl & 0x100) != 0);
    const uint32_t ci = s->colour_in[i], ai = s->alpha_in[i], co = s->colour_out[i], ao = s->alpha_out[i];

    float a[3], b[3], c[3], d[3];
    nv2a_combiner_input_rgb(reg, ci >> 24, a);
    nv2a_combiner_input_rgb(reg, (ci >> 16) & 0xFF, b);
    nv2a_combiner_input_rgb(reg, (ci >> 8) & 0xFF, c);
    nv2a_combiner_input_rgb(reg, ci & 0xFF, d);
    const float aa = nv2a_combiner_input_alpha(reg, ai >> 24),
                ab_in = nv2a_combiner_input_alpha(reg, (ai >> 16) & 0xFF);
    const float ac = nv2a_combiner_input_alpha(reg, (ai >> 8) & 0xFF), ad = nv2a_combiner_input_alpha(reg, ai & 0xFF);

    float ab[3], cd[3], sum[3];
    const float dot_ab = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    const float dot_cd = c[0] * d[0] + c[1] * d[1] + c[2] * d[2];
    const uint32_t cop = (co >> 15) & 7;
    for (int k = 0; k < 3; ++k) {
        const float pab = (co & 0x2000) ? dot_ab : a[k] * b[k];
        const float pcd = (co & 0x1000) ? dot_cd : c[k] * d[k];
        const float ps = (co & 0x4000) ? (m ? pcd : pab) : pab + pcd;
        ab[k] = comb_output(pab, cop);
        cd[k] = comb_output(pcd, cop);
        sum[k] = comb_output(ps, cop);
    }
    const uint32_t aop = (ao >> 15) & 7;
    const float pab = aa * ab_in, pcd = ac * ad;
    const float alpha_ab = comb_output(pab, aop), alpha_cd = comb_output(pcd, aop);
    const float alpha_sum = comb_output((ao & 0x4000) ? (m ? pcd : pab) : pab + pcd, aop);

    // Every input was read above; now the writes, in the hardware's order.
    if (uint32_t r = (co >> 4) & 0xF) {
        comb_set_rgb(reg[r], ab);
        if (co & 0x80000)
            reg[r][3] = ab[2];
    }
    if (uint32_t r = co & 0xF) {
        comb_set_rgb(reg[r], cd);
        if (co & 0x40000)
            reg[r][3] = cd[2];
    }
    if (uint32_t r = (co >> 8) & 0xF)
        comb_set_rgb(reg[r], sum);
    if (uint32_t r = (ao >> 4) & 0xF)
        reg[r][3] = alpha_ab;
    if (uint32_t r = ao & 0xF)
        reg[r][3] = alpha_cd;
    if (uint32_t r = (ao >> 8) & 0xF)
        reg[r][3] = alpha_sum;
    for (float& v : reg[COMB_REG_ZERO])
        v = 0.0f;
}

static void comb_final(const CombinerState* s, float reg[16][4], float out[4])
{
    const uint32_t w0 = s->final0, w1 = s->final1;
    comb_load4(reg[COMB_REG_C0], nv2a_constant_colour_cached(s->final_const0));
    comb_load4(reg[COMB_REG_C1], nv2a_constant_colour_cached(s->final_const1));
    for (int k = 0; k < 3; ++k) {
        const float sp = (w1 & 0x20) ? 1.0f - reg[COMB_REG_SPARE0][k] : reg[COMB_REG_SPARE0][k];
        const float spec = (w1 & 0x40) ? 1.0f - reg[COMB_REG_SPECULAR][k] : reg[COMB_REG_SPECULAR][k];
        float v = sp + spec;
        if (w1 & 0x80)
            v = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
        reg[COMB_REG_SUM][k] = v;
    }
    reg[COMB_REG_SUM][3] = 0.0f;
    float e[3], f[3];
    nv2a_combiner_input_rgb(reg, w1 >> 24, e);
    nv2a_combiner_input_rgb(reg, (w1 >> 16) & 0xFF, f);
    for (int k = 0; k < 3; ++k)
        reg[COMB_REG_EF][k] = e[k] * f[k];
    reg[COMB_REG_EF][3] = 0.0f;
    float a[3], b[3], c[3], d[3];
    nv2a_combiner_input_rgb(reg, w0 >> 24, a);
    nv2a_combiner_input_rgb(reg, (w0 >> 16) & 0xFF, b);
    nv2a_combiner_input_rgb(reg, (w0 >> 8) & 0xFF, c);
    nv2a_combiner_input_rgb(reg, w0 & 0xFF, d);
    for (int k = 0; k < 3; ++k)
        out[k] = a[k] * b[k] + (1.0f - a[k]) * c[k] + d[k];
    out[3] = nv2a_combiner_input_alpha(reg, (w1 >> 8) & 0xFF);
}

void nv2a_combiners_evaluate(const CombinerState* s, const float diffuse[4], const float specular[4],
                             const float fog[4], const float textures[4][4], float out[4])
{
    float reg[16][4] = {};
    comb_load4(reg[COMB_REG_FOG], fog);
    comb_load4(reg[COMB_REG_DIFFUSE], diffuse);
    comb_load4(reg[COMB_REG_SPECULAR], specular);
    for (int t = 0; t < 4; ++t)
        comb_load4(reg[COMB_REG_TEX0 + t], textures[t]);
    reg[COMB_REG_SPARE0][3] = (s->shader_program & 0x1F) ? textures[0][3] : 1.0f;

    uint32_t n = s->control & 0xFF;
    if (n > COMB_MAX_STAGES)
        n = COMB_MAX_STAGES;
    for (uint32_t i = 0; i < n; ++i)
        comb_stage(s, i, reg);
    if (s->final0 || s->final1)
        comb_final(s, reg, out);
    else
        comb_load4(out, reg[COMB_REG_SPARE0]);
    for (int k = 0; k < 4; ++k)
        out[k] = out[k] > 0.0f ? (out[k] < 1.0f ? out[k] : 1.0f) : 0.0f;
}
