// Fighter 2: the command chain and its checks in both modes, the super
// test, the per-move hit value reset and the handler-table copier.
#include "title/fighters/fighter02/fighter02.h"

#include "title/fighters/frame/frame.h"
#include "title/game/entries/fighter_library.h"

// ---- Command checks ----------------------------------------------------------------

namespace {

// Fighter 2's checks use two matchers and an air rule that also moves an
// airborne start on to sub-state 1, so they carry their own shape.
struct F02Check {
    GuestEntry matcher; // fighter_match_command or fighter_match_command_4
    guest_addr record;
    uint32_t slot;
    int8_t power; // least power level (signed); 0: no condition
    bool air_rule;
    bool latch;
    uint8_t move;
    uint8_t state;
};

} // namespace

static bool airborne(guest_addr f) { return guest_ld8(f + FM_GROUND) == FIGHTER_AIRBORNE; }

// Clears +5, +7 and +6 (an airborne start of an air-form move begins at
// sub-state 1), then the move id and the state.
static void start_move(guest_addr f, uint8_t move, uint8_t state, bool air_sub)
{
    guest_st8(f + FM_ACTION, 0);
    guest_st8(f + FM_SUB2, 0);
    guest_st8(f + FM_SUB, 0);
    if (air_sub && airborne(f))
        guest_st8(f + FM_SUB, 1);
    guest_st8(f + FM_MOVE, move);
    guest_call_cdecl(gfn::fighter_set_state, {f, state});
}

static uint32_t run_check(guest_addr f, const F02Check& c)
{
    const uint32_t m = guest_call_cdecl(c.matcher, {f, c.record, f + c.slot});
    if ((m & 0xFF) == 0)
        return 0;
    if (c.power > 0 && fighter_power_level(f) < c.power)
        return 0;
    if (c.air_rule && fighter_air_once(f, true) == COND_REFUSE)
        return 0;
    if (c.latch)
        guest_call_cdecl(gfn::fighter_latch_command_buttons, {f, f + c.slot});
    start_move(f, c.move, c.state, c.air_rule);
    return 1;
}

static const F02Check F02_MOVE_17 = {gfn::fighter_match_command_4, F02_CMD_MOVE_17, 936, 3, false, false, 17, 29};
static const F02Check F02_MOVE_20 = {gfn::fighter_match_command_4, F02_CMD_MOVE_20, 960, 1, false, false, 20, 29};
static const F02Check F02_MOVE_5 = {gfn::fighter_match_command_4, F02_CMD_MOVE_5, 920, 1, false, false, 5, 29};
static const F02Check F02_MOVE_3 = {gfn::fighter_match_command_4, F02_CMD_MOVE_3, 904, 0, true, true, 3, 21};
static const F02Check F02_MOVE_18 = {gfn::fighter_match_command, F02_CMD_MOVE_18, 944, 1, false, false, 18, 29};
static const F02Check F02_MOVE_4 = {gfn::fighter_match_command, F02_CMD_MOVE_4, 912, 0, false, true, 4, 21};
static const F02Check F02_MOVE_2 = {gfn::fighter_match_command, F02_CMD_MOVE_2, 896, 0, false, true, 2, 21};
static const F02Check F02_MOVE_6 = {gfn::fighter_match_command, F02_CMD_MOVE_6, 928, 0, false, true, 6, 21};
static const F02Check F02_MOVE_19 = {gfn::fighter_match_command, F02_CMD_MOVE_19, 952, 0, false, true, 19, 21};

static void check_result(const F02Check& c)
{
    const guest_addr f = guest_cpu()->esi;
    const uint32_t r = run_check(f, c);
    guest_cpu()->eax = r;
}

GUEST_FUNCTION(fighter02_try_move_17) { check_result(F02_MOVE_17); }
GUEST_FUNCTION(fighter02_try_move_20) { check_result(F02_MOVE_20); }
GUEST_FUNCTION(fighter02_try_move_5) { check_result(F02_MOVE_5); }
GUEST_FUNCTION(fighter02_try_move_3) { check_result(F02_MOVE_3); }
GUEST_FUNCTION(fighter02_try_move_18) { check_result(F02_MOVE_18); }
GUEST_FUNCTION(fighter02_try_move_4) { check_result(F02_MOVE_4); }
GUEST_FUNCTION(fighter02_try_move_2) { check_result(F02_MOVE_2); }
GUEST_FUNCTION(fighter02_try_move_6) { check_result(F02_MOVE_6); }
GUEST_FUNCTION(fighter02_try_move_19) { check_result(F02_MOVE_19); }

// The button moves 0 and 1: every button of the mask held (a computer
// fighter: its command request with the id), the fighter free to act, then
// the form's own ground or air test.
static uint32_t button_check(guest_addr f, uint32_t mask, uint32_t computer_id, uint8_t move, bool air_form)
{
    GuestCpuState* c = guest_cpu();
    c->esp -= 4; // the matcher's scratch word
    const guest_addr scratch = c->esp;
    guest_st32(scratch, 0);
    const uint32_t held = guest_call_cdecl(gfn::fighter_input_all_held, {f, mask, scratch, computer_id});
    guest_cpu()->esp += 4;
    if ((held & 0xFF) == 0)
        return 0;
    if ((guest_call_cdecl(gfn::fighter_can_act, {f}) & 0xFF) == 0)
        return 0;
    if (air_form) {
        if (airborne(f)) {
            if (fighter_air_once(f, true) == COND_REFUSE)
                return 0;
        } else if ((guest_ld16(f + F02_INPUT) & F02_DIR_UP) != 0) {
            return 0;
        }
    } else {
        if (airborne(f) || (guest_ld16(f + FM_DIRS) & F02_DIR_UP) != 0)
            return 0;
    }
    guest_st16(f + FM_WORK, guest_ld16(f + FM_DIRS));
    start_move(f, move, FIGHTER_STATE_SPECIAL, air_form);
    return 1;
}

static void button_result(uint32_t mask, uint32_t id, uint8_t move, bool air_form)
{
    const guest_addr f = guest_cpu()->esi;
    const uint32_t r = button_check(f, mask, id, move, air_form);
    guest_cpu()->eax = r;
}

GUEST_FUNCTION(fighter02_try_move_0_air) { button_result(0x300, 0, 0, true); }
GUEST_FUNCTION(fighter02_try_move_1_air) { button_result(0x60, 1, 1, true); }
GUEST_FUNCTION(fighter02_try_move_0_ground) { button_result(0x300, 0, 0, false); }
GUEST_FUNCTION(fighter02_try_move_1_ground) { button_result(0x60, 1, 1, false); }

// The command throw: a grab target is needed before anything is written.
GUEST_FUNCTION(fighter02_try_throw)
{
    const guest_addr f = guest_cpu()->esi;
    uint32_t r = 0;
    const uint32_t m = guest_call_cdecl(gfn::fighter_match_command, {f, F02_CMD_THROW, f + 968});
    if ((m & 0xFF) != 0) {
        const guest_addr target = guest_call_cdecl(gfn::hit_throw_check, {f});
        if (target != 0) {
            guest_st8(f + FM_THROW_ID, F02_THROW_COMMAND);
            guest_call_cdecl(gfn::fighter_grab_connect, {f, target});
            r = 1;
        }
    }
    guest_cpu()->eax = r;
}

// The shared super command: the move id and +5 before the state, +7 and +6
// after it.
GUEST_FUNCTION(fighter02_try_move_21)
{
    const guest_addr f = guest_cpu()->esi;
    uint32_t r = 0;
    const uint32_t m = guest_call_cdecl(gfn::fighter_match_shared_command, {f});
    if ((m & 0xFF) != 0 && fighter_power_level(f) >= 1) {
        guest_st8(f + FM_MOVE, 21);
        guest_st8(f + FM_ACTION, 0);
        guest_call_cdecl(gfn::fighter_set_state, {f, FIGHTER_STATE_SUPER});
        guest_st8(f + FM_SUB2, 0);
        guest_st8(f + FM_SUB, 0);
        r = 1;
    }
    guest_cpu()->eax = r;
}

GUEST_FUNCTION(fighter02_try_move_9)
{
    const guest_addr f = guest_cpu()->esi;
    uint32_t r = 0;
    if ((guest_call_cdecl(gfn::fighter_cmd_shared, {f, 9}) & 0xFF) != 0) {
        start_move(f, 9, FIGHTER_STATE_SPECIAL, false);
        r = 1;
    }
    guest_cpu()->eax = r;
}

// ---- Chain, super test, reset and copier ----------------------------------------------

static const FighterChainCheck F02_CHAIN_MODE0[] = {
    {gfn::fighter02_try_move_17, CHECK_AL},    {gfn::fighter02_try_move_5, CHECK_AL},
    {gfn::fighter02_try_move_0_air, CHECK_AL}, {gfn::fighter02_try_move_1_air, CHECK_AL},
    {gfn::fighter02_try_move_3, CHECK_AL},     {gfn::fighter02_try_move_18, CHECK_AL},
    {gfn::fighter02_try_move_4, CHECK_AL},     {gfn::fighter02_try_move_2, CHECK_AL},
    {gfn::fighter02_try_move_6, CHECK_AL},     {gfn::fighter02_try_throw, CHECK_AL},
    {gfn::fighter02_try_move_21, CHECK_AL},    {gfn::fighter02_try_move_9, CHECK_AL},
};

static const FighterChainCheck F02_CHAIN_MODE_SECOND[] = {
    {gfn::fighter02_try_move_20, CHECK_AL},       {gfn::fighter02_try_move_5, CHECK_AL},
    {gfn::fighter02_try_move_0_ground, CHECK_AL}, {gfn::fighter02_try_move_1_ground, CHECK_AL},
    {gfn::fighter02_try_move_3, CHECK_AL},        {gfn::fighter02_try_move_18, CHECK_AL},
    {gfn::fighter02_try_move_4, CHECK_AL},        {gfn::fighter02_try_move_6, CHECK_AL},
    {gfn::fighter02_try_move_19, CHECK_AL},       {gfn::fighter02_try_throw, CHECK_AL},
    {gfn::fighter02_try_move_21, CHECK_AL},       {gfn::fighter02_try_move_9, CHECK_AL},
};

GUEST_FUNCTION(fighter02_command_chain)
{
    const guest_addr f = guest_arg32(0);
    const bool second = guest_ld8(f + F02_MODE) != 0;
    const uint32_t r =
        second ? fighter_chain_run(f, F02_CHAIN_MODE_SECOND, 12) : fighter_chain_run(f, F02_CHAIN_MODE0, 12);
    guest_cpu()->eax = r;
}

// Which super command matched, in the chain's order, without starting it.
GUEST_FUNCTION(fighter02_super_check_2)
{
    const guest_addr f = guest_arg32(0);
    const bool second = guest_ld8(f + F02_MODE) != 0;
    static const struct {
        guest_addr record;
        uint32_t slot;
        int8_t power;
        uint8_t move;
        int mode; // -1 both, 0 first mode only, 1 second only
    } rows[] = {
        {F02_CMD_MOVE_5, 920, 1, 5, -1},
        {F02_CMD_MOVE_20, 960, 1, 20, 1},
        {F02_CMD_MOVE_17, 936, 3, 17, 0},
    };
    uint32_t r = 0;
    for (const auto& row : rows) {
        if (row.mode >= 0 && (row.mode == 1) != second)
            continue;
        const uint32_t m = guest_call_cdecl(gfn::fighter_match_command_4, {f, row.record, f + row.slot});
        if ((m & 0xFF) != 0 && fighter_power_level(f) >= row.power) {
            guest_st8(f + FM_SUPER_LATER, row.move);
            r = 1;
            break;
        }
    }
    guest_cpu()->eax = r;
}

GUEST_FUNCTION(fighter02_hit_value_reset_3)
{
    const guest_addr f = guest_arg32(0);
    const uint8_t state = guest_ld8(f + FM_STATE);
    if (state != FIGHTER_STATE_SPECIAL && state != FIGHTER_STATE_SUPER)
        guest_st8(f + F02_HIT_VALUE, 0);
}

GUEST_FUNCTION(fighter02_install_handler_table)
{
    const guest_addr f = guest_arg32(0);
    fighter_install_handler_table(f, F02_HANDLER_SOURCE);
}

GUEST_MODULE_LIST(title_fighters_fighter02_command_functions, "title/fighters/fighter02/commands",
                  FIGHTER02_COMMAND_FUNCTIONS);
