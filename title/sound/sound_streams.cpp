#include "title/sound/sound_streams.h"

#include "title/media/entries/files_streams.h"

// A slot index comes from a command; only the two slots exist.
static bool slot_index_ok(uint32_t index)
{
    if (index < SOUND_STREAM_SLOT_COUNT)
        return true;
    SOUND_REPORT("stream slot %u does not exist: command ignored\n", index);
    return false;
}

GUEST_FUNCTION(sound_stream_select)
{
    const uint32_t index = guest_arg32(0);
    SoundLock lock(SOUND_STREAM_LOCK);
    guest_st32(SOUND_STREAM_CURRENT, index);
    guest_cpu()->eax = 0;
}

void sound_stream_volume(uint32_t index)
{
    if (!slot_index_ok(index))
        return;
    SoundLock lock(SOUND_STREAM_LOCK);
    const guest_addr s = sound_stream_slot(index);
    const guest_addr stream = guest_ld32(s + SSLOT_STREAM);
    if (stream == 0)
        return;
    int32_t volume = (int32_t)SOUND_STREAM_FLOOR;
    if (guest_ld32(SOUND_MUTE) == 0) {
        const int32_t l = (int32_t)(guest_ld32(s + SSLOT_LEVEL) * guest_ld32(SOUND_STREAM_LEVEL)) / 128;
        volume = (int32_t)((uint32_t)sound_attenuation(l) + guest_ld32(SOUND_MASTER_VOLUME)) / 10;
        if (volume < (int32_t)SOUND_STREAM_FLOOR)
            volume = (int32_t)SOUND_STREAM_FLOOR;
    }
    guest_call_cdecl(gfn::media_stream_param_set, {stream, (uint32_t)volume});
}

void sound_stream_pans(uint32_t index)
{
    if (!slot_index_ok(index))
        return;
    SoundLock lock(SOUND_STREAM_LOCK);
    const guest_addr s = sound_stream_slot(index);
    for (uint32_t channel = 0; channel < 2; channel++) {
        const guest_addr stream = guest_ld32(s + SSLOT_STREAM);
        if (stream == 0)
            return;
        const uint32_t pan = guest_ld32(SOUND_STEREO) == 0 ? 0 : guest_ld32(s + SSLOT_PAN0 + 4 * channel);
        guest_call_cdecl(gfn::media_stream_pan_set, {stream, channel, pan});
    }
}

GUEST_FUNCTION(sound_stream_apply_volume) { sound_stream_volume(guest_cpu()->eax); }
GUEST_FUNCTION(sound_stream_apply_pan) { sound_stream_pans(guest_cpu()->eax); }

static void fade_start(uint32_t index, int32_t length, uint32_t kind, uint32_t target)
{
    if (!slot_index_ok(index))
        return;
    SoundLock lock(SOUND_STREAM_LOCK);
    const guest_addr s = sound_stream_slot(index);
    guest_st32(s + SSLOT_FADE_KIND, kind);
    guest_st32(s + SSLOT_FADE_LENGTH, (uint32_t)((int32_t)((uint32_t)length * 1000u) / 240));
    guest_st32(s + SSLOT_FADE_ELAPSED, 0);
    guest_st32(s + SSLOT_FADE_START, guest_ld32(s + SSLOT_LEVEL));
    guest_st32(s + SSLOT_FADE_TARGET, target);
}

GUEST_FUNCTION(sound_stream_fade_start)
{
    const uint32_t length = guest_cpu()->eax, index = guest_cpu()->ebx;
    const uint32_t kind = guest_arg32(0), target = guest_arg32(1);
    fade_start(index, (int32_t)length, kind, target);
}

void sound_stream_fade_clear(uint32_t index)
{
    if (!slot_index_ok(index))
        return;
    SoundLock lock(SOUND_STREAM_LOCK);
    guest_st32(sound_stream_slot(index) + SSLOT_FADE_KIND, 0);
}

GUEST_FUNCTION(sound_stream_fade_stop) { sound_stream_fade_clear(guest_cpu()->eax); }

static void set_paused(uint32_t index, uint32_t flag)
{
    if (!slot_index_ok(index))
        return;
    SoundLock lock(SOUND_STREAM_LOCK);
    const guest_addr s = sound_stream_slot(index);
    guest_st32(s + SSLOT_PAUSED, flag);
    if (const guest_addr stream = guest_ld32(s + SSLOT_STREAM))
        guest_call_cdecl(gfn::media_stream_pause_set, {stream, flag});
}

GUEST_FUNCTION(sound_stream_set_paused) { set_paused(guest_cpu()->eax, guest_cpu()->ebx); }

void sound_stream_end(uint32_t index)
{
    if (!slot_index_ok(index))
        return;
    SoundLock lock(SOUND_STREAM_LOCK);
    const guest_addr s = sound_stream_slot(index);
    if (const guest_addr stream = guest_ld32(s + SSLOT_STREAM))
        guest_call_cdecl(gfn::media_stream_close, {stream});
    guest_st32(s + SSLOT_TRACK, 0xFFFFFFFF);
    set_paused(index, 0);
    sound_stream_fade_clear(index);
}

GUEST_FUNCTION(sound_stream_stop)
{
    const uint32_t index = guest_arg32(0);
    sound_stream_end(index);
}

static void play(uint32_t index, uint32_t track)
{
    if (!slot_index_ok(index))
        return;
    SoundLock lock(SOUND_STREAM_LOCK);
    const guest_addr s = sound_stream_slot(index);
    guest_st32(s + SSLOT_TRACK, track);
    if (const guest_addr stream = guest_ld32(s + SSLOT_STREAM))
        guest_call_cdecl(gfn::media_stream_open_file, {stream, guest_ld32(SOUND_TRACK_TABLE + 4 * track)});
}

GUEST_FUNCTION(sound_stream_play) { play(guest_cpu()->eax, guest_cpu()->ebx); }

void sound_stream_level_set(uint32_t index, uint32_t level)
{
    if (!slot_index_ok(index))
        return;
    SoundLock lock(SOUND_STREAM_LOCK);
    guest_st32(sound_stream_slot(index) + SSLOT_LEVEL, level);
    sound_stream_volume(index);
}

GUEST_FUNCTION(sound_stream_set_level)
{
    const uint32_t index = guest_cpu()->eax, level = guest_arg32(0);
    sound_stream_level_set(index, level);
}

static void destroy_streams()
{
    for (uint32_t i = 0; i < SOUND_STREAM_SLOT_COUNT; i++) {
        const guest_addr s = sound_stream_slot(i);
        if (const guest_addr stream = guest_ld32(s + SSLOT_STREAM))
            guest_call_cdecl(gfn::media_stream_destroy, {stream});
        guest_st32(s + SSLOT_STREAM, 0);
    }
}

static void buffers_setup(uint32_t total, uint32_t first, uint32_t side, guest_addr buffer)
{
    SoundLock lock(SOUND_STREAM_LOCK);
    const uint32_t n = (int32_t)total < (int32_t)first ? total : first;
    const uint32_t s = side & 1;
    guest_addr start[2];
    uint32_t size[2];
    start[s] = buffer;
    size[s] = n;
    start[1 - s] = buffer + n;
    size[1 - s] = total - n;
    for (uint32_t i = 0; i < SOUND_STREAM_SLOT_COUNT; i++) {
        const guest_addr slot = sound_stream_slot(i);
        if (const guest_addr stream = guest_ld32(slot + SSLOT_STREAM))
            guest_call_cdecl(gfn::media_stream_destroy, {stream});
        guest_st32(slot + SSLOT_STREAM, 0);
        guest_st32(slot + SSLOT_BUFFER_SIZE, size[i]);
        if (size[i] == 0)
            continue;
        guest_st32(slot + SSLOT_STREAM, guest_call_cdecl(gfn::media_stream_setup, {2, start[i], size[i]}));
        guest_st32(slot + SSLOT_PAUSED, 0);
        sound_stream_pans(i);
    }
}

GUEST_FUNCTION(sound_stream_buffers_setup)
{
    const GuestCpuState* c = guest_cpu();
    const uint32_t total = c->eax, first = c->ecx, side = c->edx, buffer = guest_arg32(0);
    buffers_setup(total, first, side, buffer);
}

static void free_buffer()
{
    if (const guest_addr old = guest_ld32(SOUND_STREAM_BUFFER))
        guest_call_cdecl(gfn::guest_crt_delete, {old});
    guest_st32(SOUND_STREAM_BUFFER, 0);
    guest_st32(SOUND_STREAM_BUFFER_SIZE, 0);
}

static void buffers_alloc(uint32_t first, uint32_t second)
{
    SoundLock lock(SOUND_STREAM_LOCK);
    destroy_streams();
    free_buffer();
    const uint32_t total = first + second;
    const guest_addr buffer = guest_call_cdecl(gfn::guest_crt_new, {total});
    guest_st32(SOUND_STREAM_BUFFER, buffer);
    guest_st32(SOUND_STREAM_BUFFER_SIZE, buffer ? total : 0);
    if (buffer == 0) {
        SOUND_REPORT("stream work buffer of %u bytes not allocated\n", total);
        return;
    }
    buffers_setup(total, first, 1, buffer);
}

GUEST_FUNCTION(sound_stream_buffers_alloc)
{
    const uint32_t first = guest_cpu()->esi, second = guest_arg32(0);
    buffers_alloc(first, second);
}

// The executor's bodies, in the routine's code order; the title's jump table
// names one of them per sub-type.
static const guest_addr stream_bodies[] = {
    0x1F1483, 0x1F14A4, 0x1F14DE, 0x1F14E5, 0x1F1507, 0x1F1532, 0x1F1583, 0x1F159A, 0x1F15B3,
    0x1F15C6, 0x1F15E8, 0x1F15FE, 0x1F1629, 0x1F1642, 0x1F1650, 0x1F165F, 0x1F167B,
};

static void stream_body(uint32_t body, uint32_t c, uint32_t v1, uint32_t v2)
{
    const guest_addr s = sound_stream_slot(c < SOUND_STREAM_SLOT_COUNT ? c : 0);
    switch (body) {
    case 0: // full level, no fade
        sound_stream_level_set(c, SOUND_LEVEL_FULL);
        sound_stream_fade_clear(c);
        break;
    case 1:
    case 2: // play a track at full level, running or paused
        sound_stream_level_set(c, SOUND_LEVEL_FULL);
        sound_stream_fade_clear(c);
        set_paused(c, body == 2);
        play(c, v1);
        break;
    case 3:
        sound_stream_level_set(c, v2);
        sound_stream_fade_clear(c);
        set_paused(c, 1);
        play(c, v1);
        break;
    case 4: // fade a new track in
        sound_stream_level_set(c, 0);
        fade_start(c, (int32_t)v2, SOUND_FADE_IN, SOUND_LEVEL_FULL);
        set_paused(c, 1);
        play(c, v1);
        break;
    case 5: // resume: reopen a running track's file, or unpause
        if (!slot_index_ok(c))
            break;
        if (guest_ld32(s + SSLOT_STREAM) != 0 && (int32_t)guest_ld32(s + SSLOT_TRACK) >= 0) {
            if (guest_ld32(s + SSLOT_PAUSED) == 0)
                play(c, guest_ld32(s + SSLOT_TRACK));
            else
                set_paused(c, 0);
        }
        break;
    case 6:
        fade_start(c, (int32_t)v1, SOUND_FADE_OUT, 0);
        break;
    case 7:
        fade_start(c, (int32_t)v2, SOUND_FADE_TO, v1);
        break;
    case 8:
        sound_stream_end(c);
        break;
    case 9:
        if (slot_index_ok(c))
            set_paused(c, guest_ld32(s + SSLOT_PAUSED) == 0 ? 1 : 0);
        break;
    case 10:
        sound_stream_level_set(c, v1);
        break;
    case 11: // pan of one channel from 0-127 to -15..15
        if (!slot_index_ok(c) || v1 > 1) {
            SOUND_REPORT("stream pan of channel %u ignored\n", v1);
            break;
        }
        guest_st32(s + SSLOT_PAN0 + 4 * v1, v2 * 31 / 128 - 15);
        sound_stream_pans(c);
        break;
    case 12:
        guest_st32(SOUND_STREAM_LEVEL, v1);
        sound_stream_volume(0);
        sound_stream_volume(1);
        break;
    case 13:
        guest_call_cdecl(gfn::sound_stream_select, {v1});
        break;
    case 14:
        buffers_alloc(v1, 0);
        break;
    case 15:
        buffers_setup(guest_ld32(SOUND_STREAM_BUFFER_SIZE), v2, v1, guest_ld32(SOUND_STREAM_BUFFER));
        break;
    case 16:
        destroy_streams();
        free_buffer();
        break;
    default:
        break;
    }
}

GUEST_FUNCTION(sound_exec_type3_stream)
{
    const guest_addr cmd = guest_cpu()->ecx - CMD_SUB;
    const uint32_t sub = guest_ld32(cmd + CMD_SUB);
    const uint32_t v1 = guest_ld32(cmd + CMD_VALUE), v2 = guest_ld32(cmd + CMD_VALUE2);
    SoundLock lock(SOUND_STREAM_LOCK);
    if (sub >= SOUND_STREAM_SUBTYPES)
        return;
    const guest_addr target = guest_ld32(SOUND_STREAM_JUMP_TABLE + 4 * sub);
    const uint32_t c = guest_ld32(SOUND_STREAM_CURRENT);
    for (uint32_t body = 0; body < sizeof stream_bodies / sizeof stream_bodies[0]; body++)
        if (stream_bodies[body] == target) {
            stream_body(body, c, v1, v2);
            return;
        }
    dispatch_report_unresolved(target);
}

GUEST_MODULE_LIST(title_sound_streams_functions, "title/sound/sound_streams", TITLE_SOUND_STREAMS_FUNCTIONS);
