// Fighter 1: the command chain and its checks, the super pick, the
// normal-attack selectors and starts, and the handler-table copier.
#include "title/fighters/fighter01/fighter01.h"

#include "runtime/core/insn_helpers.h"
#include "title/fighters/frame/frame.h"

// ---- Command checks ----------------------------------------------------------------

static FighterCondition power_above_2(guest_addr f)
{
    return fighter_power_ok(f, POWER_AT_LEAST, 3) ? COND_ACCEPT : COND_REFUSE;
}

static FighterCondition power_nonzero(guest_addr f)
{
    return fighter_power_ok(f, POWER_NONZERO, 0) ? COND_ACCEPT : COND_REFUSE;
}

// The air super: a non-zero level, and once per airborne stretch.
static FighterCondition power_and_air_once(guest_addr f)
{
    if (!fighter_power_ok(f, POWER_NONZERO, 0))
        return COND_REFUSE;
    return fighter_air_once(f, true);
}

static FighterCondition ground_move_free(guest_addr f)
{
    // Refused on the ground while the work area's third byte is set.
    if (guest_ld8(f + FM_JUMP) == 0 && guest_ld8(f + FM_WORK + 2) != 0)
        return COND_REFUSE;
    return COND_ACCEPT;
}

static FighterCondition air_once(guest_addr f) { return fighter_air_once(f, false); }

// Completed while falling low over the floor, the command is swallowed: the
// chain ends with 1 and nothing starts.
static FighterCondition low_fall_or_air_once(guest_addr f)
{
    const double vy = guest_ldf32(f + FM_VY);
    const float height = (float)x87_round_to_float((double)guest_ldf32(f + FM_Y) - guest_ldf32(f + FM_FLOOR));
    if (vy < image_f64(F01_THRESHOLD) && height < image_f32(F01_LOW_HEIGHT))
        return COND_STOP_TRUE;
    return fighter_air_once(f, false);
}

static const FighterCommandCheck F01_MOVE_11 = {CMD_MATCH_RECORD,    F01_CMD_MOVE_11, 944,          11,
                                                FIGHTER_STATE_SUPER, false,           power_above_2};
static const FighterCommandCheck F01_MOVE_5 = {CMD_MATCH_RECORD,  F01_CMD_MOVE_5, 928, 5, FIGHTER_STATE_SUPER, false,
                                               power_and_air_once};
static const FighterCommandCheck F01_MOVE_6 = {CMD_MATCH_RECORD,    F01_CMD_MOVE_6, 936,          6,
                                               FIGHTER_STATE_SUPER, false,          power_nonzero};
static const FighterCommandCheck F01_MOVE_1 = {CMD_MATCH_RECORD,      F01_CMD_MOVE_1, 896,    1,
                                               FIGHTER_STATE_SPECIAL, true,           nullptr};
static const FighterCommandCheck F01_MOVE_0 = {CMD_MATCH_RECORD, F01_CMD_MOVE_0, 888, 0, FIGHTER_STATE_SPECIAL, true,
                                               ground_move_free};
static const FighterCommandCheck F01_MOVE_2 = {CMD_MATCH_RECORD,      F01_CMD_MOVE_2, 904,    2,
                                               FIGHTER_STATE_SPECIAL, true,           nullptr};
static const FighterCommandCheck F01_MOVE_4 = {CMD_MATCH_RECORD,      F01_CMD_MOVE_4, 920,     4,
                                               FIGHTER_STATE_SPECIAL, true,           air_once};
static const FighterCommandCheck F01_MOVE_3 = {CMD_MATCH_RECORD,    F01_CMD_MOVE_3, 912, 3, FIGHTER_STATE_SPECIAL, true,
                                               low_fall_or_air_once};
// Shared commands: other fighters' chains run these two on their own records.
static const FighterCommandCheck F01_MOVE_13 = {CMD_MATCH_SHARED, 0, 0, 13, FIGHTER_STATE_SUPER, false, power_nonzero};
static const FighterCommandCheck F01_MOVE_8 = {CMD_MATCH_SHARED_ID, 8, 0, 8, FIGHTER_STATE_SPECIAL, false, nullptr};

static void check_result(const FighterCommandCheck& c)
{
    const guest_addr f = guest_cpu()->esi;
    const uint32_t r = fighter_command_check(f, c);
    guest_cpu()->eax = r;
}

GUEST_FUNCTION(fighter01_try_move_11) { check_result(F01_MOVE_11); }
GUEST_FUNCTION(fighter01_try_move_5) { check_result(F01_MOVE_5); }
GUEST_FUNCTION(fighter01_try_move_6) { check_result(F01_MOVE_6); }
GUEST_FUNCTION(fighter01_try_move_1) { check_result(F01_MOVE_1); }
GUEST_FUNCTION(fighter01_try_move_0) { check_result(F01_MOVE_0); }
GUEST_FUNCTION(fighter01_try_move_2) { check_result(F01_MOVE_2); }
GUEST_FUNCTION(fighter01_try_move_4) { check_result(F01_MOVE_4); }
GUEST_FUNCTION(fighter01_try_move_3) { check_result(F01_MOVE_3); }
GUEST_FUNCTION(fighter01_try_move_13) { check_result(F01_MOVE_13); }
GUEST_FUNCTION(fighter01_try_move_8) { check_result(F01_MOVE_8); }

GUEST_FUNCTION(fighter01_return_true_1)
{
    GuestCpuState* c = guest_cpu();
    c->eax = (c->eax & ~0xFFu) | 1;
}

// ---- Chain and super pick -----------------------------------------------------------

static const FighterChainCheck F01_CHAIN[] = {
    {gfn::fighter01_try_move_11, CHECK_AL},  {gfn::fighter01_try_move_5, CHECK_AL},
    {gfn::fighter01_try_move_6, CHECK_AL},   {gfn::fighter01_try_move_1, CHECK_AL},
    {gfn::fighter01_try_move_0, CHECK_AL},   {gfn::fighter01_try_move_2, CHECK_AL},
    {gfn::fighter01_try_move_4, CHECK_AL},   {gfn::fighter01_try_move_3, CHECK_AL},
    {gfn::fighter01_try_move_13, CHECK_EAX}, {gfn::fighter01_try_move_8, CHECK_EAX},
};

GUEST_FUNCTION(fighter01_command_chain)
{
    const guest_addr f = guest_arg32(0);
    const uint32_t r = fighter_chain_run(f, F01_CHAIN, sizeof(F01_CHAIN) / sizeof(F01_CHAIN[0]));
    guest_cpu()->eax = r;
}

static const FighterSuperPick F01_SUPER_PICK[] = {
    {F01_CMD_MOVE_11, 944, POWER_AT_LEAST, 3, false, 11},
    {F01_CMD_MOVE_5, 928, POWER_NONZERO, 0, true, 5},
    {F01_CMD_MOVE_6, 936, POWER_NONZERO, 0, false, 6},
};

GUEST_FUNCTION(fighter01_super_check_79)
{
    const guest_addr f = guest_arg32(0);
    const uint32_t r = fighter_super_pick(f, F01_SUPER_PICK, 3);
    guest_cpu()->eax = r;
}

GUEST_FUNCTION(fighter01_install_handler_table)
{
    const guest_addr f = guest_arg32(0);
    fighter_install_handler_table(f, F01_HANDLER_SOURCE);
}

// ---- Selectors ----------------------------------------------------------------------

static const FighterSelectorStarts F01_GROUND_STARTS = {gfn::fighter01_normal_start_1, gfn::fighter01_normal_start_2,
                                                        gfn::fighter01_normal_start_3, gfn::fighter01_normal_start_4};

GUEST_FUNCTION(fighter01_normal_select_51)
{
    const guest_addr f = guest_arg32(0);
    fighter_select_start(f, F01_GROUND_STARTS, true);
}

GUEST_FUNCTION(fighter01_normal_select_52)
{
    const guest_addr f = guest_arg32(0);
    const GuestEntry start =
        guest_ld8(f + FM_KIND) == 1 ? gfn::fighter01_normal_start_6 : gfn::fighter01_normal_start_5;
    const uint32_t r = fighter_call_start(start, f);
    guest_cpu()->eax = r;
}

GUEST_FUNCTION(fighter01_normal_select_53)
{
    const guest_addr f = guest_arg32(0);
    const uint8_t kind = guest_ld8(f + FM_KIND);
    const uint8_t uses = guest_ld8(f + FM_AIR_USES);
    // Each air attack has its own allowance; none left starts nothing and
    // leaves the kind byte in eax.
    bool start = false;
    GuestEntry which = gfn::fighter01_normal_start_5;
    if (kind == 0) {
        start = (uses & 0x0F) != 0;
    } else if ((uses & 0xF0) != 0) {
        start = true;
        which = kind == 1 ? gfn::fighter01_normal_start_6 : gfn::fighter01_normal_start_5;
    }
    const uint32_t r = start ? fighter_call_start(which, f) : kind;
    guest_cpu()->eax = r;
}

// ---- Normal-attack starts -----------------------------------------------------------

enum : uint8_t {
    F01_DIR_HIGH_DOWN = 0x08,   // +527 bit of starts 1 and 3
    F01_DIR_HIGH_TOWARD = 0x20, // +527 bit of start 6
};

static void start_standard(guest_addr f, int16_t first_anim, guest_addr data, const uint8_t attacks[3], int16_t anim)
{
    const FighterStrengthRow rows[3] = {
        {-1, 0, attacks[0], 20, data}, {-1, 1, attacks[1], 21, data + 4}, {-1, 2, attacks[2], 22, data + 8}};
    fighter_normal_start(f, first_anim, rows, anim);
}

// Starts 1 and 3: strength 2 with the direction bit becomes a phased move.
static void start_with_variant(guest_addr f, uint8_t first_anim, guest_addr data, const uint8_t attacks[3],
                               uint8_t variant_sub, uint8_t variant_attack, bool stop)
{
    const uint8_t strength = guest_ld8(f + FM_BUTTON);
    if (strength != 2 || (guest_ld8(f + FM_DIRS_HIGH) & F01_DIR_HIGH_DOWN) == 0) {
        start_standard(f, first_anim, data, attacks, -1);
        if (strength == 2)
            guest_st8(f + FM_SUB, 0);
        return;
    }
    guest_st8(f + FM_ANIM, first_anim);
    fighter_strength_row(f, {20, variant_sub, variant_attack, -1, data + 8}, 2);
    guest_st8(f + FM_SUB, 1);
    if (stop) {
        guest_st8(f + FM_SUB2, 0);
        fighter_stop_motion(f);
    }
    fighter_normal_tail(f, guest_ld8(f + FM_ANIM));
}

GUEST_FUNCTION(fighter01_normal_start_1)
{
    static const uint8_t attacks[3] = {0, 1, 2};
    start_with_variant(guest_cpu()->esi, 7, F01_DATA_STANDING, attacks, 0, 18, false);
}

GUEST_FUNCTION(fighter01_normal_start_2)
{
    static const uint8_t attacks[3] = {6, 7, 8};
    start_standard(guest_cpu()->esi, 7, F01_DATA_STANDING, attacks, 9);
}

GUEST_FUNCTION(fighter01_normal_start_3)
{
    static const uint8_t attacks[3] = {3, 4, 5};
    start_with_variant(guest_cpu()->esi, 8, F01_DATA_CROUCHING, attacks, 1, 20, true);
}

GUEST_FUNCTION(fighter01_normal_start_4)
{
    static const uint8_t attacks[3] = {9, 10, 11};
    start_standard(guest_cpu()->esi, -1, F01_DATA_CROUCHING, attacks, 10);
}

static guest_addr air_or_ground(guest_addr f, guest_addr air, guest_addr ground)
{
    return guest_ld8(f + FM_JUMP) != 0 ? air : ground;
}

GUEST_FUNCTION(fighter01_normal_start_5)
{
    const guest_addr f = guest_cpu()->esi;
    const guest_addr data = air_or_ground(f, F01_DATA_KIND0_AIR, F01_DATA_KIND0_GROUND);
    const FighterStrengthRow rows[3] = {{-1, 0, 12, 20, data}, {20, 2, 21, 21, data + 4}, {-1, 2, 14, 22, data + 8}};
    fighter_normal_start(f, 11, rows, -1);
    const uint8_t uses = guest_ld8(f + FM_AIR_USES);
    if ((uses & 0x0F) != 0)
        guest_st8(f + FM_AIR_USES, (uint8_t)(uses - 1));
}

GUEST_FUNCTION(fighter01_normal_start_6)
{
    const guest_addr f = guest_cpu()->esi;
    const guest_addr data = air_or_ground(f, F01_DATA_KIND1_AIR, F01_DATA_KIND1_GROUND);
    const bool toward = (guest_ld8(f + FM_DIRS_HIGH) & F01_DIR_HIGH_TOWARD) != 0;
    const FighterStrengthRow rows[3] = {
        {20, 3, 15, 20, data},
        toward ? FighterStrengthRow{-1, 1, 24, 21, data + 4} : FighterStrengthRow{20, 4, 16, 21, data + 4},
        toward ? FighterStrengthRow{-1, 2, 17, 22, data + 8} : FighterStrengthRow{20, 5, 25, 22, data + 8}};
    fighter_normal_start(f, 12, rows, -1);
    const uint8_t uses = guest_ld8(f + FM_AIR_USES);
    if ((uses & 0xF0) != 0)
        guest_st8(f + FM_AIR_USES, (uint8_t)(uses - 0x10));
}

GUEST_MODULE_LIST(title_fighters_fighter01_command_functions, "title/fighters/fighter01/commands",
                  FIGHTER01_COMMAND_FUNCTIONS);
