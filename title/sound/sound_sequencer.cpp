#include "title/sound/sound_sequencer.h"

#include "runtime/core/insn_helpers.h"
#include "title/core/guest_locals.h"

namespace {

// The command cases of the event interpreter, by the address the title's
// jump table holds.
enum EventCase {
    EV_NOTHING,
    EV_SKIP1,
    EV_LEVEL,
    EV_PAN_ALL,
    EV_PITCH_ALL,
    EV_INSTRUMENT,
    EV_STOP_ALL,
    EV_VOLUME_ALL,
    EV_CONTROLLER,
    EV_JUMP,
    EV_MODE,
    EV_SKIP2,
    EV_TAG,
    EV_END,
    EV_UNKNOWN,
};

const guest_addr event_cases[] = {0x1F3BD0, 0x1F3C1B, 0x1F3E9A, 0x1F3EB5, 0x1F3EF2, 0x1F3F2F, 0x1F3F41,
                                  0x1F3F53, 0x1F3F7C, 0x1F4018, 0x1F4049, 0x1F4061, 0x1F406F, 0x1F4081};

guest_addr crt_new(uint32_t bytes) { return guest_call_cdecl(gfn::guest_crt_new, {bytes}); }
void crt_delete(guest_addr block)
{
    if (block)
        guest_call_cdecl(gfn::guest_crt_delete, {block});
}

bool matches(guest_addr track, int32_t variant, int32_t sound)
{
    return (variant == -1 || (int32_t)guest_ld32(track + TR_VARIANT) == variant) &&
           (sound == -1 || (int32_t)guest_ld32(track + TR_SOUND) == sound);
}

void release_voice_objects(guest_addr voice)
{
    if (const guest_addr state = guest_ld32(voice + VO_STATE)) {
        sound_method(state, DM_RELEASE);
        guest_st32(voice + VO_STATE, 0);
    }
    if (const guest_addr path = guest_ld32(voice + VO_PATH)) {
        sound_method(path, DM_RELEASE);
        guest_st32(voice + VO_PATH, 0);
    }
}

void stop_voices(guest_addr player, guest_addr track)
{
    const guest_addr voices = guest_ld32(track + TR_VOICES);
    if (voices == 0)
        return;
    const guest_addr performance = guest_ld32(player + PL_PERFORMANCE);
    for (guest_addr v = guest_ld32(voices + SND_NODE_NEXT); v != voices && v != 0;) {
        const guest_addr next = guest_ld32(v + SND_NODE_NEXT);
        sound_method(performance, DM_PERF_STOP, guest_ld32(v + NODE_ELEMENT + VO_STATE), 0, 0, 0);
        release_voice_objects(v + NODE_ELEMENT);
        crt_delete(v);
        v = next;
    }
    sound_list_init(voices);
    guest_st32(track + TR_VOICE_COUNT, 0);
}

// Unlinks a track's node and frees it with its voice list (voices already stopped).
void remove_track(guest_addr player, guest_addr node)
{
    sound_list_unlink(node);
    crt_delete(guest_ld32(node + NODE_ELEMENT + TR_VOICES));
    crt_delete(node);
    guest_st32(player + PL_TRACK_COUNT, guest_ld32(player + PL_TRACK_COUNT) - 1);
}

// Stops and removes every matching track except `keep`.
void remove_tracks(guest_addr player, int32_t variant, int32_t sound, guest_addr keep)
{
    const guest_addr tracks = guest_ld32(player + PL_TRACKS);
    if (tracks == 0)
        return;
    for (guest_addr node = guest_ld32(tracks + SND_NODE_NEXT); node != tracks && node != 0;) {
        const guest_addr next = guest_ld32(node + SND_NODE_NEXT);
        if (node != keep && matches(node + NODE_ELEMENT, variant, sound)) {
            stop_voices(player, node + NODE_ELEMENT);
            remove_track(player, node);
        }
        node = next;
    }
}

float f32_add(float a, double b) { return (float)x87_round_to_float((double)a + b); }

// Starts the voices of a note: one per region of the track's instrument
// that covers it.
void note_on(guest_addr player, guest_addr track, uint32_t note, uint32_t channel, uint32_t velocity)
{
    const uint32_t instrument = guest_ld32(track + TR_INSTRUMENT);
    if (instrument >= sound_player_instrument_count(player))
        return;
    const uint32_t offset = guest_ld32(guest_ld32(player + PL_INSTRUMENTS) + instrument * INSTRUMENT_BYTES);
    if (offset == 0)
        return;
    const guest_addr list = guest_ld32(player + PL_IMAGE) + offset;
    uint32_t regions = guest_ld32(list);
    if (regions > SOUND_REGIONS_MAX) {
        SOUND_REPORT("instrument %u lists %u regions: only %u used\n", instrument, regions, SOUND_REGIONS_MAX);
        regions = SOUND_REGIONS_MAX;
    }
    const guest_addr performance = guest_ld32(player + PL_PERFORMANCE);
    const uint32_t waves = sound_player_wave_count(player);
    for (uint32_t r = 0; r < regions; r++) {
        const guest_addr region = list + 4 + r * SND_REGION_BYTES;
        if (note < guest_ld8(region + 2) || note > guest_ld8(region + 3))
            continue;
        const uint32_t wave = guest_ld8(region + 0);
        if (wave >= waves)
            continue; // a region naming a wave the bank does not have plays nothing
        GuestLocals frame(VO_BYTES + 4);
        const guest_addr voice = frame.at(0), out = frame.at(VO_BYTES);
        guest_st32(voice + VO_NOTE, note);
        guest_st32(voice + VO_VELOCITY, velocity);
        guest_st32(voice + VO_CHANNEL, channel);
        guest_st32(voice + VO_ROOT, guest_ld8(region + 4));
        guest_st32(voice + VO_PAN, guest_ld8(region + 6));
        guest_st32(voice + VO_BYTE5, guest_ld8(region + 5));
        guest_st32(voice + VO_BYTE7, guest_ld8(region + 7));
        guest_st32(voice + VO_STATE, 0);
        guest_st32(voice + VO_PATH, 0);
        guest_st32(out, 0);
        if ((int32_t)sound_method(performance, DM_PERF_CREATE_AUDIO_PATH, SOUND_VOICE_PATH_TYPE, 1, 1, out) < 0)
            continue;
        const guest_addr path = guest_ld32(out);
        guest_st32(voice + VO_PATH, path);
        guest_call_thiscall(gfn::sound_player_apply_voice, player,
                            {track, voice, 1, (uint32_t)guest_ld8(region + 1), wave});
        guest_st8(track + TR_ONESHOT_KIND, ONESHOT_NONE);
        const guest_addr object = guest_ld32(guest_ld32(player + PL_WAVES_FIRST) + wave * WAVE_ENTRY_BYTES);
        if ((int32_t)sound_method(performance, DM_PERF_PLAY_SEGMENT, object, 0, 0, SOUND_SECONDARY_SEGMENT, 0, 0,
                                  voice + VO_STATE, 0, path) < 0) {
            sound_method(path, DM_RELEASE);
            continue;
        }
        const guest_addr node = crt_new(VOICE_NODE_BYTES);
        const guest_addr voices = guest_ld32(track + TR_VOICES);
        if (node == 0 || voices == 0) {
            sound_method(performance, DM_PERF_STOP, guest_ld32(voice + VO_STATE), 0, 0, 0);
            release_voice_objects(voice);
            crt_delete(node);
            continue;
        }
        sound_copy(node + NODE_ELEMENT, voice, VO_BYTES);
        sound_list_append(voices, node);
        guest_st32(track + TR_VOICE_COUNT, guest_ld32(track + TR_VOICE_COUNT) + 1);
    }
}

void note_off(guest_addr player, guest_addr track, uint32_t note, uint32_t channel)
{
    const guest_addr voices = guest_ld32(track + TR_VOICES);
    if (voices == 0)
        return;
    const guest_addr performance = guest_ld32(player + PL_PERFORMANCE);
    for (guest_addr v = guest_ld32(voices + SND_NODE_NEXT); v != voices && v != 0;) {
        const guest_addr next = guest_ld32(v + SND_NODE_NEXT);
        const guest_addr voice = v + NODE_ELEMENT;
        if (guest_ld32(voice + VO_NOTE) == note && guest_ld32(voice + VO_CHANNEL) == channel) {
            sound_method(performance, DM_PERF_STOP, guest_ld32(voice + VO_STATE), 0, 0, 0);
            release_voice_objects(voice);
            sound_list_unlink(v);
            crt_delete(v);
            guest_st32(track + TR_VOICE_COUNT, guest_ld32(track + TR_VOICE_COUNT) - 1);
        }
        v = next;
    }
}

EventCase event_case(uint32_t b)
{
    const uint32_t index = guest_ld8(SOUND_EVENT_CASE_BYTES + (b - 0xE0));
    const guest_addr target = guest_ld32(SOUND_EVENT_JUMP_TABLE + 4 * index);
    for (uint32_t i = 0; i < sizeof event_cases / sizeof event_cases[0]; i++)
        if (event_cases[i] == target)
            return (EventCase)i;
    dispatch_report_unresolved(target);
    return EV_UNKNOWN;
}

void set_all(guest_addr track, uint32_t table, uint32_t width, uint32_t value)
{
    for (uint32_t ch = 0; ch < TRACK_CHANNELS; ch++) {
        if (width == 2)
            guest_st16(track + table + 2 * ch, (uint16_t)value);
        else
            guest_st8(track + table + ch, (uint8_t)value);
    }
    guest_st32(track + TR_FLAGS, guest_ld32(track + TR_FLAGS) | 1);
}

enum TrackOutcome {
    TRACK_GOES_ON,
    TRACK_ENDED,    // its end-of-track event was read
    TRACK_RUNAWAY,  // too many events without getting past the due time
    PLAYER_STOPPED, // a stop-all event: every other track is gone
};

// Reads the track's due events.
TrackOutcome run_events(guest_addr player, guest_addr node, float dt)
{
    const guest_addr track = node + NODE_ELEMENT;
    const float threshold = guest_ldf32(SOUND_DUE_THRESHOLD);
    float wait = f32_add(guest_ldf32(track + TR_WAIT), -(double)dt);
    guest_stf32(track + TR_WAIT, wait);
    for (uint32_t events = 0; wait <= threshold; events++) {
        if (events == SOUND_EVENTS_PER_PERIOD)
            return TRACK_RUNAWAY;
        guest_addr pos = guest_ld32(track + TR_POS);
        const uint32_t b = guest_ld8(pos++);
        if (b < 0x80) {
            const uint32_t b2 = guest_ld8(pos);
            double ticks;
            if (b2 < 0x80) {
                pos++;
                ticks = (double)(b + 128 * b2) * guest_ldf32(SOUND_LONG_TICK);
            } else {
                ticks = (double)b * guest_ldf32(SOUND_SHORT_TICK);
            }
            guest_st32(track + TR_POS, pos);
            wait = f32_add(wait, ticks);
            guest_stf32(track + TR_WAIT, wait);
            continue;
        }
        if (b < 0xE0) {
            uint32_t v = guest_ld8(pos++), channel = 0;
            if (v >= 0x80) {
                channel = v & 0x7F;
                v = guest_ld8(pos++);
            }
            guest_st32(track + TR_POS, pos);
            const uint32_t note = (b & 0x7F) + 12;
            if (v > 0)
                note_on(player, track, note, channel, v);
            else
                note_off(player, track, note, channel);
            continue;
        }
        guest_st32(track + TR_POS, pos);
        switch (event_case(b)) {
        case EV_SKIP1:
            guest_st32(track + TR_POS, pos + 1);
            break;
        case EV_SKIP2:
            guest_st32(track + TR_POS, pos + 2);
            break;
        case EV_LEVEL:
            guest_st32(track + TR_LEVEL, guest_ld8(pos));
            guest_st32(track + TR_POS, pos + 1);
            guest_st32(track + TR_FLAGS, guest_ld32(track + TR_FLAGS) | 1);
            break;
        case EV_PAN_ALL:
            set_all(track, TR_PAN, 1, guest_ld8(pos));
            guest_st32(track + TR_POS, pos + 1);
            break;
        case EV_VOLUME_ALL:
            set_all(track, TR_VOLUME, 1, guest_ld8(pos));
            guest_st32(track + TR_POS, pos + 1);
            break;
        case EV_PITCH_ALL:
            set_all(track, TR_PITCH, 2, guest_ld8(pos) | guest_ld8(pos + 1) << 8);
            guest_st32(track + TR_POS, pos + 2);
            break;
        case EV_INSTRUMENT:
            guest_st32(track + TR_INSTRUMENT, guest_ld8(pos));
            guest_st32(track + TR_POS, pos + 1);
            break;
        case EV_TAG:
            guest_st32(track + TR_TAG, guest_ld8(pos));
            guest_st32(track + TR_POS, pos + 1);
            break;
        case EV_JUMP:
            guest_st32(track + TR_POS, guest_ld32(player + PL_SCRIPT) + (guest_ld8(pos) | guest_ld8(pos + 1) << 8));
            break;
        case EV_MODE:
            guest_st32(track + TR_POS, pos + 1);
            guest_call_cdecl(gfn::sound_player_mode_set, {guest_ld8(pos)});
            break;
        case EV_CONTROLLER: {
            uint32_t v = guest_ld8(pos++), channel = 0;
            if (v >= 0x80) {
                channel = v & 0x7F;
                v = guest_ld8(pos++);
            }
            if (b == ONESHOT_PITCH)
                v += 128 * guest_ld8(pos++);
            guest_st32(track + TR_POS, pos);
            if (channel == 0) {
                guest_st8(track + TR_ONESHOT_KIND, (uint8_t)b);
                guest_st16(track + TR_ONESHOT_VALUE, (uint16_t)v);
            } else if (b == ONESHOT_VOLUME || b == ONESHOT_PAN || b == ONESHOT_PITCH) {
                if (b == ONESHOT_VOLUME)
                    guest_st8(track + TR_VOLUME + channel, (uint8_t)v);
                else if (b == ONESHOT_PAN)
                    guest_st8(track + TR_PAN + channel, (uint8_t)v);
                else
                    guest_st16(track + TR_PITCH + 2 * channel, (uint16_t)v);
                guest_st32(track + TR_FLAGS, guest_ld32(track + TR_FLAGS) | 1);
            }
            break;
        }
        case EV_STOP_ALL:
            // Every track of the player goes, this one too; it is ended by
            // the caller after its last read, not freed under its own feet.
            remove_tracks(player, -1, -1, node);
            return PLAYER_STOPPED;
        case EV_END:
            guest_st32(track + TR_POS, pos - 1); // stays on the end byte
            return TRACK_ENDED;
        case EV_NOTHING:
        case EV_UNKNOWN:
            break;
        }
    }
    return TRACK_GOES_ON;
}

bool any_voice_playing(guest_addr player, guest_addr track)
{
    const guest_addr voices = guest_ld32(track + TR_VOICES);
    if (voices == 0)
        return false;
    const guest_addr performance = guest_ld32(player + PL_PERFORMANCE);
    for (guest_addr v = guest_ld32(voices + SND_NODE_NEXT); v != voices && v != 0; v = guest_ld32(v + SND_NODE_NEXT))
        if (sound_method(performance, DM_PERF_IS_PLAYING, 0, guest_ld32(v + NODE_ELEMENT + VO_STATE)) == 0)
            return true;
    return false;
}

void apply_track(guest_addr player, guest_addr track)
{
    if ((guest_ld32(track + TR_FLAGS) & 1) == 0)
        return;
    guest_st32(track + TR_FLAGS, guest_ld32(track + TR_FLAGS) & ~1u);
    const guest_addr voices = guest_ld32(track + TR_VOICES);
    if (voices == 0)
        return;
    for (guest_addr v = guest_ld32(voices + SND_NODE_NEXT); v != voices && v != 0; v = guest_ld32(v + SND_NODE_NEXT))
        guest_call_thiscall(gfn::sound_player_apply_voice, player,
                            {track, v + NODE_ELEMENT, 0, 0xFFFFFFFF, 0xFFFFFFFF});
}

} // namespace

GUEST_FUNCTION(sound_player_update)
{
    const guest_addr player = guest_cpu()->ecx;
    const int32_t elapsed = (int32_t)guest_arg32(0);
    const guest_addr tracks = guest_ld32(player + PL_TRACKS);
    if (tracks == 0 || guest_ld32(tracks + SND_NODE_NEXT) == tracks)
        return;
    const float dt = (float)elapsed;
    for (guest_addr node = guest_ld32(tracks + SND_NODE_NEXT); node != tracks && node != 0;) {
        const guest_addr next = guest_ld32(node + SND_NODE_NEXT);
        const guest_addr track = node + NODE_ELEMENT;
        const TrackOutcome outcome = run_events(player, node, dt);
        if (outcome == TRACK_RUNAWAY)
            SOUND_REPORT("sound %u of a bank runs %u events without a delay: track ended\n",
                         guest_ld32(track + TR_SOUND), SOUND_EVENTS_PER_PERIOD);
        if (outcome == PLAYER_STOPPED || outcome == TRACK_RUNAWAY ||
            (outcome == TRACK_ENDED && !any_voice_playing(player, track))) {
            stop_voices(player, track);
            remove_track(player, node);
            if (outcome == PLAYER_STOPPED)
                return; // the nodes after this one are gone too
        } else {
            apply_track(player, track);
        }
        node = next;
    }
}

GUEST_FUNCTION(sound_player_start_track)
{
    const guest_addr player = guest_cpu()->ecx;
    const uint32_t variant = guest_arg32(0);
    const int32_t sound = (int32_t)guest_arg32(1), pitch = (int32_t)guest_arg32(2);
    const int32_t pan = (int32_t)guest_arg32(3), volume = (int32_t)guest_arg32(4);
    const guest_addr script = guest_ld32(player + PL_SCRIPT), tracks = guest_ld32(player + PL_TRACKS);
    if (script == 0 || tracks == 0 || sound < 0 || sound >= (int32_t)guest_ld16(script + SCRIPT_SOUND_COUNT))
        return;
    const guest_addr node = crt_new(TRACK_NODE_BYTES);
    const guest_addr voices = node ? crt_new(VOICE_NODE_BYTES) : 0;
    if (voices == 0) {
        crt_delete(node);
        SOUND_REPORT("no memory for a sound track\n");
        return;
    }
    const guest_addr track = node + NODE_ELEMENT;
    const guest_addr entry = script + SCRIPT_SOUNDS + 4 * (uint32_t)sound;
    guest_stf32(track + TR_WAIT, 0.0f);
    guest_st32(track + TR_VARIANT, variant);
    guest_st32(track + TR_SOUND, (uint32_t)sound);
    guest_st32(track + TR_INSTRUMENT, 0);
    guest_st32(track + TR_TAG, guest_ld8(entry + 3));
    guest_st32(track + TR_LEVEL, 127);
    guest_st32(track + TR_FLAGS, 0);
    for (uint32_t ch = 0; ch < TRACK_CHANNELS; ch++) {
        guest_st16(track + TR_PITCH + 2 * ch, 8192);
        guest_st8(track + TR_PAN + ch, 64);
        guest_st8(track + TR_VOLUME + ch, 127);
    }
    guest_st32(track + TR_REQ_PITCH, pitch < 0 ? 8192 : (uint32_t)pitch);
    guest_st32(track + TR_REQ_PAN, pan < 0 ? 64 : (uint32_t)pan);
    guest_st32(track + TR_REQ_VOLUME, volume < 0 ? 127 : (uint32_t)volume);
    guest_st8(track + TR_ONESHOT_KIND, ONESHOT_NONE);
    guest_st16(track + TR_ONESHOT_VALUE, 0);
    guest_st32(track + TR_POS, script + guest_ld16(entry));
    guest_st32(track + TR_VOICES - 4, 0);
    guest_st32(track + TR_VOICES, voices);
    sound_list_init(voices);
    guest_st32(track + TR_VOICE_COUNT, 0);
    sound_list_append(tracks, node);
    guest_st32(player + PL_TRACK_COUNT, guest_ld32(player + PL_TRACK_COUNT) + 1);
}

GUEST_FUNCTION(sound_player_set_track_params)
{
    const guest_addr player = guest_cpu()->ecx;
    const int32_t variant = (int32_t)guest_arg32(0), sound = (int32_t)guest_arg32(1);
    const int32_t values[3] = {(int32_t)guest_arg32(2), (int32_t)guest_arg32(3), (int32_t)guest_arg32(4)};
    static const uint32_t fields[3] = {TR_REQ_PITCH, TR_REQ_PAN, TR_REQ_VOLUME};
    const guest_addr tracks = guest_ld32(player + PL_TRACKS);
    if (tracks == 0)
        return;
    for (guest_addr node = guest_ld32(tracks + SND_NODE_NEXT); node != tracks && node != 0;
         node = guest_ld32(node + SND_NODE_NEXT)) {
        const guest_addr track = node + NODE_ELEMENT;
        if (!matches(track, variant, sound))
            continue;
        for (int i = 0; i < 3; i++)
            if (values[i] >= 0) {
                guest_st32(track + fields[i], (uint32_t)values[i]);
                guest_st32(track + TR_FLAGS, guest_ld32(track + TR_FLAGS) | 1);
            }
    }
}

GUEST_FUNCTION(sound_player_stop_tracks)
{
    const guest_addr player = guest_cpu()->ecx;
    const int32_t variant = (int32_t)guest_arg32(0), sound = (int32_t)guest_arg32(1);
    remove_tracks(player, variant, sound, 0);
}

GUEST_FUNCTION(sound_player_stop_voices)
{
    const guest_addr player = guest_cpu()->ecx, track = guest_arg32(0);
    stop_voices(player, track);
}

GUEST_MODULE_LIST(title_sound_sequencer_functions, "title/sound/sound_sequencer", TITLE_SOUND_SEQUENCER_FUNCTIONS);
