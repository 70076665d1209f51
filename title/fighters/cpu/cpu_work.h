// Computer control: the work area of the fighter record (+1104 .. +1345),
// the title-image tables the decision reads, and the routines of the
// decision machine (frame, step loop, behaviours, script flow).
//
// A computer fighter speaks to the command code through three channels of
// its record, read exactly as a human's pad: the input word +1264, the
// command request +1137 with its id +1116, and the button choice
// +1214..+1216.
#pragma once

#include <cstdint>

#include "runtime/core/dispatch.h"
#include "title/fighters/lib/fighter_record.h"
#include "title/game/entries/fighter_behaviour.h"

enum : guest_addr {
    AI_BEHAVIOUR = 1104,        // u8: index into the behaviour routine table
    AI_PHASE = 1105,            // u8: 0 entered, 1 script runs, 2 op continues
    AI_SCRATCH_1106 = 1106,     // u8
    AI_OPCODE = 1108,           // u8: last opcode fetched
    AI_PREV_OPCODE = 1109,      // u8
    AI_DELAY_COUNT = 1110,      // u16
    AI_HOLD_DOWN = 1114,        // u8: hold request for the down bit
    AI_HOLD_DOWN_PREV = 1115,   // u8
    AI_COMMAND_ID = 1116,       // u8
    AI_PASSES = 1118,           // u8: decision passes this frame
    AI_PASS_PEAK = 1119,        // s8
    AI_SCRIPT_SET = 1136,       // u8
    AI_COMMAND_REQUEST = 1137,  // u8
    AI_RETRIES = 1138,          // u8
    AI_SCRATCH_1139 = 1139,     // u8
    AI_CURSORS = 1140,          // ScriptCursor x 4
    AI_SUBSCRIPT_NUMBER = 1170, // u8
    AI_SUBSCRIPT_ACTIVE = 1172, // u8
    AI_HOLD = 1174,             // u8
    AI_HIT_PHASE_PREV = 1175,   // u8
    AI_GAP = 1176,              // f32
    AI_DISTANCE = 1180,         // f32
    AI_HEIGHT = 1184,           // f32
    AI_REACH = 1188,            // f32
    AI_LEVEL = 1192,            // u8
    AI_WAIT_FLAGS = 1193,       // u8: bits 7, 4, 1, 0
    AI_JUMP_REQUEST = 1194,     // s8
    AI_RESUME_REQUEST = 1195,   // u8
    AI_ATTACK_ENTRY = 1204,     // u8: 255 none
    AI_COUNTDOWN_FIELD = 1208,  // u8
    AI_COUNTDOWN = 1209,        // u8
    AI_SCRATCH_1210 = 1210,     // u8
    AI_SCRATCH_1211 = 1211,     // u8
    AI_RESTARTED = 1212,        // u8
    AI_COUNTER = 1213,          // s8
    AI_REFUSALS = 1220,         // u32: bit n, behaviour n refused
    AI_OPERAND = 1224,          // u32 / f32
    AI_ATTACKER = 1228,         // u32
    AI_INPUT = 1264,            // u16

    // ScriptCursor, 8 bytes.
    CURSOR_SCRIPT = 0, // u32
    CURSOR_OFFSET = 4, // u16
    CURSOR_NUMBER = 6, // u8
    CURSOR_COUNT = 7,  // u8
};

enum : uint32_t {
    AI_CURSOR_SIZE = 8,
    AI_CURSOR_MAIN = 0,
    AI_CURSOR_ALT = 1,
    AI_CURSOR_NUMBERED = 2,
    AI_CURSOR_SUB = 3,
    AI_TABLE_MAIN = 408, // u32 script tables, one per cursor slot, then reactions, sub-scripts
    AI_TABLE_REACTION = 420,
    AI_TABLE_SUB = 424,

    AI_GO_ON = 1,
    AI_DONE = 0,
    AI_RETHINK = 2,
    AI_PASS_LIMIT = 31,
    AI_NO_ATTACK = 255,
    AI_SCRIPT_SET_ALL_COMPUTER = 7,
    AI_SCRIPT_SET_SPECIAL = 8,
    AI_PHASE_FIGHT_OVER = 4, // match phases above it: no decisions
    AI_MATCH_NO_DECISIONS = 0x02,
    AI_MATCH_SPECIAL = 0x04,
    AI_OPPONENT_SUSPENDS = 585,
    AI_OPERAND_KINDS = 5,
    AI_SCAN_NEST_OPS = 96, // opcodes from here open a nested block
    AI_SCAN_CASE_FIRST = 3,
    AI_SCAN_CASE_LAST = 73,
    AI_GAP_REACH_BYTE = 334, // u8 of the chosen record
};

// Title-image tables and guest data.
inline constexpr guest_addr AI_BEHAVIOUR_TABLE = 0x2EB000;  // u32 routine per behaviour
inline constexpr guest_addr AI_OP_LENGTHS = 0x2EA5C0;       // u8 per opcode
inline constexpr guest_addr AI_STATE_CLASSES = 0x2EB060;    // u16 per state
inline constexpr guest_addr AI_UNIT_X = 0x2CDE90;           // f32
inline constexpr guest_addr AI_UNIT_Y = 0x2C7BDC;           // f32
inline constexpr guest_addr AI_CHANCE_GATES = 0x2EB03C;     // u8 per chance number
inline constexpr guest_addr AI_SHARED_CHANCES_1 = 0x2EACE4; // u32 per chance number
inline constexpr guest_addr AI_SHARED_CHANCES_2 = 0x2EAD04; // u32 per chance number
inline constexpr guest_addr AI_AMOUNT_BASES = 0x2EAF88;     // u32 per index
inline constexpr guest_addr AI_AMOUNT_OFFSETS = 0x2EAF8C;   // u32 per index
inline constexpr guest_addr AI_SET_BY_HEALTH = 0x2EB0A8;    // u8 per health / 8
inline constexpr guest_addr AI_SET_BY_TIME = 0x2EB0C8;      // u8 per 5 seconds
inline constexpr guest_addr AI_SKIP_CASES = 0x43A24;        // u8 per opcode 3-73
inline constexpr guest_addr AI_SKIP_END_CASES = 0x43B34;    // u8 per opcode 3-73
inline constexpr guest_addr AI_COMPUTER_LEVEL = 0x653902;   // s16, 0-31
inline constexpr guest_addr AI_ROUND_SECONDS = 0x5F8F46;    // s8
inline constexpr guest_addr AI_SIDE_HOLD = 0x5F8EF8;        // u8: bit 1 << side, that side does not think

// Cursor slot n of a fighter.
inline guest_addr ai_cursor(guest_addr fighter, uint32_t n) { return fighter + AI_CURSORS + AI_CURSOR_SIZE * n; }
// Points a cursor at the start of script number n.
inline void ai_cursor_start(guest_addr cursor, guest_addr script, uint8_t number)
{
    guest_st32(cursor + CURSOR_SCRIPT, script);
    guest_st16(cursor + CURSOR_OFFSET, 0);
    guest_st8(cursor + CURSOR_NUMBER, number);
    guest_st8(cursor + CURSOR_COUNT, 0);
}

// Frame and work area. All cdecl, argument 1 the fighter.
#define TITLE_AI_FRAME_FUNCTIONS(FN) \
    FN(ai_frame, CDECL, 1)           \
    FN(ai_scan_fighters, CDECL, 1)   \
    FN(ai_clear_request, CDECL, 1)   \
    FN(ai_restart_neutral, CDECL, 1) \
    FN(ai_reset_step_state, CDECL, 1)
TITLE_AI_FRAME_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_fighters_ai_frame_functions;

// Step loop, cursors, operands and gates. ai_run_subscript takes the fighter
// in eax; ai_run_cursor the fighter in eax and the slot in ecx.
#define TITLE_AI_STEP_FUNCTIONS(FN)      \
    FN(ai_step_loop, CDECL, 1)           \
    FN(ai_run_subscript, CDECL, 0)       \
    FN(ai_run_cursor, CDECL, 0)          \
    FN(ai_note_contact, CDECL, 1)        \
    FN(ai_fetch_operand, CDECL, 3)       \
    FN(ai_state_permits, CDECL, 2)       \
    FN(ai_state_permits_46540, CDECL, 2) \
    FN(ai_action_gate, CDECL, 2)         \
    FN(ai_wait_gate, CDECL, 2)
TITLE_AI_STEP_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_fighters_ai_step_functions;

// The opcode fetch entered through the operand fetch's own jump table: the
// cursor in eax, its current byte's address in ecx, the fetch's arguments
// still on the stack.
#define TITLE_AI_STEP_AT_FUNCTIONS(FN) FN(ai_fetch_opcode_at, 0x4648E, CDECL, 3)
TITLE_AI_STEP_AT_FUNCTIONS(GUEST_DECLARE_AT)
extern const GuestFunctionList title_fighters_ai_step_at_functions;

// Behaviours, script draws and chances.
#define TITLE_AI_BEHAVIOUR_FUNCTIONS(FN)   \
    FN(ai_behaviour_main, CDECL, 1)        \
    FN(ai_behaviour_alt, CDECL, 1)         \
    FN(ai_behaviour_scripted, CDECL, 1)    \
    FN(ai_behaviour_engaged, CDECL, 1)     \
    FN(ai_behaviour_react, CDECL, 1)       \
    FN(ai_start_script, CDECL, 3)          \
    FN(ai_start_reaction_script, CDECL, 1) \
    FN(ai_update_script_set, CDECL, 1)     \
    FN(ai_random_pick, CDECL, 3)           \
    FN(ai_random_amount, CDECL, 2)
TITLE_AI_BEHAVIOUR_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_fighters_ai_behaviour_functions;

// The engaged behaviour's tail, entered with the fighter as argument 1; the
// alternative behaviour's continuing step, entered with the fighter in esi,
// its cursor in eax and the caller's esi saved above the return address.
#define TITLE_AI_BEHAVIOUR_AT_FUNCTIONS(FN)          \
    FN(ai_behaviour_engaged_tail, 0x45288, CDECL, 1) \
    FN(ai_behaviour_alt_continue, 0x45183, REGISTER, 0)
TITLE_AI_BEHAVIOUR_AT_FUNCTIONS(GUEST_DECLARE_AT)
extern const GuestFunctionList title_fighters_ai_behaviour_at_functions;

// Script flow. ai_condition_result takes the fighter in eax, the condition
// in ecx and the cursor in edx; the others (fighter, cursor).
#define TITLE_AI_FLOW_FUNCTIONS(FN)   \
    FN(ai_condition_result, CDECL, 0) \
    FN(ai_skip_block, CDECL, 2)       \
    FN(ai_skip_to_end, CDECL, 2)      \
    FN(ai_op_skip_block, CDECL, 2)    \
    FN(ai_op_wait_then_skip, CDECL, 2)
TITLE_AI_FLOW_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_fighters_ai_flow_functions;

// Incoming attacks and attack reach. Register arguments: ai_attack_box_threat
// eax box, ecx fighter, ebx attack entry address; ai_attack_box_touches edi
// target, esi box; ai_box_overlap_x eax object A, edx object B;
// ai_box_overlap_xy eax box in B, ecx object A, edi object B;
// ai_attack_code_reaches eax target, esi box.
#define TITLE_AI_REACH_FUNCTIONS(FN)         \
    FN(ai_threat_bits, CDECL, 1)             \
    FN(ai_find_threat, CDECL, 1)             \
    FN(ai_attack_box_threat, CDECL, 1)       \
    FN(ai_attack_box_touches, CDECL, 1)      \
    FN(ai_box_overlap_x, CDECL, 2)           \
    FN(ai_box_overlap_xy, CDECL, 1)          \
    FN(ai_attack_code_reaches, CDECL, 1)     \
    FN(ai_attack_entry_reaches, CDECL, 3)    \
    FN(ai_area_hits_opponent, CDECL, 2)      \
    FN(ai_area_hits_attack_object, CDECL, 2) \
    FN(ai_area_overlap_x, CDECL, 1)          \
    FN(ai_area_overlap_y, CDECL, 1)
TITLE_AI_REACH_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_fighters_ai_reach_functions;

inline constexpr uint32_t AI_NO_REACH_BITS = 0x475553AB; // 54611.668: no attack box ahead

// Behaviour requests and the reaction routines of the scan (fighter and the
// current behaviour level).
#define TITLE_AI_REQUEST_FUNCTIONS(FN)       \
    FN(ai_request_behaviour, CDECL, 3)       \
    FN(ai_clear_refusal, CDECL, 2)           \
    FN(ai_react_hit_end_ground, CDECL, 2)    \
    FN(ai_react_hit_end_air, CDECL, 2)       \
    FN(ai_react_state_17_left, CDECL, 2)     \
    FN(ai_react_opponent_state_10, CDECL, 2) \
    FN(ai_react_opponent_state_14, CDECL, 2) \
    FN(ai_react_opponent_state_3, CDECL, 2)  \
    FN(ai_react_incoming_attack, CDECL, 2)
TITLE_AI_REQUEST_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_fighters_ai_request_functions;

// The incoming-attack reaction past its level test.
#define TITLE_AI_REQUEST_AT_FUNCTIONS(FN) FN(ai_react_incoming_attack_unlimited, 0x44F1A, CDECL, 2)
TITLE_AI_REQUEST_AT_FUNCTIONS(GUEST_DECLARE_AT)
extern const GuestFunctionList title_fighters_ai_request_at_functions;

// Condition ops, each (fighter, cursor). The second entries begin behind
// their gate, the fighter in esi and the caller's esi saved on the stack
// above the return address.
#define TITLE_AI_CONDITION_FUNCTIONS(FN)           \
    FN(ai_op_if_opponent_ground, CDECL, 2)         \
    FN(ai_op_if_character_value, CDECL, 2)         \
    FN(ai_op_if_own_byte, CDECL, 2)                \
    FN(ai_op_if_own_health, CDECL, 2)              \
    FN(ai_op_if_opponent_health, CDECL, 2)         \
    FN(ai_op_if_team_health, CDECL, 2)             \
    FN(ai_op_if_opponent_team_health, CDECL, 2)    \
    FN(ai_op_if_opponent_walk_dir, CDECL, 2)       \
    FN(ai_op_if_attack_reaches, CDECL, 2)          \
    FN(ai_op_if_threat_hittable, CDECL, 2)         \
    FN(ai_op_if_area_hits_opponent, CDECL, 2)      \
    FN(ai_op_if_area_hits_attack_object, CDECL, 2) \
    FN(ai_op_if_throw_possible, CDECL, 2)          \
    FN(ai_op_if_own_flag_clear, CDECL, 2)          \
    FN(ai_op_if_level, CDECL, 2)                   \
    FN(ai_op_chance, CDECL, 2)                     \
    FN(ai_op_if_power_level, CDECL, 2)             \
    FN(ai_op_if_counter_above, CDECL, 2)           \
    FN(ai_op_if_match_value, CDECL, 2)             \
    FN(ai_op_if_gap_in_window, CDECL, 2)           \
    FN(ai_op_if_height_motion, CDECL, 2)
TITLE_AI_CONDITION_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_fighters_ai_condition_functions;

#define TITLE_AI_CONDITION_AT_FUNCTIONS(FN)                            \
    FN(ai_op_if_threat_hittable_ungated, 0x44396, REGISTER, 0)         \
    FN(ai_op_if_area_hits_opponent_ungated, 0x44446, REGISTER, 0)      \
    FN(ai_op_if_area_hits_attack_object_ungated, 0x444E6, REGISTER, 0) \
    FN(ai_op_if_throw_possible_ungated, 0x44676, REGISTER, 0)          \
    FN(ai_op_if_gap_in_window_ungated, 0x441BC, REGISTER, 0)           \
    FN(ai_op_if_height_motion_ungated, 0x44586, REGISTER, 0)
TITLE_AI_CONDITION_AT_FUNCTIONS(GUEST_DECLARE_AT)
extern const GuestFunctionList title_fighters_ai_condition_at_functions;

// Runs an op's body from its second entry: the fighter from esi, the cursor
// from the op's frame, and the saved esi popped on the way out.
template <typename Body> uint32_t ai_second_entry(Body body)
{
    GuestCpuState* c = guest_cpu();
    const guest_addr f = c->esi;
    const guest_addr cursor = guest_ld32(c->esp + 12);
    const uint32_t r = body(f, cursor);
    c->esi = guest_ld32(c->esp);
    c->esp += 4;
    return r;
}

// The body of an op: fighter and cursor from the stack, the result in eax.
#define AI_OP(name)                                             \
    static uint32_t name##_op(guest_addr f, guest_addr cursor); \
    GUEST_FUNCTION(name)                                        \
    {                                                           \
        const guest_addr f = guest_arg32(0);                    \
        const guest_addr cursor = guest_arg32(1);               \
        guest_cpu()->eax = name##_op(f, cursor);                \
    }                                                           \
    static uint32_t name##_op(guest_addr f, guest_addr cursor)

// Shared by the op modules: an operand through the fetch, the condition
// result, and the two gates.
uint32_t ai_fetch(guest_addr f, guest_addr cursor, uint32_t kind);
uint32_t ai_condition(guest_addr f, guest_addr cursor, bool condition);
bool ai_gate_action(guest_addr f, uint32_t action_class);
bool ai_gate_state(guest_addr f, uint32_t action_class);

// The reaction scan, the behaviour stop (fighter in esi), the reactions of
// the guard and throw situations, the two level setters and the guard
// decision of a computer defender.
#define TITLE_AI_SCAN_FUNCTIONS(FN)      \
    FN(ai_reaction_scan, CDECL, 1)       \
    FN(ai_behaviour_stop, CDECL, 0)      \
    FN(ai_react_throw, CDECL, 2)         \
    FN(ai_react_state_18_left, CDECL, 2) \
    FN(ai_react_state_19_left, CDECL, 2) \
    FN(ai_set_level_0, CDECL, 1)         \
    FN(ai_set_level_1, CDECL, 1)         \
    FN(ai_guard_decide, CDECL, 1)
TITLE_AI_SCAN_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_fighters_ai_scan_functions;

// Ops that steer the script machine, each (fighter, cursor).
#define TITLE_AI_SCRIPT_OP_FUNCTIONS(FN)      \
    FN(ai_op_call_subscript_by_gap, CDECL, 2) \
    FN(ai_op_end_subscript, CDECL, 2)         \
    FN(ai_op_set_hold, CDECL, 2)              \
    FN(ai_op_clear_hold, CDECL, 2)            \
    FN(ai_op_start_countdown, CDECL, 2)       \
    FN(ai_op_untouchable_frames, CDECL, 2)    \
    FN(ai_op_yield, CDECL, 2)                 \
    FN(ai_op_wait_frames_b, CDECL, 2)         \
    FN(ai_op_wait_random_frames, CDECL, 2)    \
    FN(ai_op_end_behaviour, CDECL, 2)         \
    FN(ai_op_chance_behaviour_1, CDECL, 2)    \
    FN(ai_op_chance_behaviour_1_b, CDECL, 2)  \
    FN(ai_op_enter_behaviour_1, CDECL, 2)
TITLE_AI_SCRIPT_OP_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_fighters_ai_script_op_functions;

// Approach, retreat and command ops, each (fighter, cursor), and the
// approach's per-frame step. The command op's second entry begins at the
// test of the wait gate's result in eax, the fighter in esi, the cursor in
// edi, the caller's esi and edi saved on the stack (edi on top).
#define TITLE_AI_APPROACH_FUNCTIONS(FN)  \
    FN(ai_op_issue_command, CDECL, 2)    \
    FN(ai_op_dash_until_reach, CDECL, 2) \
    FN(ai_op_walk_until_reach, CDECL, 2) \
    FN(ai_op_walk_back, CDECL, 2)        \
    FN(ai_approach_wait, CDECL, 2)
TITLE_AI_APPROACH_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_fighters_ai_approach_functions;

#define TITLE_AI_APPROACH_AT_FUNCTIONS(FN)              \
    FN(ai_op_issue_command_gated, 0x43847, REGISTER, 0) \
    FN(ai_op_walk_until_reach_ungated, 0x449C6, REGISTER, 0)
TITLE_AI_APPROACH_AT_FUNCTIONS(GUEST_DECLARE_AT)
extern const GuestFunctionList title_fighters_ai_approach_at_functions;

inline constexpr guest_addr AI_SEPARATED = 0x5F8F0C; // u8: bit k, record k pushed apart this frame

// An input word turned to the fighter's facing: for facing 1 the bits
// 0x400 and 0x800 trade places.
inline uint16_t ai_mirror_input(uint16_t w, uint8_t facing)
{
    return (w & INPUT_HORIZONTAL) ? (uint16_t)(w ^ ((facing * 3u) << 10)) : w;
}

// Movement ops and the guard op, each (fighter, cursor), with the walk
// back's and the guard's per-frame steps.
#define TITLE_AI_MOVE_FUNCTIONS(FN)              \
    FN(ai_op_walk_forward, CDECL, 2)             \
    FN(ai_op_back_dash, CDECL, 2)                \
    FN(ai_op_walk_past_opponent, CDECL, 2)       \
    FN(ai_op_hold_forward_to_opponent, CDECL, 2) \
    FN(ai_op_hold_toward_opponent, CDECL, 2)     \
    FN(ai_op_hold_toward_opponent_air, CDECL, 2) \
    FN(ai_op_walk_to_opponent, CDECL, 2)         \
    FN(ai_op_walk_to_opponent_random, CDECL, 2)  \
    FN(ai_walk_back_wait, CDECL, 2)              \
    FN(ai_op_set_counter_hits, CDECL, 2)         \
    FN(ai_op_set_release_hits, CDECL, 2)         \
    FN(ai_op_guard, CDECL, 2)                    \
    FN(ai_guard_wait, CDECL, 2)
TITLE_AI_MOVE_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_fighters_ai_move_functions;

#define TITLE_AI_MOVE_AT_FUNCTIONS(FN) FN(ai_op_hold_forward_to_opponent_ungated, 0x43168, REGISTER, 0)
TITLE_AI_MOVE_AT_FUNCTIONS(GUEST_DECLARE_AT)
extern const GuestFunctionList title_fighters_ai_move_at_functions;

// Command request ops and the command hold, button and direction ops, each
// (fighter, cursor); the hold routines take the fighter alone.
#define TITLE_AI_BUTTON_FUNCTIONS(FN)           \
    FN(ai_command_hold_wait, CDECL, 2)          \
    FN(ai_op_set_follow_up, CDECL, 2)           \
    FN(ai_op_request_command_122, CDECL, 2)     \
    FN(ai_op_request_command_123, CDECL, 2)     \
    FN(ai_op_request_partner_command, CDECL, 2) \
    FN(ai_op_request_command_126, CDECL, 2)     \
    FN(ai_op_tap_button_g0, CDECL, 2)           \
    FN(ai_op_tap_button_g1, CDECL, 2)           \
    FN(ai_op_press_dir_g0b, CDECL, 2)           \
    FN(ai_op_press_dir_g1b, CDECL, 2)           \
    FN(ai_op_press_dir_button_g0, CDECL, 2)     \
    FN(ai_op_press_dir_button_g1, CDECL, 2)     \
    FN(ai_op_press_attack, CDECL, 2)            \
    FN(ai_hold_back_button, CDECL, 1)           \
    FN(ai_hold_down_button, CDECL, 1)           \
    FN(ai_hold_up_button, CDECL, 1)             \
    FN(ai_hold_up_back_button, CDECL, 1)
TITLE_AI_BUTTON_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_fighters_ai_button_functions;

// The back-and-button hold without its tests: fighter in ecx, facing x 3 in edx.
#define TITLE_AI_BUTTON_AT_FUNCTIONS(FN) FN(ai_hold_back_button_untested, 0x42E80, REGISTER, 0)
TITLE_AI_BUTTON_AT_FUNCTIONS(GUEST_DECLARE_AT)
extern const GuestFunctionList title_fighters_ai_button_at_functions;

// The op dispatchers and the action ops, each (fighter, cursor);
// ai_op_end_phase and the continuations of the movements likewise.
#define TITLE_AI_ACTION_FUNCTIONS(FN)              \
    FN(ai_op_dispatch, CDECL, 2)                   \
    FN(ai_continue_op, CDECL, 2)                   \
    FN(ai_op_end_phase, CDECL, 1)                  \
    FN(ai_op_move_state10, CDECL, 2)               \
    FN(ai_op_walk_input, CDECL, 2)                 \
    FN(ai_op_jump, CDECL, 2)                       \
    FN(ai_op_jump13, CDECL, 2)                     \
    FN(ai_op_jump13_free, CDECL, 2)                \
    FN(ai_op_jump13_waited, CDECL, 2)              \
    FN(ai_op_wait_frames, CDECL, 2)                \
    FN(ai_wait_frames, CDECL, 2)                   \
    FN(ai_op_hold_down_on, CDECL, 2)               \
    FN(ai_op_hold_down_off, CDECL, 2)              \
    FN(ai_op_set_wait_flags_81, CDECL, 2)          \
    FN(ai_op_set_wait_flags_91, CDECL, 2)          \
    FN(ai_op_skip_after_jump, CDECL, 2)            \
    FN(ai_op_skip_after_jump13, CDECL, 2)          \
    FN(ai_op_request_block_end, CDECL, 2)          \
    FN(ai_op_clear_wait_flags, CDECL, 2)           \
    FN(ai_op_clear_skip_after_jump, CDECL, 2)      \
    FN(ai_op_clear_block_end, CDECL, 2)            \
    FN(ai_op_nop, CDECL, 2)                        \
    FN(ai_op_set_walk_flag, CDECL, 2)              \
    FN(ai_op_skip_float, CDECL, 2)                 \
    FN(ai_op_set_retries, CDECL, 2)                \
    FN(ai_op_set_countdown, CDECL, 2)              \
    FN(ai_op_restart_neutral, CDECL, 2)            \
    FN(ai_op_call_subscript, CDECL, 2)             \
    FN(ai_op_call_random_subscript, CDECL, 2)      \
    FN(ai_op_call_subscript_by_opponent, CDECL, 2) \
    FN(ai_op_call_subscript_by_level, CDECL, 2)
TITLE_AI_ACTION_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_fighters_ai_action_functions;

// The dash past the opponent has two entries to one body; the countdown op
// a second entry in the bytes before it.
#define TITLE_AI_ACTION_AT_FUNCTIONS(FN)              \
    FN(ai_op_dash_past_opponent, 0x41808, CDECL, 2)   \
    FN(ai_op_dash_past_opponent_b, 0x41810, CDECL, 2) \
    FN(ai_op_set_countdown_early, 0x41E78, CDECL, 2)
TITLE_AI_ACTION_AT_FUNCTIONS(GUEST_DECLARE_AT)
extern const GuestFunctionList title_fighters_ai_action_at_functions;

// The continuations of the movements; ai_start_walk_to_opponent takes the
// fighter in esi and the cursor as its one stack argument.
#define TITLE_AI_CONTINUE_FUNCTIONS(FN)      \
    FN(ai_move_distance_wait, CDECL, 2)      \
    FN(ai_move_distance_wait_b, CDECL, 2)    \
    FN(ai_pass_opponent_wait, CDECL, 2)      \
    FN(ai_pass_opponent_wait_b, CDECL, 2)    \
    FN(ai_pass_opponent_wait_dir, CDECL, 2)  \
    FN(ai_pass_opponent_wait_air, CDECL, 2)  \
    FN(ai_pass_opponent_wait_walk, CDECL, 2) \
    FN(ai_start_walk_to_opponent, CDECL, 1)
TITLE_AI_CONTINUE_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_fighters_ai_continue_functions;
