// Guest setjmp/longjmp slots: reuse, take-over of the last slot, and a guest
// longjmp that unwinds host frames and restores the guest registers.
#include <gtest/gtest.h>

#include <csetjmp>

#include "runtime/kernel/callpath/guest_setjmp.h"
#include "tests/kit/test_guest.h"

namespace {

guest_addr g_target;
uint32_t g_value;
volatile int g_after_longjmp;

// Host frames between the setjmp and the longjmp, as translated guest calls
// stack them up.
__attribute__((noinline)) void nested_longjmp(int depth)
{
    if (depth > 0) {
        nested_longjmp(depth - 1);
        g_after_longjmp = g_after_longjmp + 1; // keeps the call from being a tail call
        return;
    }
    guest_longjmp(g_target, g_value);
    g_after_longjmp = g_after_longjmp + 1;
}

// A guest jmp_buf as the title's runtime library fills it.
guest_addr make_jmpbuf(TestGuest& g, uint32_t tag)
{
    const guest_addr b = g.alloc(32);
    g.write_table32(b, {0x00E00000 + tag, 0xB000 + tag, 0xD000 + tag, 0x5000 + tag, 0x00F00000 + tag});
    return b;
}

} // namespace

TEST(guest_setjmp, same_address_reuses_its_slot)
{
    TestGuest g;
    const guest_addr a = make_jmpbuf(g, 1), b = make_jmpbuf(g, 2);
    jmp_buf* first = guest_setjmp(a);
    EXPECT_EQ(guest_setjmp(a), first);
    EXPECT_EQ(guest_cpu()->setjmp_count, 1);
    EXPECT_NE(guest_setjmp(b), first);
    EXPECT_EQ(guest_cpu()->setjmp_count, 2);
    EXPECT_EQ(guest_setjmp(a), first);
    EXPECT_EQ(guest_cpu()->setjmp_count, 2);
}

TEST(guest_setjmp, longjmp_across_host_frames_restores_the_registers)
{
    TestGuest g;
    const guest_addr a = make_jmpbuf(g, 1), b = make_jmpbuf(g, 2), c = make_jmpbuf(g, 3);
    guest_setjmp(a);
    jmp_buf* hb = guest_setjmp(b);
    guest_setjmp(c);
    ASSERT_EQ(guest_cpu()->setjmp_count, 3);

    GuestCpuState* cpu = guest_cpu();
    cpu->ebx = cpu->edi = cpu->esi = cpu->ebp = cpu->ebp_copy = 0x99;
    const uint32_t esp_before = cpu->esp;
    g_after_longjmp = 0;
    g_target = b;
    g_value = 0;
    volatile int r = setjmp(*hb);
    if (r == 0) {
        nested_longjmp(6);
        FAIL() << "guest_longjmp returned";
    }
    EXPECT_EQ(r, 1); // a value of 0 arrives as 1
    EXPECT_EQ(g_after_longjmp, 0);
    EXPECT_EQ(cpu->ebp, 0x00E00002u);
    EXPECT_EQ(cpu->ebp_copy, 0x00E00002u);
    EXPECT_EQ(cpu->ebx, 0xB002u);
    EXPECT_EQ(cpu->edi, 0xD002u);
    EXPECT_EQ(cpu->esi, 0x5002u);
    EXPECT_EQ(cpu->esp, 0x00F00002u + 4);
    EXPECT_EQ(cpu->setjmp_count, 2);

    // C's slot went with the jump: its longjmp falls back to the guest body.
    EXPECT_EQ(guest_longjmp(c, 5), 0u);
    EXPECT_EQ(cpu->ebx, 0xB002u);

    // A value other than 0 arrives as it is.
    g_target = b;
    g_value = 0x2A;
    volatile int r2 = setjmp(*guest_setjmp(b));
    if (r2 == 0)
        nested_longjmp(2);
    EXPECT_EQ(r2, 0x2A);
    cpu->esp = esp_before; // leave the test guest's stack as it was
}

TEST(guest_setjmp, thirty_third_address_takes_over_the_last_slot)
{
    TestGuest g;
    guest_addr bufs[33];
    for (uint32_t i = 0; i < 33; i++)
        bufs[i] = make_jmpbuf(g, i);
    for (uint32_t i = 0; i < 32; i++)
        guest_setjmp(bufs[i]);
    ASSERT_EQ(guest_cpu()->setjmp_count, 32);
    jmp_buf* last = guest_setjmp(bufs[32]);
    EXPECT_EQ(guest_cpu()->setjmp_count, 32);
    EXPECT_EQ(last, &guest_cpu()->setjmp_slots[31].host);
    EXPECT_EQ(guest_cpu()->setjmp_slots[31].guest_buf, bufs[32]);

    // The previous occupant is forgotten; an unknown address jumps nowhere.
    const GuestCpuState before = *guest_cpu();
    EXPECT_EQ(guest_longjmp(bufs[31], 1), 0u);
    EXPECT_EQ(guest_longjmp(0x12345678, 1), 0u);
    EXPECT_EQ(guest_cpu()->ebx, before.ebx);
    EXPECT_EQ(guest_cpu()->esp, before.esp);
    EXPECT_EQ(guest_cpu()->setjmp_count, 32);

    const uint32_t esp_before = guest_cpu()->esp;
    g_target = bufs[32];
    g_value = 3;
    volatile int r = setjmp(*last);
    if (r == 0)
        nested_longjmp(1);
    EXPECT_EQ(r, 3);
    EXPECT_EQ(guest_cpu()->ebx, 0xB000u + 32);
    EXPECT_EQ(guest_cpu()->setjmp_count, 32);
    guest_cpu()->esp = esp_before;
}
