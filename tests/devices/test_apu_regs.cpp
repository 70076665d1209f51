// The APU register window: sparse slots, registers with behaviour, the
// front-end region, 8-byte splits, the trap path and physical addresses.
#include <gtest/gtest.h>
#include <windows.h>

#include "runtime/devices/apu.h"
#include "tests/devices/apu_test_fixture.h"

namespace {

using ApuRegs = ApuTest;

TEST_F(ApuRegs, slots_are_per_byte_offset_and_reads_follow_regions)
{
    apu_mmio_write_cb(s, 0x1001, 0x12, 1);
    EXPECT_EQ(apu_mmio_read_cb(s, 0x1000, 4), 0u);
    EXPECT_EQ(apu_mmio_read_cb(s, 0x1001, 1), 0x12u);

    apu_mmio_write_cb(s, 0x2054, 0x0000000700000003ull, 8);
    EXPECT_EQ(s->regs[0x2054], 3u);
    EXPECT_EQ(s->regs[0x2058], 7u);
    EXPECT_EQ(apu_mmio_read_cb(s, 0x2054, 8), 0x0000000700000003ull);

    EXPECT_EQ(apu_mmio_read_cb(s, 0x20010, 4), 0x80u);
    EXPECT_EQ(apu_mmio_read_cb(s, 0x20014, 4), 0u);
    EXPECT_EQ(apu_mmio_read_cb(s, 0x30000, 4), 0u);
    apu_mmio_write_cb(s, 0x30000, 5, 4); // ignored
    EXPECT_EQ(apu_mmio_read_cb(s, 0x30000, 4), 0u);
}

TEST_F(ApuRegs, sample_counter_reads_the_running_count)
{
    apu_mmio_write_cb(s, APU_REG_SCOUNT, 1000, 4);
    EXPECT_EQ(s->sample_counter, 1000u);
    s->regs[APU_REG_SECTL] = 0x18; // engine on, front end free running
    s->idle = 0;
    for (int i = 0; i < 100; i++)
        apu_thread_step(s);
    EXPECT_EQ(apu_mmio_read_cb(s, APU_REG_SCOUNT, 4), 1000u + 3200u);
    EXPECT_EQ(s->frame_counter, 100);
}

TEST_F(ApuRegs, status_write_clears_bits_and_recomputes_the_line)
{
    s->regs[APU_REG_IEN] = 0x61;
    s->regs[APU_REG_ISTS] = 0x68;
    s->irq_update = 1;
    s->regs[APU_REG_SECTL] = 0;
    apu_thread_step(s); // recomputes: enabled notify bits are up
    EXPECT_EQ(apu_irq_line(), 1);
    EXPECT_EQ(s->regs[APU_REG_ISTS] & 1u, 1u);

    apu_mmio_write_cb(s, APU_REG_ISTS, 0x20, 4); // 0x40 still enabled and set
    EXPECT_EQ(apu_irq_line(), 1);
    apu_mmio_write_cb(s, APU_REG_ISTS, 0xFFFFFFFF, 4);
    EXPECT_EQ(s->regs[APU_REG_ISTS], 0u);
    EXPECT_EQ(apu_irq_line(), 0);
}

TEST_F(ApuRegs, engine_starts_only_when_running_and_not_halted)
{
    StderrCapture err;
    apu_mmio_write_cb(s, APU_REG_FECTL, APU_FECTL_HALTED, 4);
    apu_mmio_write_cb(s, APU_REG_SECTL, 0x18, 4);
    EXPECT_EQ(s->idle, 1);
    apu_mmio_write_cb(s, APU_REG_FECTL, 0, 4);
    EXPECT_EQ(s->idle, 0);
    EXPECT_EQ(count_occurrences(err.take(), "[APU] started by the title (SECTL=00000018 FECTL=00000000)"), 1);
}

TEST_F(ApuRegs, fe_memory_data_stores_in_guest_memory)
{
    apu_mmio_write_cb(s, APU_REG_FEMEM_ADDR, 0x1200000, 4);
    apu_mmio_write_cb(s, APU_REG_FEMEM_DATA, 0xCAFEF00D, 4);
    EXPECT_EQ(guest_ld32(0x1200000), 0xCAFEF00Du);
    EXPECT_EQ(s->regs[APU_REG_FEMEM_DATA], 0xCAFEF00Du);
}

TEST_F(ApuRegs, method_region_runs_front_end_methods)
{
    apu_mmio_write_cb(s, (uint32_t)APU_FE_REGION + 0x2F8, 9, 4);
    EXPECT_EQ(s->regs[APU_REG_FECV], 9u);
    EXPECT_EQ(s->regs[APU_REG_LAST_METHOD], 0x2F8u);
    EXPECT_EQ(s->regs[APU_REG_LAST_ARG], 9u);
}

TEST_F(ApuRegs, physical_addresses_above_ram_wrap)
{
    EXPECT_EQ(apu_phys_to_host(0x00123450, 4), guest_base + 0x123450);
    EXPECT_EQ(apu_phys_to_host(0xF0123450, 4), guest_base + 0x123450); // top nibble dropped
    EXPECT_EQ(apu_phys_to_host(0x04010010, 4), guest_base + 0x10010);  // beyond 64 MB of RAM
    EXPECT_STREQ(apu_phys_kind_name(0x04000010), "wrap");
    EXPECT_STREQ(apu_phys_kind_name(0x00123450), "ram");
}

// A trapped access: the faulting instruction is emulated against the
// registers and the context moves past it.
TEST_F(ApuRegs, trap_emulates_loads_and_stores)
{
    static const uint8_t load[] = {0x8B, 0x01, 0x90};         // mov eax, [rcx]
    static const uint8_t store[] = {0x89, 0x11, 0x90};        // mov [rcx], edx
    static const uint8_t bad[] = {0xF0, 0x01, 0x01, 0, 0, 0}; // lock add: refused
    s->regs[APU_REG_IEN] = 0x1234;

    CONTEXT ctx;
    std::memset(&ctx, 0, sizeof ctx);
    ctx.Rip = (DWORD64)(uintptr_t)load;
    ASSERT_EQ(apu_mmio_trap(&ctx, nullptr, APU_MMIO_BASE + (uint32_t)APU_REG_IEN, 0), 1);
    EXPECT_EQ(ctx.Rax, 0x1234u);
    EXPECT_EQ(ctx.Rip, (DWORD64)(uintptr_t)(load + 2));

    ctx.Rip = (DWORD64)(uintptr_t)store;
    ctx.Rdx = 0x55;
    ASSERT_EQ(apu_mmio_trap(&ctx, nullptr, APU_MMIO_BASE + 0x2060, 1), 1);
    EXPECT_EQ(s->regs[0x2060], 0x55u);

    StderrCapture err;
    ctx.Rip = (DWORD64)(uintptr_t)bad;
    EXPECT_EQ(apu_mmio_trap(&ctx, nullptr, APU_MMIO_BASE + 0x2060, 1), 0);
    EXPECT_EQ(count_occurrences(err.take(), "[APU] MMIO decode fail at RIP="), 1);
}

} // namespace
