// The file device layer: named devices (a table of routine addresses each),
// paths with an optional "NAME:" prefix, and the open-file records through
// which every file operation reaches its device.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/media/entries/files_streams.h"

// Register arguments: media_device_add takes the name in eax,
// media_name_upper the text in edx, media_device_path_prefix the name in eax
// and the path buffer in esi, media_device_resolve the device buffer in ebx,
// media_default_device_copy the buffer in eax.
#define TITLE_MEDIA_DEVICE_FUNCTIONS(FN)      \
    FN(media_device_register, CDECL, 3)       \
    FN(media_device_add, CDECL, 1)            \
    FN(media_device_find, CDECL, 1)           \
    FN(media_default_device_set, CDECL, 1)    \
    FN(media_default_device_copy, CDECL, 0)   \
    FN(media_devices_poll, CDECL, 0)          \
    FN(media_fs_error_callback_set, CDECL, 2) \
    FN(media_fs_error_forward, CDECL, 3)      \
    FN(media_fs_error_report, CDECL, 1)       \
    FN(media_name_upper, CDECL, 0)            \
    FN(media_path_split, CDECL, 3)            \
    FN(media_device_path_prefix, CDECL, 0)    \
    FN(media_device_resolve, CDECL, 2)        \
    FN(media_file_slot_alloc, CDECL, 0)       \
    FN(media_file_open, CDECL, 3)             \
    FN(media_file_size, CDECL, 1)             \
    FN(media_file_size_in, CDECL, 2)          \
    FN(media_file_close, CDECL, 1)            \
    FN(media_file_seek, CDECL, 3)             \
    FN(media_file_tell, CDECL, 1)             \
    FN(media_file_read, CDECL, 3)             \
    FN(media_file_cancel, CDECL, 1)           \
    FN(media_file_status, CDECL, 1)
TITLE_MEDIA_DEVICE_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_media_device_functions;

// The report of close with file 0, inside media_file_close: the callback in
// eax, its context in ecx, the caller's esi saved on the stack.
#define TITLE_MEDIA_DEVICE_AT_FUNCTIONS(FN) FN(media_file_close_null_report, 0x2017E8, CDECL, 0)
TITLE_MEDIA_DEVICE_AT_FUNCTIONS(GUEST_DECLARE_AT)
extern const GuestFunctionList title_media_device_at_functions;
