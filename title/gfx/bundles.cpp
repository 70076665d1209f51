#include "title/gfx/bundles.h"

#include "runtime/core/mlog.h"
#include "title/core/guest_locals.h"
#include "title/gfx/shader_table.h"
#include "title/sdk/sdk_plan.h"

MLOG_MODULE("[GFX] ");

namespace {

enum : uint32_t {
    GENERIC_READ = 0x80000000,
    FILE_SHARE_READ = 1,
    OPEN_EXISTING = 3,
    FILE_ATTRIBUTE_READONLY = 1,
    INVALID_HANDLE = 0xFFFFFFFF,
};

void read_into(uint32_t file, guest_addr to, uint32_t bytes, guest_addr count_word)
{
    guest_call_stdcall(gfn::sdk_xapi_read_file, {file, to, bytes, count_word, 0});
}

} // namespace

uint32_t xpr_header_size(guest_addr header)
{
    switch ((guest_ld32(header) >> XPR_TYPE_SHIFT) & XPR_TYPE_MASK) {
    case XPR_TYPE_PALETTE:
        return XPR_PALETTE_HEADER;
    case XPR_TYPE_TEXTURE:
    case XPR_TYPE_SURFACE:
        return XPR_IMAGE_HEADER;
    default:
        return 0;
    }
}

uint32_t xpr_load(guest_addr b, guest_addr name, uint32_t count, uint32_t word, uint32_t* header_bytes)
{
    *header_bytes = 0;
    const uint32_t path_bytes = RESOURCE_PATH_SIZE;
    GuestLocals locals(path_bytes + XPR_FILE_PREFIX + 4);
    const guest_addr path = locals.at(0), prefix = locals.at(path_bytes), got = locals.at(path_bytes + XPR_FILE_PREFIX);
    if ((int32_t)guest_call_cdecl(resource_path_resolve, {path, name}) < 0)
        return XPR_E_FAIL;
    const uint32_t file = guest_call_stdcall(
        gfn::sdk_xapi_create_file, {path, GENERIC_READ, FILE_SHARE_READ, 0, OPEN_EXISTING, FILE_ATTRIBUTE_READONLY, 0});
    if (file == INVALID_HANDLE)
        return XPR_E_FAIL;
    auto fail = [&](uint32_t hr) {
        guest_call_stdcall(gfn::sdk_xapi_close_handle, {file});
        return hr;
    };
    for (uint32_t i = 0; i < XPR_FILE_PREFIX; i += 4)
        guest_st32(prefix + i, 0);
    read_into(file, prefix, XPR_FILE_PREFIX, got);
    if (guest_ld32(prefix + XPR_FILE_TAG) != XPR_TAG)
        return fail(XPR_E_INVALIDARG);
    const uint32_t total = guest_ld32(prefix + XPR_FILE_TOTAL), split = guest_ld32(prefix + XPR_FILE_HEADER);
    // The two sizes come from the file: a header part shorter than the
    // prefix or longer than the file is no bundle.
    if (split < XPR_FILE_PREFIX || total < split) {
        LOG_WARN("bundle with header size %u and total size %u refused", split, total);
        return fail(XPR_E_INVALIDARG);
    }
    const uint32_t hbytes = split - XPR_FILE_PREFIX, dbytes = total - split;
    const guest_addr headers = guest_call_cdecl(gfn::guest_crt_new, {hbytes});
    const guest_addr data = guest_call_stdcall(gfn::sdk_d3d_alloc_contiguous, {dbytes, XPR_DATA_ALIGN});
    if ((hbytes && !headers) || (dbytes && !data)) {
        if (headers)
            guest_call_cdecl(gfn::guest_crt_delete, {headers});
        if (data)
            guest_call_stdcall(gfn::sdk_xapi_physical_free, {data});
        return fail(XPR_E_OUTOFMEMORY);
    }
    guest_st32(b + XPR_BUNDLE_HEADERS, headers);
    guest_st32(b + XPR_BUNDLE_DATA, data);
    read_into(file, headers, hbytes, got);
    read_into(file, data, dbytes, got);
    guest_call_stdcall(gfn::sdk_xapi_close_handle, {file});

    // The walk stays inside the header block: a header or user-data block
    // running past its end, or one that cannot be sized, ends it.
    uint32_t at = 0;
    for (uint32_t i = 0; i < count && at + XPR_USER_DATA_HEADER <= hbytes; i++) {
        const guest_addr h = headers + at;
        if (guest_ld32(h) & XPR_USER_DATA) {
            const uint64_t next = (uint64_t)at + XPR_USER_DATA_HEADER + guest_ld32(h + 4);
            if (next > hbytes)
                break;
            at = (uint32_t)next;
            continue;
        }
        const uint32_t size = guest_call_cdecl(xpr_resource_header_size, {h});
        if (size == 0 || at + size > hbytes)
            break;
        guest_call_stdcall(gfn::sdk_d3d_register_resource, {h, data});
        at += size;
    }
    guest_st32(b + XPR_BUNDLE_COUNT, count);
    guest_st32(b + XPR_BUNDLE_WORD, word);
    *header_bytes = hbytes;
    return 0;
}

GUEST_FUNCTION(xpr_bundle_load)
{
    const guest_addr b = guest_cpu()->ecx;
    const guest_addr name = guest_arg32(0);
    const uint32_t count = guest_arg32(1);
    const uint32_t word = guest_arg32(2);
    uint32_t hbytes = 0;
    guest_cpu()->eax = xpr_load(b, name, count, word, &hbytes);
}

GUEST_FUNCTION(xpr_resource_header_size)
{
    const guest_addr h = guest_arg32(0);
    guest_cpu()->eax = xpr_header_size(h);
}

GUEST_FUNCTION(xpr_bundle_init)
{
    const guest_addr b = guest_cpu()->ecx;
    for (uint32_t i = 0; i < XPR_BUNDLE_SIZE; i += 4)
        guest_st32(b + i, 0);
    guest_cpu()->eax = b;
}

GUEST_FUNCTION(xpr_bundle_free)
{
    const guest_addr b = guest_cpu()->ecx;
    const guest_addr headers = guest_ld32(b + XPR_BUNDLE_HEADERS), data = guest_ld32(b + XPR_BUNDLE_DATA);
    if (headers)
        guest_call_cdecl(gfn::guest_crt_delete, {headers});
    if (data)
        guest_call_stdcall(gfn::sdk_xapi_physical_free, {data});
    for (uint32_t i = 0; i < XPR_BUNDLE_SIZE; i += 4)
        guest_st32(b + i, 0);
}
GUEST_MODULE_LIST(title_gfx_bundles_planned_functions, "title/gfx/bundles", TITLE_GFX_BUNDLE_PLANNED_FUNCTIONS);
