// Program entry of zeph_recomp.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/boot/boot.h"
#include "runtime/kernel/kernel_data.h"
#include "runtime/kernel/kernel_init.h"
#include "runtime/kernel/memory_window.h"
#include "runtime/kernel/xbe_image.h"

static const char* const BOOT_XBE_PATH = "game_files\\default.xbe";
// The title's entry point, called on the main thread with no return address.
enum : guest_addr { BOOT_TITLE_ENTRY = 0x20EE2F };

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
    std::printf("Initializing Xbox memory layout...\n");

    if (!xbox_MemoryLayoutInit(image.data, image.size)) {
        boot_image_free(&image);
        boot_fail("Failed to initialize Xbox memory layout.\n"
                  "The required virtual address range may be unavailable.");
        return 1;
    }
    guest_base = guest_memory_base();
    std::printf("Xbox memory mapped. Offset: 0x%llX\n", (unsigned long long)(uintptr_t)guest_base);

    std::printf("Initializing Xbox kernel replacement...\n");
    kernel_replacement_init();
    std::printf("Initializing kernel bridge...\n");
    kernel_thunk_table_resolve();

    const XbeLayout* layout = xbe_layout();
    guest_cpu()->esp = layout->stack_base + layout->stack_size - 16;
    std::printf("\n=== Initialization complete ===\n");
    std::printf("Entry point: 0x%08X\n", BOOT_TITLE_ENTRY);
    std::printf("ESP: 0x%08X\n", guest_cpu()->esp);

    size_t count;
    const GuestFunctionList* lists = boot_function_lists(&count);
    const bool table_ok = dispatch_table_build(lists, count) == DISPATCH_OK;
    if (table_ok && !dispatch_build_flat())
        std::fprintf(stderr, "[BOOT] flat dispatch unavailable; indirect calls will use the binary search\n");

    int exit_code = 0;
    guest_host_fn entry = table_ok ? dispatch_lookup(BOOT_TITLE_ENTRY) : nullptr;
    if (entry) {
        std::printf("\nStarting game...\n");
        std::fflush(stdout);
        entry();
        std::printf("\nGame returned. Cleaning up...\n");
    } else {
        // The title's code is not part of this build yet.
        std::fprintf(stderr, "[BOOT] the title's entry point 0x%08X is not built; stopping\n", BOOT_TITLE_ENTRY);
        exit_code = 1;
    }
    kernel_replacement_shutdown();
    xbox_MemoryLayoutShutdown();
    boot_image_free(&image);
    return exit_code;
}
