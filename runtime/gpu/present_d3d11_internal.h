// The presenter's Direct3D 11 objects, shared by its files and its tests.
// Everything here belongs to the window thread.
#pragma once

#include <windows.h>

#include <d3d11.h>
#include <dxgi.h>

#include <cstdint>

#include "runtime/gpu/present_d3d11.h"

struct PresentD3D {
    HWND window;
    ID3D11Device* dev;
    ID3D11DeviceContext* ctx;
    IDXGISwapChain* swap;
    ID3D11RenderTargetView* bb_rtv;
    uint32_t client_w, client_h; // 0 x 0 until the first frame
    // The display buffer's texture.
    ID3D11Texture2D* frame_tex;
    ID3D11ShaderResourceView* frame_srv;
    uint32_t frame_w, frame_h;
    ID3D11SamplerState* sampler;
    int point; // point sampling
    ID3D11Buffer* cb;
    ID3D11VertexShader* vs;
    ID3D11PixelShader* ps;
    // Upscalers: compiled on first use, never retried after a failure.
    ID3D11PixelShader* up_ps;
    ID3D11PixelShader* cas_ps;
    int up_failed;
    ID3D11Texture2D* up_tex;
    ID3D11RenderTargetView* up_rtv;
    ID3D11ShaderResourceView* up_srv;
    uint32_t up_w, up_h;
    // The back end's frame, opened on this device.
    ID3D11Texture2D* shared_tex;
    IDXGIKeyedMutex* shared_mutex;
    ID3D11ShaderResourceView* shared_srv;
    uint32_t shared_w, shared_h;
    uint32_t shared_generation; // the generation last opened
    int64_t shared_presented;   // frame count last presented, -1 forces a draw
    char shot[MAX_PATH];        // screenshot base path, empty when none
};
extern PresentD3D present_d3d;

// Creates what the presenter draws with on present_d3d.dev: shaders,
// constant buffer, sampler and the frame texture of w x h. 0 on any failure,
// with the shader message reported.
int present_d3d_objects_create(uint32_t frame_w, uint32_t frame_h);
// Clears rtv (w x h) to black and draws a source of src_w x src_h into it
// as the stretch and upscaling switches say.
void present_d3d_draw(ID3D11ShaderResourceView* src, uint32_t src_w, uint32_t src_h, ID3D11RenderTargetView* rtv,
                      uint32_t w, uint32_t h);
// Compiles the upscalers on first use and keeps an intermediate target of
// w x h; 0 when they cannot be used (the plain stretch is drawn instead).
int present_upscaler_prepare(uint32_t w, uint32_t h);
// Opens a newly published shared frame, or drops a withdrawn one.
void present_shared_frame_follow(void);
// Writes the screenshot when its request file exists (before Present).
void present_screenshot_poll(void);
// Releases the upscalers' intermediate target and the opened shared frame.
void present_d3d_release_targets(void);

// Tests: 1 fails the device, 2 the present shader, 3 the upscaler shaders;
// 0 none.
void present_d3d_force_failure(int stage);
