// Pre-opened file sets (every file of a directory tree opened once, found
// again by name through the disc file device's hooks) and the recursive
// directory scan that builds them.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/media/entries/files_streams.h"

#define TITLE_MEDIA_FILESET_FUNCTIONS(FN)      \
    FN(media_fileset_init, CDECL, 0)           \
    FN(media_fileset_open, CDECL, 4)           \
    FN(media_fileset_measure, CDECL, 2)        \
    FN(media_fileset_buffer_alloc, CDECL, 1)   \
    FN(media_fileset_size_add, CDECL, 2)       \
    FN(media_fileset_entry_add, CDECL, 2)      \
    FN(media_fileset_prefix_compare, CDECL, 3) \
    FN(media_fileset_find, CDECL, 1)           \
    FN(media_fileset_open_hook, CDECL, 2)      \
    FN(media_fileset_handle_hook, CDECL, 1)    \
    FN(media_fileset_size_hook, CDECL, 1)      \
    FN(audio_dir_scan_handler_set, CDECL, 2)   \
    FN(audio_dir_scan, CDECL, 3)               \
    FN(audio_dir_scan_recurse, CDECL, 3)
TITLE_MEDIA_FILESET_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_media_fileset_functions;
