// Run-time HLSL compiler and the helpers the three generators share.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "runtime/d3d8/d3d8_shadergen_internal.h"

D3D8ShaderGenStats d3d8_shadergen_counters;

D3D8ShaderGenStats d3d8_shadergen_stats(void) { return d3d8_shadergen_counters; }

typedef HRESULT(WINAPI* d3d8_d3dcompile_fn)(LPCVOID, SIZE_T, LPCSTR, const D3D_SHADER_MACRO*, ID3DInclude*, LPCSTR,
                                            LPCSTR, UINT, UINT, ID3DBlob**, ID3DBlob**);

static d3d8_d3dcompile_fn d3d8_d3dcompile(void)
{
    // Looked up once; the library stays loaded for the process.
    static d3d8_d3dcompile_fn fn;
    static bool tried;
    if (!tried) {
        tried = true;
        if (HMODULE m = LoadLibraryA("d3dcompiler_47.dll"))
            fn = (d3d8_d3dcompile_fn)(void*)GetProcAddress(m, "D3DCompile");
    }
    return fn;
}

HRESULT d3d8_hlsl_compile(const char* source, const char* name, const char* target, uint32_t flags, ID3DBlob** code,
                          char* message, size_t message_size)
{
    *code = nullptr;
    if (message_size)
        message[0] = 0;
    const d3d8_d3dcompile_fn compile = d3d8_d3dcompile();
    if (!compile) {
        std::snprintf(message, message_size, "d3dcompiler_47.dll not found");
        return E_FAIL;
    }
    ID3DBlob* errors = nullptr;
    HRESULT hr = compile(source, std::strlen(source), name, nullptr, nullptr, "main", target, flags, 0, code, &errors);
    if (SUCCEEDED(hr) && !*code)
        hr = E_FAIL;
    if (FAILED(hr)) {
        if (errors && errors->GetBufferSize() && message_size)
            std::snprintf(message, message_size, "%.*s", (int)errors->GetBufferSize(),
                          (const char*)errors->GetBufferPointer());
        if (*code)
            (*code)->Release();
        *code = nullptr;
    }
    if (errors)
        errors->Release();
    return hr;
}

uint32_t d3d8_fnv1a(const void* data, size_t size)
{
    const uint8_t* p = (const uint8_t*)data;
    uint32_t h = 0x811C9DC5u;
    for (size_t i = 0; i < size; ++i) {
        h ^= p[i];
        h *= 16777619u;
    }
    return h;
}

void d3d8_argb_to_float4(uint32_t argb, float* out)
{
    out[0] = (float)((argb >> 16) & 0xFF) / 255.0f;
    out[1] = (float)((argb >> 8) & 0xFF) / 255.0f;
    out[2] = (float)(argb & 0xFF) / 255.0f;
    out[3] = (float)(argb >> 24) / 255.0f;
}

void d3d8_text_init(D3D8Text* t, char* buffer, size_t size)
{
    t->buffer = buffer;
    t->size = size;
    t->length = 0;
    t->overflow = size == 0;
    if (size)
        buffer[0] = 0;
}

bool d3d8_text_append(D3D8Text* t, const char* format, ...)
{
    if (t->overflow)
        return false;
    va_list args;
    va_start(args, format);
    const size_t room = t->size - t->length;
    const int n = std::vsnprintf(t->buffer + t->length, room, format, args);
    va_end(args);
    if (n < 0 || (size_t)n >= room) {
        // Keep what fitted, terminated; nothing more is written.
        t->buffer[t->size - 1] = 0;
        t->length = t->size - 1;
        t->overflow = true;
        return false;
    }
    t->length += (size_t)n;
    return true;
}
