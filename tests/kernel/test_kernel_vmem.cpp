// The virtual-memory exports over the guest heap, on a real memory window
// with a synthetic title image, through the kernel call path.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "runtime/core/core_services.h"
#include "runtime/kernel/callpath/kernel_bridge_seams.h"
#include "runtime/kernel/memory/kernel_heap.h"
#include "runtime/kernel/callpath/kernel_thunks.h"
#include "runtime/kernel/memory/kernel_vmem.h"
#include "runtime/kernel/memory/memory_window.h"
#include "runtime/kernel/memory/xbe_image.h"
#include "tests/kit/test_guest.h"
#include "tests/kit/kernel_window.h"
#include "tests/kit/xbe_builder.h"
#include "tests/kernel/kernel_test_util.h"

enum : guest_addr {
    H = 0xF80000
};

class KernelVmem : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetEnvironmentVariableA("RECOMP_KERNEL_LOG_BUDGET", "1000");
        const std::string log = window_.place();
        ASSERT_TRUE(window_.placed()) << log;
        vmem_reset_for_test();
        // Argument records below the heap, in the toolkit region's free part.
        base_ptr_ = 0x700000;
        size_ptr_ = 0x700004;
        rec_ = 0x700100;
    }
    void TearDown() override
    {
        window_.release();
        SetEnvironmentVariableA("RECOMP_KERNEL_LOG_BUDGET", nullptr);
    }

    static uint32_t call_ordinal(uint32_t ordinal, const std::vector<uint32_t>& args)
    {
        return kernel_test_call_ordinal(ordinal, args);
    }

    uint32_t allocate(uint32_t base, uint32_t size, uint32_t type)
    {
        guest_st32(base_ptr_, base);
        guest_st32(size_ptr_, size);
        return call_ordinal(184, {base_ptr_, 0, size_ptr_, type, 4});
    }
    uint32_t release_or_decommit(uint32_t base, uint32_t size, uint32_t type)
    {
        guest_st32(base_ptr_, base);
        guest_st32(size_ptr_, size);
        return call_ordinal(199, {base_ptr_, size_ptr_, type});
    }

    KernelWindow window_;
    guest_addr base_ptr_, size_ptr_, rec_;
};

TEST_F(KernelVmem, allocation_cases)
{
    EXPECT_EQ(allocate(0x00400000, 8192, VMEM_COMMIT), 0u) << "commit of what the heap backs";
    EXPECT_EQ(guest_ld32(base_ptr_), 0x00400000u);
    EXPECT_EQ(heap_table_count(), 0u) << "nothing allocated";

    EXPECT_EQ(allocate(0, 0, VMEM_COMMIT | VMEM_RESERVE), 0xC0000045u);

    EXPECT_EQ(allocate(0x12345678, 5000, VMEM_COMMIT | VMEM_RESERVE), 0u);
    const guest_addr a = guest_ld32(base_ptr_);
    EXPECT_EQ(a % 4096, 0u) << "the heap chooses the base";
    EXPECT_GE(a, (guest_addr)H);
    EXPECT_EQ(guest_ld32(size_ptr_), 5000u);
    EXPECT_EQ(heap_block_remaining(a), 5008u);
}

TEST_F(KernelVmem, reserve_only_in_a_full_heap_is_clamped)
{
    // Leave a little under 24 MB free.
    const uint32_t free_bytes = 0x1700000;
    ASSERT_NE(guest_alloc(0x4000000 - H - free_bytes, 4096), 0u);
    StderrCapture err;
    EXPECT_EQ(allocate(0, 0x4000000, VMEM_RESERVE), 0u);
    EXPECT_EQ(guest_ld32(size_ptr_), 0x1000000u) << "halved twice to 16 MB";
    EXPECT_NE(err.take().find("  [KERNEL] NtAllocateVirtualMemory: reserve of 67108864 clamped to 16777216 (heap "
                              "cannot back the full range)\n"),
              std::string::npos);
    EXPECT_EQ(allocate(0, 0x4000000, VMEM_RESERVE | VMEM_COMMIT), 0xC0000017u) << "a commit is not clamped";
    EXPECT_EQ(allocate(0, 0x10000, VMEM_RESERVE), 0u) << "still room for 64 KB";
}

TEST_F(KernelVmem, release_and_decommit_of_heap_blocks)
{
    ASSERT_EQ(allocate(0, 0x10000, VMEM_COMMIT | VMEM_RESERVE), 0u);
    const guest_addr a = guest_ld32(base_ptr_);
    EXPECT_EQ(release_or_decommit(a + 16, 0, VMEM_RELEASE), 0xC000009Fu);
    EXPECT_EQ(heap_block_remaining(a), 0x10000u);

    guest_fill(a, 0x33, 0x10000);
    EXPECT_EQ(release_or_decommit(a + 8, 100, VMEM_DECOMMIT), 0u);
    EXPECT_EQ(guest_ld32(base_ptr_), a);
    EXPECT_EQ(guest_ld32(size_ptr_), 0x1000u);
    EXPECT_EQ(guest_ld32(a), 0u);
    EXPECT_EQ(guest_ld32(a + 0xFFC), 0u);
    EXPECT_EQ(guest_ld8(a + 0x1000), 0x33);

    EXPECT_EQ(release_or_decommit(a, 0, VMEM_RELEASE), 0u);
    EXPECT_EQ(guest_ld32(size_ptr_), 0x10000u);
    EXPECT_EQ(heap_block_remaining(a), 0u);
}

TEST_F(KernelVmem, general_free_path)
{
    static const struct {
        const char* what;
        guest_addr base_ptr;
        uint32_t base, size, type;
        uint32_t status;
        const char* line;
    } cases[] = {
        {"base pointer in page 0", 0x800, 0x1000000, 0, VMEM_RELEASE, 0xC0000005, nullptr},
        {"bad type", 0x700000, 0x1000000, 0, 0x1000, 0xC00000F0,
         "  [KERNEL] NtFreeVirtualMemory: base=0x01000000 size=0 type=0x1000 refused (bad type/size)\n"},
        {"release with a size", 0x700000, 0x1000000, 16, VMEM_RELEASE, 0xC00000F0, "refused (bad type/size)"},
        {"below the heap", 0x700000, 0x200000, 0, VMEM_RELEASE, 0xC00000A0,
         "  [KERNEL] NtFreeVirtualMemory: base=0x00200000 type=0x8000 outside guest memory\n"},
        {"release not page-aligned", 0x700000, 0x1000010, 0, VMEM_RELEASE, 0xC000009F,
         "  [KERNEL] NtFreeVirtualMemory: base=0x01000010 release inside a block refused\n"},
        {"decommit of free heap memory", 0x700000, 0x1000000, 0x1800, VMEM_DECOMMIT, 0,
         "  [KERNEL] NtFreeVirtualMemory: base=0x01000000 size=8192 type=0x4000"},
    };
    for (const auto& c : cases) {
        guest_st32(c.base_ptr, c.base);
        guest_st32(size_ptr_, c.size);
        StderrCapture err;
        EXPECT_EQ(xbox_NtFreeVirtualMemory(c.base_ptr, size_ptr_, c.type), c.status) << c.what;
        EXPECT_EQ(guest_cpu()->eax, c.status) << c.what;
        const std::string out = err.take();
        if (c.line)
            EXPECT_NE(out.find(c.line), std::string::npos) << c.what << "\n" << out;
    }
}

TEST_F(KernelVmem, only_eight_refusals_print)
{
    StderrCapture err;
    for (int i = 0; i < 12; i++) {
        guest_st32(base_ptr_, 0x200000);
        guest_st32(size_ptr_, 0);
        EXPECT_EQ(release_or_decommit(0x200000, 0, VMEM_RELEASE), 0xC00000A0u);
    }
    EXPECT_EQ(count_occurrences(err.take(), "outside guest memory"), 8);
}

TEST_F(KernelVmem, query)
{
    EXPECT_EQ(call_ordinal(217, {0, 0}), 0xC000000Du);
    static const struct {
        guest_addr base;
        uint32_t state, size, alloc_protect, type;
    } cases[] = {
        {0x00000000, 0x10000, 4096, 0, 0},
        {0x00011234, 0x1000, 0x4000000 - 0x11000, 4, 0x20000}, // inside the title's code
        {0x00F80000, 0x1000, 0x4000000 - 0xF80000, 4, 0x20000},
        {0x04000000, 0x10000, 4096, 0, 0},
    };
    for (const auto& c : cases) {
        guest_fill(rec_, 0xEE, 32);
        EXPECT_EQ(call_ordinal(217, {c.base, rec_}), 0u);
        EXPECT_EQ(guest_ld32(rec_ + 0), c.base & ~4095u) << std::hex << c.base;
        EXPECT_EQ(guest_ld32(rec_ + 4), c.base & ~4095u);
        EXPECT_EQ(guest_ld32(rec_ + 8), c.alloc_protect);
        EXPECT_EQ(guest_ld32(rec_ + 12), c.size) << std::hex << c.base;
        EXPECT_EQ(guest_ld32(rec_ + 16), c.state) << std::hex << c.base;
        EXPECT_EQ(guest_ld32(rec_ + 20), 4u);
        EXPECT_EQ(guest_ld32(rec_ + 24), c.type);
        EXPECT_EQ(guest_ld32(rec_ + 28), 0xEEEEEEEEu) << "28 bytes only";
    }
}
