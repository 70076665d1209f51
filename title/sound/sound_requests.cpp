#include "title/sound/sound_requests.h"

#include <cstring>

#include "title/core/entries/platform.h"
#include "title/core/guest_locals.h"
#include "title/core/x87_math.h"
#include "title/sound/sound_voice_slots.h"

namespace {

enum : guest_addr {
    OBJECT_STOP_ALL = 0x9BB29,
    OBJECT_PLAY = 0x9BBA0,
    OBJECT_NOTHING = 0x9BBB1,
    MAP_KEEP = 0x99F0F,
    MAP_APPLY = 0x99F12,
};

// Durations of the bank-6 timed voices by the case table's targets.
const struct {
    guest_addr target;
    float seconds;
} decay_durations[] = {{0x9ACD9, 2.5f}, {0x9ACE3, 0.5f}, {0x9ACED, 3.0f}, {0x9ACF7, 1.5f}};

void play_at_object(guest_addr object, uint32_t sound) { guest_call_cdecl(gfn::sound_play_at_object, {object, sound}); }

bool muted() { return guest_ld8(SOUND_MUTE_FLAG) != 0; }

bool second_of_pair(guest_addr fighter)
{
    return (guest_ld8(fighter + SND_FIGHTER_HIT_FLAGS) & 0x80) != 0 || guest_ld8(fighter + SND_FIGHTER_HIT_LEVEL) >= 5;
}

uint32_t map_number(guest_addr fighter, uint32_t sound)
{
    uint32_t r = sound & 0xFF;
    if ((guest_ld32(fighter + SND_FIGHTER_STATE_A) & SND_FIGHTER_STATE_A_ALT) != 0 ||
        (guest_ld32(fighter + SND_FIGHTER_STATE_B) & SND_FIGHTER_STATE_B_ALT) != 0)
        r = guest_ld8(SOUND_ALTERNATE_NUMBERS + (sound & 0xFF));
    if (guest_ld8(fighter + SND_FIGHTER_HIT_FLAGS) & 0x80)
        r = guest_ld8(SOUND_ALTERNATE_NUMBERS + r);
    return r;
}

uint32_t id_map(guest_addr fighter, uint32_t sound)
{
    sound &= 0xFF;
    if (guest_ld8(fighter + SND_OBJ_CHARACTER) == 20)
        return 0;
    if (sound >= 4 && sound <= 16) {
        const guest_addr target = guest_ld32(SOUND_MAP_TARGETS + 4 * guest_ld8(SOUND_MAP_CASES + sound - 4));
        if (target == MAP_KEEP)
            return 0;
        if (target != MAP_APPLY) {
            dispatch_report_unresolved(target);
            return 0;
        }
    }
    return map_number(fighter, sound);
}

uint32_t call_id_map(guest_addr fighter, uint32_t sound)
{
    return sound_call_reg2(gfn::sound_id_map, SOUND_REG_ESI, fighter, SOUND_REG_EDX, sound & 0xFF) & 0xFF;
}

void set_al_result(uint32_t r) { guest_cpu()->eax = r & 0xFF; }

} // namespace

uint32_t sound_f32_bits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

uint32_t sound_object_pan(guest_addr object)
{
    GuestLocals screen(8);
    guest_call_cdecl(gfn::object_screen_project, {object + SND_OBJ_POSITION, screen.at(0)});
    const int32_t pan = title_x87_trunc32((double)guest_ldf32(screen.at(0)) * guest_ldf64(SOUND_PAN_SCALE));
    return pan < 0 ? 0 : pan > 15 ? 15 : (uint32_t)pan;
}

void sound_character_sound(guest_addr object, uint32_t index)
{
    GuestCpuState* c = guest_cpu();
    c->eax = (c->eax & ~0xFFu) | (index & 0xFF);
    guest_call(gfn::sound_character_play_index, GUEST_CONV_REGISTER, {object});
}

GUEST_FUNCTION(sound_id_map)
{
    const guest_addr fighter = guest_cpu()->esi;
    const uint32_t sound = guest_cpu()->edx & 0xFF;
    set_al_result(id_map(fighter, sound));
}

GUEST_FUNCTION(sound_id_map_apply)
{
    const guest_addr fighter = guest_cpu()->esi;
    const uint32_t sound = guest_cpu()->edx & 0xFF;
    set_al_result(map_number(fighter, sound));
}

GUEST_FUNCTION(sound_command_send)
{
    const uint32_t bank = guest_arg32(0), sound = guest_arg32(1), pan = guest_arg32(2);
    // The bank record's first word is the character of the bank's voice
    // rule; there are 16 records, and banks beyond them have no rule.
    const uint32_t character =
        bank < BANK_RECORD_COUNT ? guest_ld32(sound_bank_record(bank) + BANK_RECORD_FIRST_FILE) : 0xFFFFFFFF;
    guest_cpu()->eax = guest_call_cdecl(gfn::sound_request_batch,
                                        {(bank & 0x7F) << 16 | (sound & 0x7F) << 8 | 1, sound, pan, character});
}

GUEST_FUNCTION(sound_play_group)
{
    const uint32_t bank = guest_arg32(0), sound = guest_arg32(1), pan = guest_arg32(2), character = guest_arg32(3);
    if (bank < SOUND_BANK_FIGHTERS_END && sound >= 40 && sound <= 43)
        return; // never played from the fighters' banks
    if (muted() || sound > SOUND_NUMBER_MAX)
        return;
    const bool timed = bank == SOUND_BANK_COMMON && (sound <= 26 || (sound >= 72 && sound <= 77));
    if (!timed) {
        guest_call_cdecl(gfn::sound_command_send, {bank, sound, pan, character});
        return;
    }
    float seconds = 1.5f;
    if (character <= 54) {
        const guest_addr target = guest_ld32(SOUND_DECAY_TARGETS + 4 * guest_ld8(SOUND_DECAY_CASES + character));
        bool found = false;
        for (const auto& d : decay_durations)
            if (d.target == target) {
                seconds = d.seconds;
                found = true;
            }
        if (!found) {
            dispatch_report_unresolved(target);
            return;
        }
    }
    guest_call_cdecl(gfn::sound_voice_play_decay, {SOUND_BANK_COMMON, sound, 128, sound_f32_bits(seconds), pan});
}

GUEST_FUNCTION(sound_play_at_object)
{
    const guest_addr object = guest_arg32(0);
    const uint32_t sound = guest_arg32(1) & 0xFF;
    const uint32_t pan = sound_object_pan(object);
    if (sound >= 31 && sound <= 82) {
        const guest_addr target = guest_ld32(SOUND_OBJECT_TARGETS + 4 * guest_ld8(SOUND_OBJECT_CASES + sound - 31));
        if (target == OBJECT_STOP_ALL) {
            guest_call_cdecl(gfn::sound_voice_stop_all);
            if (guest_ld8(object + SND_OBJ_CHARACTER) == 4) {
                const uint32_t bank = sound_object_bank(object);
                for (uint32_t n : {17u, 23u, 24u, 48u})
                    guest_call_cdecl(gfn::sound_voice_fade_out_short, {bank, n});
            }
            return;
        }
        if (target == OBJECT_NOTHING)
            return;
        if (target != OBJECT_PLAY) {
            dispatch_report_unresolved(target);
            return;
        }
    }
    guest_call_cdecl(gfn::sound_play_group, {SOUND_BANK_COMMON, sound, pan, guest_ld8(object + SND_OBJ_CHARACTER)});
}

GUEST_FUNCTION(sound_play_common_centre)
{
    const uint32_t sound = guest_arg32(0) & 0xFF;
    if (muted() || sound > SOUND_NUMBER_MAX)
        return;
    if (sound <= 26 || (sound >= 72 && sound <= 77))
        guest_call_cdecl(gfn::sound_voice_play_decay,
                         {SOUND_BANK_COMMON, sound, 128, sound_f32_bits(1.5f), SOUND_PAN_CENTRE_INDEX});
    else
        guest_call_cdecl(gfn::sound_command_send, {SOUND_BANK_COMMON, sound, SOUND_PAN_CENTRE_INDEX, 0xFFFFFFFF});
}

GUEST_FUNCTION(sound_play_system)
{
    const uint32_t sound = guest_arg32(0) & 0xFF;
    if (!muted() && sound <= SOUND_NUMBER_MAX)
        guest_call_cdecl(gfn::sound_command_send, {SOUND_BANK_SYSTEM, sound, SOUND_PAN_CENTRE_INDEX, 0xFFFFFFFF});
}

GUEST_FUNCTION(sound_play_system_alt)
{
    const uint32_t sound = guest_arg32(0) & 0xFF;
    if ((sound >= 40 && sound <= 43) || muted() || sound > SOUND_NUMBER_MAX)
        return;
    guest_call_cdecl(gfn::sound_command_send, {SOUND_BANK_MENU, sound, SOUND_PAN_CENTRE_INDEX, 0xFFFFFFFF});
}

GUEST_FUNCTION(sound_play_anim_request)
{
    const guest_addr object = guest_arg32(0);
    const uint32_t b = guest_ld8(object + SND_OBJ_ANIM_SOUND);
    if (b >= 0x80) {
        if (b - 128 <= 80)
            play_at_object(object, b - 128);
    } else if (b >= 1 && b <= 63) {
        sound_character_sound(object, b);
    }
}

GUEST_FUNCTION(sound_play_hit48)
{
    const guest_addr fighter = guest_arg32(0);
    play_at_object(fighter, second_of_pair(fighter) ? 49 : 48);
}

GUEST_FUNCTION(sound_play_hit48_on_target)
{
    const guest_addr fighter = guest_ld32(guest_arg32(0) + SND_OBJ_HIT_FIGHTER);
    play_at_object(fighter, second_of_pair(fighter) ? 49 : 48);
}

GUEST_FUNCTION(sound_play_hit44)
{
    const guest_addr fighter = guest_arg32(0);
    play_at_object(fighter, second_of_pair(fighter) ? 45 : 44);
}

GUEST_FUNCTION(sound_play_hit52)
{
    const guest_addr fighter = guest_arg32(0);
    switch (guest_ld8(fighter + SND_OBJ_CHARACTER)) {
    case 42:
        break;
    case 16:
        sound_character_sound(fighter, 32);
        sound_character_sound(fighter, 43);
        break;
    case 52:
        sound_character_sound(fighter, 31);
        break;
    default:
        play_at_object(fighter, second_of_pair(fighter) ? 53 : 52);
        sound_character_sound(fighter, 43);
        break;
    }
}

GUEST_FUNCTION(sound_play_mapped)
{
    const guest_addr fighter = guest_arg32(0);
    uint32_t sound = guest_arg32(1) & 0xFF;
    if (const uint32_t r = call_id_map(fighter, sound))
        sound = r;
    play_at_object(fighter, sound);
}

GUEST_FUNCTION(sound_play_mapped_table)
{
    const guest_addr fighter = guest_arg32(0);
    const uint32_t c = guest_ld8(guest_ld32(fighter + SND_FIGHTER_TABLE_RECORD) + 0x0D);
    uint32_t sound = guest_ld8(SOUND_TABLE_NUMBERS + c);
    if (sound == 0xFF)
        return;
    if (guest_ld8(fighter + SND_FIGHTER_MAPPING_OFF) == 0)
        if (const uint32_t r = call_id_map(fighter, sound))
            sound = r;
    play_at_object(fighter, sound);
    sound_character_sound(fighter, 42);
    sound_character_sound(fighter, 43);
}

GUEST_FUNCTION(sound_play_indexed)
{
    const guest_addr object = guest_arg32(0);
    const uint32_t index = guest_arg32(1) & 0xFF;
    play_at_object(object, guest_ld8(SOUND_INDEXED_NUMBERS + index));
    sound_character_sound(object, 43);
}

GUEST_FUNCTION(sound_play_with_character_50)
{
    const guest_addr object = guest_arg32(0);
    play_at_object(object, 50);
    sound_character_sound(object, 43);
}

GUEST_FUNCTION(sound_play_with_character_alt)
{
    const guest_addr object = guest_arg32(0);
    const guest_addr fighter = guest_ld32(object + SND_OBJ_ALT_FIGHTER);
    play_at_object(object, 35);
    sound_character_sound(fighter, 42);
    sound_character_sound(fighter, 43);
    play_at_object(fighter, 58);
    play_at_object(fighter, 59);
}

GUEST_MODULE_LIST(title_sound_requests_functions, "title/sound/sound_requests", TITLE_SOUND_REQUESTS_FUNCTIONS);
