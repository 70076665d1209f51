// A placed synthetic title image: the real guest memory window with RAM, the
// contiguous window and the NV2A registers, for the push-buffer tests.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/kernel/memory_window.h"
#include "tests/kit/test_guest.h"
#include "tests/kit/xbe_builder.h"

// Sets (or, with null, removes) a switch in the C runtime's environment, which
// the code under test reads.
inline void gpu_setenv(const char* name, const char* value)
{
    std::string s = std::string(name) + "=" + (value ? value : "");
    _putenv(s.c_str());
}

class PlacedWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        gpu_setenv("RECOMP_NO_KERNEL_LOG", "1");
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
        gpu_setenv("RECOMP_NO_KERNEL_LOG", nullptr);
    }

    std::vector<uint8_t> image_;
    int placed_ = 0;
};
