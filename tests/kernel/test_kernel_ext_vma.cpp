// The extended virtual-memory tracker on a real memory window built with
// RECOMP_EXT_VMA: reserve, commit, conflicting and out-of-range requests,
// decommit, release and query, through the kernel exports.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "runtime/core/core_services.h"
#include "runtime/kernel/callpath/kernel_bridge_seams.h"
#include "runtime/kernel/callpath/kernel_thunks.h"
#include "runtime/kernel/memory/kernel_ext_vma.h"
#include "runtime/kernel/memory/kernel_heap.h"
#include "runtime/kernel/memory/kernel_vmem.h"
#include "runtime/kernel/memory/memory_window.h"
#include "tests/kernel/kernel_test_util.h"
#include "tests/kit/test_guest.h"
#include "tests/kit/xbe_builder.h"

enum : uint32_t {
    T = 0x74000000
}; // the tracker starts where the 28 mirrors end

class ExtVma : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetEnvironmentVariableA("RECOMP_NO_KERNEL_LOG", "1");
        SetEnvironmentVariableA("RECOMP_EXT_VMA", "1");
        kernel_thunk_reset_for_test();
        kernel_seams_install(nullptr);
        image_ = xbe_build(xbe_spec_small());
        StderrCapture err;
        placed_ = xbox_MemoryLayoutInit(image_.data(), image_.size());
        log_ = err.take();
        ASSERT_EQ(placed_, 1) << log_;
        heap_reset_for_test();
        vmem_reset_for_test();
        core_services = CoreServices{.kernel_lookup = kernel_thunk_lookup};
    }
    void TearDown() override
    {
        heap_reset_for_test();
        kernel_thunk_reset_for_test();
        if (placed_)
            xbox_MemoryLayoutShutdown();
        SetEnvironmentVariableA("RECOMP_NO_KERNEL_LOG", nullptr);
        SetEnvironmentVariableA("RECOMP_EXT_VMA", nullptr);
    }
    static constexpr guest_addr BP = 0x700000, SP = 0x700004, REC = 0x700100;
    uint32_t allocate(uint32_t base, uint32_t size, uint32_t type)
    {
        guest_st32(BP, base);
        guest_st32(SP, size);
        return kernel_test_call_ordinal(184, {BP, 0, SP, type, 4});
    }
    uint32_t free_(uint32_t base, uint32_t size, uint32_t type)
    {
        guest_st32(BP, base);
        guest_st32(SP, size);
        return kernel_test_call_ordinal(199, {BP, SP, type});
    }
    std::vector<uint8_t> image_;
    int placed_ = 0;
    std::string log_;
};

TEST_F(ExtVma, statuses_of_a_reserve_commit_free_sequence)
{
    ASSERT_TRUE(ext_vma_enabled()) << log_;
    EXPECT_NE(log_.find("  Extended VMA: reserved "), std::string::npos) << log_;
    enum Op {
        ALLOC,
        FREE,
        QUERY
    };
    static const struct {
        const char* what;
        Op op;
        uint32_t base, size, type;
        uint32_t status, out_base, out_size; // out_* checked on success (QUERY: state, region size)
    } cases[] = {
        {"reserve 1 MB at a 64 KB-unaligned base", ALLOC, T + 0x12345, 0x100000, VMEM_RESERVE, 0, T + 0x10000,
         0x103000},
        {"query: reserved", QUERY, T + 0x10000, 0, 0, 0, VMEM_RESERVE, 0x103000},
        {"commit inside it", ALLOC, T + 0x20010, 0x2000, VMEM_COMMIT, 0, T + 0x20000, 0x3000},
        {"query: committed run", QUERY, T + 0x21000, 0, 0, 0, VMEM_COMMIT, 0x2000},
        {"reserve over it again", ALLOC, T + 0x40000, 0x1000, VMEM_RESERVE, 0xC0000018, 0, 0},
        {"commit across its end", ALLOC, T + 0x112000, 0x2000, VMEM_COMMIT, 0xC0000018, 0, 0},
        {"commit of free pages", ALLOC, T + 0x800000, 0x1000, VMEM_COMMIT, 0xC0000018, 0, 0},
        {"below the tracker, above RAM", ALLOC, 0x10000000, 0x1000, VMEM_RESERVE, 0xC0000018, 0, 0},
        {"no reserve or commit bit", ALLOC, T + 0x800000, 0x1000, 0x4000, 0xC000000D, 0, 0},
        {"size 0", ALLOC, T + 0x800000, 0, VMEM_RESERVE, 0xC000000D, 0, 0},
        {"base plus size past 4 GB", ALLOC, T + 0x800000, 0xFFFFF000, VMEM_RESERVE | VMEM_COMMIT, 0xC000000D, 0, 0},
        {"past the tracker's end", ALLOC, T + 0x800000, 0x7FFE0000 - T, VMEM_RESERVE, 0xC000000D, 0, 0},
        {"decommit the committed pages", FREE, T + 0x20000, 0x3000, VMEM_DECOMMIT, 0, T + 0x20000, 0x3000},
        {"query: reserved again", QUERY, T + 0x10000, 0, 0, 0, VMEM_RESERVE, 0x103000},
        {"release inside the allocation", FREE, T + 0x20000, 0, VMEM_RELEASE, 0xC000000D, 0, 0},
        {"release with a size", FREE, T + 0x10000, 0x1000, VMEM_RELEASE, 0xC000000D, 0, 0},
        {"decommit size 0", FREE, T + 0x10000, 0, VMEM_DECOMMIT, 0xC000000D, 0, 0},
        {"release the allocation", FREE, T + 0x10000, 0, VMEM_RELEASE, 0, T + 0x10000, 0x103000},
        {"free of a free page", FREE, T + 0x10000, 0, VMEM_RELEASE, 0xC000000D, 0, 0},
        {"query: free", QUERY, T + 0x10000, 0, 0, 0, VMEM_FREE, 0},
        {"query below the tracker", QUERY, 0x10000000, 0, 0, 0, VMEM_RESERVE, T - 0x4000000},
        {"reserve and commit", ALLOC, T + 0x200000, 0x1000, VMEM_RESERVE | VMEM_COMMIT, 0, T + 0x200000, 0x1000},
    };
    for (const auto& c : cases) {
        uint32_t status = 0;
        if (c.op == ALLOC)
            status = allocate(c.base, c.size, c.type);
        else if (c.op == FREE)
            status = free_(c.base, c.size, c.type);
        else
            status = kernel_test_call_ordinal(217, {c.base, REC});
        EXPECT_EQ(status, c.status) << c.what;
        if (status != 0 || c.status != 0)
            continue;
        if (c.op == QUERY) {
            EXPECT_EQ(guest_ld32(REC + VMEM_INFO_STATE), c.out_base) << c.what;
            if (c.out_size)
                EXPECT_EQ(guest_ld32(REC + VMEM_INFO_REGION_SIZE), c.out_size) << c.what;
        } else {
            EXPECT_EQ(guest_ld32(BP), c.out_base) << c.what;
            EXPECT_EQ(guest_ld32(SP), c.out_size) << c.what;
        }
    }
}

TEST_F(ExtVma, committed_pages_hold_data_and_are_zeroed_when_freed)
{
    ASSERT_EQ(allocate(T + 0x300000, 0x2000, VMEM_RESERVE | VMEM_COMMIT), 0u);
    guest_st32(T + 0x301FFC, 0xA5A5A5A5);
    EXPECT_EQ(guest_ld32(T + 0x301FFC), 0xA5A5A5A5u);
    ASSERT_EQ(free_(T + 0x301000, 0x10, VMEM_DECOMMIT), 0u);
    EXPECT_EQ(guest_ld32(T + 0x301FFC), 0u) << "host memory stays committed, zeroed";
    // Below the low bound the heap paths still answer.
    EXPECT_EQ(allocate(0, 0x1000, VMEM_RESERVE | VMEM_COMMIT), 0u);
    EXPECT_LT(guest_ld32(BP), 0x4000000u);
}
