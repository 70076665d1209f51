// The kernel import table of a placed title image: the start banner reads it,
// the rewrite follows the image's toolkit region, and calls through the
// rewritten imports reach their bridges.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "runtime/core/core_services.h"
#include "runtime/kernel/callpath/kernel_bridge_seams.h"
#include "runtime/kernel/callpath/kernel_data.h"
#include "runtime/kernel/callpath/kernel_init.h"
#include "runtime/kernel/diag/kernel_log.h"
#include "runtime/kernel/callpath/kernel_thunks.h"
#include "runtime/kernel/memory/memory_window.h"
#include "runtime/kernel/memory/xbe_image.h"
#include "tests/kit/test_guest.h"
#include "tests/kit/xbe_builder.h"

class KernelImage : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetEnvironmentVariableA("RECOMP_NO_KERNEL_LOG", "1");
        SetEnvironmentVariableA("XBOX_LOG_LEVEL", nullptr);
        SetEnvironmentVariableA("RECOMP_KERNEL_LOG_BUDGET", "0");
        kernel_thunk_reset_for_test();
        kernel_data_reset_for_test();
        kernel_seams_install(nullptr);
        core_services = CoreServices{.kernel_lookup = kernel_thunk_lookup};
    }
    void TearDown() override
    {
        if (placed_)
            xbox_MemoryLayoutShutdown();
        kernel_thunk_reset_for_test();
        kernel_data_reset_for_test();
        kernel_log_set_level(KLOG_INFO);
        core_services = CoreServices{};
        SetEnvironmentVariableA("RECOMP_NO_KERNEL_LOG", nullptr);
        SetEnvironmentVariableA("RECOMP_KERNEL_LOG_BUDGET", nullptr);
    }

    // Builds the window from an image description; returns the import table's address.
    guest_addr place(const XbeSpec& spec)
    {
        image_ = xbe_build(spec);
        StderrCapture err;
        placed_ = xbox_MemoryLayoutInit(image_.data(), image_.size());
        log_ = err.take();
        EXPECT_EQ(placed_, 1) << log_;
        guest_addr table = 0;
        kernel_thunk_table_get(&table, nullptr);
        return table;
    }

    std::vector<uint8_t> image_;
    int placed_ = 0;
    std::string log_;
};

TEST_F(KernelImage, banner_stops_at_a_leading_zero_word)
{
    XbeSpec spec = xbe_spec_small();
    ASSERT_TRUE(xbe_set_kernel_imports(spec, {}));
    place(spec);
    StderrCapture err;
    kernel_replacement_init();
    kernel_replacement_shutdown();
    const std::string out = err.take();
    EXPECT_EQ(count_occurrences(out, " INFO  [THUNK ] Thunk table: 0/378 resolved, 0 unresolved\n"), 1) << out;
    EXPECT_EQ(count_occurrences(out, "WARN "), 0);
}

TEST_F(KernelImage, banner_reads_the_image_table)
{
    // A full table of 378 words: the list is read from the image alone.
    std::vector<uint32_t> ordinals(378, 156); // a variable with a host record
    ordinals[0] = 1;
    ordinals[1] = 379; // no such export
    ordinals[2] = 368; // a function without a bridge
    XbeSpec spec = xbe_spec_small();
    ASSERT_TRUE(xbe_set_kernel_imports(spec, ordinals));
    place(spec);
    StderrCapture err;
    kernel_replacement_init();
    kernel_replacement_shutdown();
    const std::string out = err.take();
    EXPECT_EQ(count_occurrences(out, "Thunk table: 376/378 resolved, 2 unresolved\n"), 1) << out;
    EXPECT_EQ(count_occurrences(out, "Unresolved kernel ordinal 379\n"), 1);
    EXPECT_EQ(count_occurrences(out, "Unresolved kernel ordinal 368\n"), 1);
}

TEST_F(KernelImage, imports_rewritten_against_the_placed_image)
{
    static const struct {
        uint32_t big_section_end; // 0: the small image
        guest_addr block;         // expected kernel data block
    } cases[] = {{0, 0x740000}, {0x71F000, 0x760000}};
    for (const auto& c : cases) {
        SetUp();
        XbeSpec spec = xbe_spec_small();
        if (c.big_section_end)
            xbe_add_section(spec, ".big", 0x20000, c.big_section_end - 0x20000, {});
        ASSERT_TRUE(xbe_set_kernel_imports(spec, {156, 331, 326}));
        const guest_addr table = place(spec);
        ASSERT_NE(table, 0u);
        kernel_replacement_init();
        StderrCapture err;
        kernel_thunk_table_resolve();
        const std::string out = err.take();

        EXPECT_EQ(kernel_data_block(), c.block);
        EXPECT_EQ(guest_ld32(table + 0), c.block + 0x20);
        EXPECT_EQ(guest_ld32(table + 4), 0xFE000004u);
        EXPECT_EQ(guest_ld32(table + 8), c.block + 0x60);
        EXPECT_EQ(guest_ld32(table + 12), 0u);
        EXPECT_EQ(guest_ld32(c.block + 0x64), c.block + 0x4B0) << "the image name's characters";
        EXPECT_STREQ((const char*)guest_ptr(c.block + 0x4B0), "\\Device\\CdRom0\\default.xbe");
        EXPECT_NE(out.find("  Kernel thunk bridge: 3/3 resolved (3 bridged, 0 stub)\n"), std::string::npos) << out;

        // The title's call through its import: three arguments, ret 12.
        const guest_addr src = 0x1000000, dst = 0x1000100;
        guest_st32(src, 0x600DF00D);
        guest_st32(dst, 0);
        GuestCpuState* cpu = guest_cpu();
        const uint32_t esp0 = cpu->esp;
        guest_push32(1);
        guest_push32(dst);
        guest_push32(src);
        EXPECT_TRUE(guest_icall(guest_ld32(table + 4), 0x11010));
        EXPECT_EQ(cpu->esp, esp0);
        EXPECT_EQ(cpu->eax, 0u);
        EXPECT_EQ(guest_ld32(dst), 0x600DF00Du);

        kernel_replacement_shutdown();
        TearDown();
        placed_ = 0;
    }
}

// An image whose import table lies two words before the end of RAM: the table
// is found empty there, so the stored count stays 378. The rewrite stops at
// the end of RAM; past it lies the first mirror, where RAM's own first words
// would be rewritten.
TEST_F(KernelImage, a_table_at_the_end_of_ram_stops_there)
{
    XbeSpec spec = xbe_spec_small();
    spec.thunk_raw_override = 0x03FFFFF8 ^ XBE_THUNK_MASK_RETAIL;
    const guest_addr table = place(spec);
    ASSERT_EQ(table, 0x03FFFFF8u) << log_;
    ASSERT_NE(memlayout_mirror_host(1), nullptr) << log_;
    kernel_replacement_init();

    // RAM's first words look like imports; the table's two words and one in
    // front of it are imports.
    for (guest_addr a = 0; a < 0x600; a += 4)
        guest_st32(a, 0x80000002);
    guest_st32(0x03FFFFF4, 0x8000014B); // copy dwords (331)
    guest_st32(0x03FFFFF8, 0x80000002);
    guest_st32(0x03FFFFFC, 0x8000009C);
    StderrCapture err;
    kernel_thunk_table_resolve();
    const std::string out = err.take();
    EXPECT_NE(out.find("  WARNING: kernel import table at 0x03FFFFF8: 378 entries would run past the end of RAM "
                       "(0x04000000); only 2 are read\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("  Kernel thunk bridge: 3/2 resolved (3 bridged, 0 stub)\n"), std::string::npos) << out;
    for (guest_addr a = 0; a < 0x600; a += 4)
        ASSERT_EQ(guest_ld32(a), 0x80000002u) << std::hex << a;
    EXPECT_EQ(guest_ld32(0x03FFFFF8), 0xFE000000u);
    EXPECT_EQ(guest_ld32(0x03FFFFFC), kernel_data_block() + 0x20);
    EXPECT_EQ(guest_ld32(0x03FFFFF4), 0xFE00000Cu);

    // The import in front still reaches its bridge: three arguments, ret 12.
    const guest_addr src = 0x1000000, dst = 0x1000100;
    guest_st32(src, 0x600DF00D);
    guest_st32(dst, 0);
    GuestCpuState* cpu = guest_cpu();
    const uint32_t esp0 = cpu->esp;
    guest_push32(1);
    guest_push32(dst);
    guest_push32(src);
    EXPECT_TRUE(guest_icall(guest_ld32(0x03FFFFF4), 0x11010));
    EXPECT_EQ(cpu->esp, esp0);
    EXPECT_EQ(guest_ld32(dst), 0x600DF00Du);
    kernel_replacement_shutdown();
}
