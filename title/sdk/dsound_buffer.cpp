// The sound library's buffers: PCM rings in contiguous memory that the
// title's streams write ahead of the play cursor, and the buffers of the
// music library's audio paths, which play a wave's memory in place. A
// buffer gets an APU voice when it plays and gives it back when it stops
// or its one-shot voice ends.
#include <cstring>

#include "title/sdk/dsound_internal.h"
#include "title/sdk/sdk_common.h"

namespace {

enum : uint32_t {
    DS_DESC_SIZE = 0x00,
    DS_DESC_FLAGS = 0x04,
    DS_DESC_BYTES = 0x08,
    DS_DESC_FORMAT = 0x0C,
    DS_DESC_MIN_SIZE = 0x10,
    WFX_TAG = 0x00,
    WFX_CHANNELS = 0x02,
    WFX_RATE = 0x04,
    WFX_BLOCK_ALIGN = 0x0C,
    WFX_BITS = 0x0E,
    DS_LOCK_FROM_WRITE_CURSOR = 1,
    DS_LOCK_ENTIRE_BUFFER = 2,
    DS_PLAY_LOOPING = 1,
    DS_MIX_PAIRS_MAX = 8,
};

uint32_t s_unknown_reports;

int32_t ds_clamp_volume(int32_t v) { return v > 0 ? 0 : (v < -10000 ? -10000 : v); }

} // namespace

DsBuffer* ds_buffer_find(guest_addr object, const char* what)
{
    auto it = ds_dev.buffers.find(object);
    if (it != ds_dev.buffers.end())
        return &it->second;
    if (s_unknown_reports < 20) {
        s_unknown_reports++;
        DS_REPORT("%s: 0x%08X is not a sound buffer\n", what, object);
    }
    return nullptr;
}

DsBuffer* ds_buffer_new(void)
{
    const guest_addr object = sdk_heap_alloc(DS_OBJECT_BYTES, true);
    if (!object)
        return nullptr;
    guest_st32(object, DS_OBJECT_TAG);
    DsBuffer& b = ds_dev.buffers[object];
    b = DsBuffer{};
    b.object = object;
    b.refs = 1;
    return &b;
}

void ds_buffer_destroy(DsBuffer* b)
{
    ds_voice_stop(b);
    ds_sge_unmap(b);
    if (b->owns_memory)
        sdk_contiguous_free(b->src.data);
    const guest_addr object = b->object;
    sdk_heap_free(object);
    ds_dev.buffers.erase(object);
}

// ---- What the music library uses ---------------------------------------------------------

guest_addr dsound_path_buffer_create(void)
{
    DsBuffer* b = ds_buffer_new();
    return b ? b->object : 0;
}

uint32_t dsound_buffer_add_ref(guest_addr buffer)
{
    DsBuffer* b = ds_buffer_find(buffer, "add reference");
    return b ? ++b->refs : 0;
}

uint32_t dsound_buffer_release(guest_addr buffer)
{
    DsBuffer* b = ds_buffer_find(buffer, "release");
    if (!b)
        return 0;
    if (--b->refs)
        return b->refs;
    ds_buffer_destroy(b);
    return 0;
}

uint32_t dsound_buffer_play_source(guest_addr buffer, const DsSource& src, uint32_t owner, uint64_t* play_id)
{
    DsBuffer* b = ds_buffer_find(buffer, "play");
    if (!b || b->owns_memory)
        return DS_E_INVALIDARG;
    ds_voice_stop(b);
    b->src = src;
    b->owner = owner;
    b->looping = src.loops != 0;
    b->saved_offset = 0;
    const uint32_t hr = ds_voice_start(b);
    if (hr == DS_OK && play_id)
        *play_id = b->play_id;
    return hr;
}

void dsound_buffer_halt(guest_addr buffer)
{
    auto it = ds_dev.buffers.find(buffer);
    if (it != ds_dev.buffers.end())
        ds_voice_stop(&it->second);
}

bool dsound_play_active(guest_addr buffer, uint64_t play_id)
{
    auto it = ds_dev.buffers.find(buffer);
    if (it == ds_dev.buffers.end() || it->second.play_id != play_id)
        return false;
    return ds_voice_reap(&it->second);
}

void dsound_stop_owner(uint32_t owner)
{
    if (!owner)
        return;
    for (auto& kv : ds_dev.buffers) {
        DsBuffer& b = kv.second;
        if (b.owns_memory || b.owner != owner)
            continue;
        ds_voice_stop(&b);
        b.owner = 0;
        b.src = DsSource{};
    }
}

bool dsound_owner_playing(uint32_t owner)
{
    for (auto& kv : ds_dev.buffers)
        if (owner && !kv.second.owns_memory && kv.second.owner == owner && ds_voice_reap(&kv.second))
            return true;
    return false;
}

uint32_t dsound_buffer_voice(guest_addr buffer)
{
    auto it = ds_dev.buffers.find(buffer);
    return it == ds_dev.buffers.end() ? APU_NO_VOICE : it->second.voice;
}

// ---- Buffer creation and release -----------------------------------------------------------

static uint32_t ds_create_buffer(guest_addr desc, guest_addr* out)
{
    *out = 0;
    if (!ds_dev.created || !desc || guest_ld32(desc + DS_DESC_SIZE) < DS_DESC_MIN_SIZE)
        return DS_E_INVALIDARG;
    const uint32_t bytes = guest_ld32(desc + DS_DESC_BYTES);
    const guest_addr wfx = guest_ld32(desc + DS_DESC_FORMAT);
    if (!wfx || bytes == 0 || bytes > DS_BUFFER_MAX_BYTES) {
        DS_REPORT("create buffer: %u bytes, format at 0x%08X\n", bytes, wfx);
        return DS_E_INVALIDARG;
    }
    const guest_addr memory = sdk_contiguous_alloc(bytes, 0);
    if (!memory)
        return DS_E_OUTOFMEMORY;
    DsSource src;
    if (!dsound_source_make(&src, guest_ld16(wfx + WFX_TAG), guest_ld16(wfx + WFX_CHANNELS), guest_ld32(wfx + WFX_RATE),
                            guest_ld16(wfx + WFX_BITS), guest_ld16(wfx + WFX_BLOCK_ALIGN), memory, bytes,
                            "create buffer") ||
        src.adpcm) {
        sdk_contiguous_free(memory);
        return DS_E_INVALIDARG;
    }
    DsBuffer* b = ds_buffer_new();
    if (!b) {
        sdk_contiguous_free(memory);
        return DS_E_OUTOFMEMORY;
    }
    b->owns_memory = true;
    b->src = src;
    if (!ds_sge_map(b)) {
        ds_buffer_destroy(b);
        return DS_E_OUTOFMEMORY;
    }
    *out = b->object;
    return DS_OK;
}

static uint32_t ds_release(guest_addr object)
{
    if (ds_dev.created && object == ds_dev.object) {
        // The device stays: the APU keeps reading its tables.
        if (ds_dev.refs)
            ds_dev.refs--;
        return ds_dev.refs;
    }
    return dsound_buffer_release(object);
}

// ---- Play, stop, status, cursors ----------------------------------------------------------

static uint32_t ds_play(DsBuffer* b, uint32_t flags)
{
    if (!b->src.frames)
        return DS_E_FAIL; // an audio path's buffer before its wave
    b->looping = (flags & DS_PLAY_LOOPING) != 0;
    return ds_voice_start(b);
}

static uint32_t ds_status(DsBuffer* b)
{
    if (!ds_voice_reap(b))
        return 0;
    return DS_STATUS_PLAYING | (b->looping ? DS_STATUS_LOOPING : 0);
}

static uint32_t ds_set_position(DsBuffer* b, uint32_t byte_offset)
{
    const uint32_t frame = ds_frame_bytes(b->src);
    if (!frame || byte_offset >= b->src.bytes)
        return DS_E_INVALIDARG;
    const uint32_t offset = byte_offset / frame;
    if (b->voice == APU_NO_VOICE) {
        b->saved_offset = offset;
        return DS_OK;
    }
    ds_fe(DS_FE_CURRENT_VOICE, b->voice);
    ds_fe(DS_FE_CUR_OFFSET, offset);
    return DS_OK;
}

// A failed lock leaves every region empty, so that nothing is written through it.
static uint32_t ds_lock(DsBuffer* b, uint32_t offset, uint32_t bytes, uint32_t flags, guest_addr regions[4])
{
    guest_addr r[4] = {0, 0, 0, 0};
    uint32_t hr = DS_E_INVALIDARG;
    const uint32_t size = b ? b->src.bytes : 0;
    if (b && b->owns_memory) {
        if (flags & DS_LOCK_ENTIRE_BUFFER) {
            offset = 0;
            bytes = size;
        } else if (flags & DS_LOCK_FROM_WRITE_CURSOR) {
            offset = ds_buffer_offset(b) * ds_frame_bytes(b->src);
        }
        if (offset < size && bytes != 0 && bytes <= size) {
            const uint32_t first = bytes < size - offset ? bytes : size - offset;
            r[0] = b->src.data + offset;
            r[1] = first;
            if (bytes > first && regions[2] && regions[3]) {
                r[2] = b->src.data;
                r[3] = bytes - first;
            }
            hr = DS_OK;
        }
    }
    for (int i = 0; i < 4; i++)
        if (regions[i])
            guest_st32(regions[i], r[i]);
    return hr;
}

// ---- Voice parameters ------------------------------------------------------------------------

// A mix-bin block: {count, address of count pairs {bin, volume}}. The music
// library's voices send the same block as bins (d) and as volumes (e).
static uint32_t ds_mix_bins(DsBuffer* b, guest_addr block)
{
    if (!block)
        return DS_E_INVALIDARG;
    const uint32_t count = guest_ld32(block);
    const guest_addr pairs = guest_ld32(block + 4);
    if (count == 0 || count > DS_MIX_PAIRS_MAX || !pairs)
        return DS_E_INVALIDARG;
    uint8_t bins[DS_GAIN_SLOTS];
    int32_t volumes[DS_GAIN_SLOTS];
    for (uint32_t i = 0; i < count; i++) {
        const uint32_t bin = guest_ld32(pairs + 8 * i);
        if (bin >= APU_MIX_BINS)
            return DS_E_INVALIDARG;
        bins[i] = (uint8_t)bin;
        volumes[i] = ds_clamp_volume((int32_t)guest_ld32(pairs + 8 * i + 4));
    }
    b->bin_count = count;
    std::memcpy(b->bins, bins, count);
    std::memcpy(b->bin_volume, volumes, count * sizeof volumes[0]);
    ds_voice_update_mix(b);
    return DS_OK;
}

static uint32_t ds_envelope(DsBuffer* b, guest_addr record)
{
    if (!record || (uint64_t)record + DS_ENVELOPE_BYTES > 0x100000000ull)
        return DS_E_INVALIDARG;
    // Kept for when the record's layout is known; voices play at full level.
    guest_read(b->envelope, record, DS_ENVELOPE_BYTES);
    b->has_envelope = true;
    return DS_OK;
}

// ---- Guest entries ------------------------------------------------------------------------

#define TITLE_SDK_DSOUND_BUFFER_FUNCTIONS(FN)          \
    FN(sdk_dsound_create_buffer, STDCALL, 4)           \
    FN(sdk_dsound_buffer_set_level_offset, STDCALL, 2) \
    FN(sdk_dsound_buffer_play, STDCALL, 4)             \
    FN(sdk_dsound_buffer_stop, STDCALL, 1)             \
    FN(sdk_dsound_buffer_get_status, STDCALL, 2)       \
    FN(sdk_dsound_buffer_set_position, STDCALL, 2)     \
    FN(sdk_dsound_buffer_get_position, STDCALL, 3)     \
    FN(sdk_dsound_buffer_set_frequency, STDCALL, 2)    \
    FN(sdk_dsound_buffer_method_a, STDCALL, 2)         \
    FN(sdk_dsound_buffer_method_b, STDCALL, 2)         \
    FN(sdk_dsound_buffer_method_c, STDCALL, 2)         \
    FN(sdk_dsound_buffer_method_d, STDCALL, 2)         \
    FN(sdk_dsound_buffer_method_e, STDCALL, 2)         \
    FN(sdk_dsound_buffer_lock, STDCALL, 8)             \
    FN(sdk_dsound_buffer_unlock, STDCALL, 5)           \
    FN(sdk_dsound_release, STDCALL, 1)

TITLE_SDK_DSOUND_BUFFER_FUNCTIONS(GUEST_DECLARE)

GUEST_FUNCTION(sdk_dsound_create_buffer)
{
    const guest_addr desc = guest_arg32(1);
    const guest_addr out = guest_arg32(2);
    SdkLockGuard lock(SDK_LOCK_SOUND);
    guest_addr buffer;
    const uint32_t hr = ds_create_buffer(desc, &buffer);
    if (out)
        guest_st32(out, buffer);
    guest_cpu()->eax = hr;
}

GUEST_FUNCTION(sdk_dsound_buffer_set_level_offset)
{
    const guest_addr buffer = guest_arg32(0);
    const int32_t value = (int32_t)guest_arg32(1);
    SdkLockGuard lock(SDK_LOCK_SOUND);
    DsBuffer* b = ds_buffer_find(buffer, "level offset");
    if (b)
        b->level_offset = value; // headroom-like; no audible effect is known
    guest_cpu()->eax = b ? DS_OK : DS_E_INVALIDARG;
}

GUEST_FUNCTION(sdk_dsound_buffer_play)
{
    const guest_addr buffer = guest_arg32(0);
    const uint32_t flags = guest_arg32(3);
    SdkLockGuard lock(SDK_LOCK_SOUND);
    DsBuffer* b = ds_buffer_find(buffer, "play");
    guest_cpu()->eax = b ? ds_play(b, flags) : DS_E_INVALIDARG;
}

GUEST_FUNCTION(sdk_dsound_buffer_stop)
{
    const guest_addr buffer = guest_arg32(0);
    SdkLockGuard lock(SDK_LOCK_SOUND);
    DsBuffer* b = ds_buffer_find(buffer, "stop");
    if (b)
        ds_voice_stop(b);
    guest_cpu()->eax = b ? DS_OK : DS_E_INVALIDARG;
}

GUEST_FUNCTION(sdk_dsound_buffer_get_status)
{
    const guest_addr buffer = guest_arg32(0);
    const guest_addr out = guest_arg32(1);
    SdkLockGuard lock(SDK_LOCK_SOUND);
    DsBuffer* b = ds_buffer_find(buffer, "status");
    if (out)
        guest_st32(out, b ? ds_status(b) : 0);
    guest_cpu()->eax = b ? DS_OK : DS_E_INVALIDARG;
}

GUEST_FUNCTION(sdk_dsound_buffer_set_position)
{
    const guest_addr buffer = guest_arg32(0);
    const uint32_t offset = guest_arg32(1);
    SdkLockGuard lock(SDK_LOCK_SOUND);
    DsBuffer* b = ds_buffer_find(buffer, "set position");
    guest_cpu()->eax = b ? ds_set_position(b, offset) : DS_E_INVALIDARG;
}

GUEST_FUNCTION(sdk_dsound_buffer_get_position)
{
    const guest_addr buffer = guest_arg32(0);
    const guest_addr play_out = guest_arg32(1);
    const guest_addr write_out = guest_arg32(2);
    SdkLockGuard lock(SDK_LOCK_SOUND);
    DsBuffer* b = ds_buffer_find(buffer, "get position");
    const uint32_t cursor = b ? ds_buffer_offset(b) * ds_frame_bytes(b->src) : 0;
    if (play_out)
        guest_st32(play_out, cursor);
    if (write_out)
        guest_st32(write_out, cursor);
    guest_cpu()->eax = b ? DS_OK : DS_E_INVALIDARG;
}

GUEST_FUNCTION(sdk_dsound_buffer_set_frequency)
{
    const guest_addr buffer = guest_arg32(0);
    const uint32_t hz = guest_arg32(1);
    SdkLockGuard lock(SDK_LOCK_SOUND);
    DsBuffer* b = ds_buffer_find(buffer, "set frequency");
    if (b) {
        // 0 asks for the buffer's own rate.
        b->frequency = hz == 0 ? 0 : (hz < DS_FREQ_MIN ? DS_FREQ_MIN : (hz > DS_FREQ_MAX ? DS_FREQ_MAX : hz));
        ds_voice_update_pitch(b);
    }
    guest_cpu()->eax = b ? DS_OK : DS_E_INVALIDARG;
}

// Volume in 1/100 dB (0 full, -10000 silent).
GUEST_FUNCTION(sdk_dsound_buffer_method_a)
{
    const guest_addr buffer = guest_arg32(0);
    const int32_t volume = (int32_t)guest_arg32(1);
    SdkLockGuard lock(SDK_LOCK_SOUND);
    DsBuffer* b = ds_buffer_find(buffer, "volume");
    if (b) {
        b->volume = ds_clamp_volume(volume);
        ds_voice_update_mix(b);
    }
    guest_cpu()->eax = b ? DS_OK : DS_E_INVALIDARG;
}

// Pitch in 1/4096 octave over the source's own rate.
GUEST_FUNCTION(sdk_dsound_buffer_method_b)
{
    const guest_addr buffer = guest_arg32(0);
    const int32_t pitch = (int32_t)guest_arg32(1);
    SdkLockGuard lock(SDK_LOCK_SOUND);
    DsBuffer* b = ds_buffer_find(buffer, "pitch");
    if (b) {
        b->title_pitch = pitch < -32768 ? -32768 : (pitch > 32767 ? 32767 : pitch);
        ds_voice_update_pitch(b);
    }
    guest_cpu()->eax = b ? DS_OK : DS_E_INVALIDARG;
}

GUEST_FUNCTION(sdk_dsound_buffer_method_c)
{
    const guest_addr buffer = guest_arg32(0);
    const guest_addr record = guest_arg32(1);
    SdkLockGuard lock(SDK_LOCK_SOUND);
    DsBuffer* b = ds_buffer_find(buffer, "envelope");
    guest_cpu()->eax = b ? ds_envelope(b, record) : DS_E_INVALIDARG;
}

GUEST_FUNCTION(sdk_dsound_buffer_method_d)
{
    const guest_addr buffer = guest_arg32(0);
    const guest_addr block = guest_arg32(1);
    SdkLockGuard lock(SDK_LOCK_SOUND);
    DsBuffer* b = ds_buffer_find(buffer, "mix bins");
    guest_cpu()->eax = b ? ds_mix_bins(b, block) : DS_E_INVALIDARG;
}

GUEST_FUNCTION(sdk_dsound_buffer_method_e)
{
    const guest_addr buffer = guest_arg32(0);
    const guest_addr block = guest_arg32(1);
    SdkLockGuard lock(SDK_LOCK_SOUND);
    DsBuffer* b = ds_buffer_find(buffer, "mix bin volumes");
    guest_cpu()->eax = b ? ds_mix_bins(b, block) : DS_E_INVALIDARG;
}

GUEST_FUNCTION(sdk_dsound_buffer_lock)
{
    const guest_addr buffer = guest_arg32(0);
    const uint32_t offset = guest_arg32(1);
    const uint32_t bytes = guest_arg32(2);
    guest_addr regions[4] = {guest_arg32(3), guest_arg32(4), guest_arg32(5), guest_arg32(6)};
    const uint32_t flags = guest_arg32(7);
    SdkLockGuard lock(SDK_LOCK_SOUND);
    DsBuffer* b = ds_buffer_find(buffer, "lock");
    guest_cpu()->eax = ds_lock(b, offset, bytes, flags, regions);
}

// The regions are the buffer's memory itself: nothing to copy back.
GUEST_FUNCTION(sdk_dsound_buffer_unlock) { guest_cpu()->eax = DS_OK; }

GUEST_FUNCTION(sdk_dsound_release)
{
    const guest_addr object = guest_arg32(0);
    SdkLockGuard lock(SDK_LOCK_SOUND);
    guest_cpu()->eax = ds_release(object);
}

GUEST_MODULE_LIST(title_sdk_dsound_buffer_functions, "title/sdk/dsound_buffer", TITLE_SDK_DSOUND_BUFFER_FUNCTIONS);
