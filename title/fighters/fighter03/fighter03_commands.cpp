// Fighter 3: the command chain and its checks, the super-move test, the
// normal-attack selectors and starts, the handler-table copier, the switch
// stubs and the two table calls.
#include "title/fighters/fighter03/fighter03.h"

#include "title/core/entries/unassigned.h"
#include "title/fighters/entries/fighters_49_53.h"
#include "title/fighters/frame/frame.h"
#include "title/fighters/lib/fighter_facing.h"
#include "title/game/entries/fighter_library.h"
#include "title/sound/entries/sound.h"

enum : uint32_t {
    F03_MOVE0_BLOCK = 698,  // u8: move 0 waits while it is set
    F03_START1_MARK = 694,  // u8: start 1 at strength 0 sets it
    F03_SHARED_SLOT = 1000, // input-check slot of the shared command
    F03_HOLDER_CALL = 510,  // u8: the held fighter's state calls slot 12
    F03_POSE_INDEX = 32,    // u8: routine index of the pose call
};

// ---- Command checks ----------------------------------------------------------------

static FighterCondition power_nonzero(guest_addr f)
{
    return fighter_power_ok(f, POWER_NONZERO, 0) ? COND_ACCEPT : COND_REFUSE;
}

// Move 7: a non-zero level; in the air outside a jump's phases only while
// the once-per-airborne flag is clear, which this check never sets.
static FighterCondition power_and_air_unmarked(guest_addr f)
{
    if (!fighter_power_ok(f, POWER_NONZERO, 0))
        return COND_REFUSE;
    if (guest_ld8(f + FM_GROUND) != FIGHTER_AIRBORNE || guest_ld8(f + FM_JUMP) != 0)
        return COND_ACCEPT;
    return guest_ld8(f + FM_AIR_ONCE) == 0 ? COND_ACCEPT : COND_REFUSE;
}

// Move 2: high enough over the floor, once per airborne stretch.
static FighterCondition high_and_once(guest_addr f)
{
    const double y = guest_ldf32(f + FM_Y);
    const double least = (double)guest_ldf32(f + FM_FLOOR) + (double)image_f32(F03_MOVE_2_HEIGHT);
    if (!(y >= least) || guest_ld8(f + FM_AIR_ONCE) != 0)
        return COND_REFUSE;
    guest_st8(f + FM_AIR_ONCE, 1);
    return COND_ACCEPT;
}

static const FighterCommandCheck F03_MOVE_7 = {CMD_MATCH_RECORD,      F03_CMD_MOVE_7, 936, 7, FIGHTER_STATE_SUPER, true,
                                               power_and_air_unmarked};
static const FighterCommandCheck F03_MOVE_2 = {CMD_MATCH_RECORD,      F03_CMD_MOVE_2, 912,          2,
                                               FIGHTER_STATE_SPECIAL, true,           high_and_once};
static const FighterCommandCheck F03_MOVE_3 = {CMD_MATCH_RECORD,    F03_CMD_MOVE_3, 920,          3,
                                               FIGHTER_STATE_SUPER, true,           power_nonzero};
static const FighterCommandCheck F03_MOVE_4 = {CMD_MATCH_RECORD,    F03_CMD_MOVE_4, 928,          4,
                                               FIGHTER_STATE_SUPER, true,           power_nonzero};
// Other fighters' chains run this one on their own records.
static const FighterCommandCheck F03_MOVE_5 = {CMD_MATCH_SHARED,    0,     F03_SHARED_SLOT, 5,
                                               FIGHTER_STATE_SUPER, false, power_nonzero};

static void check_result(const FighterCommandCheck& c)
{
    const guest_addr f = guest_cpu()->esi;
    const uint32_t r = fighter_command_check(f, c);
    guest_cpu()->eax = r;
}

// Moves 0 and 1 use the second matcher and latch right after the match.
static uint32_t second_matcher_check(guest_addr f, guest_addr record, uint32_t slot, uint8_t move, bool blockable)
{
    const uint32_t m = guest_call_cdecl(gfn::fighter_match_command_2, {f, record, f + slot});
    if ((m & 0xFF) == 0)
        return 0;
    guest_call_cdecl(gfn::fighter_latch_command_buttons, {f, f + slot});
    if (blockable && guest_ld8(f + F03_MOVE0_BLOCK) != 0)
        return 0;
    fighter_start_move(f, move, FIGHTER_STATE_SPECIAL);
    return 1;
}

GUEST_FUNCTION(fighter03_try_move_0)
{
    const uint32_t r = second_matcher_check(guest_cpu()->esi, F03_CMD_MOVE_0, 896, 0, true);
    guest_cpu()->eax = r;
}

GUEST_FUNCTION(fighter03_try_move_1)
{
    const uint32_t r = second_matcher_check(guest_cpu()->esi, F03_CMD_MOVE_1, 904, 1, false);
    guest_cpu()->eax = r;
}

GUEST_FUNCTION(fighter03_try_move_2) { check_result(F03_MOVE_2); }
GUEST_FUNCTION(fighter03_try_move_4) { check_result(F03_MOVE_4); }
GUEST_FUNCTION(fighter03_try_move_7) { check_result(F03_MOVE_7); }
GUEST_FUNCTION(fighter03_try_move_5) { check_result(F03_MOVE_5); }

// Move 3 always runs at strength 1, whatever the latch wrote.
GUEST_FUNCTION(fighter03_try_move_3)
{
    const guest_addr f = guest_cpu()->esi;
    const uint32_t r = fighter_command_check(f, F03_MOVE_3);
    if (r != 0)
        guest_st8(f + FM_CMD_STRENGTH, 1);
    guest_cpu()->eax = r;
}

GUEST_FUNCTION(fighter03_super_check_1)
{
    const guest_addr f = guest_cpu()->esi;
    const uint32_t m = guest_call_cdecl(gfn::fighter_match_command, {f, F03_CMD_MOVE_3, f + 920});
    uint32_t r = 0;
    if ((m & 0xFF) != 0 && fighter_power_ok(f, POWER_NONZERO, 0)) {
        guest_st8(f + FM_SUPER_LATER, 3);
        guest_st8(f + FM_CMD_STRENGTH, 1);
        r = 1;
    }
    guest_cpu()->eax = r;
}

// ---- Chain and super test ------------------------------------------------------------

static const FighterChainCheck F03_CHAIN[] = {
    {gfn::fighter03_try_move_0, CHECK_AL},  {gfn::fighter03_try_move_7, CHECK_AL},
    {gfn::fighter03_try_move_1, CHECK_AL},  {gfn::fighter03_try_move_2, CHECK_AL},
    {gfn::fighter03_try_move_3, CHECK_AL},  {gfn::fighter03_try_move_4, CHECK_AL},
    {gfn::fighter03_try_move_5, CHECK_EAX}, {gfn::fighter49_try_move_6, CHECK_EAX},
};

GUEST_FUNCTION(fighter03_command_chain)
{
    const guest_addr f = guest_arg32(0);
    const uint32_t r = fighter_chain_run(f, F03_CHAIN, sizeof(F03_CHAIN) / sizeof(F03_CHAIN[0]));
    guest_cpu()->eax = r;
}

static const FighterSuperPick F03_SUPER_PICK[] = {
    {F03_CMD_MOVE_4, 928, POWER_NONZERO, 0, false, 4},
    {F03_CMD_MOVE_7, 936, POWER_NONZERO, 0, false, 7},
};

GUEST_FUNCTION(fighter03_super_check_44)
{
    const guest_addr f = guest_arg32(0);
    uint32_t r = fighter_super_pick(f, F03_SUPER_PICK, 2);
    if (r == 0)
        r = fighter_call_esi(gfn::fighter03_super_check_1, f) != 0 ? 1 : 0;
    guest_cpu()->eax = r;
}

GUEST_FUNCTION(fighter03_install_handler_table)
{
    const guest_addr f = guest_arg32(0);
    fighter_install_handler_table(f, F03_HANDLER_SOURCE);
}

// ---- Selectors ----------------------------------------------------------------------

static const FighterSelectorStarts F03_GROUND_STARTS = {gfn::fighter03_normal_start_1, gfn::fighter03_normal_start_2,
                                                        gfn::fighter03_normal_start_3, gfn::fighter03_normal_start_4};

GUEST_FUNCTION(fighter03_normal_select_45)
{
    const guest_addr f = guest_arg32(0);
    fighter_select_start(f, F03_GROUND_STARTS, true);
}

GUEST_FUNCTION(fighter03_normal_select_46)
{
    const guest_addr f = guest_arg32(0);
    const GuestEntry start =
        guest_ld8(f + FM_KIND) == 1 ? gfn::fighter03_normal_start_6 : gfn::fighter03_normal_start_5;
    const uint32_t r = fighter_call_start(start, f);
    guest_cpu()->eax = r;
}

GUEST_FUNCTION(fighter03_normal_select_68)
{
    const guest_addr f = guest_arg32(0);
    const uint8_t kind = guest_ld8(f + FM_KIND);
    const uint8_t uses = guest_ld8(f + FM_AIR_USES);
    // Each air attack kind has its own allowance; none left starts nothing.
    bool start = false;
    GuestEntry which = gfn::fighter03_normal_start_5;
    if (kind == 0) {
        start = (uses & 0x0F) != 0;
    } else if ((uses & 0xF0) != 0) {
        start = true;
        which = kind == 1 ? gfn::fighter03_normal_start_6 : gfn::fighter03_normal_start_5;
    }
    if (start) {
        const uint32_t r = fighter_call_start(which, f);
        guest_cpu()->eax = r;
    }
}

// ---- Normal-attack starts -----------------------------------------------------------

enum : uint16_t {
    F03_DIRS_0400 = 0x0400,
    F03_DIRS_0800 = 0x0800,
};
enum : uint8_t {
    F03_DIR_HIGH_BIT = 0x20, // +527 bit of the air starts
    F03_MARK_60 = 0x60,
    F03_MARK_61 = 0x61,
};

// The opponent farther than the threshold float (strictly).
static bool opponent_far(guest_addr f, guest_addr threshold)
{
    return guest_call_cdecl(gfn::fighter_opponent_beyond_x, {f, guest_ld32(threshold)}) != 0;
}

static FighterStrengthRow row(uint8_t sub, uint8_t attack, uint8_t strength, guest_addr data)
{
    return FighterStrengthRow{-1, sub, attack, (int16_t)(20 + strength), data + 4 * strength};
}

// A start whose row is decided per call; the tail with the start's group.
static void start_with_row(guest_addr f, uint8_t group, const FighterStrengthRow* r, uint8_t strength)
{
    if (r)
        fighter_strength_row(f, *r, strength);
    fighter_normal_tail(f, group);
}

GUEST_FUNCTION(fighter03_normal_start_1)
{
    const guest_addr f = guest_cpu()->esi;
    const uint8_t s = guest_ld8(f + FM_BUTTON);
    const uint16_t dirs = guest_ld16(f + FM_DIRS);
    FighterStrengthRow r{};
    if (s == 0) {
        r = opponent_far(f, F03_NEAR_1_0) ? row(3, 0x42, 0, F03_DATA_KIND0) : row(0, 0x00, 0, F03_DATA_KIND0);
        guest_st8(f + F03_START1_MARK, 1);
    } else if (s == 1) {
        r = row(4, 0x43, 1, F03_DATA_KIND0);
    } else if (s == 2) {
        r = dirs == F03_DIRS_0800   ? row(6, 0x12, 2, F03_DATA_KIND0)
            : dirs == F03_DIRS_0400 ? row(5, 0x44, 2, F03_DATA_KIND0)
                                    : row(2, 0x02, 2, F03_DATA_KIND0);
    }
    start_with_row(f, 7, s <= 2 ? &r : nullptr, s);
}

GUEST_FUNCTION(fighter03_normal_start_2)
{
    const guest_addr f = guest_cpu()->esi;
    const FighterStrengthRow rows[3] = {row(0, 6, 0, F03_DATA_KIND0), row(1, 7, 1, F03_DATA_KIND0),
                                        row(2, 8, 2, F03_DATA_KIND0)};
    fighter_normal_start(f, -1, rows, 9);
}

// Start 3 marks two variants in the strength byte for the move step.
GUEST_FUNCTION(fighter03_normal_start_3)
{
    const guest_addr f = guest_cpu()->esi;
    const uint8_t s = guest_ld8(f + FM_BUTTON);
    const uint16_t dirs = guest_ld16(f + FM_DIRS);
    FighterStrengthRow r{};
    int mark = -1;
    bool stop = false;
    if (s == 0) {
        r = opponent_far(f, F03_NEAR_3_0) ? row(3, 0x45, 0, F03_DATA_KIND1) : row(0, 0x03, 0, F03_DATA_KIND1);
        if (dirs == F03_DIRS_0400) {
            r = row(8, 0x14, 0, F03_DATA_KIND1);
            mark = F03_MARK_61;
        }
    } else if (s == 1) {
        r = row(4, 0x46, 1, F03_DATA_KIND1);
    } else if (s == 2) {
        r = opponent_far(f, F03_NEAR_3_2) ? row(5, 0x47, 2, F03_DATA_KIND1) : row(2, 0x05, 2, F03_DATA_KIND1);
        if (dirs == F03_DIRS_0400) {
            r = row(6, 0x13, 2, F03_DATA_KIND1);
            mark = F03_MARK_60;
            stop = true;
        } else if (dirs == F03_DIRS_0800) {
            r = row(7, 0x15, 2, F03_DATA_KIND1);
            stop = true;
        }
    }
    if (s <= 2)
        fighter_strength_row(f, r, s);
    if (mark >= 0)
        guest_st8(f + FM_BUTTON, (uint8_t)mark);
    if (stop)
        fighter_stop_motion(f);
    fighter_normal_tail(f, 8);
}

GUEST_FUNCTION(fighter03_normal_start_4)
{
    const guest_addr f = guest_cpu()->esi;
    const FighterStrengthRow rows[3] = {row(0, 9, 0, F03_DATA_KIND1), row(1, 10, 1, F03_DATA_KIND1),
                                        row(2, 11, 2, F03_DATA_KIND1)};
    fighter_normal_start(f, -1, rows, 10);
}

static guest_addr air_data(guest_addr f, guest_addr jump, guest_addr plain)
{
    return guest_ld8(f + FM_JUMP) != 0 ? jump : plain;
}

static uint8_t by_high_bit(guest_addr f, uint8_t set, uint8_t clear)
{
    return (guest_ld8(f + FM_DIRS_HIGH) & F03_DIR_HIGH_BIT) != 0 ? set : clear;
}

GUEST_FUNCTION(fighter03_normal_start_5)
{
    const guest_addr f = guest_cpu()->esi;
    const guest_addr data = air_data(f, F03_DATA_JUMP0, F03_DATA_AIR0);
    const FighterStrengthRow rows[3] = {row(0, 0x0C, 0, data), row(1, 0x0D, 1, data),
                                        row(by_high_bit(f, 5, 2), 0x0E, 2, data)};
    fighter_normal_start(f, -1, rows, 11);
    const uint8_t uses = guest_ld8(f + FM_AIR_USES);
    if ((uses & 0x0F) != 0)
        guest_st8(f + FM_AIR_USES, (uint8_t)(uses - 1));
}

GUEST_FUNCTION(fighter03_normal_start_6)
{
    const guest_addr f = guest_cpu()->esi;
    const guest_addr data = air_data(f, F03_DATA_JUMP1, F03_DATA_AIR1);
    const FighterStrengthRow rows[3] = {row(by_high_bit(f, 0, 3), 0x0F, 0, data),
                                        row(by_high_bit(f, 4, 1), 0x10, 1, data),
                                        row(by_high_bit(f, 5, 2), 0x11, 2, data)};
    fighter_normal_start(f, -1, rows, 12);
    const uint8_t uses = guest_ld8(f + FM_AIR_USES);
    if ((uses & 0xF0) != 0)
        guest_st8(f + FM_AIR_USES, (uint8_t)(uses - 0x10));
}

// ---- Switch stubs and table calls ------------------------------------------------------

// A jump keeps its caller's stack, so the target also sees the caller's
// second word: the work area of the states that take one. eax holds the
// fighter and ecx the index, as targets reached by the jump find them.
static void switch_jump(guest_addr table, uint32_t byte_offset, uint8_t mask = 0xFF)
{
    const guest_addr fighter = guest_arg32(0);
    const uint32_t second = guest_arg32(1);
    const uint32_t index = guest_ld8(fighter + byte_offset) & mask;
    GuestCpuState* c = guest_cpu();
    c->eax = fighter;
    c->ecx = index;
    const uint32_t r = guest_call_indirect(guest_ld32(table + 4 * index), GUEST_CONV_CDECL, {fighter, second});
    guest_cpu()->eax = r;
}

GUEST_FUNCTION(fighter03_move_dispatch) { switch_jump(F03_TABLE_MOVES, FM_MOVE); }
GUEST_FUNCTION(fighter03_switch_47) { switch_jump(F03_TABLE_47, FM_SUB); }
GUEST_FUNCTION(fighter03_switch_48) { switch_jump(F03_TABLE_48, FM_SUB); }
GUEST_FUNCTION(fighter03_switch_49) { switch_jump(F03_TABLE_49, FM_SUB); }
GUEST_FUNCTION(fighter03_switch_51) { switch_jump(F03_TABLE_51, FM_SUB); }
GUEST_FUNCTION(fighter03_switch_52) { switch_jump(F03_TABLE_52, FM_SUB); }
GUEST_FUNCTION(fighter03_switch_60) { switch_jump(F03_TABLE_60, FM_SUB); }
GUEST_FUNCTION(fighter03_switch_61) { switch_jump(F03_TABLE_61, FM_SUB); }
GUEST_FUNCTION(fighter03_switch_63) { switch_jump(F03_TABLE_GROUND_63, FM_GROUND); }
GUEST_FUNCTION(fighter03_switch_64) { switch_jump(F03_TABLE_THROW_64, FM_THROW_ID, 0x3F); }
GUEST_FUNCTION(fighter03_switch_65)
{
    // Marked on every frame the throw reaches it, before the jump.
    guest_st8(guest_arg32(0) + F03_HOLDER_CALL, 1);
    switch_jump(F03_TABLE_THROW_65, FM_THROW_ID, 0x3F);
}
GUEST_FUNCTION(fighter03_switch_66) { switch_jump(F03_TABLE_66, FM_SUB); }
GUEST_FUNCTION(fighter03_switch_67) { switch_jump(F03_TABLE_THROW_67, FM_THROW_ID, 0x3F); }
GUEST_FUNCTION(fighter03_switch_69) { switch_jump(F03_TABLE_69, FM_SUB); }
GUEST_FUNCTION(fighter03_switch_71) { switch_jump(F03_TABLE_71, FM_SUB); }
GUEST_FUNCTION(fighter03_switch_74) { switch_jump(F03_TABLE_74, FM_SUB); }
GUEST_FUNCTION(fighter03_switch_75) { switch_jump(F03_TABLE_75, FM_SUB); }
GUEST_FUNCTION(fighter03_switch_77) { switch_jump(F03_TABLE_SELECT_77, FM_SELECT); }
GUEST_FUNCTION(fighter03_switch_83) { switch_jump(F03_TABLE_83, FM_SUB); }
GUEST_FUNCTION(fighter03_switch_84) { switch_jump(F03_TABLE_84, FM_SUB); }
GUEST_FUNCTION(fighter03_switch_85) { switch_jump(F03_TABLE_SELECT_85, FM_SELECT); }

// The pose frame: pinned to the floor, then the common frame may end the
// action; otherwise the routine that +32 names runs.
GUEST_FUNCTION(fighter03_pose_call_70)
{
    const guest_addr f = guest_arg32(0);
    fighter_to_floor(f);
    uint32_t r = guest_call_cdecl(gfn::fighter_frame_common, {f});
    if (r != 0) {
        r = guest_call_cdecl(gfn::fighter_end_action, {f});
    } else {
        const uint32_t index = guest_ld8(f + F03_POSE_INDEX);
        r = guest_call_indirect(guest_ld32(F03_TABLE_POSE_70 + 4 * index), GUEST_CONV_CDECL, {f});
    }
    guest_cpu()->eax = r;
}

GUEST_FUNCTION(fighter03_substate_call_81) { fighter_switch_call(F03_TABLE_CALL_81); }

GUEST_MODULE_LIST(title_fighters_fighter03_command_functions, "title/fighters/fighter03/commands",
                  FIGHTER03_COMMAND_FUNCTIONS);
