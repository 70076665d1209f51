#include "title/sound/sound_music.h"

#include <cmath>

#include "title/core/x87_math.h"
#include "title/game/entries/screens.h"
#include "title/media/entries/files_streams.h"
#include "title/sound/sound_ring.h"
#include "title/sound/sound_voice_slots.h"

namespace {

const uint32_t music = SOUND_MUSIC_CHANNEL;
const guest_addr current = SOUND_LEVEL_CURRENT + 4 * music;
const guest_addr step = SOUND_LEVEL_STEP + 4 * music;
const guest_addr target = SOUND_LEVEL_TARGET + music;
const guest_addr applied = SOUND_LEVEL_APPLIED + music;

guest_addr stream() { return guest_ld32(SOUND_TITLE_STREAM); }

bool music_gate_open()
{
    const guest_addr gs = guest_ld32(SOUND_GAME_STATE_PTR);
    return !(guest_ld8(gs + SND_GS_MUSIC_ON) == 0 && guest_ld32(gs + SND_GS_PLAY_TYPE) == SOUND_PLAY_TYPE_QUIET);
}

void set_volume(int32_t level)
{
    guest_call_cdecl(gfn::media_stream_param_set,
                     {stream(), (uint32_t)(int32_t)(int16_t)sound_music_volume((int16_t)level)});
}

// A fade over n frames; 0 frames is taken as one (an immediate fade).
double per_frame(double distance, uint32_t frames) { return distance / (frames == 0 ? 1.0 : (double)frames); }

float signed_step(double q, double sign)
{
    return title_x87_to_f32(q == guest_ldf32(SOUND_LEVEL_ZERO) ? sign : sign * q);
}

} // namespace

int32_t sound_music_volume(int16_t level)
{
    if (level == 0)
        return -999;
    const double x = (double)level * guest_ldf64(SOUND_CURVE_K1);
    return title_x87_trunc32(std::log2(x) * 0.30102999566398119521 * guest_ldf64(SOUND_CURVE_K2));
}

GUEST_FUNCTION(sound_music_volume_from_level)
{
    guest_cpu()->eax = (uint32_t)sound_music_volume((int16_t)guest_cpu()->eax);
}

GUEST_FUNCTION(sound_stereo_get) { guest_cpu()->eax = guest_ld8(SOUND_STEREO_FLAG); }

GUEST_FUNCTION(sound_music_play_track)
{
    const int32_t track = (int8_t)guest_arg32(0);
    if (!music_gate_open() || stream() == 0)
        return;
    guest_call_cdecl(gfn::media_stream_close, {stream()});
    guest_call_cdecl(gfn::media_stream_pause_set, {stream(), 1});
    const uint32_t file = guest_ld32(SOUND_MUSIC_TRACKS + 4 * (uint32_t)track);
    guest_st32(SOUND_MUSIC_PENDING, file);
    guest_call_cdecl(gfn::media_stream_open_pack_file, {stream(), 0, file});
}

GUEST_FUNCTION(sound_music_resume_pending)
{
    if (!music_gate_open())
        return;
    if ((guest_call_cdecl(gfn::menu_setting_get, {3, 6}) & 0xFF) != 0)
        return;
    if (guest_ld8(guest_ld32(SOUND_GAME_STATE_PTR) + SND_GS_NO_RESUME) != 0)
        return;
    const int32_t pending = (int32_t)guest_ld32(SOUND_MUSIC_PENDING);
    if (pending < 0 || stream() == 0)
        return;
    guest_call_cdecl(gfn::media_stream_pause_set, {stream(), 0});
    uint32_t level = guest_ld8(target);
    if (pending <= 10)
        level = (uint32_t)title_x87_trunc32((double)level * guest_ldf64(SOUND_LOW_TRACK_SCALE)) & 0xFF;
    guest_st8(applied, (uint8_t)level);
    set_volume((int32_t)level);
    guest_st32(SOUND_MUSIC_PENDING, 0xFFFFFFFF);
}

static bool stream_active()
{
    if (stream() == 0)
        return false;
    const int32_t status = (int8_t)guest_call_cdecl(gfn::media_handle_status, {stream()});
    return status != MEDIA_STATUS_IDLE && status != MEDIA_STATUS_FINISHED;
}

GUEST_FUNCTION(sound_music_stream_stop)
{
    if (!stream_active())
        return;
    guest_call_cdecl(gfn::media_stream_pause_set, {stream(), 1});
    guest_call_cdecl(gfn::media_stream_close, {stream()});
}

GUEST_FUNCTION(sound_music_stop)
{
    guest_call_cdecl(gfn::sound_request_stop);
    if (stream_active())
        guest_call_cdecl(gfn::media_stream_close, {stream()});
}

GUEST_FUNCTION(sound_post_stop_fwd) { guest_cpu()->eax = guest_call_cdecl(gfn::sound_request_stop); }

GUEST_FUNCTION(sound_music_level_set) { guest_st8(target, (uint8_t)guest_arg32(0)); }

GUEST_FUNCTION(sound_music_stream_volume_set)
{
    uint32_t level = guest_arg32(0) & 0xFF;
    if (level > SOUND_LEVEL_MAX)
        level = SOUND_LEVEL_MAX;
    set_volume((int32_t)level);
    guest_st8(applied, (uint8_t)level);
    guest_stf32(step, 0.0f);
    guest_stf32(current, (float)level);
}

GUEST_FUNCTION(sound_music_fade_out)
{
    const uint32_t frames = guest_arg32(0) & 0xFFFF;
    guest_stf32(step, signed_step(per_frame(guest_ldf32(current), frames), -1.0));
}

GUEST_FUNCTION(sound_music_fade_to)
{
    const uint32_t frames = guest_arg32(0) & 0xFFFF;
    const double q = per_frame((double)guest_ld8(target) - guest_ldf32(current), frames);
    guest_stf32(step, signed_step(q, 1.0));
}

GUEST_FUNCTION(sound_music_fade_step)
{
    float x = title_x87_to_f32((double)guest_ldf32(current) + guest_ldf32(step));
    if (x < guest_ldf32(SOUND_LEVEL_ZERO)) {
        x = 0.0f;
        guest_stf32(step, 0.0f);
    }
    if ((uint32_t)(title_x87_trunc32(x) & 0xFF) > guest_ld8(target)) {
        x = (float)guest_ld8(target);
        guest_stf32(step, 0.0f);
    }
    const int32_t t = title_x87_trunc32(x);
    if ((uint32_t)(t & 0xFF) != guest_ld8(applied))
        set_volume(t);
    guest_st8(applied, (uint8_t)t);
    guest_stf32(current, x);
}

// The bank fades only store their step; the bank index names one of the 16
// bank records.
static guest_addr fade_record(uint32_t index)
{
    index &= 0xFFFF;
    if (index >= BANK_RECORD_COUNT) {
        SOUND_REPORT("bank fade of record %u ignored\n", index);
        return 0;
    }
    return sound_bank_record(index);
}

GUEST_FUNCTION(sound_bank_fade_out)
{
    const guest_addr r = fade_record(guest_arg32(0));
    const uint32_t frames = guest_arg32(1) & 0xFF;
    if (r)
        guest_stf32(r + BANK_RECORD_STEP, signed_step(per_frame(guest_ldf32(r + BANK_RECORD_LEVEL), frames), -1.0));
}

GUEST_FUNCTION(sound_bank_fade_to)
{
    const guest_addr r = fade_record(guest_arg32(0));
    const uint32_t frames = guest_arg32(1) & 0xFF;
    if (!r)
        return;
    const double q = per_frame((double)guest_ld8(r + BANK_RECORD_TARGET) - guest_ldf32(r + BANK_RECORD_LEVEL), frames);
    guest_stf32(r + BANK_RECORD_STEP, signed_step(q, 1.0));
}

GUEST_FUNCTION(sound_effects_level_post)
{
    guest_cpu()->eax = guest_call_cdecl(gfn::sound_request_volume, {guest_arg32(0) & 0xFFFF});
}

GUEST_FUNCTION(sound_stereo_set)
{
    const uint32_t flag = guest_arg32(0) != 0 ? 1 : 0;
    guest_st8(SOUND_STEREO_FLAG, (uint8_t)flag);
    guest_call_cdecl(gfn::sound_request_stereo, {flag});
    guest_call_cdecl(gfn::media_option_set, {flag ^ 1});
}

GUEST_MODULE_LIST(title_sound_music_functions, "title/sound/sound_music", TITLE_SOUND_MUSIC_FUNCTIONS);
