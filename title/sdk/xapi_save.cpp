// Save games: their folders and names, the enumeration, the save files and
// the 20-byte signature that guards them.
//
// A save game is a folder of the storage root named by a stable hash of its
// 16-bit name, holding a meta file with that name. A save file opened to be
// replaced is written beside the old one and takes its place only when it is
// closed after every write succeeded, so a failed or interrupted save leaves
// the previous one readable. The signature is an HMAC-SHA1 under a fixed key:
// the same data gives the same 20 bytes in every run, as loading compares it.
#include <cstdio>
#include <mutex>

#include "title/sdk/sdk_common.h"
#include "title/sdk/xapi.h"
#include "title/sdk/xapi_internal.h"

#define TITLE_SDK_XAPI_SAVE_FUNCTIONS(FN)         \
    FN(sdk_xapi_create_save_game, STDCALL, 6)     \
    FN(sdk_xapi_find_first_save_game, STDCALL, 2) \
    FN(sdk_xapi_find_next_save_game, STDCALL, 2)  \
    FN(sdk_xapi_find_close_save_game, STDCALL, 1) \
    FN(sdk_xapi_save_create_file, STDCALL, 7)     \
    FN(sdk_xapi_save_close_handle, STDCALL, 1)    \
    FN(sdk_xapi_save_read_file, STDCALL, 5)       \
    FN(sdk_xapi_save_write_file, STDCALL, 5)      \
    FN(sdk_xapi_signature_begin, STDCALL, 1)      \
    FN(sdk_xapi_signature_update, STDCALL, 3)     \
    FN(sdk_xapi_signature_end, STDCALL, 2)

enum : uint32_t {
    XAPI_SAVE_OPEN_EXISTING = 3,
    XAPI_SAVE_CREATE_ALWAYS = 2,
    XAPI_SAVE_SLOTS = 16,
    XAPI_WRITE_ACCESS = 0x40000000,
    XAPI_READ_ACCESS = 0x80000000,
    XAPI_LIST_DIRECTORY_ACCESS = 0x1,
    XAPI_DIRECTORY_ATTRIBUTE = 0x10,
    XAPI_ERROR_INSUFFICIENT_BUFFER = 122,
    XAPI_NT_OPEN = 1,
    XAPI_NT_CREATE = 2,
    XAPI_NT_OVERWRITE_IF = 5,
    XAPI_NT_OPEN_IF = 3,
    XAPI_NT_DIRECTORY = 0x1,
    XAPI_NT_SYNC = 0x20,
    XAPI_NT_NON_DIRECTORY = 0x40,
};

static const char XAPI_SAVE_META[] = "SaveMeta.xbx";

// ---- Names and folders ------------------------------------------------------------------

void xapi_save_folder_name(const uint16_t* name, uint32_t units, char out[13])
{
    uint64_t h = 0xCBF29CE484222325ull; // FNV-1a over the units' bytes
    for (uint32_t i = 0; i < units; i++)
        for (int b = 0; b < 2; b++) {
            h ^= (uint8_t)(name[i] >> (8 * b));
            h *= 0x100000001B3ull;
        }
    static const char digits[] = "0123456789ABCDEF";
    for (int i = 0; i < 12; i++)
        out[i] = digits[(h >> (4 * (11 - i))) & 15];
    out[12] = 0;
}

// Root path with a closing backslash; false when it does not fit.
static bool xapi_save_root(guest_addr root, char* out, uint32_t capacity)
{
    if (!xapi_read_string(root, out, capacity - 1))
        return false;
    const size_t n = strlen(out);
    if (n == 0)
        return false;
    if (out[n - 1] != '\\')
        strcat(out, "\\");
    return true;
}

static uint32_t xapi_read_name(guest_addr name, uint16_t* out)
{
    uint32_t n = 0;
    while (name && n < XAPI_SAVE_NAME_UNITS - 1 && guest_ld16(name + 2 * n) != 0) {
        out[n] = guest_ld16(name + 2 * n);
        n++;
    }
    out[n] = 0;
    return n;
}

static bool xapi_write_whole(const char* path, const void* data, uint32_t bytes)
{
    const uint32_t h =
        xapi_nt_open(path, XAPI_WRITE_ACCESS, 0, XAPI_NT_OVERWRITE_IF, XAPI_NT_SYNC | XAPI_NT_NON_DIRECTORY);
    if (h == XAPI_INVALID_HANDLE)
        return false;
    XapiScratch s(8 + 2 * XAPI_SAVE_NAME_UNITS);
    guest_write(s.at(8), data, bytes);
    const bool ok = xapi_write_file(h, s.at(8), bytes, s.at(0), 0) && guest_ld32(s.at(0)) == bytes;
    xapi_close_handle(h);
    return ok;
}

// The 16-bit name in a save game's meta file; 0 units when there is none.
static uint32_t xapi_read_meta(const char* folder, uint16_t* name)
{
    char path[XAPI_PATH_MAX + 16];
    snprintf(path, sizeof path, "%s%s", folder, XAPI_SAVE_META);
    name[0] = 0;
    const uint32_t h = xapi_nt_open(path, XAPI_READ_ACCESS, 1, XAPI_NT_OPEN, XAPI_NT_SYNC | XAPI_NT_NON_DIRECTORY);
    if (h == XAPI_INVALID_HANDLE)
        return 0;
    XapiScratch s(8 + 2 * XAPI_SAVE_NAME_UNITS);
    uint32_t units = 0;
    if (xapi_read_file(h, s.at(8), 2 * (XAPI_SAVE_NAME_UNITS - 1), s.at(0), 0)) {
        units = guest_ld32(s.at(0)) / 2;
        for (uint32_t i = 0; i < units; i++)
            name[i] = guest_ld16(s.at(8 + 2 * i));
        name[units] = 0;
    }
    xapi_close_handle(h);
    return units;
}

// (root, name, disposition 3 open / 4 open or create, options, folder out,
// folder bytes) -> 0 or an error code.
static uint32_t xapi_create_save_game(guest_addr root, guest_addr name, uint32_t disposition, guest_addr folder_out,
                                      uint32_t folder_bytes)
{
    char folder[XAPI_PATH_MAX];
    uint16_t units[XAPI_SAVE_NAME_UNITS];
    const uint32_t n = xapi_read_name(name, units);
    if (!xapi_save_root(root, folder, XAPI_PATH_MAX - 16) || n == 0)
        return XAPI_ERROR_INVALID_PARAMETER;
    // The storage root exists on the console; here it may not have been made yet.
    const uint32_t root_dir =
        xapi_nt_open(folder, XAPI_LIST_DIRECTORY_ACCESS, 3, XAPI_NT_OPEN_IF, XAPI_NT_DIRECTORY | XAPI_NT_SYNC);
    if (root_dir != XAPI_INVALID_HANDLE)
        xapi_close_handle(root_dir);
    char hashed[13];
    xapi_save_folder_name(units, n, hashed);
    strcat(folder, hashed);
    const uint32_t dir = xapi_nt_open(folder, XAPI_LIST_DIRECTORY_ACCESS, 3,
                                      disposition == XAPI_SAVE_OPEN_EXISTING ? XAPI_NT_OPEN : XAPI_NT_OPEN_IF,
                                      XAPI_NT_DIRECTORY | XAPI_NT_SYNC);
    if (dir == XAPI_INVALID_HANDLE)
        return xapi_last_error() ? xapi_last_error() : XAPI_ERROR_PATH_NOT_FOUND;
    xapi_close_handle(dir);
    strcat(folder, "\\");
    uint16_t stored[XAPI_SAVE_NAME_UNITS];
    if (xapi_read_meta(folder, stored) != n || memcmp(stored, units, 2 * n) != 0) {
        char meta[XAPI_PATH_MAX + 16];
        snprintf(meta, sizeof meta, "%s%s", folder, XAPI_SAVE_META);
        if (!xapi_write_whole(meta, units, 2 * n))
            return xapi_last_error() ? xapi_last_error() : XAPI_ERROR_WRITE_FAULT;
    }
    const uint32_t len = (uint32_t)strlen(folder);
    if (folder_out) {
        if (len + 1 > folder_bytes)
            return XAPI_ERROR_INSUFFICIENT_BUFFER;
        guest_write(folder_out, folder, len + 1);
    }
    return 0;
}

GUEST_FUNCTION(sdk_xapi_create_save_game)
{
    const guest_addr root = guest_arg32(0), name = guest_arg32(1), folder_out = guest_arg32(4);
    const uint32_t disposition = guest_arg32(2), folder_bytes = guest_arg32(5);
    const uint32_t error = xapi_create_save_game(root, name, disposition, folder_out, folder_bytes);
    xapi_set_last_error(error);
    guest_cpu()->eax = error;
}

// ---- Enumeration -------------------------------------------------------------------------------

// A save-game search: the search over the root and the root's path. The
// table's lock is never held across a kernel call (the caller could give up
// the guest CPU there while another thread waits for the lock holding it).
struct XapiSaveSearch {
    uint32_t handle;
    bool reserved; // being opened
    char root[XAPI_PATH_MAX];
};
static std::mutex xapi_save_lock;
static XapiSaveSearch xapi_save_searches[XAPI_SAVE_SLOTS];

// A copy of the search of handle; false when there is none.
static bool xapi_save_search_copy(uint32_t handle, XapiSaveSearch* out, bool remove)
{
    std::lock_guard<std::mutex> hold(xapi_save_lock);
    for (XapiSaveSearch& s : xapi_save_searches)
        if (handle && s.handle == handle) {
            *out = s;
            if (remove)
                s = XapiSaveSearch{};
            return true;
        }
    return false;
}

// Turns the search's current entry, already in record, into a save-game
// record; false when the entry is not a save game.
static bool xapi_save_entry(const XapiSaveSearch& search, guest_addr record)
{
    if (!(guest_ld32(record + XAPI_FIND_ATTRIBUTES) & XAPI_DIRECTORY_ATTRIBUTE))
        return false;
    char entry[XAPI_FIND_NAME_BYTES];
    guest_read(entry, record + XAPI_FIND_NAME, sizeof entry);
    entry[sizeof entry - 1] = 0;
    char folder[XAPI_PATH_MAX];
    if (strlen(search.root) + strlen(entry) + 2 > sizeof folder)
        return false;
    snprintf(folder, sizeof folder, "%s%s\\", search.root, entry);
    uint16_t name[XAPI_SAVE_NAME_UNITS];
    const uint32_t units = xapi_read_meta(folder, name);
    if (units == 0)
        return false;
    guest_fill(record + XAPI_FIND_RECORD_BYTES, 0, (uint32_t)XAPI_SAVE_RECORD_BYTES - (uint32_t)XAPI_FIND_RECORD_BYTES);
    guest_write(record + XAPI_SAVE_FOLDER, folder, strlen(folder) + 1);
    guest_write(record + XAPI_SAVE_NAME, name, 2 * (units + 1));
    return true;
}

static bool xapi_save_next(const XapiSaveSearch& search, guest_addr record)
{
    while (xapi_find_next(search.handle, record))
        if (xapi_save_entry(search, record))
            return true;
    xapi_set_last_error(XAPI_ERROR_NO_MORE_FILES);
    return false;
}

// A root without save games (or one not made yet) ends at once with 18.
static uint32_t xapi_find_first_save_game(guest_addr root, guest_addr record)
{
    XapiSaveSearch search{};
    if (!record || !xapi_save_root(root, search.root, XAPI_PATH_MAX - 2)) {
        xapi_set_last_error(XAPI_ERROR_INVALID_PARAMETER);
        return XAPI_INVALID_HANDLE;
    }
    XapiSaveSearch* slot = nullptr;
    {
        std::lock_guard<std::mutex> hold(xapi_save_lock);
        for (XapiSaveSearch& s : xapi_save_searches)
            if (!s.handle && !s.reserved) {
                slot = &s;
                slot->reserved = true;
                break;
            }
    }
    if (!slot) {
        xapi_set_last_error(XAPI_ERROR_NOT_ENOUGH_MEMORY);
        return XAPI_INVALID_HANDLE;
    }
    uint32_t handle;
    {
        XapiScratch s(XAPI_PATH_MAX);
        guest_write(s.at(0), search.root, strlen(search.root));
        guest_write(s.at((uint32_t)strlen(search.root)), "*", 2);
        handle = xapi_find_first(s.at(0), record);
    }
    search.handle = handle;
    const bool found =
        handle != XAPI_INVALID_HANDLE && (xapi_save_entry(search, record) || xapi_save_next(search, record));
    if (handle != XAPI_INVALID_HANDLE && !found)
        xapi_find_close(handle);
    {
        std::lock_guard<std::mutex> hold(xapi_save_lock);
        *slot = found ? search : XapiSaveSearch{};
    }
    if (found)
        return handle;
    xapi_set_last_error(XAPI_ERROR_NO_MORE_FILES);
    return XAPI_INVALID_HANDLE;
}

GUEST_FUNCTION(sdk_xapi_find_first_save_game)
{
    const guest_addr root = guest_arg32(0), record = guest_arg32(1);
    guest_cpu()->eax = xapi_find_first_save_game(root, record);
}

GUEST_FUNCTION(sdk_xapi_find_next_save_game)
{
    const uint32_t handle = guest_arg32(0);
    const guest_addr record = guest_arg32(1);
    XapiSaveSearch search;
    if (!xapi_save_search_copy(handle, &search, false) || !record) {
        xapi_set_last_error(XAPI_ERROR_INVALID_HANDLE);
        guest_cpu()->eax = 0;
        return;
    }
    guest_cpu()->eax = xapi_save_next(search, record);
}

GUEST_FUNCTION(sdk_xapi_find_close_save_game)
{
    const uint32_t handle = guest_arg32(0);
    XapiSaveSearch search;
    const bool known = xapi_save_search_copy(handle, &search, true);
    if (known)
        xapi_find_close(handle);
    else
        xapi_set_last_error(XAPI_ERROR_INVALID_HANDLE);
    guest_cpu()->eax = known;
}

// ---- Save files ---------------------------------------------------------------------------------

// A save file being written beside the one it replaces.
struct XapiSaveBeside {
    uint32_t handle;
    bool reserved; // being opened
    bool failed;   // a write failed or stopped short
    XapiBesideFile file;
};
static XapiSaveBeside xapi_besides[XAPI_SAVE_SLOTS];

static void xapi_beside_mark_failed(uint32_t handle)
{
    std::lock_guard<std::mutex> hold(xapi_save_lock);
    for (XapiSaveBeside& b : xapi_besides)
        if (handle && b.handle == handle)
            b.failed = true;
}

// Opening to replace (write access, disposition 2) writes beside the old file.
GUEST_FUNCTION(sdk_xapi_save_create_file)
{
    const guest_addr path = guest_arg32(0);
    const uint32_t access = guest_arg32(1), share = guest_arg32(2), disposition = guest_arg32(4),
                   flags = guest_arg32(5);
    GuestCpuState* c = guest_cpu();
    XapiBesideFile file;
    const bool replaces = (access & XAPI_WRITE_ACCESS) && disposition == XAPI_SAVE_CREATE_ALWAYS;
    XapiSaveBeside* slot = nullptr;
    if (replaces && xapi_beside_names(path, &file)) {
        std::lock_guard<std::mutex> hold(xapi_save_lock);
        for (XapiSaveBeside& b : xapi_besides)
            if (!b.handle && !b.reserved) {
                slot = &b;
                slot->reserved = true;
                break;
            }
    }
    if (!slot) {
        c->eax = xapi_create_file(path, access, share, disposition, flags);
        return;
    }
    const uint32_t handle = xapi_beside_open(file, access, share);
    {
        std::lock_guard<std::mutex> hold(xapi_save_lock);
        *slot = XapiSaveBeside{};
        if (handle != XAPI_INVALID_HANDLE) {
            slot->handle = handle;
            slot->file = file;
        }
    }
    c->eax = handle;
}

GUEST_FUNCTION(sdk_xapi_save_write_file)
{
    const uint32_t handle = guest_arg32(0), length = guest_arg32(2);
    const guest_addr buffer = guest_arg32(1), count_out = guest_arg32(3), overlapped = guest_arg32(4);
    XapiScratch s(4);
    const guest_addr count = count_out ? count_out : s.at(0);
    const bool ok = xapi_write_file(handle, buffer, length, count, overlapped);
    if (!ok || guest_ld32(count) != length)
        xapi_beside_mark_failed(handle);
    guest_cpu()->eax = ok;
}

GUEST_FUNCTION(sdk_xapi_save_read_file)
{
    const uint32_t handle = guest_arg32(0), length = guest_arg32(2);
    const guest_addr buffer = guest_arg32(1), count_out = guest_arg32(3), overlapped = guest_arg32(4);
    guest_cpu()->eax = xapi_read_file(handle, buffer, length, count_out, overlapped);
}

// Closing a file written beside its old one puts it in the old one's place,
// unless a write failed: then the new file goes and the old one stays.
GUEST_FUNCTION(sdk_xapi_save_close_handle)
{
    const uint32_t handle = guest_arg32(0);
    XapiSaveBeside done{};
    {
        std::lock_guard<std::mutex> hold(xapi_save_lock);
        for (XapiSaveBeside& b : xapi_besides)
            if (handle && b.handle == handle) {
                done = b;
                b = XapiSaveBeside{};
            }
    }
    guest_cpu()->eax = done.handle ? xapi_beside_finish(handle, done.file, !done.failed) : xapi_close_handle(handle);
}

// ---- The signature --------------------------------------------------------------------------------

enum : uint32_t {
    XAPI_SHA1_CONTEXT = 92,
    XAPI_SHA1_BLOCK = 64,
    XAPI_SIG_INNER = 0,
    XAPI_SIG_OUTER = 96,
    XAPI_SIG_PAD = 192,
    XAPI_SIG_DIGEST = 256,
    XAPI_SIG_BYTES = 288,
    XAPI_SIGNATURES = 8,
};

// Fixed, so that a save signed in one run verifies in every later one.
static const uint8_t xapi_signature_key[16] = {0x5A, 0x44, 0x32, 0x73, 0x61, 0x76, 0x65, 0x4B,
                                               0x65, 0x79, 0x2D, 0x30, 0x31, 0x9E, 0x37, 0xC4};
static guest_addr xapi_signatures[XAPI_SIGNATURES];

static bool xapi_signature_known(guest_addr h)
{
    std::lock_guard<std::mutex> hold(xapi_save_lock);
    for (const guest_addr s : xapi_signatures)
        if (h && s == h)
            return true;
    return false;
}

// The key padded with pad into the block's pad area, then hashed into ctx.
static void xapi_signature_pad(guest_addr block, guest_addr ctx, uint8_t pad)
{
    uint8_t bytes[XAPI_SHA1_BLOCK];
    for (uint32_t i = 0; i < XAPI_SHA1_BLOCK; i++)
        bytes[i] = (uint8_t)((i < sizeof xapi_signature_key ? xapi_signature_key[i] : 0) ^ pad);
    guest_write(block + XAPI_SIG_PAD, bytes, sizeof bytes);
    sdk_kernel_call(XAPI_K_SHA1_INIT, {ctx});
    sdk_kernel_call(XAPI_K_SHA1_UPDATE, {ctx, block + XAPI_SIG_PAD, XAPI_SHA1_BLOCK});
}

GUEST_FUNCTION(sdk_xapi_signature_begin)
{
    GuestCpuState* c = guest_cpu();
    const guest_addr block = sdk_heap_alloc(XAPI_SIG_BYTES, true);
    bool placed = false;
    if (block) {
        std::lock_guard<std::mutex> hold(xapi_save_lock);
        for (guest_addr& s : xapi_signatures)
            if (!s) {
                s = block;
                placed = true;
                break;
            }
    }
    if (!placed) {
        sdk_heap_free(block);
        xapi_set_last_error(XAPI_ERROR_NOT_ENOUGH_MEMORY);
        c->eax = XAPI_INVALID_HANDLE;
        return;
    }
    xapi_signature_pad(block, block + XAPI_SIG_INNER, 0x36);
    c->eax = block;
}

GUEST_FUNCTION(sdk_xapi_signature_update)
{
    const guest_addr h = guest_arg32(0), buffer = guest_arg32(1);
    const uint32_t size = guest_arg32(2);
    if (!xapi_signature_known(h)) {
        guest_cpu()->eax = XAPI_ERROR_INVALID_HANDLE;
        return;
    }
    if (size)
        sdk_kernel_call(XAPI_K_SHA1_UPDATE, {h + XAPI_SIG_INNER, buffer, size});
    guest_cpu()->eax = 0;
}

GUEST_FUNCTION(sdk_xapi_signature_end)
{
    const guest_addr h = guest_arg32(0), out = guest_arg32(1);
    if (!xapi_signature_known(h)) {
        guest_cpu()->eax = XAPI_ERROR_INVALID_HANDLE;
        return;
    }
    sdk_kernel_call(XAPI_K_SHA1_FINAL, {h + XAPI_SIG_INNER, h + XAPI_SIG_DIGEST});
    xapi_signature_pad(h, h + XAPI_SIG_OUTER, 0x5C);
    sdk_kernel_call(XAPI_K_SHA1_UPDATE, {h + XAPI_SIG_OUTER, h + XAPI_SIG_DIGEST, XAPI_SIGNATURE_BYTES});
    sdk_kernel_call(XAPI_K_SHA1_FINAL, {h + XAPI_SIG_OUTER, h + XAPI_SIG_DIGEST});
    if (out)
        guest_copy(out, h + XAPI_SIG_DIGEST, XAPI_SIGNATURE_BYTES);
    {
        std::lock_guard<std::mutex> hold(xapi_save_lock);
        for (guest_addr& s : xapi_signatures)
            if (s == h)
                s = 0;
    }
    sdk_heap_free(h);
    guest_cpu()->eax = 0;
}

void xapi_save_reset_for_test()
{
    std::lock_guard<std::mutex> hold(xapi_save_lock);
    for (XapiSaveSearch& s : xapi_save_searches)
        s = XapiSaveSearch{};
    for (XapiSaveBeside& b : xapi_besides)
        b = XapiSaveBeside{};
    for (guest_addr& s : xapi_signatures)
        s = 0;
}

GUEST_MODULE_LIST(title_sdk_xapi_save_functions, "title/sdk/xapi_save", TITLE_SDK_XAPI_SAVE_FUNCTIONS);
