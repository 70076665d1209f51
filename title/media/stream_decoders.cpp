// Stream decoder records and their per-frame service. Every region a step
// takes from a ring goes back to that ring in the same step unless it was
// used (put) or stays on loan to the decoder; nothing is copied but the
// first 64 header bytes of a clip.
#include "title/media/stream_decoders.h"

#include <algorithm>

#include "runtime/core/guest_mem.h"
#include "title/media/media_regions.h"

namespace {

enum : uint32_t {
    HEADER_PROBE_BYTES = 0x1000,
    HEADER_MIN_BYTES = 16,
    OUTPUT_REQUEST_BYTES = 0x4000,
    TAKE_ALL = 0x7FFFFFFF,
    ADPCM_END_SIGNATURE = 0x8001,
    CLIP_FORMAT = AUDIO_KIND_CLIP,
    AU_FORMAT = AUDIO_KIND_AU,
};

guest_addr decoder_of(guest_addr r) { return guest_ld32(r + SDEC_DECODER); }
int32_t s32(guest_addr a) { return (int32_t)guest_ld32(a); }
int32_t format_of(guest_addr d) { return (int32_t)guest_call_cdecl(gfn::audio_stream_kind_get, {d}); }
int32_t channels_of(guest_addr d) { return (int32_t)guest_call_cdecl(gfn::audio_stream_channels_get, {d}); }
int32_t region_length(guest_addr region) { return s32(region + REGION_LENGTH); }

void clear_counts(guest_addr r)
{
    guest_st32(r + SDEC_HEADER_LENGTH, 0);
    guest_st32(r + SDEC_PRODUCED, 0);
    guest_st32(r + SDEC_CONSUMED, 0);
    guest_st32(r + SDEC_POSITION, 0);
    guest_st32(r + SDEC_MARKER_COUNT, 0);
    guest_st32(r + SDEC_MARKER_BYTES, 0);
    guest_st32(r + SDEC_LIMIT, SDEC_NO_LIMIT);
    guest_st32(r + SDEC_MARKER, SDEC_NO_MARKER);
    guest_st8(r + SDEC_END_CHECK, 0);
}

// Samples of the last block that still belong to the stream.
int32_t samples_made(guest_addr r, guest_addr d)
{
    const int32_t produced = (int32_t)guest_call_cdecl(gfn::audio_stream_produced_get, {d});
    const int32_t left = s32(d + AS_FRAMES) - s32(r + SDEC_POSITION);
    return std::min(produced, left);
}

} // namespace

// (source region, length, head region, tail region): head = the first
// min(length, source length) bytes, tail the rest (address 0 when empty);
// head may be the source itself.
GUEST_FUNCTION(stream_region_split)
{
    const guest_addr source = guest_arg32(0), head = guest_arg32(2), tail = guest_arg32(3);
    const int32_t length = (int32_t)guest_arg32(1);
    media_region_split(source, length, head, tail);
}

GUEST_FUNCTION(stream_decoder_table_init)
{
    guest_call_cdecl(gfn::audio_pools_clear, {});
    guest_fill(STREAM_DECODER_TABLE, 0, (uint32_t)SDEC_SIZE * SDEC_COUNT);
}

GUEST_FUNCTION(stream_decoder_create)
{
    const guest_addr input = guest_arg32(0);
    const uint32_t channels = guest_arg32(1);
    const guest_addr rings = guest_arg32(2);
    guest_addr r = 0;
    for (uint32_t i = 0; i < SDEC_COUNT && !r; i++)
        if (guest_ld8(stream_decoder_at(i) + SDEC_IN_USE) == 0)
            r = stream_decoder_at(i);
    // Two channel rings fit the record.
    if (r && (channels == 0 || channels > 2)) {
        audio_report("stream decoder with other than 1 or 2 channels refused", channels);
        r = 0;
    }
    if (r) {
        const guest_addr first = guest_ld32(rings);
        const int32_t size = s32(first + RING_SIZE), mirror = s32(first + RING_MIRROR);
        const guest_addr d =
            guest_call_cdecl(gfn::audio_stream_create, {channels, guest_ld32(first + RING_BUFFER), (uint32_t)(size / 2),
                                                        (uint32_t)(size / 2 + mirror / 2)});
        if (!d) {
            r = 0;
        } else {
            guest_st32(r + SDEC_DECODER, d);
            guest_call_cdecl(gfn::audio_stream_fill_callback_set, {d, gfn::stream_decoder_output_request.addr, r});
            guest_st32(r + SDEC_INPUT, input);
            guest_st8(r + SDEC_CHANNELS, (uint8_t)channels);
            for (uint32_t k = 0; k < channels; k++)
                guest_st32(r + SDEC_RINGS + 4 * k, guest_ld32(rings + 4 * k));
            clear_counts(r);
            for (uint32_t off : {SDEC_MARKER_ROUTINE, SDEC_MARKER_ARG, SDEC_OUTPUT_ROUTINE, SDEC_OUTPUT_ARG})
                guest_st32(r + off, 0);
            guest_st8(r + SDEC_STATE, SDEC_STATE_IDLE);
            guest_st8(r + SDEC_IN_USE, 1);
        }
    }
    guest_cpu()->eax = r;
}

GUEST_FUNCTION(stream_decoder_destroy)
{
    const guest_addr r = guest_arg32(0);
    if (!r)
        return;
    if (decoder_of(r))
        guest_call_cdecl(gfn::audio_stream_release, {decoder_of(r)});
    guest_call_cdecl(gfn::media_lock_enter, {});
    guest_fill(r, 0, SDEC_SIZE);
    guest_call_cdecl(gfn::media_lock_leave, {});
}

GUEST_FUNCTION(stream_decoder_reset)
{
    const guest_addr r = guest_arg32(0);
    clear_counts(r);
    guest_st8(r + SDEC_STATE, SDEC_STATE_HEADER);
}

GUEST_FUNCTION(stream_decoder_stop)
{
    const guest_addr r = guest_arg32(0);
    guest_call_cdecl(gfn::audio_stream_stop, {decoder_of(r)});
    guest_st8(r + SDEC_STATE, SDEC_STATE_IDLE);
}

GUEST_FUNCTION(stream_decoder_set_input)
{
    const guest_addr r = guest_arg32(0);
    const guest_addr ring = guest_arg32(1);
    guest_st32(r + SDEC_INPUT, ring);
    guest_call_cdecl(gfn::audio_stream_hook_run, {decoder_of(r)});
}

GUEST_FUNCTION(stream_decoder_set_limit)
{
    const guest_addr r = guest_arg32(0);
    const uint32_t samples = guest_arg32(1);
    guest_st32(r + SDEC_LIMIT, samples);
    guest_call_cdecl(gfn::audio_stream_hook_param_set, {decoder_of(r), samples});
}

// ---- Setters and getters ------------------------------------------------------------

GUEST_FUNCTION(stream_decoder_samples_out) { guest_cpu()->eax = guest_ld32(guest_arg32(0) + SDEC_PRODUCED); }
GUEST_FUNCTION(stream_decoder_set_position) { guest_st32(guest_arg32(0) + SDEC_POSITION, guest_arg32(1)); }
GUEST_FUNCTION(stream_decoder_set_marker_routine)
{
    const guest_addr r = guest_arg32(0);
    const uint32_t routine = guest_arg32(1), argument = guest_arg32(2);
    guest_st32(r + SDEC_MARKER_ROUTINE, routine);
    guest_st32(r + SDEC_MARKER_ARG, argument);
}
GUEST_FUNCTION(stream_decoder_set_marker) { guest_st32(guest_arg32(0) + SDEC_MARKER, guest_arg32(1)); }
GUEST_FUNCTION(stream_decoder_set_marker_count) { guest_st32(guest_arg32(0) + SDEC_MARKER_COUNT, guest_arg32(1)); }
GUEST_FUNCTION(stream_decoder_set_marker_bytes) { guest_st32(guest_arg32(0) + SDEC_MARKER_BYTES, guest_arg32(1)); }
GUEST_FUNCTION(stream_decoder_format) { guest_cpu()->eax = (uint32_t)format_of(decoder_of(guest_arg32(0))); }
GUEST_FUNCTION(stream_decoder_rate) { guest_cpu()->eax = guest_ld32(decoder_of(guest_arg32(0)) + AS_RATE); }
GUEST_FUNCTION(stream_decoder_channels) { guest_cpu()->eax = (uint32_t)channels_of(decoder_of(guest_arg32(0))); }
GUEST_FUNCTION(stream_decoder_sample_bits)
{
    guest_cpu()->eax = guest_call_cdecl(gfn::audio_stream_code_bits_get, {decoder_of(guest_arg32(0))});
}
GUEST_FUNCTION(stream_decoder_block_samples)
{
    guest_cpu()->eax = guest_ld32(decoder_of(guest_arg32(0)) + AS_FRAME_SAMPLES);
}
GUEST_FUNCTION(stream_decoder_total_samples) { guest_cpu()->eax = guest_ld32(decoder_of(guest_arg32(0)) + AS_FRAMES); }
GUEST_FUNCTION(stream_decoder_loop_flag)
{
    guest_cpu()->eax = (uint32_t)(int32_t)(int16_t)guest_ld16(decoder_of(guest_arg32(0)) + AS_LOOP_FLAG);
}
GUEST_FUNCTION(stream_decoder_loop_start) { guest_cpu()->eax = guest_ld32(decoder_of(guest_arg32(0)) + AS_LOOP_START); }
GUEST_FUNCTION(stream_decoder_loop_start_byte)
{
    guest_cpu()->eax = guest_ld32(decoder_of(guest_arg32(0)) + AS_LOOP_START_BYTE);
}
GUEST_FUNCTION(stream_decoder_loop_end) { guest_cpu()->eax = guest_ld32(decoder_of(guest_arg32(0)) + AS_LOOP_END); }
GUEST_FUNCTION(stream_decoder_loop_end_byte)
{
    guest_cpu()->eax = guest_ld32(decoder_of(guest_arg32(0)) + AS_LOOP_END_BYTE);
}
GUEST_FUNCTION(stream_decoder_header) { guest_cpu()->eax = guest_arg32(0) + SDEC_HEADER_COPY; }

// ---- The per-frame service ----------------------------------------------------------

GUEST_FUNCTION(stream_decoder_header_step)
{
    const guest_addr r = guest_arg32(0);
    const guest_addr input = guest_ld32(r + SDEC_INPUT);
    const guest_addr d = decoder_of(r);
    AudioScratch locals(16);
    const guest_addr region = locals.at(0), rest = locals.at(8);
    stream_ring_take(input, RING_SIDE_DATA, HEADER_PROBE_BYTES, region);
    const int32_t length = region_length(region);
    if (length < (int32_t)HEADER_MIN_BYTES) {
        stream_ring_unget(input, RING_SIDE_DATA, region);
        return;
    }
    const int32_t n = (int32_t)guest_call_cdecl(gfn::audio_open_by_header,
                                                {d, guest_ld32(region + REGION_ADDRESS), (uint32_t)length});
    if (n == 0 || n > length) {
        stream_ring_unget(input, RING_SIDE_DATA, region);
        return;
    }
    guest_st32(r + SDEC_HEADER_LENGTH, (uint32_t)n);
    const int32_t format = format_of(d);
    if (format == AU_FORMAT)
        guest_st8(r + SDEC_END_CHECK, 1);
    if (format == CLIP_FORMAT)
        guest_copy(r + SDEC_HEADER_COPY, guest_ld32(region + REGION_ADDRESS),
                   (uint32_t)std::min(length, (int32_t)SDEC_HEADER_COPY_BYTES));
    if (format == AUDIO_KIND_EXTERNAL) {
        stream_ring_unget(input, RING_SIDE_DATA, region);
    } else {
        media_region_split(region, n, region, rest);
        stream_ring_put(input, RING_SIDE_FREE, region);
        stream_ring_unget(input, RING_SIDE_DATA, rest);
    }
    guest_st8(r + SDEC_STATE, SDEC_STATE_DECODING);
}

GUEST_FUNCTION(stream_decoder_feed)
{
    const guest_addr r = guest_arg32(0);
    const guest_addr input = guest_ld32(r + SDEC_INPUT);
    const guest_addr d = decoder_of(r);
    const guest_addr region = r + SDEC_IN_REGION;
    if (guest_ld8(r + SDEC_END_CHECK) == 1 && stream_ring_count(input, RING_SIDE_DATA) == 0) {
        guest_st8(r + SDEC_STATE, SDEC_STATE_ENDED);
        return;
    }
    stream_ring_take(input, RING_SIDE_DATA, TAKE_ALL, region);
    const guest_addr at = guest_ld32(region + REGION_ADDRESS);
    const int32_t format = format_of(d);
    const bool end_block =
        format == AUDIO_KIND_ADPCM && region_length(region) >= 2 && audio_be16(at) == ADPCM_END_SIGNATURE;
    if (end_block || s32(r + SDEC_POSITION) >= s32(d + AS_FRAMES)) {
        guest_st8(r + SDEC_STATE, SDEC_STATE_ENDED);
        stream_ring_unget(input, RING_SIDE_DATA, region);
        return;
    }
    const guest_addr first = guest_ld32(r + SDEC_RINGS);
    if (stream_ring_count(first, RING_SIDE_FREE) / 2 < s32(d + AS_FRAME_SAMPLES)) {
        stream_ring_unget(input, RING_SIDE_DATA, region);
        return;
    }
    // The external decoder reads from the ring itself; the description stays.
    if (format == AUDIO_KIND_EXTERNAL)
        stream_ring_unget(input, RING_SIDE_DATA, region);
    guest_call_cdecl(gfn::audio_stream_input_set, {d, at, (uint32_t)region_length(region)});
    guest_call_cdecl(gfn::audio_stream_start, {d});
}

GUEST_FUNCTION(stream_decoder_output_request)
{
    const guest_addr r = guest_arg32(0);
    const guest_addr offset = guest_arg32(1), count = guest_arg32(2), remaining = guest_arg32(3);
    const guest_addr d = decoder_of(r);
    for (int32_t k = 0; k < channels_of(d) && k < 2; k++)
        stream_ring_take(guest_ld32(r + SDEC_RINGS + 4 * (uint32_t)k), RING_SIDE_FREE, OUTPUT_REQUEST_BYTES,
                         r + SDEC_OUT_REGION + 8 * (uint32_t)k);
    const guest_addr first = guest_ld32(r + SDEC_RINGS);
    const guest_addr region0 = r + SDEC_OUT_REGION;
    guest_st32(offset,
               (uint32_t)((int32_t)(guest_ld32(region0 + REGION_ADDRESS) - guest_ld32(first + RING_BUFFER)) / 2));
    guest_st32(count, (uint32_t)std::min(region_length(region0) / 2, s32(r + SDEC_LIMIT)));
    const int32_t marker = s32(r + SDEC_MARKER);
    guest_st32(remaining, marker < 0 ? SDEC_NOTHING_REMAINING : (uint32_t)(marker - s32(r + SDEC_MARKER_COUNT)));
    guest_cpu()->eax = guest_ld32(d + AS_BUFFER);
}

GUEST_FUNCTION(stream_decoder_drain)
{
    const guest_addr r = guest_arg32(0);
    const guest_addr d = decoder_of(r);
    const guest_addr input = guest_ld32(r + SDEC_INPUT);
    const int32_t used = (int32_t)guest_call_cdecl(gfn::audio_stream_consumed_get, {d});
    const int32_t made = samples_made(r, d);
    AudioScratch locals(16);
    const guest_addr head = locals.at(0), tail = locals.at(8);
    media_region_split(r + SDEC_IN_REGION, used, head, tail);
    stream_ring_put(input, RING_SIDE_FREE, head);
    stream_ring_unget(input, RING_SIDE_DATA, tail);
    for (int32_t k = 0; k < channels_of(d) && k < 2; k++) {
        const guest_addr ring = guest_ld32(r + SDEC_RINGS + 4 * (uint32_t)k);
        media_region_split(r + SDEC_OUT_REGION + 8 * (uint32_t)k, made * 2, head, tail);
        const guest_addr routine = guest_ld32(r + SDEC_OUTPUT_ROUTINE);
        if (routine)
            guest_call_indirect(routine, GUEST_CONV_CDECL,
                                {guest_ld32(r + SDEC_OUTPUT_ARG), (uint32_t)k, guest_ld32(head + REGION_ADDRESS),
                                 guest_ld32(head + REGION_LENGTH)});
        stream_ring_put(ring, RING_SIDE_DATA, head);
        stream_ring_unget(ring, RING_SIDE_FREE, tail);
    }
    for (uint32_t off : {SDEC_PRODUCED, SDEC_POSITION, SDEC_MARKER_COUNT})
        guest_st32(r + off, guest_ld32(r + off) + (uint32_t)made);
    for (uint32_t off : {SDEC_CONSUMED, SDEC_MARKER_BYTES})
        guest_st32(r + off, guest_ld32(r + off) + (uint32_t)used);
    const int32_t marker = s32(r + SDEC_MARKER);
    const guest_addr marker_routine = guest_ld32(r + SDEC_MARKER_ROUTINE);
    if (marker >= 0 && s32(r + SDEC_MARKER_COUNT) >= marker && marker_routine)
        guest_call_indirect(marker_routine, GUEST_CONV_CDECL, {guest_ld32(r + SDEC_MARKER_ARG)});
    guest_call_cdecl(gfn::audio_stream_output_taken, {d});
}

GUEST_FUNCTION(stream_decoder_count_direct)
{
    const guest_addr r = guest_arg32(0);
    const guest_addr d = decoder_of(r);
    const int32_t made = samples_made(r, d);
    const uint32_t used = guest_call_cdecl(gfn::audio_stream_consumed_get, {d});
    guest_st32(r + SDEC_PRODUCED, guest_ld32(r + SDEC_PRODUCED) + (uint32_t)made);
    guest_st32(r + SDEC_CONSUMED, guest_ld32(r + SDEC_CONSUMED) + used);
    guest_st32(r + SDEC_POSITION, guest_ld32(r + SDEC_POSITION) + (uint32_t)made);
}

GUEST_FUNCTION(stream_decoder_decode_step)
{
    const guest_addr r = guest_arg32(0);
    const guest_addr d = decoder_of(r);
    if (guest_call_cdecl(gfn::audio_stream_state_get, {d}) == AUDIO_STEP_IDLE)
        guest_call_cdecl(gfn::stream_decoder_feed, {r});
    guest_call_cdecl(gfn::audio_stream_step, {d});
    if (guest_call_cdecl(gfn::audio_stream_state_get, {d}) == AUDIO_STEP_READY)
        guest_call_cdecl(gfn::stream_decoder_drain, {r});
    if (format_of(d) == AUDIO_KIND_EXTERNAL)
        guest_call_cdecl(gfn::stream_decoder_count_direct, {r});
}

GUEST_FUNCTION(stream_decoder_service)
{
    const guest_addr r = guest_arg32(0);
    const uint8_t state = guest_ld8(r + SDEC_STATE);
    if (state == SDEC_STATE_DECODING)
        guest_call_cdecl(gfn::stream_decoder_decode_step, {r});
    else if (state == SDEC_STATE_HEADER)
        guest_call_cdecl(gfn::stream_decoder_header_step, {r});
}

GUEST_FUNCTION(stream_decoder_service_all)
{
    for (uint32_t i = 0; i < SDEC_COUNT; i++) {
        const guest_addr r = stream_decoder_at(i);
        if (guest_ld8(r + SDEC_IN_USE) != 1)
            continue;
        const uint8_t state = guest_ld8(r + SDEC_STATE);
        if (state == SDEC_STATE_DECODING)
            guest_call_cdecl(gfn::stream_decoder_decode_step, {r});
        else if (state == SDEC_STATE_HEADER)
            guest_call_cdecl(gfn::stream_decoder_header_step, {r});
    }
}

GUEST_MODULE_LIST(title_media_stream_decoders_functions, "title/media/stream_decoders",
                  TITLE_MEDIA_STREAM_DECODERS_FUNCTIONS);
