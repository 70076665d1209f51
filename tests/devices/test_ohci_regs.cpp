// Controller register model, trapped page access through the real memory
// window, and bus-address translation.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>

#include "runtime/devices/ohci.h"
#include "runtime/kernel/kernel_services.h"
#include "runtime/kernel/memory/kernel_contig.h"
#include "runtime/kernel/memory/kernel_heap.h"
#include "runtime/kernel/memory/memory_window.h"
#include "tests/kit/test_guest.h"
#include "tests/kit/xbe_builder.h"

namespace {

void set_env(const char* name, const char* value)
{
    std::string s = std::string(name) + "=" + (value ? value : "");
    _putenv(s.c_str());
}

struct Window {
    std::vector<uint8_t> image = xbe_build(xbe_spec_small());
    int ok = 0;
    std::string log;
    Window()
    {
        StderrCapture cap;
        ok = xbox_MemoryLayoutInit(image.data(), image.size());
        contig_reset_for_test();
        log = cap.take();
    }
    ~Window()
    {
        StderrCapture cap;
        xbox_MemoryLayoutShutdown();
    }
};

class OhciRegs : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* n : {"RECOMP_USB_TRACE", "RECOMP_USB_HC", "RECOMP_USB_NDP", "RECOMP_USB_PADS"})
            set_env(n, nullptr);
        ohci_model_configure();
        ohci_model()->enabled = 1;
        hc = ohci_controller(0);
    }
    void TearDown() override { ohci_model()->enabled = 0; }
    OhciController* hc = nullptr;
};

TEST_F(OhciRegs, StartValuesAndCounters)
{
    EXPECT_EQ(ohci_reg_read(hc, OHCI_REVISION, 4), 0x10u);
    EXPECT_EQ(ohci_reg_read(hc, OHCI_FM_INTERVAL, 4), 0x27782EDFu);
    EXPECT_EQ(ohci_reg_read(hc, OHCI_RH_DESCRIPTOR_A, 4), 0x204u);
    EXPECT_EQ(ohci_reg_read(hc, 0x49, 1), 2u);
    EXPECT_EQ(ohci_reg_read(hc, 0x60, 4), OHCI_PORT_PPS);
    EXPECT_EQ(ohci_reg_read(hc, 0x64, 4), 0u);
    EXPECT_EQ(ohci_controller(1)->base, OHCI_HC1_BASE);
    EXPECT_EQ(ohci_controller(1)->index, 1u);

    // Frame number moves once per eight reads; remaining on every read.
    const uint32_t n0 = ohci_reg_read(hc, OHCI_FM_NUMBER, 4);
    uint32_t r_prev = ohci_reg_read(hc, OHCI_FM_REMAINING, 4);
    for (int i = 0; i < 6; ++i) {
        const uint32_t r = ohci_reg_read(hc, OHCI_FM_REMAINING, 4);
        EXPECT_NE(r, r_prev);
        r_prev = r;
    }
    EXPECT_EQ(ohci_reg_read(hc, OHCI_FM_NUMBER, 4), n0 + 1);
    ohci_reg_write(hc, OHCI_REVISION, 0x55, 4);
    ohci_reg_write(hc, 0x80, 0x55, 4);
    EXPECT_EQ(hc->regs[0], 0x10u);
    EXPECT_EQ(hc->writes, 2u);
}

TEST_F(OhciRegs, CommandResetAndInterruptWords)
{
    ohci_reg_write(hc, OHCI_CONTROL, 0x80 | OHCI_CTL_PLE, 4);
    ohci_reg_write(hc, OHCI_INTERRUPT_ENABLE, 0x80000002, 4);
    ohci_reg_write(hc, OHCI_INTERRUPT_ENABLE, 0x40, 4);
    EXPECT_EQ(ohci_reg(hc, OHCI_INTERRUPT_ENABLE), 0x80000042u);
    ohci_reg_write(hc, OHCI_INTERRUPT_DISABLE, 0x2, 4);
    EXPECT_EQ(ohci_reg(hc, OHCI_INTERRUPT_ENABLE), 0x80000040u);
    EXPECT_EQ(ohci_reg_read(hc, OHCI_INTERRUPT_DISABLE, 4), 0u);
    hc->regs[OHCI_INTERRUPT_STATUS / 4] = 0x44;
    ohci_reg_write(hc, OHCI_COMMAND_STATUS, OHCI_CMD_HCR | OHCI_CMD_CLF, 4);
    EXPECT_EQ(ohci_reg(hc, OHCI_COMMAND_STATUS), OHCI_CMD_CLF);
    EXPECT_EQ(ohci_reg(hc, OHCI_CONTROL), OHCI_CTL_PLE);
    EXPECT_EQ(ohci_reg(hc, OHCI_INTERRUPT_STATUS), 0u);
    EXPECT_EQ(ohci_reg(hc, OHCI_INTERRUPT_ENABLE), 0u);
    // Byte writes merge into stored registers; NDP of descriptor A is kept.
    ohci_reg_write(hc, OHCI_HCCA + 1, 0xAB, 1);
    EXPECT_EQ(ohci_reg(hc, OHCI_HCCA), 0xAB00u);
    ohci_reg_write(hc, OHCI_RH_DESCRIPTOR_A, 0x1201, 4);
    EXPECT_EQ(ohci_reg(hc, OHCI_RH_DESCRIPTOR_A), 0x1204u);
}

TEST_F(OhciRegs, PortStatusWrites)
{
    const uint32_t port1 = OHCI_RH_PORT_STATUS, port2 = OHCI_RH_PORT_STATUS + 4;
    hc->regs[port1 / 4] |= OHCI_PORT_CCS | OHCI_PORT_CSC;
    ohci_reg_write(hc, port1, 0x10, 4);
    EXPECT_EQ(ohci_reg(hc, port1), OHCI_PORT_CCS | OHCI_PORT_PES | OHCI_PORT_PPS | OHCI_PORT_CSC | OHCI_PORT_PRSC);
    EXPECT_EQ(ohci_reg(hc, OHCI_INTERRUPT_STATUS), OHCI_INT_RHSC);
    ohci_reg_write(hc, port1, 0x00010000, 4);
    EXPECT_EQ(ohci_reg(hc, port1), OHCI_PORT_CCS | OHCI_PORT_PES | OHCI_PORT_PPS | OHCI_PORT_PRSC);
    ohci_reg_write(hc, port1, 0x1, 4);
    EXPECT_FALSE(ohci_reg(hc, port1) & OHCI_PORT_PES);
    ohci_reg_write(hc, port1, 0x2, 4);
    EXPECT_TRUE(ohci_reg(hc, port1) & OHCI_PORT_PES);

    hc->regs[OHCI_INTERRUPT_STATUS / 4] = 0;
    ohci_reg_write(hc, port2, 0x10, 4);
    EXPECT_EQ(ohci_reg(hc, port2), OHCI_PORT_PPS | OHCI_PORT_PRSC);
    EXPECT_EQ(ohci_reg(hc, OHCI_INTERRUPT_STATUS), OHCI_INT_RHSC);
    ohci_reg_write(hc, port2, 0x200, 4);
    EXPECT_EQ(ohci_reg(hc, port2), OHCI_PORT_PRSC);
}

TEST_F(OhciRegs, WideAccessSplitsIntoTwoWords)
{
    ohci_mmio_write(hc, OHCI_CONTROL, 0x0000000200000080ull, 8);
    EXPECT_EQ(ohci_reg(hc, OHCI_CONTROL), 0x80u);
    EXPECT_EQ(ohci_reg(hc, OHCI_COMMAND_STATUS), 0x2u);
    EXPECT_EQ(ohci_mmio_read(hc, OHCI_CONTROL, 8), 0x0000000200000080ull);
}

TEST_F(OhciRegs, PortAndPadSwitches)
{
    struct Case {
        const char* ndp;
        const char* pads;
        int want_ndp, want_pads, want_follow;
    } cases[] = {
        {nullptr, nullptr, 4, 1, 1}, {"1", "2", 2, 2, 0}, {"2", nullptr, 4, 1, 1},
        {"3", "1", 3, 1, 0},         {"9", "7", 4, 1, 1},
    };
    for (const Case& c : cases) {
        set_env("RECOMP_USB_NDP", c.ndp);
        set_env("RECOMP_USB_PADS", c.pads);
        ohci_model_configure();
        EXPECT_EQ(ohci_model()->ndp, c.want_ndp);
        EXPECT_EQ(ohci_model()->pad_count, c.want_pads);
        EXPECT_EQ(ohci_model()->follow_host, c.want_follow);
        EXPECT_EQ(ohci_reg(ohci_controller(1), OHCI_RH_DESCRIPTOR_A) & 0xFF, uint32_t(c.want_ndp));
    }
    set_env("RECOMP_USB_NDP", nullptr);
    set_env("RECOMP_USB_PADS", nullptr);
}

TEST_F(OhciRegs, WindowDmaAndDoneHeadAck)
{
    Window w;
    ASSERT_EQ(w.ok, 1);
    // A heap page handed out keeps its address as bus address.
    const guest_addr heap_page = guest_alloc(0x1000, 0x1000);
    heap_mark_page(heap_page);
    EXPECT_EQ(ohci_dma_translate(heap_page), heap_page);
    if (!guest_window_contains(0x80000000u))
        GTEST_SKIP() << "contiguous window not mapped here:\n" << w.log;
    StderrCapture alloc_log;
    const guest_addr first = contig_alloc_any(0x1000, 0x1000); // bus address 0 never maps
    const guest_addr block = contig_alloc_any(0x1000, 0x1000);
    ASSERT_GT(block, 0x80000000u) << alloc_log.take();
    const uint32_t bus = block - 0x80000000u;
    EXPECT_EQ(ohci_dma_translate(bus), block);
    EXPECT_EQ(ohci_dma_translate(0), 0u);
    EXPECT_EQ(ohci_dma_read32(0), 0u);
    EXPECT_EQ(ohci_dma_span(0, 4), nullptr);
    ohci_dma_write32(bus + 8, 0x12345678);
    EXPECT_EQ(guest_ld32(block + 8), 0x12345678u);
    EXPECT_EQ(ohci_dma_read32(bus + 8), 0x12345678u);
    EXPECT_EQ(ohci_dma_span(bus, 16), guest_ptr(block));

    // Acknowledging WDH clears the HCCA's done head and HcDoneHead.
    hc->regs[OHCI_HCCA / 4] = bus;
    guest_st32(block + OHCI_HCCA_DONE_HEAD, 0x1230);
    hc->regs[OHCI_DONE_HEAD / 4] = 0x1230;
    hc->regs[OHCI_INTERRUPT_STATUS / 4] = OHCI_INT_WDH | OHCI_INT_SF;
    ohci_reg_write(hc, OHCI_INTERRUPT_STATUS, 0xFFFFFFFF, 4);
    EXPECT_EQ(ohci_reg(hc, OHCI_INTERRUPT_STATUS), 0u);
    EXPECT_EQ(guest_ld32(block + OHCI_HCCA_DONE_HEAD), 0u);
    EXPECT_EQ(ohci_reg(hc, OHCI_DONE_HEAD), 0u);
    EXPECT_EQ(hc->acks, 1u);
    contig_free(block);
    contig_free(first);
}

LONG CALLBACK trap_handler(EXCEPTION_POINTERS* ep)
{
    return memlayout_mmio_trap_route(ep) ? EXCEPTION_CONTINUE_EXECUTION : EXCEPTION_CONTINUE_SEARCH;
}

// The real path: guest loads and stores on the protected page fault, the
// memory window routes them here, the decoder performs them.
TEST_F(OhciRegs, TrappedPageAccessThroughTheWindow)
{
    Window w;
    ASSERT_EQ(w.ok, 1);
    uint8_t* page = guest_ptr(OHCI_HC0_BASE);
    DWORD old = 0;
    ASSERT_TRUE(VirtualProtect(page, OHCI_PAGE_SIZE, PAGE_NOACCESS, &old));
    kernel_services = KernelServices{.ohci_page_trapped = ohci_page_trapped, .ohci_access = ohci_mmio_route};
    void* veh = AddVectoredExceptionHandler(1, trap_handler);
    ASSERT_NE(veh, nullptr);

    volatile uint32_t* regs = reinterpret_cast<volatile uint32_t*>(page);
    EXPECT_EQ(regs[0], 0x10u);
    regs[OHCI_HCCA / 4] = 0x4000;
    EXPECT_EQ(ohci_reg(hc, OHCI_HCCA), 0x4000u);
    EXPECT_EQ(reinterpret_cast<volatile uint8_t*>(page)[0x49], 2u);
    EXPECT_TRUE(ohci_page_trapped(OHCI_HC1_BASE + 0xFFF));
    EXPECT_FALSE(ohci_page_trapped(OHCI_HC1_BASE + 0x1000));

    RemoveVectoredExceptionHandler(veh);
    kernel_services = KernelServices{};
}

TEST_F(OhciRegs, EventRingDumpsOldestFirst)
{
    for (uint32_t i = 0; i < 70; ++i)
        ohci_event_log(OHCI_EV_TD_RUN, i, 0, 0);
    StderrCapture cap;
    ohci_event_dump();
    const std::string out = cap.take();
    EXPECT_EQ(out.find("  [OHCIEV] last events (tid-less), oldest first:\n"), 0u);
    const size_t first = out.find(" k=1 00000006 ");
    const size_t last = out.find(" k=1 00000045 ");
    EXPECT_NE(first, std::string::npos);
    EXPECT_NE(last, std::string::npos);
    EXPECT_LT(first, last);
    EXPECT_EQ(out.find(" k=1 00000005 "), std::string::npos);
}

} // namespace
