// The title's C runtime files: fopen, fread, fputs, fputc and fclose over the
// kernel's file exports, called the way the title's own imports call them.
// Each stream owns one guest block: the stream record the title holds, the
// kernel call's records, the name and a read-ahead buffer, so that the
// kernel reads and writes guest memory only.
#include <cstdio>
#include <cstring>
#include <mutex>

#include "runtime/kernel/io/kernel_files.h"
#include "runtime/kernel/io/kernel_paths.h"
#include "runtime/kernel/memory/guest_range.h"
#include "title/sdk/crt.h"
#include "title/sdk/sdk_common.h"

// The stream block.
enum : uint32_t {
    CRT_BLOCK_RECORD = 0,      // 32 bytes: what the title's FILE pointer points at
    CRT_BLOCK_STATUS = 32,     // the kernel's status block: status, information
    CRT_BLOCK_HANDLE = 40,     // the handle NtCreateFile stores
    CRT_BLOCK_ATTRIBUTES = 44, // root, name string address, attributes
    CRT_BLOCK_STRING = 56,     // length, maximum length, buffer address
    CRT_BLOCK_NAME = 64,       // CRT_PATH_MAX characters and a zero
    CRT_BLOCK_BUFFER = 512,
    CRT_BLOCK_BYTES = 512 + (uint32_t)CRT_STREAM_BUFFER,
    // Access, sharing and options of the opens.
    CRT_ACCESS_READ = 0x80000000,
    CRT_ACCESS_WRITE = 0x40000000,
    CRT_ACCESS_APPEND = 0x00000004, // appended data only: every write goes to the end
    CRT_ACCESS_SYNCHRONIZE = 0x00100000,
    CRT_SHARE_READ_WRITE = 3,
    CRT_OPEN_SYNCHRONOUS = 0x20,
    CRT_OPEN_NON_DIRECTORY = 0x40,
    CRT_FILE_ATTRIBUTE_NORMAL = 0x80,
};

static_assert((uint32_t)CRT_BLOCK_NAME + (uint32_t)CRT_PATH_MAX + 1 <= (uint32_t)CRT_BLOCK_BUFFER);

struct CrtStream {
    guest_addr block; // 0: free
    uint32_t handle;
    bool can_read, can_write;
    uint32_t buffered; // bytes of read-ahead in the buffer
    uint32_t taken;    // of which the caller has had this many
};

static std::mutex crt_streams_lock;
static CrtStream crt_streams[CRT_STREAMS];

static CrtStream* crt_stream_find(guest_addr stream)
{
    if (!stream)
        return nullptr;
    for (CrtStream& s : crt_streams)
        if (s.block == stream)
            return &s;
    return nullptr;
}

struct CrtMode {
    bool ok, read, write, append, truncate, create;
};

static CrtMode crt_mode_parse(guest_addr mode)
{
    CrtMode m = {};
    const char first = (char)guest_ld8(mode);
    if (first == 'r')
        m.read = true;
    else if (first == 'w')
        m.write = m.truncate = m.create = true;
    else if (first == 'a')
        m.write = m.append = m.create = true;
    else
        return m;
    for (uint32_t i = 1; i < 8; i++) {
        const char ch = (char)guest_ld8(mode + i);
        if (!ch)
            break;
        if (ch == '+')
            m.read = m.write = true;
        else if (ch != 'b' && ch != 't')
            return m;
    }
    m.ok = true;
    return m;
}

// Where a console path lands: only the storage folders take writes, never
// the game folder, which stands for the console's disc.
static bool crt_path_takes_writes(const char* name)
{
    char resolved[2][CRT_PATH_MAX + 64];
    const char* path = name;
    for (uint32_t depth = 0; depth < PATH_LINK_DEPTH; depth++) {
        char* out = resolved[depth & 1];
        if (!path_resolve_drive_link(path, out, sizeof resolved[0]))
            break;
        path = out;
    }
    const int row = path_match_row(path);
    return row >= 0 && path_prefix_table[row].root_kind != PATH_ROOT_GAME;
}

guest_addr crt_fopen(guest_addr name, guest_addr mode)
{
    const CrtMode m = crt_mode_parse(mode);
    if (!m.ok || !name)
        return 0;
    char text[CRT_PATH_MAX + 1];
    uint32_t n = 0;
    for (; n <= CRT_PATH_MAX; n++) {
        text[n] = (char)guest_ld8(name + n);
        if (!text[n])
            break;
    }
    if (n > CRT_PATH_MAX || n == 0)
        return 0;
    if (m.write && !crt_path_takes_writes(text)) {
        std::fprintf(stderr, "[CRT] fopen %s for writing refused: only the storage drives take writes\n", text);
        return 0;
    }

    std::lock_guard<std::mutex> hold(crt_streams_lock);
    CrtStream* s = nullptr;
    for (CrtStream& free_slot : crt_streams)
        if (!free_slot.block) {
            s = &free_slot;
            break;
        }
    if (!s)
        return 0;
    const guest_addr block = sdk_heap_alloc(CRT_BLOCK_BYTES, true);
    if (!block)
        return 0;
    guest_write(block + CRT_BLOCK_NAME, text, n + 1);
    guest_st16(block + CRT_BLOCK_STRING, (uint16_t)n);
    guest_st16(block + CRT_BLOCK_STRING + 2, (uint16_t)(n + 1));
    guest_st32(block + CRT_BLOCK_STRING + 4, block + CRT_BLOCK_NAME);
    guest_st32(block + CRT_BLOCK_ATTRIBUTES + 4, block + CRT_BLOCK_STRING);

    uint32_t access = CRT_ACCESS_SYNCHRONIZE;
    if (m.read)
        access |= CRT_ACCESS_READ;
    if (m.write)
        access |= m.append ? CRT_ACCESS_APPEND : CRT_ACCESS_WRITE;
    const uint32_t disposition = m.truncate ? FILE_DISP_OVERWRITE_IF : (m.create ? FILE_DISP_OPEN_IF : FILE_DISP_OPEN);
    const uint32_t status = sdk_kernel_call(
        CRT_KERNEL_NT_CREATE_FILE,
        {block + CRT_BLOCK_HANDLE, access, block + CRT_BLOCK_ATTRIBUTES, block + CRT_BLOCK_STATUS, 0,
         CRT_FILE_ATTRIBUTE_NORMAL, CRT_SHARE_READ_WRITE, disposition, CRT_OPEN_SYNCHRONOUS | CRT_OPEN_NON_DIRECTORY});
    if (status != 0) {
        sdk_heap_free(block);
        return 0;
    }
    *s = CrtStream{block, guest_ld32(block + CRT_BLOCK_HANDLE), m.read, m.write, 0, 0};
    return block;
}

uint32_t crt_fclose(guest_addr stream)
{
    std::lock_guard<std::mutex> hold(crt_streams_lock);
    CrtStream* s = crt_stream_find(stream);
    if (!s)
        return CRT_EOF;
    sdk_kernel_call(CRT_KERNEL_NT_CLOSE, {s->handle});
    sdk_heap_free(s->block);
    *s = CrtStream{};
    return 0;
}

void crt_files_close_all()
{
    for (uint32_t i = 0; i < CRT_STREAMS; i++) {
        guest_addr block;
        {
            std::lock_guard<std::mutex> hold(crt_streams_lock);
            block = crt_streams[i].block;
        }
        if (block)
            crt_fclose(block);
    }
}

// One kernel read or write at the stream's position; the bytes moved.
static uint32_t crt_stream_transfer(const CrtStream& s, uint32_t ordinal, guest_addr data, uint32_t length)
{
    const uint32_t status = sdk_kernel_call(ordinal, {s.handle, 0, 0, 0, s.block + CRT_BLOCK_STATUS, data, length, 0});
    return status == 0 ? guest_ld32(s.block + CRT_BLOCK_STATUS + 4) : 0;
}

// Writes go straight through; read-ahead left in the buffer no longer matches
// the file position, so it is dropped (the runtime asks for a seek there).
static bool crt_stream_write(CrtStream& s, guest_addr data, uint32_t length)
{
    if (!s.can_write)
        return false;
    s.buffered = s.taken = 0;
    return length == 0 || crt_stream_transfer(s, CRT_KERNEL_NT_WRITE_FILE, data, length) == length;
}

uint32_t crt_fputs(guest_addr text, guest_addr stream)
{
    std::lock_guard<std::mutex> hold(crt_streams_lock);
    CrtStream* s = crt_stream_find(stream);
    if (!s)
        return CRT_EOF;
    uint32_t n = 0;
    while (n < CRT_STRING_MAX && guest_ld8(text + n))
        n++;
    return crt_stream_write(*s, text, n) ? 0 : CRT_EOF;
}

uint32_t crt_fputc(uint32_t ch, guest_addr stream)
{
    std::lock_guard<std::mutex> hold(crt_streams_lock);
    CrtStream* s = crt_stream_find(stream);
    if (!s)
        return CRT_EOF;
    const guest_addr byte = s->block + CRT_BLOCK_BUFFER;
    guest_st8(byte, (uint8_t)ch);
    return crt_stream_write(*s, byte, 1) ? (ch & 0xFF) : CRT_EOF;
}

uint32_t crt_fread(guest_addr dst, uint32_t size, uint32_t count, guest_addr stream)
{
    std::lock_guard<std::mutex> hold(crt_streams_lock);
    CrtStream* s = crt_stream_find(stream);
    if (!s || !s->can_read || size == 0 || count == 0)
        return 0;
    const uint64_t wanted = (uint64_t)size * count;
    if (wanted > 0xFFFFFFFFull || !guest_range_ok(dst, wanted, GUEST_WIN_MEMORY))
        return 0;
    const guest_addr buffer = s->block + CRT_BLOCK_BUFFER;
    uint64_t done = 0;
    while (done < wanted) {
        const uint32_t left = (uint32_t)(wanted - done);
        if (s->taken < s->buffered) {
            const uint32_t piece = left < s->buffered - s->taken ? left : s->buffered - s->taken;
            guest_copy(dst + (uint32_t)done, buffer + s->taken, piece);
            s->taken += piece;
            done += piece;
            continue;
        }
        // Large requests go straight to the caller's memory; small ones
        // through the read-ahead, as the runtime's buffering does.
        if (left >= CRT_STREAM_BUFFER) {
            const uint32_t got = crt_stream_transfer(*s, CRT_KERNEL_NT_READ_FILE, dst + (uint32_t)done, left);
            done += got;
            if (got == 0)
                break;
            continue;
        }
        s->buffered = crt_stream_transfer(*s, CRT_KERNEL_NT_READ_FILE, buffer, CRT_STREAM_BUFFER);
        s->taken = 0;
        if (s->buffered == 0)
            break;
    }
    return (uint32_t)(done / size);
}

// ---- Guest entries ----------------------------------------------------------------------

#define TITLE_SDK_CRT_FILE_FUNCTIONS(FN) \
    FN(guest_crt_fopen, CDECL, 2)        \
    FN(guest_crt_fclose, CDECL, 1)       \
    FN(guest_crt_fputs, CDECL, 2)        \
    FN(guest_crt_fputc, CDECL, 2)        \
    FN(guest_crt_fread, CDECL, 4)

GUEST_FUNCTION(guest_crt_fopen)
{
    const guest_addr name = guest_arg32(0);
    const guest_addr mode = guest_arg32(1);
    guest_cpu()->eax = crt_fopen(name, mode);
}

GUEST_FUNCTION(guest_crt_fclose)
{
    const guest_addr stream = guest_arg32(0);
    guest_cpu()->eax = crt_fclose(stream);
}

GUEST_FUNCTION(guest_crt_fputs)
{
    const guest_addr text = guest_arg32(0);
    const guest_addr stream = guest_arg32(1);
    guest_cpu()->eax = crt_fputs(text, stream);
}

GUEST_FUNCTION(guest_crt_fputc)
{
    const uint32_t ch = guest_arg32(0);
    const guest_addr stream = guest_arg32(1);
    guest_cpu()->eax = crt_fputc(ch, stream);
}

GUEST_FUNCTION(guest_crt_fread)
{
    const guest_addr dst = guest_arg32(0);
    const uint32_t size = guest_arg32(1);
    const uint32_t count = guest_arg32(2);
    const guest_addr stream = guest_arg32(3);
    guest_cpu()->eax = crt_fread(dst, size, count, stream);
}

GUEST_MODULE_LIST(title_sdk_crt_file_functions, "title/sdk/crt_file", TITLE_SDK_CRT_FILE_FUNCTIONS);
