// Computer control: ops whose action lasts several frames. Walk or dash
// toward the opponent until a chosen attack would reach it, step back over a
// distance, or request a command with its buttons and direction. Each
// raises the phase so that its continuation runs in the following frames.
#include "runtime/core/insn_helpers.h"
#include "title/fighters/cpu/cpu_work.h"
#include "title/game/entries/fighter_library.h"

namespace {

enum : guest_addr {
    AP_TARGET = 1120,       // u32: attack entry number, or distance
    AP_START = 1124,        // u32: input word (command) or start x
    AP_STATE = 1128,        // u32: the state the fighter must stay in
    AP_HELD_INPUT = 1132,   // u32: the input held each frame
    AP_CALLBACK = 1196,     // u32: routine the command continuation calls
    AP_FRAME_LIMIT = 1206,  // u8
    AP_SCRATCH_1107 = 1107, // u8
    AP_BUTTON_439 = 1214,   // u8
    AP_BUTTON_530 = 1215,   // u8
    AP_BUTTON_526 = 1216,   // u16
};

enum : uint32_t {
    CLASS_MOVE = 0,
    CLASS_COMMAND = 3,
    STATE_WALK = 1,
    STATE_DASH = 10,
    APPROACH_FRAMES = 180,
    CHARACTER_MOVE_ROUTINES = 48,
    HELD_FORWARD = 0x800,
    HELD_BACK = 0x400,
};

inline constexpr guest_addr MOVE_ROUTINES_48 = 0x2EA788; // u32 per move number
inline constexpr guest_addr RETURN_ZERO_ROUTINE = 0x1A680;

uint8_t facing(guest_addr f) { return guest_ld8(f + FR_FACING); }
uint16_t forward(guest_addr f) { return (uint16_t)(((facing(f) * 3u) << 10) ^ INPUT_FORWARD); }
uint16_t backward(guest_addr f) { return (uint16_t)(((facing(f) * 3u) << 10) ^ INPUT_BACK); }
bool at_edge(guest_addr f, uint32_t mask)
{
    const int8_t edge = (int8_t)guest_ld8(f + FR_EDGE_CONTACT);
    return edge != 0 && (edge & mask);
}
void raise_phase(guest_addr f) { guest_st8(f + AI_PHASE, (uint8_t)(guest_ld8(f + AI_PHASE) + 1)); }

uint32_t skip(guest_addr f, guest_addr cursor) { return guest_call_cdecl(gfn::ai_skip_block, {f, cursor}); }

uint32_t approach_wait(guest_addr f, guest_addr cursor)
{
    if (guest_ld8(f + FR_STATE) != guest_ld32(f + AP_STATE))
        return skip(f, cursor);
    if ((uint8_t)(guest_lock_add8(f + AP_FRAME_LIMIT, 0xFF) - 1) == 0)
        return skip(f, cursor);
    if (guest_ld8(AI_SEPARATED) != 0)
        return skip(f, cursor);
    if (at_edge(f, 2u >> facing(f)))
        return skip(f, cursor);
    if (guest_call_cdecl(gfn::ai_attack_entry_reaches, {f, guest_ld32(f + FR_OPPONENT), guest_ld32(f + AP_TARGET)})) {
        guest_st8(f + AI_PHASE, 1);
        guest_st8(f + AI_RETRIES, 0);
        return AI_GO_ON;
    }
    guest_st16(f + AI_INPUT, (uint16_t)guest_ld32(f + AP_HELD_INPUT));
    guest_st8(f + FR_TRAVEL, 0);
    return AI_DONE;
}

// Enters the walk with the held input the walk start reads, then clears it.
void enter_walk(guest_addr f, uint16_t held)
{
    guest_st16(f + FR_INPUT_REL, held);
    guest_call_cdecl(gfn::fighter_set_state_enter, {f, STATE_WALK});
    guest_st16(f + FR_INPUT_REL, 0);
}

uint32_t walk_until_reach(guest_addr f, guest_addr cursor)
{
    ai_fetch(f, cursor, 0);
    const uint32_t b = ai_fetch(f, cursor, 1);
    if (guest_ld8(AI_SEPARATED) != 0)
        return AI_DONE;
    guest_st32(f + AP_TARGET, b);
    raise_phase(f);
    const uint16_t w = forward(f);
    guest_st32(f + AP_STATE, STATE_WALK);
    guest_st32(f + AP_HELD_INPUT, w);
    guest_st8(f + AP_FRAME_LIMIT, APPROACH_FRAMES);
    guest_st16(f + AI_INPUT, w);
    enter_walk(f, HELD_FORWARD);
    return guest_call_cdecl(gfn::ai_approach_wait, {f, cursor});
}

uint32_t issue_command(guest_addr f, guest_addr cursor)
{
    ai_fetch(f, cursor, 0);
    raise_phase(f);
    guest_st8(f + AI_SCRATCH_1106, 0);
    guest_st8(f + AP_SCRATCH_1107, 0);
    guest_st8(f + AI_COMMAND_REQUEST, 1);
    guest_st8(f + AI_COMMAND_ID, (uint8_t)ai_fetch(f, cursor, 1));
    guest_st32(f + AP_TARGET, ai_fetch(f, cursor, 1));
    guest_st8(f + AP_BUTTON_530, (uint8_t)ai_fetch(f, cursor, 1));
    guest_st8(f + AP_BUTTON_439, (uint8_t)ai_fetch(f, cursor, 1));
    const uint16_t w = (uint16_t)(ai_fetch(f, cursor, 1) << 8);
    guest_st16(f + AP_BUTTON_526, w);
    const uint16_t turned = ai_mirror_input(w, facing(f));
    guest_st16(f + AI_INPUT, turned);
    guest_st32(f + AP_START, turned);
    const guest_addr routine = guest_ld8(f + FR_CHARACTER) == CHARACTER_MOVE_ROUTINES
                                   ? guest_ld32(MOVE_ROUTINES_48 + 4 * guest_ld32(f + AP_TARGET))
                                   : RETURN_ZERO_ROUTINE;
    guest_st32(f + AP_CALLBACK, routine);
    return AI_DONE;
}

} // namespace

AI_OP(ai_op_issue_command)
{
    if (!ai_gate_action(f, CLASS_COMMAND))
        return AI_DONE;
    if (guest_call_cdecl(gfn::ai_wait_gate, {f, cursor}) == 0)
        return AI_DONE;
    return issue_command(f, cursor);
}

GUEST_FUNCTION(ai_op_issue_command_gated)
{
    GuestCpuState* c = guest_cpu();
    const guest_addr f = c->esi;
    const guest_addr cursor = c->edi;
    const uint32_t r = c->eax == 0 ? AI_DONE : issue_command(f, cursor);
    c->edi = guest_ld32(c->esp);
    c->esi = guest_ld32(c->esp + 4);
    c->esp += 8;
    c->eax = r;
}

AI_OP(ai_approach_wait) { return approach_wait(f, cursor); }

AI_OP(ai_op_dash_until_reach)
{
    if (!ai_gate_state(f, CLASS_MOVE))
        return AI_DONE;
    ai_fetch(f, cursor, 0);
    const uint32_t b = ai_fetch(f, cursor, 1);
    raise_phase(f);
    guest_st32(f + AP_TARGET, b);
    guest_st32(f + AP_STATE, STATE_DASH);
    guest_st32(f + AP_HELD_INPUT, 0);
    guest_st8(f + AP_FRAME_LIMIT, APPROACH_FRAMES);
    guest_call_cdecl(gfn::fighter_set_state_enter, {f, STATE_DASH});
    return guest_call_cdecl(gfn::ai_approach_wait, {f, cursor});
}

AI_OP(ai_op_walk_until_reach)
{
    if (!ai_gate_state(f, CLASS_MOVE))
        return AI_DONE;
    return walk_until_reach(f, cursor);
}

GUEST_FUNCTION(ai_op_walk_until_reach_ungated) { guest_cpu()->eax = ai_second_entry(walk_until_reach); }

AI_OP(ai_op_walk_back)
{
    if (!ai_gate_state(f, CLASS_MOVE))
        return AI_DONE;
    ai_fetch(f, cursor, 0);
    const uint32_t distance = ai_fetch(f, cursor, 3);
    if (guest_call_cdecl(gfn::ai_find_threat, {f}) != 0)
        return AI_DONE;
    guest_st32(f + AP_TARGET, distance);
    guest_stf32(f + FR_Y, guest_ldf32(f + FR_FLOOR));
    guest_st32(f + AP_START, guest_ld32(f + FR_X));
    guest_st8(f + FR_TRAVEL, 1);
    if (at_edge(f, 1u << facing(f)))
        return AI_DONE;
    raise_phase(f);
    const uint16_t w = backward(f);
    guest_st32(f + AP_STATE, STATE_WALK);
    guest_st32(f + AP_HELD_INPUT, w);
    guest_st16(f + AI_INPUT, w);
    enter_walk(f, HELD_BACK);
    return guest_call_cdecl(gfn::ai_walk_back_wait, {f, cursor});
}

GUEST_MODULE_LIST(title_fighters_ai_approach_functions, "title/fighters/cpu/approach", TITLE_AI_APPROACH_FUNCTIONS);
GUEST_MODULE_LIST(title_fighters_ai_approach_at_functions, "title/fighters/cpu/approach_at",
                  TITLE_AI_APPROACH_AT_FUNCTIONS);
