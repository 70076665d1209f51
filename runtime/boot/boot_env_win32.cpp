// The environment switches, fixed before any module caches one.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/settings/settings_schema.h"
#include "runtime/boot/boot.h"
#include "runtime/core/log.h"
#include "runtime/core/settings.h"
#include "runtime/core/switches.h"

enum {
    BOOT_LOCALAPPDATA_MAX = 200,
    BOOT_PURGE_NAME_MAX = 128
};

static char boot_settings_file[MAX_PATH] = "";
static char boot_partitions_folder[MAX_PATH] = "";

static void boot_setenv(const char* name, const char* value) { _putenv_s(name, value); }

void boot_enter_program_folder(void)
{
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return;
    if (char* slash = std::strrchr(path, '\\')) {
        *slash = '\0';
        SetCurrentDirectoryA(path);
    }
}

void boot_purge_environment(void)
{
    for (;;) {
        char name[BOOT_PURGE_NAME_MAX] = "";
        // Rescan from the start after each removal: the array may move.
        for (char** e = _environ; e && *e; e++) {
            const char* eq = std::strchr(*e, '=');
            if (std::strncmp(*e, "RECOMP_", 7) != 0 || !eq || eq - *e >= BOOT_PURGE_NAME_MAX)
                continue;
            std::snprintf(name, sizeof name, "%.*s", (int)(eq - *e), *e);
            break;
        }
        if (!name[0])
            return;
        boot_setenv(name, "");
    }
}

void boot_user_base(char* out, size_t size)
{
    const char* base = std::getenv("LOCALAPPDATA");
    if (!base || std::strlen(base) > BOOT_LOCALAPPDATA_MAX)
        base = SETTINGS_LOCALAPPDATA_FALLBACK;
    std::snprintf(out, size, "%s", base);
}

void boot_set_switches(const char* base, const BootSeams* seams)
{
    char save[MAX_PATH];
    std::snprintf(boot_settings_file, sizeof boot_settings_file, SETTINGS_PATH_FORMAT, base);
    std::snprintf(boot_partitions_folder, sizeof boot_partitions_folder, "%s\\ZephRecomp\\Partitions", base);
    std::snprintf(save, sizeof save, "%s\\ZephRecomp\\SaveData", base);
    settings_set_startup_path(boot_settings_file);

    boot_setenv(switch_name(SW_SAVE_DIR), save);
    boot_setenv(switch_name(SW_NO_KERNEL_LOG), "1");
    boot_setenv(switch_name(SW_FB_PLAIN_TITLE), "Zephduel 2");

    char mode[16];
    const bool bigpicture = switch_text(SW_DOVADEZADARURI_MODE, mode, sizeof mode) && _stricmp(mode, "bigpicture") == 0;
    if (bigpicture || settings_read_int(boot_settings_file, SETTINGS_SECTION_DISPLAY, "fullscreen", 1) != 0)
        boot_setenv(switch_name(SW_FULLSCREEN), "1");
    const uint32_t scale = (uint32_t)settings_read_int(boot_settings_file, SETTINGS_SECTION_DISPLAY, "window_scale", 2);
    if (scale >= 1 && scale <= 4) {
        char text[16];
        std::snprintf(text, sizeof text, "%d", (int)scale);
        boot_setenv(switch_name(SW_WINDOW_SCALE), text);
    }
    seams->fbwin_set_fullscreen_callback(settings_write_fullscreen);

    // The table's start-up values, each only where the switch is unset.
    for (int i = 0; i < SWI_COUNT; i++) {
        const SwitchRow& row = switch_rows()[i];
        if (row.start && !switch_set((SwitchId)i))
            boot_setenv(row.name, row.start);
    }
    if (!switch_set(SW_NO_HEAP_RECLAIM))
        boot_setenv(switch_name(SW_HEAP_RECLAIM), "1");
}

void boot_apply_environment(void)
{
    const BootSeams* seams = boot_seams();
    boot_enter_program_folder();
    boot_purge_environment();
    char base[MAX_PATH];
    boot_user_base(base, sizeof base);
    char user_folder[MAX_PATH];
    std::snprintf(user_folder, sizeof user_folder, SETTINGS_FOLDER_FORMAT, base);
    CreateDirectoryA(user_folder, nullptr);
    log_open(user_folder);
    boot_set_switches(base, seams);
}

const char* boot_settings_path(void) { return boot_settings_file; }
const char* boot_partitions_path(void) { return boot_partitions_folder; }
