#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "tools/config/config.h"
#include "tools/config/config_ini.h"

static const char* config_local_app_data(char* buf, size_t size)
{
    const DWORD n = GetEnvironmentVariableA("LOCALAPPDATA", buf, (DWORD)size);
    if (n == 0 || n >= size)
        return SETTINGS_LOCALAPPDATA_FALLBACK;
    return buf;
}

int config_settings_folder(char* out, size_t size)
{
    char base[MAX_PATH];
    const int n = snprintf(out, size, SETTINGS_FOLDER_FORMAT, config_local_app_data(base, sizeof(base)));
    return n > 0 && (size_t)n < size;
}

int config_settings_path(char* out, size_t size)
{
    char base[MAX_PATH];
    const int n = snprintf(out, size, SETTINGS_PATH_FORMAT, config_local_app_data(base, sizeof(base)));
    return n > 0 && (size_t)n < size;
}

void config_settings_load(const char* path, ConfigSettings* s)
{
    config_settings_defaults(s);
    for (int i = 0; i < CONFIG_VIDEO_ROW_COUNT; i++) {
        const VideoSettingRow* row = &CONFIG_VIDEO_ROWS[i];
        const int stored = (int)GetPrivateProfileIntA(SETTINGS_SECTION_DISPLAY, row->key, CONFIG_VIDEO_UNSET, path);
        s->video_choice[i] = config_video_choice(row, stored);
    }
    s->hires_textures =
        GetPrivateProfileIntA(SETTINGS_SECTION_DISPLAY, SETTINGS_DISPLAY_KEYS[SETTINGS_HIRES_TEXTURES].key,
                              SETTINGS_DISPLAY_KEYS[SETTINGS_HIRES_TEXTURES].default_value, path) != 0;
    for (int i = 0; i < SETTINGS_ACTION_COUNT; i++) {
        const KeyAction* a = &SETTINGS_ACTIONS[i];
        char alt_name[64];
        settings_schema_alt_key_name(a->name, alt_name, sizeof(alt_name));
        s->keys[i][0] =
            settings_schema_key_code(GetPrivateProfileIntA(SETTINGS_SECTION_KEYS, a->name, -1, path), a->key);
        s->keys[i][1] =
            settings_schema_key_code(GetPrivateProfileIntA(SETTINGS_SECTION_KEYS, alt_name, -1, path), a->alt_key);
    }
}

// The current file's bytes; an absent file reads as empty.
static int config_read_whole(const char* path, std::string* text)
{
    text->clear();
    HANDLE f = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, NULL);
    if (f == INVALID_HANDLE_VALUE) {
        const DWORD e = GetLastError();
        return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND;
    }
    LARGE_INTEGER size;
    int ok = GetFileSizeEx(f, &size) && size.QuadPart < (1 << 24);
    if (ok) {
        text->resize((size_t)size.QuadPart);
        DWORD got = 0;
        ok = text->empty() || (ReadFile(f, &(*text)[0], (DWORD)text->size(), &got, NULL) && got == text->size());
    }
    CloseHandle(f);
    return ok;
}

static int config_write_whole(const char* path, const std::string& text)
{
    HANDLE f = CreateFileA(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (f == INVALID_HANDLE_VALUE)
        return 0;
    DWORD put = 0;
    int ok = WriteFile(f, text.data(), (DWORD)text.size(), &put, NULL) && put == text.size();
    ok = FlushFileBuffers(f) && ok;
    CloseHandle(f);
    return ok;
}

static void config_put_int(std::string* text, const char* section, const char* key, uint32_t value)
{
    char buf[16];
    snprintf(buf, sizeof(buf), "%u", value);
    config_ini_set(text, section, key, buf);
}

ConfigSaveStatus config_settings_write(const char* folder, const char* path, const ConfigSettings* s)
{
    CreateDirectoryA(folder, NULL);
    const DWORD folder_attributes = GetFileAttributesA(folder);
    if (folder_attributes == INVALID_FILE_ATTRIBUTES || !(folder_attributes & FILE_ATTRIBUTE_DIRECTORY))
        return CONFIG_SAVE_NO_FOLDER;
    // A read-only file is the user's wish that it stays as it is.
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        return CONFIG_SAVE_READ_ONLY;

    // Everything else in the file (other keys, comments) is kept.
    std::string text;
    if (!config_read_whole(path, &text))
        return CONFIG_SAVE_READ_FAILED;
    for (int i = 0; i < CONFIG_VIDEO_ROW_COUNT; i++) {
        const VideoSettingRow* row = &CONFIG_VIDEO_ROWS[i];
        config_put_int(&text, SETTINGS_SECTION_DISPLAY, row->key, (uint32_t)row->choice_values[s->video_choice[i]]);
    }
    for (int i = 0; i < SETTINGS_ACTION_COUNT; i++) {
        char alt_name[64];
        settings_schema_alt_key_name(SETTINGS_ACTIONS[i].name, alt_name, sizeof(alt_name));
        config_put_int(&text, SETTINGS_SECTION_KEYS, SETTINGS_ACTIONS[i].name, s->keys[i][0]);
        config_put_int(&text, SETTINGS_SECTION_KEYS, alt_name, s->keys[i][1]);
    }
    config_put_int(&text, SETTINGS_SECTION_DISPLAY, SETTINGS_DISPLAY_KEYS[SETTINGS_HIRES_TEXTURES].key,
                   s->hires_textures ? 1u : 0u);

    // The new file is complete on disk before it takes the old one's place,
    // so an interrupted save never leaves half a file.
    char temp[MAX_PATH];
    if (snprintf(temp, sizeof(temp), "%s.new", path) >= (int)sizeof(temp))
        return CONFIG_SAVE_WRITE_FAILED;
    if (!config_write_whole(temp, text)) {
        DeleteFileA(temp);
        return CONFIG_SAVE_WRITE_FAILED;
    }
    if (!MoveFileExA(temp, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DeleteFileA(temp);
        return CONFIG_SAVE_REPLACE_FAILED;
    }
    return CONFIG_SAVE_OK;
}
