// Start-up and shutdown, twenty times over, on a synthetic title (the test
// build of the program, whose entry point returns at once): the memory window
// must stand whole on every start, and every run must end in order. The host
// keeps areas of its own where a mirror or an upper window could fall and
// fills low memory first, so a base is usable only where every window is free.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <set>
#include <string>

#include "tests/boot/boot_run.h"
#include "tests/kit/xbe_builder.h"

TEST(boot_repeat, every_window_is_mapped_on_every_start)
{
    XbeSpec spec = xbe_spec_small();
    xbe_set_kernel_imports(spec, {156, 2});
    const std::string exe = boot_run_prepare("boot_repeat_run", xbe_build(spec), "zeph_boot_stand_in.exe");
    ASSERT_NE(exe, "");
    const std::string appdata = exe.substr(0, exe.find_last_of('\\')) + "\\appdata";
    const std::string logs = appdata + "\\ZephRecomp\\logs";
    CreateDirectoryA(appdata.c_str(), nullptr);

    std::set<std::string> bases;
    for (int run = 0; run < 20; run++) {
        SCOPED_TRACE(run);
        boot_run_clear_logs(logs);
        std::string console;
        EXPECT_EQ(boot_run_program(exe, &console, appdata), 0) << console;
        const std::string log = boot_run_newest_log(logs);
        const size_t from = log.find("xbox_MemoryLayoutInit: guest window reservation: ");
        const size_t to = log.find("xbox_MemoryLayoutInit: complete");
        ASSERT_NE(from, std::string::npos) << log << "\nconsole:\n" << console;
        ASSERT_NE(to, std::string::npos) << log;
        const std::string window = log.substr(from, to - from);

        for (const char* line :
             {"  Contiguous window: 64 MB at Xbox VA 0x80000000",
              "  NV2A register aperture: 16 MB at Xbox VA 0xFD000000",
              "  MCPX device aperture: 8 MB at Xbox VA 0xFE800000", "  Flash ROM aperture: 1 MB at Xbox VA 0xFF000000",
              "  Kernel: fake PE header at Xbox VA 0x80010000", "  RAM mirror: 28/28 views mapped (covers 1856 MB)",
              "  Tiled aperture alias verified", "  Tiled aperture: 64 MB at Xbox VA 0xF0000000"})
            EXPECT_NE(window.find(line), std::string::npos) << line << "\n" << window;
        for (const char* failed : {"FAILED", "WARNING: contiguous", "WARNING: NV2A", "WARNING: MCPX", "WARNING: flash",
                                   "WARNING: tiled", "WARNING: could not map"})
            EXPECT_EQ(window.find(failed), std::string::npos) << failed << "\n" << window;

        size_t next = to;
        for (const char* line : {"\nStarting game...\n", "\nboot stand-in: the entry point ran\n",
                                 "\nGame returned. Cleaning up...\n", "\nxbox_MemoryLayoutShutdown: released\n"}) {
            const size_t found = log.find(line, next);
            EXPECT_NE(found, std::string::npos) << line << "\n" << log;
            if (found != std::string::npos)
                next = found;
        }
        EXPECT_EQ(log.find("[BOOT] a device thread is still running"), std::string::npos) << log;

        const size_t at = window.find(", base ");
        ASSERT_NE(at, std::string::npos) << window;
        bases.insert(window.substr(at + 7, window.find_first_of("\r\n,", at + 7) - (at + 7)));
    }
    std::string seen;
    for (const std::string& b : bases)
        seen += " " + b;
    std::printf("bases used:%s\n", seen.c_str());
}
