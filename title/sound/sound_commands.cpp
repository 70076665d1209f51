#include "title/sound/sound_commands.h"

#include "title/core/guest_locals.h"
#include "title/media/entries/files_streams.h"
#include "title/sound/sound_slots.h"
#include "title/sound/sound_streams.h"

static const guest_addr manager_bodies[SOUND_MANAGER_SUBTYPES] = {
    0x1F1D82, 0x1F1DA6, 0x1F1DE9, 0x1F1E4F, 0x1F1E86, 0x1F1EC2, 0x1F1EE7, 0x1F1F0C, 0x1F1F2E, 0x1F1F57,
};

static void stop_player(guest_addr slot)
{
    if (const guest_addr player = guest_ld32(slot + SLOT_PLAYER))
        guest_call_thiscall(gfn::sound_player_stop_tracks, player, {0xFFFFFFFF, 0xFFFFFFFF});
}

static void stop_segment(guest_addr slot)
{
    if (const guest_addr segment = guest_ld32(slot + SLOT_SEGMENT))
        sound_method(guest_ld32(SOUND_PERFORMANCE), DM_PERF_STOP, segment, 0, 0, 0);
}

static void apply_all_slots()
{
    for (uint32_t i = 0; i < SOUND_SLOT_COUNT; i++)
        sound_slot_levels(sound_slot_record(i));
}

static void stereo_switch(uint32_t flag)
{
    if (flag == guest_ld32(SOUND_STEREO))
        return;
    guest_st32(SOUND_STEREO, flag);
    const guest_addr performance = guest_ld32(SOUND_PERFORMANCE);
    for (uint32_t i = 0; i < SOUND_SLOT_COUNT; i++) {
        const guest_addr slot = sound_slot_record(i);
        const guest_addr segment = guest_ld32(slot + SLOT_SEGMENT), state = guest_ld32(slot + SLOT_SEGMENT_STATE);
        if (segment != 0 && state != 0) {
            sound_method(state, DM_RELEASE);
            guest_st32(slot + SLOT_SEGMENT_STATE, 0);
            sound_method(performance, DM_PERF_STOP, segment, 0, 0, 0);
        }
        sound_slot_levels(slot);
    }
    sound_stream_pans(0);
    sound_stream_pans(1);
    GuestLocals out(4);
    guest_st32(out.at(0), 0);
    if ((int32_t)sound_method(performance, DM_PERF_CREATE_AUDIO_PATH, flag ? SOUND_PATH_STEREO : SOUND_PATH_MONO, 96, 1,
                              out.at(0)) < 0)
        return;
    const guest_addr path = guest_ld32(out.at(0));
    sound_method(performance, DM_PERF_SET_DEFAULT_AUDIO_PATH, path);
    sound_method(path, DM_RELEASE);
}

static void manager_body(uint32_t body, uint32_t value, uint32_t value2)
{
    switch (body) {
    case 0:
        for (uint32_t i = 0; i < SOUND_SLOT_COUNT; i++)
            stop_player(sound_slot_record(i));
        break;
    case 1:
        if (const guest_addr slot = sound_slot_lookup((int32_t)value)) {
            stop_player(slot);
            stop_segment(slot);
        }
        break;
    case 2:
        for (uint32_t i = 0; i < SOUND_SLOT_COUNT; i++) {
            stop_player(sound_slot_record(i));
            stop_segment(sound_slot_record(i));
        }
        for (uint32_t i = 0; i < SOUND_STREAM_SLOT_COUNT; i++) {
            SoundLock lock(SOUND_STREAM_LOCK);
            if (const guest_addr stream = guest_ld32(sound_stream_slot(i) + SSLOT_STREAM))
                guest_call_cdecl(gfn::media_stream_close, {stream});
        }
        break;
    case 3:
        guest_st32(SOUND_MUTE, value);
        apply_all_slots();
        sound_stream_volume(0);
        sound_stream_volume(1);
        break;
    case 4: {
        guest_st32(SOUND_MASTER_VOLUME, value);
        GuestLocals word(4);
        guest_st32(word.at(0), value);
        sound_method(guest_ld32(SOUND_PERFORMANCE), DM_PERF_SET_GLOBAL_PARAM, SOUND_GUID_GLOBAL_VOLUME, word.at(0), 4);
        sound_stream_volume(0);
        sound_stream_volume(1);
        break;
    }
    case 5:
        guest_st32(SOUND_EFFECTS_LEVEL, value);
        apply_all_slots();
        break;
    case 6:
        guest_st32(SOUND_SEGMENT_LEVEL, value);
        apply_all_slots();
        break;
    case 7:
        if (const guest_addr slot = sound_slot_lookup((int32_t)value)) {
            guest_st32(slot + SLOT_LEVEL, value2);
            sound_slot_levels(slot);
        }
        break;
    case 8:
        if (value >= SOUND_MIX_BIN_MODES) {
            SOUND_REPORT("player mode %u outside the mix-bin table: ignored\n", value);
            break;
        }
        guest_st32(SOUND_PLAYER_MODE, value);
        apply_all_slots();
        break;
    case 9:
        stereo_switch(value);
        break;
    default:
        break;
    }
}

GUEST_FUNCTION(sound_exec_type5_manager)
{
    const guest_addr cmd = guest_cpu()->ecx - CMD_SUB;
    const uint32_t sub = guest_ld32(cmd + CMD_SUB);
    const uint32_t value = guest_ld32(cmd + CMD_VALUE), value2 = guest_ld32(cmd + CMD_VALUE2);
    SoundLock lock(SOUND_SLOT_LOCK);
    if (sub >= SOUND_MANAGER_SUBTYPES)
        return;
    const guest_addr target = guest_ld32(SOUND_MANAGER_JUMP_TABLE + 4 * sub);
    for (uint32_t body = 0; body < SOUND_MANAGER_SUBTYPES; body++)
        if (manager_bodies[body] == target) {
            manager_body(body, value, value2);
            return;
        }
    dispatch_report_unresolved(target);
}

GUEST_MODULE_LIST(title_sound_commands_functions, "title/sound/sound_commands", TITLE_SOUND_COMMANDS_FUNCTIONS);
