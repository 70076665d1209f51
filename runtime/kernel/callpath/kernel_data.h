// The title's kernel import table and the kernel data block.
//
// The image carries one word per kernel import, the export's ordinal with the
// top bit set, ended by a zero word. kernel_thunk_table_resolve rewrites each
// word: a variable export gets the guest address of its variable in the
// kernel data block (toolkit region + 0x40000), a function export gets the
// thunk address of its slot. The section-loading exports only count
// references, because every section of the image is mapped from the start.
#pragma once

#include <cstdint>

#include "runtime/core/guest_mem.h"

enum : uint32_t {
    KDATA_TOOLKIT_DEFAULT = 0x700000,
    KDATA_BLOCK_OFFSET = 0x40000, // from the toolkit region
    KDATA_TABLE_DEFAULT = 0x0036B7C0,
    KDATA_TABLE_MAX = 378,

    // Offsets of the variables in the block.
    KDATA_HARDWARE_INFO = 0x000,   // 322
    KDATA_KERNEL_VERSION = 0x010,  // 324
    KDATA_TICK_COUNT = 0x020,      // 156
    KDATA_LAUNCH_DATA = 0x030,     // 164
    KDATA_SELF_259 = 0x040,        // 259
    KDATA_SELF_16 = 0x050,         // 16
    KDATA_IMAGE_NAME = 0x060,      // 326, counted string
    KDATA_ZERO_64 = 0x070,         // 64
    KDATA_ZERO_70 = 0x080,         // 70
    KDATA_SELF_22 = 0x090,         // 22
    KDATA_SELF_30 = 0x0A0,         // 30
    KDATA_SELF_31 = 0x0B0,         // 31
    KDATA_SELF_71 = 0x0C0,         // 71
    KDATA_VALUE_157 = 0x0D0,       // 157: 10000
    KDATA_ZERO_356 = 0x0E0,        // 356
    KDATA_BLOCK_323 = 0x100,       // 16 bytes
    KDATA_BLOCK_325 = 0x110,       // 16 bytes
    KDATA_BLOCK_353 = 0x120,       // 16 bytes
    KDATA_BLOCK_354 = 0x130,       // 256 bytes
    KDATA_BLOCK_355 = 0x300,       // 284 bytes
    KDATA_DISK_MODEL = 0x420,      // 41, counted string
    KDATA_DISK_MODEL_TEXT = 0x430, // 23 bytes
    KDATA_DISK_SERIAL = 0x460,     // 42, counted string
    KDATA_DISK_SERIAL_TEXT = 0x470,
    KDATA_VALUE_40 = 0x4A0,        // 40: 3
    KDATA_IMAGE_NAME_TEXT = 0x4B0, // 27 bytes
    KDATA_BLOCK_357 = 0x500,       // 512 bytes, list head at +0x28
    KDATA_BLOCK_357_LIST = 0x528,
    KDATA_TIME_120 = 0x520, // 64-bit time kept by the timer exports

    // Launch data page (only with a command line).
    KDATA_LAUNCH_PAGE_SIZE = 7168,
    KDATA_LAUNCH_TYPE = 0,
    KDATA_LAUNCH_TITLE_ID = 4,
    KDATA_LAUNCH_CMDLINE = 0x400,
    KDATA_LAUNCH_CMDLINE_MAX = 3071,
};

// Where the import table lies (set by the memory window when it decodes the
// image header). An address of 0 is ignored; a count of 0 keeps the count.
void kernel_thunk_table_set(guest_addr address, uint32_t count);
void kernel_thunk_table_get(guest_addr* address, uint32_t* count);

// Guest address of the kernel data block.
guest_addr kernel_data_block();
// Offset of a variable export in the block, or -1 for any other ordinal.
int32_t kernel_data_export_offset(uint32_t ordinal);

// Fills the kernel data block.
void kernel_data_exports_init();
// Rewrites the import table and fills the thunk slots (start-up, main thread).
// Only words between the image's start (0x10000) and the end of RAM are read
// or rewritten, up to the table's zero word.
void kernel_thunk_table_resolve();

// Section reference counts (typed forms of the two exports).
uint32_t xbox_XeLoadSection(guest_addr section_header);
uint32_t xbox_XeUnloadSection(guest_addr section_header);

// Restores the table location's start values. For tests.
void kernel_data_reset_for_test();

// Host page protection around the rewrite of the import table.
uint32_t kernel_host_make_writable(void* host, uint32_t bytes);
void kernel_host_restore_protection(void* host, uint32_t bytes, uint32_t old_protection);
