// Start-up of the USB model in one process: without a guest window it stays
// off; with one it traps both register pages, which the memory window routes
// to it (as start-up connects them), and starts the controller thread, which
// is stopped again.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "runtime/devices/ohci.h"
#include "runtime/devices/ohci_thread.h"
#include "runtime/kernel/callpath/kernel_bridge_seams.h"
#include "runtime/kernel/kernel_services.h"
#include "runtime/kernel/memory/kernel_heap.h"
#include "runtime/kernel/memory/memory_window.h"
#include "tests/devices/pad_test_support.h"
#include "tests/kit/test_guest.h"
#include "tests/kit/xbe_builder.h"

namespace {

LONG CALLBACK trap_handler(EXCEPTION_POINTERS* ep)
{
    return memlayout_mmio_trap_route(ep) ? EXCEPTION_CONTINUE_EXECUTION : EXCEPTION_CONTINUE_SEARCH;
}

TEST(OhciInit, StartsOnceOnAMappedWindow)
{
    pad_test_env("RECOMP_USB", "1");
    pad_test_env("RECOMP_USB_WAIT_S", "3");
    pad_test_env("RECOMP_HC_STAT", "1");
    XbeSpec spec = xbe_spec_small();
    xbe_set_tls(spec, 0x12100, 0x12200, std::vector<uint8_t>(16, 0xA5), 0); // the thread needs a TLS block
    const std::vector<uint8_t> image = xbe_build(spec);
    {
        StderrCapture cap;
        ASSERT_EQ(xbox_MemoryLayoutInit(image.data(), image.size()), 1);
        cap.take();
    }
    // The controller thread's guest thread block comes from the guest heap.
    const KernelSeams saved = kernel_seams;
    KernelSeams seams = kernel_seams;
    seams.guest_alloc = guest_alloc;
    kernel_seams_install(&seams);
    StderrCapture cap;
    ohci_init();
    ohci_init(); // the second call does nothing
    const std::string log = cap.take();
    EXPECT_EQ(count_occurrences(log,
                                "  OHCI: two controllers at 0xFED00000 and 0xFED08000, 4 ports each, one device on "
                                "HC0 port 1\n"),
              1)
        << log;
    EXPECT_TRUE(ohci_model()->enabled);
    EXPECT_TRUE(ohci_page_trapped(0xFED08010));

    kernel_services = KernelServices{.ohci_page_trapped = ohci_page_trapped, .ohci_access = ohci_mmio_route};
    void* veh = AddVectoredExceptionHandler(1, trap_handler);
    volatile uint32_t* hc1 = reinterpret_cast<volatile uint32_t*>(guest_ptr(OHCI_HC1_BASE));
    EXPECT_EQ(hc1[OHCI_RH_DESCRIPTOR_A / 4], 0x204u);
    hc1[OHCI_HCCA / 4] = 0x3000;
    EXPECT_EQ(ohci_reg(ohci_controller(1), OHCI_HCCA), 0x3000u);
    RemoveVectoredExceptionHandler(veh);

    // The thread waits for an operational controller and reports its passes
    // once a second.
    Sleep(1300);
    EXPECT_EQ(ohci_thread_stop(5000), 1);
    const std::string stats = cap.take();
    EXPECT_NE(stats.find("  [HCSTAT] t="), std::string::npos) << stats;
    EXPECT_NE(stats.find(" wdhskip=0 heldoff=0 (longest run 0 passes) workmax="), std::string::npos) << stats;
    kernel_services = KernelServices{};
    kernel_seams_install(&saved);
    StderrCapture quiet;
    xbox_MemoryLayoutShutdown();
    pad_test_env("RECOMP_USB", nullptr);
    pad_test_env("RECOMP_USB_WAIT_S", nullptr);
    pad_test_env("RECOMP_HC_STAT", nullptr);
}

} // namespace
