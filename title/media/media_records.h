// Guest data of the title's file loading and streams: the fixed tables, the
// record layouts and the words the media block keeps. The stream side (stream
// handles, decoders, outputs) uses the same header.
#pragma once

#include <cstdint>

#include "runtime/core/dispatch.h"

// ---- Threads and the priority lock -------------------------------------------------
inline constexpr guest_addr MEDIA_THREAD_STARTS = 0x593B90;
inline constexpr guest_addr MEDIA_THREAD_PARAMS = 0x593B94; // five words: holder, idle, worker, unused, server
inline constexpr guest_addr MEDIA_IDLE_HANDLE = 0x68C4C0;
inline constexpr guest_addr MEDIA_IDLE_ID = 0x68C4C4;
inline constexpr guest_addr MEDIA_WORKER_HANDLE = 0x68C4DC;
inline constexpr guest_addr MEDIA_WORKER_ID = 0x68C4CC;
inline constexpr guest_addr MEDIA_SERVER_HANDLE = 0x68C4C8;
inline constexpr guest_addr MEDIA_SERVER_ID = 0x68C4D4;
inline constexpr guest_addr MEDIA_HOOK_NESTING = 0x593BA8;
inline constexpr guest_addr MEDIA_HOLDER_PRIORITY = 0x68C4D8;
inline constexpr guest_addr MEDIA_WAKE_FLAG = 0x593BAC;
inline constexpr guest_addr MEDIA_IDLE_PASSES = 0x593BB0;
inline constexpr guest_addr MEDIA_WORKER_PASSES = 0x593BB4;
inline constexpr guest_addr MEDIA_SERVER_PASSES = 0x593BB8;
inline constexpr guest_addr MEDIA_THREAD_HOOK = 0x593BC0; // routine, then its argument at +4
inline constexpr guest_addr MEDIA_IDLE_STOP = 0x593BC8;   // stop word, stopped word at +4
inline constexpr guest_addr MEDIA_WORKER_STOP = 0x593BD0;
inline constexpr guest_addr MEDIA_SERVER_STOP = 0x593BD8;

enum : uint32_t {
    MEDIA_PARAM_HOLDER = 0,
    MEDIA_PARAM_IDLE = 1,
    MEDIA_PARAM_WORKER = 2,
    MEDIA_PARAM_SERVER = 4,
    MEDIA_PARAM_WORDS = 5,
    MEDIA_THREAD_STACK = 0x3000,
    MEDIA_THREAD_EXIT_CODE = 0xF0000001,
    MEDIA_CURRENT_THREAD = 0xFFFFFFFE, // the calling thread's pseudo handle
    MEDIA_WAKE_TRIES = 200000000,
    MEDIA_SERVER_WAKE_SLOT = 5,
    THREAD_CREATE_SUSPENDED = 4,
};

// ---- Initialisation, the media lock and the error report ----------------------------
inline constexpr guest_addr MEDIA_INIT_COUNT = 0x593C00;
inline constexpr guest_addr MEDIA_BACKGROUND_SLOT = 0x593C08;
inline constexpr guest_addr MEDIA_TICK_WORD = 0x593C0C;
inline constexpr guest_addr MEDIA_TABLES_INIT_COUNT = 0x593C10;
inline constexpr guest_addr MEDIA_DECIMAL_SCRATCH = 0x593C14; // 33 bytes
inline constexpr guest_addr MEDIA_ERROR_ROUTINE = 0x593C34;
inline constexpr guest_addr MEDIA_ERROR_CONTEXT = 0x593C38;
inline constexpr guest_addr MEDIA_LOCK_DEPTH = 0x593C3C;
inline constexpr guest_addr MEDIA_ERROR_BUFFER = 0x688740; // 256 bytes
inline constexpr guest_addr MEDIA_REGISTER_SERVER_WORD = 0x32BECC;
inline constexpr guest_addr MEDIA_PAIR_SEPARATOR = 0x2CFBEC;
inline constexpr guest_addr MEDIA_DISC_DEVICE_NAME = 0x2D74C4;
inline constexpr guest_addr MEDIA_MEM_DEVICE_NAME = 0x2D74C8;
inline constexpr guest_addr MEDIA_STREAM_TABLE = 0x68B040; // 16 stream handles of 168 bytes
inline constexpr guest_addr STREAM_DECODER_TABLE = 0x684D80;
inline constexpr guest_addr STREAM_GROUP_TABLE = 0x682580; // 4 records of 472 bytes
inline constexpr guest_addr STREAM_OUTPUT_CONTEXT = 0x5940E8;
inline constexpr guest_addr STREAM_OUTPUT_DRIVER = 0x5940E4;

enum : uint32_t {
    MEDIA_MESSAGE_BYTES = 256,
    MEDIA_MESSAGE_CHARS = 255,
    MEDIA_STREAM_HANDLE_BYTES = 168,
    MEDIA_STREAM_HANDLES = 16,
    STREAM_DECODER_TABLE_BYTES = 2496,
    STREAM_GROUPS = 4,
    STREAM_GROUP_BYTES = 472,
};

// ---- Server ---------------------------------------------------------------------------
inline constexpr guest_addr MEDIA_LOCK_ENTER_HOOK = 0x594108; // routine, argument at +4
inline constexpr guest_addr MEDIA_LOCK_LEAVE_HOOK = 0x594110;
inline constexpr guest_addr MEDIA_SERVER_TABLE = 0x594118; // 7 classes x 4 slots x {routine, user}
inline constexpr guest_addr MEDIA_SERVER_BUSY = 0x682CE0;  // 7 words
inline constexpr guest_addr MEDIA_SERVER_RUNS = 0x682E00;  // 7 words
inline constexpr guest_addr MEDIA_SERVER_INITS = 0x594258;
inline constexpr guest_addr MEDIA_SERVER_ERROR_ROUTINE = 0x5941F8;
inline constexpr guest_addr MEDIA_SERVER_ERROR_USER = 0x5941FC;
inline constexpr guest_addr MEDIA_SERVER_MESSAGE = 0x682D00; // 256 bytes
inline constexpr guest_addr MEDIA_HOOK_SLOTS = 0x594200;     // 11 pairs
inline constexpr guest_addr MEDIA_FILE_SERVER_STATE = 0x594260;
inline constexpr guest_addr STREAM_QUEUE_INIT_COUNT = 0x594264;

enum : uint32_t {
    MEDIA_SERVER_CLASSES = 7,
    MEDIA_SERVER_SLOTS = 4,
    MEDIA_SERVER_CLASS_WORKERS = 2,
    MEDIA_SERVER_CLASS_FRAME = 4,
    MEDIA_SERVER_CLASS_LOOP = 5,
    MEDIA_HOOK_SLOT_COUNT = 11,
};

// ---- Read requests ----------------------------------------------------------------------
inline constexpr guest_addr MEDIA_REQUEST_TABLE = 0x68BAC0;
inline constexpr guest_addr MEDIA_STREAM_PART_COUNT = 0x32BEB0;
inline constexpr guest_addr MEDIA_STREAM_PART_FIRST = 0x593BEC;
inline constexpr guest_addr MEDIA_LOAD_PART_FIRST = 0x32BEB4;
inline constexpr guest_addr MEDIA_LOAD_PART_COUNT = 0x32BEB8;
inline constexpr guest_addr MEDIA_RETRY_LIMIT = 0x593BF0;
inline constexpr guest_addr MEDIA_REQUEST_NORING_COUNT = 0x593BF4;

enum : uint32_t {
    MEDIA_REQUESTS = 40,
    MEDIA_REQUEST_BYTES = 64,
    MEDIA_SECTOR = 2048,
    MEDIA_MAX_SECTORS_PER_READ = 512,
    // MediaReadRequest
    RQ_USED = 0x00,
    RQ_STATUS = 0x01,
    RQ_IN_FLIGHT = 0x02,
    RQ_RETRIES = 0x03,
    RQ_RING = 0x04,
    RQ_FILE = 0x08,
    RQ_START = 0x0C,
    RQ_BASE = 0x10,
    RQ_SIZE = 0x14,
    RQ_CHUNK = 0x18,
    RQ_HIGH = 0x1C,
    RQ_SECTORS = 0x20,
    RQ_REGION = 0x24, // {address, length}
    RQ_MAX = 0x2C,
    RQ_END = 0x30,
    RQ_DELIVERED = 0x34,
    RQ_CALLBACK = 0x38,
    RQ_CALLBACK_ARG = 0x3C,
    RQ_IDLE = 1,
    RQ_READING = 2,
    RQ_DONE = 3,
    RQ_FAILED = 4,
};

// ---- Rings, linear buffers, region queues ------------------------------------------------
inline constexpr guest_addr MEDIA_RING_POOL = 0x685740;
inline constexpr guest_addr MEDIA_RING_METHODS = 0x32BED0;
inline constexpr guest_addr MEDIA_RING_IDENTITY = 0x2D7504;
inline constexpr guest_addr MEDIA_RING_INIT_COUNT = 0x593C44;
inline constexpr guest_addr MEDIA_LINEAR_POOL = 0x682E20;
inline constexpr guest_addr MEDIA_LINEAR_INIT_COUNT = 0x594104;
inline constexpr guest_addr MEDIA_QUEUE_POOL = 0x67D600;
inline constexpr guest_addr MEDIA_QUEUE_INIT_COUNT = 0x594268;
inline constexpr guest_addr MEDIA_GUARD_COUNT = 0x5942B8;

enum : uint32_t {
    MEDIA_RINGS = 256,
    MEDIA_RING_BYTES = 48,
    RING_METHODS = 0x00,
    RING_USED = 0x04,
    RING_IDENTITY = 0x08,
    RING_DATA = 0x0C,
    RING_FREE = 0x10,
    RING_WRITE = 0x14,
    RING_READ = 0x18,
    RING_BUFFER = 0x1C,
    RING_SIZE = 0x20,
    RING_MIRROR = 0x24,
    RING_ERROR = 0x28,
    RING_ERROR_CONTEXT = 0x2C,
    // the method-table slots callers use
    RING_SLOT_DROP = 0x0C,
    RING_SLOT_CLOSE = 0x14,
    RING_SLOT_TAKE = 0x18,
    RING_SLOT_UNGET = 0x1C,
    RING_SLOT_PUT = 0x20,
    RING_SLOT_COUNT = 0x24,
    MEDIA_MISUSE = 0xFFFFFFFD, // -3, the code every misuse reports
    MEDIA_LINEARS = 32,
    MEDIA_LINEAR_BYTES = 36,
    LIN_USED = 0x04,
    LIN_READABLE = 0x0C,
    LIN_OFFSET = 0x10,
    LIN_BLOCK = 0x14,
    LIN_SIZE = 0x18,
    LIN_ERROR = 0x1C,
    LIN_ERROR_CONTEXT = 0x20,
    MEDIA_QUEUES = 64,
    MEDIA_QUEUE_BYTES = 48,
    MQ_USED = 0x04,
    MQ_MODE = 0x05,
    MQ_IDENTITY = 0x08,
    MQ_NODES = 0x0C,
    MQ_NODE_COUNT = 0x10,
    MQ_FREE = 0x14,
    MQ_SIDES = 0x18,
    MQ_ERROR = 0x28,
    MQ_ERROR_CONTEXT = 0x2C,
    MQ_NODE_BYTES = 16,
    NODE_NEXT = 0x00,
    NODE_ADDRESS = 0x08,
    NODE_LENGTH = 0x0C,
};

// ---- Device layer ---------------------------------------------------------------------
inline constexpr guest_addr MEDIA_DEVICE_TABLE = 0x593EC8;
inline constexpr guest_addr MEDIA_FILE_TABLE = 0x593C58;
inline constexpr guest_addr MEDIA_DEFAULT_DEVICE = 0x593C48;
inline constexpr guest_addr MEDIA_FS_ERROR_ROUTINE = 0x5940C8;
inline constexpr guest_addr MEDIA_FS_ERROR_CONTEXT = 0x5940CC;
inline constexpr guest_addr MEDIA_PATH_SCRATCH = 0x593D98;
inline constexpr guest_addr MEDIA_PREFIX_FORMAT = 0x2D76B4;

enum : uint32_t {
    MEDIA_DEVICES = 32,
    MEDIA_DEVICE_BYTES = 16,
    MEDIA_DEVICE_NAME_BYTES = 12,
    MEDIA_DEFAULT_DEVICE_BYTES = 16,
    MEDIA_FILES = 40,
    MEDIA_FILE_BYTES = 8,
    MEDIA_PATH_BUFFER = 300,
    MEDIA_PATH_SPLIT_MAX = 297,
    MEDIA_PATH_SCRATCH_BYTES = 300,
    // MediaDeviceInterface slots
    DEV_POLL = 0x00,
    DEV_ERROR_CALLBACK = 0x04,
    DEV_SIZE = 0x08,
    DEV_OPEN = 0x10,
    DEV_CLOSE = 0x14,
    DEV_SEEK = 0x18,
    DEV_TELL = 0x1C,
    DEV_READ = 0x20,
    DEV_CANCEL = 0x28,
    DEV_STATUS = 0x2C,
    DEV_SIZE_IN = 0x5C,
    DEV_CONTROL = 0x60,
    DEV_STATUS_DONE = 1,
    DEV_STATUS_ERROR = 3,
};

// ---- Disc and memory file devices ------------------------------------------------------
inline constexpr guest_addr MFS_FILE_TABLE = 0x679FC0;
inline constexpr guest_addr MFS_FILE_ROOT = 0x67D4E0;
inline constexpr guest_addr MFS_FILE_MESSAGE = 0x679E80;
inline constexpr guest_addr MFS_ERROR_ROUTINE = 0x594270;
inline constexpr guest_addr MFS_ERROR_USER = 0x594274;
inline constexpr guest_addr MFS_IDLE_HOOK = 0x594278;
inline constexpr guest_addr MFS_HANDLE_HOOK = 0x59427C;
inline constexpr guest_addr MFS_SIZE_HOOK = 0x594280;
inline constexpr guest_addr MFS_OPEN_HOOK = 0x594284;
inline constexpr guest_addr MFS_BUFFERED_MODE = 0x59426C;
inline constexpr guest_addr MFS_BOUNCE_BUFFER = 0x594288;
inline constexpr guest_addr MFS_BOUNCE_SIZE = 0x59428C;
inline constexpr guest_addr MFS_SERVICE_GUARD = 0x594290;
inline constexpr guest_addr MFS_SYNC_READ_ACTIVE = 0x594294;
inline constexpr guest_addr MFS_FILE_INTERFACE = 0x32C148;
inline constexpr guest_addr MFS_MEM_TABLE = 0x6795C0;
inline constexpr guest_addr MFS_MEM_MESSAGE = 0x679480;
inline constexpr guest_addr MFS_MEM_ERROR_ROUTINE = 0x594298;
inline constexpr guest_addr MFS_MEM_ERROR_USER = 0x59429C;
inline constexpr guest_addr MFS_MEM_INTERFACE = 0x32C1B0;

enum : uint32_t {
    MFS_FILES = 40,
    MFS_FILE_BYTES = 340,
    MFS_PATH_BYTES = 260,
    MFS_MESSAGE_BYTES = 320,
    MFS_STOP_WAIT_POLLS = 25000,
    // MfsFileRecord
    MF_STATE = 0x00,
    MF_STATUS = 0x01,
    MF_BUFFER = 0x04,
    MF_SECTOR_SIZE = 0x0C,
    MF_SIZE = 0x10,
    MF_SECTORS = 0x14,
    MF_POSITION = 0x18,
    MF_TRANSFERRED = 0x1C,
    MF_REQUEST = 0x20,
    MF_HOOKED = 0x24,
    MF_HANDLE = 0x28,
    MF_OVERLAPPED = 0x2C,
    MF_OFFSET_LOW = 0x34,
    MF_OFFSET_HIGH = 0x38,
    MF_EVENT = 0x3C,
    MF_BYTE_OFFSET = 0x40,
    MF_BYTE_COUNT = 0x44,
    MF_ISSUE = 0x48,
    MF_IN_FLIGHT = 0x4C,
    MF_PATH = 0x50,
    MF_FREE = 0,
    MF_OPEN = 1,
    MF_CLOSE_PENDING = 2,
    MF_IDLE = 0,
    MF_DONE = 1,
    MF_TRANSFERRING = 2,
    MF_ERROR = 3,
    MFS_MEMS = 40,
    MFS_MEM_BYTES = 56,
    MM_STATE = 0x00,
    MM_STATUS = 0x01,
    MM_SECTOR_SIZE = 0x04,
    MM_SIZE = 0x08,
    MM_SECTORS = 0x0C,
    MM_POSITION = 0x10,
    MM_TRANSFERRED = 0x14,
    MM_REQUEST = 0x18,
    MM_NAME = 0x1C,
    MM_NAME_BYTES = 20,
    MM_BYTE_OFFSET = 0x30,
    MM_BYTE_COUNT = 0x34,
    MFS_MEM_NAME_LENGTH = 17,
};

// ---- Load handles, trace ring, packs ----------------------------------------------------
inline constexpr guest_addr MEDIA_LOAD_TABLE = 0x689CC0;
inline constexpr guest_addr MEDIA_TRACE_RING = 0x688860;
inline constexpr guest_addr MEDIA_TRACE_POSITION = 0x689860;
inline constexpr guest_addr MEDIA_TRACE_WORD = 0x689864;
inline constexpr guest_addr MEDIA_TRACE_COUNTERS = 0x689880; // u16 per kind
inline constexpr guest_addr MEDIA_PACK_TABLE = 0x6898C0;
inline constexpr guest_addr MEDIA_PACK_LOADING = 0x688840;
inline constexpr guest_addr MEDIA_PACK_HANDLE = 0x6898A0;
inline constexpr guest_addr MEDIA_PACK_ENTRIES_READ = 0x6898A4;
inline constexpr guest_addr MEDIA_PACK_CHUNK = 0x5919A0;
inline constexpr guest_addr MEDIA_PACK_CHUNK_POINTER = 0x591994;
inline constexpr guest_addr MEDIA_PACK_SIGNATURE = 0x2D727C;

enum : uint32_t {
    MEDIA_LOADS = 16,
    MEDIA_LOAD_BYTES = 312,
    LH_USED = 0x00,
    LH_STATUS = 0x01,
    LH_KEEP_RING = 0x02,
    LH_REQUEST = 0x04,
    LH_RING = 0x08,
    LH_SECTORS = 0x0C,
    LH_BYTES = 0x10,
    LH_POSITION = 0x14,
    LH_FIRST = 0x18,
    LH_ASKED = 0x1C,
    LH_DONE = 0x20,
    LH_BUFFER = 0x24,
    LH_LENGTH = 0x28,
    LH_MAX = 0x2C,
    LH_BASE = 0x30,
    MEDIA_TRACE_RECORDS = 256,
    MEDIA_TRACE_RECORD_BYTES = 16,
    MEDIA_TRACE_COUNTER_BYTES = 32,
    MEDIA_PACKS = 256,
    MEDIA_PACK_RECORD_MIN = 280,
    MEDIA_PACK_NAME_BYTES = 256,
    MEDIA_PACK_MAX_FILES = 0x10000,
    PD_CHAIN = 0x00,
    PD_SIZE = 0x04,
    PD_COUNT = 0x08,
    PD_COUNT16 = 0x0C,
    PD_FLAG = 0x0E,
    PD_NAME = 0x10,
    PD_DIRECTORY = 0x110,
    PD_FIRST = 0x114,
    PD_SECTORS = 0x116,
};

// ---- Start-up and the title stream ------------------------------------------------------
inline constexpr guest_addr TITLE_STREAM = 0x5C9B1C;
inline constexpr guest_addr TITLE_STREAM_WORK = 0x347230;
inline constexpr guest_addr MEDIA_STARTUP_PACKS = 0x31343C; // 4 x 12 bytes
inline constexpr guest_addr MEDIA_PACK_NAME_FORMAT = 0x2C8194;
inline constexpr guest_addr MEDIA_DROP_ERRORS_ROUTINE = 0x326C0;

enum : uint32_t {
    TITLE_STREAM_WORK_BYTES = 0x301E4,
    MEDIA_STARTUP_PACK_COUNT = 4,
    MEDIA_STARTUP_PACK_BYTES = 12,
    // Stream handle status byte +0x01
    STREAM_STATUS = 0x01,
    STREAM_IDLE = 0,
    STREAM_STARTED = 1,
    STREAM_PREBUFFERING = 2,
    STREAM_PLAYING = 3,
    STREAM_DRAINING = 4,
    STREAM_FINISHED = 5,
    STREAM_FAILED = 6,
};

// ---- File sets, file queues, audio errors, directory scan -------------------------------
inline constexpr guest_addr MEDIA_FILESET_POOL = 0x678D60;
inline constexpr guest_addr MEDIA_FILESET_INIT_COUNT = 0x5942A4;
inline constexpr guest_addr MEDIA_FILESET_FILE_CALLBACK = 0x5942A8; // routine, context at +4
inline constexpr guest_addr MEDIA_FILESET_DONE_CALLBACK = 0x5942B0;
inline constexpr guest_addr STREAM_QUEUE_TABLE = 0x67E200;
inline constexpr guest_addr STREAM_QUEUE_KEPT_NAME = 0x5942C8; // 39 bytes
inline constexpr guest_addr STREAM_QUEUE_ERROR_ROUTINE = 0x5942C0;
inline constexpr guest_addr STREAM_QUEUE_ERROR_CONTEXT = 0x5942C4;
inline constexpr guest_addr STREAM_QUEUE_MESSAGE = 0x6780C0;
inline constexpr guest_addr AUDIO_ERROR_ROUTINE = 0x5942F0;
inline constexpr guest_addr AUDIO_ERROR_CONTEXT = 0x5942F4;
inline constexpr guest_addr AUDIO_ERROR_MESSAGE = 0x677FC0;
inline constexpr guest_addr AUDIO_SCAN_HANDLER = 0x5942FC;
inline constexpr guest_addr AUDIO_SCAN_CONTEXT = 0x594300;
inline constexpr guest_addr AUDIO_SCAN_PATTERN_FORMAT = 0x2D8FB8;
inline constexpr guest_addr AUDIO_SCAN_CHILD_FORMAT = 0x2D6574;

enum : uint32_t {
    MEDIA_FILESETS = 16,
    MEDIA_FILESET_BYTES = 64,
    FS_IN_USE = 0x00,
    FS_ERROR_CODE = 0x04,
    FS_ERROR_FLAG = 0x08,
    FS_OWN_BUFFER = 0x0C,
    FS_HEAP = 0x10,
    FS_BUFFER = 0x14,
    FS_SIZE = 0x18,
    FS_USED = 0x1C,
    FS_PREFIX = 0x20,
    FS_PREFIX_LENGTH = 0x24,
    FS_DEPTH = 0x28,
    FS_COUNT = 0x2C,
    FS_FIRST = 0x30,
    FS_CURSOR = 0x34,
    FE_HANDLE = 0x00,
    FE_SIZE = 0x08,
    FE_NEXT = 0x10,
    FE_NAME = 0x14,
    FE_TEXT = 0x18,
    FS_LEFT_OUT = 4,
    SCAN_PATH = 0x00,
    SCAN_SIZE_HIGH = 0x04,
    SCAN_SIZE_LOW = 0x08,
    SCAN_RECORD_BYTES = 12,
    SCAN_PATH_BYTES = 260,
    STREAM_QUEUES = 16,
    STREAM_QUEUE_BYTES = 0x438,
    SQ_USED = 0x00,
    SQ_STATE = 0x01,
    SQ_STARTED = 0x02,
    SQ_REPEAT = 0x03,
    SQ_HOLD = 0x04,
    SQ_OPEN_VALUE = 0x08,
    SQ_BUFFER = 0x14,
    SQ_BUFFER_SIZE = 0x18,
    SQ_TAIL = 0x1C,
    SQ_CURRENT = 0x20,
    SQ_PENDING = 0x24,
    SQ_HANDLE = 0x28,
    SQ_SECTORS = 0x2C,
    SQ_ENTRIES = 0x38,
    SQ_ENTRY_BYTES = 64,
    SQ_ENTRY_COUNT = 16,
    SQE_SEQUENCE = 0x00,
    SQE_NAME = 0x04,
    SQE_NAME_BYTES = 40,
    SQE_VALUE_A = 0x2C,
    SQE_VALUE_B = 0x30,
    SQE_VALUE_C = 0x34,
    SQE_STATE = 0x38,
    SQE_PROGRESS = 0x3C,
    SQ_KEPT_NAME_BYTES = 39,
};

// A guest region: {address, i32 length}.
enum : uint32_t {
    REGION_ADDRESS = 0,
    REGION_LENGTH = 4,
    REGION_BYTES = 8,
};

// ---- Stream side: the records and words the stream layer shares ------------------------
inline constexpr guest_addr AUDIO_DECODER_POOL = 0x6781E0;  // 16 decoders
inline constexpr guest_addr AUDIO_DECODER_WORDS = 0x676720; // 208 words cleared with the pool
inline constexpr guest_addr AUDIO_CONTAINER_TABLE = 0x676A60;
inline constexpr guest_addr AUDIO_DECODER_VARIANT = 0x5940FC; // non-zero: the mono block decoder
inline constexpr guest_addr STREAM_OUTPUT_TABLE = 0x6842E0;   // 16 output records
inline constexpr guest_addr STREAM_OUTPUT_HOOK = 0x5940F0;
inline constexpr guest_addr STREAM_OUTPUT_DEFAULT_DRIVER = 0x32C218;
inline constexpr guest_addr STREAM_OUTPUT_BUILTIN_DRIVER = 0x32C290;
inline constexpr guest_addr STREAM_QUEUE_DRAINED_ROUTINE = 0x5940D4; // routine, then two values

enum : uint32_t {
    AUDIO_DECODERS = 16,
    AUDIO_DECODER_BYTES = 184,
    AUDIO_DECODER_WORD_COUNT = 208,
    STREAM_OUTPUTS = 16,
    STREAM_OUTPUT_BYTES = 168,
    // AudioDecoder
    AD_IN_USE = 0x00, // u16
    AD_STATUS = 0x04, // 0 waiting for input, 1 decoding, 3 block finished
    AD_SUB_OBJECT = 0x08,
    AD_ENCODING = 0x0C,
    AD_CODE_BITS = 0x0D,
    AD_CHANNEL_COUNT = 0x0E,
    AD_BLOCK_BYTES = 0x0F,
    AD_BLOCK_SAMPLES = 0x10,
    AD_RATE = 0x14,
    AD_TOTAL_SAMPLES = 0x18,
    AD_LOOP_FLAG = 0x24, // i16
    AD_LOOP_START = 0x28,
    AD_LOOP_START_BYTE = 0x2C,
    AD_LOOP_END = 0x30,
    AD_LOOP_END_BYTE = 0x34,
    AD_CHANNELS = 0x38,
    AD_OUTPUT_BASE = 0x3C,
    AD_OUTPUT_SAMPLES = 0x40,
    AD_OUTPUT_WRAP_SAMPLES = 0x44,
    AD_INPUT = 0x50,
    AD_INPUT_UNITS = 0x54,
    AD_OUTPUT_ROUTINE = 0x88,
    AD_OUTPUT_ARGUMENT = 0x8C,
    AD_PRODUCED = 0xA0,
    AD_CONSUMED = 0xA4,
    AD_FORMAT = 0xA8, // i16: 0 and 10 the 0x8000-signature format, 2 and 4 others
    AD_SAMPLE_CODE = 0xAA,
    AD_COMPANION = 0xAC,
    AD_REQUEST_LIMIT = 0xB0,
    AD_REQUEST_LIMIT_96 = 0xB4,
};
