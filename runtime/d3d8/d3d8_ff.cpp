// Fixed-function pipeline over Direct3D 11: the compiled vertex shader, the
// per-signature pixel shaders, per-format input layouts and the three
// constant buffers filled from the device state before every draw.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "runtime/d3d8/d3d8_shadergen_internal.h"

enum {
    FFP_PS_CACHE = 16,
    FFP_LAYOUT_CACHE = 32,
    FFP_PS_TEXT = 16 * 1024,
    FFP_TRANSFORM_CB = 640,
    FFP_LIGHTING_CB = 992,
    FFP_PIXEL_CB = 208,
};

// Render-state numbers read here.
enum {
    RS_ALPHATESTENABLE = 15,
    RS_ALPHAREF = 24,
    RS_ALPHAFUNC = 25,
    RS_FOGENABLE = 28,
    RS_SPECULARENABLE = 29,
    RS_FOGCOLOR = 34,
    RS_FOGTABLEMODE = 35,
    RS_FOGSTART = 36,
    RS_FOGEND = 37,
    RS_FOGDENSITY = 38,
    RS_RANGEFOGENABLE = 48,
    RS_TEXTUREFACTOR = 60,
    RS_LIGHTING = 137,
    RS_AMBIENT = 139,
    RS_FOGVERTEXMODE = 140,
};

// Texture-stage-state numbers.
enum {
    TSS_COLOROP = 1,
    TSS_COLORARG1 = 2,
    TSS_COLORARG2 = 3,
    TSS_ALPHAOP = 4,
    TSS_ALPHAARG1 = 5,
    TSS_ALPHAARG2 = 6,
    TSS_TEXCOORDINDEX = 11,
};

// The layer's alpha-only texture formats: their colour reads as white.
static bool ffp_alpha_only(uint32_t format) { return format == 0x19 || format == 0x1F; }

#pragma pack(push, 4)
struct FfpTransformCB {
    float world_view_proj[16];
    float world[16];
    float world_inv_transpose[16];
    float screen_size[2];
    uint32_t flags;
    float pad0;
    float eye_pos[4];
    float fog_params[4];
    float world_view[16];
    float world_view_inv_transpose[16];
    float tex_mat[4][16];
    uint32_t tex_coord_index[4];
};
struct FfpLightCB {
    float pos_type[4], dir_range[4], diffuse[4], ambient[4], specular[4], atten[4], spot[4];
};
struct FfpLightingCB {
    float global_ambient[4], mat_diffuse[4], mat_ambient[4], mat_specular[4], mat_emissive[4];
    float mat_power;
    uint32_t num_lights;
    float pad[2];
    FfpLightCB lights[8];
};
struct FfpPixelCB {
    float tex_factor[4], fog_color[4], fog_params[4];
    float alpha_ref;
    uint32_t alpha_func, ps_flags, pad0;
    uint32_t stage_color[4][4];
    uint32_t stage_alpha[4][4];
    uint32_t alpha_only[4];
};
#pragma pack(pop)
static_assert(sizeof(FfpTransformCB) == FFP_TRANSFORM_CB, "TransformCB size");
static_assert(offsetof(FfpTransformCB, screen_size) == 192 && offsetof(FfpTransformCB, eye_pos) == 208,
              "TransformCB offsets");
static_assert(offsetof(FfpTransformCB, tex_coord_index) == 624, "TransformCB offsets");
static_assert(sizeof(FfpLightingCB) == FFP_LIGHTING_CB && offsetof(FfpLightingCB, lights) == 96, "LightingCB");
static_assert(sizeof(FfpPixelCB) == FFP_PIXEL_CB && offsetof(FfpPixelCB, stage_color) == 64, "PixelCB");

struct FfpPsEntry {
    uint32_t signature;
    ID3D11PixelShader* shader;
};
struct FfpLayoutEntry {
    uint32_t fvf;
    ID3D11InputLayout* layout; // null: creation failed, remembered
};

static ID3D11Device* ffp_device;
static ID3D11VertexShader* ffp_vs;
static ID3DBlob* ffp_vs_code;
static ID3D11Buffer* ffp_transform_cb;
static ID3D11Buffer* ffp_lighting_cb;
static ID3D11Buffer* ffp_pixel_cb;
static FfpPsEntry ffp_ps_cache[FFP_PS_CACHE]; // insertion order
static int ffp_ps_count;
static FfpLayoutEntry ffp_layouts[FFP_LAYOUT_CACHE]; // insertion order
static int ffp_layout_count;

// ---- Matrices (row-major, row vectors) ----

void d3d8_matrix_multiply(float* out, const float* a, const float* b)
{
    float r[16];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float s = 0;
            for (int k = 0; k < 4; ++k)
                s += a[i * 4 + k] * b[k * 4 + j];
            r[i * 4 + j] = s;
        }
    std::memcpy(out, r, sizeof(r));
}

void d3d8_matrix_inverse(float* out, const float* m)
{
    // Cofactor expansion in double; a singular matrix gives its transpose.
    double inv[16];
    const double a0 = (double)m[0] * m[5] - (double)m[1] * m[4];
    const double a1 = (double)m[0] * m[6] - (double)m[2] * m[4];
    const double a2 = (double)m[0] * m[7] - (double)m[3] * m[4];
    const double a3 = (double)m[1] * m[6] - (double)m[2] * m[5];
    const double a4 = (double)m[1] * m[7] - (double)m[3] * m[5];
    const double a5 = (double)m[2] * m[7] - (double)m[3] * m[6];
    const double b0 = (double)m[8] * m[13] - (double)m[9] * m[12];
    const double b1 = (double)m[8] * m[14] - (double)m[10] * m[12];
    const double b2 = (double)m[8] * m[15] - (double)m[11] * m[12];
    const double b3 = (double)m[9] * m[14] - (double)m[10] * m[13];
    const double b4 = (double)m[9] * m[15] - (double)m[11] * m[13];
    const double b5 = (double)m[10] * m[15] - (double)m[11] * m[14];
    const double det = a0 * b5 - a1 * b4 + a2 * b3 + a3 * b2 - a4 * b1 + a5 * b0;
    if (std::fabs(det) < 1e-12) {
        float t[16];
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                t[i * 4 + j] = m[j * 4 + i];
        std::memcpy(out, t, sizeof(t));
        return;
    }
    inv[0] = m[5] * b5 - m[6] * b4 + m[7] * b3;
    inv[1] = -m[1] * b5 + m[2] * b4 - m[3] * b3;
    inv[2] = m[13] * a5 - m[14] * a4 + m[15] * a3;
    inv[3] = -m[9] * a5 + m[10] * a4 - m[11] * a3;
    inv[4] = -m[4] * b5 + m[6] * b2 - m[7] * b1;
    inv[5] = m[0] * b5 - m[2] * b2 + m[3] * b1;
    inv[6] = -m[12] * a5 + m[14] * a2 - m[15] * a1;
    inv[7] = m[8] * a5 - m[10] * a2 + m[11] * a1;
    inv[8] = m[4] * b4 - m[5] * b2 + m[7] * b0;
    inv[9] = -m[0] * b4 + m[1] * b2 - m[3] * b0;
    inv[10] = m[12] * a4 - m[13] * a2 + m[15] * a0;
    inv[11] = -m[8] * a4 + m[9] * a2 - m[11] * a0;
    inv[12] = -m[4] * b3 + m[5] * b1 - m[6] * b0;
    inv[13] = m[0] * b3 - m[1] * b1 + m[2] * b0;
    inv[14] = -m[12] * a3 + m[13] * a1 - m[14] * a0;
    inv[15] = m[8] * a3 - m[9] * a1 + m[10] * a0;
    for (int i = 0; i < 16; ++i)
        out[i] = (float)(inv[i] / det);
}

static const float FFP_IDENTITY[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Column by column: the shader's column-major packing then reads `m` as is.
static void ffp_put_matrix(float* dst, const float* m)
{
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            dst[c * 4 + r] = m[r * 4 + c];
}

// The transpose of the inverse, so that the shader's row-vector product
// n x M applies the inverse transpose that normals need.
static void ffp_put_inverse_transpose(float* dst, const float* m)
{
    float inv[16], it[16];
    d3d8_matrix_inverse(inv, m);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            it[i * 4 + j] = inv[j * 4 + i];
    ffp_put_matrix(dst, it);
}

static float ffp_state_float(const D3D8GenState* s, int rs)
{
    float f;
    std::memcpy(&f, &s->render_states[rs], 4);
    return f;
}

// ---- Caches ----

static ID3D11Buffer* ffp_make_cb(UINT size)
{
    D3D11_BUFFER_DESC d = {};
    d.ByteWidth = size;
    d.Usage = D3D11_USAGE_DYNAMIC;
    d.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
    d.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
    ID3D11Buffer* b = nullptr;
    return SUCCEEDED(ffp_device->CreateBuffer(&d, nullptr, &b)) ? b : nullptr;
}

ID3D11PixelShader* d3d8_ffp_ps_get(uint32_t signature)
{
    for (int i = 0; i < ffp_ps_count; ++i)
        if (ffp_ps_cache[i].signature == signature)
            return ffp_ps_cache[i].shader;
    if (!ffp_device)
        return nullptr;
    static char text[FFP_PS_TEXT];
    if (d3d8_ffp_ps_source(signature, text, sizeof(text)) < 0)
        return nullptr;
    ID3DBlob* code = nullptr;
    char message[1024];
    if (FAILED(d3d8_hlsl_compile(text, "ps_ffp", "ps_5_0", 0, &code, message, sizeof(message)))) {
        std::fprintf(stderr, "D3D8: PS compile failed (sig 0x%02X): %s\n", signature, message[0] ? message : "unknown");
        return nullptr;
    }
    ID3D11PixelShader* ps = nullptr;
    const HRESULT hr = ffp_device->CreatePixelShader(code->GetBufferPointer(), code->GetBufferSize(), nullptr, &ps);
    code->Release();
    if (FAILED(hr))
        return nullptr;
    d3d8_shadergen_counters.ffp_ps_compiles++;
    if (ffp_ps_count == FFP_PS_CACHE) {
        // First in, first out: a bound shader keeps the context's reference.
        ffp_ps_cache[0].shader->Release();
        std::memmove(&ffp_ps_cache[0], &ffp_ps_cache[1], sizeof(FfpPsEntry) * (FFP_PS_CACHE - 1));
        --ffp_ps_count;
    }
    ffp_ps_cache[ffp_ps_count++] = FfpPsEntry{signature, ps};
    return ps;
}

int d3d8_ffp_ps_cached(uint32_t* signatures, int max)
{
    int n = 0;
    for (int i = 0; i < ffp_ps_count && n < max; ++i)
        signatures[n++] = ffp_ps_cache[i].signature;
    return n;
}

static ID3D11InputLayout* ffp_create_layout(uint32_t fvf)
{
    static const UINT POS_BYTES[8] = {0, 12, 16, 16, 20, 24, 28, 32}; // by (fvf & 0xE) >> 1
    static const DXGI_FORMAT TEX_FORMATS[4] = {DXGI_FORMAT_R32G32_FLOAT, DXGI_FORMAT_R32G32B32_FLOAT,
                                               DXGI_FORMAT_R32G32B32A32_FLOAT, DXGI_FORMAT_R32_FLOAT};
    static const UINT TEX_BYTES[4] = {8, 12, 16, 4};
    const bool pretransformed = (fvf & 0xE) == 4;
    D3D11_INPUT_ELEMENT_DESC e[8] = {};
    UINT offset = 0;
    auto put = [&](int i, const char* name, UINT index, DXGI_FORMAT format, UINT bytes) {
        e[i].SemanticName = name;
        e[i].SemanticIndex = index;
        e[i].Format = format;
        e[i].AlignedByteOffset = bytes ? offset : 0;
        e[i].InputSlotClass = D3D11_INPUT_PER_VERTEX_DATA;
        offset += bytes;
    };
    put(0, "POSITION", 0, pretransformed ? DXGI_FORMAT_R32G32B32A32_FLOAT : DXGI_FORMAT_R32G32B32_FLOAT,
        POS_BYTES[(fvf & 0xE) >> 1]);
    put(1, "NORMAL", 0, DXGI_FORMAT_R32G32B32_FLOAT, (fvf & 0x10) ? 12 : 0);
    put(2, "COLOR", 0, DXGI_FORMAT_R8G8B8A8_UNORM, (fvf & 0x40) ? 4 : 0);
    put(3, "COLOR", 1, DXGI_FORMAT_R8G8B8A8_UNORM, (fvf & 0x80) ? 4 : 0);
    const uint32_t sets = (fvf >> 8) & 0xF;
    for (uint32_t k = 0; k < 4; ++k) {
        const uint32_t code = (fvf >> (16 + 2 * k)) & 3;
        if (k < sets)
            put(4 + (int)k, "TEXCOORD", k, TEX_FORMATS[code], TEX_BYTES[code]);
        else
            put(4 + (int)k, "TEXCOORD", k, DXGI_FORMAT_R32G32_FLOAT, 0);
    }
    ID3D11InputLayout* layout = nullptr;
    const HRESULT hr =
        ffp_device->CreateInputLayout(e, 8, ffp_vs_code->GetBufferPointer(), ffp_vs_code->GetBufferSize(), &layout);
    if (FAILED(hr)) {
        std::fprintf(stderr, "D3D8: CreateInputLayout failed for FVF 0x%lX: 0x%08lX\n", (unsigned long)fvf,
                     (unsigned long)hr);
        return nullptr;
    }
    d3d8_shadergen_counters.ffp_layouts++;
    return layout;
}

ID3D11InputLayout* d3d8_ffp_input_layout(uint32_t fvf)
{
    for (int i = 0; i < ffp_layout_count; ++i)
        if (ffp_layouts[i].fvf == fvf)
            return ffp_layouts[i].layout;
    if (!ffp_device || !ffp_vs_code)
        return nullptr;
    ID3D11InputLayout* layout = ffp_create_layout(fvf);
    // Bounded: the oldest format gives way (a bound layout keeps the
    // context's reference), so no format leaks a layout per draw.
    if (ffp_layout_count == FFP_LAYOUT_CACHE) {
        if (ffp_layouts[0].layout)
            ffp_layouts[0].layout->Release();
        std::memmove(&ffp_layouts[0], &ffp_layouts[1], sizeof(FfpLayoutEntry) * (FFP_LAYOUT_CACHE - 1));
        --ffp_layout_count;
    }
    ffp_layouts[ffp_layout_count++] = FfpLayoutEntry{fvf, layout};
    return layout;
}

// ---- Life cycle ----

HRESULT d3d8_ffp_init(ID3D11Device* device)
{
    d3d8_ffp_shutdown();
    ffp_device = device;
    char message[1024];
    HRESULT hr = d3d8_hlsl_compile(d3d8_ffp_vs_source(), "vs_ffp", "vs_5_0", 0, &ffp_vs_code, message, sizeof(message));
    if (FAILED(hr)) {
        std::fprintf(stderr, "D3D8: VS compile failed: %s\n", message[0] ? message : "unknown");
        ffp_device = nullptr;
        return hr;
    }
    hr = device->CreateVertexShader(ffp_vs_code->GetBufferPointer(), ffp_vs_code->GetBufferSize(), nullptr, &ffp_vs);
    if (FAILED(hr)) {
        d3d8_ffp_shutdown();
        return hr;
    }
    if (!d3d8_ffp_ps_get(0)) {
        d3d8_ffp_shutdown();
        return E_FAIL;
    }
    ffp_transform_cb = ffp_make_cb(FFP_TRANSFORM_CB);
    ffp_lighting_cb = ffp_make_cb(FFP_LIGHTING_CB);
    ffp_pixel_cb = ffp_make_cb(FFP_PIXEL_CB);
    if (!ffp_transform_cb || !ffp_lighting_cb || !ffp_pixel_cb) {
        d3d8_ffp_shutdown();
        return E_OUTOFMEMORY;
    }
    std::fprintf(stderr, "D3D8: Fixed-function shaders compiled OK (multi-texture + lighting + fog)\n");
    return S_OK;
}

template <class T> static void ffp_release(T*& p)
{
    if (p)
        p->Release();
    p = nullptr;
}

void d3d8_ffp_shutdown(void)
{
    for (int i = 0; i < ffp_layout_count; ++i)
        ffp_release(ffp_layouts[i].layout);
    ffp_layout_count = 0;
    for (int i = 0; i < ffp_ps_count; ++i)
        ffp_release(ffp_ps_cache[i].shader);
    ffp_ps_count = 0;
    ffp_release(ffp_transform_cb);
    ffp_release(ffp_lighting_cb);
    ffp_release(ffp_pixel_cb);
    ffp_release(ffp_vs);
    ffp_release(ffp_vs_code);
    ffp_device = nullptr;
}

// ---- Per draw ----

uint32_t d3d8_ffp_signature(const D3D8GenState* s)
{
    uint32_t sig = 0;
    for (int i = 0; i < D3D8GEN_STAGES; ++i) {
        const uint32_t type = s->texture_type[i];
        sig |= (type == D3D8GEN_TEX_CUBE ? 1u : type == D3D8GEN_TEX_VOLUME ? 2u : 0u) << (2 * i);
    }
    return sig;
}

static void ffp_vertex_apply(const D3D8GenState* s, uint32_t fvf)
{
    ID3D11DeviceContext* ctx = s->context;
    ctx->VSSetShader(ffp_vs, nullptr, 0);
    if (ID3D11InputLayout* layout = d3d8_ffp_input_layout(fvf))
        ctx->IASetInputLayout(layout);
    const uint32_t* rs = s->render_states;
    D3D11_MAPPED_SUBRESOURCE m;
    if (ffp_transform_cb && SUCCEEDED(ctx->Map(ffp_transform_cb, 0, D3D11_MAP_WRITE_DISCARD, 0, &m))) {
        FfpTransformCB cb = {};
        cb.screen_size[0] = (float)s->backbuffer_width;
        cb.screen_size[1] = (float)s->backbuffer_height;
        if ((fvf & 0xE) == 4) {
            ffp_put_matrix(cb.world_view_proj, FFP_IDENTITY);
            ffp_put_matrix(cb.world, FFP_IDENTITY);
            ffp_put_matrix(cb.world_inv_transpose, FFP_IDENTITY);
            ffp_put_matrix(cb.world_view, FFP_IDENTITY);
            ffp_put_matrix(cb.world_view_inv_transpose, FFP_IDENTITY);
            cb.flags = 1;
        } else {
            const float* w = s->world ? s->world : FFP_IDENTITY;
            const float* v = s->view ? s->view : FFP_IDENTITY;
            const float* p = s->projection ? s->projection : FFP_IDENTITY;
            float wv[16], wvp[16], inv_v[16];
            d3d8_matrix_multiply(wv, w, v);
            d3d8_matrix_multiply(wvp, wv, p);
            ffp_put_matrix(cb.world_view_proj, wvp);
            ffp_put_matrix(cb.world, w);
            ffp_put_inverse_transpose(cb.world_inv_transpose, w);
            ffp_put_matrix(cb.world_view, wv);
            ffp_put_inverse_transpose(cb.world_view_inv_transpose, wv);
            d3d8_matrix_inverse(inv_v, v);
            cb.eye_pos[0] = inv_v[12];
            cb.eye_pos[1] = inv_v[13];
            cb.eye_pos[2] = inv_v[14];
            cb.eye_pos[3] = 1.0f;
        }
        if (fvf & 0x40)
            cb.flags |= 2;
        if (fvf & 0x80)
            cb.flags |= 4;
        if (fvf & 0x10)
            cb.flags |= 8;
        if (rs[RS_LIGHTING])
            cb.flags |= 16;
        if (rs[RS_FOGENABLE]) {
            cb.fog_params[0] = ffp_state_float(s, RS_FOGSTART);
            cb.fog_params[1] = ffp_state_float(s, RS_FOGEND);
            cb.fog_params[2] = ffp_state_float(s, RS_FOGDENSITY);
            cb.fog_params[3] = rs[RS_FOGTABLEMODE] ? 0.0f : (float)rs[RS_FOGVERTEXMODE];
        }
        for (int i = 0; i < 4; ++i) {
            ffp_put_matrix(cb.tex_mat[i], s->texture_matrix[i] ? s->texture_matrix[i] : FFP_IDENTITY);
            cb.tex_coord_index[i] = s->stage_states[i] ? s->stage_states[i][TSS_TEXCOORDINDEX] : (uint32_t)i;
        }
        std::memcpy(m.pData, &cb, sizeof(cb));
        ctx->Unmap(ffp_transform_cb, 0);
    }
    if (ffp_lighting_cb && SUCCEEDED(ctx->Map(ffp_lighting_cb, 0, D3D11_MAP_WRITE_DISCARD, 0, &m))) {
        FfpLightingCB cb = {};
        d3d8_argb_to_float4(rs[RS_AMBIENT], cb.global_ambient);
        if (const D3D8GenMaterial* mat = s->material) {
            std::memcpy(cb.mat_diffuse, mat->diffuse, 16);
            std::memcpy(cb.mat_ambient, mat->ambient, 16);
            std::memcpy(cb.mat_specular, mat->specular, 16);
            std::memcpy(cb.mat_emissive, mat->emissive, 16);
            cb.mat_power = mat->power;
        }
        uint32_t n = 0;
        for (uint32_t i = 0; s->lights && i < s->light_count && n < D3D8GEN_MAX_LIGHTS; ++i) {
            if (!s->light_enabled || !s->light_enabled[i])
                continue;
            const D3D8GenLight& l = s->lights[i];
            FfpLightCB& o = cb.lights[n++];
            o.pos_type[0] = l.position[0];
            o.pos_type[1] = l.position[1];
            o.pos_type[2] = l.position[2];
            o.pos_type[3] = (float)l.type;
            o.dir_range[0] = l.direction[0];
            o.dir_range[1] = l.direction[1];
            o.dir_range[2] = l.direction[2];
            o.dir_range[3] = l.range;
            std::memcpy(o.diffuse, l.diffuse, 16);
            std::memcpy(o.ambient, l.ambient, 16);
            std::memcpy(o.specular, l.specular, 16);
            o.atten[0] = l.attenuation0;
            o.atten[1] = l.attenuation1;
            o.atten[2] = l.attenuation2;
            o.atten[3] = l.falloff;
            o.spot[0] = std::cos(l.theta * 0.5f);
            o.spot[1] = std::cos(l.phi * 0.5f);
        }
        cb.num_lights = n;
        std::memcpy(m.pData, &cb, sizeof(cb));
        ctx->Unmap(ffp_lighting_cb, 0);
    }
    ID3D11Buffer* cbs[2] = {ffp_transform_cb, ffp_lighting_cb};
    ctx->VSSetConstantBuffers(0, 2, cbs);
}

static void ffp_pixel_apply(const D3D8GenState* s)
{
    static const uint32_t DEFAULTS[2][6] = {{4, 2, 1, 2, 2, 1}, {1, 2, 1, 1, 2, 1}};
    ID3D11DeviceContext* ctx = s->context;
    const uint32_t* rs = s->render_states;
    D3D11_MAPPED_SUBRESOURCE m;
    if (ffp_pixel_cb && SUCCEEDED(ctx->Map(ffp_pixel_cb, 0, D3D11_MAP_WRITE_DISCARD, 0, &m))) {
        FfpPixelCB cb = {};
        d3d8_argb_to_float4(rs[RS_TEXTUREFACTOR], cb.tex_factor);
        if (rs[RS_FOGENABLE]) {
            d3d8_argb_to_float4(rs[RS_FOGCOLOR], cb.fog_color);
            cb.fog_color[3] = 1.0f;
            if (rs[RS_FOGTABLEMODE]) {
                cb.fog_params[0] = ffp_state_float(s, RS_FOGSTART);
                cb.fog_params[1] = ffp_state_float(s, RS_FOGEND);
                cb.fog_params[2] = ffp_state_float(s, RS_FOGDENSITY);
                cb.fog_params[3] = (float)rs[RS_FOGTABLEMODE];
                cb.ps_flags |= 8;
                if (rs[RS_RANGEFOGENABLE])
                    cb.ps_flags |= 16;
            } else {
                cb.ps_flags |= 2;
            }
        }
        if (rs[RS_ALPHATESTENABLE]) {
            cb.alpha_ref = (float)rs[RS_ALPHAREF] / 255.0f;
            cb.alpha_func = rs[RS_ALPHAFUNC];
            cb.ps_flags |= 1;
        }
        if (rs[RS_SPECULARENABLE])
            cb.ps_flags |= 4;
        for (int i = 0; i < 4; ++i) {
            cb.alpha_only[i] = s->texture_type[i] != D3D8GEN_TEX_NONE && ffp_alpha_only(s->texture_format[i]);
            const uint32_t* st = s->stage_states[i];
            uint32_t v[6];
            for (int k = 0; k < 6; ++k) {
                const uint32_t raw = st ? st[TSS_COLOROP + k] : 0;
                v[k] = raw ? raw : DEFAULTS[i ? 1 : 0][k];
            }
            cb.stage_color[i][0] = v[0];
            cb.stage_color[i][1] = v[1];
            cb.stage_color[i][2] = v[2];
            cb.stage_color[i][3] = v[3];
            cb.stage_alpha[i][0] = v[4];
            cb.stage_alpha[i][1] = v[5];
        }
        std::memcpy(m.pData, &cb, sizeof(cb));
        ctx->Unmap(ffp_pixel_cb, 0);
    }
    ctx->PSSetConstantBuffers(0, 1, &ffp_pixel_cb);
}

void d3d8_ffp_apply(const D3D8GenState* s, uint32_t vs_value)
{
    if (!s || !s->context || !s->render_states || !ffp_vs)
        return;
    if (!d3d8_vsh_apply(s, vs_value))
        ffp_vertex_apply(s, vs_value);
    ID3D11PixelShader* ps = d3d8_ffp_ps_get(d3d8_ffp_signature(s));
    if (!ps)
        return;
    s->context->PSSetShader(ps, nullptr, 0);
    ffp_pixel_apply(s);
}
