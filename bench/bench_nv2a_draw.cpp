// Draw-path throughput, printed side by side in one run: whole-texture
// decoding as a ratio to memcpy of the same bytes, vertices per second of a
// 12-instruction vertex program, and methods per second of the push-buffer
// walk with method dispatch over a synthetic 4 MB push buffer.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/gpu/nv2a_draw.h"
#include "runtime/gpu/nv2a_tex.h"
#include "runtime/gpu/nv2a_vp.h"
#include "runtime/gpu/pgraph.h"
#include "runtime/gpu/pushbuf_walk.h"
#include "runtime/kernel/memory/guest_range.h"
#include "tests/gpu/vsh_builder.h"

static const guest_addr BENCH_TEX = 0x80000000, BENCH_PAL = 0x81000000, BENCH_PB = 0x82000000;
static uint64_t bench_sink;

static double seconds_since(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Best of a few runs of fn, in seconds.
template <typename F> static double best_of(int runs, F fn)
{
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        fn();
        const double s = seconds_since(t0);
        best = s < best ? s : best;
    }
    return best;
}

static void bench_textures(void)
{
    const uint32_t side = 1024;
    std::vector<uint32_t> out(side * side);
    std::vector<uint8_t> copy(side * side * 4);
    uint8_t* src = guest_ptr(BENCH_TEX);
    for (uint32_t i = 0; i < side * side * 4; ++i)
        src[i] = (uint8_t)(i * 2654435761u >> 24);
    for (uint32_t i = 0; i < 256; ++i)
        guest_st32(BENCH_PAL + 4 * i, 0xFF000000u | i * 0x010101u);
    static const struct {
        const char* name;
        uint32_t format, bytes;
    } rows[] = {
        {"swizzled 32-bit", 0x06, 4 * side * side},
        {"palette 8-bit  ", 0x0B, side * side},
        {"DXT1           ", 0x0C, side * side / 2},
        {"DXT5           ", 0x0F, side * side},
    };
    std::printf("texture decode, %ux%u (source bytes):\n", side, side);
    for (const auto& r : rows) {
        const GpuTextureDesc d = {BENCH_TEX, side, side, 0, r.format, 3, 3, 1, 0, BENCH_PAL, 3};
        const double dec = best_of(7, [&] { bench_sink += nv2a_texture_decode(&d, out.data()) + out[77]; });
        const double mem = best_of(7, [&] {
            std::memcpy(copy.data(), src, r.bytes);
            bench_sink += copy[r.bytes / 2];
        });
        const double mb = r.bytes / 1048576.0;
        std::printf("  %s  %8.1f MB/s   memcpy %8.1f MB/s   ratio %.3f\n", r.name, mb / dec, mb / mem, mem / dec);
    }
}

// A transform as titles write them: four dp4 for the position, a
// perspective divide with rcc and mad with the viewport, colour and texture
// moves.
static void bench_load_program(void)
{
    std::vector<VshIns> p;
    for (uint32_t r = 0; r < 4; ++r) { // R0.xyzw = dp4(v0, c[96 + r])
        VshIns d;
        d.mac = 7;
        d.constant = 96 + r;
        d.b.source = VSRC_CONST;
        d.mac_mask = 8u >> r;
        d.temp = 0;
        p.push_back(d);
    }
    VshIns rcc; // R1 = rcc(R0.w)
    rcc.ilu = 3;
    rcc.c.source = VSRC_TEMP;
    rcc.c.swizzle[0] = 3;
    rcc.ilu_mask = 0xF;
    rcc.temp = 1;
    p.push_back(rcc);
    VshIns mul; // R0.xyz = R0 * R1
    mul.mac = 2;
    mul.a.source = mul.b.source = VSRC_TEMP;
    mul.b.temp = 1;
    mul.mac_mask = 0xE;
    p.push_back(mul);
    VshIns mad; // o0.xyz = R0 * c[58] + c[59]
    mad.mac = 4;
    mad.a.source = VSRC_TEMP;
    mad.b.source = mad.c.source = VSRC_CONST;
    mad.constant = 58;
    mad.out_mask = 0xE;
    p.push_back(mad);
    VshIns w; // o0.w = R0.w
    w.mac = 1;
    w.a.source = VSRC_TEMP;
    w.out_mask = 1;
    p.push_back(w);
    for (uint32_t i = 0; i < 4; ++i) { // diffuse, specular, texture 0 and 1
        VshIns m;
        m.mac = i == 1 ? 2 : 1;
        m.input = i == 0 ? 3 : i == 1 ? 4 : 9 + (i - 2);
        m.b.source = VSRC_CONST;
        m.constant = 60;
        m.out_mask = 0xF;
        m.out_address = i == 0 ? 3 : i == 1 ? 4 : 9 + (i - 2);
        m.final = i == 3;
        p.push_back(m);
    }
    vsh_load(p);
    for (uint32_t c = 0; c < NV2A_VSH_CONSTANTS; ++c)
        vsh_constant(c, 1.0f + c, 0.5f, 0.25f, 1.0f);
}

static void bench_vertex_program(void)
{
    bench_load_program();
    const uint32_t n = 2000000;
    float in[16][4];
    for (auto& v : in)
        for (int i = 0; i < 4; ++i)
            v[i] = 0.1f * (float)(i + 1);
    TransformedVertex out;
    const double dec = best_of(3, [&] {
        for (uint32_t i = 0; i < n; ++i) {
            in[0][0] = (float)i;
            bench_sink += (uint64_t)nv2a_vsh_run_decoded(in, &out) + (uint64_t)out.pos[0];
        }
    });
    const double ref = best_of(3, [&] {
        for (uint32_t i = 0; i < n; ++i) {
            in[0][0] = (float)i;
            bench_sink += (uint64_t)nv2a_vsh_run_reference(in, &out) + (uint64_t)out.pos[0];
        }
    });
    std::printf("vertex program, 12 instructions:\n  decoded   %8.2f M vertices/s\n  reference %8.2f M vertices/s   "
                "decoded / reference %.2f\n",
                n / dec / 1e6, n / ref / 1e6, ref / dec);
}

// A 4 MB push buffer of state the title sends between draws: constant
// uploads, texture stage and combiner words, vertex formats and render state.
static uint32_t bench_build_push_buffer(void)
{
    guest_addr at = BENCH_PB;
    uint32_t methods = 0;
    auto word = [&](uint32_t w) {
        guest_st32(at, w);
        at += 4;
    };
    auto run = [&](uint32_t m, uint32_t n, uint32_t seed, bool same = false) {
        word((same ? 0x40000000u : 0u) | n << 18 | m);
        for (uint32_t i = 0; i < n; ++i)
            word(seed * 31 + i);
        methods += n;
    };
    const guest_addr end = BENCH_PB + 0x400000 - 256;
    for (uint32_t k = 0;; ++k) {
        if (at >= end)
            break;
        run(0x1EA4, 1, 96); // constant load
        word(0x40000000u | 32u << 18 | 0x0B80);
        for (uint32_t i = 0; i < 32; ++i)
            word(0x3F800000u + i);
        methods += 32;
        run(0x1B00, 8, k);          // texture stage 0
        run(0x0260, 8, k);          // combiner alpha inputs
        run(0x1760, 16, 0x1432);    // vertex formats
        run(0x0300, 4, 1);          // alpha test, blend, cull, depth
        run(0x0344, 6, 0x302);      // blend factors, depth function
        run(0x0A20, 4, 0x3F800000); // viewport offset (context constant)
    }
    return methods;
}

static double bench_walk_seconds(uint32_t* methods)
{
    nv2a_pb_reset_for_test();
    *methods = bench_build_push_buffer();
    return best_of(5, [&] {
        nv2a_pb_walk_range(BENCH_PB, BENCH_PB + 0x400000 - 256);
        bench_sink += nv2a_pgraph()->blend_src;
    });
}

static void bench_push_buffer(void)
{
    uint32_t methods;
    _putenv("RECOMP_PB_SCAN=1");
    const double scan = bench_walk_seconds(&methods);
    _putenv("RECOMP_PB_SCAN=");
    _putenv("RECOMP_PB_EXEC=1");
    const double exec = bench_walk_seconds(&methods);
    std::printf(
        "push-buffer walk + method dispatch, 4 MB (%u methods):\n  %8.2f M methods/s (goal: 100)   walk alone %.2f M "
        "methods/s (dispatch takes %.0f%%)\n",
        methods, methods / exec / 1e6, methods / scan / 1e6, 100.0 * (exec - scan) / exec);
}

int main()
{
    // The guest window: 4 GB reserved, the contiguous part that the
    // benchmark touches committed.
    uint8_t* base = (uint8_t*)VirtualAlloc(nullptr, 0x100000000ull, MEM_RESERVE, PAGE_NOACCESS);
    if (!base || !VirtualAlloc(base + 0x80000000ull, 0x3000000, MEM_COMMIT, PAGE_READWRITE)) {
        std::printf("cannot reserve the guest window\n");
        return 1;
    }
    guest_base = base;
    static const GuestRangeLayout layout = {GUEST_WIN_CONTIG, 0};
    guest_range_use_layout(&layout);
    nv2a_pgraph()->stages[0] = TextureStage{};
    bench_textures();
    bench_vertex_program();
    bench_push_buffer();
    std::printf("(checksum %llu)\n", (unsigned long long)bench_sink);
    return 0;
}
