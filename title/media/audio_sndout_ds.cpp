// DirectSound output records. Every failure of the console library is
// reported through the audio error reporter and never stops the title; the
// status waits after play and stop spin on the performance counter for at
// most 1/1500 s. A write whose buffer lock failed writes nothing.
#include "title/media/audio_sndout_ds.h"

#include "runtime/core/guest_mem.h"
#include "title/sdk/sdk_plan.h"

namespace {

void report(guest_addr message) { guest_call_cdecl(gfn::audio_error, {message}); }

guest_addr buffer_of(guest_addr o) { return guest_ld32(o + DO_BUFFER); }

// The checks most operations start with: nothing while the record is free, a
// report when it has no buffer.
bool usable(guest_addr o)
{
    if (guest_ld32(o + DO_IN_USE) == 0)
        return false;
    if (buffer_of(o) != 0)
        return true;
    report(SNDOUT_MSG_NO_BUFFER);
    return false;
}

void format_fill(uint32_t channels, guest_addr f)
{
    guest_fill(f, 0, WF_SIZE);
    guest_st16(f + WF_TAG, 1);
    guest_st16(f + WF_CHANNELS, (uint16_t)channels);
    guest_st32(f + WF_RATE, SNDOUT_RATE);
    guest_st16(f + WF_ALIGN, (uint16_t)(2 * channels));
    guest_st32(f + WF_BYTES_PER_SECOND, 2 * channels * SNDOUT_RATE);
    guest_st16(f + WF_BITS, 16);
}

// Waits until bit 0 of the buffer's status reads playing, or 1/1500 s.
void wait_status(guest_addr buffer, bool playing)
{
    AudioScratch status(4);
    const int64_t start = sndout_counter();
    guest_call_stdcall(gfn::sdk_dsound_buffer_get_status, {buffer, status.at()});
    while (((guest_ld32(status.at()) & 1) != 0) != playing) {
        const int64_t limit = sndout_counter_frequency() / SNDOUT_WAIT_DIVISOR;
        const int64_t now = sndout_counter();
        if (now - start > limit || now <= start)
            break;
        guest_call_stdcall(gfn::sdk_dsound_buffer_get_status, {buffer, status.at()});
    }
}

void copy_mono_to_stereo(guest_addr dst, guest_addr src, int32_t bytes)
{
    for (int32_t i = 0; i < bytes / 4; i++) {
        const uint16_t v = guest_ld16(src + 2 * (uint32_t)i);
        guest_st16(dst + 4 * (uint32_t)i, v);
        guest_st16(dst + 4 * (uint32_t)i + 2, v);
    }
}

void copy_to_channel(guest_addr dst, guest_addr src, int32_t bytes)
{
    for (int32_t i = 0; i < bytes / 4; i++)
        guest_st16(dst + 4 * (uint32_t)i, guest_ld16(src + 2 * (uint32_t)i));
}

} // namespace

int64_t sndout_counter()
{
    AudioScratch value(8);
    guest_call_stdcall(gfn::sdk_xapi_query_performance_counter, {value.at()});
    return (int64_t)guest_ld64(value.at());
}

int64_t sndout_counter_frequency()
{
    AudioScratch value(8);
    guest_call_stdcall(gfn::sdk_xapi_query_performance_frequency, {value.at()});
    return (int64_t)guest_ld64(value.at());
}

GUEST_FUNCTION(sndout_wave_format_fill)
{
    const uint32_t channels = guest_arg32(0);
    const guest_addr f = guest_arg32(1);
    format_fill(channels, f);
}

GUEST_FUNCTION(sndout_ds_init)
{
    const uint32_t device = guest_arg32(0);
    guest_st32(SNDOUT_DS_DEVICE, device);
    for (uint32_t i = 0; i < SNDOUT_DS_COUNT; i++) {
        guest_st32(sndout_ds_at(i) + DO_IN_USE, 0);
        guest_st32(sndout_ds_at(i) + DO_BUFFER, 0);
    }
}

GUEST_FUNCTION(sndout_ds_shutdown)
{
    guest_st32(SNDOUT_DS_DEVICE, 0);
    for (uint32_t i = 0; i < SNDOUT_DS_COUNT; i++) {
        guest_st32(sndout_ds_at(i) + DO_IN_USE, 0);
        guest_st32(sndout_ds_at(i) + DO_BUFFER, 0);
    }
}

GUEST_FUNCTION(sndout_ds_find_free)
{
    guest_addr found = 0;
    for (uint32_t i = 0; i < SNDOUT_DS_COUNT && !found; i++)
        if (guest_ld32(sndout_ds_at(i) + DO_IN_USE) == 0)
            found = sndout_ds_at(i);
    guest_cpu()->eax = found;
}

GUEST_FUNCTION(sndout_ds_buffer_create)
{
    const uint32_t channels = guest_arg32(0);
    const uint32_t bytes = guest_arg32(1);
    AudioScratch locals(64); // description at +0, wave format at +32, result at +56
    const guest_addr desc = locals.at(0), format = locals.at(32), result = locals.at(56);
    format_fill(channels, format);
    uint32_t flags = SNDOUT_BUFFER_FLAGS;
    if (guest_ld32(SNDOUT_DS_3D_MONO) == 1 && channels == 1)
        flags |= SNDOUT_BUFFER_FLAG_3D;
    guest_st32(desc + 0, 24);
    guest_st32(desc + 4, flags);
    guest_st32(desc + 8, bytes);
    guest_st32(desc + 12, format);
    guest_st32(desc + 16, 0);
    guest_st32(desc + 20, 0);
    uint32_t buffer = 0;
    if (guest_call_stdcall(gfn::sdk_dsound_create_buffer, {guest_ld32(SNDOUT_DS_DEVICE), desc, result, 0}) != 0) {
        report(SNDOUT_MSG_CREATE_BUFFER);
    } else {
        buffer = guest_ld32(result);
        if (buffer)
            guest_call_stdcall(gfn::sdk_dsound_buffer_set_level_offset, {buffer, 0});
    }
    guest_cpu()->eax = buffer;
}

GUEST_FUNCTION(sndout_ds_create)
{
    const uint32_t channels = guest_arg32(0);
    guest_addr o = 0;
    if (channels != 1 && channels != 2) {
        report(SNDOUT_MSG_CHANNELS);
    } else if ((o = guest_call_cdecl(gfn::sndout_ds_find_free, {})) == 0) {
        report(SNDOUT_MSG_NO_RECORD);
    } else {
        guest_st32(o + DO_OPS, SNDOUT_DS_OPS_TABLE);
        const uint32_t buffer =
            guest_call_cdecl(gfn::sndout_ds_buffer_create, {channels, channels * SNDOUT_CHANNEL_BYTES});
        if (!buffer) {
            guest_st32(o + DO_IN_USE, 0);
            o = 0;
        } else {
            guest_st32(o + DO_BUFFER, buffer);
            format_fill(channels, o + DO_FORMAT);
            guest_st32(o + DO_CHANNELS, channels);
            guest_st32(o + DO_SOURCE_CHANNELS, channels);
            guest_st32(o + DO_IN_USE, 1);
        }
    }
    guest_cpu()->eax = o;
}

GUEST_FUNCTION(sndout_ds_destroy)
{
    const guest_addr o = guest_arg32(0);
    if (guest_ld32(o + DO_IN_USE) == 0)
        return;
    const guest_addr buffer = buffer_of(o);
    if (buffer) {
        if (guest_call_stdcall(gfn::sdk_dsound_buffer_stop, {buffer}) != 0)
            report(SNDOUT_MSG_STOP);
        wait_status(buffer, false);
        guest_call_stdcall(gfn::sdk_dsound_release, {buffer});
        guest_st32(o + DO_BUFFER, 0);
    }
    guest_st32(o + DO_IN_USE, 0);
}

GUEST_FUNCTION(sndout_ds_play)
{
    const guest_addr o = guest_arg32(0);
    if (!usable(o))
        return;
    const guest_addr buffer = buffer_of(o);
    if (guest_call_stdcall(gfn::sdk_dsound_buffer_set_frequency, {buffer, guest_ld32(o + DO_RATE)}) != 0) {
        report(SNDOUT_MSG_RATE);
        return;
    }
    if (guest_ld32(o + DO_REWIND) == 1) {
        if (guest_call_stdcall(gfn::sdk_dsound_buffer_set_position, {buffer, 0}) != 0)
            report(SNDOUT_MSG_POSITION);
        guest_st32(o + DO_REWIND, 0);
    }
    if (guest_call_stdcall(gfn::sdk_dsound_buffer_play, {buffer, 0, 0, 1}) != 0)
        report(SNDOUT_MSG_PLAY);
    wait_status(buffer, true);
}

GUEST_FUNCTION(sndout_ds_stop)
{
    const guest_addr o = guest_arg32(0);
    if (!usable(o))
        return;
    const guest_addr buffer = buffer_of(o);
    if (guest_call_stdcall(gfn::sdk_dsound_buffer_stop, {buffer}) != 0) {
        report(SNDOUT_MSG_STOP);
        return;
    }
    wait_status(buffer, false);
}

GUEST_FUNCTION(sndout_ds_buffer_info)
{
    const guest_addr o = guest_arg32(0);
    AudioScratch r(16);
    const guest_addr buffer = buffer_of(o);
    uint32_t frames = 0;
    if (guest_call_stdcall(gfn::sdk_dsound_buffer_lock, {buffer, 0, 4, r.at(0), r.at(4), r.at(8), r.at(12), 0}) != 0) {
        report(SNDOUT_MSG_LOCK);
    } else {
        guest_call_stdcall(gfn::sdk_dsound_buffer_unlock, {buffer, guest_ld32(r.at(0)), guest_ld32(r.at(4)),
                                                           guest_ld32(r.at(8)), guest_ld32(r.at(12))});
        guest_st32(o + DO_ADDRESS, guest_ld32(r.at(0)));
        const uint32_t bits = guest_ld16(o + DO_BITS);
        frames = bits ? (0x8000u / bits) * 8 : 0;
    }
    guest_cpu()->eax = frames;
}

GUEST_FUNCTION(sndout_ds_source_channels_set)
{
    const guest_addr o = guest_arg32(0);
    const uint32_t count = guest_arg32(1);
    guest_st32(o + DO_SOURCE_CHANNELS, count);
}

GUEST_FUNCTION(sndout_ds_position)
{
    const guest_addr o = guest_arg32(0);
    uint32_t frames = 0;
    if (usable(o) && guest_ld32(o + DO_REWIND) != 1) {
        AudioScratch cursors(8);
        if (guest_call_stdcall(gfn::sdk_dsound_buffer_get_position, {buffer_of(o), cursors.at(0), cursors.at(4)}) ==
            0) {
            const uint32_t bytes = guest_ld16(o + DO_BITS) >> 3;
            const uint32_t channels = guest_ld32(o + DO_CHANNELS);
            // A format with no bytes per sample or no channels reads position 0.
            if (bytes && channels)
                frames = guest_ld32(cursors.at(0)) / bytes / channels;
        }
    }
    guest_cpu()->eax = frames;
}

GUEST_FUNCTION(sndout_ds_rate_set)
{
    const guest_addr o = guest_arg32(0);
    const uint32_t rate = guest_arg32(1);
    if (usable(o))
        guest_st32(o + DO_RATE, rate);
}

GUEST_FUNCTION(sndout_ds_rate_get)
{
    const guest_addr o = guest_arg32(0);
    guest_cpu()->eax = usable(o) ? guest_ld32(o + DO_RATE) : 0;
}

GUEST_FUNCTION(sndout_ds_bits_set)
{
    const guest_addr o = guest_arg32(0);
    const uint32_t bits = guest_arg32(1);
    if (usable(o))
        guest_st16(o + DO_BITS, (uint16_t)bits);
}

GUEST_FUNCTION(sndout_ds_bits_get)
{
    const guest_addr o = guest_arg32(0);
    guest_cpu()->eax = usable(o) ? guest_ld16(o + DO_BITS) : 0;
}

GUEST_FUNCTION(sndout_ds_volume_set)
{
    const guest_addr o = guest_arg32(0);
    const int32_t volume = (int32_t)guest_arg32(1);
    if (!usable(o))
        return;
    if (guest_call_stdcall(gfn::sdk_dsound_buffer_method_a, {buffer_of(o), (uint32_t)volume * 10u}) != 0)
        report(SNDOUT_MSG_VOLUME);
}

GUEST_FUNCTION(sndout_ds_query_zero)
{
    usable(guest_arg32(0));
    guest_cpu()->eax = 0;
}

GUEST_FUNCTION(sndout_ds_noop) { usable(guest_arg32(0)); }

GUEST_FUNCTION(sndout_ds_frequency_set)
{
    const guest_addr o = guest_arg32(0);
    int32_t f = (int32_t)guest_arg32(1);
    if (!usable(o))
        return;
    if (f > (int32_t)SNDOUT_FREQUENCY_MAX)
        f = SNDOUT_FREQUENCY_MAX;
    if (f < (int32_t)SNDOUT_FREQUENCY_MIN)
        f = SNDOUT_FREQUENCY_MIN;
    if (guest_call_stdcall(gfn::sdk_dsound_buffer_set_frequency, {buffer_of(o), (uint32_t)f}) != 0)
        report(SNDOUT_MSG_FREQUENCY);
}

GUEST_FUNCTION(sndout_ds_copy_mono_to_stereo)
{
    const guest_addr dst = guest_arg32(0), src = guest_arg32(1);
    const int32_t bytes = (int32_t)guest_arg32(2);
    copy_mono_to_stereo(dst, src, bytes);
}

GUEST_FUNCTION(sndout_ds_copy_to_channel)
{
    const guest_addr dst = guest_arg32(0), src = guest_arg32(1);
    const int32_t bytes = (int32_t)guest_arg32(2);
    copy_to_channel(dst, src, bytes);
}

// Only the first locked region is written: the stream layer keeps every write
// inside the buffer, so the second is empty.
GUEST_FUNCTION(sndout_ds_write)
{
    const guest_addr o = guest_arg32(0);
    const uint32_t selector = guest_arg32(1);
    const int32_t offset = (int32_t)guest_arg32(2);
    const guest_addr src = guest_arg32(3);
    const int32_t frames = (int32_t)guest_arg32(4);
    if (!usable(o))
        return;
    const int32_t bits = guest_ld16(o + DO_BITS);
    const int32_t bytes = (int32_t)((uint32_t)frames * (uint32_t)bits) / 8;
    if (bytes < 32)
        return;
    const uint32_t channels = guest_ld32(o + DO_CHANNELS);
    AudioScratch r(16);
    const guest_addr buffer = buffer_of(o);
    const uint32_t at = (uint32_t)((int32_t)((uint32_t)offset * (uint32_t)bits) / 8) * channels;
    if (guest_call_stdcall(gfn::sdk_dsound_buffer_lock,
                           {buffer, at, (uint32_t)bytes * channels, r.at(0), r.at(4), r.at(8), r.at(12), 0}) != 0) {
        report(SNDOUT_MSG_LOCK);
        return;
    }
    const guest_addr region = guest_ld32(r.at(0));
    const int32_t length = (int32_t)guest_ld32(r.at(4));
    if (channels == 1) {
        if (length > 0)
            guest_copy(region, src, (uint32_t)length);
    } else if (guest_ld32(o + DO_SOURCE_CHANNELS) == 1) {
        copy_mono_to_stereo(region, src, length);
    } else {
        copy_to_channel(region + (selector ? 2 : 0), src, length);
    }
    if (guest_call_stdcall(gfn::sdk_dsound_buffer_unlock,
                           {buffer, region, (uint32_t)length, guest_ld32(r.at(8)), guest_ld32(r.at(12))}) != 0)
        report(SNDOUT_MSG_UNLOCK);
}

GUEST_FUNCTION(sndout_ds_rewind) { guest_st32(guest_arg32(0) + DO_REWIND, 1); }

GUEST_FUNCTION(sndout_ds_region_get)
{
    const guest_addr result = guest_arg32(2);
    guest_st32(result, 0);
    guest_cpu()->eax = 0;
}

GUEST_FUNCTION(sndout_ds_driver_get) { guest_cpu()->eax = SNDOUT_DS_DRIVER_TABLE; }

GUEST_MODULE_LIST(title_media_audio_sndout_ds_functions, "title/media/audio_sndout_ds",
                  TITLE_MEDIA_AUDIO_SNDOUT_DS_FUNCTIONS);
