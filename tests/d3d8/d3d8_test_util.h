// A window and a Direct3D 8 layer device on it for the layer's tests, with
// helpers that read pixels back.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/d3d8/d3d8.h"
#include "runtime/d3d8/d3d8_internal.h"
#include "runtime/d3d8/d3d8_state.h"
#include "tests/kit/test_guest.h"

// Hidden unless asked: only the screenshot test shows its window on the
// shared display, which other tests' windows would otherwise cover.
inline HWND d3d8_test_window(bool visible = false, int w = 640, int h = 480)
{
    static bool registered;
    if (!registered) {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "d3d8_test";
        RegisterClassA(&wc);
        registered = true;
    }
    RECT rc = {0, 0, w, h};
    AdjustWindowRect(&rc, WS_OVERLAPPEDWINDOW, FALSE);
    HWND win =
        CreateWindowA("d3d8_test", "d3d8 test", WS_OVERLAPPEDWINDOW | (visible ? WS_VISIBLE : 0), 0, 0,
                      rc.right - rc.left, rc.bottom - rc.top, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    return win;
}

class D3D8Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        window_ = d3d8_test_window();
        ASSERT_NE(window_, nullptr);
        D3D8PresentParameters pp = {};
        // Pre-transformed vertices are placed against the back-buffer size:
        // the drawing tests' targets are this size too.
        pp.back_buffer_width = 32;
        pp.back_buffer_height = 32;
        pp.windowed = TRUE;
        pp.device_window = window_;
        StderrCapture err;
        ASSERT_EQ(Direct3DCreate8(0)->CreateDevice(0, 1, window_, 0, &pp, &dev_), D3D8_OK) << err.take();
    }
    void TearDown() override
    {
        if (dev_) {
            dev_->SetRenderTarget(nullptr, nullptr);
            for (uint32_t s = 0; s < 4; ++s)
                dev_->SetTexture(s, nullptr);
            dev_->SetStreamSource(0, nullptr, 0);
            dev_->SetIndices(nullptr, 0);
            while (dev_->Release()) {
            }
        }
        DestroyWindow(window_);
    }
    // A render target of the layer's A8R8G8B8 code, cleared to `argb`, set
    // as the current target with a viewport over it.
    D3D8Surface* target(uint32_t w, uint32_t h, uint32_t argb = 0xFF000000)
    {
        D3D8Surface* rt = nullptr;
        EXPECT_EQ(dev_->CreateRenderTarget(w, h, D3D8FMT_A8R8G8B8, D3D8_MULTISAMPLE_NONE, FALSE, &rt), D3D8_OK);
        if (!rt)
            return nullptr;
        EXPECT_EQ(dev_->SetRenderTarget(rt, nullptr), D3D8_OK);
        const D3D8Viewport vp = {0, 0, w, h, 0.0f, 1.0f};
        dev_->SetViewport(&vp);
        dev_->Clear(0, nullptr, D3D8_CLEAR_TARGET | D3D8_CLEAR_ZBUFFER, argb, 1.0f, 0);
        return rt;
    }
    // The surface's texels as 0xAARRGGBB words (B8G8R8A8 memory order).
    static std::vector<uint32_t> pixels(D3D8Surface* s, uint32_t w, uint32_t h)
    {
        std::vector<uint32_t> out((size_t)w * h);
        D3D8LockedRect lr = {};
        EXPECT_EQ(s->LockRect(&lr, nullptr, D3D8_LOCK_READONLY), D3D8_OK);
        if (!lr.bits)
            return out;
        for (uint32_t y = 0; y < h; ++y)
            std::memcpy(&out[(size_t)y * w], (uint8_t*)lr.bits + (size_t)y * lr.pitch, (size_t)w * 4);
        s->UnlockRect();
        return out;
    }

    HWND window_ = nullptr;
    D3D8Device* dev_ = nullptr;
};

// Pre-transformed vertex with a diffuse colour and one texture coordinate.
struct D3D8TestVertex {
    float x, y, z, rhw;
    uint32_t diffuse;
    float u, v;
};
enum : uint32_t {
    D3D8_TEST_FVF = D3D8FVF_XYZRHW | D3D8FVF_DIFFUSE | (1u << D3D8FVF_TEXCOUNT_SHIFT)
};
