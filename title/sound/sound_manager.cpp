#include "title/sound/sound_manager.h"

#include "title/core/guest_locals.h"
#include "title/sound/sound_ring.h"

// Leaves the guard's section as often as it was entered.
GUEST_FUNCTION(sound_lock_guard_release)
{
    const guest_addr guard = guest_cpu()->ecx;
    while ((int32_t)guest_ld32(guard + GUARD_COUNT) > 0) {
        sound_cs_leave(guest_ld32(guard + GUARD_LOCK));
        guest_st32(guard + GUARD_COUNT, guest_ld32(guard + GUARD_COUNT) - 1);
    }
}

GUEST_FUNCTION(sound_manager_periodic)
{
    guest_call_cdecl(gfn::sound_player_update_all);
    guest_call_cdecl(gfn::sound_stream_fade_update);
}

// One executor per command type, with the register it takes the command's
// +0x04 address in; 0 and anything above 5 are skipped.
struct SoundExecutor {
    GuestEntry fn;
    SoundReg reg;
};

static const SoundExecutor* executor_of(uint32_t type)
{
    static const SoundExecutor executors[] = {
        {gfn::sound_exec_type1, SOUND_REG_EDI},         {gfn::sound_exec_type2, SOUND_REG_EBX},
        {gfn::sound_exec_type3_stream, SOUND_REG_ECX},  {gfn::sound_exec_type4_bank, SOUND_REG_EDI},
        {gfn::sound_exec_type5_manager, SOUND_REG_ECX},
    };
    return type >= 1 && type <= 5 ? &executors[type - 1] : nullptr;
}

GUEST_FUNCTION(sound_manager_thread)
{
    GuestLocals frame(8 + SOUND_COMMAND_BYTES);
    const guest_addr handles = frame.at(0), cmd = frame.at(8);
    for (;;) {
        guest_st32(handles, guest_ld32(SOUND_STOP_EVENT));
        guest_st32(handles + 4, guest_ld32(SOUND_WAKE_EVENT));
        const uint32_t r = guest_call_stdcall(gfn::sdk_xapi_wait, {2, handles, 0, 0xFFFFFFFF});
        if (r == 0)
            break; // the stop event
        while (sound_call_reg(gfn::sound_queue_pop, SOUND_REG_EAX, cmd) != 0) {
            if (const SoundExecutor* e = executor_of(guest_ld32(cmd + CMD_TYPE)))
                sound_call_reg(e->fn, e->reg, cmd + CMD_SUB);
        }
    }
    guest_cpu()->eax = 0;
}

static void init_slots()
{
    for (uint32_t i = 0; i < SOUND_SLOT_COUNT; i++) {
        const guest_addr s = sound_slot_record(i);
        guest_st32(s + SLOT_SEGMENT, 0);
        guest_st32(s + SLOT_SEGMENT_STATE, 0);
        guest_st32(s + SLOT_SEGMENT_LEVEL, 128);
        guest_st32(s + SLOT_PLAYER, 0);
        guest_st32(s + SLOT_KEEP, 0);
        guest_st32(s + SLOT_KEY, 0xFFFFFFFF);
        guest_st32(s + SLOT_STATE, 0);
        guest_st32(s + SLOT_LEVEL, SOUND_LEVEL_FULL);
    }
    guest_st32(SOUND_MUTE, 0);
    guest_st32(SOUND_SEGMENT_LEVEL, SOUND_LEVEL_FULL);
    guest_st32(SOUND_EFFECTS_LEVEL, SOUND_LEVEL_FULL);
    guest_st32(SOUND_STREAM_LEVEL, SOUND_LEVEL_FULL);
    guest_st32(SOUND_MASTER_VOLUME, 0);
    guest_st32(SOUND_STEREO, 1);
    guest_st32(SOUND_PLAYER_MODE, 0);
    for (uint32_t i = 0; i < SOUND_STREAM_SLOT_COUNT; i++) {
        const guest_addr s = sound_stream_slot(i);
        guest_st32(s + SSLOT_STREAM, 0);
        guest_st32(s + SSLOT_LEVEL, SOUND_LEVEL_FULL);
        guest_st32(s + SSLOT_BUFFER_SIZE, 0);
        guest_st32(s + SSLOT_PAN0, (uint32_t)-15);
        guest_st32(s + SSLOT_PAN1, 15);
        guest_st32(s + SSLOT_PAUSED, 0);
        guest_st32(s + SSLOT_FADE_KIND, 0);
    }
    guest_st32(SOUND_STREAM_BUFFER, 0);
    guest_st32(SOUND_STREAM_BUFFER_SIZE, 0);
    guest_st32(SOUND_STREAM_CURRENT, 1);
}

static bool failed(uint32_t hresult) { return (int32_t)hresult < 0; }

// The four locks and an empty ring come first, before anything that can
// fail: a request posted at any time then finds a valid ring lock, and
// without a thread handle (start-up failed) it is dropped, not queued.
static int32_t manager_start()
{
    guest_st32(SOUND_THREAD_HANDLE, 0);
    sound_cs_init(SOUND_RING_LOCK);
    sound_cs_init(SOUND_SLOT_LOCK);
    sound_cs_init(SOUND_KEY_LOCK);
    sound_cs_init(SOUND_STREAM_LOCK);
    guest_st32(SOUND_RING_READ, 0);
    guest_st32(SOUND_RING_WRITE, 0);
    guest_st32(SOUND_RING_RELEASE, 0);
    for (uint32_t i = 0; i < SOUND_RING_ENTRIES; i++)
        guest_st32(SOUND_RING + SOUND_COMMAND_BYTES * i + CMD_TYPE, 0);

    if (failed(guest_call_stdcall(gfn::sdk_dsound_create, {0, SOUND_DSOUND, 0})))
        return -1;
    if (failed(guest_call_stdcall(gfn::sdk_dmusic_initialize)))
        return -2;
    if (failed(guest_call_stdcall(gfn::sdk_dmusic_create_instance,
                                  {SOUND_CLSID_LOADER, 0, SOUND_IID_LOADER, SOUND_LOADER})))
        return -3;
    if (failed(sound_method(guest_ld32(SOUND_LOADER), DM_LOADER_SET_SEARCH_DIRECTORY, SOUND_GUID_SEARCH_DIRECTORY,
                            guest_ld32(SOUND_MEDIA_PATH), 1)))
        return -4;
    if (failed(guest_call_stdcall(gfn::sdk_dmusic_create_instance,
                                  {SOUND_CLSID_PERFORMANCE, 0, SOUND_IID_PERFORMANCE, SOUND_PERFORMANCE})))
        return -5;
    if (failed(sound_method(guest_ld32(SOUND_PERFORMANCE), DM_PERF_INIT_AUDIO, 0, SOUND_PERFORMANCE_CHANNELS,
                            SOUND_INIT_AUDIO_FLAGS, 0)))
        return -6;
    init_slots();
    const uint32_t wake = guest_call_stdcall(gfn::sdk_xapi_create_event, {0, 0, 0, 0});
    guest_st32(SOUND_WAKE_EVENT, wake);
    if (wake == 0)
        return -7;
    const uint32_t stop = guest_call_stdcall(gfn::sdk_xapi_create_event, {0, 1, 0, 0});
    guest_st32(SOUND_STOP_EVENT, stop);
    if (stop == 0)
        return -8;
    const uint32_t thread =
        guest_call_stdcall(gfn::sdk_xapi_create_thread, {0, 0, gfn::sound_manager_thread.addr, 0, 0, 0});
    guest_st32(SOUND_THREAD_HANDLE, thread);
    if (thread == 0)
        return -9;
    guest_st32(SOUND_TIMER_ID, guest_call_stdcall(gfn::sdk_xapi_timer_start,
                                                  {SOUND_TIMER_PERIOD_MS, 0, gfn::sound_manager_periodic.addr, 0, 1}));
    return 0;
}

GUEST_FUNCTION(sound_manager_init)
{
    const int32_t step = manager_start();
    if (step != 0)
        SOUND_REPORT("sound manager start-up failed at step %d\n", -step);
    guest_cpu()->eax = step == 0 ? 0 : 0xFFFFFFFF;
}

GUEST_MODULE_LIST(title_sound_manager_functions, "title/sound/sound_manager", TITLE_SOUND_MANAGER_FUNCTIONS);
