// Controller thread passes on a real guest window, driven pass by pass with a
// test clock: operational wait, hot-plug, done-queue hold, frame number and
// interrupt delivery with its repeat guard.
#include <gtest/gtest.h>

#include <string>

#include "runtime/core/dispatch.h"
#include "runtime/core/guest_cpu.h"
#include "runtime/devices/ohci.h"
#include "runtime/devices/ohci_device.h"
#include "runtime/devices/ohci_thread.h"
#include "runtime/kernel/memory/kernel_heap.h"
#include "runtime/kernel/sched/kernel_interrupts.h"
#include "runtime/kernel/memory/memory_window.h"
#include "tests/devices/pad_test_support.h"
#include "tests/kit/test_guest.h"
#include "tests/kit/xbe_builder.h"

namespace {

constexpr guest_addr ISR_ADDRESS = 0x20000;
int g_isr_calls;
uint32_t g_isr_args[2];

// A stdcall (interrupt object, context) routine that declines.
void fake_isr()
{
    GuestCpuState* c = guest_cpu();
    g_isr_args[0] = guest_ld32(c->esp + 4);
    g_isr_args[1] = guest_ld32(c->esp + 8);
    ++g_isr_calls;
    c->eax = 0;
    c->esp += 12;
}

class OhciThread : public ::testing::Test {
protected:
    std::vector<uint8_t> image = xbe_build(xbe_spec_small());
    OhciController* hc = nullptr;
    uint32_t hcca = 0; // bus address
    guest_addr object = 0;

    void SetUp() override
    {
        {
            StderrCapture cap;
            ASSERT_EQ(xbox_MemoryLayoutInit(image.data(), image.size()), 1);
            hcca = guest_alloc(0x1000, 0x1000); // a heap page handed out: bus = guest address
            heap_mark_page(hcca);
            object = guest_alloc(0x1000, 0x1000);
            cap.take();
        }
        pad_test_clean();
        for (const char* n : {"RECOMP_USB_TRACE", "RECOMP_USB_NDP", "RECOMP_USB_PADS", "RECOMP_USB_PORT",
                              "RECOMP_USB_WAIT_S", "RECOMP_HC_FIXED_TICK", "RECOMP_DISPATCH_GATE"})
            pad_test_env(n, nullptr);
        pad_test_env("RECOMP_HC_FIXED_TICK", "1");
        pad_test_env("RECOMP_USB_WAIT_S", "2");
        ohci_model_configure();
        ohci_device_reset_for_test();
        ohci_thread_reset_for_test();
        irq_reset_for_test();
        hc = ohci_controller(0);
        StderrCapture cap;
        EXPECT_EQ(ohci_thread_begin(), 0); // no guest heap here: no thread block
        EXPECT_NE(cap.take().find("  [OHCI0] no TIB for the controller thread; not delivering interrupts\n"),
                  std::string::npos);
        g_isr_calls = 0;
    }
    void TearDown() override
    {
        irq_reset_for_test();
        pad_test_clean();
        pad_set_clock_for_test(nullptr);
        ohci_device_reset_for_test();
        StderrCapture cap;
        xbox_MemoryLayoutShutdown();
    }
    void operational(uint32_t enable)
    {
        ohci_reg_write(hc, OHCI_HCCA, hcca, 4);
        ohci_reg_write(hc, OHCI_CONTROL, OHCI_CTL_HCFS_OPERATIONAL, 4);
        ohci_reg_write(hc, OHCI_INTERRUPT_ENABLE, OHCI_INT_MIE | enable, 4);
    }
    int pass(uint32_t ms = 4)
    {
        g_pad_test_now += ms;
        return ohci_thread_pass();
    }
    uint32_t frame() { return guest_ld32(hcca + OHCI_HCCA_FRAME_NUMBER); }
    uint32_t port(uint32_t n) { return ohci_reg(hc, OHCI_RH_PORT_STATUS + 4 * (n - 1)); }
    void connect_isr()
    {
        dispatch_patch(ISR_ADDRESS, fake_isr);
        xbox_KeInitializeInterrupt(object, ISR_ADDRESS, 0x5555, 1);
        ASSERT_EQ(xbox_KeConnectInterrupt(object), 1u);
        ASSERT_EQ(irq_connected_interrupt(1), object);
    }
};

TEST_F(OhciThread, NothingMovesBeforeOperationalAndWaitLimitEnds)
{
    ohci_reg_write(hc, OHCI_HCCA, hcca, 4);
    ohci_reg_write(hc, OHCI_INTERRUPT_ENABLE, OHCI_INT_MIE | OHCI_INT_RHSC, 4);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(pass(), 0);
    EXPECT_EQ(frame(), 0u);
    EXPECT_FALSE(pad_present(0));
    // Operational but MIE clear: still nothing.
    ohci_reg_write(hc, OHCI_CONTROL, OHCI_CTL_HCFS_OPERATIONAL, 4);
    ohci_reg_write(hc, OHCI_INTERRUPT_DISABLE, OHCI_INT_MIE, 4);
    EXPECT_EQ(pass(), 0);
    EXPECT_EQ(frame(), 0u);
    // A reset after the wait limit ends the thread.
    ohci_reg_write(hc, OHCI_COMMAND_STATUS, OHCI_CMD_HCR, 4);
    EXPECT_EQ(pass(1900), 0);
    EXPECT_EQ(pass(100), 1);
}

TEST_F(OhciThread, PadsArriveAndLeaveWithTheHostPads)
{
    operational(OHCI_INT_RHSC);
    StderrCapture cap;
    EXPECT_EQ(pass(), 0);
    EXPECT_NE(cap.take().find("device arriving on port 3\n"), std::string::npos);
    EXPECT_TRUE(pad_present(0));
    EXPECT_EQ(port(3), OHCI_PORT_PPS | OHCI_PORT_CCS | OHCI_PORT_CSC);
    EXPECT_TRUE(ohci_reg(hc, OHCI_INTERRUPT_STATUS) & OHCI_INT_RHSC);
    EXPECT_EQ(frame(), 4u);

    PadHostState host{};
    pad_host_override(1, &host);
    for (int i = 0; i < 60; ++i)
        pass(); // pad 0 not configured yet: pad 1 waits
    EXPECT_FALSE(pad_present(1));
    pad_device(0)->configuration = 1;
    for (int i = 0; i < 50; ++i)
        pass();
    EXPECT_FALSE(pad_present(1));
    pass();
    EXPECT_NE(cap.take().find("  [OHCI0] pad 2 arriving on port 4\n"), std::string::npos);
    EXPECT_TRUE(pad_present(1));
    EXPECT_TRUE(port(4) & OHCI_PORT_CCS);

    // Unplugged for 1.4 s and back: kept.
    pad_device(1)->configuration = 1;
    pad_host_override(1, nullptr);
    pass();
    pass(1400);
    EXPECT_TRUE(pad_present(1));
    pad_host_override(1, &host);
    pass();
    pad_host_override(1, nullptr);
    pass();
    pass(1499);
    EXPECT_TRUE(pad_present(1));
    pass(1);
    EXPECT_FALSE(pad_present(1));
    EXPECT_NE(cap.take().find("  [OHCI0] pad 2 removed from port 4\n"), std::string::npos);
    EXPECT_EQ(port(4) & (OHCI_PORT_CCS | OHCI_PORT_PES | OHCI_PORT_CSC), OHCI_PORT_CSC);
    EXPECT_FALSE(pad_configured(1));
    EXPECT_TRUE(pad_present(0));
}

TEST_F(OhciThread, UnacknowledgedDoneQueueHoldsTheSchedule)
{
    operational(0);
    ohci_reg_write(hc, OHCI_CONTROL, OHCI_CTL_HCFS_OPERATIONAL | OHCI_CTL_PLE, 4);
    pass();
    EXPECT_EQ(frame(), 4u);
    hc->regs[OHCI_INTERRUPT_STATUS / 4] |= OHCI_INT_WDH;
    pass();
    pass();
    EXPECT_EQ(frame(), 4u);
    ohci_reg_write(hc, OHCI_INTERRUPT_STATUS, OHCI_INT_WDH, 4);
    pass();
    EXPECT_EQ(frame(), 8u);
    EXPECT_TRUE(ohci_reg(hc, OHCI_INTERRUPT_STATUS) & OHCI_INT_SF);
}

TEST_F(OhciThread, MissingInterruptObjectIsReportedOnlyWithTrace)
{
    operational(OHCI_INT_SF);
    {
        StderrCapture cap;
        pass();
        EXPECT_EQ(cap.take().find("not callable"), std::string::npos);
    }
    pad_test_env("RECOMP_USB_TRACE", "1");
    ohci_model()->trace = 1;
    StderrCapture cap;
    pass();
    EXPECT_NE(cap.take().find("  [OHCI0] raised 00000004 -> ISR not callable\n"), std::string::npos);
    ohci_model()->trace = 0;
}

TEST_F(OhciThread, UnacknowledgedStatusStopsAfter201Deliveries)
{
    connect_isr();
    operational(OHCI_INT_WDH);
    hc->regs[OHCI_INTERRUPT_STATUS / 4] = OHCI_INT_WDH;
    StderrCapture cap;
    int ended = 0;
    for (int i = 0; i < 201; ++i)
        ended |= pass();
    EXPECT_EQ(ended, 0);
    EXPECT_EQ(g_isr_calls, 201);
    EXPECT_EQ(g_isr_args[0], object);
    EXPECT_EQ(g_isr_args[1], 0x5555u);
    EXPECT_EQ(pass(), 1);
    EXPECT_EQ(g_isr_calls, 201);
    const std::string log = cap.take();
    EXPECT_NE(log.find("  [OHCI0] status 00000002 delivered 200 times with no acknowledgement; stopping\n"),
              std::string::npos);
    EXPECT_NE(log.find("  [OHCI0] raised 00000002 -> ISR declined it\n"), std::string::npos);
    dispatch_patch(ISR_ADDRESS, nullptr);
}

TEST_F(OhciThread, AcknowledgedStatusKeepsDelivering)
{
    connect_isr();
    operational(OHCI_INT_WDH);
    for (int i = 0; i < 300; ++i) {
        hc->regs[OHCI_INTERRUPT_STATUS / 4] |= OHCI_INT_WDH;
        EXPECT_EQ(pass(), 0);
        ohci_reg_write(hc, OHCI_INTERRUPT_STATUS, OHCI_INT_SF, 4); // any write counts as an acknowledgement
    }
    EXPECT_EQ(g_isr_calls, 300);
    dispatch_patch(ISR_ADDRESS, nullptr);
}

} // namespace
