// Start-up of the console storage and the translation onto host paths.
#include <windows.h>
#include <winioctl.h>

#include <cstdio>
#include <cstring>
#include <cwchar>

#include "runtime/core/mlog.h"
#include "runtime/core/switches.h"
#include "runtime/kernel/diag/kernel_log.h"
#include "runtime/kernel/io/kernel_paths.h"

MLOG_MODULE("  [PATH] ");

struct PathState {
    wchar_t game[PATH_CHARS];
    wchar_t partitions[PATH_CHARS];
    wchar_t save[PATH_CHARS];
    uint32_t legacy_u;
    uint32_t legacy_t;
    volatile LONG initialised;
};
static PathState s_path;

static constinit thread_local wchar_t path_thread_buf[PATH_CHARS] = {};

wchar_t* path_thread_buffer() { return path_thread_buf; }
const wchar_t* path_game_folder() { return s_path.game; }
const wchar_t* path_partitions_root() { return s_path.partitions; }
const wchar_t* path_save_folder() { return s_path.save; }
int path_legacy_udata() { return (int)s_path.legacy_u; }
int path_legacy_tdata() { return (int)s_path.legacy_t; }

void path_reset_for_test()
{
    s_path = PathState{};
    path_thread_buf[0] = 0;
}

// Wide to UTF-8 for log lines.
static const char* path_narrow(const wchar_t* w, char* out, int capacity)
{
    if (WideCharToMultiByte(CP_UTF8, 0, w, -1, out, capacity, nullptr, nullptr) <= 0)
        out[0] = 0;
    return out;
}

static void path_copy(wchar_t* dst, const wchar_t* src, size_t capacity)
{
    size_t n = wcslen(src);
    if (n >= capacity)
        n = capacity - 1;
    wmemcpy(dst, src, n);
    dst[n] = 0;
}

static void path_append(wchar_t* dst, const wchar_t* src, size_t capacity)
{
    const size_t have = wcslen(dst);
    if (have + 1 < capacity)
        path_copy(dst + have, src, capacity - have);
}

static void path_drop_one_trailing_backslash(wchar_t* p)
{
    const size_t n = wcslen(p);
    if (n > 0 && p[n - 1] == L'\\')
        p[n - 1] = 0;
}

static int path_is_folder(const wchar_t* p)
{
    const DWORD a = GetFileAttributesW(p);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// Creates a folder and every missing parent; failures are left to later opens.
static void path_create_tree(const wchar_t* p)
{
    wchar_t buf[PATH_CHARS];
    path_copy(buf, p, PATH_CHARS);
    const size_t n = wcslen(buf);
    for (size_t i = 1; i <= n; i++) {
        if (buf[i] != L'\\' && buf[i] != L'/' && buf[i] != 0)
            continue;
        if (i > 0 && buf[i - 1] == L':')
            continue;
        const wchar_t c = buf[i];
        buf[i] = 0;
        if (!path_is_folder(buf))
            CreateDirectoryW(buf, nullptr);
        buf[i] = c;
    }
}

static void path_write_partition_table()
{
    wchar_t name[PATH_CHARS];
    _snwprintf(name, PATH_CHARS, L"%ls\\Partition0.img", s_path.partitions);
    name[PATH_CHARS - 1] = 0;
    HANDLE h = CreateFileW(name, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return;
    uint8_t table[PATH_PARTITION_TABLE_BYTES];
    path_partition_table_build(table);
    LARGE_INTEGER at;
    at.QuadPart = PATH_PARTITION_TABLE_OFFSET;
    DWORD written = 0;
    if (SetFilePointerEx(h, at, nullptr, FILE_BEGIN))
        WriteFile(h, table, sizeof table, &written, nullptr);
    CloseHandle(h);
}

static void path_make_partition_images()
{
    for (int n = 1; n <= 5; n++) {
        wchar_t name[PATH_CHARS];
        _snwprintf(name, PATH_CHARS, L"%ls\\Partition%d.img", s_path.partitions, n);
        name[PATH_CHARS - 1] = 0;
        HANDLE h =
            CreateFileW(name, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            continue;
        DWORD got = 0;
        DeviceIoControl(h, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &got, nullptr);
        LARGE_INTEGER size;
        size.QuadPart = (LONGLONG)path_partition_image_size(n);
        if (SetFilePointerEx(h, size, nullptr, FILE_BEGIN))
            SetEndOfFile(h);
        CloseHandle(h);
    }
}

// Returns 1 when RECOMP_SAVE_DIR was set and accepted.
static int path_choose_save_folder()
{
    path_copy(s_path.save, s_path.partitions, PATH_CHARS);
    char value[1024];
    if (!switch_text(SW_SAVE_DIR, value, sizeof value) || !value[0])
        return 0;
    const char* why = nullptr;
    wchar_t wide[1024];
    int units = 0;
    if (strlen(value) >= sizeof value - 1) // cut by the read: longer than the buffer
        why = "conversion failed (longer than MAX_PATH?)";
    else if ((units = MultiByteToWideChar(CP_UTF8, 0, value, -1, wide, 1024)) <= 0)
        why = "conversion failed (longer than MAX_PATH?)";
    else if ((uint32_t)units > PATH_SAVE_DIR_MAX)
        why = "too long for the paths under it";
    if (why) {
        kernel_log(KLOG_WARN, "PATH", "RECOMP_SAVE_DIR %s: %s; using the default save dir", value, why);
        return 0;
    }
    for (wchar_t* c = wide; *c; c++)
        if (*c == L'/')
            *c = L'\\';
    if (wcslen(wide) > 3)
        path_drop_one_trailing_backslash(wide);
    path_copy(s_path.save, wide, PATH_CHARS);
    path_create_tree(s_path.save);
    return 1;
}

static uint32_t path_legacy_check(const wchar_t* name)
{
    wchar_t in_partitions[PATH_CHARS], in_game[PATH_CHARS];
    _snwprintf(in_partitions, PATH_CHARS, L"%ls\\%ls", s_path.partitions, name);
    in_partitions[PATH_CHARS - 1] = 0;
    _snwprintf(in_game, PATH_CHARS, L"%ls\\%ls", s_path.game, name);
    in_game[PATH_CHARS - 1] = 0;
    if (path_is_folder(in_partitions) || !path_is_folder(in_game))
        return 0;
    char a[PATH_CHARS * 3], b[PATH_CHARS * 3];
    kernel_log(KLOG_WARN, "PATH",
               "%s: saves found here and not in the save dir; kept here (move it to %s to use the save dir)",
               path_narrow(in_game, a, sizeof a), path_narrow(in_partitions, b, sizeof b));
    return 1;
}

void path_init(const char* game_folder, const char* partitions_root)
{
    wchar_t tmp[PATH_CHARS];
    if (game_folder) {
        if (MultiByteToWideChar(CP_UTF8, 0, game_folder, -1, tmp, PATH_CHARS) <= 0)
            tmp[0] = 0;
    } else if (!GetCurrentDirectoryW(PATH_CHARS, tmp)) {
        tmp[0] = 0;
    }
    path_copy(s_path.game, tmp, PATH_CHARS);
    path_drop_one_trailing_backslash(s_path.game);

    if (partitions_root) {
        if (MultiByteToWideChar(CP_UTF8, 0, partitions_root, -1, tmp, PATH_CHARS) <= 0)
            tmp[0] = 0;
    } else {
        const DWORD n = GetEnvironmentVariableW(L"LOCALAPPDATA", tmp, PATH_CHARS);
        if (n > 0 && n < PATH_CHARS) {
            path_append(tmp, L"\\vuravovara", PATH_CHARS);
        } else {
            if (!GetCurrentDirectoryW(PATH_CHARS, tmp))
                tmp[0] = 0;
            path_append(tmp, L"\\SaveData", PATH_CHARS);
        }
    }
    path_drop_one_trailing_backslash(tmp);
    if (!GetFullPathNameW(tmp[0] ? tmp : L".", PATH_CHARS, s_path.partitions, nullptr))
        path_copy(s_path.partitions, tmp, PATH_CHARS);
    path_drop_one_trailing_backslash(s_path.partitions);
    path_create_tree(s_path.partitions);

    static const wchar_t* const folders[] = {L"TitleData", L"UserData", L"Cache", L"SystemData"};
    for (const wchar_t* f : folders) {
        _snwprintf(tmp, PATH_CHARS, L"%ls\\%ls", s_path.partitions, f);
        tmp[PATH_CHARS - 1] = 0;
        path_create_tree(tmp);
    }
    path_write_partition_table();
    path_make_partition_images();

    const int save_from_env = path_choose_save_folder();
    s_path.legacy_u = save_from_env ? 0 : path_legacy_check(L"UDATA");
    s_path.legacy_t = save_from_env ? 0 : path_legacy_check(L"TDATA");

    s_path.initialised = 1;
    char a[PATH_CHARS * 3], b[PATH_CHARS * 3], c[PATH_CHARS * 3];
    kernel_log(KLOG_INFO, "PATH", "Path init: game=%s, save=%s, user data=%s", path_narrow(s_path.game, a, sizeof a),
               path_narrow(s_path.partitions, b, sizeof b), path_narrow(s_path.save, c, sizeof c));
}

static void path_ensure_init()
{
    if (!s_path.initialised)
        path_init(nullptr, nullptr);
}

static int path_widen_acp(const char* text, size_t bytes, wchar_t* out, size_t capacity)
{
    if (capacity == 0 || bytes > 0x7FFFFFFF)
        return -1;
    const int n = MultiByteToWideChar(CP_ACP, 0, text, (int)bytes, out, (int)capacity);
    return n > 0 ? n : -1;
}

static const char* path_refusal_reason(int32_t kind)
{
    switch (kind) {
    case PATH_BUILT_REFUSED_CLIMB:
        return "that climbs out of its folder";
    case PATH_BUILT_REFUSED_DEVICE:
        return "that names a host device";
    case PATH_BUILT_REFUSED_LENGTH:
        return "too long for a host path";
    default:
        return "with no host folder";
    }
}

int path_translate(const char* console_path, wchar_t* out, size_t capacity)
{
    if (!console_path || !out || capacity == 0)
        return 0;
    path_ensure_init();

    const PathRoots roots = {s_path.game, s_path.partitions, s_path.save, (int)s_path.legacy_u, (int)s_path.legacy_t};
    PathBuilt b;
    const int32_t kind = path_build(&roots, console_path, out, capacity, path_widen_acp, &b);
    if (!b.recognised)
        kernel_log(KLOG_WARN, "PATH", "Unrecognized Xbox path: %s", b.path);
    switch (kind) {
    case PATH_BUILT_PARTITION:
        LOG_INFO("%s -> partition image", b.path);
        return 1;
    case PATH_BUILT_RELATIVE:
    case PATH_BUILT_REFUSED_ROOTED: // the line above says it
        return 1;
    case PATH_BUILT_HOST:
        break;
    default:
        kernel_log(KLOG_WARN, "PATH", "Refused path %s: %s", path_refusal_reason(kind), b.path);
        return 1;
    }
    LOG_INFO("%s", b.path);
    if (b.folder_units) {
        // Root and subfolder are made on use, one level each.
        wchar_t folder[PATH_CHARS];
        wmemcpy(folder, out, b.root_units);
        folder[b.root_units] = 0;
        CreateDirectoryW(folder, nullptr);
        wmemcpy(folder, out, b.folder_units);
        folder[b.folder_units] = 0;
        CreateDirectoryW(folder, nullptr);
    }
    path_copy(path_thread_buf, out, PATH_CHARS);
    return 1;
}
