// A 64 x 64 colour surface in the contiguous window with guard bytes around
// it, PGRAPH state set through the method executor, and transformed vertices
// built by hand, for the rasteriser tests.
#pragma once

#include <cmath>
#include <cstring>

#include "runtime/gpu/gpu_services.h"
#include "runtime/gpu/nv2a_cpu_draw.h"
#include "runtime/gpu/nv2a_draw.h"
#include "runtime/gpu/nv2a_raster.h"
#include "tests/gpu/gpu_test_util.h"

enum : uint32_t {
    RT_SURFACE = 0x80200000, // colour surface (guest address, taken as is)
    RT_GUARD = 4096,         // guard bytes before and after it
    RT_GUARD_BYTE = 0xA5,
};

class RasterWindow : public PlacedWindow {
protected:
    void SetUp() override
    {
        PlacedWindow::SetUp();
        nv2a_pgraph_reset_for_test();
        nv2a_clear_reset_for_test();
        nv2a_draw_reset_for_test();
        nv2a_raster_reset_for_test();
        nv2a_cpu_draw_reset_for_test();
        gpu_services = GpuServices{};
    }
    void TearDown() override
    {
        nv2a_raster_queue_clear();
        gpu_services = GpuServices{};
        nv2a_register_backend(nullptr);
        PlacedWindow::TearDown();
    }
    static void m(uint32_t method, uint32_t p) { nv2a_method_dispatch(0, method, p); }
    static void mf(uint32_t method, float f)
    {
        uint32_t b;
        std::memcpy(&b, &f, 4);
        m(method, b);
    }
    // A linear (or swizzled) surface of w x h pixels, 4 or 2 bytes each,
    // cleared to `fill`, with guard bytes on both sides.
    void surface(uint32_t w, uint32_t h, uint32_t bpp = 4, bool swizzled = false, uint32_t fill = 0)
    {
        w_ = w, h_ = h, bpp_ = bpp;
        pitch_ = w * bpp;
        guest_fill(RT_SURFACE - RT_GUARD, RT_GUARD_BYTE, RT_GUARD);
        guest_fill(RT_SURFACE + pitch_ * h, RT_GUARD_BYTE, RT_GUARD);
        for (uint32_t i = 0; i < w * h; ++i)
            bpp == 4 ? guest_st32(RT_SURFACE + i * 4, fill) : guest_st16(RT_SURFACE + i * 2, (uint16_t)fill);
        uint32_t log2w = 0, log2h = 0;
        while ((1u << log2w) < w)
            ++log2w;
        while ((1u << log2h) < h)
            ++log2h;
        m(0x0208, (bpp == 4 ? 0x8u : 0x3u) | (swizzled ? 0x200u : 0x100u) | log2w << 16 | log2h << 24);
        m(0x0200, w << 16);
        m(0x0204, h << 16);
        m(0x020C, swizzled ? 0 : pitch_);
        m(0x0210, RT_SURFACE);
    }
    uint32_t pixel(uint32_t x, uint32_t y) const
    {
        return bpp_ == 4 ? guest_ld32(RT_SURFACE + y * pitch_ + x * 4) : guest_ld16(RT_SURFACE + y * pitch_ + x * 2);
    }
    uint32_t count(uint32_t value) const
    {
        uint32_t n = 0;
        for (uint32_t y = 0; y < h_; ++y)
            for (uint32_t x = 0; x < w_; ++x)
                n += pixel(x, y) == value;
        return n;
    }
    bool guards_intact() const
    {
        for (uint32_t i = 0; i < RT_GUARD; ++i)
            if (guest_ld8(RT_SURFACE - RT_GUARD + i) != RT_GUARD_BYTE ||
                guest_ld8(RT_SURFACE + pitch_ * h_ + i) != RT_GUARD_BYTE)
                return false;
        return true;
    }
    static TransformedVertex vtx(float x, float y, float z = 0.5f, uint32_t argb = 0xFFFFFFFF, float w = 1.0f)
    {
        TransformedVertex v = {};
        v.pos[0] = x, v.pos[1] = y, v.pos[2] = z, v.pos[3] = w;
        v.diffuse[0] = (float)((argb >> 16) & 0xFF) / 255.0f;
        v.diffuse[1] = (float)((argb >> 8) & 0xFF) / 255.0f;
        v.diffuse[2] = (float)(argb & 0xFF) / 255.0f;
        v.diffuse[3] = (float)(argb >> 24) / 255.0f;
        return v;
    }
    static void tri(const TransformedVertex& a, const TransformedVertex& b, const TransformedVertex& c)
    {
        nv2a_triangle_setup(&a, &b, &c);
    }
    static void flush() { nv2a_raster_parallel(); }

    uint32_t w_ = 0, h_ = 0, bpp_ = 4, pitch_ = 0;
};
