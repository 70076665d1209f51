#include "title/sound/sound_voice.h"

#include "title/core/guest_locals.h"

int32_t sound_voice_pitch(uint32_t note, uint32_t root, int32_t request_pitch, uint32_t channel_pitch)
{
    const int32_t n = (int32_t)(note * 1024 - root * 1024) / 3;
    const int32_t d = (int32_t)(((uint32_t)request_pitch + channel_pitch - 16384) << 12) / 8192;
    int32_t pitch = (int32_t)((uint32_t)n + (uint32_t)d);
    if (pitch < (int32_t)SOUND_PITCH_MIN)
        pitch = (int32_t)SOUND_PITCH_MIN;
    if (pitch > (int32_t)SOUND_PITCH_MAX)
        pitch = SOUND_PITCH_MAX;
    return pitch;
}

void sound_voice_gains(int32_t request_pan, uint32_t channel_pan, uint32_t region_pan, int32_t* left, int32_t* right)
{
    int32_t a = (int32_t)((uint32_t)request_pan + channel_pan - 64);
    if (a < 0)
        a = 0;
    if (a > 127)
        a = 127;
    const int32_t b = (int32_t)((uint32_t)a + region_pan - 64);
    if (b < 0) {
        *left = 256;
        *right = 0;
    } else if (b > 127) {
        *left = 4;
        *right = 256;
    } else {
        *left = (128 - b) * 4 > 256 ? 256 : (128 - b) * 4;
        *right = b * 4 > 252 ? 256 : b * 4;
    }
}

GUEST_FUNCTION(sound_player_apply_voice)
{
    const guest_addr player = guest_cpu()->ecx;
    const guest_addr track = guest_arg32(0), voice = guest_arg32(1);
    const uint32_t is_new = guest_arg32(2);
    const int32_t envelope = (int32_t)guest_arg32(3);
    GuestLocals frame(4 + 8 + 16);
    const guest_addr out = frame.at(0), block = frame.at(4), pairs = frame.at(12);
    guest_st32(out, 0);
    if ((int32_t)sound_method(guest_ld32(voice + VO_PATH), DM_PATH_GET_OBJECT, SOUND_ALL_CHANNELS, SOUND_BUFFER_STAGE,
                              0, SOUND_GUID_BUFFER, 0, SOUND_GUID_BUFFER, out) < 0)
        return;
    const guest_addr buffer = guest_ld32(out);
    const uint32_t channel = guest_ld32(voice + VO_CHANNEL) & (TRACK_CHANNELS - 1);
    const uint32_t kind = guest_ld8(track + TR_ONESHOT_KIND), oneshot = guest_ld16(track + TR_ONESHOT_VALUE);
    auto oneshot_or = [&](uint32_t k, uint32_t value) { return is_new != 0 && kind == k ? oneshot : value; };

    if (envelope >= 0) {
        const guest_addr table = guest_ld32(player + PL_ENVELOPES);
        const guest_addr record = table + (uint32_t)envelope * ENVELOPE_BYTES;
        if (record != 0)
            guest_call_stdcall(gfn::sdk_dsound_buffer_method_c, {buffer, record});
    }

    const uint32_t w = oneshot_or(ONESHOT_PITCH, guest_ld16(track + TR_PITCH + 2 * channel));
    const int32_t pitch = sound_voice_pitch(guest_ld32(voice + VO_NOTE), guest_ld32(voice + VO_ROOT),
                                            (int32_t)guest_ld32(track + TR_REQ_PITCH), w);
    guest_call_stdcall(gfn::sdk_dsound_buffer_method_b, {buffer, (uint32_t)pitch});

    int32_t level = 0;
    if (guest_ld32(player + PL_MUTE) == 0) {
        const uint32_t v = oneshot_or(ONESHOT_VOLUME, guest_ld8(track + TR_VOLUME + channel));
        const uint32_t product =
            v * guest_ld32(track + TR_REQ_VOLUME) * guest_ld32(track + TR_LEVEL) * guest_ld32(voice + VO_VELOCITY);
        level = (int32_t)guest_call_stdcall(gfn::sdk_xapi_mul_div,
                                            {product, guest_ld32(player + PL_LEVEL), SOUND_VOLUME_DIVISOR});
    }
    guest_call_stdcall(gfn::sdk_dsound_buffer_method_a, {buffer, (uint32_t)sound_attenuation(level)});

    int32_t left_volume = 0, right_volume = 0;
    if (guest_ld32(player + PL_STEREO) != 0) {
        const uint32_t p = oneshot_or(ONESHOT_PAN, guest_ld8(track + TR_PAN + channel));
        int32_t left, right;
        sound_voice_gains((int32_t)guest_ld32(track + TR_REQ_PAN), p, guest_ld32(voice + VO_PAN), &left, &right);
        left_volume = sound_gain_volume(left);
        right_volume = sound_gain_volume(right);
    }
    guest_st32(block, 2);
    guest_st32(block + 4, pairs);
    guest_st32(pairs + 0, guest_ld32(player + PL_MIX_A));
    guest_st32(pairs + 4, (uint32_t)left_volume);
    guest_st32(pairs + 8, guest_ld32(player + PL_MIX_B));
    guest_st32(pairs + 12, (uint32_t)right_volume);
    guest_call_stdcall(gfn::sdk_dsound_buffer_method_d, {buffer, block});
    guest_call_stdcall(gfn::sdk_dsound_buffer_method_e, {buffer, block});
    guest_call_stdcall(gfn::sdk_dsound_release, {buffer});
}

GUEST_MODULE_LIST(title_sound_voice_functions, "title/sound/sound_voice", TITLE_SOUND_VOICE_FUNCTIONS);
