// The guest heap on a real memory window with a synthetic title image: block
// reuse and splitting, exhaustion, thread stacks, the page map, and the pool
// exports through the kernel call path.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <thread>
#include <vector>

#include "runtime/core/core_services.h"
#include "runtime/kernel/callpath/kernel_bridge_seams.h"
#include "runtime/kernel/callpath/kernel_exports.h"
#include "runtime/kernel/memory/kernel_heap.h"
#include "runtime/kernel/callpath/kernel_init.h"
#include "runtime/kernel/callpath/kernel_thunks.h"
#include "runtime/kernel/memory/memory_window.h"
#include "runtime/kernel/memory/xbe_image.h"
#include "tests/kit/test_guest.h"
#include "tests/kit/xbe_builder.h"
#include "tests/kernel/kernel_test_util.h"

// The small image leaves the heap at 0xF80000.
enum : guest_addr {
    H = 0xF80000
};

class KernelHeap : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetEnvironmentVariableA("RECOMP_NO_KERNEL_LOG", "1");
        SetEnvironmentVariableA("RECOMP_KERNEL_LOG_BUDGET", "1000");
        SetEnvironmentVariableA("RECOMP_HEAP_RECLAIM", "1");
        kernel_thunk_reset_for_test();
        kernel_exports_reset_for_test();
        kernel_seams_install(nullptr);
        image_ = xbe_build(xbe_spec_small());
        StderrCapture err;
        placed_ = xbox_MemoryLayoutInit(image_.data(), image_.size());
        ASSERT_EQ(placed_, 1) << err.take();
        ASSERT_EQ(xbe_layout()->heap_start, (guest_addr)H);
        heap_reset_for_test();
        core_services = CoreServices{.kernel_lookup = kernel_thunk_lookup};
    }
    void TearDown() override
    {
        heap_reset_for_test();
        kernel_seams_install(nullptr);
        kernel_thunk_reset_for_test();
        if (placed_)
            xbox_MemoryLayoutShutdown();
        SetEnvironmentVariableA("RECOMP_NO_KERNEL_LOG", nullptr);
        SetEnvironmentVariableA("RECOMP_KERNEL_LOG_BUDGET", nullptr);
        SetEnvironmentVariableA("RECOMP_HEAP_RECLAIM", nullptr);
    }

    // Calls an export by ordinal through its thunk address, stdcall; checks
    // that the call removed its arguments.
    static uint32_t call_ordinal(uint32_t ordinal, const std::vector<uint32_t>& args)
    {
        return kernel_test_call_ordinal(ordinal, args);
    }

    std::vector<uint8_t> image_;
    int placed_ = 0;
};

TEST_F(KernelHeap, one_byte_pool_block_is_16_aligned_and_takes_16_bytes)
{
    StderrCapture err;
    const guest_addr a = call_ordinal(14, {1});
    EXPECT_EQ(a, (guest_addr)H);
    EXPECT_EQ(a % 16, 0u);
    EXPECT_EQ(heap_block_remaining(a), 16u);
    EXPECT_EQ(heap_top(), (guest_addr)H + 16);
    EXPECT_EQ(call_ordinal(14, {1}), (guest_addr)H + 16);
    const std::string out = err.take();
    EXPECT_NE(out.find("  [KERNEL] ExAllocatePool: size=1 \xE2\x86\x92 Xbox VA 0x00F80000\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find("  [HEAP] #1: size=16 align=16 \xE2\x86\x92 0x00F80000..0x00F80010 (used 16/50855936)\n"),
              std::string::npos)
        << out;
}

TEST_F(KernelHeap, reused_blocks_are_zeroed)
{
    const guest_addr a = guest_alloc(256, 16);
    guest_fill(a, 0xAA, 256);
    guest_alloc(16, 16); // keeps the block from being the top
    xbox_HeapFree(a);
    EXPECT_EQ(guest_alloc(200, 16), a);
    EXPECT_EQ(heap_block_remaining(a), 208u);
    for (uint32_t i = 0; i < 208; i += 4)
        EXPECT_EQ(guest_ld32(a + i), 0u) << i;
    EXPECT_EQ(guest_ld32(a + 208), 0xAAAAAAAAu) << "the free tail is left alone";
}

TEST_F(KernelHeap, adjacent_free_blocks_merge_and_serve_their_total)
{
    const guest_addr a = guest_alloc(0x100, 16);
    const guest_addr b = guest_alloc(0x200, 16);
    const guest_addr c = guest_alloc(0x40, 16);
    ASSERT_EQ(b, a + 0x100);
    // Either order of the frees merges into one block.
    for (int order = 0; order < 2; order++) {
        xbox_HeapFree(order ? b : a);
        xbox_HeapFree(order ? a : b);
        uint32_t free_blocks = 0;
        for (uint32_t i = 0; i < heap_table_count(); i++) {
            const HeapBlockInfo e = heap_table_entry(i);
            if (e.free && e.size) {
                free_blocks++;
                EXPECT_EQ(e.address, a);
                EXPECT_EQ(e.size, 0x300u);
            }
        }
        EXPECT_EQ(free_blocks, 1u) << "order " << order;
        EXPECT_EQ(guest_alloc(0x300, 16), a);
        EXPECT_EQ(heap_block_remaining(a), 0x300u);
        xbox_HeapFree(a);
        ASSERT_EQ(guest_alloc(0x100, 16), a);
        ASSERT_EQ(guest_alloc(0x200, 16), b);
    }
    EXPECT_EQ(heap_block_remaining(c + 0x3F), 1u);
    EXPECT_EQ(heap_block_remaining(c + 0x40), 0u);
}

TEST_F(KernelHeap, aligned_request_splits_a_free_block_into_gap_block_and_tail)
{
    // Blocks at addresses 8 past a 32-byte boundary exist only without
    // reclaim (sizes are not rounded to 16 then); build one there.
    heap_set_reclaim_for_test(0);
    ASSERT_EQ(guest_alloc(0x48, 4), (guest_addr)H);
    const guest_addr f = guest_alloc(64, 4);
    ASSERT_EQ(f, (guest_addr)H + 0x48);
    guest_alloc(16, 4);
    xbox_HeapFree(f);

    heap_set_reclaim_for_test(1);
    const guest_addr got = guest_alloc(32, 32);
    EXPECT_EQ(got, f + 0x18);
    EXPECT_EQ(heap_block_remaining(got), 32u);
    bool gap = false, tail = false;
    for (uint32_t i = 0; i < heap_table_count(); i++) {
        const HeapBlockInfo e = heap_table_entry(i);
        gap |= e.free && e.address == f && e.size == 0x18;
        tail |= e.free && e.address == got + 32 && e.size == 8;
    }
    EXPECT_TRUE(gap);
    EXPECT_TRUE(tail);
}

TEST_F(KernelHeap, without_reclaim_a_misaligned_free_block_is_passed_over)
{
    heap_set_reclaim_for_test(0);
    ASSERT_EQ(guest_alloc(0x48, 4), (guest_addr)H);
    const guest_addr f = guest_alloc(64, 4); // H + 0x48: not 32-aligned
    guest_alloc(16, 4);
    xbox_HeapFree(f);
    const guest_addr top = heap_top();
    const guest_addr got = guest_alloc(32, 32);
    EXPECT_EQ(got, (top + 31) & ~31u) << "bumped";
    // An aligned enough request takes the free block whole.
    EXPECT_EQ(guest_alloc(40, 4), f);
    EXPECT_EQ(heap_block_remaining(f), 64u);
}

TEST_F(KernelHeap, exhaustion_at_the_end_of_ram)
{
    const uint32_t big = 0x4000000 - H - 0x100;
    ASSERT_EQ(guest_alloc(big, 16), (guest_addr)H);
    StderrCapture err;
    EXPECT_EQ(guest_alloc(0x101, 16), 0u);
    EXPECT_EQ(guest_alloc(0x101, 16), 0u);
    EXPECT_EQ(guest_alloc(0x100, 16), 0x3FFFF00u) << "ends exactly at the end of RAM";
    EXPECT_EQ(guest_alloc(1, 4), 0u);
    const std::string out = err.take();
    char line[128];
    snprintf(line, sizeof line, "xbox_HeapAlloc: out of memory (requested 272, used %u/%u)\n", big, big + 0x100);
    EXPECT_EQ(count_occurrences(out, line), 2) << out;
    snprintf(line, sizeof line, "  [HEAP] 1 live blocks of %u bytes (%u KB)\n", big, big / 1024);
    EXPECT_EQ(count_occurrences(out, line), 1) << "the histogram prints once\n" << out;
    EXPECT_EQ(count_occurrences(out, "xbox_HeapAlloc: out of memory (requested 16, used"), 1) << out;
}

TEST_F(KernelHeap, eight_guest_stacks_at_most)
{
    std::vector<guest_addr> tops;
    for (int i = 0; i < 8; i++) {
        const guest_addr top = guest_stack_alloc();
        ASSERT_NE(top, 0u) << i;
        EXPECT_EQ((top - HEAP_STACK_TOP) % 4096, 0u);
        EXPECT_EQ(heap_block_remaining(top), 16u) << "16 bytes below the block's end";
        tops.push_back(top);
    }
    EXPECT_EQ(heap_stacks_out(), 8u);
    EXPECT_EQ(guest_stack_alloc(), 0u);
    guest_stack_free(tops[3]);
    EXPECT_EQ(heap_stacks_out(), 7u);
    EXPECT_EQ(guest_stack_alloc(), tops[3]) << "the freed block is reused";
    guest_stack_free(0);
    EXPECT_EQ(heap_stacks_out(), 8u);
}

TEST_F(KernelHeap, page_map_keeps_pages_shared_with_live_blocks)
{
    const guest_addr a = guest_alloc(0x1800, 4096); // pages 0 and 1 of the heap
    const guest_addr b = guest_alloc(0x100, 16);    // inside page 1
    ASSERT_EQ(b, a + 0x1800);
    const uint32_t p = a / 4096;
    heap_mark_page(a);
    heap_mark_page(b);
    heap_mark_page(0x100000); // below the heap: never marked
    const uint8_t* map = heap_page_map();
    EXPECT_EQ(map[p], 1);
    EXPECT_EQ(map[p + 1], 1);
    EXPECT_EQ(map[0x100000 / 4096], 0);
    xbox_HeapFree(a);
    EXPECT_EQ(map[p], 0);
    EXPECT_EQ(map[p + 1], 1) << "b still lives on that page";
    xbox_HeapFree(b);
    EXPECT_EQ(map[p + 1], 0);
}

TEST_F(KernelHeap, frees_of_other_addresses_are_ignored)
{
    const guest_addr a = guest_alloc(64, 16);
    xbox_HeapFree(a + 16);
    xbox_HeapFree(0);
    xbox_HeapFree(0x100);
    EXPECT_EQ(heap_block_remaining(a), 64u);
    xbox_HeapFree(a);
    xbox_HeapFree(a); // already free
    EXPECT_EQ(heap_block_remaining(a), 0u);
}

TEST_F(KernelHeap, pool_exports_through_the_call_path)
{
    StderrCapture err;
    const guest_addr t = call_ordinal(15, {24, 0x656E6F5A}); // 'Zone'
    EXPECT_EQ(heap_block_remaining(t), 32u);
    EXPECT_EQ(call_ordinal(23, {t + 8}), 24u);

    // One free bridge serves five ordinals; 172 and 183 take a second argument.
    static const struct {
        uint32_t ordinal;
        int nargs;
    } frees[] = {{17, 1}, {68, 1}, {72, 1}, {172, 2}, {183, 2}, {375, 2}};
    for (const auto& f : frees) {
        const guest_addr b = guest_alloc(48, 16);
        std::vector<uint32_t> args(f.nargs, 7);
        args[0] = b;
        EXPECT_EQ(call_ordinal(f.ordinal, args), 0u);
        EXPECT_EQ(heap_block_remaining(b), 0u) << "ordinal " << f.ordinal;
    }
    const guest_addr b = guest_alloc(48, 16);
    EXPECT_EQ(call_ordinal(170, {b, b}), 0u);
    EXPECT_EQ(heap_block_remaining(b), 0u);

    const guest_addr s = call_ordinal(167, {100, 0});
    EXPECT_EQ(s % 4096, 0u);
    EXPECT_EQ(heap_block_remaining(s), 112u);
    EXPECT_EQ(call_ordinal(167, {0, 0}), 0u);

    const guest_addr e = call_ordinal(169, {40, 0});
    EXPECT_EQ(heap_block_remaining(e - 40), 48u) << "the block's end is returned";

    EXPECT_EQ(call_ordinal(374, {0, 0}), 0u);
    const guest_addr p = call_ordinal(374, {20, 0});
    EXPECT_EQ(heap_block_remaining(p), 32u);
    EXPECT_EQ(call_ordinal(376, {}), 0x10000u);
    EXPECT_EQ(call_ordinal(378, {0x12345678, 9}), 0x12345678u);

    const guest_addr io = call_ordinal(177, {0xFD000000, 0x2000, 0});
    EXPECT_EQ(io % 4096, 0u);
    EXPECT_EQ(heap_block_remaining(io), 0x2000u);
    const std::string out = err.take();
    EXPECT_NE(out.find("  [KERNEL] ExAllocatePoolWithTag: size=24 tag='Zone' \xE2\x86\x92 Xbox VA 0x"),
              std::string::npos)
        << out;
    char line[96];
    snprintf(line, sizeof line, "  [KERNEL] MmMapIoSpace: phys=0xFD000000 size=8192 \xE2\x86\x92 Xbox VA 0x%08X\n", io);
    EXPECT_EQ(count_occurrences(out, line), 1) << out;
}

TEST_F(KernelHeap, refusals_reach_the_guest_as_zero)
{
    ASSERT_NE(guest_alloc(0x4000000 - H, 16), 0u);
    StderrCapture err;
    EXPECT_EQ(call_ordinal(14, {16}), 0u);
    EXPECT_EQ(call_ordinal(169, {16, 0}), 0u) << "not 0 + size";
    EXPECT_EQ(call_ordinal(167, {16, 0}), 0u);
    EXPECT_NE(err.take().find("  [KERNEL] MmAllocateSystemMemory: 16 bytes REFUSED\n"), std::string::npos);
}

TEST_F(KernelHeap, the_kernel_start_installs_the_heap_for_other_modules)
{
    kernel_replacement_init();
    EXPECT_EQ(kernel_seams.guest_alloc, &guest_alloc);
    const guest_addr shared = call_ordinal(321, {});
    EXPECT_NE(shared, 0u);
    EXPECT_EQ(heap_block_remaining(shared), 16u);
    kernel_replacement_shutdown();
}

TEST_F(KernelHeap, threads_allocating_at_once_get_disjoint_blocks)
{
    enum {
        THREADS = 4,
        EACH = 200
    };
    std::vector<guest_addr> got[THREADS];
    std::vector<std::thread> workers;
    for (int t = 0; t < THREADS; t++)
        workers.emplace_back([t, &got] {
            for (int i = 0; i < EACH; i++) {
                const guest_addr a = guest_alloc(32 + 16 * (i % 5), 16);
                got[t].push_back(a);
                if (i % 3 == 0) {
                    xbox_HeapFree(a);
                    got[t].back() = 0;
                }
            }
        });
    for (auto& w : workers)
        w.join();
    std::vector<std::pair<guest_addr, uint32_t>> live;
    for (auto& v : got)
        for (guest_addr a : v)
            if (a) {
                const uint32_t n = heap_block_remaining(a);
                ASSERT_GE(n, 32u);
                live.emplace_back(a, n);
            }
    std::sort(live.begin(), live.end());
    for (size_t i = 1; i < live.size(); i++)
        EXPECT_GE(live[i].first, live[i - 1].first + live[i - 1].second);
}
