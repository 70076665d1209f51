// The texture pack's folders and their scan. Paths are wide throughout, so a
// profile folder whose name the ANSI code page cannot spell still finds the
// pack. The scan runs once; a caller arriving meanwhile (the overlay's thread
// beside the push-buffer thread) waits for the whole index.
#include <windows.h>

#include <cwchar>
#include <mutex>

#include "runtime/core/mlog.h"
#include "runtime/gpu/gpu_texpack.h"

MLOG_MODULE("[GPUBE] ");

enum : uint32_t {
    PACK_LOCALAPPDATA_MAX = 220,
    PACK_PROGRAM_FOLDER_MAX = 240,
    PACK_MAX_DEPTH = 4,
};

static std::mutex pack_lock;
static TexturePackIndex pack_index;
static bool pack_scanned;

void gpu_texture_pack_scan_dir(TexturePackIndex* index, const wchar_t* folder, int depth)
{
    wchar_t pattern[GPU_PACK_PATH_CHARS];
    const int n = std::swprintf(pattern, GPU_PACK_PATH_CHARS, L"%ls\\*", folder);
    if (n < 0 || n >= (int)GPU_PACK_PATH_CHARS)
        return;
    WIN32_FIND_DATAW fd;
    const HANDLE h = FindFirstFileW(pattern, &fd);
    if (h == INVALID_HANDLE_VALUE)
        return;
    do {
        if (fd.cFileName[0] == L'.')
            continue;
        wchar_t path[GPU_PACK_PATH_CHARS];
        const int m = std::swprintf(path, GPU_PACK_PATH_CHARS, L"%ls\\%ls", folder, fd.cFileName);
        if (m < 0 || m >= (int)GPU_PACK_PATH_CHARS)
            continue;
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (depth < (int)PACK_MAX_DEPTH)
                gpu_texture_pack_scan_dir(index, path, depth + 1);
            continue;
        }
        uint64_t k1, k2;
        if (gpu_texture_pack_name(fd.cFileName, &k1, &k2) && !gpu_texture_pack_index_add(index, k1, k2, path))
            break;
    } while (FindNextFileW(h, &fd));
    FindClose(h);
}

static void pack_scan_folders(TexturePackIndex* index)
{
    wchar_t base[PACK_LOCALAPPDATA_MAX + 1];
    const DWORD n = GetEnvironmentVariableW(L"LOCALAPPDATA", base, PACK_LOCALAPPDATA_MAX + 1);
    if (n > 0 && n < PACK_LOCALAPPDATA_MAX) {
        wchar_t folder[GPU_PACK_PATH_CHARS];
        std::swprintf(folder, GPU_PACK_PATH_CHARS, L"%ls\\ZephRecomp\\texture_pack", base);
        gpu_texture_pack_scan_dir(index, folder, 0);
    }
    wchar_t program[MAX_PATH];
    const DWORD m = GetModuleFileNameW(nullptr, program, MAX_PATH);
    if (m == 0 || m >= MAX_PATH)
        return;
    wchar_t* slash = std::wcsrchr(program, L'\\');
    if (!slash)
        return;
    *slash = 0;
    if (std::wcslen(program) >= PACK_PROGRAM_FOLDER_MAX)
        return;
    wchar_t folder[GPU_PACK_PATH_CHARS];
    std::swprintf(folder, GPU_PACK_PATH_CHARS, L"%ls\\texture_pack", program);
    gpu_texture_pack_scan_dir(index, folder, 0);
}

int gpu_texture_pack_scan(void)
{
    std::lock_guard<std::mutex> g(pack_lock);
    if (!pack_scanned) {
        pack_scan_folders(&pack_index);
        gpu_texture_pack_index_finish(&pack_index);
        pack_scanned = true;
        LOG_INFO("hi-res texture pack: %d files", (int)pack_index.count);
    }
    return (int)pack_index.count;
}

int gpu_texture_pack_present(void) { return gpu_texture_pack_scan() > 0; }

const TexturePackIndex* gpu_texture_pack_index_get(void)
{
    std::lock_guard<std::mutex> g(pack_lock);
    return pack_scanned ? &pack_index : nullptr;
}

void gpu_texture_pack_reset(void)
{
    {
        std::lock_guard<std::mutex> g(pack_lock);
        gpu_texture_pack_index_free(&pack_index);
        pack_scanned = false;
    }
    gpu_texture_pack_load_reset();
}
