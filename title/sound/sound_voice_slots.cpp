#include "title/sound/sound_voice_slots.h"

#include <cstring>

#include "title/core/x87_math.h"
#include "title/sound/sound_ring.h"

namespace {

guest_addr slot_at(uint32_t k) { return SOUND_VOICE_SLOTS + VOICE_SLOT_BYTES * k; }

void clear_slot(guest_addr s)
{
    guest_st8(s + VS_STATE, 0);
    for (uint32_t off = VS_BANK; off <= VS_STEP; off += 4)
        guest_st32(s + off, 0);
}

uint32_t f32_bits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

void request2(uint32_t bank, uint32_t sound) { guest_call_cdecl(gfn::sound_request2, {bank, sound}); }
void request3(uint32_t bank, uint32_t sound, uint32_t k) { guest_call_cdecl(gfn::sound_request3, {bank, sound, k}); }

// The next slot in cyclic order, its old sound stopped first.
uint32_t take_slot()
{
    uint32_t k = guest_ld32(SOUND_VOICE_NEXT);
    if (k >= VOICE_SLOT_COUNT)
        k = 0; // an index outside the table (title data) starts again at slot 0
    const guest_addr s = slot_at(k);
    const uint32_t state = guest_ld8(s + VS_STATE);
    if (state != 0) {
        if (state < VOICE_DECAY)
            request2(guest_ld32(s + VS_BANK), guest_ld32(s + VS_SOUND));
        else
            request3(guest_ld32(s + VS_BANK), guest_ld32(s + VS_SOUND), k);
    }
    guest_st32(SOUND_VOICE_NEXT, k + 1 == VOICE_SLOT_COUNT ? 0 : k + 1);
    return k;
}

void fill_fade(uint32_t state, uint32_t bank, uint32_t sound, uint32_t level, uint32_t step)
{
    const guest_addr s = slot_at(take_slot());
    guest_st8(s + VS_STATE, (uint8_t)state);
    guest_st32(s + VS_BANK, bank & 0xFF);
    guest_st32(s + VS_SOUND, sound & 0xFF);
    guest_stf32(s + VS_LEVEL, (float)(int16_t)level);
    guest_st32(s + VS_STEP, step);
}

void fill_play(uint32_t state, uint32_t bank, uint32_t sound, uint32_t level, uint32_t seconds, uint32_t pan)
{
    const uint32_t k = take_slot();
    bank &= 0xFF;
    sound &= 0xFF;
    guest_call_cdecl(gfn::sound_request_voice, {sound_code(bank, sound, k), state == VOICE_DECAY ? level : sound, pan});
    const guest_addr s = slot_at(k);
    guest_st8(s + VS_STATE, (uint8_t)state);
    guest_st32(s + VS_BANK, bank);
    guest_st32(s + VS_SOUND, sound);
    guest_stf32(s + VS_LEVEL, (float)(int16_t)level);
    float sec;
    std::memcpy(&sec, &seconds, 4);
    guest_stf32(s + VS_STEP, title_x87_to_f32((double)sec * guest_ldf32(SOUND_VOICE_TIME_SCALE)));
}

void stop_matching(uint32_t bank, uint32_t sound)
{
    bank &= 0xFF;
    sound &= 0xFF;
    for (uint32_t k = 0; k < VOICE_SLOT_COUNT; k++) {
        const guest_addr s = slot_at(k);
        if (guest_ld32(s + VS_BANK) == bank && guest_ld32(s + VS_SOUND) == sound) {
            request3(bank, sound, k);
            clear_slot(s);
        }
    }
}

float step_of(guest_addr s) { return guest_ldf32(s + VS_STEP); }

} // namespace

uint32_t sound_object_bank(guest_addr object)
{
    return guest_ld8(sound_bank_record(guest_ld8(object + SND_OBJ_BANK_INDEX)) + BANK_RECORD_BANK);
}

GUEST_FUNCTION(sound_voice_fade_out)
{
    fill_fade(VOICE_FADE, guest_arg32(0), guest_arg32(1), guest_arg32(2), guest_arg32(3));
}
GUEST_FUNCTION(sound_voice_duck)
{
    fill_fade(VOICE_DUCK, guest_arg32(0), guest_arg32(1), guest_arg32(2), guest_arg32(3));
}

GUEST_FUNCTION(sound_voice_play_decay)
{
    fill_play(VOICE_DECAY, guest_arg32(0), guest_arg32(1), guest_arg32(2), guest_arg32(3), guest_arg32(4));
}

GUEST_FUNCTION(sound_voice_play_timed)
{
    fill_play(VOICE_TIMED, guest_arg32(0), guest_arg32(1), guest_arg32(2), guest_arg32(3), guest_arg32(4));
}

GUEST_FUNCTION(sound_voice_stop_matching) { stop_matching(guest_arg32(0), guest_arg32(1)); }

GUEST_FUNCTION(sound_voice_stop_all)
{
    for (uint32_t k = 0; k < VOICE_SLOT_COUNT; k++) {
        const guest_addr s = slot_at(k);
        const uint32_t bank = guest_ld32(s + VS_BANK), sound = guest_ld32(s + VS_SOUND);
        request3(bank, sound, k);
        request2(bank, sound);
        clear_slot(s);
    }
}

GUEST_FUNCTION(sound_voice_update)
{
    const double zero = guest_ldf32(SOUND_LEVEL_ZERO), floor = guest_ldf32(SOUND_VOICE_FLOOR);
    const double tick = guest_ldf32(SOUND_VOICE_TICK);
    for (uint32_t k = 0; k < VOICE_SLOT_COUNT; k++) {
        const guest_addr s = slot_at(k);
        const uint32_t bank = guest_ld32(s + VS_BANK), sound = guest_ld32(s + VS_SOUND);
        const double level = guest_ldf32(s + VS_LEVEL);
        switch (guest_ld8(s + VS_STATE)) {
        case VOICE_FADE:
        case VOICE_DUCK: {
            const bool fade = guest_ld8(s + VS_STATE) == VOICE_FADE;
            const float now = title_x87_to_f32(level - step_of(s));
            guest_stf32(s + VS_LEVEL, now);
            if (now > (fade ? zero : floor)) {
                guest_call_cdecl(gfn::sound_request_params_a, {bank, sound, (uint32_t)title_x87_trunc32(now)});
            } else {
                if (fade)
                    request2(bank, sound);
                else
                    guest_call_cdecl(gfn::sound_request_params_a, {bank, sound, 2});
                clear_slot(s);
            }
            break;
        }
        case VOICE_DECAY: {
            const double time = step_of(s);
            const float now = title_x87_to_f32(level - title_x87_div(2.0 * level, time));
            const float left = title_x87_to_f32(time - tick);
            guest_stf32(s + VS_LEVEL, now);
            guest_stf32(s + VS_STEP, left);
            const uint32_t v = now > floor ? (uint32_t)title_x87_trunc32(now) : 2;
            guest_call_cdecl(gfn::sound_request_params_b, {bank, sound, v, k});
            if (left < zero) {
                request3(bank, sound, k);
                clear_slot(s);
            }
            break;
        }
        case VOICE_TIMED: {
            const float left = title_x87_to_f32(step_of(s) - tick);
            guest_stf32(s + VS_STEP, left);
            if (left < zero) {
                request3(bank, sound, k);
                clear_slot(s);
            }
            break;
        }
        default:
            break;
        }
    }
}

GUEST_FUNCTION(sound_voice_fade_out_short)
{
    const uint32_t bank = guest_arg32(0), sound = guest_arg32(1);
    stop_matching(bank, sound);
    guest_call_cdecl(gfn::sound_voice_fade_out, {bank, sound, 32, f32_bits(3.0f)});
}

// The object forms: sounds 0-63 of the object's bank.
static bool object_sound(uint32_t sound) { return (sound & 0xFF) <= 63; }

GUEST_FUNCTION(sound_object_voice_stop)
{
    const guest_addr object = guest_arg32(0);
    const uint32_t sound = guest_arg32(1) & 0xFF;
    if (!object_sound(sound))
        return;
    const uint32_t bank = sound_object_bank(object);
    stop_matching(bank, sound);
    request2(bank, sound);
}

GUEST_FUNCTION(sound_object_fade_out)
{
    const guest_addr object = guest_arg32(0);
    const uint32_t sound = guest_arg32(1) & 0xFF, step = guest_arg32(2);
    if (object_sound(sound))
        guest_call_cdecl(gfn::sound_voice_fade_out, {sound_object_bank(object), sound, 128, step});
}

GUEST_FUNCTION(sound_object_fade_out_from)
{
    const guest_addr object = guest_arg32(0);
    const uint32_t sound = guest_arg32(1) & 0xFF, level = guest_arg32(2);
    if (object_sound(sound))
        guest_call_cdecl(gfn::sound_voice_fade_out, {sound_object_bank(object), sound, level, f32_bits(2.0f)});
}

GUEST_FUNCTION(sound_object_duck)
{
    const guest_addr object = guest_arg32(0);
    const uint32_t sound = guest_arg32(1) & 0xFF, step = guest_arg32(2);
    if (object_sound(sound))
        guest_call_cdecl(gfn::sound_voice_duck, {sound_object_bank(object), sound, 128, step});
}

GUEST_FUNCTION(sound_fighter_voice_stop)
{
    const guest_addr fighter = guest_arg32(0);
    const uint32_t character = guest_ld8(fighter + SND_OBJ_CHARACTER);
    if (character != 46 && character != 51)
        return;
    const uint32_t bank = sound_object_bank(fighter);
    stop_matching(bank, 34);
    request2(bank, 34);
}

GUEST_MODULE_LIST(title_sound_voice_slots_functions, "title/sound/sound_voice_slots",
                  TITLE_SOUND_VOICE_SLOTS_FUNCTIONS);
