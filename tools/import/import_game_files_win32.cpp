// The plain import: a folder source or a disc image into the destination.
#include "tools/import/import.h"

#include <windows.h>
#include <string.h>
#include <wchar.h>

// Byte positions at which a game partition may begin inside a disc image.
static const uint64_t IMPORT_PARTITION_OFFSETS[] = {0, 0x18300000, 0x0FD90000, 0x02080000};
static const char IMPORT_XISO_MAGIC[20] = {'M', 'I', 'C', 'R', 'O', 'S', 'O', 'F', 'T', '*',
                                           'X', 'B', 'O', 'X', '*', 'M', 'E', 'D', 'I', 'A'};
constexpr uint64_t IMPORT_VOLUME_OFFSET = 0x10000;
constexpr size_t IMPORT_SOURCE_PATH_MAX = 4096;

static wchar_t s_source[IMPORT_SOURCE_PATH_MAX];
static wchar_t s_game_root[IMPORT_SOURCE_PATH_MAX];

static int import_fail(int code, const char* line)
{
    import_line("ERROR %s", line);
    return code;
}

static int import_write_failed(void)
{
    return import_fail(IMPORT_EXIT_WRITE, "Could not write to the install folder.");
}
static int import_damaged(void) { return import_fail(IMPORT_EXIT_DAMAGED, "The disc image is damaged or incomplete."); }

// The digest step failed: a title image that cannot be proven is refused.
// read_failed_code says whose read failed: the source's (damaged) or the
// copy's (the install folder).
static int import_digest_failed(int result, int read_failed_code)
{
    if (result == IMPORT_DIGEST_NOT_CONFIGURED)
        return import_fail(IMPORT_EXIT_TITLE,
                           "This build has no title digest configured, so default.xbe cannot be verified.");
    if (result == IMPORT_DIGEST_READ_FAILED)
        return read_failed_code == IMPORT_EXIT_DAMAGED ? import_damaged() : import_write_failed();
    return import_fail(IMPORT_EXIT_TITLE, "This is not the supported version of Zephduel 2 (default.xbe differs).");
}

// Joins folder and relative path ('/' becomes '\'); false when it does not fit.
static bool import_join(wchar_t* out, size_t cap, const wchar_t* folder, const wchar_t* rel)
{
    const size_t a = wcslen(folder), b = wcslen(rel);
    if (a + 1 + b + 1 > cap)
        return false;
    memcpy(out, folder, a * sizeof(wchar_t));
    out[a] = L'\\';
    for (size_t i = 0; i <= b; i++)
        out[a + 1 + i] = rel[i] == L'/' ? L'\\' : rel[i];
    return true;
}

static bool import_join_ascii(wchar_t* out, size_t cap, const wchar_t* folder, const char* rel)
{
    wchar_t wide[IMPORT_PATH_MAX];
    size_t i = 0;
    for (; rel[i] && i + 1 < IMPORT_PATH_MAX; i++)
        wide[i] = (wchar_t)(unsigned char)rel[i];
    wide[i] = L'\0';
    return import_join(out, cap, folder, wide);
}

static bool import_dest_xbe(wchar_t* out) { return import_dest_path(import_manifest[0].path, out); }

static void import_delete_dest_xbe(void)
{
    wchar_t path[IMPORT_PATH_MAX];
    if (import_dest_xbe(path))
        DeleteFileW(path);
}

static bool import_holds_xbe(const wchar_t* folder)
{
    wchar_t path[IMPORT_SOURCE_PATH_MAX];
    return import_join(path, IMPORT_SOURCE_PATH_MAX, folder, L"default.xbe") && import_is_file(path);
}

// The game root of a folder source: the folder itself, or its first
// subfolder (in listing order, never one whose name begins with '.') that
// holds a default.xbe.
static bool import_find_game_root(void)
{
    if (import_holds_xbe(s_source)) {
        wcscpy(s_game_root, s_source);
        return true;
    }
    wchar_t pattern[IMPORT_SOURCE_PATH_MAX];
    if (!import_join(pattern, IMPORT_SOURCE_PATH_MAX, s_source, L"*"))
        return false;
    WIN32_FIND_DATAW fd;
    HANDLE find = FindFirstFileW(pattern, &fd);
    if (find == INVALID_HANDLE_VALUE)
        return false;
    bool found = false;
    do {
        if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || fd.cFileName[0] == L'.')
            continue;
        if (import_join(s_game_root, IMPORT_SOURCE_PATH_MAX, s_source, fd.cFileName) && import_holds_xbe(s_game_root))
            found = true;
    } while (!found && FindNextFileW(find, &fd));
    FindClose(find);
    return found;
}

static int import_from_folder(void)
{
    if (!import_find_game_root())
        return import_fail(IMPORT_EXIT_TITLE, "default.xbe was not found in that folder.");
    wchar_t path[IMPORT_SOURCE_PATH_MAX];
    import_join(path, IMPORT_SOURCE_PATH_MAX, s_game_root, L"default.xbe");
    const int digest = import_sha256_file(path);
    if (digest != IMPORT_DIGEST_MATCH)
        return import_digest_failed(digest, IMPORT_EXIT_DAMAGED); // nothing written yet

    for (int row = 0; row < IMPORT_MANIFEST_COUNT; row++) {
        if (!import_join_ascii(path, IMPORT_SOURCE_PATH_MAX, s_game_root, import_manifest[row].path))
            continue;
        HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            continue;
        LARGE_INTEGER size;
        int copied = -1;
        if (GetFileSizeEx(file, &size) && (uint64_t)size.QuadPart == import_manifest[row].size)
            copied = import_copy_file(import_manifest[row].path, file, import_manifest[row].size, true);
        CloseHandle(file);
        if (copied == IMPORT_COPY_WRITE_FAILED)
            return import_write_failed();
        if (copied == IMPORT_COPY_READ_FAILED)
            return import_damaged();
        if (copied == IMPORT_COPY_OK) {
            import_run.files_counted++;
            import_run.found[row] = true;
        }
    }
    return IMPORT_EXIT_OK;
}

static bool import_probe_partition(uint32_t* root_sector, uint32_t* root_size)
{
    for (uint64_t offset : IMPORT_PARTITION_OFFSETS) {
        uint8_t head[24];
        if (!import_image_read(offset + IMPORT_VOLUME_OFFSET, head, sizeof head) ||
            memcmp(head, IMPORT_XISO_MAGIC, sizeof IMPORT_XISO_MAGIC) != 0)
            continue;
        import_run.partition_base = offset;
        *root_sector =
            (uint32_t)head[20] | (uint32_t)head[21] << 8 | (uint32_t)head[22] << 16 | (uint32_t)head[23] << 24;
        uint8_t size[4];
        if (!import_image_read(offset + IMPORT_VOLUME_OFFSET + 24, size, sizeof size))
            return false;
        *root_size = (uint32_t)size[0] | (uint32_t)size[1] << 8 | (uint32_t)size[2] << 16 | (uint32_t)size[3] << 24;
        return true;
    }
    return false;
}

static int import_from_image(void)
{
    if (!import_image_open(s_source))
        return import_fail(IMPORT_EXIT_USAGE, "The disc image could not be opened.");
    uint32_t root_sector = 0, root_size = 0;
    if (!import_probe_partition(&root_sector, &root_size))
        return import_fail(IMPORT_EXIT_NOT_XISO, "This is not an Xbox disc image.");

    // First pass: only the title image, so a wrong disc is refused before
    // the long copy. A copy that is not proven right is never left behind.
    import_run.first_pass = true;
    import_walk_root(root_sector, root_size);
    import_run.first_pass = false;
    if (import_run.walk_status == IMPORT_WALK_WRITE_FAILED) {
        import_delete_dest_xbe();
        return import_write_failed();
    }
    if (import_run.walk_status == IMPORT_WALK_DAMAGED) {
        import_delete_dest_xbe();
        return import_damaged();
    }
    wchar_t xbe[IMPORT_PATH_MAX];
    const int digest = !import_run.found[0]   ? IMPORT_DIGEST_DIFFERS
                       : import_dest_xbe(xbe) ? import_sha256_file(xbe)
                                              : IMPORT_DIGEST_READ_FAILED;
    if (digest != IMPORT_DIGEST_MATCH) {
        import_delete_dest_xbe();
        return import_digest_failed(digest, IMPORT_EXIT_WRITE);
    }

    // Second pass: every manifest file with progress, the title image again.
    import_run.walk_status = IMPORT_WALK_FINE;
    memset(import_run.found, 0, sizeof import_run.found);
    import_walk_root(root_sector, root_size);
    if (import_run.walk_status == IMPORT_WALK_WRITE_FAILED)
        return import_write_failed();
    if (import_run.walk_status != IMPORT_WALK_FINE)
        return import_damaged();
    import_image_close();
    return IMPORT_EXIT_OK;
}

int import_game_files(const wchar_t* source, const wchar_t* dest)
{
    import_image_close();
    memset(import_run.found, 0, sizeof import_run.found);
    import_run.bytes_copied = 0;
    import_run.files_counted = 0;
    import_run.walk_status = IMPORT_WALK_FINE;
    import_run.first_pass = false;
    import_run.partition_base = 0;

    // The shell's folder creation takes only full paths; a destination that
    // does not fit makes every write fail rather than land elsewhere.
    import_run.dest_root_ok = import_full_path(dest, import_run.dest_root, IMPORT_PATH_MAX);
    import_trim_separators(import_run.dest_root);

    const DWORD attributes = import_full_path(source, s_source, IMPORT_SOURCE_PATH_MAX) ? GetFileAttributesW(s_source)
                                                                                        : INVALID_FILE_ATTRIBUTES;
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return import_fail(IMPORT_EXIT_USAGE, "The disc image or folder was not found.");

    const int rc = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? import_from_folder() : import_from_image();
    if (rc != IMPORT_EXIT_OK)
        return rc;

    // The title image is proven on the copy the game will load, not only on
    // its source.
    if (import_run.found[0]) {
        wchar_t xbe[IMPORT_PATH_MAX];
        const int digest = import_dest_xbe(xbe) ? import_sha256_file(xbe) : IMPORT_DIGEST_READ_FAILED;
        if (digest != IMPORT_DIGEST_MATCH) {
            import_delete_dest_xbe();
            return import_digest_failed(digest, IMPORT_EXIT_WRITE);
        }
    }

    int missing = 0;
    for (int row = 0; row < IMPORT_MANIFEST_COUNT; row++) {
        if (import_run.found[row])
            continue;
        if (missing < 5)
            import_line("MISSING %s", import_manifest[row].path);
        missing++;
    }
    if (missing > 0) {
        import_line("ERROR %d game files are missing or the wrong size (bad or incomplete dump).", missing);
        return IMPORT_EXIT_DAMAGED;
    }

    wchar_t sounds[IMPORT_PATH_MAX];
    if (!import_dest_path("media/sounds", sounds) || !import_create_folder(sounds))
        return import_write_failed();
    import_line("OK %u files", import_run.files_counted);
    return IMPORT_EXIT_OK;
}
