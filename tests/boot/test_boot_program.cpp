// Runs the real program on a synthetic title image: start-up must build the
// memory window and the kernel replacement, run the system library's entry
// (whose game_main, not part of the build, is reported and skipped) and end
// cleanly when it returns.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "tests/boot/boot_run.h"
#include "tests/kit/xbe_builder.h"

TEST(boot_program, starts_the_runtime_on_a_synthetic_title)
{
    XbeSpec spec = xbe_spec_small();
    xbe_set_kernel_imports(spec, {156, 2});
    const std::string exe = boot_run_prepare("boot_program_run", xbe_build(spec));
    ASSERT_NE(exe, "");
    const std::string dir = exe.substr(0, exe.find_last_of('\\'));

    // The program's output goes into its log in the per-user folder.
    const std::string appdata = dir + "\\appdata";
    CreateDirectoryA(appdata.c_str(), nullptr);
    std::string console;
    EXPECT_EQ(boot_run_program(exe, &console, appdata), 0);
    const std::string out = boot_run_newest_log(appdata + "\\ZephRecomp\\logs");
    for (const char* line : {"XBE loaded: ", "Xbox memory mapped. Offset: 0x", "Initializing kernel bridge...",
                             "Entry point: 0x0020EE2F", "ESP: 0x00F7FFF0",
                             "\nStarting game...\n", "\nGame returned. Cleaning up...\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out << "\nconsole:\n" << console;
    EXPECT_NE(out.find("[BUILD] zeph_recomp "), std::string::npos) << out;
    // Lines of the main thread and the device threads arrive whole; the device
    // threads end before the guest memory is released.
    for (const char* line : {"\nInitializing Xbox kernel replacement...\n", "\nInitializing kernel bridge...\n",
                             "\nxbox_MemoryLayoutShutdown: released\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
    EXPECT_EQ(out.find("[BOOT] a device thread is still running"), std::string::npos) << out;
    EXPECT_NE(out.find("=== Zephduel 2 (Vura vovara) ==="), std::string::npos) << out;

    // Without LOCALAPPDATA the per-user folder is .\ZephRecomp beside the program.
    RemoveDirectoryA((dir + "\\ZephRecomp").c_str());
    EXPECT_EQ(boot_run_program(exe, &console, ""), 0);
    EXPECT_NE(boot_run_newest_log(dir + "\\ZephRecomp\\logs").find("Entry point: 0x0020EE2F"), std::string::npos) << console;
}
