// The method executor: state methods, draw lists, texture stages, vertex
// arrays, clears in software and through a back end, and the seams.
#include <cstdio>
#include <cstring>
#include <vector>

#include "runtime/gpu/nv2a_draw.h"
#include "runtime/gpu/nv2a_tex.h"
#include "runtime/gpu/nv2a_vp.h"
#include "runtime/kernel/memory/xbe_image.h"

#include "runtime/gpu/gpu_backend.h"
#include "runtime/gpu/pgraph.h"
#include "runtime/gpu/pushbuf_walk.h"
#include "tests/gpu/gpu_test_util.h"

static std::vector<uint32_t> g_clear_flags;
// The unhandled-method inventory: its rows and its total.
static const UnhandledMethodRow* unhandled(uint32_t* total)
{
    uint32_t rows = 0;
    return nv2a_unhandled_rows(&rows, total);
}
static guest_addr to_contig(uint32_t a) { return a < 0x4000000 ? a + 0x80000000u : a; }
static uint32_t backend_clear(const GpuTarget*, const GpuRenderState*, uint32_t flags, uint32_t, uint32_t)
{
    g_clear_flags.push_back(flags);
    return 0;
}

class Pgraph : public PlacedWindow {
protected:
    void SetUp() override
    {
        PlacedWindow::SetUp();
        nv2a_pgraph_reset_for_test();
        nv2a_clear_reset_for_test();
        nv2a_draw_reset_for_test();
        g_clear_flags.clear();
        nv2a_gpu_address_rule_set_for_test(to_contig);
    }
    void TearDown() override
    {
        nv2a_gpu_address_rule_set_for_test(nullptr);
        nv2a_register_backend(nullptr);
        PlacedWindow::TearDown();
    }
    static void m(uint32_t method, uint32_t p, uint32_t sub = 0) { nv2a_method_dispatch(sub, method, p); }
    static PgraphState* g() { return nv2a_pgraph(); }
};

TEST_F(Pgraph, first_use_values_and_state_words)
{
    m(0x0304, 1);
    EXPECT_EQ(g()->blend_enable, 1u);
    EXPECT_EQ(g()->shadow[0x0364 >> 2], 0x207u);
    EXPECT_EQ(g()->shadow[0x0378 >> 2], 0x1E00u);
    EXPECT_EQ(g()->colour_mask, 0x01010101u);
    EXPECT_EQ(g()->current_attr[15][3], 1.0f);
    m(0x0208, 0x2000 | 0x5); // anti-aliasing field 2: both scales 2
    m(0x0200, (320u << 16) | 8);
    m(0x0204, (240u << 16) | 4);
    EXPECT_EQ(g()->clip_x, 16u);
    EXPECT_EQ(g()->clip_w, 640u);
    EXPECT_EQ(g()->clip_y, 8u);
    EXPECT_EQ(g()->clip_h, 480u);
    m(0x020C, 0xABCD0A00);
    EXPECT_EQ(g()->colour_pitch, 0x0A00u);
    m(0x0AC4, 0x77); // combiner colour input 1
    EXPECT_EQ(g()->combiners.colour_in[1], 0x77u);
    m(0x068C, 0x3F800000);
    EXPECT_EQ(g()->composite[3], 1.0f);
}

TEST_F(Pgraph, draw_lists)
{
    m(0x17FC, 5); // begin
    m(0x1810, (2u << 24) | 16);
    ASSERT_EQ(g()->index_count, 3u);
    EXPECT_EQ(g()->indices[0], 16u);
    EXPECT_EQ(g()->indices[2], 18u);
    g()->index_count = 65535;
    m(0x1800, 0x00020001); // the pair does not fit: dropped
    EXPECT_EQ(g()->index_count, 65535u);
    g()->index_count = 0;
    m(0x1800, 0x00020001);
    EXPECT_EQ(g()->indices[0], 1u);
    EXPECT_EQ(g()->indices[1], 2u);
    m(0x17FC, 0); // end: the lists are emptied
    EXPECT_EQ(g()->index_count, 0u);
    EXPECT_EQ(g()->primitive, 0u);
    m(0x1808, 9); // no primitive: ignored
    EXPECT_EQ(g()->index_count, 0u);
    EXPECT_EQ(nv2a_take_frame_batches(), 1u);
}

TEST_F(Pgraph, texture_stages_and_vertex_formats)
{
    // A linear format leaves the size to the image rectangle.
    m(0x1B44, (0x12u << 8) | (3u << 20) | (4u << 24));
    EXPECT_EQ(g()->stages[1].format, 0x12u);
    EXPECT_EQ(g()->stages[1].width, 0u);
    m(0x1B5C, (64u << 16) | 32);
    m(0x1B40, 0x1000);
    EXPECT_EQ(g()->stages[1].address, 0x80001000u);
    EXPECT_EQ(g()->stages[1].valid, 0u); // linear without a pitch
    m(0x1B50, 256u << 16);
    EXPECT_EQ(g()->stages[1].valid, 1u);
    EXPECT_EQ(g()->stages[1].width, 64u);
    // A swizzled format takes its size from the format word.
    m(0x1B04, (0x06u << 8) | (3u << 20) | (4u << 24));
    EXPECT_EQ(g()->stages[0].width, 8u);
    EXPECT_EQ(g()->stages[0].height, 16u);

    m(0x1764, (20u << 8) | (7u << 4) | 2);
    EXPECT_EQ(g()->attrs[1].size, 3u);
    EXPECT_EQ(g()->attrs[1].type, 2u);
    EXPECT_EQ(g()->attrs[1].stride, 20u);
}

TEST_F(Pgraph, other_subchannels_reach_only_the_unhandled_inventory)
{
    m(0x0304, 1, 3);
    EXPECT_EQ(g()->blend_enable, 0u);
    EXPECT_EQ(g()->shadow[0x0304 >> 2], 0u);
    uint32_t total = 0;
    EXPECT_EQ(unhandled(&total)[0].method, 0x0304u);
    EXPECT_EQ(total, 1u);
    m(0x1234, 7); // no handler on subchannel 0 either
    unhandled(&total);
    EXPECT_EQ(total, 2u);
}

TEST_F(Pgraph, clears_in_software_and_through_the_back_end)
{
    const guest_addr surf = 0x00200000;
    m(0x0208, 8); // colour format A8R8G8B8: 4 bytes a pixel
    m(0x0210, surf);
    m(0x020C, 64);
    m(0x0200, 4u << 16);
    m(0x0204, 2u << 16);
    m(0x1D90, 0xFF112233);
    m(0x1D8C, 0x00123400);
    m(0x1D94, 0x01); // depth only: no colour written, depth filled
    EXPECT_EQ(guest_ld32(0x80000000 + surf), 0u);
    const float* d = nv2a_depth_buffer(0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d[0], (float)0x1234);
    m(0x1D94, 0xF0);
    EXPECT_EQ(guest_ld32(0x80000000 + surf), 0xFF112233u);
    EXPECT_EQ(guest_ld32(0x80000000 + surf + 64 + 12), 0xFF112233u);
    EXPECT_EQ(guest_ld32(0x80000000 + surf + 16), 0u); // outside the clip
    EXPECT_EQ(g()->clears, 2u);

    static const GpuBackendOps ops = {backend_clear, nullptr, nullptr};
    nv2a_register_backend(&ops);
    m(0x1D94, 0x01);
    ASSERT_EQ(g_clear_flags.size(), 1u);
    EXPECT_EQ(g_clear_flags[0], 0x01u);
}

static guest_addr unchanged(uint32_t a) { return a; }

TEST_F(Pgraph, clear_over_the_image_is_refused_once)
{
    const guest_addr image = xbe_layout()->image_low;
    ASSERT_NE(image, 0u);
    m(0x0208, 8); // 4 bytes a pixel
    m(0x0210, image);
    nv2a_gpu_address_rule_set_for_test(unchanged); // taken as a guest address: the image
    m(0x020C, 64);
    m(0x0200, 4u << 16);
    m(0x0204, 2u << 16);
    m(0x1D90, 0xFFFFFFFF);
    StderrCapture err;
    m(0x1D94, 0xF0);
    m(0x1D94, 0xF0);
    std::fflush(stderr);
    char line[96];
    // Two rows of 64 bytes pitch, 16 bytes written in each.
    std::snprintf(line, sizeof line, "REFUSING to clear surface 0x%08X..0x%08X", image, image + 64 + 16);
    EXPECT_EQ(count_occurrences(err.take(), line), 1);
    EXPECT_NE(guest_ld32(image), 0xFFFFFFFFu);
}

TEST_F(Pgraph, walked_push_buffer_fills_state)
{
    gpu_setenv("RECOMP_PB_EXEC", "1");
    nv2a_pb_reset_for_test();
    PbWriter w{0x80100000};
    w.method(0, 0x0300, {1, 0, 0, 1});            // alpha test, blend, -, depth test
    w.method(0, 0x1760, {0x1432, 0x0000}, false); // two vertex formats
    w.method(3, 0x0100, {5});
    nv2a_pb_walk_range(0x80100000, w.at);
    EXPECT_EQ(g()->alpha_test_enable, 1u);
    EXPECT_EQ(g()->depth_test_enable, 1u);
    EXPECT_EQ(g()->attrs[0].size, 3u);
    EXPECT_EQ(g()->attrs[0].stride, 0x14u);
    uint32_t total = 0;
    unhandled(&total);
    EXPECT_EQ(total, 2u); // 0x0308 has no handler; subchannel 3
    gpu_setenv("RECOMP_PB_EXEC", nullptr);
    nv2a_pb_reset_for_test();
}

// What the executor's callees keep, for the table test below: the vertex
// program constants, the texture-0 register words and the unhandled-method
// inventory.
static std::vector<uint32_t> callee_state()
{
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < NV2A_VSH_CONSTANTS; ++i) {
        uint32_t words[4];
        std::memcpy(words, nv2a_vsh_constant(i), sizeof words);
        out.insert(out.end(), words, words + 4);
    }
    const uint8_t* written = nullptr;
    const uint32_t* raw = nv2a_texture0_raw(&written);
    for (uint32_t i = 0; i < 64; ++i) {
        out.push_back(raw[i]);
        out.push_back(written[i]);
    }
    uint32_t rows = 0, total = 0;
    const UnhandledMethodRow* r = nv2a_unhandled_rows(&rows, &total);
    out.push_back(total);
    for (uint32_t i = 0; i < rows; ++i) {
        out.push_back(r[i].method);
        out.push_back(r[i].count);
        out.push_back(r[i].last_parameter);
    }
    return out;
}

// The per-method table must leave exactly the state, and the callees' state,
// of the full classification chain, which the method trace switch forces.
TEST_F(Pgraph, method_table_matches_the_full_chain)
{
    // Methods with effects outside the state (clears, reports, flips, the
    // semaphore, drawing) stay out: they take the chain either way.
    auto skipped = [](uint32_t m) {
        return m == 0x0100 || (m >= 0x0120 && m <= 0x0130) || m == 0x1D70 || m == 0x1D94 || m == 0x17D0 || m == 0x17FC;
    };
    std::vector<uint8_t> state[2];
    std::vector<uint32_t> calls[2];
    for (int run = 0; run < 2; ++run) {
        gpu_setenv("RECOMP_FRAME_TRACE_METHODS", run ? "1" : nullptr);
        nv2a_pgraph_reset_for_test();
        nv2a_draw_reset_for_test();
        m(0x17FC, 5); // a batch is open, so index words are kept
        for (int pass = 0; pass < 2; ++pass)
            for (uint32_t method = 0; method < 0x2000; method += 4)
                if (!skipped(method))
                    m(method, method * 2654435761u + (uint32_t)pass * 0x1234567u);
        m(0x0B84, 7, 1); // another subchannel, and a method with its low bits set
        m(0x0303, 9);
        const uint8_t* b = reinterpret_cast<const uint8_t*>(g());
        state[run].assign(b, b + sizeof(PgraphState));
        calls[run] = callee_state();
    }
    gpu_setenv("RECOMP_FRAME_TRACE_METHODS", nullptr);
    nv2a_pgraph_reset_for_test();
    EXPECT_TRUE(state[0] == state[1]);
    EXPECT_EQ(calls[0], calls[1]);
    EXPECT_GT(calls[0].size(), NV2A_VSH_CONSTANTS * 4 + 128 + 1) << "some methods reached the unhandled inventory";
}
