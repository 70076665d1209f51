#include "title/sound/sound_player.h"

#include <string>

#include "title/core/guest_locals.h"

enum : uint32_t {
    DM_DESCRIPTOR_BYTES = 0x350,
    DM_DESC_SIZE = 0x000,
    DM_DESC_VALID = 0x004,
    DM_DESC_CLASS = 0x008,
    DM_DESC_MEMORY_LENGTH = 0x340, // 64 bits
    DM_DESC_MEMORY = 0x348,
    DM_DESC_CLASS_AND_MEMORY = 0x402,
    LOCAL_ALLOC_ZERO = 0x40,
    FILE_READ = 0x80000000,
    FILE_SHARE_READ = 1,
    FILE_OPEN_EXISTING = 3,
    FILE_FLAGS_WAVE_BANK = 0x10000080,
    FILE_FLAGS_SCRIPT = 0x08000080,
    INVALID_HANDLE = 0xFFFFFFFF,
    WAVE_BANK_PATH_BYTES = 256,
    SCRIPT_PATH_BYTES = 260,
    RIFF_MIN_BYTES = 0x74, // the last tag written ends here
    RIFF_FMT_LENGTH = 0x30,
    RIFF_FMT_LENGTH_EXTENDED = 0x3C,
    STRING_SCAN_LIMIT = 4096,
};

// ---- Lists --------------------------------------------------------------------------------

void sound_list_init(guest_addr sentinel)
{
    guest_st32(sentinel + SND_NODE_NEXT, sentinel);
    guest_st32(sentinel + NODE_PREV, sentinel);
}

void sound_list_append(guest_addr sentinel, guest_addr node)
{
    const guest_addr last = guest_ld32(sentinel + NODE_PREV);
    guest_st32(node + SND_NODE_NEXT, sentinel);
    guest_st32(node + NODE_PREV, last);
    guest_st32(last + SND_NODE_NEXT, node);
    guest_st32(sentinel + NODE_PREV, node);
}

void sound_list_unlink(guest_addr node)
{
    const guest_addr next = guest_ld32(node + SND_NODE_NEXT), prev = guest_ld32(node + NODE_PREV);
    guest_st32(prev + SND_NODE_NEXT, next);
    guest_st32(next + NODE_PREV, prev);
}

uint32_t sound_player_wave_count(guest_addr player)
{
    const guest_addr first = guest_ld32(player + PL_WAVES_FIRST), end = guest_ld32(player + PL_WAVES_END);
    return first == 0 || end < first ? 0 : (end - first) / WAVE_ENTRY_BYTES;
}

uint32_t sound_player_instrument_count(guest_addr player)
{
    const guest_addr instruments = guest_ld32(player + PL_INSTRUMENTS);
    return instruments == 0 ? 0 : guest_ld32(instruments - 4);
}

static guest_addr crt_new(uint32_t bytes) { return guest_call_cdecl(gfn::guest_crt_new, {bytes}); }
static void crt_delete(guest_addr block)
{
    if (block)
        guest_call_cdecl(gfn::guest_crt_delete, {block});
}

// Appends {object, image} to the wave list, growing its storage as needed.
static bool wave_list_append(guest_addr player, guest_addr object, guest_addr image)
{
    guest_addr first = guest_ld32(player + PL_WAVES_FIRST), end = guest_ld32(player + PL_WAVES_END);
    if (first == 0 || end >= guest_ld32(player + PL_WAVES_CAP)) {
        const uint32_t n = sound_player_wave_count(player);
        const uint32_t cap = n == 0 ? 4 : 2 * n;
        const guest_addr grown = crt_new(cap * WAVE_ENTRY_BYTES);
        if (grown == 0)
            return false;
        for (uint32_t i = 0; i < n * WAVE_ENTRY_BYTES; i += 4)
            guest_st32(grown + i, guest_ld32(first + i));
        crt_delete(first);
        first = grown;
        end = grown + n * WAVE_ENTRY_BYTES;
        guest_st32(player + PL_WAVES_FIRST, first);
        guest_st32(player + PL_WAVES_CAP, grown + cap * WAVE_ENTRY_BYTES);
    }
    guest_st32(end + WAVE_ENTRY_OBJECT, object);
    guest_st32(end + WAVE_ENTRY_IMAGE, image);
    guest_st32(player + PL_WAVES_END, end + WAVE_ENTRY_BYTES);
    return true;
}

GUEST_FUNCTION(sound_player_construct)
{
    const guest_addr player = guest_cpu()->ecx;
    const uint32_t performance = guest_arg32(0), loader = guest_arg32(1);
    guest_st32(player + PL_PERFORMANCE, performance);
    guest_st32(player + PL_LOADER, loader);
    static const uint32_t cleared[] = {0x30,     PL_WAVES_FIRST, PL_WAVES_END,  PL_WAVES_CAP, PL_IMAGE,      PL_SCRIPT,
                                       PL_MIX_A, PL_MUTE,        PL_DOWNLOADED, PL_ENVELOPES, PL_INSTRUMENTS};
    for (uint32_t off : cleared)
        guest_st32(player + off, 0);
    guest_st32(player + PL_LEVEL, SOUND_LEVEL_FULL);
    guest_st32(player + PL_MIX_B, 1);
    guest_st32(player + PL_STEREO, 1);
    const guest_addr sentinel = crt_new(TRACK_NODE_BYTES);
    guest_st32(player + PL_TRACKS, sentinel);
    if (sentinel)
        sound_list_init(sentinel);
    guest_st32(player + PL_TRACK_COUNT, 0);
    guest_cpu()->eax = player;
}

static void clear(guest_addr player)
{
    const guest_addr loader = guest_ld32(player + PL_LOADER), performance = guest_ld32(player + PL_PERFORMANCE);
    const uint32_t n = sound_player_wave_count(player);
    for (uint32_t i = 0; i < n; i++) {
        const guest_addr object = guest_ld32(guest_ld32(player + PL_WAVES_FIRST) + i * WAVE_ENTRY_BYTES);
        if (guest_ld32(player + PL_DOWNLOADED))
            sound_method(object, DM_OBJECT_UNLOAD, performance);
        sound_method(loader, DM_LOADER_RELEASE_OBJECT, object);
        if (object)
            sound_method(object, DM_RELEASE);
    }
    if (const guest_addr image = guest_ld32(player + PL_IMAGE)) {
        guest_call_stdcall(gfn::sdk_xapi_local_free, {image});
        guest_st32(player + PL_IMAGE, 0);
    }
    crt_delete(guest_ld32(player + PL_WAVES_FIRST));
    guest_st32(player + PL_WAVES_FIRST, 0);
    guest_st32(player + PL_WAVES_END, 0);
    guest_st32(player + PL_WAVES_CAP, 0);
    guest_st32(player + PL_DOWNLOADED, 0);
    sound_method(loader, DM_LOADER_COLLECT_GARBAGE);
}

GUEST_FUNCTION(sound_player_clear) { clear(guest_cpu()->ecx); }

GUEST_FUNCTION(sound_player_destroy)
{
    const guest_addr player = guest_cpu()->ecx;
    guest_call_thiscall(gfn::sound_player_stop_tracks, player, {0xFFFFFFFF, 0xFFFFFFFF});
    crt_delete(guest_ld32(player + PL_SCRIPT));
    guest_st32(player + PL_SCRIPT, 0);
    clear(player);
    sound_method(guest_ld32(player + PL_LOADER), DM_LOADER_COLLECT_GARBAGE);
    if (const guest_addr sentinel = guest_ld32(player + PL_TRACKS)) {
        guest_addr node = guest_ld32(sentinel + SND_NODE_NEXT);
        for (uint32_t guard = 0; node != sentinel && node != 0 && guard < 0x10000; guard++) {
            const guest_addr next = guest_ld32(node + SND_NODE_NEXT);
            crt_delete(node);
            node = next;
        }
        crt_delete(sentinel);
    }
    guest_st32(player + PL_TRACKS, 0);
    guest_st32(player + PL_TRACK_COUNT, 0);
}

// Writes the chunk tags over a wave image (4 bytes from each title string).
static void write_tags(guest_addr wave)
{
    auto tag = [](guest_addr at, guest_addr from) { guest_st32(at, guest_ld32(from)); };
    tag(wave + 0x00, SOUND_TAG_RIFF);
    tag(wave + 0x08, SOUND_TAG_WAVE);
    tag(wave + 0x0C, SOUND_TAG_FMT);
    if (guest_ld32(wave + RIFF_FMT_LENGTH) == RIFF_FMT_LENGTH_EXTENDED) {
        tag(wave + 0x2C, SOUND_TAG_FACT);
        tag(wave + 0x70, SOUND_TAG_DATA);
    } else {
        tag(wave + 0x2C, SOUND_TAG_DATA);
    }
}

// The table layout of an image copy of `size` bytes, checked against its
// size: the wave offsets, the instrument table and every wave image (with
// the tags written into it) must lie inside. Fills the player's two table
// words; false (reported) when the image does not hold together.
static bool image_tables(guest_addr player, guest_addr copy, uint32_t size)
{
    const uint32_t n = size >= 4 ? guest_ld32(copy) : 0;
    if (size < 4 || n > (size - 4) / 4 - 1) {
        SOUND_REPORT("wave bank image of %u bytes: %u waves do not fit\n", size, n);
        return false;
    }
    const uint32_t m = guest_ld32(copy + 4 + 4 * n);
    const uint64_t tables_end = 12ull + 4ull * n + (uint64_t)INSTRUMENT_BYTES * m;
    if (tables_end > size) {
        SOUND_REPORT("wave bank image of %u bytes: %u instruments do not fit\n", size, m);
        return false;
    }
    for (uint32_t i = 0; i < n; i++) {
        const uint32_t offset = guest_ld32(copy + 4 + 4 * i);
        const uint64_t riff_end = offset >= size ? 0 : (uint64_t)offset + guest_ld32(copy + offset + 4) + 8;
        if (offset >= size || size - offset < RIFF_MIN_BYTES || riff_end > size) {
            SOUND_REPORT("wave %u of a bank image lies outside its %u bytes\n", i, size);
            return false;
        }
    }
    guest_st32(player + PL_INSTRUMENTS, copy + 8 + 4 * n);
    guest_st32(player + PL_ENVELOPES, copy + 4 + 4 * n + INSTRUMENT_BYTES * (m + 1));
    return true;
}

static uint32_t set_search_directory(guest_addr loader)
{
    return sound_method(loader, DM_LOADER_SET_SEARCH_DIRECTORY, SOUND_GUID_SEARCH_DIRECTORY,
                        guest_ld32(SOUND_MEDIA_PATH), 1);
}

// Turns every wave image of the copy into a music-library object: 1, 0 when
// one is refused, -1 when the search folder cannot be set.
static int32_t load_waves(guest_addr player, guest_addr copy)
{
    const guest_addr loader = guest_ld32(player + PL_LOADER);
    const uint32_t n = guest_ld32(copy);
    for (uint32_t i = 0; i < n; i++) {
        const guest_addr wave = copy + guest_ld32(copy + 4 + 4 * i);
        write_tags(wave);
        GuestLocals frame(DM_DESCRIPTOR_BYTES + 16);
        const guest_addr desc = frame.at(0), out = frame.at(DM_DESCRIPTOR_BYTES);
        guest_fill(desc, 0, DM_DESCRIPTOR_BYTES);
        guest_st32(desc + DM_DESC_SIZE, DM_DESCRIPTOR_BYTES);
        guest_st32(desc + DM_DESC_VALID, DM_DESC_CLASS_AND_MEMORY);
        for (uint32_t k = 0; k < 16; k += 4)
            guest_st32(desc + DM_DESC_CLASS + k, guest_ld32(SOUND_CLSID_SEGMENT + k));
        guest_st32(desc + DM_DESC_MEMORY, wave);
        sound_method(loader, DM_LOADER_CACHE_OBJECT, desc);
        guest_st64(desc + DM_DESC_MEMORY_LENGTH, (uint64_t)guest_ld32(wave + 4) + 8);
        guest_st32(desc + DM_DESC_VALID, DM_DESC_CLASS_AND_MEMORY);
        guest_st32(out, 0);
        if ((int32_t)sound_method(loader, DM_LOADER_GET_OBJECT, desc, SOUND_IID_SEGMENT, out) < 0)
            return 0;
        if ((int32_t)set_search_directory(loader) < 0)
            return -1;
        if (!wave_list_append(player, guest_ld32(out), wave))
            return 0;
    }
    return 1;
}

GUEST_FUNCTION(sound_bank_image_load)
{
    const guest_addr player = guest_cpu()->ecx, image = guest_arg32(0);
    const uint32_t size = guest_arg32(1);
    clear(player);
    int32_t result = 0;
    const guest_addr copy = guest_call_stdcall(gfn::sdk_xapi_local_alloc, {LOCAL_ALLOC_ZERO, size});
    guest_st32(player + PL_IMAGE, copy);
    if (copy != 0) {
        sound_copy(copy, image, size);
        if (image_tables(player, copy, size)) {
            result = load_waves(player, copy);
            if (result == 1 && (int32_t)set_search_directory(guest_ld32(player + PL_LOADER)) < 0)
                guest_call_stdcall(gfn::sdk_xapi_debug_print, {SOUND_MSG_SEARCH_FAILED});
        }
    }
    guest_cpu()->eax = (uint32_t)result;
}

// Length of a guest string, or -1 when it runs past the scan limit.
static int32_t guest_strlen(guest_addr s)
{
    for (uint32_t i = 0; i < STRING_SCAN_LIMIT; i++)
        if (guest_ld8(s + i) == 0)
            return (int32_t)i;
    return -1;
}

// Formats the sound folder and a file name with the title's path format into
// a buffer of `bytes` bytes, refusing (reported) a path that would not fit.
// The format holds only %s conversions; its length plus both strings bounds
// the result.
static bool format_path(guest_addr buffer, uint32_t bytes, guest_addr name)
{
    const guest_addr folder = guest_ld32(SOUND_MEDIA_PATH);
    const int32_t lf = guest_strlen(SOUND_PATH_FORMAT), lp = guest_strlen(folder), ln = guest_strlen(name);
    bool plain = lf >= 0;
    for (int32_t i = 0; plain && i < lf; i++)
        if (guest_ld8(SOUND_PATH_FORMAT + i) == '%')
            plain = guest_ld8(SOUND_PATH_FORMAT + i + 1) == 's' && ++i;
    if (!plain || lp < 0 || ln < 0 || (uint64_t)lf + lp + ln + 1 > bytes) {
        SOUND_REPORT("sound file path does not fit its %u-byte buffer: not opened\n", bytes);
        return false;
    }
    guest_call_cdecl(gfn::guest_crt_sprintf, {buffer, SOUND_PATH_FORMAT, folder, name});
    return true;
}

static uint32_t open_file(guest_addr path, uint32_t flags)
{
    return guest_call_stdcall(gfn::sdk_xapi_create_file,
                              {path, FILE_READ, FILE_SHARE_READ, 0, FILE_OPEN_EXISTING, flags, 0});
}

// Reads the whole file into a new block from `alloc`; the block, or 0.
static guest_addr read_whole(uint32_t handle, uint32_t* size_out, bool heap)
{
    const uint32_t size = guest_call_stdcall(gfn::sdk_xapi_get_file_size, {handle, 0});
    const guest_addr block = heap ? guest_call_stdcall(gfn::sdk_xapi_local_alloc, {LOCAL_ALLOC_ZERO, size})
                                  : guest_call_cdecl(gfn::guest_crt_new, {size});
    if (block != 0) {
        GuestLocals read(4);
        guest_call_stdcall(gfn::sdk_xapi_read_file, {handle, block, size, read.at(0), 0});
    }
    guest_call_stdcall(gfn::sdk_xapi_close_handle, {handle});
    *size_out = size;
    return block;
}

GUEST_FUNCTION(sound_bank_file_load)
{
    const guest_addr player = guest_cpu()->ecx, name = guest_arg32(0);
    clear(player);
    int32_t result = 0;
    GuestLocals path(WAVE_BANK_PATH_BYTES);
    if (format_path(path.at(0), WAVE_BANK_PATH_BYTES, name)) {
        const uint32_t handle = open_file(path.at(0), FILE_FLAGS_WAVE_BANK);
        if (handle != INVALID_HANDLE && handle != 0) {
            uint32_t size = 0;
            const guest_addr copy = read_whole(handle, &size, true);
            guest_st32(player + PL_IMAGE, copy);
            if (copy != 0 && image_tables(player, copy, size))
                result = load_waves(player, copy);
        }
    }
    guest_cpu()->eax = (uint32_t)result;
}

GUEST_FUNCTION(sound_player_script_copy)
{
    const guest_addr player = guest_cpu()->ecx, data = guest_arg32(0);
    const uint32_t size = guest_arg32(1);
    crt_delete(guest_ld32(player + PL_SCRIPT));
    const guest_addr block = crt_new(size);
    guest_st32(player + PL_SCRIPT, block);
    if (block)
        sound_copy(block, data, size);
    guest_cpu()->eax = block != 0 || size == 0 ? 1 : 0;
}

GUEST_FUNCTION(sound_file_load)
{
    const guest_addr player = guest_cpu()->ecx, name = guest_arg32(0);
    uint32_t result = 0;
    GuestLocals path(SCRIPT_PATH_BYTES);
    if (format_path(path.at(0), SCRIPT_PATH_BYTES, name)) {
        const uint32_t handle = open_file(path.at(0), FILE_FLAGS_SCRIPT);
        if (handle != INVALID_HANDLE && handle != 0) {
            crt_delete(guest_ld32(player + PL_SCRIPT));
            uint32_t size = 0;
            const guest_addr block = read_whole(handle, &size, false);
            guest_st32(player + PL_SCRIPT, block);
            result = block != 0 ? 1 : 0;
        }
    }
    guest_cpu()->eax = result;
}

GUEST_FUNCTION(sound_player_download)
{
    const guest_addr player = guest_cpu()->ecx;
    const uint32_t n = sound_player_wave_count(player);
    for (uint32_t i = 0; i < n; i++)
        sound_method(guest_ld32(guest_ld32(player + PL_WAVES_FIRST) + i * WAVE_ENTRY_BYTES), DM_OBJECT_DOWNLOAD,
                     guest_ld32(player + PL_PERFORMANCE));
    guest_st32(player + PL_DOWNLOADED, 1);
}

GUEST_FUNCTION(sound_player_get_track_count) { guest_cpu()->eax = guest_ld32(guest_cpu()->ecx + PL_TRACK_COUNT); }

static void apply_all(guest_addr player)
{
    const guest_addr tracks = guest_ld32(player + PL_TRACKS);
    if (tracks == 0)
        return;
    for (guest_addr node = guest_ld32(tracks + SND_NODE_NEXT); node != tracks && node != 0;
         node = guest_ld32(node + SND_NODE_NEXT)) {
        const guest_addr track = node + NODE_ELEMENT;
        const guest_addr voices = guest_ld32(track + TR_VOICES);
        if (voices == 0)
            continue;
        for (guest_addr v = guest_ld32(voices + SND_NODE_NEXT); v != voices && v != 0;
             v = guest_ld32(v + SND_NODE_NEXT))
            guest_call_thiscall(gfn::sound_player_apply_voice, player,
                                {track, v + NODE_ELEMENT, 0, 0xFFFFFFFF, 0xFFFFFFFF});
    }
}

GUEST_FUNCTION(sound_player_apply_all) { apply_all(guest_cpu()->ecx); }

static void set_if_changed(uint32_t field)
{
    const guest_addr player = guest_cpu()->ecx;
    const uint32_t value = guest_arg32(0);
    if (guest_ld32(player + field) == value)
        return;
    guest_st32(player + field, value);
    apply_all(player);
}

GUEST_FUNCTION(sound_player_set_level) { set_if_changed(PL_LEVEL); }
GUEST_FUNCTION(sound_player_set_mute) { set_if_changed(PL_MUTE); }
GUEST_FUNCTION(sound_player_set_stereo) { set_if_changed(PL_STEREO); }

GUEST_FUNCTION(sound_player_set_mode)
{
    const guest_addr player = guest_cpu()->ecx;
    const uint32_t a = guest_arg32(0), b = guest_arg32(1);
    guest_st32(player + PL_MIX_A, a);
    guest_st32(player + PL_MIX_B, b);
    apply_all(player);
}

GUEST_MODULE_LIST(title_sound_player_functions, "title/sound/sound_player", TITLE_SOUND_PLAYER_FUNCTIONS);
