// The media block's region containers: the ring buffer with its mirror zone,
// the linear buffer (a ring's reader side over one block) and the region
// queue of linked nodes. All hand out regions {address, i32 length}; side 0
// is the writer's (free space), side 1 the reader's (data).
#pragma once

#include "runtime/core/dispatch.h"
#include "title/media/entries/files_streams.h"

#define TITLE_MEDIA_REGION_FUNCTIONS(FN)          \
    FN(media_ring_default_error, CDECL, 2)        \
    FN(media_ring_module_init, CDECL, 0)          \
    FN(media_ring_create, CDECL, 3)               \
    FN(media_ring_destroy, CDECL, 1)              \
    FN(media_ring_reset, CDECL, 1)                \
    FN(media_ring_count, CDECL, 2)                \
    FN(media_ring_take, CDECL, 4)                 \
    FN(media_ring_put, CDECL, 3)                  \
    FN(media_ring_unget, CDECL, 3)                \
    FN(media_ring_can_take, CDECL, 4)             \
    FN(media_ring_base, CDECL, 1)                 \
    FN(media_ring_size, CDECL, 1)                 \
    FN(media_ring_mirror_size, CDECL, 1)          \
    FN(media_linear_module_init, CDECL, 0)        \
    FN(media_linear_release, CDECL, 1)            \
    FN(media_linear_set_error_callback, CDECL, 3) \
    FN(media_linear_set_error_context, CDECL, 2)  \
    FN(media_linear_rewind, CDECL, 1)             \
    FN(media_linear_count, CDECL, 2)              \
    FN(media_linear_take, CDECL, 4)               \
    FN(media_linear_unget, CDECL, 3)              \
    FN(media_linear_put, CDECL, 3)                \
    FN(media_linear_can_take, CDECL, 4)           \
    FN(media_block48_clear, CDECL, 1)             \
    FN(media_queue_module_init, CDECL, 0)         \
    FN(media_queue_destroy, CDECL, 1)             \
    FN(media_queue_identity, CDECL, 1)            \
    FN(media_queue_set_error_callback, CDECL, 3)  \
    FN(media_queue_reset, CDECL, 1)               \
    FN(media_queue_count, CDECL, 2)               \
    FN(media_queue_take, CDECL, 4)                \
    FN(media_queue_put, CDECL, 3)                 \
    FN(media_queue_unget, CDECL, 3)               \
    FN(media_queue_can_take, CDECL, 4)
TITLE_MEDIA_REGION_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_media_region_functions;

// Splits the region at src after n bytes into first and rest (first may be
// src itself): first = {address, min(length, n)}, rest = the remainder, its
// address 0 when it is empty.
void media_region_split(guest_addr src, int32_t n, guest_addr first, guest_addr rest);
