// Start-up of the USB model before any guest window exists: it stays off.
#include <gtest/gtest.h>

#include <string>

#include "runtime/devices/ohci.h"
#include "tests/devices/pad_test_support.h"
#include "tests/kit/test_guest.h"

namespace {

TEST(OhciInitUnmapped, StaysDisabled)
{
    pad_test_env("RECOMP_USB", "1");
    StderrCapture cap;
    ohci_init();
    EXPECT_EQ(cap.take(), "  OHCI: guest memory not mapped yet; disabled\n");
    EXPECT_FALSE(ohci_model()->enabled);
    EXPECT_FALSE(ohci_page_trapped(0xFED00000));
    EXPECT_EQ(ohci_mmio_access(nullptr, 0xFED00000), 0);
    pad_test_env("RECOMP_USB", nullptr);
}

} // namespace
