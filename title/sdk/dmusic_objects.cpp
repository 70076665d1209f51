// The music library's object model: guest objects with guest method
// tables, initialisation and class creation, and the loader that turns the
// title's in-memory wave images into wave objects.
#include <cstring>

#include "title/sdk/dmusic.h"
#include "title/sdk/sdk_common.h"

namespace {

const char* const DM_IFACE[DM_KIND_COUNT] = {"loader", "performance", "audio_path", "segment_state", "segment", "wave"};

std::map<guest_addr, DmObject> s_objects;
guest_addr s_tables[DM_KIND_COUNT];
uint32_t s_unknown_reports;

// The method tables, from the address plan's slots; slots the title never
// calls stay 0 (an indirect call there is reported by the dispatch).
bool dm_tables_build(void)
{
    for (int k = 0; k < DM_KIND_COUNT; k++) {
        if (s_tables[k])
            continue;
        uint32_t words = 0;
        for (const SdkPlanEntry& e : SDK_PLAN)
            if (e.iface && std::strcmp(e.iface, DM_IFACE[k]) == 0 && e.slot + 1u > words)
                words = e.slot + 1u;
        const guest_addr table = sdk_heap_alloc(4 * words, true);
        if (!table)
            return false;
        for (const SdkPlanEntry& e : SDK_PLAN)
            if (e.iface && std::strcmp(e.iface, DM_IFACE[k]) == 0)
                guest_st32(table + 4 * e.slot, e.addr);
        s_tables[k] = table;
    }
    return true;
}

} // namespace

std::map<guest_addr, DmObject>& dm_objects(void) { return s_objects; }

guest_addr dmusic_method_table(DmKind kind) { return kind < DM_KIND_COUNT ? s_tables[kind] : 0; }

void dmusic_reset_for_test(void)
{
    s_objects.clear();
    std::memset(s_tables, 0, sizeof s_tables);
    s_unknown_reports = 0;
}

guest_addr dm_object_new(DmKind kind)
{
    if (!dm_tables_build())
        return 0;
    const guest_addr object = sdk_heap_alloc(DM_OBJECT_BYTES, true);
    if (!object)
        return 0;
    guest_st32(object, s_tables[kind]);
    guest_st32(object + 4, DM_OBJECT_TAG);
    DmObject& o = s_objects[object];
    o = DmObject{};
    o.kind = kind;
    return object;
}

DmObject* dm_object_find(guest_addr object, DmKind kind, const char* what)
{
    auto it = s_objects.find(object);
    if (it != s_objects.end() && it->second.kind == kind)
        return &it->second;
    if (s_unknown_reports < 20) {
        s_unknown_reports++;
        DM_REPORT("%s: 0x%08X is not a %s object\n", what, object, DM_IFACE[kind]);
    }
    return nullptr;
}

uint32_t dm_object_release(guest_addr object, DmKind kind, const char* what)
{
    DmObject* o = dm_object_find(object, kind, what);
    if (!o)
        return 0;
    if (--o->refs)
        return o->refs;
    switch (kind) {
    case DM_AUDIO_PATH:
        if (o->buffer)
            dsound_buffer_release(o->buffer);
        break;
    case DM_WAVE:
        // No voice may go on reading memory the title frees next.
        dsound_stop_owner(object);
        break;
    case DM_PERFORMANCE:
        if (o->default_path) {
            const guest_addr path = o->default_path;
            o->default_path = 0;
            dm_object_release(path, DM_AUDIO_PATH, "default audio path");
        }
        break;
    default:
        break;
    }
    s_objects.erase(object);
    sdk_heap_free(object);
    return 0;
}

// ---- Wave images -------------------------------------------------------------------------------

namespace {

enum : uint32_t {
    RIFF_HEADER = 12,
    CHUNK_HEADER = 8,
    FMT_TAG = 0,
    FMT_CHANNELS = 2,
    FMT_RATE = 4,
    FMT_BLOCK_ALIGN = 12,
    FMT_BITS = 14,
    FMT_MIN_BYTES = 16,
    SMPL_LOOPS = 28, // a sample chunk: loop count, then 24-byte loop records
    SMPL_FIRST_LOOP_START = 44,
    SMPL_FIRST_LOOP_END = 48,
    SMPL_ONE_LOOP_BYTES = 60,
    WAVE_MAX_BYTES = 0x1000000,
};

bool tag_is(guest_addr at, const char* tag)
{
    for (int i = 0; i < 4; i++)
        if (guest_ld8(at + i) != (uint8_t)tag[i])
            return false;
    return true;
}

} // namespace

bool dm_wave_parse(guest_addr image, uint32_t bytes, DsSource* out)
{
    if (!image || bytes < RIFF_HEADER || bytes > WAVE_MAX_BYTES || (uint64_t)image + bytes > 0x100000000ull ||
        !tag_is(image, "RIFF") || !tag_is(image + 8, "WAVE")) {
        DM_REPORT("wave image at 0x%08X (%u bytes) is not a RIFF wave\n", image, bytes);
        return false;
    }
    const uint32_t end = bytes - 8 < guest_ld32(image + 4) ? bytes : guest_ld32(image + 4) + 8;
    guest_addr fmt = 0, data = 0;
    uint32_t data_bytes = 0, loop_start = 0, loop_end = 0;
    bool loops = false;
    for (uint32_t at = RIFF_HEADER; at + CHUNK_HEADER <= end;) {
        const guest_addr chunk = image + at;
        const uint32_t size = guest_ld32(chunk + 4);
        const uint32_t room = end - at - CHUNK_HEADER;
        const uint32_t body = size < room ? size : room;
        if (tag_is(chunk, "fmt ") && body >= FMT_MIN_BYTES) {
            fmt = chunk + CHUNK_HEADER;
        } else if (tag_is(chunk, "data")) {
            data = chunk + CHUNK_HEADER;
            data_bytes = body;
        } else if (tag_is(chunk, "smpl") && body >= SMPL_ONE_LOOP_BYTES && guest_ld32(chunk + 8 + SMPL_LOOPS) >= 1) {
            loops = true;
            loop_start = guest_ld32(chunk + 8 + SMPL_FIRST_LOOP_START);
            loop_end = guest_ld32(chunk + 8 + SMPL_FIRST_LOOP_END);
        }
        if (size >= room)
            break;
        at += CHUNK_HEADER + size + (size & 1);
    }
    if (!fmt || !data) {
        DM_REPORT("wave image at 0x%08X has no %s chunk\n", image, fmt ? "data" : "format");
        return false;
    }
    DsSource s;
    if (!dsound_source_make(&s, guest_ld16(fmt + FMT_TAG), guest_ld16(fmt + FMT_CHANNELS), guest_ld32(fmt + FMT_RATE),
                            guest_ld16(fmt + FMT_BITS), guest_ld16(fmt + FMT_BLOCK_ALIGN), data, data_bytes, "wave"))
        return false;
    // A loop inside the samples plays from its start to its end until stopped.
    if (loops && loop_start <= loop_end && loop_end < s.frames) {
        s.loops = 1;
        s.loop_start = loop_start;
        s.frames = loop_end + 1;
    }
    *out = s;
    return true;
}

// ---- Guest entries ------------------------------------------------------------------------

namespace {

enum : uint32_t {
    DESC_VALID = 0x04,
    DESC_MEMORY_LENGTH = 0x340, // 64 bits
    DESC_MEMORY = 0x348,
    DESC_VALID_MEMORY = 0x400,
};

bool guid_is(guest_addr id, guest_addr known)
{
    if (id == known)
        return true;
    if (!id || (uint64_t)id + DM_GUID_BYTES > 0x100000000ull)
        return false;
    for (uint32_t i = 0; i < DM_GUID_BYTES; i++)
        if (guest_ld8(id + i) != guest_ld8(known + i))
            return false;
    return true;
}

uint32_t dm_loader_get_object(guest_addr desc, guest_addr* out)
{
    *out = 0;
    if (!desc || !(guest_ld32(desc + DESC_VALID) & DESC_VALID_MEMORY) || guest_ld32(desc + DESC_MEMORY_LENGTH + 4))
        return DS_E_INVALIDARG;
    DsSource src;
    if (!dm_wave_parse(guest_ld32(desc + DESC_MEMORY), guest_ld32(desc + DESC_MEMORY_LENGTH), &src))
        return DS_E_FAIL;
    const guest_addr wave = dm_object_new(DM_WAVE);
    if (!wave)
        return DS_E_OUTOFMEMORY;
    DmObject& w = s_objects[wave];
    w.src = src;
    // The caller's reference and the loader's own, which slot 8 drops.
    w.refs = 2;
    w.loader_holds = true;
    *out = wave;
    return DS_OK;
}

} // namespace

#define TITLE_SDK_DMUSIC_OBJECTS_FUNCTIONS(FN)         \
    FN(sdk_dmusic_initialize, STDCALL, 0)              \
    FN(sdk_dmusic_create_instance, STDCALL, 4)         \
    FN(sdk_dmusic_return_one, STDCALL, 1)              \
    FN(dmusic_loader_get_object, STDCALL, 4)           \
    FN(dmusic_loader_slot4, STDCALL, 2)                \
    FN(dmusic_loader_set_search_directory, STDCALL, 4) \
    FN(dmusic_loader_collect_garbage, STDCALL, 1)      \
    FN(dmusic_loader_release_object, STDCALL, 2)       \
    FN(dmusic_loader_load_object_from_file, STDCALL, 5)

TITLE_SDK_DMUSIC_OBJECTS_FUNCTIONS(GUEST_DECLARE)

GUEST_FUNCTION(sdk_dmusic_initialize)
{
    SdkLockGuard lock(SDK_LOCK_SOUND);
    guest_cpu()->eax = dm_tables_build() ? DS_OK : DS_E_OUTOFMEMORY;
}

GUEST_FUNCTION(sdk_dmusic_create_instance)
{
    const guest_addr clsid = guest_arg32(0);
    const guest_addr out = guest_arg32(3);
    SdkLockGuard lock(SDK_LOCK_SOUND);
    guest_addr object = 0;
    uint32_t hr = DM_E_CLASS_NOT_AVAILABLE;
    if (guid_is(clsid, DM_CLSID_LOADER) || guid_is(clsid, DM_CLSID_PERFORMANCE)) {
        object = dm_object_new(guid_is(clsid, DM_CLSID_LOADER) ? DM_LOADER : DM_PERFORMANCE);
        hr = object ? DS_OK : DS_E_OUTOFMEMORY;
    } else {
        DM_REPORT("create instance: class at 0x%08X is not the loader's or the performance's\n", clsid);
    }
    if (out)
        guest_st32(out, object);
    guest_cpu()->eax = hr;
}

// Called once at start-up with 0; the title keeps the 1.
GUEST_FUNCTION(sdk_dmusic_return_one) { guest_cpu()->eax = 1; }

GUEST_FUNCTION(dmusic_loader_get_object)
{
    const guest_addr loader = guest_arg32(0);
    const guest_addr desc = guest_arg32(1);
    const guest_addr out = guest_arg32(3);
    SdkLockGuard lock(SDK_LOCK_SOUND);
    guest_addr wave = 0;
    uint32_t hr = DS_E_INVALIDARG;
    if (dm_object_find(loader, DM_LOADER, "get object"))
        hr = dm_loader_get_object(desc, &wave);
    if (out)
        guest_st32(out, wave);
    guest_cpu()->eax = hr;
}

// Called with a descriptor of length 0 before each wave; its purpose is not known.
GUEST_FUNCTION(dmusic_loader_slot4) { guest_cpu()->eax = DS_OK; }

// Waves come from memory only: the folder is never read.
GUEST_FUNCTION(dmusic_loader_set_search_directory) { guest_cpu()->eax = DS_OK; }

GUEST_FUNCTION(dmusic_loader_collect_garbage) { guest_cpu()->eax = DS_OK; }

GUEST_FUNCTION(dmusic_loader_release_object)
{
    const guest_addr object = guest_arg32(1);
    SdkLockGuard lock(SDK_LOCK_SOUND);
    auto it = s_objects.find(object);
    uint32_t hr = DS_FALSE;
    if (it != s_objects.end() && it->second.kind == DM_WAVE && it->second.loader_holds) {
        it->second.loader_holds = false;
        dm_object_release(object, DM_WAVE, "loader release");
        hr = DS_OK;
    }
    guest_cpu()->eax = hr;
}

// Segment files are never loaded by the title (no command posts them).
GUEST_FUNCTION(dmusic_loader_load_object_from_file)
{
    const guest_addr out = guest_arg32(4);
    if (out)
        guest_st32(out, 0);
    guest_cpu()->eax = DM_E_NOT_FOUND;
}

GUEST_MODULE_LIST(title_sdk_dmusic_objects_functions, "title/sdk/dmusic_objects", TITLE_SDK_DMUSIC_OBJECTS_FUNCTIONS);
