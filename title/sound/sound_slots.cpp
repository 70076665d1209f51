#include "title/sound/sound_slots.h"

#include "title/sound/sound_ring.h"

GUEST_FUNCTION(sound_level_to_attenuation)
{
    const int32_t level = (int32_t)guest_arg32(0);
    guest_cpu()->eax = (uint32_t)sound_attenuation(level);
}

guest_addr sound_slot_lookup(int32_t number)
{
    if (number < 0)
        return 0;
    if (number < (int32_t)SOUND_SLOT_DIRECT)
        return sound_slot_record((uint32_t)number);
    SoundLock lock(SOUND_KEY_LOCK);
    for (uint32_t i = 0; i < SOUND_SLOT_COUNT; i++)
        if ((int32_t)guest_ld32(sound_slot_record(i) + SLOT_KEY) == number)
            return sound_slot_record(i);
    return 0;
}

GUEST_FUNCTION(sound_slot_find)
{
    const int32_t number = (int32_t)guest_cpu()->eax;
    guest_cpu()->eax = sound_slot_lookup(number);
}

GUEST_FUNCTION(sound_slot_set_key)
{
    const guest_addr slot = guest_cpu()->eax;
    const uint32_t value = guest_arg32(0), key = guest_arg32(1);
    SoundLock lock(SOUND_KEY_LOCK);
    guest_st32(slot + SLOT_STATE, value);
    guest_st32(slot + SLOT_KEY, key);
}

void sound_mode_mix_bins(uint32_t mode, uint32_t* a, uint32_t* b)
{
    if (mode >= SOUND_MIX_BIN_MODES) {
        SOUND_REPORT("player mode %u outside the mix-bin table: mode 0 used\n", mode);
        mode = 0;
    }
    *a = guest_ld32(SOUND_MIX_BIN_TABLE + 8 * mode);
    *b = guest_ld32(SOUND_MIX_BIN_TABLE + 8 * mode + 4);
}

void sound_slot_levels(guest_addr slot)
{
    SoundLock lock(SOUND_SLOT_LOCK);
    if (const guest_addr player = guest_ld32(slot + SLOT_PLAYER)) {
        guest_call_thiscall(gfn::sound_player_set_mute, player, {guest_ld32(SOUND_MUTE)});
        guest_call_thiscall(gfn::sound_player_set_stereo, player, {guest_ld32(SOUND_STEREO)});
        const int32_t level = (int32_t)(guest_ld32(slot + SLOT_LEVEL) * guest_ld32(SOUND_EFFECTS_LEVEL)) / 256;
        guest_call_thiscall(gfn::sound_player_set_level, player, {(uint32_t)level});
        uint32_t a, b;
        sound_mode_mix_bins(guest_ld32(SOUND_PLAYER_MODE), &a, &b);
        guest_call_thiscall(gfn::sound_player_set_mode, player, {a, b});
    }
    if (const guest_addr state = guest_ld32(slot + SLOT_SEGMENT_STATE)) {
        int32_t attenuation = (int32_t)SOUND_SEGMENT_FLOOR;
        if (guest_ld32(SOUND_MUTE) == 0) {
            // 32-bit products, as the title computes them.
            const int32_t l = (int32_t)(guest_ld32(SOUND_SEGMENT_LEVEL) * guest_ld32(slot + SLOT_SEGMENT_LEVEL) *
                                        guest_ld32(slot + SLOT_LEVEL)) /
                              32768;
            attenuation = sound_attenuation(l);
            if (attenuation < (int32_t)SOUND_SEGMENT_FLOOR)
                attenuation = (int32_t)SOUND_SEGMENT_FLOOR;
        }
        sound_method(state, DM_STATE_SET_VOLUME, (uint32_t)attenuation, 0);
    }
}

GUEST_FUNCTION(sound_slot_apply_levels) { sound_slot_levels(guest_cpu()->ecx); }

GUEST_FUNCTION(sound_exec_type1)
{
    const guest_addr p = guest_cpu()->edi; // the command's +0x04
    const guest_addr cmd = p - CMD_SUB;
    const uint32_t sub = guest_ld32(cmd + CMD_SUB), code = guest_ld32(cmd + CMD_VALUE);
    const uint32_t a = code >> 16 & 0x7F, b = code >> 8 & 0x7F, c = code & 0x7F;
    const uint32_t volume = (uint32_t)(int32_t)(int8_t)guest_ld8(cmd + CMD_VOLUME);
    const uint32_t pan = (uint32_t)(int32_t)(int8_t)guest_ld8(cmd + CMD_PAN);
    const uint32_t pitch = (uint32_t)(int32_t)(int16_t)guest_ld16(cmd + CMD_PITCH);
    SoundLock lock(SOUND_SLOT_LOCK);
    const guest_addr slot = sound_slot_lookup((int32_t)(a + SOUND_BANK_SLOT_OFFSET));
    const guest_addr player = slot ? guest_ld32(slot + SLOT_PLAYER) : 0;
    if (player == 0)
        return; // sounds of a bank that is not registered are lost
    switch (sub) {
    case SOUND_VOICE_STOP:
        guest_call_thiscall(gfn::sound_player_stop_tracks, player, {c, b});
        break;
    case SOUND_VOICE_CHANGE:
        guest_call_thiscall(gfn::sound_player_set_track_params, player, {c, b, pitch, pan, volume});
        break;
    case SOUND_VOICE_START:
        if (code & SOUND_CODE_STOP_SLOT)
            guest_call_thiscall(gfn::sound_player_stop_tracks, player, {0xFFFFFFFF, 0xFFFFFFFF});
        for (uint32_t i = 0; i < SOUND_SLOT_COUNT; i++) {
            const guest_addr other = guest_ld32(sound_slot_record(i) + SLOT_PLAYER);
            if (other == 0)
                continue;
            if (code & SOUND_CODE_STOP_VARIANT)
                guest_call_thiscall(gfn::sound_player_stop_tracks, other, {c, 0xFFFFFFFF});
            if (code & SOUND_CODE_STOP_SOUND)
                guest_call_thiscall(gfn::sound_player_stop_tracks, other, {0xFFFFFFFF, b});
        }
        if ((int32_t)guest_ld32(player + SOUND_PLAYER_TRACK_COUNT) > (int32_t)SOUND_TRACK_CAP)
            return;
        guest_call_thiscall(gfn::sound_player_start_track, player, {c, b, pitch, pan, volume});
        break;
    default:
        break;
    }
}

GUEST_FUNCTION(sound_exec_type2)
{
    const guest_addr cmd = guest_cpu()->ebx - CMD_SUB;
    const uint32_t sub = guest_ld32(cmd + CMD_SUB);
    const uint32_t number = guest_ld8(cmd + CMD_VALUE), level = guest_ld8(cmd + CMD_VALUE + 1);
    SoundLock lock(SOUND_SLOT_LOCK);
    const guest_addr slot = sound_slot_lookup((int32_t)number);
    const guest_addr segment = slot ? guest_ld32(slot + SLOT_SEGMENT) : 0;
    if (segment == 0)
        return;
    const guest_addr performance = guest_ld32(SOUND_PERFORMANCE);
    auto release_state = [&] {
        if (const guest_addr state = guest_ld32(slot + SLOT_SEGMENT_STATE)) {
            sound_method(state, DM_RELEASE);
            guest_st32(slot + SLOT_SEGMENT_STATE, 0);
        }
    };
    switch (sub) {
    case 0:
        release_state();
        if ((int32_t)sound_method(performance, DM_PERF_PLAY_SEGMENT, segment, 0, 0, 0, 0, 0, slot + SLOT_SEGMENT_STATE,
                                  0, 0) < 0)
            return;
        guest_st32(slot + SLOT_SEGMENT_LEVEL, level);
        sound_slot_levels(slot);
        break;
    case 1:
        release_state();
        sound_method(performance, DM_PERF_STOP, segment, 0, 0, 0);
        break;
    case 2:
        guest_st32(slot + SLOT_SEGMENT_LEVEL, level);
        sound_slot_levels(slot);
        break;
    default:
        break;
    }
}

GUEST_MODULE_LIST(title_sound_slots_functions, "title/sound/sound_slots", TITLE_SOUND_SLOTS_FUNCTIONS);
