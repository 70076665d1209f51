// Audio stream records and decode requests. A stream keeps one request for
// life; each ADPCM step asks the fill callback where to write, decodes as
// many whole frames as the input, the free ring space, the wanted length and
// the ring end allow straight into the ring, folds the few samples that fell
// into the guard area behind the ring end back to its start, and reports
// through the done callback.
#include "title/media/audio_streams.h"

#include <algorithm>

#include "runtime/core/guest_mem.h"
#include "runtime/core/insn_helpers.h"
#include "title/media/audio_pcm_formats.h"

namespace {

uint32_t request_of(guest_addr s) { return guest_ld32(s + AS_REQUEST); }
int32_t s32(guest_addr a) { return (int32_t)guest_ld32(a); }
uint32_t sext8(guest_addr a) { return (uint32_t)(int32_t)(int8_t)guest_ld8(a); }

// Frames that cover the wanted samples, and the samples of the last frame
// past them.
struct Wanted {
    int32_t frames, slack;
};

Wanted wanted_frames(int32_t wanted, int32_t block)
{
    const int32_t up = wanted + block - 1;
    return {up / block, block - 1 - up % block};
}

void stream_tail(guest_addr s)
{
    guest_st32(s + AS_WORK_FRAME_BYTES, sext8(s + AS_FRAME_BYTES));
    guest_st32(s + AS_WORK_CHANNELS, sext8(s + AS_CHANNELS));
    guest_st32(s + AS_WORK_FRAME_SAMPLES, guest_ld32(s + AS_FRAME_SAMPLES));
    guest_st32(s + AS_WORK_BUFFER, guest_ld32(s + AS_BUFFER));
    guest_st32(s + AS_WORK_RING_LENGTH, guest_ld32(s + AS_RING_LENGTH));
    guest_st32(s + AS_WORK_RIGHT_OFFSET, guest_ld32(s + AS_RIGHT_OFFSET));
    guest_st16(s + AS_COPY_A, guest_ld16(s + AS_CREATE_A));
    guest_st16(s + AS_COPY_B, guest_ld16(s + AS_CREATE_B));
    guest_st32(s + AS_SCRATCH_PTR, s + AS_SCRATCH);
    guest_st32(s + AS_SCRATCH, 0);
    guest_st32(s + AS_WRITE_POSITION, 0);
}

void call_fill(guest_addr s)
{
    guest_call_indirect(guest_ld32(s + AS_FILL_ROUTINE), GUEST_CONV_CDECL,
                        {guest_ld32(s + AS_FILL_CONTEXT), s + AS_FILL_POSITION, s + AS_FILL_ROOM, s + AS_FILL_WANTED});
}

void call_done(guest_addr s)
{
    guest_call_indirect(guest_ld32(s + AS_DONE_ROUTINE), GUEST_CONV_CDECL,
                        {guest_ld32(s + AS_DONE_CONTEXT), guest_ld32(s + AS_CONSUMED), guest_ld32(s + AS_PRODUCED)});
}

// A hook slot's routine with the stream, or 0 when the slot is empty.
uint32_t call_hook(guest_addr slot, guest_addr s)
{
    const guest_addr routine = guest_ld32(slot);
    return routine ? guest_call_indirect(routine, GUEST_CONV_CDECL, {s}) : 0;
}

} // namespace

// ---- Busy count, pools, default callbacks --------------------------------------------

// Plain read-modify-writes, like the media block's own pair.
GUEST_FUNCTION(media_busy_enter_2)
{
    const uint32_t old = guest_ld32(AUDIO_BUSY_COUNT);
    guest_st32(AUDIO_BUSY_COUNT, old + 1);
    guest_cpu()->eax = old;
}

GUEST_FUNCTION(media_busy_leave_2)
{
    const uint32_t now = guest_ld32(AUDIO_BUSY_COUNT) - 1;
    guest_st32(AUDIO_BUSY_COUNT, now);
    guest_cpu()->eax = now;
}

GUEST_FUNCTION(audio_pools_clear)
{
    guest_fill(AUDIO_REQUEST_POOL, 0, (uint32_t)ADR_SIZE * AUDIO_POOL_COUNT);
    guest_fill(AUDIO_STREAM_POOL, 0, (uint32_t)AS_SIZE * AUDIO_POOL_COUNT);
}

GUEST_FUNCTION(audio_stream_fill_default)
{
    const guest_addr s = guest_arg32(0);
    const guest_addr position = guest_arg32(1), room = guest_arg32(2), wanted = guest_arg32(3);
    const uint32_t written = guest_ld32(s + AS_WRITE_POSITION);
    guest_st32(position, written);
    guest_st32(room, guest_ld32(s + AS_RING_LENGTH) - written);
    guest_st32(wanted, guest_ld32(s + AS_FRAMES) - guest_ld32(s + AS_TOTAL_PRODUCED));
}

// The consumed bytes are not used.
GUEST_FUNCTION(audio_stream_done_default)
{
    const guest_addr s = guest_arg32(0);
    const uint32_t produced = guest_arg32(2);
    guest_lock_add32(s + AS_WRITE_POSITION, produced);
    guest_lock_add32(s + AS_TOTAL_PRODUCED, produced);
}

GUEST_FUNCTION(audio_stream_release)
{
    const guest_addr s = guest_arg32(0);
    if (!s)
        return;
    guest_call_cdecl(gfn::audio_request_free, {request_of(s)});
    guest_fill(s, 0, AS_SIZE);
}

// ---- Opening ------------------------------------------------------------------------

GUEST_FUNCTION(audio_adpcm_open)
{
    const guest_addr s = guest_arg32(0);
    const guest_addr h = guest_arg32(1);
    const uint32_t n = guest_arg32(2);
    guest_st16(s + AS_OPENED, 1);
    AudioScratch locals(16); // header length u16 at +0, history pairs at +4 and +8
    const guest_addr hlen = locals.at(0), first = locals.at(4), second = locals.at(8);
    uint32_t result = 0;
    if (guest_call_cdecl(gfn::audio_adpcm_header_read,
                         {h, n, hlen, s + AS_ENCODING, s + AS_BITS, s + AS_FRAME_BYTES, s + AS_CHANNELS, s + AS_RATE,
                          s + AS_FRAMES, s + AS_FRAME_SAMPLES}) != 0) {
        guest_cpu()->eax = 0;
        return;
    }
    if (guest_ld8(s + AS_ENCODING) <= AUDIO_ENCODING_ADPCM_LAST) {
        if (guest_call_cdecl(gfn::audio_adpcm_cutoff_read, {h, n, s + AS_CUTOFF}) != 0 ||
            guest_call_cdecl(gfn::audio_adpcm_history_read, {h, n, first, second}) != 0) {
            guest_cpu()->eax = 0;
            return;
        }
        const guest_addr req = request_of(s);
        guest_call_cdecl(gfn::audio_adpcm_coefficients,
                         {guest_ld16(s + AS_CUTOFF), guest_ld32(s + AS_RATE), req + ADR_COEF1, req + ADR_COEF2});
        guest_call_cdecl(gfn::audio_request_history_set, {req, first, second});
        // A header without a loop leaves the loop flag at 0; the open goes on.
        guest_call_cdecl(gfn::audio_adpcm_loop_read,
                         {h, n, s + AS_LOOP_ALIGN, s + AS_LOOP_FLAG, s + AS_LOOP_FLAG2, s + AS_LOOP_START,
                          s + AS_LOOP_START_BYTE, s + AS_LOOP_END, s + AS_LOOP_END_BYTE});
        guest_st16(s + AS_KIND, AUDIO_KIND_ADPCM);
    } else if (guest_ld32(s + AS_EXTERNAL) == 0) {
        guest_call_cdecl(gfn::media_error2, {AUDIO_ADPCM_ERROR_TEXT_A, AUDIO_ADPCM_ERROR_TEXT_B});
        guest_cpu()->eax = 0;
        return;
    } else {
        guest_st8(s + AS_BITS, 8);
        guest_st8(s + AS_FRAME_BYTES, (uint8_t)(AUDIO_EXTERNAL_FRAME_BYTES_PER_CHANNEL * guest_ld8(s + AS_CHANNELS)));
        guest_st32(s + AS_FRAME_SAMPLES, AUDIO_EXTERNAL_FRAME_SAMPLES);
        guest_st16(s + AS_KIND, AUDIO_KIND_EXTERNAL);
    }
    stream_tail(s);
    result = (uint32_t)(int32_t)(int16_t)guest_ld16(hlen);
    guest_cpu()->eax = result;
}

// First match wins; a header starting 0x80 0x00 is always ADPCM.
GUEST_FUNCTION(audio_open_by_header)
{
    const guest_addr s = guest_arg32(0);
    const guest_addr h = guest_arg32(1);
    const uint32_t n = guest_arg32(2);
    GuestEntry open{0};
    if (guest_ld8(h) == 0x80 && guest_ld8(h + 1) == 0x00)
        open = gfn::audio_adpcm_open;
    else if (audio_clip_matches(h))
        open = gfn::audio_clip_open;
    else if (audio_wave_matches(h))
        open = gfn::audio_wave_open;
    else if (audio_aiff_matches(h))
        open = gfn::audio_aiff_open;
    else if (audio_au_matches(h))
        open = gfn::audio_au_open;
    guest_cpu()->eax = open.addr ? guest_call_cdecl(open, {s, h, n}) : 0;
}

// ---- Accessors ----------------------------------------------------------------------

GUEST_FUNCTION(audio_stream_fill_callback_set)
{
    const guest_addr s = guest_arg32(0);
    const uint32_t routine = guest_arg32(1), context = guest_arg32(2);
    guest_st32(s + AS_FILL_ROUTINE, routine);
    guest_st32(s + AS_FILL_CONTEXT, context);
}

GUEST_FUNCTION(audio_stream_output_get) { guest_cpu()->eax = guest_ld32(guest_arg32(0) + AS_BUFFER); }
GUEST_FUNCTION(audio_stream_kind_get)
{
    guest_cpu()->eax = (uint32_t)(int32_t)(int16_t)guest_ld16(guest_arg32(0) + AS_KIND);
}
GUEST_FUNCTION(audio_stream_channels_get) { guest_cpu()->eax = sext8(guest_arg32(0) + AS_CHANNELS); }
GUEST_FUNCTION(audio_stream_block_unit_get) { guest_cpu()->eax = guest_ld32(guest_arg32(0) + AS_FRAME_SAMPLES); }
GUEST_FUNCTION(audio_stream_frames_get) { guest_cpu()->eax = guest_ld32(guest_arg32(0) + AS_FRAMES); }
GUEST_FUNCTION(audio_stream_loop_flag_get)
{
    guest_cpu()->eax = (uint32_t)(int32_t)(int16_t)guest_ld16(guest_arg32(0) + AS_LOOP_FLAG);
}
GUEST_FUNCTION(audio_stream_loop_start_get) { guest_cpu()->eax = guest_ld32(guest_arg32(0) + AS_LOOP_START); }
GUEST_FUNCTION(audio_stream_loop_end_byte_get) { guest_cpu()->eax = guest_ld32(guest_arg32(0) + AS_LOOP_END_BYTE); }
GUEST_FUNCTION(audio_stream_state_get) { guest_cpu()->eax = guest_ld32(guest_arg32(0) + AS_STATE); }
GUEST_FUNCTION(audio_stream_consumed_get) { guest_cpu()->eax = guest_ld32(guest_arg32(0) + AS_CONSUMED); }
GUEST_FUNCTION(audio_stream_produced_get) { guest_cpu()->eax = guest_ld32(guest_arg32(0) + AS_PRODUCED); }

GUEST_FUNCTION(audio_stream_code_bits_get)
{
    const guest_addr s = guest_arg32(0);
    const uint16_t kind = guest_ld16(s + AS_KIND), code = guest_ld16(s + AS_CODE);
    uint32_t bits = 16;
    if (kind == AUDIO_KIND_WAVE && code == 2)
        bits = 4;
    if (kind == AUDIO_KIND_CLIP)
        bits = code == 2 ? 4 : code == 1 ? 8 : 16;
    guest_cpu()->eax = bits;
}

// Whole frames of the input; a frame size of 0 from the header gives none.
GUEST_FUNCTION(audio_stream_input_set)
{
    const guest_addr s = guest_arg32(0);
    const guest_addr input = guest_arg32(1);
    const int32_t bytes = (int32_t)guest_arg32(2);
    guest_st32(s + AS_CONSUMED, 0);
    guest_st32(s + AS_PRODUCED, 0);
    guest_st32(s + AS_INPUT_MARK, 0);
    guest_st32(s + AS_INPUT, input);
    int32_t frames;
    if (guest_ld16(s + AS_KIND) == AUDIO_KIND_ADPCM) {
        frames = audio_div(bytes, (int8_t)guest_ld8(s + AS_FRAME_BYTES), "stream with a frame size of 0");
    } else {
        const int32_t frame = ((int8_t)guest_ld8(s + AS_BITS) / 8) * (int8_t)guest_ld8(s + AS_CHANNELS);
        frames = audio_div(bytes, frame, "stream with a frame size of 0");
    }
    guest_st32(s + AS_INPUT_FRAMES, (uint32_t)frames);
    guest_cpu()->eax = (uint32_t)frames;
}

GUEST_FUNCTION(audio_stream_start)
{
    const guest_addr s = guest_arg32(0);
    if (guest_ld32(s + AS_STATE) == AUDIO_STEP_IDLE)
        guest_st32(s + AS_STATE, AUDIO_STEP_DUE);
}

GUEST_FUNCTION(audio_stream_stop)
{
    const guest_addr s = guest_arg32(0);
    guest_call_cdecl(gfn::audio_request_reset, {request_of(s)});
    guest_st32(s + AS_STATE, AUDIO_STEP_IDLE);
}

GUEST_FUNCTION(audio_stream_output_taken)
{
    const guest_addr s = guest_arg32(0);
    if (guest_ld32(s + AS_STATE) != AUDIO_STEP_READY)
        return;
    guest_call_cdecl(gfn::audio_request_ack, {request_of(s)});
    guest_st32(s + AS_WRITE_POSITION, 0);
    guest_st32(s + AS_STATE, AUDIO_STEP_IDLE);
}

// ---- The ADPCM decode step ----------------------------------------------------------

GUEST_FUNCTION(audio_stream_adpcm_schedule)
{
    const guest_addr s = guest_arg32(0);
    const int32_t block = s32(s + AS_WORK_FRAME_SAMPLES);
    const int32_t position = s32(s + AS_FILL_POSITION);
    const int32_t room = s32(s + AS_FILL_ROOM);
    const int32_t wanted = s32(s + AS_FILL_WANTED);
    const int32_t ring = s32(s + AS_WORK_RING_LENGTH);
    const int32_t channels = s32(s + AS_WORK_CHANNELS);
    int32_t n = 0;
    // Frame sizes and channel counts come from the file's header.
    if (block <= 0 || channels <= 0) {
        audio_report("ADPCM stream with 0 samples per frame or 0 channels", (uint32_t)block, (uint32_t)channels);
    } else {
        const int32_t avail = s32(s + AS_INPUT_FRAMES) / channels;
        const Wanted w = wanted_frames(wanted, block);
        const int32_t to_end = (ring - position + block - 1) / block;
        const int32_t fit = (room + (wanted < room ? w.slack : 0)) / block;
        n = std::min(std::min(avail, fit), std::min(w.frames, to_end));
    }
    const guest_addr req = request_of(s);
    const guest_addr out = guest_ld32(s + AS_WORK_BUFFER) + 2 * (uint32_t)position;
    const guest_addr input = guest_ld32(s + AS_INPUT);
    if (channels != 2) {
        guest_call_cdecl(gfn::audio_request_set_mono, {req, input, (uint32_t)n, out});
    } else {
        const guest_addr right = out + 2 * guest_ld32(s + AS_WORK_RIGHT_OFFSET);
        guest_call_cdecl(gfn::audio_request_set_stereo, {req, input, (uint32_t)(2 * n), out, right});
    }
    guest_call_cdecl(gfn::audio_request_queue, {req});
}

GUEST_FUNCTION(audio_stream_wrap_copy_stereo)
{
    const guest_addr buf = guest_arg32(0);
    const uint32_t length = guest_arg32(1), offset = guest_arg32(2);
    const int32_t count = (int32_t)guest_arg32(3);
    for (int32_t i = 0; i < count; i++) {
        guest_st16(buf + 2 * (uint32_t)i, guest_ld16(buf + 2 * (length + (uint32_t)i)));
        guest_st16(buf + 2 * (offset + (uint32_t)i), guest_ld16(buf + 2 * (offset + length + (uint32_t)i)));
    }
}

GUEST_FUNCTION(audio_stream_adpcm_finish)
{
    const guest_addr s = guest_arg32(0);
    const int32_t block = s32(s + AS_WORK_FRAME_SAMPLES);
    const int32_t channels = s32(s + AS_WORK_CHANNELS);
    const int32_t position = s32(s + AS_FILL_POSITION);
    const int32_t decoded = s32(request_of(s) + ADR_RESULT);
    int32_t samples = 0;
    if (block > 0 && channels > 0) {
        samples = decoded * block / channels;
        const Wanted w = wanted_frames(s32(s + AS_FILL_WANTED), block);
        if (w.frames * channels <= decoded)
            samples -= w.slack;
    }
    guest_st32(s + AS_PRODUCED, (uint32_t)samples);
    guest_st32(s + AS_CONSUMED, (uint32_t)(decoded * s32(s + AS_WORK_FRAME_BYTES)));
    const int32_t ring = s32(s + AS_RING_LENGTH);
    if (position + samples < ring)
        return;
    const int32_t over = position + samples - ring;
    const guest_addr buf = guest_ld32(s + AS_WORK_BUFFER);
    if (channels == 2) {
        guest_call_cdecl(gfn::audio_stream_wrap_copy_stereo,
                         {buf, (uint32_t)ring, guest_ld32(s + AS_RIGHT_OFFSET), (uint32_t)over});
    } else {
        for (int32_t i = 0; i < over; i++)
            guest_st16(buf + 2 * (uint32_t)i, guest_ld16(buf + 2 * (uint32_t)(ring + i)));
    }
}

GUEST_FUNCTION(audio_stream_adpcm_step)
{
    const guest_addr s = guest_arg32(0);
    const guest_addr req = request_of(s);
    if (guest_ld32(s + AS_STATE) == AUDIO_STEP_DUE && guest_ld32(req + ADR_STATE) == AUDIO_REQ_IDLE) {
        call_fill(s);
        guest_call_cdecl(gfn::audio_stream_adpcm_schedule, {s});
        guest_st32(s + AS_STATE, AUDIO_STEP_DECODED);
    }
    if (guest_ld32(s + AS_STATE) != AUDIO_STEP_DECODED)
        return;
    guest_call_cdecl(gfn::audio_request_run, {req});
    if (guest_ld32(req + ADR_STATE) != AUDIO_REQ_DONE)
        return;
    guest_call_cdecl(gfn::audio_stream_adpcm_finish, {s});
    guest_call_cdecl(gfn::audio_request_ack, {req});
    call_done(s);
    guest_st32(s + AS_STATE, AUDIO_STEP_READY);
}

GUEST_FUNCTION(audio_stream_step)
{
    const guest_addr s = guest_arg32(0);
    const uint16_t code = guest_ld16(s + AS_CODE);
    GuestEntry step{0};
    switch (guest_ld16(s + AS_KIND)) {
    case AUDIO_KIND_ADPCM:
        step = gfn::audio_stream_adpcm_step;
        break;
    case AUDIO_KIND_WAVE:
        step = code == 0   ? gfn::audio_pcm16le_step
               : code == 1 ? gfn::audio_pcm8u_step
               : code == 2 ? gfn::audio_pcm16le_bytes_step
                           : GuestEntry{0};
        break;
    case AUDIO_KIND_CLIP:
        step = gfn::audio_pcm16le_step;
        break;
    case AUDIO_KIND_AIFF:
        step = code == 1 ? gfn::audio_pcm8s_step : gfn::audio_pcm16be_step;
        break;
    case AUDIO_KIND_AU:
        step = code == 2 ? gfn::audio_ulaw_step : code == 1 ? gfn::audio_pcm8s_step : gfn::audio_pcm16be_step;
        break;
    case AUDIO_KIND_EXTERNAL:
        call_hook(AUDIO_HOOK_STEP, s);
        return;
    default:
        return;
    }
    if (step.addr)
        guest_call_cdecl(step, {s});
}

GUEST_FUNCTION(audio_stream_create)
{
    const uint32_t owner = guest_arg32(0);
    const guest_addr buffer = guest_arg32(1);
    const uint32_t ring = guest_arg32(2), right = guest_arg32(3);
    guest_addr s = 0;
    for (uint32_t i = 0; i < AUDIO_POOL_COUNT && !s; i++)
        if (guest_ld16(audio_stream_at(i) + AS_IN_USE) == 0)
            s = audio_stream_at(i);
    if (s) {
        guest_fill(s, 0, AS_SIZE);
        guest_st16(s + AS_IN_USE, 1);
        const guest_addr req = guest_call_cdecl(gfn::audio_request_alloc, {});
        if (!req) {
            guest_fill(s, 0, AS_SIZE);
            s = 0;
        } else {
            guest_st32(s + AS_REQUEST, req);
            guest_st32(s + AS_OWNER, owner);
            guest_st32(s + AS_BUFFER, buffer);
            guest_st32(s + AS_RING_LENGTH, ring);
            guest_st32(s + AS_RIGHT_OFFSET, right);
            guest_st32(s + AS_FILL_ROUTINE, gfn::audio_stream_fill_default.addr);
            guest_st32(s + AS_FILL_CONTEXT, s);
            guest_st32(s + AS_DONE_ROUTINE, gfn::audio_stream_done_default.addr);
            guest_st32(s + AS_DONE_CONTEXT, s);
        }
    }
    guest_cpu()->eax = s;
}

GUEST_FUNCTION(audio_stream_hook_run)
{
    const guest_addr s = guest_arg32(0);
    guest_cpu()->eax = guest_ld32(s + AS_EXTERNAL) ? call_hook(AUDIO_HOOK_STREAM, s) : 0;
}

GUEST_FUNCTION(audio_stream_hook_param_set)
{
    const guest_addr s = guest_arg32(0);
    const int32_t value = (int32_t)guest_arg32(1);
    guest_st32(s + AS_HOOK_PARAM, (uint32_t)value);
    guest_st32(s + AS_HOOK_FRAMES, (uint32_t)(value / (int32_t)AUDIO_EXTERNAL_FRAME_SAMPLES));
}

GUEST_FUNCTION(audio_stream_external_step) { guest_cpu()->eax = call_hook(AUDIO_HOOK_STEP, guest_arg32(0)); }

// ---- Decode requests ----------------------------------------------------------------

GUEST_FUNCTION(audio_request_pool_clear) { guest_fill(AUDIO_REQUEST_POOL, 0, (uint32_t)ADR_SIZE * AUDIO_POOL_COUNT); }

GUEST_FUNCTION(audio_request_alloc)
{
    guest_addr r = 0;
    for (uint32_t i = 0; i < AUDIO_POOL_COUNT && !r; i++) {
        const guest_addr at = audio_request_at(i);
        if (guest_ld32(at + ADR_IN_USE) != 0)
            continue;
        guest_fill(at, 0, ADR_SIZE);
        guest_st32(at + ADR_IN_USE, 1);
        guest_st32(at + ADR_INDEX, i);
        guest_call_cdecl(gfn::audio_adpcm_coefficients,
                         {AUDIO_DEFAULT_CUTOFF_HZ, AUDIO_DEFAULT_RATE_HZ, at + ADR_COEF1, at + ADR_COEF2});
        guest_st32(at + ADR_HISTORY, 0);
        guest_st32(at + ADR_HISTORY_RIGHT, 0);
        r = at;
    }
    guest_cpu()->eax = r;
}

GUEST_FUNCTION(audio_request_coefficients_set)
{
    const guest_addr r = guest_arg32(0);
    const uint32_t rate = guest_arg32(1), cutoff = guest_arg32(2);
    guest_call_cdecl(gfn::audio_adpcm_coefficients, {cutoff, rate, r + ADR_COEF1, r + ADR_COEF2});
}

// first = (left, right) of the newest samples, second = (left, right) of the
// ones before.
GUEST_FUNCTION(audio_request_history_set)
{
    const guest_addr r = guest_arg32(0);
    const guest_addr first = guest_arg32(1), second = guest_arg32(2);
    guest_st16(r + ADR_HISTORY, guest_ld16(first));
    guest_st16(r + ADR_HISTORY + 2, guest_ld16(second));
    guest_st16(r + ADR_HISTORY_RIGHT, guest_ld16(first + 2));
    guest_st16(r + ADR_HISTORY_RIGHT + 2, guest_ld16(second + 2));
}

GUEST_FUNCTION(audio_request_free)
{
    const guest_addr r = guest_arg32(0);
    if (r)
        guest_fill(r, 0, ADR_SIZE);
}

GUEST_FUNCTION(audio_request_state_get) { guest_cpu()->eax = guest_ld32(guest_arg32(0) + ADR_STATE); }

GUEST_FUNCTION(audio_request_set_mono)
{
    const guest_addr r = guest_arg32(0);
    const uint32_t input = guest_arg32(1), count = guest_arg32(2), output = guest_arg32(3);
    uint32_t taken = 0;
    if (guest_ld32(r + ADR_STATE) == AUDIO_REQ_IDLE) {
        guest_st32(r + ADR_KIND, AUDIO_REQ_MONO);
        guest_st32(r + ADR_INPUT, input);
        guest_st32(r + ADR_COUNT, count);
        guest_st32(r + ADR_OUTPUT, output);
        guest_st32(r + ADR_OUTPUT_RIGHT, 0);
        taken = 1;
    }
    guest_cpu()->eax = taken;
}

GUEST_FUNCTION(audio_request_set_stereo)
{
    const guest_addr r = guest_arg32(0);
    const uint32_t input = guest_arg32(1), count = guest_arg32(2), left = guest_arg32(3), right = guest_arg32(4);
    uint32_t taken = 0;
    if (guest_ld32(r + ADR_STATE) == AUDIO_REQ_IDLE) {
        guest_st32(r + ADR_KIND, AUDIO_REQ_STEREO);
        guest_st32(r + ADR_INPUT, input);
        guest_st32(r + ADR_COUNT, count);
        guest_st32(r + ADR_OUTPUT, left);
        guest_st32(r + ADR_OUTPUT_RIGHT, right);
        taken = 1;
    }
    guest_cpu()->eax = taken;
}

GUEST_FUNCTION(audio_request_queue)
{
    const guest_addr r = guest_arg32(0);
    if (guest_ld32(r + ADR_STATE) != AUDIO_REQ_IDLE)
        return;
    guest_st32(r + ADR_RESULT, 0);
    guest_st32(r + ADR_STATE, AUDIO_REQ_QUEUED);
}

GUEST_FUNCTION(audio_request_reset)
{
    const guest_addr r = guest_arg32(0);
    guest_st32(r + ADR_STATE, AUDIO_REQ_IDLE);
    guest_st32(r + ADR_HISTORY, 0);
    guest_st32(r + ADR_HISTORY_RIGHT, 0);
}

GUEST_FUNCTION(audio_request_ack)
{
    const guest_addr r = guest_arg32(0);
    if (guest_ld32(r + ADR_STATE) == AUDIO_REQ_DONE)
        guest_st32(r + ADR_STATE, AUDIO_REQ_IDLE);
}

GUEST_FUNCTION(audio_request_run)
{
    const guest_addr r = guest_arg32(0);
    if (guest_ld32(r + ADR_STATE) == AUDIO_REQ_QUEUED)
        guest_st32(r + ADR_STATE, AUDIO_REQ_RUNNING);
    if (guest_ld32(r + ADR_STATE) != AUDIO_REQ_RUNNING)
        return;
    const uint32_t c1 = (uint32_t)(int32_t)(int16_t)guest_ld16(r + ADR_COEF1);
    const uint32_t c2 = (uint32_t)(int32_t)(int16_t)guest_ld16(r + ADR_COEF2);
    uint32_t decoded;
    if (guest_ld32(r + ADR_KIND) == AUDIO_REQ_MONO) {
        decoded = guest_call_cdecl(gfn::audio_adpcm_decode_mono, {guest_ld32(r + ADR_INPUT), guest_ld32(r + ADR_COUNT),
                                                                  guest_ld32(r + ADR_OUTPUT), r + ADR_HISTORY, c1, c2});
    } else {
        const GuestEntry decode =
            guest_ld32(AUDIO_MONO_OUTPUT_FLAG) ? gfn::audio_adpcm_decode_stereo_mix : gfn::audio_adpcm_decode_stereo;
        decoded = guest_call_cdecl(decode,
                                   {guest_ld32(r + ADR_INPUT), guest_ld32(r + ADR_COUNT), guest_ld32(r + ADR_OUTPUT),
                                    r + ADR_HISTORY, guest_ld32(r + ADR_OUTPUT_RIGHT), r + ADR_HISTORY_RIGHT, c1, c2});
    }
    guest_st32(r + ADR_RESULT, decoded);
    guest_st32(r + ADR_STATE, AUDIO_REQ_DONE);
}

GUEST_MODULE_LIST(title_media_audio_streams_functions, "title/media/audio_streams",
                  TITLE_MEDIA_AUDIO_STREAMS_FUNCTIONS);
