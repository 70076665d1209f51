// The music library's performance, audio paths, segment states, segments
// and waves: a wave plays as a secondary segment on an audio path of its
// own, through the path's sound buffer (one APU voice), and a segment state
// answers whether that play still sounds.
#include "title/sdk/dmusic.h"
#include "title/sdk/sdk_common.h"

namespace {

enum : uint32_t {
    DM_VOLUME_PARAM_BYTES = 4,
};

// Stops every audio path's buffer (a stop of "everything").
void dm_stop_all(void)
{
    for (auto& kv : dm_objects())
        if (kv.second.kind == DM_AUDIO_PATH && kv.second.buffer)
            dsound_buffer_halt(kv.second.buffer);
}

uint32_t dm_play(DmObject* perf, guest_addr source, guest_addr path, guest_addr* state_out)
{
    *state_out = 0;
    DmObject* wave = dm_object_find(source, DM_WAVE, "play");
    if (!wave)
        return DS_E_INVALIDARG; // segments never exist: their files are not loaded
    if (!path)
        path = perf->default_path;
    DmObject* p = dm_object_find(path, DM_AUDIO_PATH, "play on path");
    if (!p || !p->buffer)
        return DS_E_INVALIDARG;
    uint64_t play_id = 0;
    const uint32_t hr = dsound_buffer_play_source(p->buffer, wave->src, source, &play_id);
    if (hr != DS_OK)
        return hr;
    const guest_addr state = dm_object_new(DM_SEGMENT_STATE);
    if (!state) {
        dsound_buffer_halt(p->buffer);
        return DS_E_OUTOFMEMORY;
    }
    DmObject* st = dm_object_find(state, DM_SEGMENT_STATE, "play");
    st->buffer = p->buffer;
    st->play_id = play_id;
    st->source = source;
    *state_out = state;
    return DS_OK;
}

// True while something of `object` (a segment state, or a wave's plays) sounds.
bool dm_playing(guest_addr object)
{
    auto& all = dm_objects();
    auto it = all.find(object);
    if (it == all.end())
        return false;
    if (it->second.kind == DM_SEGMENT_STATE)
        return dsound_play_active(it->second.buffer, it->second.play_id);
    return dsound_owner_playing(object);
}

void dm_stop(guest_addr object)
{
    if (!object) {
        dm_stop_all();
        return;
    }
    auto& all = dm_objects();
    auto it = all.find(object);
    if (it == all.end())
        return;
    if (it->second.kind == DM_SEGMENT_STATE) {
        // Only its own play: the path may have moved on to another wave.
        if (dsound_play_active(it->second.buffer, it->second.play_id))
            dsound_buffer_halt(it->second.buffer);
    } else if (it->second.kind == DM_WAVE) {
        dsound_stop_owner(object);
    }
}

} // namespace

#define TITLE_SDK_DMUSIC_PERFORMANCE_FUNCTIONS(FN)            \
    FN(dmusic_performance_is_playing, STDCALL, 3)             \
    FN(dmusic_performance_set_global_param, STDCALL, 4)       \
    FN(dmusic_performance_play_segment, STDCALL, 10)          \
    FN(dmusic_performance_stop, STDCALL, 5)                   \
    FN(dmusic_performance_create_audio_path, STDCALL, 5)      \
    FN(dmusic_performance_set_default_audio_path, STDCALL, 2) \
    FN(dmusic_performance_init_audio, STDCALL, 5)             \
    FN(dmusic_audio_path_release, STDCALL, 1)                 \
    FN(dmusic_audio_path_get_object, STDCALL, 8)              \
    FN(dmusic_segment_state_release, STDCALL, 1)              \
    FN(dmusic_segment_state_set_volume, STDCALL, 3)           \
    FN(dmusic_segment_release, STDCALL, 1)                    \
    FN(dmusic_segment_download, STDCALL, 2)                   \
    FN(dmusic_segment_unload, STDCALL, 2)                     \
    FN(dmusic_wave_release, STDCALL, 1)                       \
    FN(dmusic_wave_download, STDCALL, 2)                      \
    FN(dmusic_wave_unload, STDCALL, 2)

TITLE_SDK_DMUSIC_PERFORMANCE_FUNCTIONS(GUEST_DECLARE)

// ---- Performance ---------------------------------------------------------------------------

// S_OK (0) while the segment state's play (or any play of the segment) sounds, S_FALSE (1) once not.
GUEST_FUNCTION(dmusic_performance_is_playing)
{
    const guest_addr segment = guest_arg32(1);
    const guest_addr state = guest_arg32(2);
    SdkLockGuard lock(SDK_LOCK_SOUND);
    dsound_reap();
    guest_cpu()->eax = dm_playing(state ? state : segment) ? DS_OK : DS_FALSE;
}

// The master volume; the title never posts the command that sets it.
GUEST_FUNCTION(dmusic_performance_set_global_param)
{
    const guest_addr performance = guest_arg32(0);
    const guest_addr data = guest_arg32(2);
    const uint32_t bytes = guest_arg32(3);
    SdkLockGuard lock(SDK_LOCK_SOUND);
    DmObject* perf = dm_object_find(performance, DM_PERFORMANCE, "global parameter");
    if (perf && data && bytes == DM_VOLUME_PARAM_BYTES)
        perf->master_volume = guest_ld32(data);
    guest_cpu()->eax = perf ? DS_OK : DS_E_INVALIDARG;
}

GUEST_FUNCTION(dmusic_performance_play_segment)
{
    const guest_addr performance = guest_arg32(0);
    const guest_addr source = guest_arg32(1);
    const guest_addr state_out = guest_arg32(7);
    const guest_addr path = guest_arg32(9);
    SdkLockGuard lock(SDK_LOCK_SOUND);
    dsound_reap();
    DmObject* perf = dm_object_find(performance, DM_PERFORMANCE, "play");
    guest_addr state = 0;
    uint32_t hr = perf ? dm_play(perf, source, path, &state) : DS_E_INVALIDARG;
    if (state_out) {
        guest_st32(state_out, state);
    } else if (state) {
        dm_object_release(state, DM_SEGMENT_STATE, "play");
    }
    guest_cpu()->eax = hr;
}

GUEST_FUNCTION(dmusic_performance_stop)
{
    const guest_addr performance = guest_arg32(0);
    const guest_addr object = guest_arg32(1);
    SdkLockGuard lock(SDK_LOCK_SOUND);
    dsound_reap();
    const bool ok = dm_object_find(performance, DM_PERFORMANCE, "stop") != nullptr;
    if (ok)
        dm_stop(object);
    guest_cpu()->eax = ok ? DS_OK : DS_E_INVALIDARG;
}

// A path of one sound buffer, whose voice is taken when a wave plays on it.
GUEST_FUNCTION(dmusic_performance_create_audio_path)
{
    const guest_addr performance = guest_arg32(0);
    const guest_addr out = guest_arg32(4);
    SdkLockGuard lock(SDK_LOCK_SOUND);
    guest_addr path = 0;
    uint32_t hr = DS_E_INVALIDARG;
    if (dm_object_find(performance, DM_PERFORMANCE, "create audio path")) {
        hr = DS_E_FAIL;
        const guest_addr buffer = dsound_ready() ? dsound_path_buffer_create() : 0;
        if (buffer)
            path = dm_object_new(DM_AUDIO_PATH);
        if (path) {
            dm_object_find(path, DM_AUDIO_PATH, "create audio path")->buffer = buffer;
            hr = DS_OK;
        } else if (buffer) {
            dsound_buffer_release(buffer);
        }
    }
    if (out)
        guest_st32(out, path);
    guest_cpu()->eax = hr;
}

// The performance keeps a reference: the title releases its own right after.
GUEST_FUNCTION(dmusic_performance_set_default_audio_path)
{
    const guest_addr performance = guest_arg32(0);
    const guest_addr path = guest_arg32(1);
    SdkLockGuard lock(SDK_LOCK_SOUND);
    DmObject* perf = dm_object_find(performance, DM_PERFORMANCE, "default audio path");
    DmObject* p = path ? dm_object_find(path, DM_AUDIO_PATH, "default audio path") : nullptr;
    uint32_t hr = DS_E_INVALIDARG;
    if (perf && (p || !path)) {
        if (p)
            p->refs++;
        const guest_addr old = perf->default_path;
        perf->default_path = path;
        if (old)
            dm_object_release(old, DM_AUDIO_PATH, "default audio path");
        hr = DS_OK;
    }
    guest_cpu()->eax = hr;
}

GUEST_FUNCTION(dmusic_performance_init_audio)
{
    const guest_addr performance = guest_arg32(0);
    SdkLockGuard lock(SDK_LOCK_SOUND);
    guest_cpu()->eax = dm_object_find(performance, DM_PERFORMANCE, "init audio") ? DS_OK : DS_E_INVALIDARG;
}

// ---- Audio paths, segment states, segments, waves ------------------------------------

GUEST_FUNCTION(dmusic_audio_path_release)
{
    const guest_addr path = guest_arg32(0);
    SdkLockGuard lock(SDK_LOCK_SOUND);
    guest_cpu()->eax = dm_object_release(path, DM_AUDIO_PATH, "audio path release");
}

// The path's sound buffer (one more reference), for the voice settings.
GUEST_FUNCTION(dmusic_audio_path_get_object)
{
    const guest_addr path = guest_arg32(0);
    const uint32_t stage = guest_arg32(2);
    const guest_addr out = guest_arg32(7);
    SdkLockGuard lock(SDK_LOCK_SOUND);
    DmObject* p = dm_object_find(path, DM_AUDIO_PATH, "object in path");
    guest_addr object = 0;
    uint32_t hr = DS_E_INVALIDARG;
    if (p && stage == DM_STAGE_BUFFER && p->buffer && dsound_buffer_add_ref(p->buffer)) {
        object = p->buffer;
        hr = DS_OK;
    } else if (p) {
        hr = DM_E_NOT_FOUND;
    }
    if (out)
        guest_st32(out, object);
    guest_cpu()->eax = hr;
}

GUEST_FUNCTION(dmusic_segment_state_release)
{
    const guest_addr state = guest_arg32(0);
    SdkLockGuard lock(SDK_LOCK_SOUND);
    guest_cpu()->eax = dm_object_release(state, DM_SEGMENT_STATE, "segment state release");
}

// Segment volume; only segments use it and they never exist.
GUEST_FUNCTION(dmusic_segment_state_set_volume) { guest_cpu()->eax = DS_OK; }

GUEST_FUNCTION(dmusic_segment_release)
{
    const guest_addr segment = guest_arg32(0);
    SdkLockGuard lock(SDK_LOCK_SOUND);
    guest_cpu()->eax = dm_object_release(segment, DM_SEGMENT, "segment release");
}

GUEST_FUNCTION(dmusic_segment_download) { guest_cpu()->eax = DS_OK; }

GUEST_FUNCTION(dmusic_segment_unload) { guest_cpu()->eax = DS_OK; }

GUEST_FUNCTION(dmusic_wave_release)
{
    const guest_addr wave = guest_arg32(0);
    SdkLockGuard lock(SDK_LOCK_SOUND);
    guest_cpu()->eax = dm_object_release(wave, DM_WAVE, "wave release");
}

// Waves play from the title's image in place: nothing to copy.
GUEST_FUNCTION(dmusic_wave_download) { guest_cpu()->eax = DS_OK; }

// The title frees the wave's image right after unloading it, while a voice
// that ended on its own may still be in a track's list and one that did not
// may still read it: every voice of the wave stops here.
GUEST_FUNCTION(dmusic_wave_unload)
{
    const guest_addr wave = guest_arg32(0);
    SdkLockGuard lock(SDK_LOCK_SOUND);
    const bool ok = dm_object_find(wave, DM_WAVE, "wave unload") != nullptr;
    if (ok)
        dsound_stop_owner(wave);
    guest_cpu()->eax = ok ? DS_OK : DS_E_INVALIDARG;
}

GUEST_MODULE_LIST(title_sdk_dmusic_performance_functions, "title/sdk/dmusic_performance",
                  TITLE_SDK_DMUSIC_PERFORMANCE_FUNCTIONS);
