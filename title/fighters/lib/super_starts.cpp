#include "title/fighters/lib/super_starts.h"

#include "title/core/callees.h"
#include "title/core/entries/platform.h"
#include "title/core/guest_locals.h"
#include "title/game/entries/common_effects.h"
#include "title/game/entries/fighter_behaviour.h"
#include "title/game/entries/hud.h"
#include "title/game/entries/screens.h"
#include "title/sound/entries/sound.h"

TITLE_CALLEE(effect_super_burst_spawn);
TITLE_CALLEE(effect_spawn_at_offset);
TITLE_CALLEE(effect_match_start_spawn);

namespace {

enum class Spawner { None, HiddenB, Burst };
enum class Voice { Full, OneLevel, None };
enum : int32_t {
    NO_INDEX = -2,
    VOICE_INDEX = -1, // +621 - 1
};

struct FlashVariant {
    uint32_t kind;   // of the shared effect object
    Spawner spawner; // of the flash effect at the offset
    uint32_t pad;    // pad request value, 0 none
    int32_t indexed; // indexed sound
    Voice voice;
    uint8_t framing;
    int32_t hud; // -1: no portrait refresh
    bool after_hud;
    uint8_t after_a, after_b;
};

const FlashVariant VARIANT_C{0, Spawner::HiddenB, PAD_SUPER, 0, Voice::Full, 10, 0, false, 0, 0};
const FlashVariant VARIANT_D{2, Spawner::HiddenB, PAD_SUPER, 0, Voice::Full, 10, 0, true, 9, 9};
const FlashVariant VARIANT_E{5, Spawner::HiddenB, PAD_SUPER_E, VOICE_INDEX, Voice::Full, 10, 1, false, 0, 0};
const FlashVariant VARIANT_B{6, Spawner::Burst, 0, NO_INDEX, Voice::OneLevel, 10, -1, false, 0, 0};
const FlashVariant VARIANT_F{4, Spawner::None, 0, NO_INDEX, Voice::None, 1, -1, false, 0, 0};
const FlashVariant VARIANT_G{1, Spawner::None, 0, NO_INDEX, Voice::Full, 10, 0, true, 1, 7};

enum class From { Start, Voice, Flags };

uint8_t side_of(guest_addr f) { return guest_ld8(f + OBJ_SIDE); }

void pad_request(guest_addr f, uint32_t value)
{
    guest_call_cdecl(gfn::mode_pad_request_set, {side_of(f), value});
}

void mark_super(guest_addr f, uint8_t marker)
{
    guest_st8(f + HF_SUPER_MARKER, marker);
    guest_st8(hit_match() + HM_SUPER_ANNOUNCE, (uint8_t)(side_of(f) << 4 | marker));
    guest_st8(f + HF_SUPER_TIMER, 16);
}

void spend(guest_addr f, uint32_t n) { guest_call_cdecl(gfn::fighter_meter_spend, {f, n}); }

// The flash effect at the fighter's position plus the offset (x mirrored
// with the facing).
void spawn_flash(guest_addr f, guest_addr offset, Spawner spawner)
{
    if (spawner == Spawner::None)
        return;
    GuestLocals locals(12);
    const guest_addr p = locals.at(0);
    const int16_t facing = (int16_t)guest_ld16(f + HF_FACING_WORD);
    const double dx = guest_ldf32(offset);
    const double x = guest_ldf32(f + HF_POS_X);
    guest_stf32(p, title_x87_to_f32(title_x87_round(facing != 0 ? x - dx : x + dx)));
    guest_stf32(p + 4,
                title_x87_to_f32(title_x87_round((double)guest_ldf32(f + HF_POS_Y) + guest_ldf32(offset + 4))));
    guest_st32(p + 8, guest_ld32(f + HF_POS_Z));
    const uint32_t args_facing = (uint32_t)(int32_t)facing;
    if (spawner == Spawner::HiddenB)
        guest_call_cdecl(gfn::effect_spawn_hidden_b, {p, args_facing, 0, 0});
    else
        title_callee_call(callee_effect_super_burst_spawn, GUEST_CONV_CDECL, {p, args_facing, 0, 0});
}

// False when no object was free for the flash: then nothing else happens.
bool flash(guest_addr f, guest_addr offset, const FlashVariant& v, From from)
{
    if (from == From::Start) {
        if (guest_call_cdecl(gfn::effect_spawn_from_parent, {f, v.kind}) == 0)
            return false;
        spawn_flash(f, offset, v.spawner);
        if (v.pad)
            pad_request(f, v.pad);
        if (v.indexed != NO_INDEX) {
            const uint32_t i = v.indexed == VOICE_INDEX ? (uint32_t)(guest_ld8(f + HF_VOICE) - 1) : (uint32_t)v.indexed;
            guest_call_cdecl(gfn::sound_play_indexed, {f, i});
        }
    }
    if (from != From::Flags) {
        if (v.voice == Voice::Full) {
            guest_call_cdecl(gfn::sound_play_at_object, {f, SOUND_SUPER_START});
            guest_call_cdecl(gfn::sound_character_play, {f, SOUND_CHARACTER_SUPER});
        } else if (v.voice == Voice::OneLevel) {
            guest_call_cdecl(gfn::sound_play_at_object, {f, SOUND_SUPER_ONE_LEVEL});
        }
    }
    const uint8_t side = side_of(f);
    const uint8_t bits = (uint8_t)(guest_ld8(f + HF_FLASH_SIDES) | (1u << (side & 7)));
    guest_st8(f + HF_FLASH_SIDES, bits);
    guest_st8(SUPER_FLASH_SIDES, bits);
    guest_st8(f + HF_FLASH_605, 0);
    guest_st8(CAMERA_FRAMING_C, 0);
    guest_st8(CAMERA_FRAMING_D, 1);
    guest_st8(CAMERA_FRAMING_B, v.framing);
    guest_st8(CAMERA_FRAMING_A, v.framing);
    if (v.hud >= 0)
        guest_call_cdecl(gfn::hud_fighter_image_refresh, {f, (uint32_t)v.hud});
    if (v.after_hud) {
        guest_st8(CAMERA_FRAMING_B, v.after_b);
        guest_st8(CAMERA_FRAMING_A, v.after_a);
    }
    // The opposing team dims while the flash runs.
    for (uint32_t m = 0; m < 3; m++)
        guest_call_cdecl(gfn::object_color_effect_update, {guest_ld32(TEAM_TABLE + 12 * (side ^ 1u) + 4 * m), COLOUR_DIMMED});
    return true;
}

uint8_t side_marker(guest_addr f) { return guest_ld8(hit_match() + HM_SUPER_MARKER + side_of(f)); }

} // namespace

GUEST_FUNCTION(fighter_super_start_c)
{
    const guest_addr f = guest_arg32(0), offset = guest_arg32(1);
    const uint32_t n = guest_arg32(2);
    mark_super(f, 1);
    spend(f, n);
    flash(f, offset, VARIANT_C, From::Start);
}

GUEST_FUNCTION(fighter_super_start_d)
{
    const guest_addr f = guest_arg32(0), offset = guest_arg32(1);
    mark_super(f, 1);
    flash(f, offset, VARIANT_D, From::Start);
}

GUEST_FUNCTION(fighter_super_start_d_entry2) { flash(guest_arg32(0), guest_arg32(1), VARIANT_D, From::Voice); }

GUEST_FUNCTION(fighter_super_start_d_entry3) { flash(guest_arg32(0), guest_arg32(1), VARIANT_D, From::Flags); }

GUEST_FUNCTION(fighter_super_start_e)
{
    const guest_addr f = guest_arg32(0), offset = guest_arg32(1);
    if (flash(f, offset, VARIANT_E, From::Start))
        guest_st8(f + HF_HOLD_616, 5);
}

GUEST_FUNCTION(fighter_super_start_b)
{
    const guest_addr f = guest_arg32(0), offset = guest_arg32(1);
    spend(f, 1);
    flash(f, offset, VARIANT_B, From::Start);
}

GUEST_FUNCTION(fighter_super_start_f)
{
    const guest_addr f = guest_arg32(0);
    spend(f, 1);
    flash(f, 0, VARIANT_F, From::Start);
}

GUEST_FUNCTION(fighter_super_start_g)
{
    const guest_addr f = guest_arg32(0);
    mark_super(f, (uint8_t)(side_marker(f) + 1));
    flash(f, 0, VARIANT_G, From::Start);
}

GUEST_FUNCTION(fighter_super_start_g_entry2) { flash(guest_arg32(0), 0, VARIANT_G, From::Voice); }

GUEST_FUNCTION(fighter_super_start_g_entry3) { flash(guest_arg32(0), 0, VARIANT_G, From::Flags); }

GUEST_FUNCTION(fighter_super_start)
{
    const guest_addr f = guest_arg32(0), offset = guest_arg32(1);
    const uint32_t n = guest_arg32(2);
    switch (guest_ld8(f + HF_SUPER_KIND)) {
    case 0:
    case 1:
    case 2:
        mark_super(f, side_marker(f));
        guest_call_cdecl(gfn::fighter_super_start_c, {f, offset, n});
        guest_st8(f + HF_SUPER_1037, 255);
        guest_st8(f + HF_SUPER_1036, 16);
        break;
    case 4:
        mark_super(f, 4);
        guest_call_cdecl(gfn::fighter_super_start_e, {f, offset});
        guest_call_cdecl(gfn::sound_play_at_object, {f, SOUND_SUPER_START});
        guest_call_cdecl(gfn::sound_character_play, {f, SOUND_CHARACTER_SUPER});
        break;
    case 6:
        title_callee_call(callee_effect_spawn_at_offset, GUEST_CONV_CDECL, {f, offset});
        spend(f, n);
        guest_st8(f + HF_SUPER_1037, 255);
        guest_st8(f + HF_SUPER_1036, 16);
        pad_request(f, PAD_SUPER);
        guest_call_cdecl(gfn::sound_play_indexed, {f, (uint32_t)(side_marker(f) - 1)});
        break;
    default:
        break;
    }
}

GUEST_FUNCTION(fighter_pair_push_all)
{
    if (guest_ld8(SUPER_FLASH_SIDES) != 0)
        return;
    guest_st8(PAIR_PUSH_MARK, 0);
    {
        HitSavedRegs saved;
        for (uint32_t odd : {1u, 3u, 5u})
            for (uint32_t even : {0u, 2u, 4u}) {
                guest_cpu()->ebx = fighter_record_at(even);
                guest_call(gfn::fighter_pair_push, GUEST_CONV_REGISTER, {fighter_record_at(odd)});
            }
    }
    for (uint32_t k = 0; k < FIGHTER_RECORD_COUNT; k++) {
        const guest_addr f = fighter_record_at(k);
        const uint8_t exempt = guest_ld8(f + HF_PUSH_EXEMPT);
        if (exempt != 0 && guest_ld8(f + HF_HITSTOP) == 0)
            guest_st8(f + HF_PUSH_EXEMPT, (uint8_t)(exempt - 1));
    }
}

GUEST_FUNCTION(fighter_match_reset)
{
    const guest_addr f = guest_arg32(0);
    const uint8_t side = guest_ld8(f + OBJ_SIDE);
    guest_st8(f + HF_TEAM_NUMBER, (uint8_t)(guest_ld8(f + HF_RECORD_NUMBER) + 1));
    for (guest_addr o : {(guest_addr)HF_ACTION_4, (guest_addr)HF_ACTIVITY, (guest_addr)HF_ACTION_6, (guest_addr)HF_ACTION_7,
                         (guest_addr)HF_BYTE_32, (guest_addr)HF_BYTE_33, (guest_addr)HF_BYTE_34, (guest_addr)HF_BYTE_49})
        guest_st8(f + o, 0);
    guest_st16(f + HF_TIMER_28, 0);
    guest_st16(f + HF_WORD_30, 0);
    for (guest_addr o : {64u, 68u, 72u, 92u, 96u, 100u, 104u, 108u, 112u, 208u, 212u, 216u, 220u})
        guest_st32(f + o, 0);
    guest_st8(f + HF_BYTE_317, 255);
    const guest_addr row = START_POSITIONS + 12 * (uint32_t)side;
    guest_st32(f + HF_POS_X, guest_ld32(row));
    guest_st32(f + HF_POS_Y, guest_ld32(row + 4));
    guest_st32(f + HF_POS_Z, guest_ld32(row + 8));
    guest_st32(f + HF_FLOOR, guest_ld32(row + 4));
    guest_st8(f + HF_FACING, side ^ 1);
    guest_st16(f + HF_FACING_WORD, side ^ 1);
    guest_stf32(f + HF_SCALE_252, 1.6666666f);
    guest_stf32(f + HF_SCALE_256, 2.142857f);
    guest_stf32(f + HF_SCALE_280, 1.0f);
    const guest_addr match = hit_match();
    guest_st32(f + HF_METER_FILL_PTR, match + HM_METER_FILL + 2 * (uint32_t)side);
    guest_st32(f + HF_METER_LEVEL_PTR, match + HM_METER_LEVEL + side);
    if (guest_ld8(f + HF_TEAM_POSITION) == 0) {
        guest_st16(match + HM_METER_FILL + 2 * (uint32_t)side, 0);
        guest_st8(match + HM_METER_LEVEL + side, 1);
    }
    guest_st8(f + HF_METER_AMOUNT, 0);
    guest_call_cdecl(gfn::ai_clear_request, {f});
    guest_call_cdecl(gfn::fighter_match_init, {f});
}

GUEST_FUNCTION(fighter_match_setup)
{
    const guest_addr match = hit_match();
    const bool team_option = guest_ld8(game_state() + HG_TEAM_OPTION) != 0;
    for (uint32_t s = 0; s < 2; s++)
        for (uint32_t m = 0; m < 3; m++) {
            const guest_addr f = guest_ld32(match + MR_TEAM + 12 * s + 4 * m);
            guest_st8(f + HF_ON_STAGE, m == 0 ? 1 : 0);
            if (team_option && m == 0) {
                guest_st8(f + HF_FIRST_MEMBER, 1);
                guest_st8(match + HM_FIRST_RECORD + s, guest_ld8(f + HF_RECORD_NUMBER));
            }
            guest_st8(f + HF_ACTIVE, guest_ld8(f + HF_ON_STAGE));
            guest_call_cdecl(gfn::anim_fighter_set, {f, 0, 0});
            guest_st32(f + HF_HANDLERS, HANDLER_TABLES + 128 * (uint32_t)guest_ld8(f + HF_RECORD_NUMBER));
            guest_call_cdecl(gfn::fighter_match_reset, {f});
            guest_st32(f + HF_OPPONENT, guest_ld32(match + MR_TEAM + 12 * s));
        }
    title_callee_call(callee_effect_match_start_spawn, GUEST_CONV_CDECL, {});
}

GUEST_MODULE_LIST(title_fighters_super_starts_functions, "title/fighters/lib/super_starts", SUPER_START_FUNCTIONS);
GUEST_MODULE_LIST(title_fighters_super_start_entries_functions, "title/fighters/lib/super_starts",
                  SUPER_START_ENTRIES);
