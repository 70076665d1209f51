// Computer control, once a frame: the bookkeeping of the work area, whether
// the fighter may think, the decision loop and the hold-down rule; the
// nearest-opponent scan; and the two resets every other part relies on.
#include <initializer_list>

#include "runtime/core/insn_helpers.h"
#include "title/core/entries/platform.h"
#include "title/fighters/cpu/cpu_work.h"

namespace {

// States in which a held down request keeps pressing down.
bool holds_down_in(uint8_t state) { return state == 5 || state == 6 || state == 9 || state == 20; }

// The behaviour stop takes the fighter in esi; esi is ours to keep.
void behaviour_stop(guest_addr fighter)
{
    GuestCpuState* c = guest_cpu();
    const uint32_t esi = c->esi;
    c->esi = fighter;
    guest_call_cdecl(gfn::ai_behaviour_stop, {});
    c->esi = esi;
}

double abs_against_zero(double v) { return v < (double)guest_ldf32(FLIB_ZERO) ? -v : v; }

} // namespace

GUEST_FUNCTION(ai_frame)
{
    const guest_addr f = guest_arg32(0);
    guest_st8(f + AI_PASSES, 0);
    guest_st8(f + AI_COMMAND_REQUEST, 0);
    const guest_addr gs = guest_ld32(GAME_STATE_PTR);
    if (guest_ld8(gs + GS_FLAGS_2E) != 0)
        guest_st8(f + AI_SCRIPT_SET, AI_SCRIPT_SET_ALL_COMPUTER);
    guest_st16(f + AI_INPUT, 0);
    if (const uint8_t n = guest_ld8(f + AI_COUNTDOWN); n != 0)
        guest_st8(f + AI_COUNTDOWN, (uint8_t)(n - 1));
    if (guest_ld8(f + FR_TEAM_POSITION) != 0)
        return;
    const uint8_t side = guest_ld8(f + FR_SIDE);
    if (guest_ld8(AI_SIDE_HOLD) & (1u << (side & 7)))
        return;
    if (guest_ld8(f + FR_HITSTOP) != 0)
        return;
    if (const uint8_t n = guest_ld8(f + AI_COUNTDOWN_FIELD); n != 0)
        guest_st8(f + AI_COUNTDOWN_FIELD, (uint8_t)(n - 1));
    if (guest_ld8(MATCH_PHASE_BYTE) > AI_PHASE_FIGHT_OVER) {
        guest_call_cdecl(gfn::ai_restart_neutral, {f});
        return;
    }
    if (guest_ld8(MATCH_FLAGS_BYTE) & AI_MATCH_NO_DECISIONS)
        return;
    if (guest_ld8(guest_ld32(f + FR_OPPONENT) + AI_OPPONENT_SUSPENDS) != 0)
        return;

    // The step loop's pass limit (+1118 counts across calls) ends this loop.
    uint32_t again;
    do {
        if (guest_call_cdecl(gfn::ai_reaction_scan, {f}) == 2)
            behaviour_stop(f);
        guest_call_cdecl(gfn::ai_note_contact, {f});
        again = guest_call_cdecl(gfn::ai_step_loop, {f});
    } while (again == 1);

    const uint8_t hold = guest_ld8(f + AI_HOLD_DOWN);
    if (hold != 0) {
        if (hold != guest_ld8(f + AI_HOLD_DOWN_PREV) || holds_down_in(guest_ld8(f + FR_STATE)))
            guest_lock_or16(f + AI_INPUT, INPUT_DOWN);
        else
            guest_st8(f + AI_HOLD_DOWN, 0);
    }
    guest_st8(f + AI_HOLD_DOWN_PREV, guest_ld8(f + AI_HOLD_DOWN));
    guest_st8(f + AI_HIT_PHASE_PREV, guest_ld8(f + FR_MOVE_PHASE));
}

GUEST_FUNCTION(ai_scan_fighters)
{
    const guest_addr f = guest_arg32(0);
    const double own_x = guest_ldf32(f + FR_X);
    const guest_addr opponent = guest_ld32(f + FR_OPPONENT);
    double best = abs_against_zero((double)guest_ldf32(opponent + FR_X) - own_x);
    const uint32_t other = (guest_ld8(f + FR_SIDE) ^ 1u) & 1u;
    guest_addr chosen = 0;
    for (uint32_t m = 0; m < 3; m++) {
        const guest_addr c = fighter_record_at(other + 2 * m);
        if (guest_ld8(c + FR_IN_PLAY) == 0)
            continue;
        const double d = abs_against_zero((double)guest_ldf32(c + FR_X) - own_x);
        if (best >= d) {
            // By the candidate's own record index, as the title takes it;
            // an index past the six records keeps the record examined.
            const uint8_t k = guest_ld8(c + FR_RECORD_INDEX);
            chosen = k < FIGHTER_RECORD_COUNT ? fighter_record_at(k) : c;
            best = d;
        }
    }
    // No candidate taken: the current opponent is the nearest one.
    if (chosen == 0)
        chosen = opponent;
    const double unit = guest_ldf32(AI_UNIT_X);
    guest_stf32(f + AI_DISTANCE, (float)best);
    guest_stf32(f + AI_HEIGHT, (float)((double)guest_ldf32(chosen + FR_Y) - (double)guest_ldf32(f + FR_Y)));
    guest_stf32(f + AI_GAP, (float)(best - (double)guest_ld8(chosen + AI_GAP_REACH_BYTE) * unit));
}

GUEST_FUNCTION(ai_clear_request)
{
    const guest_addr f = guest_arg32(0);
    const guest_addr gs = guest_ld32(GAME_STATE_PTR);
    const uint8_t side = guest_ld8(f + FR_SIDE);
    if (guest_ld8(gs + GS_FLAGS_2E) == 0 && (guest_ld8(gs + GS_SIDE_MARKER) & (1u << (side & 7))))
        return;
    guest_st8(f + AI_PASS_PEAK, 0);
    guest_st8(f + AI_COUNTER, 0);
    guest_call_cdecl(gfn::ai_restart_neutral, {f});
}

GUEST_FUNCTION(ai_restart_neutral)
{
    const guest_addr f = guest_arg32(0);
    for (guest_addr o : std::initializer_list<guest_addr>{AI_BEHAVIOUR, AI_SCRATCH_1106, AI_HIT_PHASE_PREV,
                                                          AI_SCRIPT_SET, AI_LEVEL, AI_COUNTDOWN})
        guest_st8(f + o, 0);
    guest_st8(f + AI_ATTACK_ENTRY, AI_NO_ATTACK);
    guest_st8(f + AI_RESTARTED, 0xFF);
    const guest_addr t = guest_ld32(f + AI_TABLE_MAIN);
    const guest_addr list = t + guest_ld32(t + guest_ld32(t + 4));
    const uint8_t n = guest_ld8(list + (guest_call_cdecl(gfn::rng_next, {}) & 31));
    ai_cursor_start(ai_cursor(f, AI_CURSOR_MAIN), t + guest_ld32(t + guest_ld32(t + 8) + 4 * n), n);
    guest_call_cdecl(gfn::ai_reset_step_state, {f});
}

GUEST_FUNCTION(ai_reset_step_state)
{
    const guest_addr f = guest_arg32(0);
    guest_st8(f + AI_RETRIES, 0);
    guest_st8(f + AI_COUNTDOWN_FIELD, 0);
    guest_st32(f + AI_REFUSALS, 0);
    for (guest_addr o : std::initializer_list<guest_addr>{
             AI_WAIT_FLAGS, AI_JUMP_REQUEST, AI_RESUME_REQUEST, (guest_addr)FR_OVER_FIGHTER, AI_HOLD,
             AI_SUBSCRIPT_ACTIVE, AI_SCRATCH_1210, AI_SCRATCH_1139, AI_SCRATCH_1211, AI_HOLD_DOWN, AI_HOLD_DOWN_PREV})
        guest_st8(f + o, 0);
    guest_st16(f + AI_DELAY_COUNT, 0);
    guest_st8(f + AI_PREV_OPCODE, 0);
}

GUEST_MODULE_LIST(title_fighters_ai_frame_functions, "title/fighters/cpu/frame", TITLE_AI_FRAME_FUNCTIONS);
