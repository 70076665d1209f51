// Synthetic push buffers in the contiguous window, walked by the range and
// DMA walkers into the method executor's state.
#include "runtime/gpu/nv2a_regs.h"
#include "runtime/gpu/pgraph.h"
#include "runtime/gpu/pushbuf_walk.h"
#include "tests/gpu/gpu_test_util.h"

class PbWalk : public PlacedWindow {
protected:
    void SetUp() override
    {
        PlacedWindow::SetUp();
        gpu_setenv("RECOMP_PB_EXEC", "1");
        gpu_setenv("RECOMP_PB_SCAN", nullptr);
        gpu_setenv("RECOMP_PB_WALK", nullptr);
        nv2a_pb_reset_for_test();
        nv2a_pgraph_reset_for_test();
    }
    void TearDown() override
    {
        gpu_setenv("RECOMP_PB_EXEC", nullptr);
        gpu_setenv("RECOMP_PB_SCAN", nullptr);
        gpu_setenv("RECOMP_PB_WALK", nullptr);
        nv2a_pb_reset_for_test();
        PlacedWindow::TearDown();
    }
    static uint32_t shadow(uint32_t m) { return nv2a_pgraph()->shadow[(m >> 2) & 0x7FF]; }
    static constexpr guest_addr PB = 0x80100000;
};

TEST(PbFormat, word_kinds_in_hardware_order)
{
    static const struct {
        uint32_t w;
        PbWordKind kind;
    } cases[] = {
        {0x00100001, PB_WORD_JUMP},   {0x20100000, PB_WORD_OLD_JUMP},     {0x00020000, PB_WORD_RETURN},
        {0x00100002, PB_WORD_CALL},   {0x00010000, PB_WORD_UNRECOGNISED}, {0x00040210, PB_WORD_METHOD},
        {0x40040210, PB_WORD_METHOD}, {0x00000003, PB_WORD_UNRECOGNISED},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pb_word_kind(c.w), c.kind) << std::hex << c.w;
    EXPECT_EQ(pb_count_of(0x01FC0000u), 0x7Fu);
    EXPECT_EQ(pb_subchannel_of(0x0000A000u), 5u);
}

TEST_F(PbWalk, range_walk_dispatches_and_stops_at_a_jump)
{
    PbWriter w{PB};
    w.method(0, 0x0300, {11, 12, 13});   // increasing: 0x300, 0x304, 0x308
    w.method(0, 0x0340, {21, 22}, true); // non-increasing: all to 0x340
    w.word(0x00010000);                  // unrecognised
    w.method(3, 0x0200, {0x99});         // another subchannel
    w.jump(0x00100000);
    w.method(0, 0x030C, {0x77}); // after the jump: not walked
    nv2a_pb_walk_range(PB, w.at);
    EXPECT_EQ(shadow(0x0300), 11u);
    EXPECT_EQ(shadow(0x0304), 12u);
    EXPECT_EQ(shadow(0x0308), 13u);
    EXPECT_EQ(shadow(0x0340), 22u);
    EXPECT_EQ(shadow(0x030C), 0u);
    EXPECT_EQ(shadow(0x0200), 0u); // subchannel 3 never reaches the shadow
    EXPECT_EQ(nv2a_pb_inventory_count(0, 0x0340), 2u);
    EXPECT_EQ(nv2a_pb_inventory_count(3, 0x0200), 1u);
    EXPECT_EQ(nv2a_pb_last_jump_target(), 0x80100000u);
    const PbStats s = nv2a_pb_stats();
    EXPECT_EQ(s.jumps, 1u);
    EXPECT_EQ(s.unrecognised, 1u);
    EXPECT_EQ(s.segments, 1u);
    EXPECT_EQ(s.words, 4u + 3u + 1u + 2u + 1u);
}

TEST_F(PbWalk, method_cut_at_the_range_end_continues_next_walk)
{
    PbWriter w{PB};
    w.method(0, 0x0300, {1, 2, 3, 4});
    const guest_addr cut = PB + 8; // header and one data word
    nv2a_pb_walk_range(PB, cut);
    EXPECT_EQ(shadow(0x0300), 1u);
    EXPECT_EQ(shadow(0x0304), 0u);
    EXPECT_EQ(nv2a_pb_stats().truncated, 1u);
    nv2a_pb_walk_range(cut, w.at);
    EXPECT_EQ(shadow(0x0304), 2u);
    EXPECT_EQ(shadow(0x030C), 4u);
    // Empty and reversed ranges walk nothing.
    nv2a_pb_walk_range(w.at, w.at);
    nv2a_pb_walk_range(w.at, PB);
    EXPECT_EQ(nv2a_pb_stats().segments, 2u);
}

TEST_F(PbWalk, call_followed_once_and_returns)
{
    PbWriter sub{0x80200000};
    sub.method(0, 0x0304, {5});
    sub.call(0x00300000); // nested: skipped
    sub.ret();
    PbWriter nested{0x80300000};
    nested.method(0, 0x0308, {6});
    nested.ret();
    PbWriter w{PB};
    w.call(0x00200000);
    w.method(0, 0x0300, {7});
    nv2a_pb_walk_range(PB, w.at);
    EXPECT_EQ(shadow(0x0304), 5u);
    EXPECT_EQ(shadow(0x0308), 0u);
    EXPECT_EQ(shadow(0x0300), 7u);
    EXPECT_EQ(nv2a_pb_stats().calls, 1u);
    EXPECT_EQ(nv2a_pb_in_call(), 0);
}

TEST_F(PbWalk, scan_without_exec_counts_but_does_not_dispatch)
{
    gpu_setenv("RECOMP_PB_EXEC", nullptr);
    gpu_setenv("RECOMP_PB_SCAN", "1");
    nv2a_pb_reset_for_test();
    PbWriter w{PB};
    w.method(0, 0x0300, {1});
    nv2a_pb_walk_range(PB, w.at);
    EXPECT_EQ(shadow(0x0300), 0u);
    EXPECT_EQ(nv2a_pb_inventory_count(0, 0x0300), 1u);
    StderrCapture err;
    nv2a_pb_report();
    std::fflush(stderr);
    const std::string out = err.take();
    EXPECT_EQ(count_occurrences(out, "  [PB]   subch 0  method 0x0300  x1      SET_ALPHA_TEST_ENABLE\n"), 1) << out;
}

TEST_F(PbWalk, inventory_full_reports_once)
{
    StderrCapture err;
    for (uint32_t sub = 0; sub < 3; ++sub)
        for (uint32_t m = 0; m < 0x2000; m += 4)
            nv2a_pb_inventory(sub, m);
    std::fflush(stderr);
    EXPECT_EQ(nv2a_pb_inventory_rows(), 4096);
    EXPECT_EQ(nv2a_pb_inventory_count(2, 0x4), 0u);
    EXPECT_EQ(count_occurrences(err.take(), "[PB] method table full at 4096 -- inventory is truncated\n"), 1);
}

TEST_F(PbWalk, dma_walker_follows_jumps_calls_and_returns_to_put)
{
    gpu_setenv("RECOMP_PB_WALK", "dma");
    nv2a_pb_reset_for_test();
    ASSERT_EQ(nv2a_pb_dma_mode(), 1);
    PbWriter sub{0x80200000};
    sub.method(0, 0x0304, {5});
    sub.ret();
    PbWriter w{PB};
    w.method(0, 0x0300, {1});
    w.call(0x00200000);
    w.jump(0x00180000);
    PbWriter tail{0x80180000};
    tail.method(0, 0x0308, {3, 4, 5});
    const uint32_t put = tail.phys() - 4; // cuts the method before its last word

    nv2a_pfifo_run(0x00100000); // first run: position only
    EXPECT_EQ(nv2a_pfifo_position(), 0x00100000u);
    nv2a_pfifo_run(put);
    EXPECT_EQ(shadow(0x0300), 1u);
    EXPECT_EQ(shadow(0x0304), 5u);
    EXPECT_EQ(shadow(0x0308), 3u);
    EXPECT_EQ(shadow(0x030C), 4u);
    EXPECT_EQ(shadow(0x0310), 0u);
    EXPECT_EQ(*nv2a_reg_ptr(NV2A_REG_DMA_GET), put);
    nv2a_pfifo_run(tail.phys());
    EXPECT_EQ(shadow(0x0310), 5u);
    EXPECT_EQ(nv2a_pfifo_position(), tail.phys());
}

TEST_F(PbWalk, dma_bad_target_resyncs_to_put)
{
    gpu_setenv("RECOMP_PB_WALK", "dma");
    nv2a_pb_reset_for_test();
    PbWriter w{PB};
    w.jump(0x05000000); // above 64 MB
    w.method(0, 0x0300, {9});
    nv2a_pfifo_run(0x00100000);
    StderrCapture err;
    nv2a_pfifo_run(w.phys());
    std::fflush(stderr);
    const std::string out = err.take();
    EXPECT_EQ(count_occurrences(
                  out, "  [PB] bad target #1 0x05000000 from word 0x05000001 at 0x00100000 (PUT 0x0010000C); resync\n"),
              1)
        << out;
    EXPECT_EQ(nv2a_pfifo_position(), w.phys());
    EXPECT_EQ(shadow(0x0300), 0u);
    // A GET written by the guest moves the walker there.
    *nv2a_reg_ptr(NV2A_REG_DMA_GET) = 0x00100004;
    nv2a_pfifo_resync(0x00100004);
    EXPECT_EQ(nv2a_pfifo_position(), 0x00100004u);
    nv2a_pfifo_run(w.phys());
    EXPECT_EQ(shadow(0x0300), 9u);
}
