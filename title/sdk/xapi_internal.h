// Helpers the system library's files share: guest scratch records below the
// caller's stack (the kernel exports take their records by guest address),
// bounded guest strings and the object attributes of a path.
#pragma once

#include <cstdint>
#include <cstring>

#include "runtime/core/guest_cpu.h"
#include "runtime/core/guest_mem.h"
#include "title/sdk/xapi.h"

// Reserves bytes on the calling thread's guest stack for records handed to a
// kernel export; esp goes back when the scope ends. Kernel calls made in the
// scope push below the reservation.
class XapiScratch {
public:
    explicit XapiScratch(uint32_t bytes)
    {
        GuestCpuState* c = guest_cpu();
        saved_ = c->esp;
        c->esp = (c->esp - ((bytes + 15) & ~15u)) & ~15u;
        base_ = c->esp;
        guest_fill(base_, 0, bytes);
    }
    ~XapiScratch() { guest_cpu()->esp = saved_; }
    XapiScratch(const XapiScratch&) = delete;
    XapiScratch& operator=(const XapiScratch&) = delete;
    guest_addr at(uint32_t offset) const { return base_ + offset; }

private:
    uint32_t saved_;
    guest_addr base_;
};

// Reads a zero-terminated 8-bit guest string into out (capacity bytes).
// False, with out empty, for a null address or a string that does not fit.
inline bool xapi_read_string(guest_addr s, char* out, uint32_t capacity)
{
    out[0] = 0;
    if (s == 0 || capacity == 0)
        return false;
    for (uint32_t i = 0; i < capacity; i++) {
        out[i] = (char)guest_ld8(s + i);
        if (out[i] == 0)
            return true;
    }
    out[0] = 0;
    return false;
}

// Records of a named object in scratch memory: an 8-bit counted string and
// the object attributes that name it (case-insensitive, no root).
enum : uint32_t {
    XAPI_OA_ROOT = 0,
    XAPI_OA_NAME = 4,
    XAPI_OA_ATTRIBUTES = 8,
    XAPI_OA_BYTES = 12,
    XAPI_STRING_LENGTH = 0,
    XAPI_STRING_MAX = 2,
    XAPI_STRING_BUFFER = 4,
    XAPI_STRING_BYTES = 8,
    XAPI_OBJ_CASE_INSENSITIVE = 0x40,
};

// Writes the counted string of text at str (text copied to text_at).
inline void xapi_put_string(guest_addr str, guest_addr text_at, const char* text)
{
    const uint32_t n = (uint32_t)strlen(text);
    guest_write(text_at, text, n + 1);
    guest_st16(str + XAPI_STRING_LENGTH, (uint16_t)n);
    guest_st16(str + XAPI_STRING_MAX, (uint16_t)(n + 1));
    guest_st32(str + XAPI_STRING_BUFFER, text_at);
}

// Object attributes naming path, laid out at base (needs
// XAPI_OA_BYTES + XAPI_STRING_BYTES + strlen + 1 bytes). Returns base.
inline guest_addr xapi_put_attributes(guest_addr base, const char* path)
{
    const guest_addr str = base + XAPI_OA_BYTES, text = str + XAPI_STRING_BYTES;
    xapi_put_string(str, text, path);
    guest_st32(base + XAPI_OA_ROOT, 0);
    guest_st32(base + XAPI_OA_NAME, str);
    guest_st32(base + XAPI_OA_ATTRIBUTES, XAPI_OBJ_CASE_INSENSITIVE);
    return base;
}
enum : uint32_t {
    XAPI_ATTRIBUTES_ROOM = XAPI_OA_BYTES + XAPI_STRING_BYTES + XAPI_PATH_MAX + 4
};

// Kernel status helpers.
enum : uint32_t {
    XAPI_STATUS_PENDING = 0x103,
    XAPI_STATUS_END_OF_FILE = 0xC0000011,
    XAPI_STATUS_NO_MORE_FILES = 0x80000006,
};
inline bool xapi_status_ok(uint32_t status) { return (int32_t)status >= 0; }

// Kernel-side helpers of xapi_file.cpp used by the save entries.
// Opens a file by console path with NT arguments; handle or
// XAPI_INVALID_HANDLE (last error set).
uint32_t xapi_nt_open(const char* path, uint32_t access, uint32_t share, uint32_t nt_disposition, uint32_t options);
// Renames an open file inside its folder (plain name), replacing one there.
uint32_t xapi_nt_rename(uint32_t handle, const char* plain_name);

// A file written beside the one it replaces ("<path>.new"), which takes the
// old one's place only when it is finished whole: a write that fails or
// stops part-way never destroys the old file.
struct XapiBesideFile {
    char temporary[XAPI_PATH_MAX + 8];
    char final_name[XAPI_PATH_MAX]; // the plain name, in the same folder
};
// The names for the guest path; false for a path without a file name or too long.
bool xapi_beside_names(guest_addr path, XapiBesideFile* out);
// Opens the beside file for writing (replacing an older one); handle or
// XAPI_INVALID_HANDLE with the last error set.
uint32_t xapi_beside_open(const XapiBesideFile& file, uint32_t access, uint32_t share);
// Closes it: kept, it replaces the old file; otherwise (or when that fails)
// it is removed and the old file stays. True when it took the old one's place.
bool xapi_beside_finish(uint32_t handle, const XapiBesideFile& file, bool keep);
