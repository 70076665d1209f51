// Draw-path fixture: a placed guest window, the draw seams installed, a
// 64 x 64 colour surface and a back end that records what it is handed.
#pragma once

#include <cstring>
#include <vector>

#include "runtime/gpu/gpu_backend.h"
#include "runtime/gpu/gpu_services.h"
#include "runtime/gpu/nv2a_draw.h"
#include "runtime/gpu/nv2a_vp.h"
#include "runtime/gpu/nv2a_xform.h"
#include "runtime/gpu/pgraph.h"
#include "runtime/kernel/memory/guest_range.h"
#include "tests/gpu/gpu_test_util.h"

// Where guest RAM ends in the placed window: the first address the checked
// ranges refuse.
inline uint32_t guest_ram_end_probe(void)
{
    uint32_t lo = 0x10000, hi = 0x10000000;
    while (hi - lo > 1) {
        const uint32_t mid = lo + (hi - lo) / 2;
        (guest_range_ok(0x10000, mid - 0x10000, GUEST_WIN_RAM) ? lo : hi) = mid;
    }
    return lo;
}

struct CapturedBatch {
    GpuTarget target;
    std::vector<GpuVertex> vertices;
    bool textured;
    GpuTextureDesc texture;
    GpuRenderState state;
};

inline std::vector<CapturedBatch>& captured_batches()
{
    static std::vector<CapturedBatch> batches;
    return batches;
}

inline uint32_t capture_draw(const GpuTarget* t, const GpuDrawBatch* b)
{
    CapturedBatch c{
        *t, std::vector<GpuVertex>(b->vertices, b->vertices + b->count), b->texture != nullptr, {}, *b->state};
    if (b->texture)
        c.texture = *b->texture;
    captured_batches().push_back(c);
    return 0;
}

inline uint32_t float_bits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

static const guest_addr DRAW_SURFACE = 0x80400000, DRAW_VERTS = 0x80500000;

class DrawPath : public PlacedWindow {
protected:
    void SetUp() override
    {
        PlacedWindow::SetUp();
        nv2a_pgraph_reset_for_test();
        nv2a_draw_reset_for_test();
        captured_batches().clear();
        static const GpuBackendOps ops = {nullptr, capture_draw, nullptr};
        nv2a_register_backend(&ops);
        guest_fill(DRAW_VERTS, 0, 0x10000);
        m(0x0208, 0x5);          // A8R8G8B8 linear
        m(0x0200, 64u << 16);    // clip 64 wide at 0
        m(0x0204, 64u << 16);    // 64 high at 0
        m(0x020C, 256);          // pitch
        m(0x0210, DRAW_SURFACE); // colour offset (already a window address)
    }
    void TearDown() override
    {
        nv2a_register_backend(nullptr);
        gpu_services = GpuServices{};
        PlacedWindow::TearDown();
    }
    static void m(uint32_t method, uint32_t p) { nv2a_method_dispatch(0, method, p); }
    static void mf(uint32_t method, float f) { m(method, float_bits(f)); }
    static PgraphState* g() { return nv2a_pgraph(); }
    // Attribute slot: array offset and format word (type, size, stride).
    static void attr(uint32_t slot, guest_addr offset, uint32_t type, uint32_t size, uint32_t stride)
    {
        m(0x1720 + 4 * slot, offset);
        m(0x1760 + 4 * slot, type | size << 4 | stride << 8);
    }
    static void identity_composite()
    {
        for (uint32_t i = 0; i < 16; ++i)
            mf(0x0680 + 4 * i, i % 5 == 0 ? 1.0f : 0.0f);
    }
};
