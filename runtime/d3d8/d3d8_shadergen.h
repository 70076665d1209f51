// The Direct3D 8 layer's shader side: Direct3D 11 has no fixed-function
// pipeline, so every draw binds generated shaders instead.
//
//   - fixed-function path (d3d8_ff*): one vertex shader driven by constant
//     buffers, and pixel shaders generated per texture-type signature;
//   - register combiners (d3d8_comb*): a pixel shader generated from a
//     pixel-shader value and the combiner render states 200-250;
//   - vertex programs (d3d8_vp*): NV2A vertex-program words translated to a
//     vertex shader.
//
// The device owns its state; before each draw it fills a D3D8GenState view
// with pointers into that state and calls, in this order,
//   d3d8_ffp_apply(view, vertex-shader value);   (vertex side + FFP pixel shader)
//   d3d8_combiner_apply(view);                   (may replace the pixel shader)
// then binds its own blend, depth, rasterizer and sampler state.
// init at CreateDevice, shutdown at the device's last Release; everything
// runs on the one thread that draws (no locking).
#pragma once

#include <windows.h>

#include <d3d11.h>
#include <cstddef>
#include <cstdint>

// ---- The device state the generators read (a view; nothing is copied) ----

enum {
    D3D8GEN_RENDER_STATES = 256, // render-state numbers 0-255 (combiner words at 200-253)
    D3D8GEN_STAGE_STATES = 32,   // texture-stage-state numbers 0-31
    D3D8GEN_STAGES = 4,          // texture stages the shaders sample
    D3D8GEN_MAX_LIGHTS = 8,      // lights the vertex shader evaluates
};

// Resource types of a bound texture (Direct3D 8 numbering).
enum {
    D3D8GEN_TEX_NONE = 0,
    D3D8GEN_TEX_2D = 3,
    D3D8GEN_TEX_VOLUME = 4,
    D3D8GEN_TEX_CUBE = 5,
};

// A light in Direct3D 8's D3DLIGHT8 layout (colours r, g, b, a).
struct D3D8GenLight {
    uint32_t type; // 1 point, 2 spot, 3 directional
    float diffuse[4];
    float specular[4];
    float ambient[4];
    float position[3];
    float direction[3];
    float range;
    float falloff;
    float attenuation0, attenuation1, attenuation2;
    float theta, phi;
};
static_assert(sizeof(D3D8GenLight) == 104, "D3DLIGHT8 layout");

// A material in Direct3D 8's D3DMATERIAL8 layout.
struct D3D8GenMaterial {
    float diffuse[4];
    float ambient[4];
    float specular[4];
    float emissive[4];
    float power;
};
static_assert(sizeof(D3D8GenMaterial) == 68, "D3DMATERIAL8 layout");

// Matrices are row-major, row vectors (v' = v x M), 16 floats each.
struct D3D8GenState {
    ID3D11Device* device;
    ID3D11DeviceContext* context;
    // D3D8GEN_RENDER_STATES words indexed by render-state number; float
    // states (fog start, end, density) hold the float's bits.
    const uint32_t* render_states;
    // D3D8GEN_STAGE_STATES words per stage, or null when the stage has none.
    const uint32_t* stage_states[D3D8GEN_STAGES];
    uint32_t texture_type[D3D8GEN_STAGES];       // D3D8GEN_TEX_*
    uint32_t texture_format[D3D8GEN_STAGES];     // the layer's format code; 0 when none
    const float* world;                          // transform 256
    const float* view;                           // transform 2
    const float* projection;                     // transform 3
    const float* texture_matrix[D3D8GEN_STAGES]; // transforms 16-19
    const D3D8GenLight* lights;                  // light_count records (null when none)
    const uint8_t* light_enabled;                // light_count flags
    uint32_t light_count;
    const D3D8GenMaterial* material; // null reads as all zero
    uint32_t backbuffer_width;
    uint32_t backbuffer_height;
    uint32_t stream0_fvf; // vertex format of stream 0 (vertex programs' layouts)
};

// ---- Run-time HLSL compiler (d3dcompiler_47.dll beside the program) ----

// D3DCompile flags the generators use.
enum {
    D3D8GEN_COMPILE_OPT3 = 1 << 15, // D3DCOMPILE_OPTIMIZATION_LEVEL3
};

// Compiles `source` (entry "main"); S_OK with *code set, or the compiler's
// error with its message in `message` (empty when it gave none).
HRESULT d3d8_hlsl_compile(const char* source, const char* name, const char* target, uint32_t flags, ID3DBlob** code,
                          char* message, size_t message_size);

// ---- Fixed-function path ----

HRESULT d3d8_ffp_init(ID3D11Device* device);
void d3d8_ffp_shutdown(void);
// Binds the vertex side (a vertex program when `vs_value` is a valid
// program handle, else the fixed vertex shader for format `vs_value`), fills
// the constant buffers and binds the pixel shader of the bound textures'
// signature.
void d3d8_ffp_apply(const D3D8GenState* state, uint32_t vs_value);

// Signature of the bound textures: 2 bits per stage, 0 2-D or none, 1 cube,
// 2 volume.
uint32_t d3d8_ffp_signature(const D3D8GenState* state);
// The pixel shader of a signature (compiled and cached on first use), or
// null when it cannot be built.
ID3D11PixelShader* d3d8_ffp_ps_get(uint32_t signature);
// Writes the pixel shader text of a signature; its length, or -1 when it
// does not fit.
int d3d8_ffp_ps_source(uint32_t signature, char* buffer, size_t size);
// The fixed vertex shader's text.
const char* d3d8_ffp_vs_source(void);
// The input layout of a vertex format against the fixed vertex shader.
ID3D11InputLayout* d3d8_ffp_input_layout(uint32_t fvf);
// Row-major 4 x 4 helpers: out = a x b; out = inverse(m), or the transpose
// of m when m is singular.
void d3d8_matrix_multiply(float* out, const float* a, const float* b);
void d3d8_matrix_inverse(float* out, const float* m);

// ---- Register combiners ----

HRESULT d3d8_combiner_init(ID3D11Device* device);
void d3d8_combiner_shutdown(void);
// SetRenderState of 200-253.
void d3d8_combiner_mark_dirty(void);
// SetPixelShader.
void d3d8_combiner_set_shader(uint32_t value);
// 1 when a combiner pixel shader (and its constants) was bound, else 0.
int d3d8_combiner_apply(const D3D8GenState* state);

struct D3D8CombinerInput {
    uint8_t reg, alpha, map;
};
struct D3D8CombinerOutput {
    uint8_t ab, cd, sum, cd_dot, ab_dot, mux, map, pad;
};
// A decoded setup; zero-filled before it is built, so equal setups are equal
// bytes (the cache hashes and compares them).
struct D3D8CombinerDesc {
    uint32_t stages; // 1-8
    D3D8CombinerInput rgb_in[8][4];
    D3D8CombinerInput alpha_in[8][4];
    D3D8CombinerOutput rgb_out[8];
    D3D8CombinerOutput alpha_out[8];
    D3D8CombinerInput final_in[7]; // A-G
    uint8_t tex_mode[4];           // 0 2-D, 1 volume, 2 cube, 3 none
    uint8_t top_byte;
    uint8_t pad[2];
    uint32_t c0[8], c1[8]; // ARGB words
    uint32_t fc0, fc1;
};

// Decodes a pixel-shader value and the combiner words of `render_states`.
void d3d8_combiner_build_desc(D3D8CombinerDesc* desc, uint32_t value, const uint32_t* render_states);
// Writes the pixel shader text; its length, or -1 when it does not fit.
int d3d8_combiner_hlsl(const D3D8CombinerDesc* desc, char* buffer, size_t size);

// ---- Vertex programs ----

enum {
    D3D8_VSH_HANDLE_BASE = 0x10000, // handle = base + slot
    D3D8_VSH_SLOTS = 128,
    D3D8_VSH_MAX_INSNS = 136,
    D3D8_VSH_CONSTANTS = 192,
};

HRESULT d3d8_vsh_init(ID3D11Device* device);
void d3d8_vsh_shutdown(void);
// SetVertexShaderConstant: registers first .. min(first + count, 192) - 1.
void d3d8_vsh_set_constants(int first, const float* data, int count);
// 1 when `value` names a valid program and it was bound, else 0.
int d3d8_vsh_apply(const D3D8GenState* state, uint32_t value);
// Stores a program (4 words per instruction) into a slot; 0, or -1 for a
// bad slot, no words or more than 136 instructions.
int d3d8_vsh_program_store(uint32_t slot, const uint32_t* words, uint32_t count);
// Writes the vertex shader text of a program (decoded as the translator
// decodes it); its length, 0 when nothing was written.
int d3d8_vsh_hlsl(const uint32_t* words, uint32_t count, char* buffer, size_t size);

// ---- Counters for tests and diagnostics ----

struct D3D8ShaderGenStats {
    uint32_t ffp_ps_compiles; // pixel shaders built for a signature
    uint32_t combiner_compiles;
    uint32_t vsh_compiles;
    uint32_t ffp_layouts; // input layouts the fixed path created
};
D3D8ShaderGenStats d3d8_shadergen_stats(void);
// The cached fixed-function signatures, oldest first; how many.
int d3d8_ffp_ps_cached(uint32_t* signatures, int max);
