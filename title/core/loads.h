// Background loads: the load-request queues, the per-frame pump that serves
// them one step at a time through the media loading routines, the chunked
// copies that let two team members with one character share a load, the
// blocking load of start-up and the scene commands, and the request steps
// (fixed batches of requests by number).
#pragma once

#include "runtime/core/dispatch.h"
#include "title/core/entries/unassigned.h"
#include "title/core/records.h"

// ---- The request block (guest 0x3355E0-0x335FD3) ----------------------------------------

inline constexpr guest_addr REQ_COPY_QUEUE = 0x3355E0;      // CopyQueue
inline constexpr guest_addr REQ_QUEUE_B_ENTRIES = 0x3355F8; // 128 LoadRequests
inline constexpr guest_addr REQ_QUEUE_B = 0x3359F8;         // LoadQueue
inline constexpr guest_addr REQ_COPY_BUDGET = 0x335A1C;     // u32, always 15000 after a copy step
inline constexpr guest_addr REQ_SECOND_FILE_ONE = 0x335A20; // 6 x u32 by slot
inline constexpr guest_addr REQ_SLOT_TAIL = 0x335A38;       // 6 x u32 by slot
inline constexpr guest_addr REQ_SLOT_BUFFER = 0x335A50;     // 6 x u32 by slot
inline constexpr guest_addr REQ_QUEUE_A_ENTRIES = 0x335A68; // 128 LoadRequests
inline constexpr guest_addr REQ_KEEP_MASK = 0x335E68;       // u8: bit n keeps side n's fighter data
inline constexpr guest_addr REQ_SECOND_FILE_TWO = 0x335E6C; // 6 x u32 by slot
inline constexpr guest_addr REQ_HOLD_ENTRIES = 0x335E88;    // 16 LoadRequests
inline constexpr guest_addr REQ_QUEUE_A = 0x335F08;         // LoadQueue
inline constexpr guest_addr REQ_COPY_JOBS = 0x335F30;       // 8 CopyJobs
inline constexpr guest_addr REQ_COPY_UNIT = 0x335F90;       // u32: divisor of the copy budget
inline constexpr guest_addr REQ_WORD_F94 = 0x335F94;        // u32, cleared by the queue init
inline constexpr guest_addr REQ_SCENE_BASES = 0x335F98;     // 6 x u32, copies of the scene buffer base
inline constexpr guest_addr REQ_HOLD_QUEUE = 0x335FB0;      // hold queue descriptor
inline constexpr guest_addr REQ_WORD_FC0 = 0x335FC0;        // u32, cleared by the queue init
inline constexpr guest_addr REQ_RELOAD_MASK = 0x335FC4;     // u8: 1 side 0, 2 side 1
inline constexpr guest_addr REQ_TRACE = 0x335FD0;           // u32: not 0 draws progress lines

// Buffers the requests load into, set up by system start-up.
inline constexpr guest_addr REQ_FIGHTER_POOL = 0x5FC908; // u32 P: fighter pool base
inline constexpr guest_addr REQ_SCENE_BASE = 0x5C9FB4;   // u32 S: scene buffer base
inline constexpr guest_addr REQ_WORK_BASE = 0x5F921C;    // u32 F: work buffer base
inline constexpr guest_addr REQ_AREA_TABLE = 0x676700;   // u32 by slot: the slot buffers
inline constexpr guest_addr REQ_NAME_TABLE = 0x2E0B30;   // u32 by id: file names of kind-0 requests
inline constexpr guest_addr REQ_LOAD_ERROR = 0x336A7C;   // u32: the game frame's load-failure latch

// The blocking load's pad check (shared with the game frame).
inline constexpr guest_addr REQ_STARTED = 0x336A78;      // u32: the game frame's start-up counter
inline constexpr guest_addr REQ_SIDE_PADS = 0x5F8EA0;    // u8 x 2: pad of side 0 / side 1, 0xFF none
inline constexpr guest_addr REQ_WAITING_SIDE = 0x653958; // u8: 0 none, 1 side 0, 2 side 1
inline constexpr guest_addr REQ_FADE_HOLD = 0x65688C;    // u8: bit n holds the fade for side n
inline constexpr guest_addr REQ_PAUSE_COUNT = 0x5FA2AC;  // u32
inline constexpr guest_addr REQ_FADE_ACTIVE = 0x5E96E0;  // u32
inline constexpr guest_addr REQ_COPY_BLOCKED = 0x5E9394; // u8: not 0 holds copies this frame
inline constexpr guest_addr REQ_SCREEN_X = 0x6009A8;     // u32 passed to the error frame's call
inline constexpr guest_addr REQ_SCREEN_Y = 0x5E96F8;     // u32

// Request steps' title data.
inline constexpr guest_addr REQ_STEP_TABLE = 0x19F9C;       // 26 u32 step addresses
inline constexpr guest_addr REQ_ORDER_ODD = 0x2E0B1C;       // 6 record indices
inline constexpr guest_addr REQ_ORDER_EVEN_KEPT = 0x2E0B22; // 6 record indices
inline constexpr guest_addr REQ_SCENE_FILES = 0x2EB6A8;     // 4-byte rows by scene byte
inline constexpr guest_addr REQ_SECOND_FILES = 0x2C7BE0;    // u16 file entry by character
inline constexpr guest_addr REQ_SCENE_NUMBER = 0x5FC914;    // u8

// LoadRequest (8 bytes): +0 u16 kind, +2 u16 id, +4 u32 param.
// LoadQueue (36 bytes):
enum : uint32_t {
    LQ_DONE_WORD = 0x00, // u32, cleared when a load completes
    LQ_DEST = 0x04,      // u32
    LQ_ID = 0x08,        // u32
    LQ_FRAMES = 0x14,    // u32, frames spent reading
    LQ_KIND = 0x18,      // u8
    LQ_STATE = 0x19,     // u8: 0 idle, 1 opening, 2 reading, 3 failed
    LQ_READ = 0x1A,      // u8
    LQ_WRITE = 0x1B,     // u8
    LQ_PENDING = 0x1C,   // u8
    LQ_HANDLE = 0x20,    // u32
    LQ_SIZE = 36,
    // Hold queue descriptor (16 bytes).
    HQ_ID = 0x00,
    HQ_PARAM = 0x04,
    HQ_KIND = 0x08,
    HQ_STATE = 0x09,
    HQ_READ = 0x0A,
    HQ_WRITE = 0x0B,
    HQ_PENDING = 0x0C,
    HQ_SIZE = 16,
    // CopyQueue (24 bytes).
    CQ_DEST = 0x00,
    CQ_SOURCE = 0x04,
    CQ_LEFT = 0x08,
    CQ_COPIED = 0x0C,
    CQ_STATE = 0x11,
    CQ_READ = 0x12,
    CQ_WRITE = 0x13,
    CQ_PENDING = 0x14,
    CQ_SIZE = 24,
    // CopyJob (12 bytes).
    CJ_SOURCE = 0x00,
    CJ_DEST = 0x04,
    CJ_BYTES = 0x08,
    CJ_SIZE = 12,

    REQ_ENTRY_SIZE = 8,
    REQ_LOAD_LENGTH = 128,
    REQ_HOLD_LENGTH = 16,
    REQ_COPY_LENGTH = 8,
    REQ_SLOTS = 6,
    REQ_SLOT_BYTES = 0x150000,
    REQ_COPY_BUDGET_BYTES = 15000,
    REQ_COPY_UNIT_DEFAULT = 1024,
    REQ_COPY_CHUNK = 4096,
    REQ_READ_LIMIT = 900, // frames (background) or polls (blocking) before a retry
    REQ_KIND_COPY = 0x80, // kind bytes from here on are copy jobs
    REQ_FILE_TABLE_CHARACTERS = 2,
    REQ_CHARACTER_ID_BASE = 209,
    MEDIA_STATUS_READING = 2,
    MEDIA_STATUS_DONE = 3,
    MEDIA_STATUS_FAILED = 4,
    REQ_STEP_COUNT = 26,
};

#define TITLE_LOADS_FUNCTIONS(FN)                                                                    \
    FN(request_queues_idle, CDECL, 0)       /* int (void): 1 when all four queues are empty */       \
    FN(request_handles_release, CDECL, 0)   /* void (void): open handles released, queues emptied */ \
    FN(request_flag_set, CDECL, 1)          /* void (u8 keep mask) */                                \
    FN(fighter_side_indices_init, CDECL, 1) /* void (i32 side): slots of side, side+2, side+4 */     \
    FN(request_load_wait, CDECL, 3)         /* void (index, destination, file table): blocks */
TITLE_LOADS_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_core_loads_functions;

// load_steps.cpp
#define TITLE_LOAD_STEPS_FUNCTIONS(FN) FN(request_step, CDECL, 1) /* void (i32 n): the batch of requests n */
TITLE_LOAD_STEPS_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_core_load_steps_functions;

// Routines without a guest entry of their own (called directly).
void request_tables_init();
void request_system_init();
void request_copy_unit_set(uint32_t n);
void request_queues_init();
void request_queues_reset();
// Appends to queue A; false (reported, nothing written) when the queue
// already holds all the unserved entries it can tell apart from empty.
bool request_queue_push(uint16_t kind, uint16_t id, uint32_t param);
bool request_queue_push_alt(guest_addr fighter_record); // the fighter's character data
bool request_copy_push(guest_addr source, guest_addr destination, uint32_t size);
void request_reset_unless_busy();
void request_pump();
uint32_t request_load_run(guest_addr queue); // 1 when the queue used the frame
uint32_t request_copy_step(guest_addr queue);
uint32_t request_hold_step(guest_addr queue);
void request_load_wait_table2(uint32_t index, guest_addr destination);
void system_load_table2(uint32_t index, guest_addr destination);
