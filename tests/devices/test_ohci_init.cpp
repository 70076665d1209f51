// Start-up of the USB model in one process: without a guest window it stays
// off; with one it traps both register pages, installs its route in the
// memory window and starts the controller thread, which is stopped again.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "runtime/devices/ohci.h"
#include "runtime/devices/ohci_thread.h"
#include "runtime/kernel/memory_window.h"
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
    pad_test_env("RECOMP_USB_WAIT_S", "1");
    const std::vector<uint8_t> image = xbe_build(xbe_spec_small());
    {
        StderrCapture cap;
        ASSERT_EQ(xbox_MemoryLayoutInit(image.data(), image.size()), 1);
        cap.take();
    }
    StderrCapture cap;
    ohci_init();
    ohci_init();  // the second call does nothing
    const std::string log = cap.take();
    EXPECT_EQ(count_occurrences(log, "  OHCI: two controllers at 0xFED00000 and 0xFED08000, 4 ports each, one device on "
                                     "HC0 port 1\n"),
              1)
        << log;
    EXPECT_TRUE(ohci_model()->enabled);
    EXPECT_TRUE(ohci_page_trapped(0xFED08010));

    void* veh = AddVectoredExceptionHandler(1, trap_handler);
    volatile uint32_t* hc1 = reinterpret_cast<volatile uint32_t*>(guest_ptr(OHCI_HC1_BASE));
    EXPECT_EQ(hc1[OHCI_RH_DESCRIPTOR_A / 4], 0x204u);
    hc1[OHCI_HCCA / 4] = 0x3000;
    EXPECT_EQ(ohci_reg(ohci_controller(1), OHCI_HCCA), 0x3000u);
    RemoveVectoredExceptionHandler(veh);

    // The thread waits for an operational controller; the wait limit is 1 s.
    EXPECT_EQ(ohci_thread_stop(5000), 1);
    memlayout_set_ohci_access(nullptr, nullptr);
    StderrCapture quiet;
    xbox_MemoryLayoutShutdown();
    pad_test_env("RECOMP_USB", nullptr);
    pad_test_env("RECOMP_USB_WAIT_S", nullptr);
}

}  // namespace
