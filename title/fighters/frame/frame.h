// The move-module frame: what every fighter's move module is built from.
//
// A move module is the character code of one fighter. The common fighter
// code reaches it only through the fighter's 28-word handler table (copied
// from the title image at match start) and through the module's own jump
// tables; every routine is registered at its guest entry, so a module is a
// list of short routines over the helpers below:
//
//   - the handler-table installer;
//   - switch stubs (jump and call form) on a byte of the record;
//   - command checks and the command chain, normal-attack starts and the
//     selectors that choose one, the super pick and requested moves;
//   - move states: arming an attack entry, the motion step with its
//     single-precision rounding, the landing reset, facing mirrors,
//     value/countdown pairs, grabs and throws.
//
// All record offsets are decimal, as the title's fighter record lays them
// out; all values that a routine stores come from the title image or from
// the routine's own immediates.
#pragma once

#include <bit>
#include <cstdint>
#include <initializer_list>

#include "runtime/core/dispatch.h"
#include "runtime/core/guest_mem.h"

// ---- The fighter record, as move modules use it ---------------------------------
// Named for the modules' roles (a command's move id, a move's phase bytes);
// the fighter library names the same offsets for its own (lib/fighter_record.h).

enum : uint32_t {
    FM_CHARACTER = 1,        // u8
    FM_SIDE = 2,             // u8, 0 or 1
    FM_ACTION = 5,           // u8, top routine level of the state
    FM_SUB = 6,              // u8, sub-state (phase)
    FM_SUB2 = 7,             // u8, second sub-state
    FM_TIMER = 28,           // u16 move timer (signed tests, locked updates)
    FM_WORD30 = 30,          // u16 second per-move word
    FM_COUNTER = 32,         // u8 per-move counter or request
    FM_THROW_DIR = 34,       // u8 throw direction bits
    FM_X = 52,               // f32
    FM_Y = 56,               // f32, upward
    FM_VX = 92,              // f32
    FM_VY = 96,              // f32
    FM_AX = 104,             // f32
    FM_AY = 108,             // f32
    FM_DISPLAY_FACING = 320, // u16 copy of the facing for the effect spawners
    FM_FRAME0 = 336,         // u8 frame byte 0
    FM_TAG = 337,            // u8 frame byte 1, the tag
    FM_FRAME11 = 347,        // u8 frame byte 11: an attack entry to arm
    FM_FRAME17 = 353,        // u8 frame byte 17
    FM_ANIM_SUB = 360,       // u8 animation index
    FM_ANIM = 361,           // u8 animation group
    FM_CONTACT = 434,        // u8 contact result of the armed attack
    FM_HOLD = 436,           // u8 hold flag
    FM_ATTACK = 437,         // u8 attack entry number (bit 7 a flag)
    FM_CMD_STRENGTH = 439,   // u8 command strength
    FM_STRENGTH = 443,       // u8 strength of the current normal attack
    FM_ATTACK_PARAM = 448,   // u16, cleared when an entry is armed
    FM_HIT_RECORD = 452,     // u32 record the attack hit
    FM_THROWER = 456,        // u32 on a held fighter: its thrower
    FM_ATTACK_BOOK = 472,    // u32, cleared when an entry is armed
    FM_LINK = 476,           // u32 grab partner
    FM_LINK2 = 480,          // u32 grab partner
    FM_STATE = 484,          // u8 action state
    FM_PREV_STATE = 485,     // u8
    FM_FACING = 486,         // u8
    FM_AIR_ONCE = 488,       // u8 once-per-airborne flag
    FM_AIR_USES = 490,       // u8 two 4-bit air-attack allowances
    FM_BUTTON = 508,         // u8 button strength 0-2 of a normal attack
    FM_MOVE = 509,           // u8 move id
    FM_THROW_MARK = 510,     // u8
    FM_REACTION = 511,       // u8 reaction a throw leaves on the opponent
    FM_RELEASE = 522,        // u8 held fighter's release reaction
    FM_THROW_ID = 523,       // u8
    FM_GROUND = 525,         // u8 0 standing, 1 crouching, 2 airborne
    FM_DIRS = 526,           // u16 latched direction bits
    FM_DIRS_HIGH = 527,      // u8 its high byte
    FM_JUMP = 528,           // u8 jump phase
    FM_KIND = 530,           // u8 button kind
    FM_SELECT = 531,         // u8 per-module selector byte
    FM_MODE = 534,           // u8
    FM_OPPONENT = 544,       // u32
    FM_SUPER_KIND = 617,     // u8
    FM_SUPER_LATER = 620,    // u8 super move id for a later start
    FM_WORK = 696,           // 128-byte move work area
    FM_SUPER_VALUE = 827,    // u8 value ...
    FM_SUPER_COUNT = 828,    // ... and its countdown
    FM_KIND6_VALUE = 1028,   // u8 value ...
    FM_KIND6_COUNT = 1029,   // ... and its countdown
    FM_MOVE_DATA = 1032,     // u32 guest address of the MoveDataEntry word
    FM_FLASH_COUNT = 1036,   // u8 countdown ...
    FM_FLASH_VALUE = 1037,   // ... of this value
    FM_POWER = 1056,         // u32 guest address of the side's power-level byte
    FM_FLOOR = 1072,         // f32
    FM_HANDLERS = 1084,      // u32 guest address of the handler-table buffer
    FM_REQUEST = 1245,       // s8 requested-move byte
    FM_COMPUTER = 1345,      // u8 computer-controlled
};

enum : uint32_t {
    FIGHTER_WORK_SIZE = 128,
    FIGHTER_HANDLER_SLOTS = 28,
    FIGHTER_STATE_NORMAL = 20,
    FIGHTER_STATE_SPECIAL = 21,
    FIGHTER_STATE_SUPER = 29,
    FIGHTER_AIRBORNE = 2,
};

// The per-side move counters in the match record (MATCH_RECORD_PTR names it).
enum : uint32_t {
    MATCH_MOVE_COUNTERS = 124, // u16 per side
};

// ---- Image constants ---------------------------------------------------------------

inline float image_f32(guest_addr a) { return guest_ldf32(a); }
// A float immediate by its 32-bit pattern, exactly as the title writes it.
inline float f32_of(uint32_t bits) { return std::bit_cast<float>(bits); }
inline double image_f64(guest_addr a) { return guest_ldf64(a); }

// ---- Installer ---------------------------------------------------------------------

// Copies the 28 words of a module's handler table from the image into the
// buffer the record's +1084 names; the buffer's last 16 bytes stay as they
// are. Leaves eax one word past the last destination word and edx 0, as the
// title's copier does.
void fighter_install_handler_table(guest_addr fighter, guest_addr source);

// ---- Switch stubs ------------------------------------------------------------------

// Jump form: the word at table + 4 x byte takes over with the stub's own
// stack argument (and the fighter in eax, which short targets take). The
// byte is not bounded beyond the mask: its values are those the module and
// the common code write. A word that names nothing is reported and acts as
// a return with eax 0. Sets eax to the target's.
void fighter_switch_jump(guest_addr table, uint32_t byte_offset, uint8_t mask = 0xFF);
// Call form: the word at table + 4 x (+6 or another byte) is called with
// (fighter, fighter + 696); sets eax to its result.
void fighter_switch_call(guest_addr table, uint32_t byte_offset = FM_SUB);
// The same on an explicit fighter (for a stub that adjusts the record
// around the call); returns the callee's eax.
uint32_t fighter_switch_call_on(guest_addr fighter, guest_addr table, uint32_t byte_offset = FM_SUB);

// ---- Command checks and the chain --------------------------------------------------

// Calls a routine that takes the fighter in esi (checks, normal-attack
// starts, per-kind frames), keeping esi; returns its eax.
uint32_t fighter_call_esi(GuestEntry routine, guest_addr fighter);
inline uint32_t fighter_run_check(GuestEntry check, guest_addr fighter) { return fighter_call_esi(check, fighter); }

enum FighterCheckResult : uint8_t {
    CHECK_AL,  // the chain tests al
    CHECK_EAX, // the chain tests the whole eax
};
struct FighterChainCheck {
    GuestEntry check;
    FighterCheckResult result;
};

// The command chain: the four shared checks, the module's own in priority
// order (fighter in esi), then both shared tail checks, the chain's result
// the second's. Returns the chain's eax.
uint32_t fighter_chain_run(guest_addr fighter, const FighterChainCheck* checks, uint32_t count);

// One command check (fighter in esi). The condition runs after the match
// and before any write; it may refuse (no writes), accept, or end the
// check with 1 at once without starting anything.
enum FighterCondition : uint8_t {
    COND_REFUSE,
    COND_ACCEPT,
    COND_STOP_TRUE,
};
using FighterConditionFn = FighterCondition (*)(guest_addr fighter);

enum FighterMatcher : uint8_t {
    CMD_MATCH_RECORD,    // fighter_match_command(fighter, record, fighter + slot)
    CMD_MATCH_SHARED,    // fighter_match_shared_command(fighter), tested on eax
    CMD_MATCH_SHARED_ID, // fighter_cmd_shared(fighter, computer id = record)
};

struct FighterCommandCheck {
    FighterMatcher matcher;
    guest_addr record; // command record (or the computer id for CMD_MATCH_SHARED_ID)
    uint32_t slot;     // input-check slot offset in the record
    uint8_t move;
    uint8_t state;                // 21 or 29
    bool latch;                   // latch the command buttons from the slot
    FighterConditionFn condition; // null: none
};

// Runs the check and returns 1 or 0.
uint32_t fighter_command_check(guest_addr fighter, const FighterCommandCheck& c);

// Starts move `move` in `state`: +509, +5 = +6 = +7 = 0, fighter_set_state.
void fighter_start_move(guest_addr fighter, uint8_t move, uint8_t state);

// The side's power level (signed, as the checks compare it).
int8_t fighter_power_level(guest_addr fighter);

// The once-per-airborne rule: in the air with jump phase 0 the check may
// fire only while +488 is 0, and then sets it. Elsewhere it always may.
FighterCondition fighter_air_once(guest_addr fighter, bool only_when_airborne);

// The super pick: the first row whose command matched and whose power
// condition holds writes +620 and ends with 1; none ends with 0.
enum FighterPowerRule : uint8_t {
    POWER_ANY,      // no condition
    POWER_NONZERO,  // any non-zero level
    POWER_AT_LEAST, // a level at least `level` (signed)
};
bool fighter_power_ok(guest_addr fighter, FighterPowerRule rule, int8_t level);

struct FighterSuperPick {
    guest_addr record;
    uint32_t slot;
    FighterPowerRule power;
    int8_t level;
    bool ground_only; // refused while airborne
    uint8_t move;
};
uint32_t fighter_super_pick(guest_addr fighter, const FighterSuperPick* rows, uint32_t count);

// ---- Normal attacks ----------------------------------------------------------------

// The writes of one strength row: +361 (when anim >= 0) and +360, +437,
// the sound (none when sound < 0), +1032 := move_data, +443 := strength.
struct FighterStrengthRow {
    int16_t anim; // -1: +361 left as it is
    uint8_t sub;
    uint8_t attack;
    int16_t sound;
    guest_addr move_data;
};
void fighter_strength_row(guest_addr fighter, const FighterStrengthRow& row, uint8_t strength);
// The common tail: clear u16 +448, +434 and u32 +472, count the start, then
// anim_fighter_set(fighter, anim, +360). Sets eax to that call's.
void fighter_normal_tail(guest_addr fighter, uint8_t anim);
// A whole plain start: +361 := first_anim (when >= 0), the row of the
// strength (none above 2), then the tail with `anim` (< 0: the new +361).
void fighter_normal_start(guest_addr fighter, int16_t first_anim, const FighterStrengthRow rows[3], int16_t anim);

// The selector: start [kind == 1][ground == 1] with the fighter in esi;
// sets eax to the start's.
struct FighterSelectorStarts {
    GuestEntry kind0_standing, kind0_crouching, kind1_standing, kind1_crouching;
};
void fighter_select_start(guest_addr fighter, const FighterSelectorStarts& s, bool x_motion_first);
// Calls one start with the fighter in esi and returns its eax.
inline uint32_t fighter_call_start(GuestEntry start, guest_addr fighter) { return fighter_call_esi(start, fighter); }

// ---- Move states --------------------------------------------------------------------

// Counts one attack start on the side's 16-bit move counter (locked).
void fighter_count_move(guest_addr fighter);
// Clears u16 +448, +434 and u32 +472 (the tail of arming, without +437).
void fighter_clear_attack(guest_addr fighter);
// Arms attack entry n: +437, then the clears and the count.
void fighter_arm(guest_addr fighter, uint8_t n);
// Arms the entry a frame byte names, when it is non-zero, clearing it.
// Returns whether it armed.
bool fighter_arm_from_frame(guest_addr fighter, uint32_t frame_byte);

// Float fields: each sum in double precision, stored rounded to single.
void fighter_add_f32(guest_addr field, double delta);
void fighter_set_f32(guest_addr field, double value);
// The motion step: x += vx; vx += ax; y += vy; vy += ay; or its halves.
void fighter_motion_step(guest_addr fighter);
void fighter_motion_x(guest_addr fighter);
void fighter_motion_y(guest_addr fighter);
// vx = vy = ax = ay = 0.
void fighter_stop_motion(guest_addr fighter);
// y := floor (the 32 bits copied).
void fighter_to_floor(guest_addr fighter);
// y at or below the floor (false for NaN).
bool fighter_on_floor(guest_addr fighter);
// The landing reset: velocities and accelerations 0, +528 = +525 = 0, y :=
// floor, then fighter_face_opponent and fighter_spawn_floor_effect.
void fighter_landing_reset(guest_addr fighter);

// Facing: the value for facing non-zero, negated for facing 0; or one of
// two image floats by facing.
bool fighter_facing(guest_addr fighter);
double fighter_mirror(guest_addr fighter, double value);
double fighter_by_facing(guest_addr fighter, guest_addr facing0, guest_addr facing1);

// Animation: set (group, index) and step; the step reports the end of the
// animation (al negative).
uint32_t fighter_anim_set(guest_addr fighter, uint8_t group, uint8_t index);
bool fighter_anim_step(guest_addr fighter);

// Value/countdown pairs that the super states keep alive every frame
// (+1036 := 2, +828 := 5) and clear together when they end.
void fighter_super_keep(guest_addr fighter);
void fighter_super_clear(guest_addr fighter);

// A byte of a sub-state advanced by one (locked or plain: the same result
// on one thread; locked keeps the title's atomicity).
void fighter_sub_next(guest_addr fighter, uint32_t byte_offset = FM_SUB);

// Service calls with the fighter as the one stack argument.
uint32_t fighter_service(GuestEntry service, guest_addr fighter);

// ---- Grabs and throws -------------------------------------------------------------

// The throw's first-frame turn: +486 flips only when the throw-direction
// bit is set; +320 ends equal to +486.
void fighter_throw_turn(guest_addr fighter, uint8_t turn_bit);
// Releases the held fighter (+476) on a tag: t +456 := thrower, t +522 := 1,
// t +525 := 2, camera (0, 0), t +437 := attack, t +486 := thrower's facing,
// and when `turn` the thrower's facing flips. A null link writes nothing to
// a held record (low guest memory is no record).
void fighter_throw_release(guest_addr fighter, uint8_t attack, bool turn);

// ---- Requested moves -----------------------------------------------------------------

// +5 = +7 = +6 = 0; +509 := the move of the request byte +1245 (values
// outside the map keep +509); then fighter_set_state(fighter, state).
struct FighterRequestMap {
    int8_t request;
    uint8_t move;
};
void fighter_requested_move(guest_addr fighter, const FighterRequestMap* map, uint32_t count, uint8_t state);

// A block of floats in the calling routine's own guest stack frame, for
// services that take an offset by address; given back when it goes.
class FighterStackFloats {
public:
    FighterStackFloats(std::initializer_list<float> values);
    ~FighterStackFloats();
    FighterStackFloats(const FighterStackFloats&) = delete;
    FighterStackFloats& operator=(const FighterStackFloats&) = delete;
    guest_addr addr() const { return addr_; }

private:
    guest_addr addr_;
    uint32_t size_;
};

// ---- Second entries ------------------------------------------------------------------

// A routine entered in its middle finds its own frame on the guest stack:
// `locals` bytes, then the saved esi, then the return address. Restores esi
// and removes the locals and the saved esi; the declared return then pops
// the return address. Such entries are declared UNDECLARED (the contract
// check cannot see the frame they unwind).
void fighter_unwind_frame(uint32_t locals);
