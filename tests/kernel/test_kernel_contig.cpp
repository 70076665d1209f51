// The contiguous arena on a real memory window with a synthetic title image:
// placement rules, pinned requests, frees, claims, and the memory-manager
// exports through the kernel call path.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "runtime/core/core_services.h"
#include "runtime/kernel/callpath/kernel_bridge_seams.h"
#include "runtime/kernel/memory/kernel_contig.h"
#include "runtime/kernel/memory/kernel_heap.h"
#include "runtime/kernel/callpath/kernel_thunks.h"
#include "runtime/kernel/memory/memory_window.h"
#include "runtime/kernel/memory/xbe_image.h"
#include "tests/kit/test_guest.h"
#include "tests/kit/kernel_window.h"
#include "tests/kit/xbe_builder.h"
#include "tests/kernel/kernel_test_util.h"

class KernelContig : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetEnvironmentVariableA("RECOMP_KERNEL_LOG_BUDGET", "1000");
        SetEnvironmentVariableA("RECOMP_CONTIG_AVOID_IMAGE", nullptr);
        const std::string log = window_.place();
        ASSERT_TRUE(window_.placed()) << log;
    }
    void TearDown() override
    {
        window_.release();
        SetEnvironmentVariableA("RECOMP_KERNEL_LOG_BUDGET", nullptr);
        SetEnvironmentVariableA("RECOMP_CONTIG_AVOID_IMAGE", nullptr);
    }

    static uint32_t call_ordinal(uint32_t ordinal, const std::vector<uint32_t>& args)
    {
        return kernel_test_call_ordinal(ordinal, args);
    }

    KernelWindow window_;
};

TEST_F(KernelContig, zero_bytes_take_one_page_and_blocks_are_zeroed)
{
    guest_fill(0x80000000, 0x5A, 0x2000);
    StderrCapture err;
    const guest_addr a = call_ordinal(165, {0});
    EXPECT_EQ(a, 0x80000000u);
    EXPECT_EQ(contig_pages_in_use(), 1u);
    EXPECT_EQ(contig_block_remaining(a), 4096u);
    EXPECT_EQ(guest_ld32(a + 4092), 0u);
    EXPECT_EQ(guest_ld8(0x80001000), 0x5A) << "the next page is not part of the block";
    EXPECT_EQ(contig_high_water(), 4096u);
    EXPECT_EQ(contig_page_map()[0], 1);
    const std::string out = err.take();
    EXPECT_NE(out.find("  [KERNEL] MmAllocateContiguousMemory: size=0 \xE2\x86\x92 Xbox VA 0x80000000\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find(" alloc 0x80000000 4 KB: in use 4 KB, peak 4 KB, high-water 4 KB (allocs=1 frees=0)\n"),
              std::string::npos)
        << out;
}

TEST_F(KernelContig, placement_rules)
{
    static const struct {
        const char* what;
        uint32_t claimed_pages; // pages 0.. taken before the request
        uint32_t size, align, lowest, highest;
        guest_addr expect;
    } cases[] = {
        {"alignment 0x3000 becomes 0x4000", 1, 4096, 0x3000, 0, 0xFFFFFFFF, 0x80004000},
        {"2 MB below 32 MB on an empty arena", 0, 0x200000, 4096, 0, 0x01FFFFFF, 0x80000000},
        {"1 MB from page 0xF80 moves to 16 MB", 0xF80, 0x100000, 4096, 0, 0x03FFFFFF, 0x81000000},
        {"the same below 16 MB stays", 0xF80, 0x80000, 4096, 0, 0x00FFFFFF, 0x80F80000},
        {"lowest rounds up to a page", 0, 4096, 4096, 0x1001, 0xFFFFFFFF, 0x80002000},
        {"no room below highest", 0x10, 0x2000, 4096, 0, 0x10FFF, 0},
    };
    for (const auto& c : cases) {
        contig_reset_for_test();
        if (c.claimed_pages)
            contig_claim(0x80000000, c.claimed_pages * 4096);
        EXPECT_EQ(contig_alloc(c.size, c.align, c.lowest, c.highest), c.expect) << c.what;
    }
}

TEST_F(KernelContig, the_top_128k_is_never_handed_out)
{
    contig_claim(0x80000000, 0x3FC0 * 4096);
    EXPECT_EQ(contig_alloc_any(0x20000, 4096), 0x83FC0000u) << "ends at 0x83FDFFFF";
    StderrCapture err;
    EXPECT_EQ(contig_alloc_any(1, 4096), 0u);
    EXPECT_EQ(contig_page_map()[0x3FE0], 0);
    const std::string out = err.take();
    EXPECT_NE(out.find("  [CONTIG] arena exhausted (1 requested, align 4096, phys 0x00000000..0xFFFFFFFF; "
                       "65408 of 65408 KB in use, largest free run 0 KB)\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(call_ordinal(168, {0xFFFFFFFF, 0}), 0x83FE0000u);
}

TEST_F(KernelContig, pinned_request_is_taken_as_given)
{
    guest_fill(0x80100000, 0x77, 0x11000);
    StderrCapture err;
    const guest_addr v = call_ordinal(166, {0x10000, 0x00100000, 0x0010FFFF, 0, 4});
    EXPECT_EQ(v, 0x80100000u);
    EXPECT_EQ(guest_ld32(v), 0u);
    EXPECT_EQ(guest_ld32(v + 0xFFFC), 0u);
    EXPECT_EQ(guest_ld8(v + 0x10000), 0x77);
    EXPECT_EQ(contig_pages_in_use(), 16u) << "claimed";
    EXPECT_EQ(contig_block_remaining(v + 0x100), 0x10000u - 0x100);
    EXPECT_NE(err.take().find("  [KERNEL] MmAllocateContiguousMemoryEx: size=65536 pinned phys 0x00100000 -> Xbox "
                              "VA 0x80100000 (zeroed)\n"),
              std::string::npos);
    // A claim over used and free pages marks only the free run.
    contig_claim(0x800FF000, 0x3000);
    EXPECT_EQ(contig_pages_in_use(), 17u);
    EXPECT_EQ(contig_block_remaining(0x800FF000), 4096u);
    // A pinned range outside the window is not zeroed there; it is refused.
    EXPECT_EQ(xbox_MmAllocateContiguousMemoryEx(0x10000, 0x7FFF0000, 0x7FFFFFFF, 0, 4), 0u);
}

TEST_F(KernelContig, refused_request_prints_the_caller_and_its_stack)
{
    contig_claim(0x80000000, 0x3FE0 * 4096);
    StderrCapture err;
    guest_push32(0xC0FFEE01); // the caller's own stack beyond the arguments
    EXPECT_EQ(call_ordinal(166, {0x1000, 0, 0x03FFFFFF, 0x100, 4}), 0u);
    guest_cpu()->esp += 4;
    EXPECT_EQ(call_ordinal(166, {0x1000, 0x2000, 0x1000, 0, 4}), 0u) << "highest below lowest";
    const std::string out = err.take();
    EXPECT_NE(out.find("  [CONTIG] refused: caller 0xDEADBEEF size=4096 low=0x00000000 high=0x03FFFFFF align=4096 "
                       "prot=0x4 stack: C0FFEE01 "),
              std::string::npos)
        << out;
    EXPECT_EQ(count_occurrences(out, "[CONTIG] refused:"), 1) << out;
}

TEST_F(KernelContig, frees)
{
    const guest_addr a = contig_alloc_any(0x3000, 4096);
    const guest_addr b = contig_alloc_any(0x1000, 4096);
    StderrCapture err;
    EXPECT_EQ(contig_free(a + 4), 0);
    EXPECT_EQ(contig_pages_in_use(), 4u);
    EXPECT_NE(err.take().find("  [CONTIG] free of 0x80000004: not the start of a block, ignored\n"), std::string::npos);
    EXPECT_EQ(contig_free(0x1000), 0) << "outside the window";
    EXPECT_EQ(call_ordinal(171, {a}), 0u);
    EXPECT_EQ(contig_pages_in_use(), 1u);
    EXPECT_EQ(contig_alloc_any(0x2000, 4096), a) << "freed pages are found again";
    EXPECT_EQ(contig_block_remaining(b), 4096u);

    // Ordinal 171 hands what is not contiguous memory to the heap.
    const guest_addr h = guest_alloc(64, 16);
    EXPECT_EQ(call_ordinal(171, {h}), 0u);
    EXPECT_EQ(heap_block_remaining(h), 0u);

    // Without heap reclaim nothing is given back, and that is success.
    heap_set_reclaim_for_test(0);
    EXPECT_EQ(contig_free(b), 1);
    EXPECT_EQ(contig_block_remaining(b), 4096u);
}

TEST_F(KernelContig, avoid_image_tries_around_the_image_first)
{
    // The small image spans pages 0x11-0x15 of the window.
    EXPECT_EQ(contig_alloc_any(32 * 4096, 4096), 0x80000000u);
    contig_reset_for_test();
    SetEnvironmentVariableA("RECOMP_CONTIG_AVOID_IMAGE", "1");
    EXPECT_EQ(contig_alloc_any(32 * 4096, 4096), 0x80016000u);
    EXPECT_EQ(contig_alloc_any(16 * 4096, 4096), 0x80000000u) << "below the image it fits";
    // When only the image's pages are left, the second pass takes them.
    contig_claim(0x80036000, (0x3FE0 - 0x36) * 4096);
    EXPECT_EQ(contig_alloc_any(0x1000, 4096), 0x80010000u);
    EXPECT_EQ(contig_alloc_any(0x1000, 4096), 0x80011000u);
}

TEST_F(KernelContig, memory_manager_exports)
{
    const guest_addr a = contig_alloc_any(0x2000, 4096);
    EXPECT_EQ(call_ordinal(173, {a + 0x1234}), 0x1234u);
    const guest_addr h = guest_alloc(0x1000, 4096);
    EXPECT_EQ(call_ordinal(173, {h + 8}), h + 8);
    EXPECT_EQ(heap_page_map()[h / 4096], 1) << "its physical address was handed out";
    EXPECT_EQ(call_ordinal(174, {9}), 1u);
    EXPECT_EQ(call_ordinal(175, {1, 2, 3}), 0u);
    EXPECT_EQ(call_ordinal(176, {1, 2}), 0u);
    EXPECT_EQ(call_ordinal(180, {a + 0x100}), 0x1F00u);
    EXPECT_EQ(call_ordinal(180, {h + 0x100}), 0xF00u);
    EXPECT_EQ(call_ordinal(180, {0x80100000}), 0u);

    // Tiled aperture: the block's bytes, zeroed.
    guest_st32(a + 16, 0x12345678);
    EXPECT_EQ(guest_ld32(0xF0000000 + (a - 0x80000000) + 16), 0x12345678u);

    const guest_addr rec = guest_alloc(64, 16);
    guest_fill(rec, 0xEE, 64);
    EXPECT_EQ(call_ordinal(181, {rec}), 0u);
    EXPECT_EQ(guest_ld32(rec + 0), 36u);
    EXPECT_EQ(guest_ld32(rec + 4), 16384u);
    const uint32_t avail = guest_ld32(rec + 8);
    EXPECT_TRUE(avail <= 16384) << avail;
    for (uint32_t off = 12; off < 36; off += 4)
        EXPECT_EQ(guest_ld32(rec + off), 0u) << off;
    EXPECT_EQ(guest_ld32(rec + 36), 0xEEEEEEEEu);
    EXPECT_EQ(call_ordinal(181, {0}), 0xC000000Du);

    EXPECT_EQ(call_ordinal(179, {0}), 0u);
    EXPECT_EQ(call_ordinal(179, {a}), 0x04u);
    EXPECT_EQ(call_ordinal(182, {a, 0x1000, 0x102}), 0u);
    EXPECT_EQ(call_ordinal(179, {a}), 0x02u) << "read-only; the high bits are dropped";
    EXPECT_EQ(call_ordinal(182, {a, 0x1000, 0x77}), 0u);
    EXPECT_EQ(call_ordinal(179, {a}), 0x04u) << "an unknown value becomes read/write";

    const guest_addr word = xbe_layout()->toolkit + 0x40510;
    EXPECT_EQ(call_ordinal(102, {}), word);
    EXPECT_EQ(guest_ld32(word), word);
}

TEST_F(KernelContig, protection_translation)
{
    static const struct {
        uint32_t in, out;
    } cases[] = {{0x01, 0x01}, {0x02, 0x02}, {0x04, 0x04}, {0x08, 0x08},  {0x10, 0x10}, {0x20, 0x20},
                 {0x40, 0x40}, {0x80, 0x04}, {0x00, 0x04}, {0x204, 0x04}, {0x240, 0x40}};
    for (const auto& c : cases)
        EXPECT_EQ(contig_translate_protect(c.in), c.out) << std::hex << c.in;
}
