// Stream output records and their format settings. The values a setter
// stores are applied to the voice by the next service pass; records are made
// and destroyed between the media lock's hooks.
#include "title/media/stream_output.h"

#include <algorithm>

#include "runtime/core/guest_mem.h"
#include "runtime/core/insn_helpers.h"

namespace {

void report(guest_addr message) { guest_call_cdecl(gfn::audio_error, {message}); }

bool missing(guest_addr o)
{
    if (o)
        return false;
    report(SOUT_MSG_NULL);
    return true;
}

guest_addr voice_of(guest_addr o) { return guest_ld32(o + SO2_VOICE); }

void lock_enter() { guest_call_cdecl(gfn::media_lock_hook_enter, {0}); }
void lock_leave() { guest_call_cdecl(gfn::media_lock_hook_leave, {0}); }

void bits_set(guest_addr o, int32_t bits)
{
    // The buffer's byte length in samples of the new width.
    const int32_t old_bits = (int32_t)guest_ld32(o + SO2_BITS);
    const int32_t length = (int32_t)guest_ld32(o + SO2_LENGTH);
    if (bits == 0) {
        audio_report("stream output sample width of 0 refused", o);
        return;
    }
    guest_st32(o + SO2_LENGTH, (uint32_t)(((int64_t)old_bits * length / 8 / bits) * 8));
    stream_voice_call(voice_of(o), VOICE_SET_BITS, {(uint32_t)bits});
    guest_st32(o + SO2_BITS, (uint32_t)bits);
}

void pan_set(guest_addr o, int32_t channel, int32_t pan)
{
    if (channel < 0 || channel >= (int32_t)guest_ld8(o + SO2_CHANNELS))
        return;
    pan = std::clamp(pan, -15, 15);
    stream_voice_call(voice_of(o), VOICE_SET_PAN, {(uint32_t)channel, (uint32_t)pan});
    guest_st32(o + SO2_PAN + 4 * (uint32_t)channel, (uint32_t)pan);
}

void channels_set(guest_addr o, uint32_t count)
{
    if (count > guest_ld8(o + SO2_CAPACITY)) {
        report(SOUT_MSG_TOO_MANY);
        return;
    }
    guest_st8(o + SO2_CHANNELS, (uint8_t)count);
    stream_voice_call(voice_of(o), VOICE_SET_CHANNELS, {count});
    const int32_t left = count == 1 ? 0 : -15, right = count == 1 ? 0 : 15;
    guest_st32(o + SO2_PAN, (uint32_t)left);
    guest_st32(o + SO2_PAN + 4, (uint32_t)right);
    for (uint32_t k = 0; k < count && k < 2; k++)
        pan_set(o, (int32_t)k, k ? right : left);
}

void reset(guest_addr o)
{
    for (uint32_t off :
         std::initializer_list<uint32_t>{SO2_FLAGS, SO2_UNDERRUN, SO2_IN_FLIGHT, SO2_SPARE_06, SO2_SPARE_07})
        guest_st8(o + off, 0);
    for (uint32_t off : std::initializer_list<uint32_t>{SO2_WRITE, SO2_PLAY_POS, SO2_QUEUED, SO2_PLAYED,
                                                        SO2_VOLUME_TARGET, SO2_PROP0, SO2_WORD_74, SO2_WORD_78,
                                                        SO2_PROP3, SO2_PROP3 + 4, SO2_WORD_84, SO2_WORD_88, SO2_BUSY})
        guest_st32(o + off, 0);
    guest_st32(o + SO2_WORD_40, 0x2000);
    guest_st32(o + SO2_WORD_44, 0x2000);
    guest_st32(o + SO2_PROP0 + 4, (uint32_t)-45);
}

guest_addr find_free()
{
    for (uint32_t i = 0; i < SO2_COUNT; i++)
        if (guest_ld8(stream_output_at(i) + SO2_IN_USE) == 0)
            return stream_output_at(i);
    return 0;
}

} // namespace

GUEST_FUNCTION(stream_output_module_init)
{
    if (guest_ld32(STREAM_OUTPUT_INIT_COUNT) != 0) {
        guest_st32(STREAM_OUTPUT_INIT_COUNT, guest_ld32(STREAM_OUTPUT_INIT_COUNT) + 1);
        return;
    }
    guest_fill(STREAM_OUTPUT_TABLE, 0, (uint32_t)SO2_SIZE * SO2_COUNT);
    guest_fill(STREAM_SILENCE_PCM, 0, 2080);
    guest_fill(STREAM_SILENCE_4BIT, 0x80, 2080);
    if (guest_ld32(STREAM_OUTPUT_DRIVER) == 0)
        guest_st32(STREAM_OUTPUT_DRIVER, guest_call_cdecl(gfn::audio_default_driver, {}));
    const guest_addr driver = guest_ld32(STREAM_OUTPUT_DRIVER);
    guest_call_indirect(guest_ld32(driver + DRIVER_START), GUEST_CONV_CDECL, {guest_ld32(STREAM_OUTPUT_CONTEXT)});
    guest_call_cdecl(gfn::audio_error_callback_set, {0, 0});
    guest_lock_add32(STREAM_OUTPUT_INIT_COUNT, 1);
}

GUEST_FUNCTION(stream_output_interface_set)
{
    const uint32_t table = guest_arg32(0), context = guest_arg32(1);
    if (context) {
        guest_st32(STREAM_OUTPUT_DRIVER, table);
        guest_st32(STREAM_OUTPUT_CONTEXT, context);
    } else {
        guest_st32(STREAM_OUTPUT_DRIVER, STREAM_OUTPUT_BUILTIN_DRIVER);
        guest_st32(STREAM_OUTPUT_CONTEXT, 0);
        guest_st32(STREAM_OUTPUT_HOOK, gfn::audio_builtin_output_routine.addr);
    }
}

GUEST_FUNCTION(stream_output_reset) { reset(guest_arg32(0)); }
GUEST_FUNCTION(stream_output_find_free) { guest_cpu()->eax = find_free(); }

GUEST_FUNCTION(stream_output_voice_cancel)
{
    guest_cpu()->eax = stream_voice_call(voice_of(guest_arg32(0)), VOICE_CANCEL, {0});
}

GUEST_FUNCTION(stream_output_bits_set)
{
    const guest_addr o = guest_arg32(0);
    const int32_t bits = (int32_t)guest_arg32(1);
    if (!missing(o))
        bits_set(o, bits);
}

GUEST_FUNCTION(stream_output_rate_set)
{
    const guest_addr o = guest_arg32(0);
    const uint32_t rate = guest_arg32(1);
    if (missing(o))
        return;
    stream_voice_call(voice_of(o), VOICE_SET_RATE, {rate});
    guest_st32(o + SO2_RATE, rate);
}

GUEST_FUNCTION(stream_output_channels_set)
{
    const guest_addr o = guest_arg32(0);
    const uint32_t count = guest_arg32(1);
    if (!missing(o))
        channels_set(o, count);
}

GUEST_FUNCTION(stream_output_volume_set)
{
    const guest_addr o = guest_arg32(0);
    int32_t level = (int32_t)guest_arg32(1);
    if (missing(o))
        return;
    level = level >= 0 ? 0 : std::max(level, -999);
    guest_st32(o + SO2_VOLUME, (uint32_t)level);
    guest_st32(o + SO2_VOLUME_TARGET, (uint32_t)level);
}

GUEST_FUNCTION(stream_output_pan_set)
{
    const guest_addr o = guest_arg32(0);
    const int32_t channel = (int32_t)guest_arg32(1), pan = (int32_t)guest_arg32(2);
    if (!missing(o))
        pan_set(o, channel, pan);
}

GUEST_FUNCTION(stream_output_format_load)
{
    const guest_addr o = guest_arg32(0);
    const guest_addr header = guest_arg32(1), scratch = guest_arg32(2);
    if (missing(o))
        return;
    const guest_addr v = voice_of(o);
    AudioScratch words(32);
    stream_voice_call(v, VOICE_SET_PROPERTY, {4, header, 0});
    stream_voice_call(v, VOICE_PROPERTY, {4, scratch, words.at(0)});
    const uint32_t bits = stream_voice_call(v, VOICE_BITS, {});
    const uint32_t rate = stream_voice_call(v, VOICE_RATE, {});
    const uint32_t volume = stream_voice_call(v, VOICE_VOLUME, {});
    const uint32_t pan0 = stream_voice_call(v, VOICE_PAN, {0});
    const uint32_t pan1 = stream_voice_call(v, VOICE_PAN, {1});
    stream_voice_call(v, VOICE_PROPERTY, {0, words.at(8), words.at(12)});
    stream_voice_call(v, VOICE_PROPERTY, {3, words.at(16), words.at(20)});
    bits_set(o, (int32_t)bits);
    stream_voice_call(v, VOICE_SET_RATE, {rate});
    guest_st32(o + SO2_VOLUME_TARGET, volume);
    guest_st32(o + SO2_PAN, pan0);
    guest_st32(o + SO2_PAN + 4, pan1);
    guest_st32(o + SO2_PROP0, guest_ld32(words.at(8)));
    guest_st32(o + SO2_PROP0 + 4, guest_ld32(words.at(12)));
    guest_st32(o + SO2_RATE, rate);
    guest_st32(o + SO2_PROP3, guest_ld32(words.at(16)));
    guest_st32(o + SO2_PROP3 + 4, guest_ld32(words.at(20)));
}

GUEST_FUNCTION(stream_output_progress_get)
{
    const guest_addr o = guest_arg32(0);
    const guest_addr played = guest_arg32(1), rate = guest_arg32(2);
    if (missing(o))
        return;
    guest_st32(played, guest_ld32(o + SO2_WRITTEN) - guest_ld32(o + SO2_QUEUED));
    guest_st32(rate, guest_ld32(o + SO2_RATE));
}

GUEST_FUNCTION(stream_output_create)
{
    const guest_addr rings = guest_arg32(0);
    const uint32_t channels = guest_arg32(1);
    if (channels < 1 || channels > 2) {
        report(SOUT_MSG_CHANNELS);
        guest_cpu()->eax = 0;
        return;
    }
    bool rings_ok = rings != 0;
    for (uint32_t k = 0; rings_ok && k < channels; k++)
        rings_ok = guest_ld32(rings + 4 * k) != 0;
    if (!rings_ok) {
        report(SOUT_MSG_NO_RING);
        guest_cpu()->eax = 0;
        return;
    }
    lock_enter();
    guest_addr o = find_free();
    if (!o) {
        report(SOUT_MSG_NO_RECORD);
    } else {
        guest_st8(o + SO2_CHANNELS, (uint8_t)channels);
        guest_st8(o + SO2_CAPACITY, (uint8_t)channels);
        for (uint32_t k = 0; k < channels; k++)
            guest_st32(o + SO2_RINGS + 4 * k, guest_ld32(rings + 4 * k));
        const guest_addr driver = guest_ld32(STREAM_OUTPUT_DRIVER);
        const guest_addr voice = guest_call_indirect(guest_ld32(driver + DRIVER_CREATE), GUEST_CONV_CDECL, {channels});
        guest_st32(o + SO2_VOICE, voice);
        if (!voice) {
            report(SOUT_MSG_VOICE);
            o = 0;
        } else {
            reset(o);
            bits_set(o, 16);
            stream_voice_call(voice, VOICE_SET_RATE, {44100});
            guest_st32(o + SO2_RATE, 44100);
            channels_set(o, channels);
            guest_st32(o + SO2_LENGTH, stream_voice_call(voice, VOICE_LENGTH, {}));
            guest_st8(o + SO2_IN_USE, 1);
        }
    }
    lock_leave();
    guest_cpu()->eax = o;
}

// Waits for the voice to stop through the service pass. A record still asked
// to play would never stop: its play request is withdrawn with a report, and
// the wait is bounded.
GUEST_FUNCTION(stream_output_destroy)
{
    const guest_addr o = guest_arg32(0);
    if (missing(o))
        return;
    lock_enter();
    if (guest_ld8(o + SO2_FLAGS) != 0) {
        stream_voice_call(voice_of(o), VOICE_CANCEL, {0});
        if (guest_ld32(o + SO2_PLAY_REQUEST) == 1) {
            audio_report("stream output destroyed while asked to play: stopped first", o);
            guest_call_cdecl(gfn::stream_output_play, {o, 0});
        }
        uint32_t passes = 0;
        while (guest_ld32(o + SO2_PLAY_APPLIED) != 0 && passes++ < STREAM_DESTROY_PASSES)
            guest_call_cdecl(gfn::stream_output_service_all, {});
        if (guest_ld32(o + SO2_PLAY_APPLIED) != 0)
            audio_report("stream output voice did not stop; destroyed anyway", o);
    }
    guest_st8(o + SO2_IN_USE, 0);
    for (uint32_t k = 0; k < guest_ld8(o + SO2_CAPACITY) && k < 2; k++)
        guest_st32(o + SO2_RINGS + 4 * k, 0);
    stream_voice_call(voice_of(o), VOICE_RELEASE, {});
    guest_fill(o, 0, SO2_SIZE);
    lock_leave();
}

GUEST_MODULE_LIST(title_media_stream_output_functions, "title/media/stream_output",
                  TITLE_MEDIA_STREAM_OUTPUT_FUNCTIONS);
