// The object pool and the object lists: 256 object records in one fixed pool,
// handed out from a free list and kept on 92 doubly linked lists whose
// records' routines mode code runs once per frame.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/core/entries/unassigned.h"
#include "title/game/entries/stages.h"
#include "title/core/records.h"

inline constexpr guest_addr OBJECT_FREE_HEAD = 0x5E96FC;      // u32, next record to hand out
inline constexpr guest_addr OBJECT_FREE_TAIL = 0x6537CC;      // u32, last freed record
inline constexpr guest_addr OBJECT_FREE_COUNT = 0x5CACE4;     // u16
inline constexpr guest_addr OBJECT_ORDINARY_COUNT = 0x5F9212; // s16, free count minus the 10 reserved
inline constexpr guest_addr OBJECT_LIST_HEADS = 0x655700;     // 92 x u32
inline constexpr guest_addr OBJECT_LIST_TAILS = 0x602240;     // 92 x u32
inline constexpr guest_addr OBJECT_LIST_COUNTS = 0x6537E0;    // 92 x u16
inline constexpr guest_addr OBJECT_LINK_TABLE = 0x311714;     // 4 x u32 (title data): link routine per mode
// Cleared with the pool at every scene set-up.
inline constexpr guest_addr SCENE_RESET_WORD_A = 0x6009F0;
inline constexpr guest_addr SCENE_RESET_WORD_B = 0x6009F4;
inline constexpr guest_addr CAMERA_BLOCK = 0x5C9E40; // 92 words
inline constexpr guest_addr FOG_BLOCK = 0x5E9180;    // 133 words
inline constexpr guest_addr TINT_BLOCK = 0x653940;   // 6 words
inline constexpr guest_addr SCREEN_FLASH_A = 0x675600;
inline constexpr guest_addr SCREEN_FLASH_B = 0x675604;
inline constexpr guest_addr SCREEN_FLASH_C = 0x6009F8;
inline constexpr guest_addr SCREEN_FLASH_D = 0x675608;
inline constexpr guest_addr SCREEN_FLASH_E = 0x67560C;
inline constexpr guest_addr SCENE_RESET_BYTE_A = 0x6555DC;
inline constexpr guest_addr SCENE_RESET_BYTE_B = 0x6009DC;

enum : uint32_t {
    OBJECT_LIST_COUNT = 92,
    OBJECT_RESERVED = 10, // only the core allocation takes the last 10 records
    OBJECT_LINK_MODES = 4,
    CAMERA_BLOCK_WORDS = 92,
    FOG_BLOCK_WORDS = 133,
    TINT_BLOCK_WORDS = 6,
};

// All cdecl; list and mode arguments are read as their low byte.
#define TITLE_OBJECT_FUNCTIONS(FN)                                                                 \
    FN(object_alloc, CDECL, 3)         /* ObjectRecord* (reference, list, mode); 0 when full */    \
    FN(object_alloc_core, CDECL, 3)    /* the same, may take the reserved records */               \
    FN(object_free, CDECL, 1)          /* void (record) */                                         \
    FN(object_list_free_all, CDECL, 1) /* void (list) */                                           \
    FN(object_list_run, CDECL, 1)      /* void (list): each record's routine with the record */    \
    FN(object_link_head, CDECL, 3)     /* link routines (reference, record, list), by the table */ \
    FN(object_link_tail, CDECL, 3)                                                                 \
    FN(object_insert_before, CDECL, 3)                                                             \
    FN(object_insert_after, CDECL, 3)                                                              \
    FN(scene_reset, CDECL, 0) /* the pool rebuilt and the per-scene blocks cleared */              \
    FN(float_abs, CDECL, 1)   /* |x| on the x87 stack */
TITLE_OBJECT_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_core_object_functions;

// Rebuilds the pool and empties every list (no guest entry of its own).
void object_pool_init();
