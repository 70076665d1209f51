#include "title/fighters/lib/power_meter.h"

#include "runtime/core/insn_helpers.h"
#include "title/sound/entries/sound.h"

namespace {

void meter_add(guest_addr f, uint32_t amount)
{
    if (guest_ld8(f + HF_ACTIVITY) == 0 && guest_ld8(f + HF_SUPER_KIND) == SUPER_KIND_NO_GAIN &&
        guest_ld8(f + HF_HIT_CONTACT) == 0)
        return;
    int32_t a = (int16_t)amount;
    if (guest_ld8(game_state() + HG_METER_DOUBLE))
        a *= 2;
    if (a == 0)
        return;
    const guest_addr fill_at = guest_ld32(f + HF_METER_FILL_PTR);
    const guest_addr level_at = guest_ld32(f + HF_METER_LEVEL_PTR);
    if (a > 0) {
        if (guest_ld8(hit_match() + MR_PHASE) != MATCH_PHASE_FIGHT || guest_ld8(f + HF_SUPER_KIND) == SUPER_KIND_NO_GAIN)
            return;
        int8_t level = hit_lds8(level_at);
        if (level >= (int8_t)METER_LEVEL_MAX) {
            guest_st16(fill_at, 0);
            return;
        }
        int16_t fill = (int16_t)(hit_lds16(fill_at) + a);
        if (fill > (int16_t)METER_FILL_FULL) {
            fill = (int16_t)(fill - METER_FILL_FULL);
            level = (int8_t)(level + 1);
            guest_st8(level_at, (uint8_t)level);
            if (level >= (int8_t)METER_LEVEL_MAX) {
                fill = 0;
                guest_st8(level_at, METER_LEVEL_MAX);
            }
            guest_call_cdecl(gfn::sound_play_at_object, {f, METER_SOUND_LEVEL});
        }
        guest_st16(fill_at, (uint16_t)fill);
        return;
    }
    int16_t fill = (int16_t)(hit_lds16(fill_at) + a);
    if (fill < 0) {
        const int8_t level = hit_lds8(level_at);
        if (level != 0) {
            fill = (int16_t)(fill + METER_FILL_FULL);
            if (level - 1 < 0) {
                guest_st8(level_at, 0);
                fill = 0;
            } else {
                guest_st8(level_at, (uint8_t)(level - 1));
            }
        } else {
            fill = 0;
        }
    }
    guest_st16(fill_at, (uint16_t)fill);
}

// Characters 7, 10, 49 and 57 gain nothing while their timer runs in move
// phases 0 and 1.
bool gain_dropped(guest_addr f)
{
    const uint8_t phase = guest_ld8(f + HF_ACTIVITY);
    return guest_ld8(f + HF_TIMER_FLAG) != 0 && phase <= 1 &&
           ((guest_ld32(f + HF_MASK_LOW) & 0x480) || (guest_ld32(f + HF_MASK_HIGH) & 0x2020000));
}

int32_t at_least_one(int32_t v) { return (v & 0xFFFF) == 0 ? 1 : v; }

// Amount of a plain attack: 8 for the flagged kinds, else the attacker's own.
int32_t default_amount(guest_addr entry, guest_addr attacker)
{
    if (guest_ld8(entry + AE_FLAGS) & 0x50)
        return METER_DEFAULT_GAIN;
    return hit_lds8(attacker + HF_METER_AMOUNT);
}

} // namespace

GUEST_FUNCTION(fighter_meter_add) { meter_add(guest_arg32(0), guest_arg32(1)); }

GUEST_FUNCTION(fighter_meter_spend)
{
    const guest_addr f = guest_arg32(0);
    const uint8_t n = (uint8_t)guest_arg32(1);
    const guest_addr level_at = guest_ld32(f + HF_METER_LEVEL_PTR);
    guest_lock_add8(level_at, (uint8_t)-n);
    if (hit_lds8(level_at) < 0)
        guest_st8(level_at, 0);
}

GUEST_FUNCTION(fighter_meter_gain)
{
    const guest_addr f = guest_arg32(0);
    const uint32_t amount = guest_arg32(1);
    if (!gain_dropped(f))
        meter_add(f, amount);
}

GUEST_FUNCTION(fighter_meter_gain_8)
{
    const guest_addr f = guest_arg32(0);
    if (!gain_dropped(f))
        meter_add(f, METER_DEFAULT_GAIN);
}

// edx the defender: gains for it and for the fighter that hit it.
GUEST_FUNCTION(hit_meter_award)
{
    const guest_addr d = guest_cpu()->edx;
    HitSavedRegs saved;
    const guest_addr entry = guest_ld32(d + HF_ATTACK_ENTRY);
    guest_addr a = guest_ld32(d + HF_ATTACKER);
    if (a == 0)
        a = guest_ld32(d + HF_OPPONENT);
    const uint8_t flags = guest_ld8(entry + AE_FLAGS);
    const uint8_t meter = guest_ld8(entry + AE_METER);

    int32_t amount;
    if (flags & 0x20)
        amount = 1;
    else if (meter & 0x3F)
        amount = meter & 0x3F;
    else
        amount = default_amount(entry, a);
    if ((int8_t)amount >= 0)
        guest_call_cdecl(gfn::fighter_meter_add, {d, (uint32_t)amount});

    if ((flags & 0x20) || (meter & 0x40))
        return;
    int32_t b = meter & 0x3F;
    if (b == 0)
        b = default_amount(entry, a);
    if (b == 0)
        b = 1;
    int32_t i = hit_lds16(a + HF_HIT_COUNTER);
    if (i > (int32_t)METER_COMBO_LAST)
        i = METER_COMBO_LAST;
    const int32_t v = at_least_one((hit_lds8(METER_COMBO_FACTORS + i) * b) >> 5);
    const int32_t w = at_least_one((hit_lds8(METER_CHARACTER_FACTORS + guest_ld8(a + OBJ_CHARACTER)) * v) >> 5);
    guest_call_cdecl(gfn::fighter_meter_gain, {a, (uint32_t)w});
}

GUEST_MODULE_LIST(title_fighters_power_meter_functions, "title/fighters/lib/power_meter", POWER_METER_FUNCTIONS);
