#include "title/gfx/shader_table.h"

#include <initializer_list>

#include "runtime/core/mlog.h"
#include "title/core/guest_locals.h"
#include "title/sdk/sdk_plan.h"

MLOG_MODULE("[GFX] ");

namespace {

enum : uint32_t {
    GENERIC_READ = 0x80000000,
    FILE_SHARE_READ = 1,
    OPEN_EXISTING = 3,
    FILE_ATTRIBUTE_READONLY = 1,
    INVALID_HANDLE = 0xFFFFFFFF,
    INVALID_FILE_SIZE = 0xFFFFFFFF,
    PROGRAM_TAIL = 4, // zero bytes after the program, so a run to the end meets zero words
};

// Declaration of each shader number: A, B or C; '-' for the unused 60, 61.
const char SHADER_DECLS[SHADER_COUNT + 1] = "ACBACBACBACBABABABABACBABACBABACBACBACBACBABABABABACBABACBAB--AAB";

uint32_t open_for_read(guest_addr path, uint32_t attributes)
{
    return guest_call_stdcall(gfn::sdk_xapi_create_file,
                              {path, GENERIC_READ, FILE_SHARE_READ, 0, OPEN_EXISTING, attributes, 0});
}

// Formats the title's path format (its %s conversions take the strings in
// order, %% gives %) into buffer, bounded by the path buffer's size: false
// when the path would not fit. Done here rather than by the title's CRT
// formatter, which is given no size.
bool path_format(guest_addr buffer, guest_addr format, std::initializer_list<guest_addr> strings)
{
    char out[RESOURCE_PATH_SIZE];
    uint32_t n = 0;
    auto put = [&](char c) {
        if (n + 1 >= RESOURCE_PATH_SIZE)
            return false;
        out[n++] = c;
        return true;
    };
    const guest_addr* next = strings.begin();
    for (uint32_t i = 0; i < RESOURCE_PATH_SIZE; i++) {
        const char c = (char)guest_ld8(format + i);
        if (c == 0) {
            out[n] = 0;
            for (uint32_t k = 0; k <= n; k++)
                guest_st8(buffer + k, (uint8_t)out[k]);
            return true;
        }
        const char conv = c == '%' ? (char)guest_ld8(format + i + 1) : 0;
        if (conv == 's' && next != strings.end()) {
            const guest_addr str = *next++;
            for (uint32_t j = 0;; j++) {
                const char sc = (char)guest_ld8(str + j);
                if (sc == 0)
                    break;
                if (!put(sc))
                    return false;
            }
            i++;
        } else if (conv == '%') {
            if (!put('%'))
                return false;
            i++;
        } else if (!put(c)) {
            return false;
        }
    }
    return false;
}

} // namespace

guest_addr shader_declaration(uint32_t k)
{
    if (k >= SHADER_COUNT)
        return 0;
    switch (SHADER_DECLS[k]) {
    case 'A':
        return SHADER_DECL_A;
    case 'B':
        return SHADER_DECL_B;
    case 'C':
        return SHADER_DECL_C;
    default:
        return 0;
    }
}

GUEST_FUNCTION(resource_table_load)
{
    GuestLocals locals(4);
    const guest_addr handle = locals.at(0);
    for (uint32_t k = 0; k < SHADER_COUNT; k++) {
        if (k >= SHADER_UNUSED_FIRST && k <= SHADER_UNUSED_LAST)
            continue;
        // A fresh word per shader: a failed load stores 0, never the handle
        // of the shader before it.
        guest_st32(handle, 0);
        const guest_addr name = guest_ld32(SHADER_NAME_TABLE + 4 * k);
        const int32_t hr = (int32_t)guest_call_cdecl(shader_file_load, {name, shader_declaration(k), handle});
        if (hr < 0) {
            LOG_WARN("vertex shader %u did not load (0x%08X); its table entry is 0", k, (uint32_t)hr);
            guest_st32(handle, 0);
        }
        guest_st32(MODEL_SHADER_TABLE + 4 * k, guest_ld32(handle));
    }
}

GUEST_FUNCTION(shader_file_load)
{
    const guest_addr name = guest_arg32(0);
    const guest_addr decl = guest_arg32(1);
    const guest_addr handle_out = guest_arg32(2);
    GuestLocals locals(RESOURCE_PATH_SIZE + 4);
    const guest_addr path = locals.at(0), read = locals.at(RESOURCE_PATH_SIZE);

    uint32_t result = guest_call_cdecl(resource_path_resolve, {path, name});
    if ((int32_t)result < 0) {
        guest_cpu()->eax = result;
        return;
    }
    const uint32_t file = open_for_read(path, FILE_ATTRIBUTE_READONLY);
    if (file == INVALID_HANDLE) {
        guest_cpu()->eax = RESOURCE_E_FAIL;
        return;
    }
    const uint32_t size = guest_call_stdcall(gfn::sdk_xapi_get_file_size, {file, 0});
    // A size that would wrap with the zero tail is refused like a failed allocation.
    const guest_addr buffer = size == INVALID_FILE_SIZE || size > UINT32_MAX - PROGRAM_TAIL
                                  ? 0
                                  : guest_call_cdecl(gfn::guest_crt_new, {size + PROGRAM_TAIL});
    if (buffer == 0) {
        guest_call_stdcall(gfn::sdk_xapi_close_handle, {file});
        guest_cpu()->eax = RESOURCE_E_FAIL;
        return;
    }
    for (uint32_t i = 0; i < size + PROGRAM_TAIL; i++)
        guest_st8(buffer + i, 0);
    // The byte count is not checked: a short read leaves the rest zero.
    guest_call_stdcall(gfn::sdk_xapi_read_file, {file, buffer, size, read, 0});
    result = guest_call_stdcall(gfn::sdk_d3d_create_vertex_shader, {decl, buffer, handle_out, 0});
    guest_call_stdcall(gfn::sdk_xapi_close_handle, {file});
    guest_call_cdecl(gfn::guest_crt_delete, {buffer});
    guest_cpu()->eax = result;
}

GUEST_FUNCTION(resource_path_resolve)
{
    const guest_addr buffer = guest_arg32(0);
    const guest_addr name = guest_arg32(1);
    uint32_t result = RESOURCE_E_INVALIDARG;
    if (name != 0 && buffer != 0) {
        // The name and the prefixed path must fit the 516-byte buffers of the
        // loaders; a longer one is a bad argument, and nothing is written past.
        uint32_t len = 0;
        while (len < RESOURCE_PATH_SIZE && guest_ld8(name + len) != 0)
            len++;
        bool fits = len < RESOURCE_PATH_SIZE;
        if (fits) {
            for (uint32_t i = 0; i <= len; i++)
                guest_st8(buffer + i, guest_ld8(name + i));
            if (len < 2 || guest_ld8(name + 1) != ':')
                fits = path_format(buffer, RESOURCE_PATH_FORMAT, {RESOURCE_PATH_PREFIX, name});
        }
        if (!fits) {
            LOG_WARN("resource path for the name at 0x%08X does not fit %u bytes", name, (unsigned)RESOURCE_PATH_SIZE);
            guest_st8(buffer, 0);
        } else {
            const uint32_t file = open_for_read(buffer, 0);
            if (file == INVALID_HANDLE) {
                result = RESOURCE_E_NOT_FOUND;
            } else {
                guest_call_stdcall(gfn::sdk_xapi_close_handle, {file});
                result = RESOURCE_OK;
            }
        }
    }
    guest_cpu()->eax = result;
}
GUEST_MODULE_LIST(title_gfx_shader_table_planned_functions, "title/gfx/shader_table",
                  TITLE_GFX_SHADER_TABLE_PLANNED_FUNCTIONS);
