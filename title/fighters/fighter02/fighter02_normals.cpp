// Fighter 2: the six normal-attack starts and the three selectors that
// choose one. The ground starts are plain strength rows; the air starts add
// directional variants, some of which land the fighter at once, and consume
// one use of the jump's per-kind allowance.
#include "title/fighters/fighter02/fighter02.h"

#include "title/fighters/frame/frame.h"
#include "title/game/entries/fighter_library.h"
#include "title/sound/entries/sound.h"

enum : uint8_t {
    F02_GROUP_STAND_0 = 7,
    F02_GROUP_CROUCH_0 = 9,
    F02_GROUP_STAND_1 = 8,
    F02_GROUP_CROUCH_1 = 10,
    F02_GROUP_AIR_0 = 11,
    F02_GROUP_AIR_1 = 12,
};

static const int16_t NO_SOUND = -1;

// ---- Ground starts ------------------------------------------------------------------

static void ground_start(guest_addr f, const FighterStrengthRow rows[3], uint8_t group)
{
    const uint8_t strength = guest_ld8(f + FM_BUTTON);
    if (strength <= 2)
        fighter_strength_row(f, rows[strength], strength);
    fighter_normal_tail(f, group);
}

static const FighterStrengthRow F02_START_1[3] = {
    {-1, 0, 0, 20, F02_DATA_KIND0_GROUND},
    {-1, 1, 1, 21, F02_DATA_KIND0_GROUND + 4},
    {-1, 2, 2, NO_SOUND, F02_DATA_KIND0_GROUND + 8},
};
static const FighterStrengthRow F02_START_2[3] = {
    {-1, 0, 6, 20, F02_DATA_KIND0_GROUND},
    {-1, 1, 7, 21, F02_DATA_KIND0_GROUND + 4},
    {-1, 2, 8, NO_SOUND, F02_DATA_KIND0_GROUND + 8},
};
static const FighterStrengthRow F02_START_3[3] = {
    {-1, 0, 3, 20, F02_DATA_KIND1_GROUND},
    {-1, 1, 4, 21, F02_DATA_KIND1_GROUND + 4},
    {-1, 2, 5, 22, F02_DATA_KIND1_GROUND + 8},
};
static const FighterStrengthRow F02_START_4[3] = {
    {-1, 0, 9, 20, F02_DATA_KIND1_GROUND},
    {-1, 1, 10, 21, F02_DATA_KIND1_GROUND + 4},
    {-1, 2, 11, NO_SOUND, F02_DATA_KIND1_GROUND + 8},
};
// The light standing attack with forward latched: a hit-level-1 variant that
// begins one sub-state later.
static const FighterStrengthRow F02_START_1_FORWARD = {-1, 3, 23, 20, F02_DATA_KIND0_GROUND + 8};

GUEST_FUNCTION(fighter02_normal_start_1)
{
    const guest_addr f = guest_cpu()->esi;
    if (guest_ld8(f + FM_BUTTON) == 0 && (guest_ld16(f + FM_DIRS) & F02_DIR_FORWARD) != 0) {
        fighter_strength_row(f, F02_START_1_FORWARD, 1);
        fighter_sub_next(f);
        fighter_normal_tail(f, F02_GROUP_STAND_0);
        return;
    }
    ground_start(f, F02_START_1, F02_GROUP_STAND_0);
}

GUEST_FUNCTION(fighter02_normal_start_2) { ground_start(guest_cpu()->esi, F02_START_2, F02_GROUP_CROUCH_0); }
GUEST_FUNCTION(fighter02_normal_start_3) { ground_start(guest_cpu()->esi, F02_START_3, F02_GROUP_STAND_1); }
GUEST_FUNCTION(fighter02_normal_start_4) { ground_start(guest_cpu()->esi, F02_START_4, F02_GROUP_CROUCH_1); }

// ---- Air starts ---------------------------------------------------------------------

static bool dirs(guest_addr f, uint16_t bit) { return (guest_ld16(f + FM_DIRS) & bit) != 0; }

// The first word of a pair at jump phase 0, the second otherwise.
static guest_addr by_phase(guest_addr f, guest_addr early, guest_addr late)
{
    return guest_ld8(f + FM_JUMP) == 0 ? early : late;
}

static void play(guest_addr f, uint32_t sound) { guest_call_cdecl(gfn::sound_play_at_object, {f, sound}); }

// A directional variant that ends the jump's kind-1 uses and begins the move
// states at sub-state `sub`.
static void air_variant(guest_addr f, uint8_t sub)
{
    guest_st8(f + FM_AIR_USES, guest_ld8(f + FM_AIR_USES) & 0x0F);
    guest_st8(f + FM_SUB, sub);
    guest_st8(f + FM_SUB2, 0);
}

// Below the floor (strictly; NaN is not below) the fighter lands at once:
// y := floor and the library's landing. Returns whether it landed.
static bool land_if_below(guest_addr f)
{
    if (!(guest_ldf32(f + FM_Y) < guest_ldf32(f + FM_FLOOR)))
        return false;
    fighter_to_floor(f);
    guest_call_cdecl(gfn::fighter_land, {f});
    return true;
}

static void set_attack(guest_addr f, uint8_t sub, uint8_t attack)
{
    guest_st8(f + FM_ANIM_SUB, sub);
    guest_st8(f + FM_ATTACK, attack);
}

static void finish(guest_addr f, uint32_t sound, guest_addr data, uint8_t level)
{
    if (sound != 0)
        play(f, sound);
    guest_st32(f + FM_MOVE_DATA, data);
    guest_st8(f + FM_STRENGTH, level);
}

// Strength 2's ending of start 5.
static void strong_air_0(guest_addr f)
{
    finish(f, 22, by_phase(f, F02_DATA_KIND0_AIR + 8, F02_DATA_KIND0_AIR_LATE + 8), 2);
}

static void air_start_5_rows(guest_addr f)
{
    switch (guest_ld8(f + FM_BUTTON)) {
    case 0:
        if (!dirs(f, F02_DIR_DOWN)) {
            set_attack(f, 0, 12);
            finish(f, 20, by_phase(f, F02_DATA_KIND0_AIR, F02_DATA_KIND0_AIR_LATE), 0);
            return;
        }
        air_variant(f, 2);
        fighter_stop_motion(f);
        set_attack(f, 8, 21);
        play(f, 22);
        guest_st8(f + FM_STRENGTH, 1);
        guest_st8(f + FM_JUMP, 0);
        guest_st32(f + FM_MOVE_DATA, F02_DATA_KIND0_AIR + 8);
        return;
    case 1:
        if (!dirs(f, F02_DIR_UP)) {
            set_attack(f, 1, 13);
            finish(f, 21, by_phase(f, F02_DATA_KIND0_AIR + 4, F02_DATA_KIND0_AIR_LATE + 4), 1);
            return;
        }
        air_variant(f, 1);
        if (land_if_below(f))
            return;
        set_attack(f, 6, 19);
        play(f, 22);
        guest_st8(f + FM_STRENGTH, 1);
        guest_st32(f + FM_MOVE_DATA, by_phase(f, F02_DATA_KIND0_AIR + 8, F02_DATA_KIND0_AIR_LATE + 8));
        return;
    case 2:
        if (dirs(f, F02_DIR_BACK)) {
            if (land_if_below(f))
                return;
            guest_st8(f + FM_ATTACK, 18);
            guest_st8(f + FM_ANIM_SUB, 5);
        } else if (dirs(f, F02_DIR_DOWN)) {
            air_variant(f, 1);
            guest_st8(f + FM_ATTACK, 20);
            if (land_if_below(f))
                return;
            guest_st8(f + FM_ANIM_SUB, 7);
        } else {
            set_attack(f, 2, 14);
        }
        strong_air_0(f);
        return;
    default:
        return;
    }
}

static void air_start_6_rows(guest_addr f)
{
    switch (guest_ld8(f + FM_BUTTON)) {
    case 0:
        if (!dirs(f, F02_DIR_DOWN)) {
            set_attack(f, 0, 15);
            finish(f, 20, by_phase(f, F02_DATA_KIND1_AIR, F02_DATA_KIND1_AIR_LATE), 0);
            return;
        }
        air_variant(f, 1);
        guest_st8(f + FM_ATTACK, 22);
        if (land_if_below(f))
            return;
        guest_st8(f + FM_ANIM_SUB, 6);
        finish(f, 22, by_phase(f, F02_DATA_KIND1_AIR + 4, F02_DATA_KIND1_AIR_LATE + 4), 1);
        return;
    case 1:
        set_attack(f, 1, 16);
        finish(f, 21, by_phase(f, F02_DATA_KIND1_AIR + 4, F02_DATA_KIND1_AIR_LATE + 4), 1);
        return;
    case 2:
        set_attack(f, 2, 17);
        finish(f, 0, by_phase(f, F02_DATA_KIND1_AIR + 8, F02_DATA_KIND1_AIR_LATE + 8), 2);
        return;
    default:
        return;
    }
}

GUEST_FUNCTION(fighter02_normal_start_5)
{
    const guest_addr f = guest_cpu()->esi;
    air_start_5_rows(f);
    fighter_normal_tail(f, F02_GROUP_AIR_0);
    const uint8_t uses = guest_ld8(f + FM_AIR_USES);
    if ((uses & 0x0F) != 0)
        guest_st8(f + FM_AIR_USES, (uint8_t)(uses - 1));
}

GUEST_FUNCTION(fighter02_normal_start_6)
{
    const guest_addr f = guest_cpu()->esi;
    air_start_6_rows(f);
    fighter_normal_tail(f, F02_GROUP_AIR_1);
    const uint8_t uses = guest_ld8(f + FM_AIR_USES);
    if ((uses & 0xF0) != 0)
        guest_st8(f + FM_AIR_USES, (uint8_t)(uses - 0x10));
}

// ---- Selectors ----------------------------------------------------------------------

static const FighterSelectorStarts F02_GROUND_STARTS = {gfn::fighter02_normal_start_1, gfn::fighter02_normal_start_2,
                                                        gfn::fighter02_normal_start_3, gfn::fighter02_normal_start_4};

GUEST_FUNCTION(fighter02_normal_select_6)
{
    const guest_addr f = guest_arg32(0);
    fighter_select_start(f, F02_GROUND_STARTS, true);
}

// Air attacks while the jump still allows one of the button's kind.
GUEST_FUNCTION(fighter02_normal_select_5)
{
    const guest_addr f = guest_arg32(0);
    const uint8_t kind = guest_ld8(f + FM_KIND);
    const uint8_t uses = guest_ld8(f + FM_AIR_USES);
    if (kind == 0) {
        if ((uses & 0x0F) != 0)
            fighter_call_start(gfn::fighter02_normal_start_5, f);
        return;
    }
    if ((uses & 0xF0) == 0)
        return;
    fighter_call_start(kind == 1 ? gfn::fighter02_normal_start_6 : gfn::fighter02_normal_start_5, f);
}

GUEST_FUNCTION(fighter02_normal_select_4)
{
    const guest_addr f = guest_arg32(0);
    const uint8_t kind = guest_ld8(f + FM_KIND);
    fighter_call_start(kind == 1 ? gfn::fighter02_normal_start_6 : gfn::fighter02_normal_start_5, f);
}

GUEST_MODULE_LIST(title_fighters_fighter02_normal_functions, "title/fighters/fighter02/normals",
                  FIGHTER02_NORMAL_FUNCTIONS);
