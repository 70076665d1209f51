// Win32 side of the import: the disc image handle, destination paths,
// file copies and the shell's folder operations.
#include "tools/import/import.h"

#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>
#include <string.h>
#include <wchar.h>

static HANDLE s_image = INVALID_HANDLE_VALUE;
static uint8_t s_copy_buffer[IMPORT_CHUNK_BYTES];

bool import_full_path(const wchar_t* path, wchar_t* out, size_t cap)
{
    const DWORD n = GetFullPathNameW(path, (DWORD)cap, out, nullptr);
    if (n == 0 || n >= cap) {
        out[0] = L'\0';
        return false;
    }
    return true;
}

void import_trim_separators(wchar_t* path)
{
    size_t len = wcslen(path);
    while (len > 3 && (path[len - 1] == L'\\' || path[len - 1] == L'/'))
        path[--len] = L'\0';
}

bool import_is_folder(const wchar_t* path)
{
    const DWORD a = GetFileAttributesW(path);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool import_is_file(const wchar_t* path)
{
    const DWORD a = GetFileAttributesW(path);
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// Destination of a manifest or matched image path under the destination
// root. A path that does not fit is refused, never cut short.
bool import_dest_path(const char* path, wchar_t* out)
{
    if (!import_run.dest_root_ok)
        return false;
    wchar_t rel[IMPORT_PATH_MAX];
    const int n = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, path, -1, rel, (int)IMPORT_PATH_MAX);
    if (n <= 0)
        return false;
    for (wchar_t* p = rel; *p; p++)
        if (*p == L'/')
            *p = L'\\';
    const size_t root_len = wcslen(import_run.dest_root);
    const bool sep = root_len > 0 && import_run.dest_root[root_len - 1] != L'\\';
    const size_t rel_len = (size_t)n - 1;
    if (root_len + (sep ? 1 : 0) + rel_len + 1 > IMPORT_PATH_MAX)
        return false;
    memcpy(out, import_run.dest_root, root_len * sizeof(wchar_t));
    size_t at = root_len;
    if (sep)
        out[at++] = L'\\';
    memcpy(out + at, rel, (rel_len + 1) * sizeof(wchar_t));
    return true;
}

bool import_image_open(const wchar_t* path)
{
    import_image_close();
    s_image = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    return s_image != INVALID_HANDLE_VALUE;
}

void import_image_close(void)
{
    if (s_image != INVALID_HANDLE_VALUE)
        CloseHandle(s_image);
    s_image = INVALID_HANDLE_VALUE;
}

static bool import_image_seek(uint64_t pos)
{
    LARGE_INTEGER to;
    to.QuadPart = (LONGLONG)pos;
    return pos <= (uint64_t)INT64_MAX && SetFilePointerEx(s_image, to, nullptr, FILE_BEGIN);
}

bool import_image_read(uint64_t pos, void* buf, uint32_t count)
{
    if (s_image == INVALID_HANDLE_VALUE || !import_image_seek(pos))
        return false;
    DWORD got = 0;
    return ReadFile(s_image, buf, count, &got, nullptr) && got == count;
}

int import_copy_from_image(const char* path, uint64_t pos, uint64_t size, bool report)
{
    if (!import_image_seek(pos))
        return IMPORT_COPY_READ_FAILED;
    return import_copy_file(path, s_image, size, report);
}

bool import_create_folder(const wchar_t* path)
{
    const int rc = SHCreateDirectoryExW(nullptr, path, nullptr);
    return rc == ERROR_SUCCESS || import_is_folder(path);
}

// Copies size bytes from the source's current position to the destination
// file of path. A source that ends early or fails to read is a damaged
// source, which the caller reports apart from a failed write.
int import_copy_file(const char* path, void* source, uint64_t size, bool report)
{
    wchar_t dest[IMPORT_PATH_MAX];
    if (!import_dest_path(path, dest))
        return IMPORT_COPY_WRITE_FAILED;
    wchar_t* last = wcsrchr(dest, L'\\');
    if (last) {
        *last = L'\0';
        const bool made = import_create_folder(dest);
        *last = L'\\';
        if (!made)
            return IMPORT_COPY_WRITE_FAILED;
    }

    HANDLE out = CreateFileW(dest, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE)
        return IMPORT_COPY_WRITE_FAILED;

    uint64_t remaining = size;
    while (remaining > 0) {
        const DWORD want = remaining < IMPORT_CHUNK_BYTES ? (DWORD)remaining : IMPORT_CHUNK_BYTES;
        DWORD got = 0;
        if (!ReadFile((HANDLE)source, s_copy_buffer, want, &got, nullptr) || got == 0)
            break;
        DWORD wrote = 0;
        if (!WriteFile(out, s_copy_buffer, got, &wrote, nullptr) || wrote != got) {
            CloseHandle(out);
            return IMPORT_COPY_WRITE_FAILED;
        }
        remaining -= wrote;
        if (report) {
            import_run.bytes_copied += wrote;
            import_report_progress();
        }
    }
    if (!CloseHandle(out))
        return IMPORT_COPY_WRITE_FAILED;
    return remaining == 0 ? IMPORT_COPY_OK : IMPORT_COPY_READ_FAILED;
}

// Removes a folder tree silently; paths of 1-259 characters only, outcome
// not reported.
void import_delete_tree(const wchar_t* path)
{
    const size_t len = wcslen(path);
    if (len == 0 || len >= IMPORT_PATH_MAX)
        return;
    wchar_t from[IMPORT_PATH_MAX + 1];
    memcpy(from, path, len * sizeof(wchar_t));
    from[len] = L'\0';
    from[len + 1] = L'\0'; // the shell takes a list ending in two terminators
    SHFILEOPSTRUCTW op = {};
    op.wFunc = FO_DELETE;
    op.pFrom = from;
    op.fFlags = FOF_NO_UI;
    SHFileOperationW(&op);
}
