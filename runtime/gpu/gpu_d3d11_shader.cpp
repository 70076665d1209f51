// The back end's HLSL, compiled at run time with d3dcompiler_47.dll (a full
// compiler is placed beside the program; see scripts/fetch_d3dcompiler.sh).
#include <cstdio>
#include <cstring>

#include "runtime/gpu/gpu_d3d11_internal.h"

#include "gpu_d3d11_shaders.inc"

typedef HRESULT(WINAPI* gpu_d3dcompile_fn)(LPCVOID, SIZE_T, LPCSTR, const D3D_SHADER_MACRO*, ID3DInclude*, LPCSTR,
                                           LPCSTR, UINT, UINT, ID3DBlob**, ID3DBlob**);

const char* gpu_hlsl_source(int which) { return which == 0 ? gpu_hlsl_draw : gpu_hlsl_blit; }

// Looked up once; the window's presenter compiles on its own thread too.
static gpu_d3dcompile_fn gpu_d3dcompile(void)
{
    static const gpu_d3dcompile_fn fn = [] {
        HMODULE m = LoadLibraryA("d3dcompiler_47.dll");
        return m ? (gpu_d3dcompile_fn)(void*)GetProcAddress(m, "D3DCompile") : nullptr;
    }();
    return fn;
}

int gpu_hlsl_compile(const char* source, const char* name, const char* entry, const char* target, ID3DBlob** code,
                     char* message, size_t message_size)
{
    *code = nullptr;
    if (message_size)
        message[0] = 0;
    const gpu_d3dcompile_fn compile = gpu_d3dcompile();
    if (!compile) {
        std::snprintf(message, message_size, "d3dcompiler_47.dll not found");
        return 0;
    }
    ID3DBlob* errors = nullptr;
    const HRESULT hr = compile(source, std::strlen(source), name, nullptr, nullptr, entry, target, 0, 0, code, &errors);
    if (FAILED(hr) || !*code) {
        const char* text = errors ? (const char*)errors->GetBufferPointer() : nullptr;
        std::snprintf(message, message_size, "%s", text && *text ? text : "?");
        if (*code)
            (*code)->Release();
        *code = nullptr;
    }
    if (errors)
        errors->Release();
    return *code != nullptr;
}
