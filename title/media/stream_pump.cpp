// The output pump. Positions and counts are samples per channel of the voice
// buffer; writes and the tracked play position are whole granules of 32
// bytes. A copy is started on every channel, left in flight, and committed
// once the voice reports every channel's copy complete; at most one copy is
// in flight per record.
#include "title/media/stream_pump.h"

#include <algorithm>

#include "runtime/core/guest_mem.h"
#include "runtime/core/insn_helpers.h"
#include "title/media/media_regions.h"

namespace {

int32_t s32(guest_addr a) { return (int32_t)guest_ld32(a); }
guest_addr voice_of(guest_addr o) { return guest_ld32(o + SO2_VOICE); }
uint32_t channels_of(guest_addr o) { return std::min<uint32_t>(guest_ld8(o + SO2_CHANNELS), 2); }
bool has_flag(guest_addr o, uint8_t f) { return (guest_ld8(o + SO2_FLAGS) & f) != 0; }
void lock_enter() { guest_call_cdecl(gfn::media_lock_hook_enter, {0}); }
void lock_leave() { guest_call_cdecl(gfn::media_lock_hook_leave, {0}); }

// Width in bits; a width of 0 (never set by the title) is taken as 16 so the
// granule and byte arithmetic stays defined.
int32_t width_of(guest_addr o)
{
    const int32_t w = s32(o + SO2_BITS);
    return w > 0 ? w : 16;
}

int32_t granule(guest_addr o) { return std::max(32 / width_of(o), 1) * 8; }
int32_t whole(int32_t n, int32_t g) { return n - n % g; }
int32_t wrap(int32_t v, int32_t length) { return length > 0 ? ((v % length) + length) % length : 0; }

bool copies_done(guest_addr o)
{
    if (guest_ld32(o + SO2_PENDING) == 0)
        return false;
    for (uint32_t k = 0; k < channels_of(o); k++)
        if (stream_voice_call(voice_of(o), VOICE_COPY_DONE, {k}) != 1)
            return false;
    guest_st32(o + SO2_PENDING, 0);
    return true;
}

void commit_data(guest_addr o)
{
    lock_enter();
    const int32_t copied = s32(o + SO2_DATA_COPY);
    AudioScratch locals(16);
    for (uint32_t k = 0; k < channels_of(o); k++) {
        const guest_addr ring = guest_ld32(o + SO2_RINGS + 4 * k);
        if (!ring) {
            guest_call_cdecl(gfn::audio_error, {SOUT_MSG_RING_COMMIT});
            continue;
        }
        media_region_split(o + SO2_REGIONS + 8 * k, copied * width_of(o) / 8, locals.at(0), locals.at(8));
        stream_ring_put(ring, RING_SIDE_FREE, locals.at(0));
        stream_ring_unget(ring, RING_SIDE_DATA, locals.at(8));
    }
    guest_lock_add32(o + SO2_QUEUED, (uint32_t)copied);
    guest_st32(o + SO2_WRITE, (uint32_t)wrap(s32(o + SO2_WRITE) + copied, s32(o + SO2_LENGTH)));
    guest_lock_add32(o + SO2_WRITTEN, (uint32_t)copied);
    guest_st32(o + SO2_DATA_COPY, 0);
    lock_leave();
}

void commit_silence(guest_addr o)
{
    const int32_t copied = s32(o + SO2_SILENCE_COPY);
    guest_lock_add32(o + SO2_SILENCE_COUNT, (uint32_t)copied);
    guest_st32(o + SO2_SILENCE_POS, (uint32_t)wrap(s32(o + SO2_SILENCE_POS) + copied, s32(o + SO2_LENGTH)));
    guest_st32(o + SO2_SILENCE_COPY, 0);
}

// The copy in flight, as data in the data phase, else as silence.
void commit_in_flight(guest_addr o)
{
    if (has_flag(o, SO2_FLAG_DATA))
        commit_data(o);
    else
        commit_silence(o);
    guest_st8(o + SO2_IN_FLIGHT, 0);
}

int32_t fill_data(guest_addr o)
{
    const int32_t g = granule(o), width = width_of(o);
    const int32_t length = s32(o + SO2_LENGTH);
    const int32_t free_space = whole(length - s32(o + SO2_QUEUED), g);
    const uint32_t channels = channels_of(o);
    int32_t readable = 0x7FFFFFFF;
    for (uint32_t k = 0; k < channels; k++) {
        const guest_addr ring = guest_ld32(o + SO2_RINGS + 4 * k);
        const guest_addr region = o + SO2_REGIONS + 8 * k;
        if (!ring) {
            guest_call_cdecl(gfn::audio_error, {SOUT_MSG_RING_FILL});
            guest_st32(region + REGION_ADDRESS, 0);
            guest_st32(region + REGION_LENGTH, 0);
        } else {
            stream_ring_take(ring, RING_SIDE_DATA, (uint32_t)std::max(free_space * width / 8, 0), region);
        }
        readable = std::min(readable, s32(region + REGION_LENGTH));
    }
    const int32_t samples = channels ? readable / width * 8 : 0;
    const int32_t n = whole(std::min({samples, free_space, length - s32(o + SO2_WRITE)}), g);
    if (n <= 0) {
        for (uint32_t k = 0; k < channels; k++) {
            const guest_addr ring = guest_ld32(o + SO2_RINGS + 4 * k);
            if (ring)
                stream_ring_unget(ring, RING_SIDE_DATA, o + SO2_REGIONS + 8 * k);
        }
        return 0;
    }
    for (uint32_t k = 0; k < channels; k++) {
        stream_voice_call(
            voice_of(o), VOICE_COPY,
            {k, guest_ld32(o + SO2_WRITE), guest_ld32(o + SO2_REGIONS + 8 * k + REGION_ADDRESS), (uint32_t)n});
        guest_st32(o + SO2_PENDING, 1);
    }
    guest_st32(o + SO2_DATA_COPY, (uint32_t)n);
    return n;
}

int32_t fill_silence(guest_addr o)
{
    const int32_t g = granule(o), width = width_of(o);
    const int32_t length = s32(o + SO2_LENGTH);
    int32_t n = whole(length - s32(o + SO2_QUEUED) - s32(o + SO2_SILENCE_COUNT), g);
    n = std::min(n, length - s32(o + SO2_SILENCE_POS));
    n = whole(std::min(n, (int32_t)STREAM_SILENCE_BYTES / width * 8), g);
    if (n <= 0)
        return 0;
    const guest_addr source = ((width == 4 ? STREAM_SILENCE_4BIT : STREAM_SILENCE_PCM) + 32) & ~31u;
    for (uint32_t k = 0; k < channels_of(o); k++) {
        stream_voice_call(voice_of(o), VOICE_COPY, {k, guest_ld32(o + SO2_SILENCE_POS), source, (uint32_t)n});
        guest_st32(o + SO2_PENDING, 1);
    }
    guest_st32(o + SO2_SILENCE_COPY, (uint32_t)n);
    return n;
}

void track_play(guest_addr o)
{
    const int32_t g = granule(o);
    const int32_t p = whole((int32_t)stream_voice_call(voice_of(o), VOICE_POSITION, {0}), g);
    lock_enter();
    const int32_t length = s32(o + SO2_LENGTH);
    const int32_t previous = s32(o + SO2_PLAY_POS);
    int32_t d = p - previous;
    if (d < 0)
        d += length;
    guest_st32(o + SO2_PLAY_POS, (uint32_t)p);
    const int32_t q = s32(o + SO2_QUEUED) - d;
    if (q >= 0) {
        guest_st32(o + SO2_QUEUED, (uint32_t)q);
        guest_st32(o + SO2_PLAYED, guest_ld32(o + SO2_PLAYED) + (uint32_t)d);
    } else {
        // The voice played past the written data.
        guest_st32(o + SO2_QUEUED, 0);
        guest_st32(o + SO2_PLAYED, guest_ld32(o + SO2_PLAYED) + (uint32_t)wrap(s32(o + SO2_WRITE) - previous, length));
        if (has_flag(o, SO2_FLAG_DATA)) {
            guest_st32(o + SO2_WRITE, (uint32_t)p);
            guest_st8(o + SO2_UNDERRUN, 1);
        }
    }
    lock_leave();
}

void apply(guest_addr o)
{
    const uint32_t requested = guest_ld32(o + SO2_PLAY_REQUEST);
    const guest_addr v = voice_of(o);
    if (requested != guest_ld32(o + SO2_PLAY_APPLIED)) {
        if (requested == 1) {
            stream_voice_call(v, VOICE_PLAY, {});
        } else {
            stream_voice_call(v, VOICE_STOP, {});
            guest_st32(o + SO2_STOP_SEEN, 0);
        }
        guest_st32(o + SO2_PLAY_APPLIED, requested);
    } else if (requested == 1 && guest_ld32(o + SO2_STOP_SEEN) == 1) {
        stream_voice_call(v, VOICE_STOP, {});
        stream_voice_call(v, VOICE_PLAY, {});
        guest_st32(o + SO2_STOP_SEEN, 0);
    }
    if (guest_ld32(o + SO2_VOLUME) != guest_ld32(o + SO2_VOLUME_APPLIED)) {
        stream_voice_call(v, VOICE_SET_VOLUME, {guest_ld32(o + SO2_VOLUME)});
        guest_st32(o + SO2_VOLUME_APPLIED, guest_ld32(o + SO2_VOLUME));
    }
}

void service(guest_addr o)
{
    if (guest_ld32(o + SO2_BUSY) == 1)
        return;
    const bool data = has_flag(o, SO2_FLAG_DATA);
    if (data && guest_ld8(o + SO2_IN_FLIGHT) && copies_done(o)) {
        commit_data(o);
        guest_st8(o + SO2_IN_FLIGHT, 0);
    }
    const bool play = has_flag(o, SO2_FLAG_PLAY);
    if (play)
        track_play(o);
    if (data) {
        if (!guest_ld8(o + SO2_IN_FLIGHT) && fill_data(o) > 0)
            guest_st8(o + SO2_IN_FLIGHT, 1);
    } else if (play && s32(o + SO2_SILENCE_COUNT) < s32(o + SO2_LENGTH)) {
        if (guest_ld8(o + SO2_IN_FLIGHT) && copies_done(o)) {
            commit_silence(o);
            guest_st8(o + SO2_IN_FLIGHT, 0);
        }
        if (!guest_ld8(o + SO2_IN_FLIGHT) && fill_silence(o) > 0)
            guest_st8(o + SO2_IN_FLIGHT, 1);
    }
    apply(o);
}

} // namespace

GUEST_FUNCTION(stream_output_copies_done) { guest_cpu()->eax = copies_done(guest_arg32(0)); }
GUEST_FUNCTION(stream_output_commit_data) { commit_data(guest_arg32(0)); }
GUEST_FUNCTION(stream_output_commit_silence) { commit_silence(guest_arg32(0)); }

GUEST_FUNCTION(stream_output_wait_copies)
{
    const guest_addr o = guest_arg32(0);
    for (uint32_t i = 0; i < STREAM_COPY_POLLS && !copies_done(o); i++) {
    }
}

GUEST_FUNCTION(stream_output_fill_data) { guest_cpu()->eax = (uint32_t)fill_data(guest_arg32(0)); }
GUEST_FUNCTION(stream_output_fill_silence) { guest_cpu()->eax = (uint32_t)fill_silence(guest_arg32(0)); }
GUEST_FUNCTION(stream_output_apply) { apply(guest_arg32(0)); }
GUEST_FUNCTION(stream_output_track_play) { track_play(guest_arg32(0)); }
GUEST_FUNCTION(stream_output_service) { service(guest_arg32(0)); }

GUEST_FUNCTION(stream_output_queued_get)
{
    const guest_addr o = guest_arg32(0);
    if (!o) {
        guest_call_cdecl(gfn::audio_error, {SOUT_MSG_NULL});
        guest_cpu()->eax = 0xFFFFFFFF;
        return;
    }
    guest_cpu()->eax = guest_ld32(o + SO2_QUEUED);
}

GUEST_FUNCTION(stream_output_arm)
{
    const guest_addr o = guest_arg32(0);
    const uint32_t flag = guest_arg32(1);
    guest_st32(o + SO2_BUSY, 1);
    if (guest_ld8(o + SO2_IN_FLIGHT)) {
        guest_call_cdecl(gfn::stream_output_wait_copies, {o});
        commit_in_flight(o);
    }
    lock_enter();
    guest_st32(o + SO2_BUSY, 0);
    const bool data = has_flag(o, SO2_FLAG_DATA);
    if (flag == 1 && !data) {
        for (uint32_t off :
             std::initializer_list<uint32_t>{SO2_WRITE, SO2_PLAY_POS, SO2_QUEUED, SO2_PENDING, SO2_PLAYED, SO2_WRITTEN,
                                             SO2_DATA_COPY, SO2_SILENCE_POS, SO2_SILENCE_COUNT})
            guest_st32(o + off, 0);
        guest_st8(o + SO2_SPARE_06, 0);
        guest_st8(o + SO2_UNDERRUN, 0);
        guest_st8(o + SO2_FLAGS, guest_ld8(o + SO2_FLAGS) | SO2_FLAG_DATA);
    } else if (flag == 0 && data) {
        guest_st32(o + SO2_SILENCE_POS, guest_ld32(o + SO2_WRITE));
        guest_st32(o + SO2_SILENCE_COPY, 0);
        guest_st8(o + SO2_FLAGS, guest_ld8(o + SO2_FLAGS) & ~SO2_FLAG_DATA);
        guest_st32(o + SO2_SILENCE_COUNT, 0);
    }
    lock_leave();
}

GUEST_FUNCTION(stream_output_play)
{
    const guest_addr o = guest_arg32(0);
    const uint32_t flag = guest_arg32(1);
    if (!o) {
        guest_call_cdecl(gfn::audio_error, {SOUT_MSG_NULL});
        return;
    }
    lock_enter();
    guest_st32(o + SO2_PLAY_REQUEST, flag);
    if (flag == 1 && !has_flag(o, SO2_FLAG_PLAY)) {
        guest_st8(o + SO2_FLAGS, guest_ld8(o + SO2_FLAGS) | SO2_FLAG_PLAY);
    } else if (flag == 0 && has_flag(o, SO2_FLAG_PLAY)) {
        guest_st8(o + SO2_FLAGS, guest_ld8(o + SO2_FLAGS) & ~SO2_FLAG_PLAY);
        guest_st32(o + SO2_STOP_SEEN, 1);
    }
    lock_leave();
}

GUEST_FUNCTION(stream_output_service_all)
{
    if (guest_ld32(STREAM_OUTPUT_SERVICE_BUSY) == 1)
        return;
    guest_st32(STREAM_OUTPUT_SERVICE_BUSY, 1);
    for (uint32_t i = 0; i < SO2_COUNT; i++)
        if (guest_ld8(stream_output_at(i) + SO2_IN_USE) == 1)
            guest_call_cdecl(gfn::stream_output_service, {stream_output_at(i)});
    guest_st32(STREAM_OUTPUT_SERVICE_BUSY, 0);
}

GUEST_FUNCTION(stream_output_resync)
{
    const guest_addr o = guest_arg32(0);
    lock_enter();
    if (guest_ld8(o + SO2_IN_FLIGHT))
        commit_in_flight(o);
    if (guest_ld32(o + SO2_PLAY_POS) != 0 && s32(o + SO2_QUEUED) > 0) {
        AudioScratch second(4);
        const int32_t r =
            (int32_t)stream_voice_call(voice_of(o), VOICE_POSITION_QUERY, {guest_ld32(o + SO2_PLAY_POS), second.at()});
        const int32_t k = s32(second.at());
        const int32_t length = s32(o + SO2_LENGTH);
        guest_st32(o + SO2_WRITE, (uint32_t)wrap(s32(o + SO2_WRITE) - k + length, length));
        guest_st32(o + SO2_PLAY_POS, (uint32_t)(s32(o + SO2_PLAY_POS) + r - k));
        guest_st32(o + SO2_QUEUED, (uint32_t)(s32(o + SO2_QUEUED) - r));
    }
    lock_leave();
}

GUEST_MODULE_LIST(title_media_stream_pump_functions, "title/media/stream_pump", TITLE_MEDIA_STREAM_PUMP_FUNCTIONS);
