// settings.ini through the platform's private-profile functions.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/settings/settings_schema.h"
#include "runtime/core/settings.h"

enum {
    SETTINGS_LOCALAPPDATA_MAX = 220
};

static char settings_startup_path[MAX_PATH] = "";

int settings_path(char* buf, size_t size)
{
    const char* base = std::getenv("LOCALAPPDATA");
    if (!base || std::strlen(base) > SETTINGS_LOCALAPPDATA_MAX)
        return 0;
    char folder[MAX_PATH];
    std::snprintf(folder, sizeof folder, SETTINGS_FOLDER_FORMAT, base);
    CreateDirectoryA(folder, nullptr);
    const int n = std::snprintf(buf, size, SETTINGS_PATH_FORMAT, base);
    return n > 0 && (size_t)n < size;
}

int32_t settings_read_int(const char* path, const char* section, const char* key, int32_t fallback)
{
    return (int32_t)GetPrivateProfileIntA(section, key, fallback, path);
}

int settings_write(const char* key, int value)
{
    char path[MAX_PATH];
    if (!settings_path(path, sizeof path))
        return 0;
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    return WritePrivateProfileStringA(SETTINGS_SECTION_DISPLAY, key, text, path) ? 1 : 0;
}

void settings_set_startup_path(const char* path)
{
    std::snprintf(settings_startup_path, sizeof settings_startup_path, "%s", path ? path : "");
}

void settings_write_fullscreen(int flag)
{
    if (!settings_startup_path[0])
        return;
    WritePrivateProfileStringA(SETTINGS_SECTION_DISPLAY, "fullscreen", flag ? "1" : "0", settings_startup_path);
}
