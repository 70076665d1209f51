// NV2A vertex programs translated to HLSL vertex shaders: each 128-bit
// instruction drives the vector unit (MAC) and the scalar unit (ILU);
// programs are cached by a hash of their words, constants are shadowed and
// uploaded when they changed.
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "runtime/d3d8/d3d8_shadergen_internal.h"

enum {
    VSH_CACHE = 64,
    VSH_LAYOUTS = 16,
    VSH_TEXT = 16 * 1024,
    VSH_EXPR = 512,
    VSH_TEMPS = 13,
};

struct VshProgramSlot {
    uint32_t words[D3D8_VSH_MAX_INSNS * 4];
    uint32_t count;
    bool valid;
};

struct VshOperand {
    uint8_t select, reg, negate, relative;
    uint8_t swizzle[4];
};

struct VshInsn {
    uint8_t mac, ilu;
    uint8_t input, constant;
    VshOperand a, b, c, ilu_c;
    bool mac_temp, ilu_temp;
    uint8_t mac_reg, mac_mask, mac_out;
    uint8_t ilu_reg, ilu_mask, ilu_out;
    bool final;
};

struct VshProgram {
    VshInsn insn[D3D8_VSH_MAX_INSNS];
    uint32_t count;
    uint16_t input_mask;
};

struct VshCacheSlot {
    bool used;
    uint32_t hash;
    ID3D11VertexShader* shader;
    ID3DBlob* code;
    uint32_t layout_keys[VSH_LAYOUTS];
    ID3D11InputLayout* layouts[VSH_LAYOUTS];
    int layout_count;
    uint16_t input_mask;
};

static ID3D11Device* vsh_device;
static VshProgramSlot vsh_programs[D3D8_VSH_SLOTS];
static VshCacheSlot vsh_cache[VSH_CACHE];
static float vsh_constants[D3D8_VSH_CONSTANTS][4];
static bool vsh_constants_dirty;
static ID3D11Buffer* vsh_cb;

// Bit n of an instruction: bit n mod 32 of its word n / 32.
static uint32_t vsh_bits(const uint32_t* w, int lo, int hi)
{
    uint32_t v = 0;
    for (int n = hi; n >= lo; --n)
        v = (v << 1) | ((w[n / 32] >> (n % 32)) & 1);
    return v;
}

static VshOperand vsh_decode_operand(const uint32_t* w, int neg, int sel_lo, int reg_lo, const int swz[4])
{
    VshOperand o = {};
    o.negate = (uint8_t)vsh_bits(w, neg, neg);
    o.select = (uint8_t)vsh_bits(w, sel_lo, sel_lo + 1);
    o.reg = (uint8_t)vsh_bits(w, reg_lo, reg_lo + 3);
    for (int k = 0; k < 4; ++k)
        o.swizzle[k] = (uint8_t)vsh_bits(w, swz[k], swz[k] + 1);
    return o;
}

static void vsh_decode(const uint32_t* words, uint32_t count, VshProgram* p)
{
    static const int SWZ_A[4] = {38, 36, 34, 32};
    static const int SWZ_B[4] = {47, 45, 43, 41};
    static const int SWZ_C[4] = {60, 58, 56, 68};
    std::memset(p, 0, sizeof(*p));
    const uint32_t n = count < D3D8_VSH_MAX_INSNS ? count : D3D8_VSH_MAX_INSNS;
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t* w = words + 4 * i;
        VshInsn& in = p->insn[p->count++];
        in.input = (uint8_t)vsh_bits(w, 9, 12);
        const uint32_t c = vsh_bits(w, 13, 20);
        in.constant = (uint8_t)(c >= D3D8_VSH_CONSTANTS ? 0 : c);
        in.mac = (uint8_t)vsh_bits(w, 21, 24);
        in.ilu = (uint8_t)vsh_bits(w, 25, 28);
        in.a = vsh_decode_operand(w, 8, 6, 2, SWZ_A);
        in.b = vsh_decode_operand(w, 55, 53, 49, SWZ_B);
        in.c = vsh_decode_operand(w, 40, 66, 62, SWZ_C);
        in.ilu_c = in.c;
        const bool relative = vsh_bits(w, 109, 109) != 0;
        for (VshOperand* o : {&in.a, &in.b, &in.c, &in.ilu_c}) {
            if (o->select == 2 && relative)
                o->relative = 1;
            if (o->select == 1)
                p->input_mask |= (uint16_t)(1u << in.input);
        }
        if (in.mac) {
            in.mac_temp = true;
            in.mac_out = (uint8_t)vsh_bits(w, 70, 73);
            in.mac_mask = (uint8_t)vsh_bits(w, 72, 75);
            in.mac_reg = (uint8_t)vsh_bits(w, 76, 79);
        }
        if (in.ilu) {
            in.ilu_temp = true;
            in.ilu_out = (uint8_t)vsh_bits(w, 96, 99);
            in.ilu_mask = (uint8_t)vsh_bits(w, 104, 107);
            in.ilu_reg = (uint8_t)vsh_bits(w, 108, 111);
        }
        in.final = vsh_bits(w, 96, 96) != 0;
        if (in.final)
            break;
    }
}

// ---- Text ----

static const char VSH_SWIZZLE[4] = {'x', 'y', 'z', 'w'};

static const char* vsh_output_name(uint32_t reg)
{
    static const char* const NAMES[16] = {"oPos", nullptr, nullptr, "oD0", "oD1", "oFog",  "oPts",  "oB0",
                                          "oB1",  "oT0",   "oT1",   "oT2", "oT3", nullptr, nullptr, nullptr};
    return NAMES[reg & 0xF];
}

static void vsh_mask_text(char* out, uint32_t mask)
{
    size_t n = 0;
    if (mask != 15) {
        out[n++] = '.';
        for (int k = 0; k < 4; ++k)
            if (mask & (8u >> k))
                out[n++] = VSH_SWIZZLE[k];
    }
    out[n] = 0;
}

static void vsh_operand_text(char* out, size_t size, const VshOperand& o, const VshInsn& in, bool scalar)
{
    char reg[32];
    switch (o.select) {
    case 0:
        std::snprintf(reg, sizeof(reg), "R%u", o.reg);
        break;
    case 1:
        std::snprintf(reg, sizeof(reg), "v%u", in.input);
        break;
    case 2:
        if (o.relative)
            std::snprintf(reg, sizeof(reg), "c[a0 + %u]", in.constant);
        else
            std::snprintf(reg, sizeof(reg), "c[%u]", in.constant);
        break;
    default:
        std::snprintf(reg, sizeof(reg), "R0");
        break;
    }
    char swz[8] = "";
    if (scalar) {
        std::snprintf(swz, sizeof(swz), ".%c", VSH_SWIZZLE[o.swizzle[0]]);
    } else if (!(o.swizzle[0] == 0 && o.swizzle[1] == 1 && o.swizzle[2] == 2 && o.swizzle[3] == 3)) {
        std::snprintf(swz, sizeof(swz), ".%c%c%c%c", VSH_SWIZZLE[o.swizzle[0]], VSH_SWIZZLE[o.swizzle[1]],
                      VSH_SWIZZLE[o.swizzle[2]], VSH_SWIZZLE[o.swizzle[3]]);
    }
    if (o.negate)
        std::snprintf(out, size, "(-%s%s)", reg, swz);
    else
        std::snprintf(out, size, "%s%s", reg, swz);
}

static void vsh_emit_write(D3D8Text* t, const char* expr, bool temp, uint32_t reg, uint32_t mask, uint32_t out)
{
    if (!mask)
        return;
    char m[8];
    vsh_mask_text(m, mask);
    if (temp)
        d3d8_text_append(t, "    R%u%s = (%s)%s;\n", reg, m, expr, m);
    if (const char* name = vsh_output_name(out))
        d3d8_text_append(t, "    %s%s = (%s)%s;\n", name, m, expr, m);
}

static void vsh_emit_mac(D3D8Text* t, const VshInsn& in)
{
    char a[96], b[96], c[96], e[VSH_EXPR];
    vsh_operand_text(a, sizeof(a), in.a, in, false);
    vsh_operand_text(b, sizeof(b), in.b, in, false);
    vsh_operand_text(c, sizeof(c), in.c, in, false);
    switch (in.mac) {
    case 1:
        std::snprintf(e, sizeof(e), "%s", a);
        break;
    case 2:
        std::snprintf(e, sizeof(e), "(%s * %s)", a, b);
        break;
    case 3:
        std::snprintf(e, sizeof(e), "(%s + %s)", a, c);
        break;
    case 4:
        std::snprintf(e, sizeof(e), "(%s * %s + %s)", a, b, c);
        break;
    case 5:
        std::snprintf(e, sizeof(e), "dot(%s.xyz, %s.xyz).xxxx", a, b);
        break;
    case 6:
        std::snprintf(e, sizeof(e), "dot(float4(%s.xyz, 1.0), %s).xxxx", a, b);
        break;
    case 7:
        std::snprintf(e, sizeof(e), "dot(%s, %s).xxxx", a, b);
        break;
    case 8:
        std::snprintf(e, sizeof(e), "float4(1.0, %s.y * %s.y, %s.z, %s.w)", a, b, a, b);
        break;
    case 9:
        std::snprintf(e, sizeof(e), "min(%s, %s)", a, b);
        break;
    case 10:
        std::snprintf(e, sizeof(e), "max(%s, %s)", a, b);
        break;
    case 11:
        std::snprintf(e, sizeof(e), "(1.0 - step(%s, %s))", b, a);
        break;
    case 12:
        std::snprintf(e, sizeof(e), "step(%s, %s)", b, a);
        break;
    case 13:
        d3d8_text_append(t, "    a0 = (int)floor(%s.x);\n", a);
        return;
    default:
        return;
    }
    vsh_emit_write(t, e, in.mac_temp, in.mac_reg, in.mac_mask, in.mac_out);
}

static void vsh_emit_ilu(D3D8Text* t, const VshInsn& in)
{
    char full[96], s[96], e[VSH_EXPR];
    vsh_operand_text(full, sizeof(full), in.ilu_c, in, false);
    vsh_operand_text(s, sizeof(s), in.ilu_c, in, true);
    switch (in.ilu) {
    case 1:
        std::snprintf(e, sizeof(e), "%s", full);
        break;
    case 2:
        std::snprintf(e, sizeof(e), "(1.0 / %s).xxxx", s);
        break;
    case 3:
        std::snprintf(e, sizeof(e), "clamp(1.0 / %s, 5.42101e-36, 1.884467e+19).xxxx", s);
        break;
    case 4:
        std::snprintf(e, sizeof(e), "rsqrt(abs(%s)).xxxx", s);
        break;
    case 5:
        std::snprintf(e, sizeof(e), "exp2(%s).xxxx", s);
        break;
    case 6:
        std::snprintf(e, sizeof(e), "log2(max(abs(%s), 1.175494e-38)).xxxx", s);
        break;
    case 7:
        std::snprintf(e, sizeof(e),
                      "float4(1.0, max(%s.x, 0.0), (%s.x > 0.0) ? exp2(clamp(%s.w, -128.0, 128.0) * "
                      "log2(max(%s.y, 0.0) + 1e-30)) : 0.0, 1.0)",
                      full, full, full, full);
        break;
    default:
        return;
    }
    vsh_emit_write(t, e, in.ilu_temp, in.ilu_reg, in.ilu_mask, in.ilu_out);
}

static int vsh_hlsl(const VshProgram* p, char* buffer, size_t size)
{
    D3D8Text t;
    d3d8_text_init(&t, buffer, size);
    d3d8_text_append(&t,
                     "/* Auto-generated NV2A vertex shader */\n\ncbuffer VSH_Constants : register(b1) {\n"
                     "    float4 c[%d];\n};\n\n",
                     (int)D3D8_VSH_CONSTANTS);
    d3d8_text_append(&t, "struct VS_IN {\n");
    for (int v = 0; v < 16; ++v)
        if (p->input_mask & (1u << v))
            d3d8_text_append(&t, "    float4 v%d : ATTR%d;\n", v, v);
    d3d8_text_append(&t, "};\n\n");
    // TEXCOORD4 and 5 come right after the texture sets, where the
    // fixed-function pixel shader reads them: Direct3D 11 links stages by
    // register order, so fog and point size, which no pixel shader reads,
    // go last.
    d3d8_text_append(&t, "struct VS_OUT {\n"
                         "    float4 oPos : SV_POSITION;\n"
                         "    float4 oD0  : COLOR0;\n"
                         "    float4 oD1  : COLOR1;\n"
                         "    float4 oT0  : TEXCOORD0;\n"
                         "    float4 oT1  : TEXCOORD1;\n"
                         "    float4 oT2  : TEXCOORD2;\n"
                         "    float4 oT3  : TEXCOORD3;\n"
                         "    float4 oB0  : TEXCOORD4;\n"
                         "    float4 oB1  : TEXCOORD5;\n"
                         "    float  oFog : FOG;\n"
                         "    float  oPts : PSIZE;\n"
                         "};\n\n");
    d3d8_text_append(&t, "VS_OUT main(VS_IN input) {\n    /* Temporary registers */\n");
    for (int r = 0; r < VSH_TEMPS; ++r)
        d3d8_text_append(&t, "    float4 R%d = float4(0,0,0,0);\n", r);
    d3d8_text_append(&t, "    int a0 = 0;\n\n    /* Input register aliases */\n");
    for (int v = 0; v < 16; ++v)
        if (p->input_mask & (1u << v))
            d3d8_text_append(&t, "    float4 v%d = input.v%d;\n", v, v);
    d3d8_text_append(&t, "\n");
    d3d8_text_append(&t, "    /* Output registers */\n"
                         "    float4 oPos = float4(0, 0, 0, 1);\n"
                         "    float4 oD0  = float4(0, 0, 0, 1);\n"
                         "    float4 oD1  = float4(0, 0, 0, 1);\n"
                         "    float4 oFog = float4(0, 0, 0, 0);\n"
                         "    float4 oPts = float4(0, 0, 0, 0);\n"
                         "    float4 oB0  = float4(0, 0, 0, 0);\n"
                         "    float4 oB1  = float4(0, 0, 0, 0);\n"
                         "    float4 oT0  = float4(0, 0, 0, 0);\n"
                         "    float4 oT1  = float4(0, 0, 0, 0);\n"
                         "    float4 oT2  = float4(0, 0, 0, 0);\n"
                         "    float4 oT3  = float4(0, 0, 0, 0);\n\n");
    d3d8_text_append(&t,
                     "    /* R12 is aliased to oPos */\n    #define R12 oPos\n\n"
                     "    /* --- Program body (%u instructions) --- */\n",
                     p->count);
    for (uint32_t i = 0; i < p->count; ++i) {
        d3d8_text_append(&t, "\n    /* Instruction %u */\n", i);
        if (p->insn[i].mac)
            vsh_emit_mac(&t, p->insn[i]);
        if (p->insn[i].ilu)
            vsh_emit_ilu(&t, p->insn[i]);
    }
    d3d8_text_append(&t, "\n    #undef R12\n\n"
                         "    VS_OUT o;\n"
                         "    o.oPos = oPos;\n"
                         "    o.oD0  = saturate(oD0);\n"
                         "    o.oD1  = saturate(oD1);\n"
                         "    o.oT0  = oT0;\n"
                         "    o.oT1  = oT1;\n"
                         "    o.oT2  = oT2;\n"
                         "    o.oT3  = oT3;\n"
                         "    o.oFog = oFog.x;\n"
                         "    o.oPts = oPts.x;\n"
                         "    o.oB0  = saturate(oB0);\n"
                         "    o.oB1  = saturate(oB1);\n"
                         "    return o;\n"
                         "}\n");
    // A cut text would not compile anyway; the caller sees it as empty.
    return t.overflow ? 0 : (int)t.length;
}

int d3d8_vsh_hlsl(const uint32_t* words, uint32_t count, char* buffer, size_t size)
{
    static VshProgram p;
    if (!words || !buffer || !size)
        return 0;
    vsh_decode(words, count, &p);
    return vsh_hlsl(&p, buffer, size);
}

// ---- Cache ----

static void vsh_slot_empty(VshCacheSlot* s)
{
    if (s->shader)
        s->shader->Release();
    if (s->code)
        s->code->Release();
    for (int i = 0; i < s->layout_count; ++i)
        if (s->layouts[i])
            s->layouts[i]->Release();
    *s = VshCacheSlot{};
}

static VshCacheSlot* vsh_compile(const uint32_t* words, uint32_t count, uint32_t hash)
{
    static VshProgram p;
    static char text[VSH_TEXT];
    vsh_decode(words, count, &p);
    if (vsh_hlsl(&p, text, sizeof(text)) <= 0) {
        std::fprintf(stderr, "D3D8 VSH: HLSL generation failed\n");
        return nullptr;
    }
    ID3DBlob* code = nullptr;
    char message[2048];
    if (FAILED(d3d8_hlsl_compile(text, "nv2a_vsh", "vs_5_0", D3D8GEN_COMPILE_OPT3, &code, message, sizeof(message)))) {
        std::fprintf(stderr, "D3D8 VSH: Compile failed: %s\n", message[0] ? message : "unknown");
        std::fprintf(stderr, "--- Generated HLSL ---\n%s\n--- End ---\n", text);
        return nullptr;
    }
    VshCacheSlot* slot = nullptr;
    for (uint32_t k = 0; k < VSH_CACHE && !slot; ++k)
        if (!vsh_cache[(hash + k) % VSH_CACHE].used)
            slot = &vsh_cache[(hash + k) % VSH_CACHE];
    if (!slot) {
        slot = &vsh_cache[hash % VSH_CACHE];
        vsh_slot_empty(slot);
    }
    slot->used = true;
    slot->hash = hash;
    const HRESULT hr =
        vsh_device->CreateVertexShader(code->GetBufferPointer(), code->GetBufferSize(), nullptr, &slot->shader);
    if (FAILED(hr)) {
        std::fprintf(stderr, "D3D8 VSH: CreateVertexShader failed: 0x%08lX\n", (unsigned long)hr);
        code->Release();
        *slot = VshCacheSlot{};
        return nullptr;
    }
    slot->code = code;
    slot->input_mask = p.input_mask;
    d3d8_shadergen_counters.vsh_compiles++;
    std::fprintf(stderr, "D3D8 VSH: Compiled shader (hash 0x%08X, %u insns, inputs 0x%04X)\n", hash, p.count,
                 p.input_mask);
    return slot;
}

static ID3D11InputLayout* vsh_input_layout(VshCacheSlot* s, uint32_t fvf)
{
    const uint32_t key = (fvf & 0xFFFF0000u) | s->input_mask;
    for (int i = 0; i < s->layout_count; ++i)
        if (s->layout_keys[i] == key)
            return s->layouts[i];
    if (s->layout_count == VSH_LAYOUTS)
        return s->layouts[0];
    static const DXGI_FORMAT TEX_FORMATS[4] = {DXGI_FORMAT_R32G32_FLOAT, DXGI_FORMAT_R32G32B32_FLOAT,
                                               DXGI_FORMAT_R32G32B32A32_FLOAT, DXGI_FORMAT_R32_FLOAT};
    static const UINT TEX_BYTES[4] = {8, 12, 16, 4};
    D3D11_INPUT_ELEMENT_DESC e[16] = {};
    UINT n = 0, offset = 0;
    for (UINT v = 0; v < 16; ++v) {
        if (!(s->input_mask & (1u << v)))
            continue;
        DXGI_FORMAT format;
        UINT bytes;
        if (v == 0 || v == 2) {
            format = DXGI_FORMAT_R32G32B32_FLOAT;
            bytes = 12;
        } else if (v == 3 || v == 4 || v == 7) {
            format = DXGI_FORMAT_R8G8B8A8_UNORM;
            bytes = 4;
        } else if (v == 5 || v == 6) {
            format = DXGI_FORMAT_R32_FLOAT;
            bytes = 4;
        } else if (v >= 8 && v <= 11) {
            const uint32_t code = (fvf >> (16 + 2 * (v - 8))) & 3;
            format = TEX_FORMATS[code];
            bytes = TEX_BYTES[code];
        } else {
            format = DXGI_FORMAT_R32G32B32A32_FLOAT;
            bytes = 16;
        }
        e[n].SemanticName = "ATTR";
        e[n].SemanticIndex = v;
        e[n].Format = format;
        e[n].AlignedByteOffset = offset;
        e[n].InputSlotClass = D3D11_INPUT_PER_VERTEX_DATA;
        offset += bytes;
        ++n;
    }
    ID3D11InputLayout* layout = nullptr;
    if (n) {
        const HRESULT hr =
            vsh_device->CreateInputLayout(e, n, s->code->GetBufferPointer(), s->code->GetBufferSize(), &layout);
        if (FAILED(hr)) {
            std::fprintf(stderr, "D3D8 VSH: CreateInputLayout failed: 0x%08lX\n", (unsigned long)hr);
            layout = nullptr;
        }
    }
    s->layout_keys[s->layout_count] = key;
    s->layouts[s->layout_count++] = layout;
    return layout;
}

// ---- Interface ----

HRESULT d3d8_vsh_init(ID3D11Device* device)
{
    d3d8_vsh_shutdown();
    vsh_device = device;
    std::memset(vsh_constants, 0, sizeof(vsh_constants));
    vsh_constants_dirty = true;
    D3D11_BUFFER_DESC bd = {};
    bd.ByteWidth = sizeof(vsh_constants);
    bd.Usage = D3D11_USAGE_DYNAMIC;
    bd.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
    bd.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
    const HRESULT hr = device->CreateBuffer(&bd, nullptr, &vsh_cb);
    if (FAILED(hr)) {
        std::fprintf(stderr, "D3D8 VSH: Failed to create constant buffer: 0x%08lX\n", (unsigned long)hr);
        vsh_cb = nullptr;
        vsh_device = nullptr;
        return hr;
    }
    std::fprintf(stderr, "D3D8 VSH: Vertex shader translator initialized\n");
    return S_OK;
}

void d3d8_vsh_shutdown(void)
{
    for (VshCacheSlot& s : vsh_cache)
        vsh_slot_empty(&s);
    if (vsh_cb)
        vsh_cb->Release();
    vsh_cb = nullptr;
    std::memset(vsh_programs, 0, sizeof(vsh_programs));
    vsh_device = nullptr;
}

void d3d8_vsh_set_constants(int first, const float* data, int count)
{
    if (!data || first < 0 || count <= 0)
        return;
    const int64_t end64 = (int64_t)first + count;
    const int end = end64 < D3D8_VSH_CONSTANTS ? (int)end64 : D3D8_VSH_CONSTANTS;
    for (int r = first; r < end; ++r)
        std::memcpy(vsh_constants[r], data + 4 * (r - first), 16);
    vsh_constants_dirty = true;
}

int d3d8_vsh_program_store(uint32_t slot, const uint32_t* words, uint32_t count)
{
    if (slot >= D3D8_VSH_SLOTS || !words || count == 0 || count > D3D8_VSH_MAX_INSNS)
        return -1;
    VshProgramSlot& s = vsh_programs[slot];
    std::memset(&s, 0, sizeof(s));
    std::memcpy(s.words, words, (size_t)count * 16);
    s.count = count;
    s.valid = true;
    return 0;
}

int d3d8_vsh_apply(const D3D8GenState* state, uint32_t value)
{
    if (value <= 0xFFFF || !state || !state->context || !vsh_device)
        return 0;
    const uint32_t n = value - D3D8_VSH_HANDLE_BASE;
    if (n >= D3D8_VSH_SLOTS || !vsh_programs[n].valid)
        return 0;
    const VshProgramSlot& prog = vsh_programs[n];
    const uint32_t hash = d3d8_fnv1a(prog.words, (size_t)prog.count * 16);
    VshCacheSlot* slot = nullptr;
    for (uint32_t k = 0; k < VSH_CACHE; ++k) {
        VshCacheSlot* s = &vsh_cache[(hash + k) % VSH_CACHE];
        if (!s->used)
            break;
        if (s->hash == hash) {
            slot = s;
            break;
        }
    }
    if (!slot && !(slot = vsh_compile(prog.words, prog.count, hash)))
        return 0;
    ID3D11DeviceContext* ctx = state->context;
    ctx->VSSetShader(slot->shader, nullptr, 0);
    if (ID3D11InputLayout* layout = vsh_input_layout(slot, state->stream0_fvf))
        ctx->IASetInputLayout(layout);
    if (vsh_constants_dirty) {
        D3D11_MAPPED_SUBRESOURCE m;
        if (vsh_cb && SUCCEEDED(ctx->Map(vsh_cb, 0, D3D11_MAP_WRITE_DISCARD, 0, &m))) {
            std::memcpy(m.pData, vsh_constants, sizeof(vsh_constants));
            ctx->Unmap(vsh_cb, 0);
        }
        vsh_constants_dirty = false;
    }
    ctx->VSSetConstantBuffers(1, 1, &vsh_cb);
    return 1;
}
