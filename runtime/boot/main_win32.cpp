// Program entry of zeph_recomp.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/boot/boot.h"

static const char* const BOOT_XBE_PATH = "game_files\\default.xbe";

static void boot_fail(const char* text)
{
    std::fflush(stdout);
    std::fflush(stderr);
    MessageBoxA(nullptr, text, "Vazoro", MB_OK | MB_ICONERROR);
}

// Makes the program's folder the current directory, so that game_files and
// the other relative paths resolve beside the program.
static void boot_enter_program_folder()
{
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return;
    if (char* slash = std::strrchr(path, '\\')) {
        *slash = '\0';
        SetCurrentDirectoryA(path);
    }
}

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    boot_enter_program_folder();
    setvbuf(stdout, nullptr, _IONBF, 0);
    std::printf("=== Zephduel 2 (Vura vovara) ===\n");
    std::printf("Loading XBE...\n");

    BootImage image;
    if (boot_read_image(BOOT_XBE_PATH, &image) != BOOT_OK) {
        boot_fail("Failed to load default.xbe.\n"
                  "The game files are missing or damaged. Run Setup again and select your disc.");
        return 1;
    }
    std::printf("XBE loaded: %zu bytes\n", image.size);

    size_t count;
    const GuestFunctionList* lists = boot_function_lists(&count);
    if (dispatch_table_build(lists, count) != DISPATCH_OK) {
        boot_image_free(&image);
        boot_fail("The program's function table is damaged.");
        return 1;
    }
    // The kernel replacement and the title are not built yet: stop here.
    std::fprintf(stderr, "[BOOT] the runtime cannot run the title yet; stopping\n");
    boot_image_free(&image);
    return 1;
}
