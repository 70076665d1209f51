// A placed synthetic title image: the real guest memory window with RAM, the
// contiguous window and the NV2A registers, for the push-buffer tests.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "runtime/kernel/memory_window.h"
#include "tests/kit/test_guest.h"
#include "tests/kit/xbe_builder.h"

class PlacedWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetEnvironmentVariableA("RECOMP_NO_KERNEL_LOG", "1");
        image_ = xbe_build(xbe_spec_small());
        StderrCapture err;
        placed_ = xbox_MemoryLayoutInit(image_.data(), image_.size());
        const std::string log = err.take();
        ASSERT_EQ(placed_, 1) << log;
        guest_base = guest_memory_base();
    }
    void TearDown() override
    {
        if (placed_)
            xbox_MemoryLayoutShutdown();
        SetEnvironmentVariableA("RECOMP_NO_KERNEL_LOG", nullptr);
    }

    std::vector<uint8_t> image_;
    int placed_ = 0;
};
