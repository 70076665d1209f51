#include <gtest/gtest.h>

#include <thread>

#include "runtime/core/guest_cpu.h"

TEST(guest_cpu, fresh_thread_has_template_values)
{
    GuestCpuState seen;
    std::thread t([&] { seen = *guest_cpu(); });
    t.join();
    EXPECT_EQ(seen.fs_base, 0x4000u);
    EXPECT_EQ(seen.x87_control, 0x37Fu);
    EXPECT_EQ(seen.x87_status, 0x4000u);
    EXPECT_EQ(seen.eflags, 0x202u);
    EXPECT_EQ(seen.mxcsr, 0x1F80u);
    EXPECT_EQ(seen.esp, 0u);
}
