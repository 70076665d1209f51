// The memory file device: files that already lie in guest memory, named by
// their address and size ("AAAAAAAA.SSSSSSSS" in hexadecimal); reads copy
// at once.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/media/entries/files_streams.h"

#define TITLE_MFS_MEM_FUNCTIONS(FN)          \
    FN(mfs_mem_device_init, CDECL, 0)        \
    FN(mfs_mem_parse_name, CDECL, 2)         \
    FN(mfs_mem_set_error_callback, CDECL, 2) \
    FN(mfs_mem_get_size, CDECL, 1)           \
    FN(mfs_mem_find_free, CDECL, 0)          \
    FN(mfs_mem_record_init, CDECL, 1)        \
    FN(mfs_mem_open, CDECL, 3)               \
    FN(mfs_mem_close, CDECL, 1)              \
    FN(mfs_mem_seek, CDECL, 3)               \
    FN(mfs_mem_tell, CDECL, 1)               \
    FN(mfs_mem_request_read, CDECL, 3)       \
    FN(mfs_mem_stop, CDECL, 1)               \
    FN(mfs_mem_get_status, CDECL, 1)         \
    FN(mfs_mem_get_sector_size, CDECL, 1)    \
    FN(mfs_mem_set_sector_size, CDECL, 2)    \
    FN(mfs_mem_get_transferred, CDECL, 1)
TITLE_MFS_MEM_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_mfs_mem_functions;

// mfs_mem_stop after the record is in esi and the caller's esi is saved on
// the stack.
#define TITLE_MFS_MEM_AT_FUNCTIONS(FN) FN(mfs_mem_stop_record, 0x206E65, CDECL, 0)
TITLE_MFS_MEM_AT_FUNCTIONS(GUEST_DECLARE_AT)
extern const GuestFunctionList title_mfs_mem_at_functions;
