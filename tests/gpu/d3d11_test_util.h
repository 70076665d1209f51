// A Direct3D 11 back end over the placed guest memory window, started fresh
// for each test and torn down after it, with helpers that draw into a guest
// surface and read it back.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "runtime/gpu/gpu_d3d11.h"
#include "runtime/gpu/gpu_d3d11_internal.h"
#include "runtime/gpu/nv2a_tex.h"
#include "runtime/gpu/pgraph.h"
#include "tests/gpu/gpu_test_util.h"

enum : uint32_t {
    D3T_SURFACE = 0x80200000,
    D3T_TEXTURE = 0x80300000,
    D3T_SIZE = 16,
};

class D3d11Test : public PlacedWindow {
protected:
    void SetUp() override
    {
        PlacedWindow::SetUp();
        nv2a_pgraph_reset_for_test();
        gpu_d3d11_reset();
        guest_fill(D3T_SURFACE, 0xEE, D3T_SIZE * D3T_SIZE * 4 + 64);
    }
    void TearDown() override
    {
        gpu_d3d11_reset();
        gpu_d3d11_force_failure(0);
        for (const char* n : set_)
            gpu_setenv(n, nullptr);
        PlacedWindow::TearDown();
    }
    void env(const char* name, const char* value)
    {
        gpu_setenv(name, value);
        set_.push_back(name);
    }
    // Starts the back end; fails the test when there is no device.
    void start()
    {
        StderrCapture err;
        ASSERT_EQ(gpu_backend_ensure_init(), 1) << err.take();
    }
    static GpuTarget target(guest_addr at = D3T_SURFACE, uint32_t size = D3T_SIZE, uint32_t bpp = 4)
    {
        return GpuTarget{at, size, size, size * bpp, bpp, 1, 1};
    }
    static GpuRenderState opaque()
    {
        GpuRenderState s = {};
        s.colour_mask = 0x01010101;
        s.alpha_func = 0x207;
        s.depth_func = 0x203;
        s.stencil_func = 0x207;
        s.stencil_func_mask = s.stencil_write_mask = 0xFF;
        s.stencil_fail = s.stencil_zfail = s.stencil_pass = 0x1E00;
        return s;
    }
    // Two triangles covering the whole surface in one colour.
    static std::vector<GpuVertex> quad(uint32_t argb, float size = D3T_SIZE, float z = 0)
    {
        return {{0, 0, z, 1, argb, 0, 0}, {size, 0, z, 1, argb, size, 0},       {size, size, z, 1, argb, size, size},
                {0, 0, z, 1, argb, 0, 0}, {size, size, z, 1, argb, size, size}, {0, size, z, 1, argb, 0, size}};
    }
    static uint32_t draw(const GpuTarget& t, const std::vector<GpuVertex>& v, const GpuRenderState& s,
                         const GpuTextureDesc* tex = nullptr)
    {
        const GpuDrawBatch b = {v.data(), (uint32_t)v.size(), tex, &s};
        return gpu_draw(&t, &b);
    }
    // Two frame ends: the frame drawn before the first reaches guest memory
    // at the second.
    static void flip2()
    {
        gpu_frame_end(nullptr);
        gpu_frame_end(nullptr);
    }
    static uint32_t px(uint32_t x, uint32_t y, guest_addr at = D3T_SURFACE, uint32_t size = D3T_SIZE)
    {
        return guest_ld32(at + (y * size + x) * 4);
    }
    static uint32_t count(uint32_t value, guest_addr at = D3T_SURFACE, uint32_t size = D3T_SIZE)
    {
        uint32_t n = 0;
        for (uint32_t i = 0; i < size * size; ++i)
            n += guest_ld32(at + i * 4) == value;
        return n;
    }

    std::vector<const char*> set_;
};
