// The worker: local archive, cache folder, one run per pack at a time, the
// attempts, verification and the final rename.
#include "tools/download/download.h"

#include <windows.h>

#include <string.h>

static wchar_t s_folder[DOWNLOAD_PATH_CHARS];

static int is_folder(const wchar_t* path)
{
    const DWORD attr = GetFileAttributesW(path);
    return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY);
}

int download_make_folders(const wchar_t* path)
{
    const size_t n = wcslen(path);
    if (n >= DOWNLOAD_PATH_CHARS)
        return 0;
    memcpy(s_folder, path, (n + 1) * sizeof(wchar_t));
    // Each parent in turn; those that exist (or are drive and share names) just fail.
    for (size_t i = 1; i < n; ++i) {
        if (s_folder[i] != L'\\' && s_folder[i] != L'/')
            continue;
        const wchar_t sep = s_folder[i];
        s_folder[i] = 0;
        CreateDirectoryW(s_folder, nullptr);
        s_folder[i] = sep;
    }
    CreateDirectoryW(s_folder, nullptr);
    return is_folder(path);
}

static int retry_attempt(void*) { return download_http(); }
static int retry_should_stop(void*) { return download_should_stop(); }
static void retry_sleep(void*, uint32_t ms) { Sleep(ms); }

// Everything done while holding the pack's mutex.
static int run_locked(void)
{
    const DownloadPaths* paths = download_paths();

    if (download_sha256_hex(paths->bin))
        return DOWNLOAD_EXIT_READY; // another run finished the job
    if (download_should_stop())
        return DOWNLOAD_EXIT_STOPPED;
    DeleteFileW(paths->bin);

    if (!download_sha256_hex(paths->part)) {
        const DownloadRetryOps ops = {retry_attempt, retry_should_stop, retry_sleep, nullptr};
        const int r = download_retry(&ops);
        if (download_should_stop())
            return DOWNLOAD_EXIT_STOPPED;
        if (r != DOWNLOAD_EXIT_READY)
            return r;
        if (!download_sha256_hex(paths->part)) {
            if (download_should_stop())
                return DOWNLOAD_EXIT_STOPPED;
            // Never resume onto bytes that proved wrong.
            DeleteFileW(paths->part);
            DeleteFileW(paths->etag);
            download_set_message(DOWNLOAD_MSG_CORRUPT);
            return DOWNLOAD_EXIT_CORRUPT;
        }
    }

    if (!MoveFileExW(paths->part, paths->bin, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return DOWNLOAD_EXIT_FATAL;
    DeleteFileW(paths->etag);
    return DOWNLOAD_EXIT_READY;
}

int download_worker_run(void)
{
    const DownloadArgs* args = download_args();

    if (args->local[0] && GetFileAttributesW(args->local) != INVALID_FILE_ATTRIBUTES) {
        if (download_sha256_hex(args->local)) {
            download_set_used_local(1);
            return DOWNLOAD_EXIT_READY;
        }
        if (download_should_stop())
            return DOWNLOAD_EXIT_STOPPED;
        download_set_message(DOWNLOAD_MSG_LOCAL_MISMATCH);
        return DOWNLOAD_EXIT_LOCAL_MISMATCH;
    }

    if (!download_make_folders(args->cache)) {
        download_set_message(DOWNLOAD_MSG_CACHE_CREATE);
        return DOWNLOAD_EXIT_FATAL;
    }

    wchar_t name[DOWNLOAD_MUTEX_CHARS];
    download_mutex_name(args->sha256, name, DOWNLOAD_MUTEX_CHARS);
    HANDLE mutex = CreateMutexW(nullptr, FALSE, name);
    if (!mutex)
        return DOWNLOAD_EXIT_FATAL;

    download_set_stage(DOWNLOAD_STAGE_WAITING);
    download_set_progress(0);
    int held = 0;
    while (!download_should_stop()) {
        const DWORD w = WaitForSingleObject(mutex, 250);
        if (w == WAIT_OBJECT_0 || w == WAIT_ABANDONED) {
            held = 1;
            break;
        }
        if (w != WAIT_TIMEOUT)
            break;
    }
    if (!held) {
        CloseHandle(mutex);
        return download_should_stop() ? DOWNLOAD_EXIT_STOPPED : DOWNLOAD_EXIT_FATAL;
    }

    const int result = run_locked();
    ReleaseMutex(mutex);
    CloseHandle(mutex);
    return result;
}
