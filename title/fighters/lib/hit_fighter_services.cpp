#include "title/fighters/lib/hit_fighter_services.h"

#include "runtime/core/insn_helpers.h"
#include "title/core/entries/platform.h"

namespace {

double x87(double v) { return title_x87_round(v); }

bool frozen(guest_addr match) { return guest_ld8(match + MR_HOLD) != 0 || guest_ld8(match + MR_PHASE) != MATCH_PHASE_FIGHT; }

// A benched fighter below its recoverable limit regains 1 health every 51
// frames once its delay has run out.
void regen_records()
{
    for (uint32_t k = 0; k < FIGHTER_RECORD_COUNT; k++) {
        const guest_addr r = fighter_record_at(k);
        if (guest_ld8(r + HF_ON_STAGE) != 0 || hit_lds16(r + HF_HEALTH) >= hit_lds16(r + HF_RECOVERABLE) ||
            guest_ld16(r + HF_REGEN_DELAY) != 0)
            continue;
        const int16_t before = (int16_t)guest_lock_add16(r + HF_REGEN_COUNT, 0xFFFF);
        if (before <= 0) {
            guest_lock_add16(r + HF_HEALTH, 1);
            guest_st16(r + HF_REGEN_COUNT, REGEN_FRAMES);
        }
    }
}

void move_x(guest_addr f, double dx)
{
    guest_stf32(f + HF_POS_X, title_x87_to_f32(x87((double)guest_ldf32(f + HF_POS_X) + dx)));
}

void scale_set(guest_addr f, uint16_t frames, uint8_t value, bool attack)
{
    guest_st16(f + (attack ? HF_ATTACK_SCALE_FRAMES : HF_DEFENCE_SCALE_FRAMES), frames);
    const guest_addr own = attack ? HF_ATTACK_MOD_T : HF_DEFENCE_MOD_T;
    if (frames == 0) {
        guest_st8(f + own, 0);
        return;
    }
    // One timed scale at a time.
    guest_st8(f + own, value);
    guest_st16(f + (attack ? HF_DEFENCE_SCALE_FRAMES : HF_ATTACK_SCALE_FRAMES), 0);
    guest_st8(f + (attack ? HF_DEFENCE_MOD_T : HF_ATTACK_MOD_T), 0);
    guest_st16(f + HF_SCALE_TIMER, 0);
    guest_st8(f + HF_TIMER_FLAG, 0);
}

} // namespace

GUEST_FUNCTION(fighter_bench_regen)
{
    const guest_addr gs = game_state();
    if (frozen(hit_match()) || guest_ld8(gs + HG_REGEN_OFF_A) != 0 || guest_ld8(gs + HG_REGEN_OFF_B) != 0)
        return;
    regen_records();
}

GUEST_FUNCTION(fighter_bench_regen_entry2) { regen_records(); }
GUEST_FUNCTION(fighter_bench_regen_entry3) { regen_records(); }
GUEST_FUNCTION(fighter_bench_regen_entry4) { regen_records(); }

GUEST_FUNCTION(fighter_bench_regen_delay_tick)
{
    if (frozen(hit_match()))
        return;
    for (uint32_t k = 0; k < FIGHTER_RECORD_COUNT; k++) {
        const guest_addr r = fighter_record_at(k);
        if (guest_ld8(r + HF_ON_STAGE) == 0 && guest_ld16(r + HF_REGEN_DELAY) != 0)
            guest_lock_add16(r + HF_REGEN_DELAY, 0xFFFF);
    }
}

GUEST_FUNCTION(fighter_hitstop_shake)
{
    const guest_addr f = guest_arg32(0);
    if (guest_ld8(f + HF_ACTIVITY) != 3)
        return;
    const bool first = (HITSTOP_SHAKE_PATTERN >> (guest_ld8(f + HF_HITSTOP) & 31)) & 1;
    double d = guest_ldf32(first ? (guest_addr)HIT_UNIT_X : (guest_addr)SHAKE_SECOND);
    if (guest_ld16(f + HF_FACING_WORD) != 0)
        d = -d;
    move_x(f, d);
}

GUEST_FUNCTION(fighter_stun_shake)
{
    const guest_addr f = guest_arg32(0);
    const uint32_t phase = guest_ld8(game_state() + HG_FRAME_BYTE) & 1;
    move_x(f, x87(hit_lds16(STUN_SHAKE_OFFSETS + 2 * phase) * (double)guest_ldf32(HIT_UNIT_X)));
    const uint8_t counter = guest_ld8(f + HF_HITSTOP);
    if (!(counter & 1))
        guest_call_cdecl(gfn::object_color_effect_update, {f, (counter & 2) ? COLOUR_STUN : 1u});
    if (counter == 0) {
        guest_call_cdecl(gfn::object_color_effect_update, {f, 1});
        guest_st8(f + HF_STUN_STATE, 0);
        guest_st8(f + HF_STUN_49, 0);
    }
}

GUEST_FUNCTION(fighter_stun_gauge_add)
{
    GuestCpuState* c = guest_cpu();
    const guest_addr f = c->eax;
    const uint8_t ground = guest_ld8(f + HF_GROUND);
    if (guest_ld8(f + HF_ACTIVITY) != 0 || ground == 2 || ground == 3 || guest_ld8(f + HF_STATE) == STATE_THROWN ||
        guest_ld16(f + HF_HEALTH) == 0) {
        c->eax = 1;
        return;
    }
    guest_st8(f + HF_STUN_RECOVER, guest_ld8(f + HF_STUN_RELOAD));
    const uint8_t fill =
        (uint8_t)(guest_ld8(f + HF_STUN_FILL) + guest_ld8(guest_ld32(f + HF_ATTACK_ENTRY) + AE_STUN_GAUGE));
    guest_st8(f + HF_STUN_FILL, fill);
    if (fill < guest_ld8(f + HF_STUN_LIMIT)) {
        c->eax = 0;
        return;
    }
    guest_st8(f + HF_STUN_FILL, 0);
    guest_st8(f + HF_STUN_STATE, 0);
    guest_st32(f + HF_PUSH_STORED, 0);
    guest_st32(f + HF_PUSH_STORED_ACC, 0);
    c->eax = 1;
}

GUEST_FUNCTION(fighter_stun_gauge_reset)
{
    const guest_addr f = guest_arg32(0);
    const uint32_t id = guest_ld8(f + OBJ_CHARACTER);
    guest_st8(f + HF_STUN_STATE, 0);
    guest_st8(f + HF_STUN_FILL, 0);
    guest_st8(f + HF_STUN_RELOAD, guest_ld8(STUN_GAUGE_TABLE + 2 * id));
    guest_st8(f + HF_STUN_LIMIT, guest_ld8(STUN_GAUGE_TABLE + 1 + 2 * id));
}

GUEST_FUNCTION(fighter_attack_scale_set)
{
    scale_set(guest_arg32(0), (uint16_t)guest_arg32(1), (uint8_t)guest_arg32(2), true);
}

GUEST_FUNCTION(fighter_defense_scale_set)
{
    scale_set(guest_arg32(0), (uint16_t)guest_arg32(1), (uint8_t)guest_arg32(2), false);
}

GUEST_FUNCTION(fighter_air_velocity)
{
    const guest_addr f = guest_arg32(0);
    if (guest_ldf32(f + HF_VEL_Y) > guest_ldf32(AIR_SPEED_UP))
        guest_stf32(f + HF_VEL_Y, AIR_SPEED_LIMIT);
    if (guest_ldf32(f + HF_VEL_Y) < guest_ldf32(AIR_SPEED_DOWN))
        guest_stf32(f + HF_VEL_Y, -AIR_SPEED_LIMIT);
}

GUEST_MODULE_LIST(title_fighters_hit_fighter_services_functions, "title/fighters/lib/hit_fighter_services",
                  FIGHTER_SERVICE_FUNCTIONS);
GUEST_MODULE_LIST(title_fighters_hit_fighter_service_entries_functions, "title/fighters/lib/hit_fighter_services",
                  FIGHTER_SERVICE_ENTRIES);
