// Runs the program on a synthetic title image. The test build, whose entry
// point returns at once, must build the memory window and the kernel
// replacement, run the entry and end cleanly when it returns; the real
// program must get as far as starting the title.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "tests/boot/boot_run.h"
#include "tests/kit/xbe_builder.h"

static std::vector<uint8_t> boot_program_image()
{
    XbeSpec spec = xbe_spec_small();
    xbe_set_kernel_imports(spec, {156, 2});
    return xbe_build(spec);
}

TEST(boot_program, starts_and_shuts_down_around_the_entry_point)
{
    const std::string exe = boot_run_prepare("boot_program_run", boot_program_image(), "zeph_boot_stand_in.exe");
    ASSERT_NE(exe, "");
    const std::string dir = exe.substr(0, exe.find_last_of('\\'));

    // The program's output goes into its log in the per-user folder.
    const std::string appdata = dir + "\\appdata";
    CreateDirectoryA(appdata.c_str(), nullptr);
    std::string console;
    EXPECT_EQ(boot_run_program(exe, &console, appdata), 0);
    const std::string out = boot_run_newest_log(appdata + "\\ZephRecomp\\logs");
    // Start-up's lines in this order (one stream); lines of the main thread
    // and the device threads arrive whole, and the device threads end before
    // the guest memory is released.
    EXPECT_NE(out.find("[BUILD] zeph_recomp "), std::string::npos) << out;
    size_t at = 0;
    for (const char* line :
         {"=== Zephduel 2 (Vura vovara) ===", "XBE loaded: ", "Xbox memory mapped. Offset: 0x",
          "\nInitializing Xbox kernel replacement...\n", "\nInitializing kernel bridge...\n", "Entry point: 0x0020EE2F",
          "ESP: 0x00F7FFF0", "\nStarting game...\n", "\nboot stand-in: the entry point ran\n",
          "\nGame returned. Cleaning up...\n", "\nxbox_MemoryLayoutShutdown: released\n"}) {
        const size_t found = out.find(line, at);
        EXPECT_NE(found, std::string::npos) << line << "\n" << out << "\nconsole:\n" << console;
        if (found != std::string::npos)
            at = found;
    }
    EXPECT_EQ(out.find("[BOOT] a device thread is still running"), std::string::npos) << out;

    // Without LOCALAPPDATA the per-user folder is .\ZephRecomp beside the program.
    RemoveDirectoryA((dir + "\\ZephRecomp").c_str());
    EXPECT_EQ(boot_run_program(exe, &console, ""), 0);
    const std::string beside = boot_run_newest_log(dir + "\\ZephRecomp\\logs");
    EXPECT_NE(beside.find("Entry point: 0x0020EE2F"), std::string::npos) << console;
    EXPECT_NE(beside.find("\nGame returned. Cleaning up...\n"), std::string::npos) << beside;
}

// What the title does after its first steps is not this test's business: the
// run ends once they are logged (or after some seconds).
TEST(boot_program, the_real_program_starts_the_title)
{
    const std::string exe = boot_run_prepare("boot_program_title_run", boot_program_image(), "zeph_recomp.exe");
    ASSERT_NE(exe, "");
    const std::string appdata = exe.substr(0, exe.find_last_of('\\')) + "\\appdata";
    const std::string logs = appdata + "\\ZephRecomp\\logs";
    CreateDirectoryA(appdata.c_str(), nullptr);
    boot_run_clear_logs(logs);

    // Start-up hands over, and the system library's start creates the
    // title's main thread through the kernel.
    const std::vector<std::string> lines = {"Entry point: 0x0020EE2F", "\nStarting game...\n",
                                            "NV2A fence mirror: device at 0x002930F8", "[KERNEL] #1: ordinal 67 "};
    std::string console;
    const std::string out = boot_run_until_logged(exe, appdata, logs, lines, 20000, &console);
    size_t at = 0;
    for (const std::string& line : lines) {
        const size_t found = out.find(line, at);
        EXPECT_NE(found, std::string::npos) << line << "\n" << out << "\nconsole:\n" << console;
        if (found != std::string::npos)
            at = found;
    }
}
