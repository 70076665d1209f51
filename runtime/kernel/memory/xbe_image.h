// The title image (default.xbe) in guest RAM and the main thread's guest
// environment: header and sections at their link addresses, the toolkit
// region, the main stack and the heap above the image, the kernel import
// table's location, the fake TIB and the TLS block.
//
// The image is outside input: every field is checked against the image's size
// (in 64-bit arithmetic) before it is used.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/core/guest_mem.h"

// Offsets of the image header fields that the runtime reads.
enum : uint32_t {
    XBE_OFF_BASE = 0x104,
    XBE_OFF_HEADERS_SIZE = 0x108,
    XBE_OFF_CERTIFICATE = 0x118,
    XBE_OFF_SECTION_COUNT = 0x11C,
    XBE_OFF_SECTION_HEADERS = 0x120,
    XBE_OFF_ENTRY = 0x128,
    XBE_OFF_TLS = 0x12C,
    XBE_OFF_KERNEL_THUNK = 0x158,
    XBE_MIN_IMAGE = 0x130, // shorter images are refused

    XBE_CERT_TITLE_NAME = 0x0C, // 40 UTF-16 characters
    XBE_CERT_READ = 0x5C,

    XBE_SECTION_HEADER_SIZE = 56,
    XBE_SEC_FLAGS = 0x00,
    XBE_SEC_VADDR = 0x04,
    XBE_SEC_VSIZE = 0x08,
    XBE_SEC_RAW_ADDR = 0x0C,
    XBE_SEC_RAW_SIZE = 0x10,
    XBE_SEC_NAME_ADDR = 0x14,
    XBE_SEC_FLAG_EXECUTABLE = 4,

    XBE_TLS_RAW_START = 0x00,
    XBE_TLS_RAW_END = 0x04,
    XBE_TLS_ZERO_FILL = 0x10,
    XBE_TLS_DIR_READ = 0x14,

    XBE_THUNK_MASK_RETAIL = 0x5B6D40B6,
    XBE_THUNK_MASK_DEBUG = 0xEFB1F152,
    XBE_ENTRY_MASK_RETAIL = 0xA8FC57AB,
    XBE_MAX_THUNKS = 378,
};

// Guest addresses of the main thread's environment.
enum : uint32_t {
    XBE_MAIN_TIB = 0x4000,
    XBE_HEADER_VA = 0x10000,
    XBE_HEADER_MAX = 0x10000,
    XBE_TOOLKIT_MIN = 0x700000,
    XBE_TOOLKIT_SIZE = 0x80000,         // the main stack begins right after it
    XBE_KERNEL_DATA_OFFSET = 0x40000,   // kernel data block, from the toolkit region
    XBE_THREAD_OBJECT_OFFSET = 0x60000, // fake current-thread object
    XBE_PRCB_OFFSET = 0x61000,          // fake processor block, 1 KB
    XBE_PRCB_SIZE = 0x400,
    XBE_TLS_BLOCK_OFFSET = 0x70000, // the main thread's TLS block
    XBE_TLS_DATA_OFFSET = 0x70200,  // its 64-byte TLS data area
    XBE_TLS_DATA_SIZE = 64,
    XBE_STACK_DEFAULT = 0x800000, // 8 MB
    XBE_STACK_MIN = 0x100000,     // 1 MB
    XBE_MIN_STACK_HEAP = 0x200000,

    // TIB words.
    XBE_TIB_EXCEPTION_LIST = 0x00,
    XBE_TIB_STACK_TOP = 0x04,
    XBE_TIB_STACK_BASE = 0x08,
    XBE_TIB_SELF = 0x18,
    XBE_TIB_PRCB = 0x20,
    XBE_TIB_THREAD = 0x28,
};

// Layout state of the placed image; written once while the window is built,
// then only read. Addresses are guest addresses.
struct XbeLayout {
    guest_addr toolkit;    // R
    guest_addr stack_base; // S = R + 0x80000
    uint32_t stack_size;   // 1-8 MB
    guest_addr heap_start; // H = S + stack size, up to the end of RAM
    guest_addr image_low;  // lowest address of the placed sections (0 when none)
    guest_addr image_high; // highest section end (0 when none)
    guest_addr code_low;   // the same over executable sections
    guest_addr code_high;
    uint32_t tls_block_size; // 0: the image has no usable TLS directory
    guest_addr tls_block;    // main thread's TLS block (R + 0x70000), 0 when none
    guest_addr thunk_table;  // decoded kernel import table, 0 when unusable
    uint32_t thunk_count;    // non-zero words counted there
    guest_addr main_esp;     // S + stack size - 16
    uint32_t sections_loaded;
    uint32_t section_errors; // sections left zeroed: raw data not in the image
};

enum XbeStatus {
    XBE_OK = 0,
    XBE_ERR_IMAGE,   // no image or too short for its header
    XBE_ERR_NO_ROOM, // less than 2 MB between the stack base and the end of RAM
};

// Places the image into guest RAM (guest_base must address at least
// ram_size bytes) and sets up the main thread. On XBE_OK the layout state,
// the main thread's esp and fs words are in place.
XbeStatus xbe_image_place(const uint8_t* image, size_t image_size, size_t ram_size);

// The layout state (zero before a placement).
const XbeLayout* xbe_layout(void);

// Pure sizing rule, exposed for tests: toolkit region, stack size and heap
// start from the image end. Returns 0 when less than 2 MB remain.
int xbe_size_regions(guest_addr image_end, size_t ram_size, guest_addr* toolkit, uint32_t* stack_size);
