// NV2A register combiners as generated HLSL: a pixel-shader value and the
// combiner render states decode into a description, which is hashed, looked
// up in a 128-slot cache (least recently bound evicted) and compiled once.
#include <cstdio>
#include <cstring>

#include "runtime/d3d8/d3d8_shadergen_internal.h"

enum {
    COMB_CACHE = 128,
    COMB_TEXT = 16 * 1024,
    COMB_CB = 336,
    // Render-state numbers of the combiner words.
    RS_COMB_ALPHA_IN = 200,
    RS_COMB_FINAL0 = 208,
    RS_COMB_FINAL1 = 209,
    RS_COMB_RGB_IN = 210,
    RS_COMB_RGB_OUT = 218,
    RS_COMB_ALPHA_OUT = 226,
    RS_COMB_C0 = 235,
    RS_COMB_C1 = 243,
    RS_ALPHATESTENABLE = 15,
    RS_ALPHAREF = 24,
    RS_ALPHAFUNC = 25,
    RS_FOGENABLE = 28,
    RS_FOGCOLOR = 34,
};

#pragma pack(push, 4)
struct CombinerCB {
    float c0[8][4];
    float c1[8][4];
    float fc0[4], fc1[4], fog_color[4];
    float alpha_ref;
    uint32_t alpha_func, alpha_test_enable, fog_enable;
    uint32_t alpha_only[4];
};
#pragma pack(pop)
static_assert(sizeof(CombinerCB) == COMB_CB, "CombinerCB size");

struct CombSlot {
    bool used;
    uint32_t hash;
    D3D8CombinerDesc desc;
    ID3D11PixelShader* shader;
    uint32_t stamp;
};

static ID3D11Device* comb_device;
static ID3D11Buffer* comb_cb;
static CombSlot comb_cache[COMB_CACHE];
static D3D8CombinerDesc comb_desc;
static uint32_t comb_value;
static bool comb_dirty;
static uint32_t comb_uses;

// ---- Description ----

static D3D8CombinerInput comb_input(uint32_t byte)
{
    return D3D8CombinerInput{(uint8_t)(byte & 0xF), (uint8_t)((byte >> 4) & 1), (uint8_t)((byte >> 5) & 7)};
}

static D3D8CombinerOutput comb_output(uint32_t w)
{
    D3D8CombinerOutput o = {};
    o.ab = (uint8_t)(w & 0xF);
    o.cd = (uint8_t)((w >> 4) & 0xF);
    o.sum = (uint8_t)((w >> 8) & 0xF);
    o.cd_dot = (uint8_t)((w >> 12) & 1);
    o.ab_dot = (uint8_t)((w >> 13) & 1);
    o.mux = (uint8_t)((w >> 14) & 1);
    o.map = (uint8_t)((w >> 15) & 7);
    return o;
}

void d3d8_combiner_build_desc(D3D8CombinerDesc* d, uint32_t value, const uint32_t* rs)
{
    std::memset(d, 0, sizeof(*d));
    uint32_t count = value & 0xF;
    d->stages = count == 0 ? 1 : count > 8 ? 8 : count;
    for (int i = 0; i < 4; ++i)
        d->tex_mode[i] = (uint8_t)((value >> (8 + 4 * i)) & 0xF);
    d->top_byte = (uint8_t)(value >> 24);
    for (int s = 0; s < 8; ++s) {
        for (int k = 0; k < 4; ++k) {
            d->rgb_in[s][k] = comb_input((rs[RS_COMB_RGB_IN + s] >> (8 * k)) & 0xFF);
            d->alpha_in[s][k] = comb_input((rs[RS_COMB_ALPHA_IN + s] >> (8 * k)) & 0xFF);
        }
        d->rgb_out[s] = comb_output(rs[RS_COMB_RGB_OUT + s]);
        d->alpha_out[s] = comb_output(rs[RS_COMB_ALPHA_OUT + s]);
        d->c0[s] = rs[RS_COMB_C0 + s];
        d->c1[s] = rs[RS_COMB_C1 + s];
    }
    for (int k = 0; k < 4; ++k)
        d->final_in[k] = comb_input((rs[RS_COMB_FINAL0] >> (8 * k)) & 0xFF);
    for (int k = 0; k < 3; ++k)
        d->final_in[4 + k] = comb_input((rs[RS_COMB_FINAL1] >> (8 * k)) & 0xFF);
    d->fc0 = d->c0[d->stages - 1];
    d->fc1 = d->c1[d->stages - 1];
}

// ---- Text ----

static const char* comb_register_name(uint32_t reg)
{
    static const char* const NAMES[16] = {"r_zero", "r_c0", "r_c1", "r_fog", "r_v0", "r_v1", "r_zero", "r_zero",
                                          "r_t0",   "r_t1", "r_t2", "r_t3",  "r_r0", "r_r1", "r_ef",   "r_v1r0sum"};
    return NAMES[reg & 0xF];
}

// An input's expression: register (constants of `stage`), channel, mapping.
static void comb_input_expr(char* out, size_t size, D3D8CombinerInput in, bool alpha_slot, uint32_t stage)
{
    char reg[64];
    if (in.reg == 1)
        std::snprintf(reg, sizeof(reg), "c0[%u]", stage);
    else if (in.reg == 2)
        std::snprintf(reg, sizeof(reg), "c1[%u]", stage);
    else
        std::snprintf(reg, sizeof(reg), "%s", comb_register_name(in.reg));
    const char* channel = in.alpha ? (alpha_slot ? ".a" : ".aaa") : (alpha_slot ? ".a" : ".rgb");
    char v[80];
    std::snprintf(v, sizeof(v), "%s%s", reg, channel);
    switch (in.map) {
    case 0:
        std::snprintf(out, size, "max(%s, 0.0)", v);
        break;
    case 1:
        std::snprintf(out, size, "max(1.0 - %s, 0.0)", v);
        break;
    case 2:
        std::snprintf(out, size, "(2.0 * max(%s, 0.0) - 1.0)", v);
        break;
    case 3:
        std::snprintf(out, size, "(1.0 - 2.0 * max(%s, 0.0))", v);
        break;
    case 4:
        std::snprintf(out, size, "(max(%s, 0.0) - 0.5)", v);
        break;
    case 5:
        std::snprintf(out, size, "(0.5 - max(%s, 0.0))", v);
        break;
    case 6:
        std::snprintf(out, size, "%s", v);
        break;
    default:
        std::snprintf(out, size, "(-%s)", v);
        break;
    }
}

static const char* comb_output_prefix(uint32_t map)
{
    static const char* const P[8] = {"", "(", "(", "((", "(", "(", "", ""};
    return P[map & 7];
}

static const char* comb_output_suffix(uint32_t map)
{
    static const char* const S[8] = {"", " - 0.5)", " * 2.0)", " - 0.5) * 2.0)", " * 4.0)", " * 0.5)", "", ""};
    return S[map & 7];
}

// A destination's name: constants are written to their locals.
static const char* comb_dest_name(uint32_t reg)
{
    return reg == 1 ? "r_c0" : reg == 2 ? "r_c1" : comb_register_name(reg);
}

static void comb_stage_block(D3D8Text* t, const D3D8CombinerInput* in, D3D8CombinerOutput out, bool alpha,
                             uint32_t stage)
{
    const char* sfx = alpha ? "_a" : "_rgb";
    const char* names[4] = {"a", "b", "c", "d"};
    char e[256];
    d3d8_text_append(t, "    {\n");
    for (int k = 0; k < 4; ++k) {
        comb_input_expr(e, sizeof(e), in[k], alpha, stage);
        if (alpha)
            d3d8_text_append(t, "        float %s_a = %s;\n", names[k], e);
        else
            d3d8_text_append(t, "        float3 %s_rgb = %s;\n", names[k], e);
        if (k == 1 || k == 3) {
            const char* p = names[k - 1];
            const char* q = names[k];
            const bool dot = !alpha && (k == 1 ? out.ab_dot : out.cd_dot);
            if (dot)
                d3d8_text_append(t,
                                 "        float3 %s%s_rgb = float3(dot(%s_rgb, %s_rgb), dot(%s_rgb, %s_rgb), "
                                 "dot(%s_rgb, %s_rgb));\n",
                                 p, q, p, q, p, q, p, q);
            else
                d3d8_text_append(t, "        %s %s%s%s = %s%s * %s%s;\n", alpha ? "float" : "float3", p, q, sfx, p, sfx,
                                 q, sfx);
        }
    }
    if (out.mux)
        d3d8_text_append(t, "        %s sum%s = (r_r0.a >= 0.5) ? ab%s : cd%s;\n", alpha ? "float" : "float3", sfx, sfx,
                         sfx);
    else
        d3d8_text_append(t, "        %s sum%s = ab%s + cd%s;\n", alpha ? "float" : "float3", sfx, sfx, sfx);
    const char* ch = alpha ? "a" : "rgb";
    const uint8_t dests[3] = {out.ab, out.cd, out.sum};
    const char* vals[3] = {"ab", "cd", "sum"};
    for (int k = 0; k < 3; ++k)
        if (dests[k])
            d3d8_text_append(t, "        %s.%s = %s%s%s%s;\n", comb_dest_name(dests[k]), ch,
                             comb_output_prefix(out.map), vals[k], sfx, comb_output_suffix(out.map));
    d3d8_text_append(t, "    }\n");
}

int d3d8_combiner_hlsl(const D3D8CombinerDesc* d, char* buffer, size_t size)
{
    D3D8Text t;
    d3d8_text_init(&t, buffer, size);
    for (int j = 0; j < 4; ++j) {
        const uint32_t mode = d->tex_mode[j];
        if (mode == 3)
            continue;
        if (mode == 0)
            d3d8_text_append(&t, "Texture2D    tex%d : register(t%d);\n", j, j);
        else if (mode == 1)
            d3d8_text_append(&t, "Texture3D    tex%d : register(t%d);\n", j, j);
        else
            d3d8_text_append(&t, "TextureCube  tex%d : register(t%d);\n", j, j);
        d3d8_text_append(&t, "SamplerState samp%d : register(s%d);\n", j, j);
    }
    d3d8_text_append(&t, "\ncbuffer CombinerCB : register(b0) {\n"
                         "    float4 c0[8];\n"
                         "    float4 c1[8];\n"
                         "    float4 fc0;\n"
                         "    float4 fc1;\n"
                         "    float4 fog_color;\n"
                         "    float  alpha_ref;\n"
                         "    uint   alpha_func;\n"
                         "    uint   alpha_test_enable;\n"
                         "    uint   fog_enable;\n"
                         "    uint4  alpha_only;\n"
                         "};\n\n");
    d3d8_text_append(&t, "struct PS_IN {\n"
                         "    float4 pos     : SV_POSITION;\n"
                         "    float4 color0  : COLOR0;\n"
                         "    float4 color1  : COLOR1;\n");
    for (int j = 0; j < 4; ++j)
        d3d8_text_append(&t, "    float3 tc%d     : TEXCOORD%d;\n", j, j);
    d3d8_text_append(&t, "};\n\n");
    d3d8_text_append(&t, "float4 main(PS_IN input) : SV_TARGET {\n"
                         "    /* Register file initialization */\n"
                         "    float4 r_zero = float4(0, 0, 0, 0);\n"
                         "    float4 r_c0   = c0[0];\n"
                         "    float4 r_c1   = c1[0];\n"
                         "    float4 r_fog  = fog_color;\n"
                         "    float4 r_v0   = input.color0;\n"
                         "    float4 r_v1   = input.color1;\n");
    for (int j = 0; j < 4; ++j) {
        const uint32_t mode = d->tex_mode[j];
        if (mode == 3) {
            d3d8_text_append(&t, "    float4 r_t%d = float4(0, 0, 0, 0);\n", j);
            continue;
        }
        if (mode == 0)
            d3d8_text_append(&t, "    float4 r_t%d = tex%d.Sample(samp%d, input.tc%d.xy);\n", j, j, j, j);
        else
            d3d8_text_append(&t, "    float4 r_t%d = tex%d.Sample(samp%d, input.tc%d);\n", j, j, j, j);
        d3d8_text_append(&t, "    if (alpha_only[%d]) r_t%d.rgb = 1.0;\n", j, j);
    }
    d3d8_text_append(&t, "    float4 r_r0 = r_t0;\n    float4 r_r1 = float4(0, 0, 0, 0);\n\n");
    for (uint32_t s = 0; s < d->stages; ++s) {
        d3d8_text_append(&t, "    /* ---- Stage %u ---- */\n    r_c0 = c0[%u];\n    r_c1 = c1[%u];\n", s, s, s);
        comb_stage_block(&t, d->rgb_in[s], d->rgb_out[s], false, s);
        comb_stage_block(&t, d->alpha_in[s], d->alpha_out[s], true, s);
        d3d8_text_append(&t, "\n");
    }
    const uint32_t last = d->stages - 1;
    char e1[256], e2[256];
    d3d8_text_append(&t, "    /* ---- Final Combiner ---- */\n"
                         "    float4 r_ef = float4(0, 0, 0, 0);\n"
                         "    float4 r_v1r0sum = float4(0, 0, 0, 0);\n"
                         "    {\n");
    comb_input_expr(e1, sizeof(e1), d->final_in[4], false, last);
    comb_input_expr(e2, sizeof(e2), d->final_in[4], true, last);
    d3d8_text_append(&t, "        float4 e_val = float4(%s, %s);\n", e1, e2);
    comb_input_expr(e1, sizeof(e1), d->final_in[5], false, last);
    comb_input_expr(e2, sizeof(e2), d->final_in[5], true, last);
    d3d8_text_append(&t, "        float4 f_val = float4(%s, %s);\n", e1, e2);
    d3d8_text_append(&t, "        r_ef = e_val * f_val;\n"
                         "    }\n"
                         "    r_v1r0sum = saturate(r_v1 + r_r0);\n\n"
                         "    float4 result;\n"
                         "    {\n");
    const char* fc[4] = {"a", "b", "c", "d"};
    for (int k = 0; k < 4; ++k) {
        comb_input_expr(e1, sizeof(e1), d->final_in[k], false, last);
        d3d8_text_append(&t, "        float3 fc_%s = %s;\n", fc[k], e1);
    }
    d3d8_text_append(&t, "        result.rgb = saturate(fc_d + fc_a * fc_b + (1.0 - fc_a) * fc_c);\n");
    comb_input_expr(e1, sizeof(e1), d->final_in[6], true, last);
    d3d8_text_append(&t, "        result.a = %s;\n    }\n\n", e1);
    d3d8_text_append(&t, "    /* Fog application */\n"
                         "    if (fog_enable) {\n"
                         "        result.rgb = lerp(fog_color.rgb, result.rgb, r_fog.a);\n"
                         "    }\n\n"
                         "    /* Alpha test */\n"
                         "    if (alpha_test_enable) {\n"
                         "        bool alpha_pass = true;\n"
                         "        if      (alpha_func == 1u) alpha_pass = false;\n"
                         "        else if (alpha_func == 2u) alpha_pass = (result.a <  alpha_ref);\n"
                         "        else if (alpha_func == 3u) alpha_pass = (result.a == alpha_ref);\n"
                         "        else if (alpha_func == 4u) alpha_pass = (result.a <= alpha_ref);\n"
                         "        else if (alpha_func == 5u) alpha_pass = (result.a >  alpha_ref);\n"
                         "        else if (alpha_func == 6u) alpha_pass = (result.a != alpha_ref);\n"
                         "        else if (alpha_func == 7u) alpha_pass = (result.a >= alpha_ref);\n"
                         "        if (!alpha_pass) discard;\n"
                         "    }\n\n"
                         "    return result;\n"
                         "}\n");
    return t.overflow ? -1 : (int)t.length;
}

// ---- Cache ----

static ID3D11PixelShader* comb_compile(const D3D8CombinerDesc* d)
{
    static char text[COMB_TEXT];
    if (d3d8_combiner_hlsl(d, text, sizeof(text)) < 0) {
        std::fprintf(stderr, "NV2A combiners: HLSL generation failed (buffer overflow)\n");
        return nullptr;
    }
    ID3DBlob* code = nullptr;
    char message[2048];
    if (FAILED(
            d3d8_hlsl_compile(text, "ps_combiner", "ps_5_0", D3D8GEN_COMPILE_OPT3, &code, message, sizeof(message)))) {
        std::fprintf(stderr, "NV2A combiners: HLSL compile failed: %s\n", message[0] ? message : "unknown error");
        std::fprintf(stderr, "--- Generated HLSL ---\n%s\n--- End HLSL ---\n", text);
        return nullptr;
    }
    ID3D11PixelShader* ps = nullptr;
    const HRESULT hr = comb_device->CreatePixelShader(code->GetBufferPointer(), code->GetBufferSize(), nullptr, &ps);
    code->Release();
    if (FAILED(hr)) {
        std::fprintf(stderr, "NV2A combiners: CreatePixelShader failed: 0x%08lX\n", (unsigned long)hr);
        return nullptr;
    }
    d3d8_shadergen_counters.combiner_compiles++;
    return ps;
}

static ID3D11PixelShader* comb_fill(CombSlot* slot, uint32_t hash, const D3D8CombinerDesc* d)
{
    ID3D11PixelShader* ps = comb_compile(d);
    if (!ps)
        return nullptr;
    slot->used = true;
    slot->hash = hash;
    slot->desc = *d;
    slot->shader = ps;
    slot->stamp = comb_uses;
    return ps;
}

static ID3D11PixelShader* comb_shader_get(const D3D8CombinerDesc* d)
{
    const uint32_t hash = d3d8_fnv1a(d, sizeof(*d));
    for (uint32_t k = 0; k < COMB_CACHE; ++k) {
        CombSlot* slot = &comb_cache[(hash + k) % COMB_CACHE];
        if (!slot->used)
            return comb_fill(slot, hash, d);
        if (slot->hash == hash && std::memcmp(&slot->desc, d, sizeof(*d)) == 0) {
            slot->stamp = comb_uses;
            return slot->shader;
        }
    }
    // Full: the least recently bound slot (lowest number among equals).
    CombSlot* victim = &comb_cache[0];
    for (int i = 1; i < COMB_CACHE; ++i)
        if (comb_cache[i].stamp < victim->stamp)
            victim = &comb_cache[i];
    victim->shader->Release();
    *victim = CombSlot{};
    return comb_fill(victim, hash, d);
}

// ---- Interface ----

HRESULT d3d8_combiner_init(ID3D11Device* device)
{
    d3d8_combiner_shutdown();
    comb_device = device;
    std::memset(&comb_desc, 0, sizeof(comb_desc));
    comb_dirty = true;
    comb_value = 0;
    comb_uses = 0;
    D3D11_BUFFER_DESC bd = {};
    bd.ByteWidth = COMB_CB;
    bd.Usage = D3D11_USAGE_DYNAMIC;
    bd.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
    bd.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
    const HRESULT hr = device->CreateBuffer(&bd, nullptr, &comb_cb);
    if (FAILED(hr)) {
        std::fprintf(stderr, "NV2A combiners: Failed to create constant buffer: 0x%08lX\n", (unsigned long)hr);
        comb_cb = nullptr;
        return hr;
    }
    std::fprintf(stderr, "NV2A combiners: Initialized (cache size=%d)\n", COMB_CACHE);
    return S_OK;
}

void d3d8_combiner_shutdown(void)
{
    const bool was = comb_device != nullptr;
    for (CombSlot& s : comb_cache) {
        if (s.shader)
            s.shader->Release();
        s = CombSlot{};
    }
    if (comb_cb)
        comb_cb->Release();
    comb_cb = nullptr;
    comb_device = nullptr;
    if (was)
        std::fprintf(stderr, "NV2A combiners: Shut down\n");
}

void d3d8_combiner_mark_dirty(void) { comb_dirty = true; }

void d3d8_combiner_set_shader(uint32_t value)
{
    if (value != comb_value) {
        comb_value = value;
        comb_dirty = true;
    }
}

int d3d8_combiner_apply(const D3D8GenState* s)
{
    if (comb_value == 0 || !s || !s->context || !s->render_states || !comb_cb)
        return 0;
    if (comb_dirty) {
        d3d8_combiner_build_desc(&comb_desc, comb_value, s->render_states);
        comb_dirty = false;
    }
    ID3D11PixelShader* ps = comb_shader_get(&comb_desc);
    if (!ps) {
        std::fprintf(stderr, "NV2A combiners: Failed to get shader, falling back to FFP\n");
        return 0;
    }
    ID3D11DeviceContext* ctx = s->context;
    ctx->PSSetShader(ps, nullptr, 0);
    const uint32_t* rs = s->render_states;
    D3D11_MAPPED_SUBRESOURCE m;
    if (SUCCEEDED(ctx->Map(comb_cb, 0, D3D11_MAP_WRITE_DISCARD, 0, &m))) {
        CombinerCB cb = {};
        for (int k = 0; k < 8; ++k) {
            d3d8_argb_to_float4(comb_desc.c0[k], cb.c0[k]);
            d3d8_argb_to_float4(comb_desc.c1[k], cb.c1[k]);
        }
        d3d8_argb_to_float4(comb_desc.fc0, cb.fc0);
        d3d8_argb_to_float4(comb_desc.fc1, cb.fc1);
        d3d8_argb_to_float4(rs[RS_FOGCOLOR], cb.fog_color);
        cb.alpha_ref = (float)rs[RS_ALPHAREF] / 255.0f;
        cb.alpha_func = rs[RS_ALPHAFUNC];
        cb.alpha_test_enable = rs[RS_ALPHATESTENABLE] != 0;
        cb.fog_enable = rs[RS_FOGENABLE] != 0;
        for (int i = 0; i < 4; ++i)
            cb.alpha_only[i] = s->texture_format[i] == 0x19 || s->texture_format[i] == 0x1F;
        std::memcpy(m.pData, &cb, sizeof(cb));
        ctx->Unmap(comb_cb, 0);
    }
    ctx->PSSetConstantBuffers(0, 1, &comb_cb);
    ++comb_uses;
    return 1;
}
