// The stream API. Opening, attaching, pausing, destroying and the output stop
// of a close run under the media lock; the frame update is kept from running
// twice at once by its phase word.
#include "title/media/stream_handles.h"

#include <algorithm>
#include <cmath>

#include "runtime/core/guest_mem.h"

namespace {

guest_addr decoder_of(guest_addr h) { return guest_ld32(h + SH_DECODER); }
guest_addr output_of(guest_addr h) { return guest_ld32(h + SH_OUTPUT); }
uint32_t channels_of(guest_addr h) { return std::min<uint32_t>(guest_ld8(h + SH_CHANNELS), 2); }
void lock_enter() { guest_call_cdecl(gfn::media_lock_enter, {}); }
void lock_leave() { guest_call_cdecl(gfn::media_lock_leave, {}); }

void ring_empty(guest_addr ring)
{
    if (ring)
        stream_ring_call(ring, RING_SLOT_CLOSE, {ring});
}

void ring_drop(guest_addr ring)
{
    if (ring)
        stream_ring_call(ring, RING_SLOT_DROP, {ring});
}

void open_failed(guest_addr h, guest_addr message, guest_addr text)
{
    guest_call_cdecl(gfn::media_error_with_text, {message, text});
    guest_st16(h + SH_FAIL, 0xFFFF);
    guest_st8(h + SH_STATUS, SH_STATUS_FAILED);
}

// The input reset shared by a file start and an attached ring; a file start
// also restarts the chained-segment and end-position words.
void reset_input(guest_addr h, guest_addr ring, bool file_start)
{
    for (uint32_t k = 0; k < channels_of(h); k++)
        ring_empty(guest_ld32(h + SH_CHANNEL_RINGS + 4 * k));
    guest_call_cdecl(gfn::stream_decoder_set_input, {decoder_of(h), ring});
    guest_st32(h + SH_INPUT_RING, ring);
    guest_call_cdecl(gfn::stream_decoder_reset, {decoder_of(h)});
    guest_st32(h + SH_LOOPS, 0);
    guest_st32(h + SH_TIME_BASE, 0);
    if (file_start) {
        guest_st8(h + SH_START_FLAG, 0);
        guest_st32(h + SH_WORD_A4, 0);
        guest_st32(h + SH_WORD_8C, 0x7FFFFFFF);
        guest_st32(h + SH_LOOP_LENGTH, 0xFFFFFFFF);
    }
    guest_st8(h + SH_STATUS, SH_STATUS_STARTED);
    guest_st32(h + SH_TICK_AT_START, guest_ld32(MEDIA_TICK_WORD));
}

// Samples played (or the whole length once finished) and the rate.
void position(guest_addr h, guest_addr samples, guest_addr rate)
{
    const uint8_t status = guest_ld8(h + SH_STATUS);
    if (status == SH_STATUS_PLAYING || status == SH_STATUS_DRAINING) {
        guest_call_cdecl(gfn::media_output_progress_get, {output_of(h), samples, rate});
    } else if (status == SH_STATUS_FINISHED) {
        const guest_addr r = decoder_of(h);
        const uint32_t bits = guest_call_cdecl(gfn::stream_decoder_sample_bits, {r});
        const uint32_t total = guest_call_cdecl(gfn::stream_decoder_total_samples, {r});
        guest_st32(samples, bits ? total * (16 / bits) : total);
        guest_st32(rate, guest_call_cdecl(gfn::stream_decoder_rate, {r}));
    } else {
        guest_st32(samples, 0);
        guest_st32(rate, 1);
    }
    guest_st32(samples, guest_ld32(samples) + guest_ld32(h + SH_POSITION_OFFSET));
}

} // namespace

GUEST_FUNCTION(media_stream_reset_input)
{
    const guest_addr h = guest_arg32(0), ring = guest_arg32(1);
    reset_input(h, ring, true);
}

GUEST_FUNCTION(media_stream_start_request)
{
    const guest_addr h = guest_arg32(0);
    const guest_addr request = guest_ld32(h + SH_REQUEST);
    const int32_t refill = (int16_t)guest_ld16(h + SH_REFILL), sectors = (int16_t)guest_ld16(h + SH_READ_SECTORS);
    guest_call_cdecl(gfn::media_request_levels_set, {request, (uint32_t)(refill * (int32_t)MEDIA_SECTOR_BYTES),
                                                     (uint32_t)(sectors * (int32_t)MEDIA_SECTOR_BYTES)});
    guest_call_cdecl(gfn::media_request_end_set, {request, STREAM_FIRST_READ_SECTORS});
    guest_call_cdecl(gfn::media_request_start, {request});
    reset_input(h, guest_ld32(h + SH_READ_RING), true);
    guest_st8(h + SH_KIND, SH_KIND_FILE);
}

GUEST_FUNCTION(media_stream_stop_output)
{
    const guest_addr h = guest_arg32(0);
    const guest_addr o = output_of(h);
    lock_enter();
    guest_call_cdecl(gfn::media_output_cancel, {o});
    guest_call_cdecl(gfn::media_output_arm, {o, 0});
    guest_call_cdecl(gfn::media_output_play, {o, 0});
    guest_call_cdecl(gfn::stream_decoder_stop, {decoder_of(h)});
    if (guest_ld8(h + SH_KIND) == SH_KIND_SEGMENTS)
        ring_drop(guest_ld32(h + SH_INPUT_RING));
    guest_st32(h + SH_INPUT_RING, 0);
    guest_st8(h + SH_STATUS, SH_STATUS_IDLE);
    lock_leave();
}

GUEST_FUNCTION(media_stream_close)
{
    const guest_addr h = guest_arg32(0);
    const guest_addr request = guest_ld32(h + SH_REQUEST);
    if (request) {
        guest_call_cdecl(gfn::media_request_stop, {request});
        guest_call_cdecl(gfn::media_request_free, {request});
        ring_empty(guest_ld32(h + SH_INPUT_RING));
        guest_st32(h + SH_REQUEST, 0);
    }
    if (guest_ld8(h + SH_KIND) == SH_KIND_QUEUE) {
        guest_call_cdecl(gfn::stream_queue_stop, {guest_ld32(h + SH_QUEUE)});
        ring_empty(guest_ld32(h + SH_INPUT_RING));
    }
    guest_call_cdecl(gfn::media_stream_stop_output, {h});
}

GUEST_FUNCTION(media_handle_status)
{
    guest_cpu()->eax = (uint32_t)(int32_t)(int8_t)guest_ld8(guest_arg32(0) + SH_STATUS);
}

GUEST_FUNCTION(media_stream_position_get)
{
    const guest_addr h = guest_arg32(0), samples = guest_arg32(1), rate = guest_arg32(2);
    position(h, samples, rate);
}

GUEST_FUNCTION(media_stream_time_get)
{
    const guest_addr h = guest_arg32(0), samples = guest_arg32(1), rate = guest_arg32(2);
    position(h, samples, rate);
}

GUEST_FUNCTION(media_stream_channels_get)
{
    const guest_addr h = guest_arg32(0);
    const int8_t status = (int8_t)guest_ld8(h + SH_STATUS);
    guest_cpu()->eax =
        status < (int8_t)SH_STATUS_PREBUFFER ? 0 : guest_call_cdecl(gfn::stream_decoder_channels, {decoder_of(h)});
}

GUEST_FUNCTION(media_stream_pan_set)
{
    const guest_addr h = guest_arg32(0);
    const int32_t channel = (int32_t)guest_arg32(1);
    const uint32_t pan = guest_arg32(2);
    if (channel < 0 || channel >= (int32_t)(int8_t)guest_ld8(h + SH_CHANNELS) || channel >= 2) {
        guest_call_cdecl(gfn::media_error, {STREAM_MSG_PAN_CHANNEL});
        return;
    }
    guest_st16(h + SH_PAN + 2 * (uint32_t)channel, (uint16_t)pan);
    guest_call_cdecl(gfn::media_output_pan_set, {output_of(h), (uint32_t)channel, pan});
}

GUEST_FUNCTION(media_stream_param_set)
{
    const guest_addr h = guest_arg32(0);
    const uint32_t volume = guest_arg32(1);
    guest_st16(h + SH_VOLUME, (uint16_t)volume);
    guest_call_cdecl(gfn::media_output_volume_set, {output_of(h), volume});
}

GUEST_FUNCTION(media_config_field3e_set) { guest_st16(guest_arg32(0) + SH_REFILL, (uint16_t)guest_arg32(1)); }
GUEST_FUNCTION(media_config_field6d_set) { guest_st8(guest_arg32(0) + SH_OPTION, (uint8_t)guest_arg32(1)); }
GUEST_FUNCTION(media_stream_flag98_set) { guest_st8(guest_arg32(0) + SH_FLAG_98, (uint8_t)guest_arg32(1)); }
GUEST_FUNCTION(media_stream_fail_word_get)
{
    guest_cpu()->eax = (uint32_t)(int32_t)(int16_t)guest_ld16(guest_arg32(0) + SH_FAIL);
}

GUEST_FUNCTION(media_option_set)
{
    const uint32_t value = guest_arg32(0);
    guest_st32(AUDIO_MONO_OUTPUT_FLAG, value);
    guest_cpu()->eax = value;
}

GUEST_FUNCTION(media_frame_update)
{
    if (guest_ld32(MEDIA_FRAME_PHASE) != 0)
        return;
    guest_st32(MEDIA_FRAME_PHASE, 1);
    guest_call_cdecl(gfn::stream_decoder_service_all, {});
    guest_st32(MEDIA_FRAME_PHASE, 2);
    for (uint32_t i = 0; i < SH_COUNT; i++)
        if (guest_ld8(media_stream_at(i) + SH_IN_USE))
            guest_call_cdecl(gfn::stream_frame_step, {media_stream_at(i)});
    guest_st32(MEDIA_FRAME_PHASE, 3);
    guest_call_cdecl(gfn::media_output_service_all, {});
    guest_st32(MEDIA_FRAME_PHASE, 0);
}

GUEST_FUNCTION(media_stream_pause_set)
{
    const guest_addr h = guest_arg32(0);
    const uint32_t paused = guest_arg32(1);
    if (paused == guest_ld8(h + SH_PAUSED))
        return;
    lock_enter();
    guest_st8(h + SH_PAUSED, (uint8_t)paused);
    const uint8_t status = guest_ld8(h + SH_STATUS);
    if (status == SH_STATUS_PLAYING || status == SH_STATUS_DRAINING) {
        const guest_addr o = output_of(h);
        if (paused == 1) {
            guest_call_cdecl(gfn::stream_output_play, {o, 0});
            guest_call_cdecl(gfn::stream_output_resync, {o});
        } else {
            guest_call_cdecl(gfn::stream_output_play, {o, 1});
            guest_st32(h + SH_TICK_AT_START, guest_ld32(MEDIA_TICK_WORD));
        }
    }
    AudioScratch words(8);
    const uint32_t mode = guest_ld32(MEDIA_TIME_MODE);
    guest_st32(MEDIA_TIME_MODE, 0);
    guest_call_cdecl(gfn::media_stream_time_get, {h, words.at(0), words.at(4)});
    guest_st32(MEDIA_TIME_MODE, mode);
    const int32_t rate = (int32_t)guest_ld32(words.at(4));
    const double seconds = rate ? (double)(int32_t)guest_ld32(words.at(0)) / rate : 0.0;
    guest_st32(h + SH_TIME_BASE, (uint32_t)(int32_t)std::trunc(seconds * (double)(int32_t)guest_ld32(MEDIA_TIME_UNIT)));
    lock_leave();
}

GUEST_FUNCTION(media_stream_destroy)
{
    const guest_addr h = guest_arg32(0);
    if (!h)
        return;
    if (guest_ld8(h + SH_IN_USE))
        guest_call_cdecl(gfn::media_stream_close, {h});
    if (output_of(h))
        guest_call_cdecl(gfn::media_output_destroy, {output_of(h)});
    if (decoder_of(h))
        guest_call_cdecl(gfn::stream_decoder_destroy, {decoder_of(h)});
    if (guest_ld32(h + SH_REQUEST))
        guest_call_cdecl(gfn::media_request_free, {guest_ld32(h + SH_REQUEST)});
    if (guest_ld32(h + SH_QUEUE))
        guest_call_cdecl(gfn::stream_queue_destroy, {guest_ld32(h + SH_QUEUE)});
    lock_enter();
    ring_drop(guest_ld32(h + SH_READ_RING));
    for (uint32_t k = 0; k < channels_of(h); k++)
        for (uint32_t field : {SH_CHANNEL_RINGS, SH_CHANNEL_OBJECTS_A, SH_CHANNEL_OBJECTS_B})
            ring_drop(guest_ld32(h + field + 4 * k));
    if (guest_ld32(h + SH_OBJECT))
        guest_call_cdecl(gfn::media_block48_clear, {guest_ld32(h + SH_OBJECT)});
    guest_fill(h, 0, SH_SIZE);
    lock_leave();
}

GUEST_FUNCTION(media_stream_attach)
{
    const guest_addr h = guest_arg32(0), ring = guest_arg32(1);
    guest_call_cdecl(gfn::media_stream_close, {h});
    lock_enter();
    reset_input(h, ring, false);
    guest_st8(h + SH_KIND, SH_KIND_RING);
    guest_st8(h + SH_FLAG_98, 1);
    lock_leave();
}

GUEST_FUNCTION(media_stream_setup)
{
    const uint32_t channels = guest_arg32(0);
    const guest_addr area = guest_arg32(1);
    const int32_t size = (int32_t)guest_arg32(2);
    guest_addr h = 0;
    for (uint32_t i = 0; i < SH_COUNT && !h; i++)
        if (guest_ld8(media_stream_at(i) + SH_IN_USE) == 0)
            h = media_stream_at(i);
    // Two channel rings fit the handle; the work area must leave a read buffer.
    const guest_addr base = (area + 63) & ~63u;
    const int64_t left = (int64_t)size - (base - area) - (int64_t)channels * STREAM_CHANNEL_AREA - STREAM_READ_MIRROR;
    const int32_t read_length = left > 0 ? (int32_t)(left & ~(int64_t)(MEDIA_SECTOR_BYTES - 1)) : 0;
    if (h && (channels < 1 || channels > 2 || read_length <= 0)) {
        audio_report("stream set-up with other than 1 or 2 channels or too small a work area refused", channels,
                     (uint32_t)size);
        h = 0;
    }
    if (!h) {
        guest_cpu()->eax = 0;
        return;
    }
    guest_fill(h, 0, SH_SIZE);
    const guest_addr read_buffer = base + channels * STREAM_CHANNEL_AREA;
    guest_st32(h + SH_CHANNEL_BASE, base);
    guest_st8(h + SH_CHANNELS, (uint8_t)channels);
    guest_st32(h + SH_READ_BUFFER, read_buffer);
    guest_st32(h + SH_READ_LENGTH, (uint32_t)read_length);
    guest_st32(h + SH_READ_MIRROR, STREAM_READ_MIRROR);
    guest_st32(h + SH_WORD_30, 0x2000);
    guest_st32(h + SH_WORD_34, 0x2060);
    guest_st32(h + SH_INPUT_RING, 0);
    bool ok = (guest_st32(h + SH_READ_RING, guest_call_cdecl(gfn::media_ring_create,
                                                             {read_buffer, (uint32_t)read_length, STREAM_READ_MIRROR})),
               guest_ld32(h + SH_READ_RING) != 0);
    for (uint32_t k = 0; ok && k < channels; k++) {
        const uint32_t ring = guest_call_cdecl(
            gfn::media_ring_create, {base + STREAM_CHANNEL_AREA * k, STREAM_CHANNEL_RING, STREAM_CHANNEL_MIRROR});
        guest_st32(h + SH_CHANNEL_RINGS + 4 * k, ring);
        ok = ring != 0;
    }
    if (ok) {
        guest_st32(h + SH_DECODER, guest_call_cdecl(gfn::stream_decoder_create,
                                                    {guest_ld32(h + SH_READ_RING), channels, h + SH_CHANNEL_RINGS}));
        ok = decoder_of(h) != 0;
    }
    if (ok) {
        guest_st32(h + SH_OUTPUT, guest_call_cdecl(gfn::media_output_create, {h + SH_CHANNEL_RINGS, channels}));
        ok = output_of(h) != 0;
    }
    if (ok) {
        guest_st32(h + SH_QUEUE, guest_call_cdecl(gfn::stream_queue_create, {guest_ld32(h + SH_READ_RING)}));
        ok = guest_ld32(h + SH_QUEUE) != 0;
    }
    if (!ok) {
        guest_call_cdecl(gfn::media_stream_destroy, {h});
        guest_cpu()->eax = 0;
        return;
    }
    const int32_t sectors = read_length / (int32_t)MEDIA_SECTOR_BYTES;
    guest_st16(h + SH_READ_SECTORS, (uint16_t)sectors);
    guest_st32(h + SH_FPS, 60);
    guest_st16(h + SH_REFILL, (uint16_t)(int32_t)std::trunc((double)sectors * guest_ldf64(STREAM_REFILL_FACTOR)));
    guest_st16(h + SH_VOLUME, 0);
    guest_st16(h + SH_PAN, SH_PAN_DEFAULT);
    guest_st16(h + SH_PAN + 2, SH_PAN_DEFAULT);
    guest_st8(h + SH_LOOPING, 1);
    guest_st8(h + SH_OPTION, 1);
    guest_st8(h + SH_FLAG_98, 1);
    guest_st8(h + SH_IN_USE, 1);
    guest_cpu()->eax = h;
}

GUEST_FUNCTION(media_stream_open_file)
{
    const guest_addr h = guest_arg32(0), name = guest_arg32(1);
    guest_call_cdecl(gfn::media_stream_close, {h});
    lock_enter();
    const guest_addr request =
        guest_call_cdecl(gfn::media_request_open_stream_file, {name, guest_ld32(h + SH_READ_RING)});
    guest_st32(h + SH_REQUEST, request);
    if (!request) {
        lock_leave();
        open_failed(h, STREAM_MSG_FILE_OPEN, name);
        return;
    }
    guest_call_cdecl(gfn::media_stream_start_request, {h});
    guest_st8(h + SH_FLAG_98, 0);
    lock_leave();
}

GUEST_FUNCTION(media_stream_open_pack_file)
{
    const guest_addr h = guest_arg32(0);
    const uint32_t pack = guest_arg32(1), file = guest_arg32(2);
    guest_call_cdecl(gfn::media_stream_close, {h});
    lock_enter();
    AudioScratch words(32); // directory, first sector, sectors, then the 16-byte text
    if (guest_call_cdecl(gfn::media_pack_file_lookup,
                         {pack, file, MEDIA_PACK_NAME, words.at(0), words.at(4), words.at(8)}) != 0) {
        lock_leave();
        return;
    }
    const guest_addr request = guest_call_cdecl(gfn::media_request_open_stream,
                                                {MEDIA_PACK_NAME, guest_ld32(words.at(0)), guest_ld32(words.at(4)),
                                                 guest_ld32(words.at(8)), guest_ld32(h + SH_READ_RING)});
    guest_st32(h + SH_REQUEST, request);
    if (!request) {
        lock_leave();
        guest_call_cdecl(gfn::media_format_pair, {pack, file, words.at(16), 16});
        open_failed(h, STREAM_MSG_PACK_OPEN, words.at(16));
        return;
    }
    guest_call_cdecl(gfn::media_stream_start_request, {h});
    guest_st8(h + SH_FLAG_98, 0);
    lock_leave();
}

GUEST_MODULE_LIST(title_media_stream_handles_functions, "title/media/stream_handles",
                  TITLE_MEDIA_STREAM_HANDLES_FUNCTIONS);
