// Hostile values from the title reaching the GPU model: push-buffer ranges,
// jump and call targets, clear rectangles, REPORT addresses and the PUT
// history of the wrap line. Each is refused with one report line and skipped;
// the well-formed command beside it still takes effect.
#include "runtime/gpu/gpu_backend.h"
#include "runtime/gpu/nv2a_fence.h"
#include "runtime/gpu/nv2a_regs.h"
#include "runtime/gpu/pfifo.h"
#include "runtime/gpu/pgraph.h"
#include "runtime/gpu/pushbuf_walk.h"
#include "runtime/kernel/kernel_services.h"
#include "runtime/kernel/memory/guest_range.h"
#include "runtime/kernel/memory/kernel_contig.h"
#include "runtime/kernel/memory/xbe_image.h"
#include "tests/gpu/gpu_test_util.h"

static guest_addr to_contig(uint32_t a) { return a < 0x4000000 ? a + 0x80000000u : a; }
static guest_addr s_fixed_target;
static guest_addr to_fixed(uint32_t) { return s_fixed_target; }

class Hostile : public PlacedWindow {
protected:
    void SetUp() override
    {
        gpu_setenv("RECOMP_PB_EXEC", "1"); // the window reads the walk flag while it is built
        gpu_setenv("RECOMP_PB_WALK", nullptr);
        PlacedWindow::SetUp();
        fresh();
        nv2a_gpu_address_rule_set_for_test(to_contig);
    }
    void TearDown() override
    {
        nv2a_gpu_address_rule_set_for_test(nullptr);
        nv2a_pfifo_stop(1000);
        kernel_services = KernelServices{};
        PlacedWindow::TearDown();
        gpu_setenv("RECOMP_PB_EXEC", nullptr);
        gpu_setenv("RECOMP_PB_WALK", nullptr);
        gpu_setenv("RECOMP_PB_WRAPLOG", nullptr);
        nv2a_pb_reset_for_test();
        nv2a_pfifo_reset_for_test();
        guest_range_reports_reset();
    }
    static void fresh()
    {
        nv2a_pb_reset_for_test();
        nv2a_pgraph_reset_for_test();
        nv2a_pfifo_reset_for_test();
        nv2a_fence_reset_for_test();
        nv2a_clear_reset_for_test();
        guest_range_reports_reset();
    }
    static void m(uint32_t method, uint32_t p) { nv2a_method_dispatch(0, method, p); }
    static uint32_t shadow(uint32_t method) { return nv2a_pgraph()->shadow[(method >> 2) & 0x7FF]; }
    static volatile uint32_t& reg(uint32_t off) { return *nv2a_reg_ptr(off); }
};

TEST_F(Hostile, range_walker_stays_inside_the_contiguous_window)
{
    // Each push buffer holds methods 0x300 = 1 and 0x304 = 2 around the
    // hostile word; `sub` is a sub-buffer the call reaches (0 = none).
    enum Shape {
        CALL_OUT,
        JUMP_IN_CALL_OUT,
        RANGE_PAST_END,
        RANGE_OUTSIDE,
        UNALIGNED_AT_END
    };
    static const struct {
        Shape shape;
        guest_addr start;
        const char* line;
        uint32_t m300, m304;
    } cases[] = {
        {CALL_OUT, 0x80100000, "[GPU] push-buffer call target at 0x8FFFFFF0", 1, 2},
        {JUMP_IN_CALL_OUT, 0x80100000, "[GPU] push-buffer jump target at 0x8FFFFFF0", 1, 2},
        {RANGE_PAST_END, 0x83FFFFF0, "[GPU] push-buffer range end at 0x84000000 (+0x100) lies outside guest memory", 1,
         2},
        {RANGE_OUTSIDE, 0x90000000, "[GPU] push-buffer range at 0x90000000", 0, 0},
        {UNALIGNED_AT_END, 0x83FFFFF2, "[GPU] push-buffer range end at 0x84000000 (+0x2)", 1, 0},
    };
    for (const auto& c : cases) {
        fresh();
        guest_addr end = 0;
        PbWriter w{c.start};
        switch (c.shape) {
        case CALL_OUT:
            w.method(0, 0x0300, {1});
            w.word(0x0FFFFFF2);
            w.method(0, 0x0304, {2});
            end = w.at;
            break;
        case JUMP_IN_CALL_OUT: {
            PbWriter sub{0x80200000};
            sub.method(0, 0x0308, {3});
            sub.word(0x0FFFFFF1);
            w.method(0, 0x0300, {1});
            w.call(0x00200000);
            w.method(0, 0x0304, {2});
            end = w.at;
            break;
        }
        case RANGE_PAST_END: // four words up to the window's end, PUT 0x100 beyond
            w.method(0, 0x0300, {1});
            w.method(0, 0x0304, {2});
            end = 0x84000100;
            break;
        case RANGE_OUTSIDE:
            end = 0x90000100;
            break;
        case UNALIGNED_AT_END: // two whole words, then half a word at the end
            w.method(0, 0x0300, {1});
            guest_st16(0x83FFFFFA, 0xFFFF);
            end = 0x84000002;
            break;
        }
        StderrCapture err;
        nv2a_pb_walk_range(c.start, end);
        const std::string log = err.take();
        EXPECT_EQ(count_occurrences(log, c.line), 1) << c.shape << "\n" << log;
        EXPECT_EQ(shadow(0x0300), c.m300) << c.shape;
        EXPECT_EQ(shadow(0x0304), c.m304) << c.shape;
        if (c.shape == JUMP_IN_CALL_OUT)
            EXPECT_EQ(shadow(0x0308), 3u);
        // The same fault again stays quiet; a well-formed range still walks.
        nv2a_pb_walk_range(c.start, end);
        EXPECT_EQ(err.take().find("lies outside guest memory"), std::string::npos) << c.shape;
        PbWriter ok{0x80300000};
        ok.method(0, 0x030C, {7});
        nv2a_pb_walk_range(0x80300000, ok.at);
        EXPECT_EQ(shadow(0x030C), 7u) << c.shape;
    }
}

TEST_F(Hostile, put_past_the_window_end_through_the_thread_cycle)
{
    PbWriter w{0x83FFFF00};
    while (w.at < 0x84000000)
        w.method(0, 0x0300, {w.at});
    reg(NV2A_REG_DMA_PUT) = 0x03FFFF00;
    nv2a_pfifo_cycle(); // the first PUT is only remembered
    reg(NV2A_REG_DMA_PUT) = 0x04000100;
    StderrCapture err;
    EXPECT_EQ(nv2a_pfifo_cycle(), 1);
    const std::string log = err.take();
    EXPECT_EQ(count_occurrences(log, "[GPU] push-buffer range end at 0x84000000 (+0x100)"), 1) << log;
    EXPECT_EQ(shadow(0x0300), 0x83FFFFF8u); // the last whole method before the end
    EXPECT_EQ(reg(NV2A_REG_DMA_GET), 0x04000100u);
}

TEST_F(Hostile, dma_walker_refuses_a_call_outside_the_window)
{
    gpu_setenv("RECOMP_PB_WALK", "dma");
    fresh();
    PbWriter w{0x80100000};
    w.method(0, 0x0300, {1});
    w.word(0x0FFFFFF2);
    w.method(0, 0x0304, {2});
    nv2a_pfifo_run(0x00100000);
    StderrCapture err;
    nv2a_pfifo_run(w.phys());
    const std::string log = err.take();
    EXPECT_EQ(count_occurrences(log, "  [PB] bad target #1 0x0FFFFFF0 from word 0x0FFFFFF2 at 0x00100008"), 1) << log;
    EXPECT_EQ(shadow(0x0300), 1u);
    EXPECT_EQ(nv2a_pfifo_position(), w.phys());
    PbWriter next{w.at};
    next.method(0, 0x0308, {3});
    nv2a_pfifo_run(next.phys());
    EXPECT_EQ(shadow(0x0308), 3u);
}

TEST_F(Hostile, software_clear_checks_exactly_what_it_writes)
{
    // Surface offsets are physical (the address rule adds 0x80000000); colour
    // format 8: 4 bytes a pixel; type 2 in bits 8-11: swizzled.
    static const struct {
        const char* what;
        uint32_t offset, pitch, clip_h_word, clip_v_word, format;
        const char* refusal; // null: written
        guest_addr written;  // a word the clear must reach when it is not refused
    } cases[] = {
        {"x far right", 0x03FF0000, 64, (16u << 16) | 0xFFF0, 1u << 16, 8,
         "REFUSING to clear surface 0x8402FFC0..0x84030000", 0},
        {"second row past the end", 0x03FFFF00, 0x100, 4u << 16, 2u << 16, 8,
         "REFUSING to clear surface 0x83FFFF00..0x84000010", 0},
        {"rows fit exactly", 0x03FFFF00, 0x40, 4u << 16, 4u << 16, 8, nullptr, 0x83FFFFCC},
        {"clip past the first row's end", 0x03FFFF00, 0x40, (4u << 16) | 12, 4u << 16, 8, nullptr, 0x83FFFFFC},
        {"swizzled 32768 x 32768", 0x00100000, 0, 0x8000u << 16, 0x8000u << 16, 0x0F0F0208,
         "REFUSING to clear surface 0x80100000..0x180100000", 0},
        {"swizzled 4 x 4", 0x00100000, 0, 4u << 16, 4u << 16, 0x02020208, nullptr, 0x8010003C},
    };
    for (const auto& c : cases) {
        fresh();
        if (c.written)
            guest_st32(c.written, 0);
        guest_st32(0x84000000 - 4, 0);
        m(0x0208, c.format);
        m(0x0210, c.offset);
        m(0x020C, c.pitch ? c.pitch : 4); // a swizzled target has no pitch, the clear wants one
        m(0x0200, c.clip_h_word);
        m(0x0204, c.clip_v_word);
        m(0x1D90, 0xFF00FF00);
        StderrCapture err;
        m(0x1D94, 0xF0);
        const std::string log = err.take();
        if (c.refusal) {
            EXPECT_EQ(count_occurrences(log, c.refusal), 1) << c.what << "\n" << log;
        } else {
            EXPECT_EQ(log.find("REFUSING"), std::string::npos) << c.what << "\n" << log;
            EXPECT_EQ(guest_ld32(c.written), 0xFF00FF00u) << c.what;
        }
        EXPECT_EQ(guest_ld32(0x84000000 - 4) == 0xFF00FF00u, c.written == 0x83FFFFFC) << c.what;
    }
}

TEST_F(Hostile, report_writes_sixteen_bytes_inside_memory_only)
{
    static const struct {
        guest_addr target;
        bool written;
    } cases[] = {
        {0x83FFFFF8, false}, // the last 8 bytes would pass the window's end
        {0x83FFFFF0, true},
        {0x0000FFF8, false}, // the null guard below 64 KB
        {0xFD000000, false}, // registers are no memory
    };
    nv2a_gpu_address_rule_set_for_test(to_fixed);
    for (const auto& c : cases) {
        guest_range_reports_reset();
        s_fixed_target = c.target;
        const bool readable = guest_range_ok(c.target, 4, GUEST_WIN_MEMORY);
        if (readable)
            guest_st32(c.target, 0xDDDDDDDD);
        nv2a_pgraph()->pixel_count = 77;
        StderrCapture err;
        m(0x17D0, 0x123458);
        const std::string log = err.take();
        char line[96];
        std::snprintf(line, sizeof line, "[GPU] REPORT write at 0x%08X (+0x10) lies outside guest memory: skipped",
                      c.target);
        EXPECT_EQ(count_occurrences(log, line), c.written ? 0 : 1) << std::hex << c.target << "\n" << log;
        if (c.written)
            EXPECT_EQ(guest_ld32(c.target + 8), 77u);
        else if (readable)
            EXPECT_EQ(guest_ld32(c.target), 0xDDDDDDDDu);
    }
}

TEST_F(Hostile, gpu_addresses_translate_by_the_physical_offset_rule)
{
    nv2a_gpu_address_rule_set_for_test(nullptr); // the built-in rule
    const XbeLayout* l = xbe_layout();
    ASSERT_NE(l->image_high, 0u);
    ASSERT_NE(l->stack_size, 0u);
    const guest_addr contig = xbox_MmAllocateContiguousMemory(0x2000);
    ASSERT_NE(contig, 0u);
    const uint32_t high = contig_high_water();
    ASSERT_GT(high, 0u);
    static const uint32_t far_ram = 0x03F00000;
    const struct {
        uint32_t a;
        guest_addr expect;
    } cases[] = {
        {l->image_low, l->image_low + 0x80000000u},
        {l->image_high - 4, l->image_high - 4 + 0x80000000u},
        {l->stack_base, l->stack_base + 0x80000000u},
        {l->stack_base + l->stack_size - 4, l->stack_base + l->stack_size - 4 + 0x80000000u},
        {high - 4, high - 4 + 0x80000000u},
        {far_ram, high > far_ram ? far_ram + 0x80000000u : far_ram},
        {0x04000000, 0x04000000},
        {0x83FFFFF0, 0x83FFFFF0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(nv2a_gpu_to_guest_address(c.a), c.expect) << std::hex << c.a;

    // REPORT into the image's physical range lands in the contiguous window,
    // not on the title's code.
    const guest_addr at = l->image_low + 0x10;
    const uint32_t code = guest_ld32(at);
    guest_st32(at + 0x80000000u + 8, 0);
    nv2a_pgraph()->pixel_count = 5;
    m(0x17D0, at);
    EXPECT_EQ(guest_ld32(at), code);
    EXPECT_EQ(guest_ld32(at + 0x80000000u + 8), 5u);
    contig_free_any(contig);
}

TEST_F(Hostile, wrap_line_reads_no_word_outside_the_window)
{
    gpu_setenv("RECOMP_PB_WRAPLOG", "1");
    nv2a_pfifo_reset_for_test();
    guest_st32(0x83FFFFF8, 0x11111111);
    guest_st32(0x83FFFFFC, 0x22222222);
    std::string log;
    {
        StderrCapture out;
        for (uint32_t put : {0x03FFFF00u, 0x04000000u, 0x00100000u}) {
            reg(NV2A_REG_DMA_PUT) = put;
            nv2a_pfifo_cycle();
        }
        log = out.take();
    }
    EXPECT_EQ(count_occurrences(log, "[WRAP] last_put=04000000 put_hi=04000000 put_lo=00100000 put=00100000 "
                                     "words@put_hi-8: 11111111 22222222 | @hi: -------- -------- -------- --------"),
              1)
        << log;
}
