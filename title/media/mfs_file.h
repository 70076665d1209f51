// The disc file device: up to 40 open files over the system library's file
// calls, full paths under a root directory, and the read engine that its
// poll routine drives (one transfer at a time, buffered synchronous or
// unbuffered overlapped reads).
#pragma once

#include "runtime/core/dispatch.h"
#include "title/media/entries/files_streams.h"

#define TITLE_MFS_FILE_FUNCTIONS(FN)          \
    FN(mfs_file_device_init, CDECL, 0)        \
    FN(mfs_file_set_root, CDECL, 1)           \
    FN(mfs_file_build_path, CDECL, 2)         \
    FN(mfs_file_full_path, CDECL, 2)          \
    FN(mfs_file_report, CDECL, 2)             \
    FN(mfs_file_set_error_callback, CDECL, 2) \
    FN(mfs_file_find_free, CDECL, 0)          \
    FN(mfs_file_record_init, CDECL, 1)        \
    FN(mfs_file_record_free, CDECL, 1)        \
    FN(mfs_file_open_os, CDECL, 1)            \
    FN(mfs_file_size_by_search, CDECL, 1)     \
    FN(mfs_file_size_of_path, CDECL, 1)       \
    FN(mfs_file_get_size, CDECL, 1)           \
    FN(mfs_file_open, CDECL, 3)               \
    FN(mfs_file_close, CDECL, 1)              \
    FN(mfs_file_seek, CDECL, 3)               \
    FN(mfs_file_tell, CDECL, 1)               \
    FN(mfs_file_get_status, CDECL, 1)         \
    FN(mfs_file_get_sector_size, CDECL, 1)    \
    FN(mfs_file_get_transferred, CDECL, 1)    \
    FN(mfs_file_set_sector_size, CDECL, 2)    \
    FN(mfs_file_request_read, CDECL, 3)       \
    FN(mfs_file_any_busy, CDECL, 0)           \
    FN(mfs_file_issue_read, CDECL, 1)         \
    FN(mfs_file_poll_read, CDECL, 1)          \
    FN(mfs_file_service, CDECL, 1)            \
    FN(mfs_file_exec_server, CDECL, 0)        \
    FN(mfs_file_stop, CDECL, 1)               \
    FN(mfs_file_wait_read, CDECL, 1)          \
    FN(mfs_file_wait_1ms, CDECL, 0)           \
    FN(mfs_file_finish_close, CDECL, 1)
TITLE_MFS_FILE_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_mfs_file_functions;

// The refusal tail of mfs_file_set_sector_size.
#define TITLE_MFS_FILE_AT_FUNCTIONS(FN) FN(mfs_file_set_sector_size_refused, 0x2063E8, CDECL, 0)
TITLE_MFS_FILE_AT_FUNCTIONS(GUEST_DECLARE_AT)
extern const GuestFunctionList title_mfs_file_at_functions;
