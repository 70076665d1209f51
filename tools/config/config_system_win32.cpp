// What the program reads from the system: folders, key names, the version
// resource and the machine description of the problem report.
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tools/config/config.h"

int config_find_texture_files(const char* folder, int depth)
{
    char pattern[MAX_PATH];
    if (snprintf(pattern, sizeof(pattern), "%s\\*", folder) >= (int)sizeof(pattern))
        return 0;
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA(pattern, &fd);
    if (h == INVALID_HANDLE_VALUE)
        return 0;
    int found = 0;
    do {
        if (fd.cFileName[0] == '.')
            continue;
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            char sub[MAX_PATH];
            if (depth > 0 && snprintf(sub, sizeof(sub), "%s\\%s", folder, fd.cFileName) < (int)sizeof(sub))
                found = config_find_texture_files(sub, depth - 1);
        } else {
            found = config_is_texture_file_name(fd.cFileName);
        }
    } while (!found && FindNextFileA(h, &fd));
    FindClose(h);
    return found;
}

int config_texture_pack_installed(const char* program_folder)
{
    char folder[MAX_PATH];
    if (snprintf(folder, sizeof(folder), "%s\\" SETTINGS_TEXTURE_PACK_FOLDER_NAME, program_folder) <
            (int)sizeof(folder) &&
        config_find_texture_files(folder, 3))
        return 1;
    char base[MAX_PATH];
    if (!config_settings_folder(base, sizeof(base)))
        return 0;
    if (snprintf(folder, sizeof(folder), "%s\\" SETTINGS_TEXTURE_PACK_FOLDER_NAME, base) >= (int)sizeof(folder))
        return 0;
    return config_find_texture_files(folder, 3);
}

void config_key_name(uint32_t vk, char* out, size_t size)
{
    switch (vk) {
    case 0:
        snprintf(out, size, "(none)");
        return;
    case 8:
        snprintf(out, size, "Backspace");
        return;
    case 13:
        snprintf(out, size, "Enter");
        return;
    case 16:
        snprintf(out, size, "Shift");
        return;
    case 17:
        snprintf(out, size, "Ctrl");
        return;
    case 32:
        snprintf(out, size, "Space");
        return;
    default:
        break;
    }
    // Navigation keys share scan codes with the keypad; the extended bit
    // picks the dedicated key's name.
    const bool extended = (vk >= 33 && vk <= 40) || vk == 45 || vk == 46 || vk == 111 || vk == 144;
    const UINT scan = MapVirtualKeyA(vk, MAPVK_VK_TO_VSC);
    const LONG lparam = (LONG)((scan << 16) | (extended ? 1u << 24 : 0u));
    if (scan == 0 || GetKeyNameTextA(lparam, out, (int)size) <= 0)
        snprintf(out, size, "Key %u", vk);
}

int config_newest_log(const char* folder, char* out, size_t size)
{
    char pattern[MAX_PATH];
    if (snprintf(pattern, sizeof(pattern), "%s\\zeph-*.log", folder) >= (int)sizeof(pattern))
        return 0;
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA(pattern, &fd);
    if (h == INVALID_HANDLE_VALUE)
        return 0;
    char best[MAX_PATH] = "";
    do {
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            continue;
        // The main program names logs by date and time, so the greatest
        // name in byte order is the newest.
        if (strcmp(fd.cFileName, best) > 0)
            snprintf(best, sizeof(best), "%s", fd.cFileName);
    } while (FindNextFileA(h, &fd));
    FindClose(h);
    if (!best[0] || strlen(best) >= size)
        return 0;
    snprintf(out, size, "%s", best);
    return 1;
}

void config_file_version(const char* exe_path, char* out, size_t size)
{
    snprintf(out, size, "?");
    DWORD handle = 0;
    const DWORD n = GetFileVersionInfoSizeA(exe_path, &handle);
    if (n == 0)
        return;
    void* data = malloc(n);
    if (!data)
        return;
    VS_FIXEDFILEINFO* fixed = NULL;
    UINT len = 0;
    if (GetFileVersionInfoA(exe_path, 0, n, data) && VerQueryValueA(data, "\\", (void**)&fixed, &len) && fixed &&
        len >= sizeof(*fixed) && fixed->dwSignature == 0xFEEF04BD)
        snprintf(out, size, "%u.%u.%u", (unsigned)HIWORD(fixed->dwFileVersionMS),
                 (unsigned)LOWORD(fixed->dwFileVersionMS), (unsigned)HIWORD(fixed->dwFileVersionLS));
    free(data);
}

// A string value of at most size - 1 bytes; 0 when missing, too long or not text.
static int config_registry_text(const char* subkey, const char* value, char* out, size_t size)
{
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, subkey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return 0;
    DWORD type = 0, bytes = (DWORD)(size - 1);
    const LONG r = RegQueryValueExA(key, value, NULL, &type, (BYTE*)out, &bytes);
    RegCloseKey(key);
    if (r != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) {
        out[0] = 0;
        return 0;
    }
    out[bytes < size ? bytes : size - 1] = 0;
    return 1;
}

void config_gather_system_info(const char* program_folder, ConfigSystemInfo* info)
{
    memset(info, 0, sizeof(*info));
    char exe[MAX_PATH];
    if (snprintf(exe, sizeof(exe), "%s\\zeph_recomp.exe", program_folder) < (int)sizeof(exe))
        config_file_version(exe, info->game_version, sizeof(info->game_version));
    else
        snprintf(info->game_version, sizeof(info->game_version), "?");

    static const char nt_key[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
    if (!config_registry_text(nt_key, "ProductName", info->product, 65))
        snprintf(info->product, sizeof(info->product), "Windows");
    config_registry_text(nt_key, "DisplayVersion", info->display_version, 17);
    config_registry_text(nt_key, "CurrentBuild", info->build, 17);
    config_fix_windows_name(info->product, info->build);
    if (!config_registry_text("HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0", "ProcessorNameString",
                              info->processor, 97))
        snprintf(info->processor, sizeof(info->processor), "?");

    snprintf(info->adapter, sizeof(info->adapter), "?");
    DISPLAY_DEVICEA dd;
    for (DWORD i = 0;; i++) {
        memset(&dd, 0, sizeof(dd));
        dd.cb = sizeof(dd);
        if (!EnumDisplayDevicesA(NULL, i, &dd, 0))
            break;
        if (dd.StateFlags & DISPLAY_DEVICE_PRIMARY_DEVICE) {
            snprintf(info->adapter, sizeof(info->adapter), "%s", dd.DeviceString);
            break;
        }
    }

    MEMORYSTATUSEX mem;
    mem.dwLength = sizeof(mem);
    if (GlobalMemoryStatusEx(&mem))
        info->memory_gb = (mem.ullTotalPhys + (1ull << 29)) >> 30;
}
