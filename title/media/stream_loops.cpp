// Loop points, default pans and the stream handles' output calls.
#include "title/media/stream_loops.h"

#include "runtime/core/guest_mem.h"

namespace {

guest_addr decoder_of(guest_addr h) { return guest_ld32(h + SH_DECODER); }

uint32_t decoder_value(GuestEntry getter, guest_addr h) { return guest_call_cdecl(getter, {decoder_of(h)}); }

bool output_missing(guest_addr o)
{
    if (o)
        return false;
    guest_call_cdecl(gfn::audio_error, {STREAM_MSG_NO_OUTPUT});
    return true;
}

// A single jump: the caller's arguments go on unchanged and the result comes back.
uint32_t forward(GuestEntry to, int nargs)
{
    switch (nargs) {
    case 0:
        return guest_call_cdecl(to, {});
    case 1:
        return guest_call_cdecl(to, {guest_arg32(0)});
    case 2:
        return guest_call_cdecl(to, {guest_arg32(0), guest_arg32(1)});
    default:
        return guest_call_cdecl(to, {guest_arg32(0), guest_arg32(1), guest_arg32(2)});
    }
}

} // namespace

GUEST_FUNCTION(media_output_module_init) { guest_cpu()->eax = forward(gfn::stream_output_module_init, 0); }
GUEST_FUNCTION(media_output_create) { guest_cpu()->eax = forward(gfn::stream_output_create, 2); }
GUEST_FUNCTION(media_output_destroy)
{
    const guest_addr o = guest_arg32(0);
    guest_call_cdecl(gfn::stream_output_voice_cancel, {o});
    guest_call_cdecl(gfn::stream_output_destroy, {o});
}
GUEST_FUNCTION(media_output_cancel) { guest_cpu()->eax = forward(gfn::stream_output_voice_cancel, 1); }
GUEST_FUNCTION(media_output_arm) { guest_cpu()->eax = forward(gfn::stream_output_arm, 2); }
GUEST_FUNCTION(media_output_play) { guest_cpu()->eax = forward(gfn::stream_output_play, 2); }
GUEST_FUNCTION(media_output_service_all) { guest_cpu()->eax = forward(gfn::stream_output_service_all, 0); }
GUEST_FUNCTION(media_output_channels_set) { guest_cpu()->eax = forward(gfn::stream_output_channels_set, 2); }
GUEST_FUNCTION(media_output_rate_set) { guest_cpu()->eax = forward(gfn::stream_output_rate_set, 2); }
GUEST_FUNCTION(media_output_pan_set) { guest_cpu()->eax = forward(gfn::stream_output_pan_set, 3); }
GUEST_FUNCTION(media_output_bits_set) { guest_cpu()->eax = forward(gfn::stream_output_bits_set, 2); }

GUEST_FUNCTION(media_output_progress_get)
{
    const guest_addr o = guest_arg32(0);
    const guest_addr played = guest_arg32(1), rate = guest_arg32(2);
    if (output_missing(o))
        return;
    guest_st32(played, guest_ld32(o + SO2_WRITTEN) - guest_ld32(o + SO2_QUEUED));
    guest_st32(rate, guest_ld32(o + SO2_RATE));
}

GUEST_FUNCTION(media_output_queued_get)
{
    const guest_addr o = guest_arg32(0);
    guest_cpu()->eax = output_missing(o) ? 0xFFFFFFFF : guest_ld32(o + SO2_QUEUED);
}

GUEST_FUNCTION(media_output_limit_get) { guest_cpu()->eax = 0x7FFFFFFF; }

// An attenuation: 0 full volume, -999 the lowest.
GUEST_FUNCTION(media_output_volume_set)
{
    const guest_addr o = guest_arg32(0);
    int32_t level = (int32_t)guest_arg32(1);
    if (level >= 0)
        level = 0;
    if (level < (int32_t)STREAM_VOLUME_MIN)
        level = (int32_t)STREAM_VOLUME_MIN;
    if (!output_missing(o)) {
        guest_st32(o + SO2_VOLUME, (uint32_t)level);
        guest_st32(o + SO2_VOLUME_TARGET, (uint32_t)level);
    }
    guest_cpu()->eax = (uint32_t)level;
}

GUEST_FUNCTION(media_output_format_get)
{
    const guest_addr o = guest_arg32(0);
    const guest_addr header = guest_arg32(1);
    AudioScratch scratch(4);
    guest_call_cdecl(gfn::stream_output_format_load, {o, header, scratch.at()});
    guest_cpu()->eax = guest_ld32(scratch.at());
}

GUEST_FUNCTION(stream_loop_wrap)
{
    const guest_addr h = guest_arg32(0);
    const guest_addr r = decoder_of(h);
    const guest_addr ring = guest_ld32(h + SH_INPUT_RING);
    const uint32_t start = decoder_value(gfn::stream_decoder_loop_start, h);
    const uint32_t start_byte = decoder_value(gfn::stream_decoder_loop_start_byte, h);
    const uint32_t end = decoder_value(gfn::stream_decoder_loop_end, h);
    if (guest_ld32(h + SH_REQUEST) == 0 && guest_ld8(h + SH_LOOPING) == 0) {
        guest_st32(r + SDEC_MARKER, SDEC_NO_MARKER);
        return;
    }
    AudioScratch region(8);
    const uint32_t tail = guest_ld32(h + SH_SECTOR_TAIL);
    stream_ring_take(ring, RING_SIDE_DATA, tail, region.at());
    if ((int32_t)guest_ld32(region.at() + REGION_LENGTH) < (int32_t)tail)
        guest_call_cdecl(gfn::media_error, {STREAM_MSG_SHORT_TAKE});
    stream_ring_put(ring, RING_SIDE_FREE, region.at());
    guest_st32(r + SDEC_MARKER_COUNT, 0);
    guest_st32(h + SH_LOOP_LENGTH, end - start);
    guest_st32(r + SDEC_MARKER, end - start);
    guest_st32(r + SDEC_MARKER_BYTES, start_byte);
    guest_st32(r + SDEC_POSITION, start);
    if (guest_ld8(h + SH_KIND) == SH_KIND_SEGMENTS) {
        stream_ring_call(ring, RING_SLOT_CLOSE, {ring});
        stream_ring_take(ring, RING_SIDE_DATA, start_byte, region.at());
        stream_ring_put(ring, RING_SIDE_FREE, region.at());
    }
    guest_st32(h + SH_LOOPS, guest_ld32(h + SH_LOOPS) + 1);
}

GUEST_FUNCTION(stream_loop_rewind)
{
    const guest_addr h = guest_arg32(0);
    const guest_addr request = guest_ld32(h + SH_REQUEST);
    const int32_t start_byte = (int32_t)decoder_value(gfn::stream_decoder_loop_start_byte, h);
    if (guest_ld8(h + SH_LOOPING) != 0) {
        guest_call_cdecl(gfn::media_request_seek, {request, (uint32_t)(start_byte / (int32_t)MEDIA_SECTOR_BYTES)});
        return;
    }
    guest_st32(decoder_of(h) + SDEC_MARKER, SDEC_NO_MARKER);
    guest_call_cdecl(gfn::media_request_end_set, {request, 0x7FFFFFFF});
}

GUEST_FUNCTION(stream_pan_apply)
{
    const guest_addr h = guest_arg32(0);
    const guest_addr o = guest_ld32(h + SH_OUTPUT);
    const int32_t channels = (int32_t)decoder_value(gfn::stream_decoder_channels, h);
    auto pan = [h](uint32_t k, int32_t fallback) {
        const int32_t p = (int16_t)guest_ld16(h + SH_PAN + 2 * k);
        return (uint32_t)(p == -128 ? fallback : p);
    };
    if (channels == 1) {
        guest_call_cdecl(gfn::stream_output_pan_set, {o, 0, pan(0, 0)});
    } else {
        guest_call_cdecl(gfn::stream_output_pan_set, {o, 0, pan(0, -15)});
        guest_call_cdecl(gfn::stream_output_pan_set, {o, 1, pan(1, 15)});
    }
}

GUEST_MODULE_LIST(title_media_stream_loops_functions, "title/media/stream_loops", TITLE_MEDIA_STREAM_LOOPS_FUNCTIONS);
