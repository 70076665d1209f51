// Whole scenes for the golden-image tests: a push buffer of NV2A methods in
// the contiguous window (surface, clear, state, vertex arrays, texture,
// vertex program, draws), walked by the range walker into the executor.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "runtime/gpu/nv2a_cpu_draw.h"
#include "runtime/gpu/nv2a_draw.h"
#include "runtime/gpu/nv2a_raster.h"
#include "runtime/gpu/nv2a_tex.h"
#include "runtime/gpu/nv2a_vp.h"
#include "runtime/gpu/nv2a_xform.h"
#include "runtime/gpu/pushbuf_walk.h"
#include "tests/gpu/gpu_test_util.h"
#include "tests/gpu/vsh_builder.h"

enum : uint32_t {
    GS_PB = 0x80100000,
    GS_SURFACE = 0x80200000,
    GS_VERTICES = 0x80300000,
    GS_TEXTURE = 0x80310000,
    GS_SIZE = 64,
    GS_STRIDE = 28, // x y z w, D3D colour, u v
};

struct SceneVertex {
    float x, y, z, w;
    uint32_t argb;
    float u, v;
};

inline uint32_t gs_bits(float f)
{
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

// Collects methods and writes them as a push buffer.
struct SceneBuilder {
    PbWriter pb{GS_PB};
    guest_addr vertices = GS_VERTICES;

    void m(uint32_t method, std::initializer_list<uint32_t> p) { pb.method(0, method, p); }
    void m1(uint32_t method, uint32_t p) { pb.method(0, method, {p}); }
    void mf(uint32_t method, float f) { m1(method, gs_bits(f)); }

    // 64 x 64 linear A8R8G8B8 surface, cleared (colour and depth).
    void surface_and_clear(uint32_t colour, uint32_t depth = 0xFFFFFF00)
    {
        m1(0x0208, 0x08 | 0x100 | 6u << 16 | 6u << 24);
        m1(0x0200, GS_SIZE << 16);
        m1(0x0204, GS_SIZE << 16);
        m1(0x020C, GS_SIZE * 4);
        m1(0x0210, GS_SURFACE);
        m1(0x1D90, colour);
        m1(0x1D8C, depth);
        m1(0x1D94, 0xF1);
    }
    // Vertex arrays: position (slot 0), diffuse (slot 3), texture 0 (slot 9).
    void arrays()
    {
        m1(0x1720 + 0 * 4, vertices);
        m1(0x1720 + 3 * 4, vertices + 16);
        m1(0x1720 + 9 * 4, vertices + 20);
        m1(0x1760 + 0 * 4, 2 | 4 << 4 | GS_STRIDE << 8);
        m1(0x1760 + 3 * 4, 0 | 4 << 4 | GS_STRIDE << 8);
        m1(0x1760 + 9 * 4, 2 | 2 << 4 | GS_STRIDE << 8);
    }
    // Appends vertices to the array and draws them as one batch.
    void draw(uint32_t primitive, const std::vector<SceneVertex>& vs)
    {
        const uint32_t first = (vertices - GS_VERTICES) / GS_STRIDE;
        for (const SceneVertex& v : vs) {
            guest_write(vertices, &v, GS_STRIDE);
            vertices += GS_STRIDE;
        }
        m1(0x17FC, primitive);
        m1(0x1810, (uint32_t)(vs.size() - 1) << 24 | first);
        m1(0x17FC, 0);
    }
    // The frame the window tests show: a 640 x 480 A8R8G8B8 surface cleared
    // to one colour, with a quad of another over 160..480 x 120..360.
    void window_quad(uint32_t surface, uint32_t clear, uint32_t quad)
    {
        m1(0x0208, 0x08 | 0x100);
        m1(0x0200, 640u << 16);
        m1(0x0204, 480u << 16);
        m1(0x020C, 640 * 4);
        m1(0x0210, surface);
        m1(0x1D90, clear);
        m1(0x1D8C, 0xFFFFFF00);
        m1(0x1D94, 0xF1);
        arrays();
        const float x0 = 160, y0 = 120, x1 = 480, y1 = 360;
        draw(8, {{x0, y0, 0, 1, quad, 0, 0},
                 {x1, y0, 0, 1, quad, 0, 0},
                 {x1, y1, 0, 1, quad, 0, 0},
                 {x0, y1, 0, 1, quad, 0, 0}});
    }
    // An 8 x 8 swizzled A8R8G8B8 checker of two colours on stage 0.
    void checker_texture(uint32_t a, uint32_t b)
    {
        uint32_t xm, ym;
        nv2a_swizzle_masks(8, 8, &xm, &ym);
        for (uint32_t y = 0; y < 8; ++y)
            for (uint32_t x = 0; x < 8; ++x)
                guest_st32(GS_TEXTURE + 4 * nv2a_swizzle_index(x, y, xm, ym), ((x ^ y) & 1) ? a : b);
        m1(0x1B00, GS_TEXTURE);
        m1(0x1B04, 0x06u << 8 | 1u << 16 | 3u << 20 | 3u << 24);
        m1(0x1B08, 3 | 3 << 8);
    }
    // Vertex program through the methods: load position 0, words, start 0.
    void program(const std::vector<VshIns>& prog)
    {
        m1(0x1E9C, 0);
        for (const VshIns& in : prog) {
            uint32_t w[4];
            in.encode(w);
            m(0x0B00, {w[0], w[1], w[2], w[3]});
        }
        m1(0x1EA0, 0);
        m1(0x1E94, 2);
    }
    void run() { nv2a_pb_walk_range(GS_PB, pb.at); }
};

// mov o[out] = v[input]
inline VshIns gs_mov_out(uint32_t input, uint32_t out, bool final = false)
{
    VshIns i;
    i.mac = 1;
    i.input = input;
    i.out_mask = 0xF;
    i.out_address = out;
    i.final = final ? 1 : 0;
    return i;
}

// ---- Scenes both back ends draw ----------------------------------------------
// The Direct3D 11 back end compares these with the CPU images, so they carry
// what it needs (a zeta surface, point sampling); neither changes what the
// CPU path draws.
enum : uint32_t {
    GS_CLEAR = 0xFF000000,
    GS_ZETA = 0x80280000,
};

inline void gs_scene_flat_quad(SceneBuilder& b)
{
    b.surface_and_clear(GS_CLEAR);
    b.arrays();
    const uint32_t c = 0xFF2040C0;
    b.draw(8, {{8, 8, 0, 1, c, 0, 0}, {56, 8, 0, 1, c, 0, 0}, {56, 40, 0, 1, c, 0, 0}, {8, 40, 0, 1, c, 0, 0}});
}

inline void gs_scene_textured_modulated_triangle(SceneBuilder& b)
{
    b.surface_and_clear(GS_CLEAR);
    b.arrays();
    b.checker_texture(0xFFFFFFFF, 0xFF00FF00);
    b.m1(0x1B14, 0x01010000); // point sampling, as the CPU path samples
    b.program({gs_mov_out(0, 0), gs_mov_out(3, 3), gs_mov_out(9, 9, true)});
    const uint32_t c = 0xFF808080;
    b.draw(5, {{4, 4, 0.5f, 1, c, 0, 0}, {60, 10, 0.5f, 1, c, 1, 0}, {20, 60, 0.5f, 1, c, 0, 1}});
}

inline void gs_scene_alpha_blended_overlap(SceneBuilder& b)
{
    b.surface_and_clear(GS_CLEAR);
    b.arrays();
    b.m1(0x0304, 1);
    b.m1(0x0344, 0x302);
    b.m1(0x0348, 0x303);
    b.m1(0x0350, 0x8006);
    const uint32_t red = 0x80FF0000, blue = 0x800000FF;
    b.draw(8, {{8, 8, 0, 1, red, 0, 0}, {40, 8, 0, 1, red, 0, 0}, {40, 40, 0, 1, red, 0, 0}, {8, 40, 0, 1, red, 0, 0}});
    b.draw(8, {{24, 24, 0, 1, blue, 0, 0},
               {56, 24, 0, 1, blue, 0, 0},
               {56, 56, 0, 1, blue, 0, 0},
               {24, 56, 0, 1, blue, 0, 0}});
}

// Red at depth 2000, green behind it at 3000 (in front of the clear value
// elsewhere), blue in front of everything at 1000.
inline void gs_scene_depth_tested_pair(SceneBuilder& b)
{
    b.m1(0x0214, GS_ZETA); // the back end keeps a depth buffer per zeta surface
    b.surface_and_clear(GS_CLEAR);
    b.arrays();
    b.m1(0x030C, 1);
    b.m1(0x0354, 0x201);
    b.m1(0x035C, 1);
    b.program({gs_mov_out(0, 0), gs_mov_out(3, 3, true)});
    b.draw(5,
           {{0, 0, 2000, 1, 0xFFFF0000, 0, 0}, {64, 0, 2000, 1, 0xFFFF0000, 0, 0}, {0, 64, 2000, 1, 0xFFFF0000, 0, 0}});
    b.draw(5, {{16, 16, 3000, 1, 0xFF00FF00, 0, 0},
               {64, 16, 3000, 1, 0xFF00FF00, 0, 0},
               {16, 64, 3000, 1, 0xFF00FF00, 0, 0}});
    b.draw(
        5,
        {{24, 4, 1000, 1, 0xFF0000FF, 0, 0}, {40, 4, 1000, 1, 0xFF0000FF, 0, 0}, {32, 20, 1000, 1, 0xFF0000FF, 0, 0}});
}
