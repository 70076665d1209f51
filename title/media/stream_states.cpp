// The playback state machine. The prebuffer unit is a whole number of
// decoded blocks pairs above 1.5 frames of samples (3 frames for a looping
// stream); playback starts at two units queued, or as soon as the decoder
// has ended, with the channel rings padded with silence.
#include "title/media/stream_states.h"

#include "runtime/core/guest_mem.h"

namespace {

guest_addr decoder_of(guest_addr h) { return guest_ld32(h + SH_DECODER); }
guest_addr output_of(guest_addr h) { return guest_ld32(h + SH_OUTPUT); }
uint32_t ask(GuestEntry getter, guest_addr h) { return guest_call_cdecl(getter, {decoder_of(h)}); }
uint8_t decoder_state(guest_addr h) { return guest_ld8(decoder_of(h) + SDEC_STATE); }

void set_status(guest_addr h, uint32_t status) { guest_st8(h + SH_STATUS, (uint8_t)status); }

void fail(guest_addr h)
{
    guest_st16(h + SH_FAIL, STREAM_FAILED_WORD);
    set_status(h, SH_STATUS_FAILED);
}

// Marker distance, counts and routine of the decoder in one go.
void marker_set(guest_addr h, uint32_t distance, GuestEntry routine)
{
    const guest_addr r = decoder_of(h);
    guest_call_cdecl(gfn::stream_decoder_set_marker, {r, distance});
    guest_call_cdecl(gfn::stream_decoder_set_marker_bytes, {r, 0});
    guest_call_cdecl(gfn::stream_decoder_set_marker_count, {r, 0});
    guest_call_cdecl(gfn::stream_decoder_set_marker_routine, {r, routine.addr, h});
}

} // namespace

GUEST_FUNCTION(stream_state_header)
{
    const guest_addr h = guest_arg32(0);
    if (decoder_state(h) != SDEC_STATE_DECODING)
        return;
    const int32_t channels = (int32_t)ask(gfn::stream_decoder_channels, h);
    const int32_t limit = (int8_t)guest_ld8(h + SH_CHANNELS);
    if (channels > limit) {
        AudioScratch text(16);
        guest_call_cdecl(gfn::media_format_pair, {(uint32_t)channels, (uint32_t)limit, text.at(), 16});
        guest_call_cdecl(gfn::media_error_with_text, {STREAM_MSG_CHANNELS, text.at()});
        guest_call_cdecl(gfn::media_stream_close, {h});
        return;
    }
    const int32_t rate = (int32_t)ask(gfn::stream_decoder_rate, h);
    const int32_t fps = (int32_t)guest_ld32(h + SH_FPS);
    const int32_t block = (int32_t)ask(gfn::stream_decoder_block_samples, h);
    const bool loops = (int16_t)ask(gfn::stream_decoder_loop_flag, h) > 0;
    // Both divide the step's arithmetic; title data with 0 here is refused.
    if (fps == 0 || block <= 0) {
        audio_report("stream with 0 samples per block or 0 frames per second refused", (uint32_t)block, (uint32_t)fps);
        fail(h);
        return;
    }
    const int64_t q = rate / fps;
    const int64_t u = loops ? 3 * q : 3 * q / 2;
    const int64_t b = 2 * (int64_t)block;
    const int32_t unit = (int32_t)(b * ((u + b) / b));
    guest_st32(h + SH_PREBUFFER, (uint32_t)unit);
    guest_call_cdecl(gfn::stream_decoder_set_limit, {decoder_of(h), (uint32_t)unit});
    const guest_addr request = guest_ld32(h + SH_REQUEST);
    if (!loops) {
        if (request)
            guest_call_cdecl(gfn::media_request_end_set, {request, 0x7FFFFFFF});
        marker_set(h, ask(gfn::stream_decoder_total_samples, h), gfn::stream_chain_next_segment);
    } else {
        if (guest_ld8(h + SH_KIND) != SH_KIND_SEGMENTS) {
            const int32_t d = (int32_t)ask(gfn::stream_decoder_loop_end_byte, h);
            guest_st32(h + SH_SECTOR_TAIL,
                       (uint32_t)((MEDIA_SECTOR_BYTES - d % (int32_t)MEDIA_SECTOR_BYTES) % MEDIA_SECTOR_BYTES));
            const int32_t sectors = (d + (int32_t)MEDIA_SECTOR_BYTES - 1) / (int32_t)MEDIA_SECTOR_BYTES;
            guest_st32(h + SH_WORD_8C, (uint32_t)sectors);
            guest_call_cdecl(gfn::media_request_end_set, {request, (uint32_t)sectors});
            guest_call_cdecl(gfn::media_request_callback_set, {request, gfn::stream_loop_rewind.addr, h});
        } else {
            guest_st32(h + SH_SECTOR_TAIL, 0);
        }
        const uint32_t end = ask(gfn::stream_decoder_loop_end, h);
        guest_st32(h + SH_LOOP_LENGTH, end);
        marker_set(h, end, gfn::stream_loop_wrap);
    }
    const guest_addr o = output_of(h);
    guest_call_cdecl(gfn::stream_output_bits_set, {o, ask(gfn::stream_decoder_sample_bits, h)});
    guest_call_cdecl(gfn::stream_output_rate_set, {o, (uint32_t)rate});
    guest_call_cdecl(gfn::stream_output_channels_set, {o, (uint32_t)channels});
    guest_call_cdecl(gfn::stream_output_volume_set, {o, (uint32_t)(int32_t)(int16_t)guest_ld16(h + SH_VOLUME)});
    guest_call_cdecl(gfn::stream_pan_apply, {h});
    const guest_addr object = guest_ld32(h + SH_OBJECT);
    if (object)
        guest_st32(object + 0x20, (uint32_t)rate);
    if (ask(gfn::stream_decoder_format, h) == AUDIO_KIND_CLIP) {
        AudioScratch scratch(4);
        guest_call_cdecl(gfn::stream_output_format_load, {o, ask(gfn::stream_decoder_header, h), scratch.at()});
    }
    guest_call_cdecl(gfn::stream_output_arm, {o, 1});
    set_status(h, SH_STATUS_PREBUFFER);
}

GUEST_FUNCTION(stream_state_prebuffer)
{
    const guest_addr h = guest_arg32(0);
    const guest_addr o = output_of(h);
    const int32_t unit = (int32_t)guest_ld32(h + SH_PREBUFFER);
    const bool ended = decoder_state(h) == SDEC_STATE_ENDED;
    const bool start = (int32_t)guest_call_cdecl(gfn::stream_output_queued_get, {o}) >= 2 * unit ||
                       (int32_t)ask(gfn::stream_decoder_block_samples, h) >=
                           (int32_t)guest_call_cdecl(gfn::media_output_limit_get, {o}) ||
                       decoder_state(h) == SDEC_STATE_ENDED;
    if (start) {
        if (guest_ld8(h + SH_PAUSED) == 0) {
            guest_call_cdecl(gfn::stream_output_play, {o, 1});
            guest_st32(h + SH_TIME_BASE, 0);
            guest_st32(h + SH_TICK_AT_START, guest_ld32(MEDIA_TICK_WORD));
        }
        set_status(h, SH_STATUS_PLAYING);
        guest_st8(h + SH_START_FLAG, 1);
    }
    if (!ended && decoder_state(h) != SDEC_STATE_ENDED)
        return;
    // The decoder has ended: silence behind the last samples.
    const int32_t n = (int32_t)ask(gfn::stream_decoder_channels, h);
    AudioScratch region(8);
    for (int32_t k = 0; k < n && k < 2; k++) {
        const guest_addr ring = guest_ld32(h + SH_CHANNEL_RINGS + 4 * (uint32_t)k);
        stream_ring_take(ring, RING_SIDE_FREE, (uint32_t)(2 * n * unit), region.at());
        const int32_t length = (int32_t)guest_ld32(region.at() + REGION_LENGTH);
        if (length > 0)
            guest_fill(guest_ld32(region.at() + REGION_ADDRESS), 0, (uint32_t)length);
        stream_ring_put(ring, RING_SIDE_DATA, region.at());
    }
}

GUEST_FUNCTION(stream_state_playing)
{
    const guest_addr h = guest_arg32(0);
    if (decoder_state(h) != SDEC_STATE_ENDED)
        return;
    const int32_t n = (int32_t)ask(gfn::stream_decoder_channels, h);
    for (int32_t k = 0; k < n && k < 2; k++)
        if (stream_ring_count(guest_ld32(h + SH_CHANNEL_RINGS + 4 * (uint32_t)k), RING_SIDE_DATA) >=
            (int32_t)STREAM_RING_LOW_BYTES)
            return;
    guest_call_cdecl(gfn::stream_output_arm, {output_of(h), 0});
    set_status(h, SH_STATUS_DRAINING);
}

GUEST_FUNCTION(stream_state_draining)
{
    const guest_addr h = guest_arg32(0);
    if ((int32_t)guest_call_cdecl(gfn::stream_output_queued_get, {output_of(h)}) > 0)
        return;
    guest_call_cdecl(gfn::stream_output_play, {output_of(h), 0});
    set_status(h, SH_STATUS_FINISHED);
}

GUEST_FUNCTION(stream_frame_step)
{
    const guest_addr h = guest_arg32(0);
    switch (guest_ld8(h + SH_STATUS)) {
    case SH_STATUS_STARTED:
        guest_call_cdecl(gfn::stream_state_header, {h});
        break;
    case SH_STATUS_PREBUFFER:
        guest_call_cdecl(gfn::stream_state_prebuffer, {h});
        break;
    case SH_STATUS_PLAYING:
        guest_call_cdecl(gfn::stream_state_playing, {h});
        break;
    case SH_STATUS_DRAINING:
        guest_call_cdecl(gfn::stream_state_draining, {h});
        break;
    default:
        break;
    }
    const guest_addr request = guest_ld32(h + SH_REQUEST);
    if (request && guest_ld8(request + RQ_STATUS) == RQ_FAILED)
        fail(h);
    const guest_addr queue = guest_ld32(h + SH_QUEUE);
    if (queue && guest_ld8(queue + SQ_STATE) == 3)
        fail(h);
}

GUEST_MODULE_LIST(title_media_stream_states_functions, "title/media/stream_states",
                  TITLE_MEDIA_STREAM_STATES_FUNCTIONS);
