#include "title/fighters/frame/frame.h"

#include "runtime/core/insn_helpers.h"
#include "title/core/entries/platform.h"
#include "title/core/records.h"
#include "title/game/entries/camera.h"
#include "title/game/entries/fighter_library.h"
#include "title/sound/entries/sound.h"

// ---- Installer ---------------------------------------------------------------------

void fighter_install_handler_table(guest_addr fighter, guest_addr source)
{
    const guest_addr dest = guest_ld32(fighter + FM_HANDLERS);
    for (uint32_t k = 0; k < FIGHTER_HANDLER_SLOTS; k++)
        guest_st32(dest + 4 * k, guest_ld32(source + 4 * k));
    GuestCpuState* c = guest_cpu();
    c->eax = dest + 4 * FIGHTER_HANDLER_SLOTS;
    c->edx = 0;
}

// ---- Switch stubs ------------------------------------------------------------------

void fighter_switch_jump(guest_addr table, uint32_t byte_offset, uint8_t mask)
{
    const guest_addr fighter = guest_arg32(0);
    const uint32_t value = guest_ld8(fighter + byte_offset) & mask;
    // The stub leaves the fighter in eax: short targets reached by the jump
    // take it there.
    guest_cpu()->eax = fighter;
    const uint32_t r = guest_call_indirect(guest_ld32(table + 4 * value), GUEST_CONV_CDECL, {fighter});
    guest_cpu()->eax = r;
}

uint32_t fighter_switch_call_on(guest_addr fighter, guest_addr table, uint32_t byte_offset)
{
    const uint32_t value = guest_ld8(fighter + byte_offset);
    return guest_call_indirect(guest_ld32(table + 4 * value), GUEST_CONV_CDECL, {fighter, fighter + FM_WORK});
}

void fighter_switch_call(guest_addr table, uint32_t byte_offset)
{
    const guest_addr fighter = guest_arg32(0);
    const uint32_t r = fighter_switch_call_on(fighter, table, byte_offset);
    guest_cpu()->eax = r;
}

// ---- Command checks and the chain --------------------------------------------------

uint32_t fighter_call_esi(GuestEntry check, guest_addr fighter)
{
    GuestCpuState* c = guest_cpu();
    const uint32_t saved = c->esi;
    c->esi = fighter;
    const uint32_t r = guest_call(check, GUEST_CONV_REGISTER, {});
    guest_cpu()->esi = saved;
    return r;
}

uint32_t fighter_chain_run(guest_addr fighter, const FighterChainCheck* checks, uint32_t count)
{
    static const GuestEntry shared[] = {gfn::fighter_chain_team_combo, gfn::fighter_chain_check_2,
                                        gfn::fighter_chain_check_3, gfn::fighter_chain_check_4};
    for (const GuestEntry& s : shared) {
        const uint32_t r = guest_call_cdecl(s, {fighter});
        if ((r & 0xFF) != 0)
            return r;
    }
    for (uint32_t i = 0; i < count; i++) {
        const uint32_t r = fighter_run_check(checks[i].check, fighter);
        const uint32_t tested = checks[i].result == CHECK_EAX ? r : (r & 0xFF);
        if (tested != 0)
            return 1;
    }
    guest_call_cdecl(gfn::fighter_chain_post_1, {fighter});
    return guest_call_cdecl(gfn::fighter_chain_post_2, {fighter});
}

void fighter_start_move(guest_addr fighter, uint8_t move, uint8_t state)
{
    guest_st8(fighter + FM_MOVE, move);
    guest_st8(fighter + FM_ACTION, 0);
    guest_st8(fighter + FM_SUB2, 0);
    guest_st8(fighter + FM_SUB, 0);
    guest_call_cdecl(gfn::fighter_set_state, {fighter, state});
}

int8_t fighter_power_level(guest_addr fighter) { return (int8_t)guest_ld8(guest_ld32(fighter + FM_POWER)); }

bool fighter_power_ok(guest_addr fighter, FighterPowerRule rule, int8_t level)
{
    switch (rule) {
    case POWER_NONZERO:
        return fighter_power_level(fighter) != 0;
    case POWER_AT_LEAST:
        return fighter_power_level(fighter) >= level;
    case POWER_ANY:
    default:
        return true;
    }
}

FighterCondition fighter_air_once(guest_addr fighter, bool only_when_airborne)
{
    if (only_when_airborne && guest_ld8(fighter + FM_GROUND) != FIGHTER_AIRBORNE)
        return COND_ACCEPT;
    if (guest_ld8(fighter + FM_JUMP) != 0)
        return COND_ACCEPT;
    if (guest_ld8(fighter + FM_AIR_ONCE) != 0)
        return COND_REFUSE;
    guest_st8(fighter + FM_AIR_ONCE, 1);
    return COND_ACCEPT;
}

static bool command_matched(guest_addr fighter, const FighterCommandCheck& c)
{
    switch (c.matcher) {
    case CMD_MATCH_SHARED:
        return guest_call_cdecl(gfn::fighter_match_shared_command, {fighter}) != 0;
    case CMD_MATCH_SHARED_ID:
        return (guest_call_cdecl(gfn::fighter_cmd_shared, {fighter, c.record}) & 0xFF) != 0;
    case CMD_MATCH_RECORD:
    default:
        return (guest_call_cdecl(gfn::fighter_match_command, {fighter, c.record, fighter + c.slot}) & 0xFF) != 0;
    }
}

uint32_t fighter_command_check(guest_addr fighter, const FighterCommandCheck& c)
{
    if (!command_matched(fighter, c))
        return 0;
    if (c.condition) {
        const FighterCondition r = c.condition(fighter);
        if (r == COND_REFUSE)
            return 0;
        if (r == COND_STOP_TRUE)
            return 1;
    }
    if (c.latch)
        guest_call_cdecl(gfn::fighter_latch_command_buttons, {fighter, fighter + c.slot});
    fighter_start_move(fighter, c.move, c.state);
    return 1;
}

uint32_t fighter_super_pick(guest_addr fighter, const FighterSuperPick* rows, uint32_t count)
{
    for (uint32_t i = 0; i < count; i++) {
        const FighterSuperPick& p = rows[i];
        const uint32_t m = guest_call_cdecl(gfn::fighter_match_command, {fighter, p.record, fighter + p.slot});
        if ((m & 0xFF) == 0)
            continue;
        if (!fighter_power_ok(fighter, p.power, p.level))
            continue;
        if (p.ground_only && guest_ld8(fighter + FM_GROUND) == FIGHTER_AIRBORNE)
            continue;
        guest_st8(fighter + FM_SUPER_LATER, p.move);
        return 1;
    }
    return 0;
}

// ---- Normal attacks ----------------------------------------------------------------

void fighter_strength_row(guest_addr fighter, const FighterStrengthRow& row, uint8_t strength)
{
    if (row.anim >= 0)
        guest_st8(fighter + FM_ANIM, (uint8_t)row.anim);
    guest_st8(fighter + FM_ANIM_SUB, row.sub);
    guest_st8(fighter + FM_ATTACK, row.attack);
    if (row.sound >= 0)
        guest_call_cdecl(gfn::sound_play_at_object, {fighter, (uint32_t)row.sound});
    guest_st32(fighter + FM_MOVE_DATA, row.move_data);
    guest_st8(fighter + FM_STRENGTH, strength);
}

void fighter_normal_tail(guest_addr fighter, uint8_t anim)
{
    fighter_clear_attack(fighter);
    fighter_count_move(fighter);
    const uint32_t sub = guest_ld8(fighter + FM_ANIM_SUB);
    const uint32_t r = guest_call_cdecl(gfn::anim_fighter_set, {fighter, anim, sub});
    guest_cpu()->eax = r;
}

void fighter_normal_start(guest_addr fighter, int16_t first_anim, const FighterStrengthRow rows[3], int16_t anim)
{
    const uint8_t strength = guest_ld8(fighter + FM_BUTTON);
    if (first_anim >= 0)
        guest_st8(fighter + FM_ANIM, (uint8_t)first_anim);
    if (strength <= 2)
        fighter_strength_row(fighter, rows[strength], strength);
    fighter_normal_tail(fighter, anim >= 0 ? (uint8_t)anim : guest_ld8(fighter + FM_ANIM));
}

void fighter_select_start(guest_addr fighter, const FighterSelectorStarts& s, bool x_motion_first)
{
    if (x_motion_first)
        guest_call_cdecl(gfn::fighter_x_motion, {fighter});
    const bool kind1 = guest_ld8(fighter + FM_KIND) == 1;
    const bool crouching = guest_ld8(fighter + FM_GROUND) == 1;
    const GuestEntry start =
        kind1 ? (crouching ? s.kind1_crouching : s.kind1_standing) : (crouching ? s.kind0_crouching : s.kind0_standing);
    const uint32_t r = fighter_call_start(start, fighter);
    guest_cpu()->eax = r;
}

// ---- Move states --------------------------------------------------------------------

void fighter_count_move(guest_addr fighter)
{
    const guest_addr match = guest_ld32(MATCH_RECORD_PTR);
    const uint32_t side = guest_ld8(fighter + FM_SIDE);
    guest_lock_add16(match + MATCH_MOVE_COUNTERS + 2 * side, 1);
}

void fighter_clear_attack(guest_addr fighter)
{
    guest_st16(fighter + FM_ATTACK_PARAM, 0);
    guest_st8(fighter + FM_CONTACT, 0);
    guest_st32(fighter + FM_ATTACK_BOOK, 0);
}

void fighter_arm(guest_addr fighter, uint8_t n)
{
    guest_st8(fighter + FM_ATTACK, n);
    fighter_clear_attack(fighter);
    fighter_count_move(fighter);
}

bool fighter_arm_from_frame(guest_addr fighter, uint32_t frame_byte)
{
    const uint8_t n = guest_ld8(fighter + frame_byte);
    if (n == 0)
        return false;
    fighter_arm(fighter, n);
    guest_st8(fighter + frame_byte, 0);
    return true;
}

void fighter_set_f32(guest_addr field, double value) { guest_stf32(field, (float)x87_round_to_float(value)); }

void fighter_add_f32(guest_addr field, double delta) { fighter_set_f32(field, (double)guest_ldf32(field) + delta); }

void fighter_motion_x(guest_addr fighter)
{
    fighter_add_f32(fighter + FM_X, guest_ldf32(fighter + FM_VX));
    fighter_add_f32(fighter + FM_VX, guest_ldf32(fighter + FM_AX));
}

void fighter_motion_y(guest_addr fighter)
{
    fighter_add_f32(fighter + FM_Y, guest_ldf32(fighter + FM_VY));
    fighter_add_f32(fighter + FM_VY, guest_ldf32(fighter + FM_AY));
}

void fighter_motion_step(guest_addr fighter)
{
    fighter_motion_x(fighter);
    fighter_motion_y(fighter);
}

void fighter_stop_motion(guest_addr fighter)
{
    guest_st32(fighter + FM_VX, 0);
    guest_st32(fighter + FM_VY, 0);
    guest_st32(fighter + FM_AX, 0);
    guest_st32(fighter + FM_AY, 0);
}

void fighter_to_floor(guest_addr fighter) { guest_st32(fighter + FM_Y, guest_ld32(fighter + FM_FLOOR)); }

bool fighter_on_floor(guest_addr fighter) { return guest_ldf32(fighter + FM_Y) <= guest_ldf32(fighter + FM_FLOOR); }

void fighter_landing_reset(guest_addr fighter)
{
    fighter_stop_motion(fighter);
    guest_st8(fighter + FM_JUMP, 0);
    guest_st8(fighter + FM_GROUND, 0);
    fighter_to_floor(fighter);
    guest_call_cdecl(gfn::fighter_face_opponent, {fighter});
    guest_call_cdecl(gfn::fighter_spawn_floor_effect, {fighter});
}

bool fighter_facing(guest_addr fighter) { return guest_ld8(fighter + FM_FACING) != 0; }

double fighter_mirror(guest_addr fighter, double value) { return fighter_facing(fighter) ? value : -value; }

double fighter_by_facing(guest_addr fighter, guest_addr facing0, guest_addr facing1)
{
    return guest_ldf32(fighter_facing(fighter) ? facing1 : facing0);
}

uint32_t fighter_anim_set(guest_addr fighter, uint8_t group, uint8_t index)
{
    return guest_call_cdecl(gfn::anim_fighter_set, {fighter, group, index});
}

bool fighter_anim_step(guest_addr fighter) { return (guest_call_cdecl(gfn::anim_fighter_step, {fighter}) & 0x80) != 0; }

void fighter_super_keep(guest_addr fighter)
{
    guest_st8(fighter + FM_FLASH_COUNT, 2);
    guest_st8(fighter + FM_SUPER_COUNT, 5);
}

void fighter_super_clear(guest_addr fighter)
{
    guest_st8(fighter + FM_FLASH_VALUE, 0);
    guest_st8(fighter + FM_FLASH_COUNT, 0);
    guest_st8(fighter + FM_SUPER_VALUE, 0);
    guest_st8(fighter + FM_SUPER_COUNT, 0);
}

void fighter_sub_next(guest_addr fighter, uint32_t byte_offset) { guest_lock_add8(fighter + byte_offset, 1); }

uint32_t fighter_service(GuestEntry service, guest_addr fighter) { return guest_call_cdecl(service, {fighter}); }

// ---- Grabs and throws -------------------------------------------------------------

void fighter_throw_turn(guest_addr fighter, uint8_t turn_bit)
{
    const uint8_t old = guest_ld8(fighter + FM_FACING);
    const uint8_t facing = (guest_ld8(fighter + FM_THROW_DIR) & turn_bit) != 0 ? (uint8_t)(old ^ 1) : old;
    guest_st8(fighter + FM_FACING, facing);
    guest_st16(fighter + FM_DISPLAY_FACING, facing);
}

void fighter_throw_release(guest_addr fighter, uint8_t attack, bool turn)
{
    const guest_addr held = guest_ld32(fighter + FM_LINK);
    guest_st8(fighter + FM_TAG, 0);
    // A release without a held record would write into low guest memory;
    // the thrower's own steps still run.
    if (held != 0) {
        guest_st32(held + FM_THROWER, fighter);
        guest_st8(held + FM_RELEASE, 1);
        guest_st8(held + FM_GROUND, FIGHTER_AIRBORNE);
    }
    guest_call_cdecl(gfn::camera_fighter_request, {fighter, 0, 0});
    const uint8_t facing = guest_ld8(fighter + FM_FACING);
    if (held != 0) {
        guest_st8(held + FM_ATTACK, attack);
        guest_st8(held + FM_FACING, facing);
    }
    if (turn)
        guest_st8(fighter + FM_FACING, (uint8_t)(facing ^ 1));
}

// ---- Requested moves -----------------------------------------------------------------

void fighter_requested_move(guest_addr fighter, const FighterRequestMap* map, uint32_t count, uint8_t state)
{
    guest_st8(fighter + FM_ACTION, 0);
    guest_st8(fighter + FM_SUB2, 0);
    guest_st8(fighter + FM_SUB, 0);
    const int8_t request = (int8_t)guest_ld8(fighter + FM_REQUEST);
    for (uint32_t i = 0; i < count; i++) {
        if (map[i].request == request) {
            guest_st8(fighter + FM_MOVE, map[i].move);
            break;
        }
    }
    guest_call_cdecl(gfn::fighter_set_state, {fighter, state});
}

FighterStackFloats::FighterStackFloats(std::initializer_list<float> values) : size_(4 * (uint32_t)values.size())
{
    GuestCpuState* c = guest_cpu();
    c->esp -= size_;
    addr_ = c->esp;
    uint32_t i = 0;
    for (float v : values)
        guest_stf32(addr_ + 4 * i++, v);
}

FighterStackFloats::~FighterStackFloats() { guest_cpu()->esp += size_; }

// ---- Second entries ------------------------------------------------------------------

void fighter_unwind_frame(uint32_t locals)
{
    GuestCpuState* c = guest_cpu();
    c->esi = guest_ld32(c->esp + locals);
    c->esp += locals + 4;
}
