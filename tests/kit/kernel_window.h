// A real guest memory window on a small synthetic title, for tests that run
// the kernel replacement itself (its call path, heap and contiguous memory)
// rather than the kit's TestGuest. Header only: the test program links the
// kernel library.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "runtime/core/core_services.h"
#include "runtime/kernel/callpath/kernel_bridge_seams.h"
#include "runtime/kernel/callpath/kernel_exports.h"
#include "runtime/kernel/callpath/kernel_thunks.h"
#include "runtime/kernel/memory/kernel_contig.h"
#include "runtime/kernel/memory/kernel_heap.h"
#include "runtime/kernel/memory/memory_window.h"
#include "tests/kit/test_guest.h"
#include "tests/kit/xbe_builder.h"

class KernelWindow {
public:
    // Builds the window with fresh thunk slots, exports, heap and contiguous
    // memory, the kernel log on standard error and freed blocks reused, and
    // installs the kernel's thunk lookup. Returns what the build printed.
    std::string place()
    {
        SetEnvironmentVariableA("RECOMP_NO_KERNEL_LOG", "1");
        SetEnvironmentVariableA("RECOMP_HEAP_RECLAIM", "1");
        kernel_thunk_reset_for_test();
        kernel_exports_reset_for_test();
        kernel_seams_install(nullptr);
        image_ = xbe_build(xbe_spec_small());
        StderrCapture err;
        placed_ = xbox_MemoryLayoutInit(image_.data(), image_.size());
        heap_reset_for_test();
        contig_reset_for_test();
        core_services = CoreServices{.kernel_lookup = kernel_thunk_lookup};
        return err.take();
    }
    // Releases everything place() built or changed.
    void release()
    {
        contig_reset_for_test();
        heap_reset_for_test();
        kernel_thunk_reset_for_test();
        if (placed_)
            xbox_MemoryLayoutShutdown();
        placed_ = 0;
        // The synthetic image's code extent would turn away later indirect calls.
        dispatch_set_code_range(0, 0);
        core_services = CoreServices{};
        SetEnvironmentVariableA("RECOMP_NO_KERNEL_LOG", nullptr);
        SetEnvironmentVariableA("RECOMP_HEAP_RECLAIM", nullptr);
    }
    bool placed() const { return placed_ != 0; }

private:
    std::vector<uint8_t> image_;
    int placed_ = 0;
};
