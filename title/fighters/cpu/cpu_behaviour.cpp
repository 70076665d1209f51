// Computer control: the behaviour routines, which draw a script on entry and
// then run it step by step; the script draws from the per-character
// candidate lists; the script set that follows health and round time; and
// the chance gates scaled by the computer level.
#include "runtime/core/mlog.h"
#include "title/core/entries/platform.h"
#include "title/fighters/cpu/cpu_work.h"

MLOG_MODULE("[CPU] ");

namespace {

enum : uint32_t {
    GATE_OWN_TABLE = 0,
    GATE_SHARED_1 = 1,
    GATE_SHARED_2 = 2,
    TABLE_GROUP_NUMBERED = 2,
    BEHAVIOUR_ENTRY_SIZE = 12,
    BEHAVIOUR_FIRST_NUMBERED = 2,
    CHANCE_MASK = 31,
};

uint32_t rng_draw() { return guest_call_cdecl(gfn::rng_next, {}) & CHANCE_MASK; }

uint8_t computer_level() { return (uint8_t)guest_ld16(AI_COMPUTER_LEVEL); }

guest_addr numbered_entry(guest_addr table, uint32_t n)
{
    return table + BEHAVIOUR_ENTRY_SIZE * n - BEHAVIOUR_ENTRY_SIZE * BEHAVIOUR_FIRST_NUMBERED;
}

// The behaviour stop takes the fighter in esi; esi is ours to keep.
void behaviour_stop(guest_addr fighter)
{
    GuestCpuState* c = guest_cpu();
    const uint32_t esi = c->esi;
    c->esi = fighter;
    guest_call_cdecl(gfn::ai_behaviour_stop, {});
    c->esi = esi;
}

uint32_t run_cursor(guest_addr f, uint32_t slot)
{
    GuestCpuState* c = guest_cpu();
    c->eax = f;
    c->ecx = slot;
    return guest_call_cdecl(gfn::ai_run_cursor, {});
}

enum class Entry {
    Main,
    Alt,
    Numbered,
    React
};

struct BehaviourShape {
    uint32_t slot;
    bool updates_set;
    bool ends_when_idle;
};

// The end test of the engaged and reaction behaviours: the opponent idle and
// no hold. True when the behaviour ended (the result is then 1).
bool ends_when_idle(guest_addr f)
{
    if (guest_ld8(f + AI_HOLD) != 0)
        return false;
    const guest_addr o = guest_ld32(f + FR_OPPONENT);
    if (guest_ld8(o + FR_MOVE_PHASE) != 0)
        return false;
    const uint8_t other = guest_ld8(o + FR_STATE);
    const uint8_t own = guest_ld8(f + FR_STATE);
    if (!(other <= 1 || (own >= 5 && own <= 9)))
        return false;
    behaviour_stop(f);
    guest_call_cdecl(gfn::ai_note_contact, {f});
    return true;
}

void draw_on_entry(guest_addr f, Entry e)
{
    switch (e) {
    case Entry::Main:
        if (guest_ld8(MATCH_FLAGS_BYTE) & AI_MATCH_SPECIAL)
            guest_st8(f + AI_SCRIPT_SET, AI_SCRIPT_SET_SPECIAL);
        guest_call_cdecl(gfn::ai_start_script, {f, 0, AI_CURSOR_MAIN});
        break;
    case Entry::Alt:
        guest_call_cdecl(gfn::ai_start_script, {f, 1, AI_CURSOR_ALT});
        break;
    case Entry::Numbered:
        guest_call_cdecl(gfn::ai_start_script, {f, guest_ld8(f + AI_BEHAVIOUR), AI_CURSOR_NUMBERED});
        break;
    case Entry::React:
        guest_call_cdecl(gfn::ai_start_reaction_script, {f});
        break;
    }
}

uint32_t behaviour(guest_addr f, Entry e, const BehaviourShape& shape)
{
    if (shape.ends_when_idle && ends_when_idle(f))
        return AI_GO_ON;
    const uint8_t phase = guest_ld8(f + AI_PHASE);
    if (phase == 2)
        return guest_call_cdecl(gfn::ai_continue_op, {f, ai_cursor(f, shape.slot)});
    if (phase > 2)
        return AI_DONE;
    if (phase == 0) {
        guest_st8(f + AI_PHASE, 1);
        draw_on_entry(f, e);
    }
    if (shape.updates_set && !(guest_ld8(MATCH_FLAGS_BYTE) & AI_MATCH_SPECIAL) &&
        guest_call_cdecl(gfn::ai_update_script_set, {f}) == 1)
        guest_call_cdecl(gfn::ai_start_script, {f, 0, shape.slot});
    return run_cursor(f, shape.slot);
}

// The chance bytes of chance number n in table group k; 0 when the gate
// selects none (a shared table asked for outside group 2, or a gate byte the
// title's table does not hold).
guest_addr chance_bytes(guest_addr f, uint32_t n, uint32_t k)
{
    const uint8_t gate = guest_ld8(AI_CHANCE_GATES + n);
    switch (gate) {
    case GATE_OWN_TABLE: {
        const guest_addr t = guest_ld32(f + AI_TABLE_MAIN + 4 * k);
        const guest_addr e = k == TABLE_GROUP_NUMBERED ? numbered_entry(t, n) : t;
        return t + guest_ld32(e);
    }
    case GATE_SHARED_1:
    case GATE_SHARED_2:
        if (k != TABLE_GROUP_NUMBERED)
            return 0;
        return guest_ld32((gate == GATE_SHARED_1 ? AI_SHARED_CHANCES_1 : AI_SHARED_CHANCES_2) + 4 * n);
    default: {
        static bool reported = false;
        if (!reported) {
            reported = true;
            LOG_WARN("chance %u has gate %u; no chance table, the chance fails\n", n, gate);
        }
        return 0;
    }
    }
}

} // namespace

GUEST_FUNCTION(ai_behaviour_main)
{
    const guest_addr f = guest_arg32(0);
    guest_cpu()->eax = behaviour(f, Entry::Main, {AI_CURSOR_MAIN, true, false});
}

GUEST_FUNCTION(ai_behaviour_alt)
{
    const guest_addr f = guest_arg32(0);
    guest_cpu()->eax = behaviour(f, Entry::Alt, {AI_CURSOR_ALT, true, false});
}

GUEST_FUNCTION(ai_behaviour_scripted)
{
    const guest_addr f = guest_arg32(0);
    guest_cpu()->eax = behaviour(f, Entry::Numbered, {AI_CURSOR_NUMBERED, false, false});
}

GUEST_FUNCTION(ai_behaviour_engaged)
{
    const guest_addr f = guest_arg32(0);
    guest_cpu()->eax = behaviour(f, Entry::Numbered, {AI_CURSOR_NUMBERED, false, true});
}

// The engaged behaviour past its end test.
GUEST_FUNCTION(ai_behaviour_engaged_tail)
{
    const guest_addr f = guest_arg32(0);
    guest_cpu()->eax = behaviour(f, Entry::Numbered, {AI_CURSOR_NUMBERED, false, false});
}

GUEST_FUNCTION(ai_behaviour_alt_continue)
{
    GuestCpuState* c = guest_cpu();
    const guest_addr f = c->esi;
    const guest_addr cursor = c->eax;
    const uint32_t r = guest_call_cdecl(gfn::ai_continue_op, {f, cursor});
    c->esi = guest_ld32(c->esp);
    c->esp += 4;
    c->eax = r;
}

GUEST_FUNCTION(ai_behaviour_react)
{
    const guest_addr f = guest_arg32(0);
    guest_cpu()->eax = behaviour(f, Entry::React, {AI_CURSOR_NUMBERED, false, true});
}

GUEST_FUNCTION(ai_start_script)
{
    const guest_addr f = guest_arg32(0);
    const uint32_t key = guest_arg32(1);
    const uint32_t slot = guest_arg32(2) & 3;
    const guest_addr t = guest_ld32(f + AI_TABLE_MAIN + 4 * slot);
    guest_addr entry, list;
    if (slot == AI_CURSOR_NUMBERED) {
        entry = numbered_entry(t, key);
        list = t + guest_ld32(entry + 4);
    } else {
        entry = t;
        list = t + guest_ld32(t + guest_ld32(t + 4) + 4 * guest_ld8(f + AI_SCRIPT_SET));
    }
    const uint8_t n = guest_ld8(list + rng_draw());
    ai_cursor_start(ai_cursor(f, slot), t + guest_ld32(t + guest_ld32(entry + 8) + 4 * n), n);
    guest_call_cdecl(gfn::ai_reset_step_state, {f});
}

GUEST_FUNCTION(ai_start_reaction_script)
{
    const guest_addr f = guest_arg32(0);
    const guest_addr attacker = guest_ld32(f + AI_ATTACKER);
    const uint8_t e = guest_ld8(f + AI_ATTACK_ENTRY);
    const uint8_t r = guest_ld8(guest_ld32(attacker + FR_ATTACKS) + FLIB_ATTACK_ENTRY_SIZE * e + 25);
    const guest_addr t = guest_ld32(f + AI_TABLE_REACTION);
    const guest_addr entry = t + BEHAVIOUR_ENTRY_SIZE * r;
    const uint8_t n = guest_ld8(t + guest_ld32(entry + 4) + rng_draw());
    ai_cursor_start(ai_cursor(f, AI_CURSOR_NUMBERED), t + guest_ld32(t + guest_ld32(entry + 8) + 4 * n), n);
    guest_call_cdecl(gfn::ai_reset_step_state, {f});
}

GUEST_FUNCTION(ai_update_script_set)
{
    const guest_addr f = guest_arg32(0);
    GuestCpuState* c = guest_cpu();
    c->eax = 0;
    if (guest_ld8(f + AI_HOLD) != 0 || guest_ld8(guest_ld32(GAME_STATE_PTR) + GS_FLAGS_2E) != 0)
        return;
    const int16_t health = (int16_t)guest_ld16(f + FR_HEALTH);
    const uint8_t by_health = guest_ld8(AI_SET_BY_HEALTH + (guest_addr)(int32_t)(health >> 3));
    const int32_t t = (int8_t)guest_ld8(AI_ROUND_SECONDS);
    const int32_t slot = 2 * (t / 10) + (t % 10 >= 5 ? 1 : 0);
    const uint8_t by_time = guest_ld8(AI_SET_BY_TIME + (guest_addr)slot);
    const uint8_t set = by_health >= by_time ? by_health : by_time;
    if (set == guest_ld8(f + AI_SCRIPT_SET))
        return;
    guest_st8(f + AI_SCRIPT_SET, set);
    c->eax = 1;
}

GUEST_FUNCTION(ai_random_pick)
{
    const guest_addr f = guest_arg32(0);
    const uint32_t n = guest_arg32(1);
    const uint32_t k = guest_arg32(2);
    const guest_addr bytes = chance_bytes(f, n, k);
    guest_cpu()->eax = bytes != 0 && rng_draw() < guest_ld8(bytes + computer_level()) ? 1 : 0;
}

GUEST_FUNCTION(ai_random_amount)
{
    const uint32_t index = guest_arg32(1);
    const guest_addr base = guest_ld32(AI_AMOUNT_BASES + 4 * index);
    const guest_addr offsets = guest_ld32(AI_AMOUNT_OFFSETS + 4 * index);
    const int32_t r = (int8_t)guest_ld8(offsets + rng_draw()) + (int8_t)guest_ld8(base + computer_level());
    guest_cpu()->eax = r < 0 ? 0 : (uint32_t)r;
}

GUEST_MODULE_LIST(title_fighters_ai_behaviour_functions, "title/fighters/cpu/behaviour", TITLE_AI_BEHAVIOUR_FUNCTIONS);
GUEST_MODULE_LIST(title_fighters_ai_behaviour_at_functions, "title/fighters/cpu/behaviour_at",
                  TITLE_AI_BEHAVIOUR_AT_FUNCTIONS);
