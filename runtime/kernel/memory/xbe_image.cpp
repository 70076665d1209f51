// Placing the title image and the main thread's guest environment.
//
// The image is outside input: file offsets come from guest addresses in its
// header, so every range is checked against the image size in 64-bit
// arithmetic before a byte is read, and every guest range against guest RAM
// before a byte is written.
#include "runtime/kernel/memory/xbe_image.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "runtime/core/dispatch.h"
#include "runtime/core/guest_cpu.h"
#include "runtime/core/mlog.h"
#include "runtime/kernel/callpath/kernel_data.h"
#include "runtime/kernel/memory/memory_window.h"
#include "runtime/kernel/memory/memory_window_hooks.h"

MLOG_MODULE("");

static XbeLayout s_layout;

const XbeLayout* xbe_layout(void) { return &s_layout; }

static bool image_has(uint64_t off, uint64_t len, size_t size) { return off <= size && len <= (uint64_t)size - off; }

static uint32_t image_rd32(const uint8_t* image, uint64_t off)
{
    uint32_t v;
    std::memcpy(&v, image + off, 4);
    return v;
}

// File offset of a header address; an address below the base has none, and
// the all-ones value fails every image_has check.
static uint64_t header_offset(uint32_t addr, uint32_t base)
{
    return addr >= base ? (uint64_t)(addr - base) : UINT64_MAX;
}

static bool guest_range_in(uint64_t va, uint64_t len, uint64_t lo, uint64_t hi)
{
    return va >= lo && va <= hi && len <= hi - va;
}

int xbe_size_regions(guest_addr image_end, size_t ram_size, guest_addr* toolkit, uint32_t* stack_size)
{
    const uint64_t end_rounded = ((uint64_t)image_end + 0xFFFF) & ~(uint64_t)0xFFFF;
    const uint64_t r = std::max<uint64_t>(XBE_TOOLKIT_MIN, end_rounded);
    const uint64_t s = r + XBE_TOOLKIT_SIZE;
    const uint64_t free = (uint64_t)ram_size > s ? (uint64_t)ram_size - s : 0;
    *toolkit = (guest_addr)r;
    if (free < XBE_MIN_STACK_HEAP) {
        *stack_size = 0;
        return 0;
    }
    if (free >= 24u * 1024 * 1024)
        *stack_size = XBE_STACK_DEFAULT;
    else if (free > 17u * 1024 * 1024)
        *stack_size = (uint32_t)((free - 16u * 1024 * 1024) & ~(uint64_t)0xFFFF);
    else
        *stack_size = XBE_STACK_MIN;
    return 1;
}

// Bytes of the header area: the size-of-headers field when it is usable,
// else 4 KB, never past the image. This is what lands at 0x10000, and the
// section headers must lie inside it.
static size_t header_area(const uint8_t* image, size_t size)
{
    const uint32_t headers_size = image_rd32(image, XBE_OFF_HEADERS_SIZE);
    const size_t area = (headers_size >= 1 && headers_size <= XBE_HEADER_MAX) ? headers_size : 0x1000;
    return std::min(area, size);
}

// Header copy and the certificate's title name.
static void place_header(const uint8_t* image, size_t size)
{
    const size_t copy = header_area(image, size);
    guest_write(XBE_HEADER_VA, image, copy);
    LOG_INFO("  XBE header: %u bytes at %p (Xbox VA 0x%08X)", (unsigned)copy, (void*)guest_ptr(XBE_HEADER_VA),
             (unsigned)XBE_HEADER_VA);

    const uint32_t base = image_rd32(image, XBE_OFF_BASE);
    const uint64_t cert = header_offset(image_rd32(image, XBE_OFF_CERTIFICATE), base);
    if (image_has(cert, XBE_CERT_READ, size)) {
        uint16_t name[40];
        std::memcpy(name, image + cert + XBE_CERT_TITLE_NAME, sizeof(name));
        memlayout_hook_title_name(name, 40);
    }
}

// One section: zero its virtual size, copy its raw data, widen the extents.
static void place_sections(const uint8_t* image, size_t size, size_t ram_size)
{
    const uint32_t base = image_rd32(image, XBE_OFF_BASE);
    const uint32_t count = image_rd32(image, XBE_OFF_SECTION_COUNT);
    const uint32_t headers_at = image_rd32(image, XBE_OFF_SECTION_HEADERS);
    const uint64_t headers = header_offset(headers_at, base);
    LOG_INFO("  XBE sections: %u (headers at file offset 0x%08X)", (unsigned)count, (unsigned)(headers_at - base));

    // A count beyond what the header area holds would read section data (or
    // anything else in the file) as section headers and place it.
    const size_t area = header_area(image, size);
    const uint64_t fit = headers < area ? (area - headers) / XBE_SECTION_HEADER_SIZE : 0;
    const uint32_t usable = (uint32_t)std::min<uint64_t>(count, fit);
    if (usable < count)
        LOG_WARN("  WARNING: %u section headers declared, but the %zu-byte header area holds %u from file offset "
                 "0x%08X -- the rest are ignored",
                 (unsigned)count, area, usable, (unsigned)(headers_at - base));

    int loaded = 0;
    int errors = 0;
    size_t total = 0;
    for (uint32_t i = 0; i < usable; i++) {
        const uint64_t h = headers + (uint64_t)i * XBE_SECTION_HEADER_SIZE;
        const uint32_t flags = image_rd32(image, h + XBE_SEC_FLAGS);
        const uint32_t va = image_rd32(image, h + XBE_SEC_VADDR);
        const uint32_t vsize = image_rd32(image, h + XBE_SEC_VSIZE);
        const uint32_t raw = image_rd32(image, h + XBE_SEC_RAW_ADDR);
        const uint32_t rsize = image_rd32(image, h + XBE_SEC_RAW_SIZE);

        // The name is text in the header; it may lack its terminator, so it
        // is printed only up to the image's end.
        const char* name = "?";
        int name_len = 1;
        const uint64_t name_off = header_offset(image_rd32(image, h + XBE_SEC_NAME_ADDR), base);
        if (image_has(name_off, 9, size)) {
            name = (const char*)image + name_off;
            const size_t room = std::min<uint64_t>(size - name_off, 64);
            name_len = (int)strnlen(name, room);
        }

        if (va < XBE_HEADER_VA || (uint64_t)va + vsize > ram_size)
            continue;

        guest_fill(va, 0, vsize);
        const uint32_t n = std::min(rsize, vsize);
        if (n != 0 && !image_has(raw, n, size)) {
            LOG_WARN("  WARNING: section %u (%.*s) raw data 0x%08X+%u runs past the %zu-byte image -- left "
                     "zeroed",
                     (unsigned)i, name_len, name, (unsigned)raw, (unsigned)n, size);
            errors++;
        } else {
            if (n != 0)
                guest_write(va, image + raw, n);
            loaded++;
            total += n;
        }

        const guest_addr end = va + vsize;
        if (s_layout.image_high == 0 || va < s_layout.image_low)
            s_layout.image_low = va;
        s_layout.image_high = std::max(s_layout.image_high, end);
        if (flags & XBE_SEC_FLAG_EXECUTABLE) {
            if (s_layout.code_high == 0 || va < s_layout.code_low)
                s_layout.code_low = va;
            s_layout.code_high = std::max(s_layout.code_high, end);
        }
        LOG_INFO("  [%2u] %-12.*s VA=0x%08X vsize=%-8u raw=0x%08X rsize=%-8u%s", (unsigned)i, name_len, name,
                 (unsigned)va, (unsigned)vsize, (unsigned)raw, (unsigned)rsize, rsize < vsize ? " (BSS)" : "");
    }
    s_layout.sections_loaded = (uint32_t)loaded;
    s_layout.section_errors = (uint32_t)errors;
    LOG_INFO("  Loaded %d/%u sections (%zu bytes total)", loaded, (unsigned)count, total);
    if (errors)
        LOG_ERROR("  ERROR: %d section(s) had no data in the image -- the XBE is truncated or was read short; "
                  "the title will not run",
                  errors);
}

// The kernel import table's address is stored masked with the retail or the
// debug key; the words are counted up to the first zero.
static void locate_thunk_table(const uint8_t* image, size_t size, size_t ram_size)
{
    if (size < XBE_OFF_KERNEL_THUNK + 4)
        return;
    const uint32_t stored = image_rd32(image, XBE_OFF_KERNEL_THUNK);
    const auto in_range = [](uint32_t va) { return va >= 0x10000 && va <= 0x3FFFFFF; };
    uint32_t va = stored ^ XBE_THUNK_MASK_RETAIL;
    if (!in_range(va))
        va = stored ^ XBE_THUNK_MASK_DEBUG;
    if (!in_range(va)) {
        LOG_WARN("  WARNING: kernel thunk VA 0x%08X out of range (raw=0x%08X)", (unsigned)va, (unsigned)stored);
        return;
    }
    // Counting stops at the end of RAM: the mirrors above it are mapped later
    // in start-up, and a table that runs off RAM is not a table.
    uint32_t n = 0;
    while (n < XBE_MAX_THUNKS && (uint64_t)va + 4ull * (n + 1) <= ram_size && guest_ld32(va + 4 * n) != 0)
        n++;
    s_layout.thunk_table = va;
    s_layout.thunk_count = n;
    kernel_thunk_table_set(va, n);
    LOG_INFO("  Kernel thunks: %u entries at Xbox VA 0x%08X", (unsigned)n, (unsigned)va);
}

// The main thread's TLS block. The directory and the raw data must lie in the
// placed sections, and the block must fit below the TLS data area that its
// first word points to; otherwise the image gets no TLS block.
static void place_tls(const uint8_t* image, guest_addr r)
{
    const guest_addr dir = image_rd32(image, XBE_OFF_TLS);
    if (dir == 0)
        return;
    const uint64_t lo = s_layout.image_low, hi = s_layout.image_high;
    if (!guest_range_in(dir, XBE_TLS_DIR_READ, lo, hi)) {
        LOG_WARN("  WARNING: TLS directory at 0x%08X lies outside the loaded sections -- no TLS block", (unsigned)dir);
        return;
    }
    const uint32_t start = guest_ld32(dir + XBE_TLS_RAW_START);
    const uint32_t end = guest_ld32(dir + XBE_TLS_RAW_END);
    const uint32_t zero_fill = guest_ld32(dir + XBE_TLS_ZERO_FILL);
    const uint32_t raw = end > start ? end - start : 0;
    if (raw != 0 && !guest_range_in(start, raw, lo, hi)) {
        LOG_WARN("  WARNING: TLS data 0x%08X-0x%08X lies outside the loaded sections -- no TLS block", (unsigned)start,
                 (unsigned)end);
        return;
    }
    const uint64_t block = (((uint64_t)zero_fill + raw + 15) & ~(uint64_t)15) + 4;
    if (block > XBE_TLS_DATA_OFFSET - XBE_TLS_BLOCK_OFFSET) {
        LOG_WARN("  WARNING: TLS block of %llu bytes does not fit below 0x%08X -- no TLS block",
                 (unsigned long long)block, (unsigned)(r + XBE_TLS_DATA_OFFSET));
        return;
    }
    const guest_addr at = r + XBE_TLS_BLOCK_OFFSET;
    const guest_addr data = r + XBE_TLS_DATA_OFFSET;
    guest_fill(at, 0, (size_t)block);
    guest_fill(data, 0, XBE_TLS_DATA_SIZE);
    guest_copy(at, start, raw);
    guest_st32(at, data);
    s_layout.tls_block_size = (uint32_t)block;
    s_layout.tls_block = at;
    const guest_addr fs4 = at + (uint32_t)block;
    guest_st32(XBE_MAIN_TIB + XBE_TIB_STACK_TOP, fs4);
    LOG_INFO("  TLS: %u-byte block at 0x%08X, fs:[4] = 0x%08X (index will be %d)", (unsigned)block, (unsigned)at,
             (unsigned)fs4, -(int)(block / 4));
}

XbeStatus xbe_image_place(const uint8_t* image, size_t size, size_t ram_size)
{
    s_layout = XbeLayout{};
    if (image == nullptr || size < XBE_MIN_IMAGE) {
        LOG_ERROR("  ERROR: the title image is %zu bytes, too short for its %u-byte header", image ? size : (size_t)0,
                  (unsigned)XBE_MIN_IMAGE);
        return XBE_ERR_IMAGE;
    }

    place_header(image, size);
    place_sections(image, size, ram_size);

    guest_addr r = 0;
    uint32_t stack = 0;
    if (!xbe_size_regions(s_layout.image_high, ram_size, &r, &stack)) {
        const uint64_t s = (uint64_t)r + XBE_TOOLKIT_SIZE;
        const uint64_t free = (uint64_t)ram_size > s ? (uint64_t)ram_size - s : 0;
        LOG_ERROR("  ERROR: the title image ends at 0x%08X; with the toolkit region at 0x%08X that leaves %u KB "
                  "below the end of RAM (0x%08X), less than the 1 MB stack + 1 MB heap minimum",
                  (unsigned)s_layout.image_high, (unsigned)r, (unsigned)(free / 1024), (unsigned)ram_size);
        return XBE_ERR_NO_ROOM;
    }
    const guest_addr s = r + XBE_TOOLKIT_SIZE;
    s_layout.toolkit = r;
    s_layout.stack_base = s;
    s_layout.stack_size = stack;
    s_layout.heap_start = s + stack;
    LOG_INFO("  Toolkit region: 0x%08X (image ends 0x%08X)%s", (unsigned)r, (unsigned)s_layout.image_high,
             r != XBE_TOOLKIT_MIN ? " -- moved above the image" : "");
    if (stack != XBE_STACK_DEFAULT)
        LOG_INFO("  Stack shrunk to %u KB so the heap keeps %u MB", (unsigned)(stack / 1024),
                 (unsigned)((ram_size - s - stack) / (1024 * 1024)));

    locate_thunk_table(image, size, ram_size);

    // The caller has published the guest base; the main thread's stack.
    const guest_addr top = s + stack;
    s_layout.main_esp = top - 16;
    guest_cpu()->esp = s_layout.main_esp;
    LOG_INFO("  Stack: %u KB at Xbox VA 0x%08X (ESP = 0x%08X)", (unsigned)(stack / 1024), (unsigned)s,
             (unsigned)s_layout.main_esp);

    // Fake TIB at the main thread's fs base.
    const guest_addr tib = XBE_MAIN_TIB;
    guest_st32(tib + XBE_TIB_EXCEPTION_LIST, 0xFFFFFFFFu);
    guest_st32(tib + XBE_TIB_STACK_TOP, top - 16);
    guest_st32(tib + XBE_TIB_STACK_BASE, s);
    guest_st32(tib + XBE_TIB_SELF, tib);
    guest_fill(r + XBE_PRCB_OFFSET, 0, XBE_PRCB_SIZE);
    guest_st32(tib + XBE_TIB_PRCB, r + XBE_PRCB_OFFSET);
    guest_st32(tib + XBE_TIB_THREAD, r + XBE_THREAD_OBJECT_OFFSET);
    guest_st32(r + XBE_THREAD_OBJECT_OFFSET + 0x28, r);

    place_tls(image, r);

    LOG_INFO("  TIB: fake TIB at VA 0x%X, TLS at 0x%08X, RW data at 0x%08X", (unsigned)tib,
             (unsigned)(r + XBE_THREAD_OBJECT_OFFSET), (unsigned)r);
    dispatch_set_code_range(s_layout.code_low, s_layout.code_high);
    return XBE_OK;
}
