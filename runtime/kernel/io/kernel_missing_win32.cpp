// Host side of the missing-files report: its lock, the folder test and the
// process-exit handler.
#include <windows.h>

#include <cstdlib>
#include <cwchar>

#include "runtime/kernel/io/kernel_missing.h"

static SRWLOCK missing_srw = SRWLOCK_INIT;

void missing_lock() { AcquireSRWLockExclusive(&missing_srw); }
void missing_unlock() { ReleaseSRWLockExclusive(&missing_srw); }

int file_parent_dir_exists(const wchar_t* host_path)
{
    if (!host_path)
        return 0;
    const wchar_t* a = wcsrchr(host_path, L'\\');
    const wchar_t* b = wcsrchr(host_path, L'/');
    const wchar_t* sep = (a && b) ? (a > b ? a : b) : (a ? a : b);
    if (!sep || sep == host_path)
        return 0;
    const size_t n = (size_t)(sep - host_path);
    if (n >= 260)
        return 0;
    wchar_t folder[260];
    wmemcpy(folder, host_path, n);
    folder[n] = 0;
    const DWORD attr = GetFileAttributesW(folder);
    return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY) ? 1 : 0;
}

static void missing_at_exit() { path_missing_files_summary("exit"); }

void missing_files_register_process_exit() { atexit(missing_at_exit); }
