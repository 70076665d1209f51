#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "runtime/core/guest_cpu.h"
#include "tests/kit/test_guest.h"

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
    EXPECT_EQ(seen.x87_top, 0u);
}

TEST(guest_cpu, records_are_per_thread)
{
    guest_cpu()->eax = 0x1234;
    uint32_t other = 1;
    std::thread t([&] {
        guest_cpu()->eax = 0x9999;
        other = guest_cpu()->eax;
    });
    t.join();
    EXPECT_EQ(other, 0x9999u);
    EXPECT_EQ(guest_cpu()->eax, 0x1234u);
}

TEST(guest_cpu, pushfd_popfd)
{
    TestGuest g;
    GuestCpuState* c = guest_cpu();
    struct Case {
        uint32_t direction, eflags, pushed;
    };
    static const Case push_cases[] = {
        {1, 0x202, 0x602},
        {0, 0x202, 0x202},
        {0, 0x602, 0x202}, // bit 10 always comes from the direction flag
        {1, 0x200202, 0x200602},
    };
    for (const Case& k : push_cases) {
        c->direction = k.direction;
        c->eflags = k.eflags;
        guest_pushfd();
        EXPECT_EQ(guest_pop32(), k.pushed) << std::hex << k.eflags;
    }

    // The processor check sets bit 21 and the direction bit through popfd.
    guest_push32(0x200000 | 0x400 | 0x202);
    guest_popfd();
    EXPECT_EQ(c->eflags, 0x200602u);
    EXPECT_EQ(c->direction, 1u);
    c->direction = 0;
    guest_pushfd();
    EXPECT_EQ(guest_pop32(), 0x200202u);

    guest_push32(0xFFFFFFFF);
    guest_popfd();
    EXPECT_EQ(c->eflags, 0x247FD7u);
}

TEST(guest_cpu, x87_compare)
{
    TestGuest g;
    const double nan = std::nan("");
    static const struct {
        double a, b;
        int32_t last;
        uint32_t status;
    } cases[] = {
        {1.0, 2.0, -1, 0x100}, {2.0, 2.0, 0, 0x4000}, {3.0, 2.0, 1, 0},
        {nan, 2.0, 2, 0x4500}, {2.0, nan, 2, 0x4500}, {-0.0, 0.0, 0, 0x4000},
    };
    for (const auto& k : cases) {
        guest_x87_compare(k.a, k.b);
        EXPECT_EQ(guest_cpu()->x87_last_compare, k.last) << k.a << " vs " << k.b;
        EXPECT_EQ(guest_cpu()->x87_status, k.status) << k.a << " vs " << k.b;
    }
}

TEST(guest_cpu, x87_stack_top_wraps)
{
    TestGuest g;
    GuestCpuState* c = guest_cpu();
    guest_fpush(1.5);
    EXPECT_EQ(c->x87_top, 7u);
    EXPECT_EQ(c->st[7], 1.5);
    guest_fpush(2.5);
    EXPECT_EQ(guest_st(0), 2.5);
    EXPECT_EQ(guest_st(1), 1.5);
    c->x87_status = 0x4000;
    EXPECT_EQ(guest_fnstsw(), (6 << 11) | 0x4000);
    EXPECT_EQ(guest_fpop(), 2.5);
    EXPECT_EQ(guest_fpop(), 1.5);
    EXPECT_EQ(c->x87_top, 0u);
}

// A guest function ending in ret 8.
static void callee_ret8()
{
    guest_cpu()->eax = guest_arg32(0) + guest_arg32(1);
    guest_ret(8);
}

TEST(guest_cpu, direct_call_with_ret_n)
{
    TestGuest g;
    GuestCpuState* c = guest_cpu();
    const uint32_t before = c->esp;
    guest_push32(2);
    guest_push32(40);
    guest_push32(0x1234); // return address
    callee_ret8();
    EXPECT_EQ(c->esp, before);
    EXPECT_EQ(c->eax, 42u);
}

TEST(guest_cpu, register_block_round_trip)
{
    TestGuest g;
    GuestCpuState* c = guest_cpu();
    c->eax = 1;
    c->esp = 0x1000;
    c->st[3] = 3.5;
    c->xmm[2].d[1] = 7;
    c->fs_base = 0x5000;
    GuestRegisterBlock saved;
    guest_registers_save(&saved);
    c->eax = 2;
    c->esp = 0x2000;
    c->st[3] = 0;
    c->xmm[2].d[1] = 0;
    c->fs_base = 0x6000;
    guest_registers_restore(&saved);
    EXPECT_EQ(c->eax, 1u);
    EXPECT_EQ(c->esp, 0x1000u);
    EXPECT_EQ(c->st[3], 3.5);
    EXPECT_EQ(c->xmm[2].d[1], 7u);
    EXPECT_EQ(c->fs_base, 0x6000u); // fs base is not part of the block
}

TEST(guest_cpu, argument_i_is_one_slot_for_functions_and_bridges)
{
    // A guest function reads at entry; a bridge after the return address was
    // popped. Index i names the same word in both.
    TestGuest g;
    GuestCpuState* c = guest_cpu();
    for (uint32_t i = 4; i > 0; i--)
        guest_push32(0xA0 + i - 1);
    guest_push32(0x1234); // return address
    uint32_t at_entry[4];
    for (int i = 0; i < 4; i++)
        at_entry[i] = guest_arg32(i);
    guest_pop32();
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(at_entry[i], 0xA0u + i);
        EXPECT_EQ(bridge_arg32(i), at_entry[i]) << "argument " << i;
    }
    c->esp += 16;
}
