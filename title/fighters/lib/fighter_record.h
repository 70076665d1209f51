// The fighter record as the fighter library reads it: byte offsets of the
// 1472-byte record (title/core/records.h fixes its size and header), the
// globals of team control the library touches and the title-image tables
// and constants it reads at run time. Offsets are decimal, as the move
// modules write them; every width is given beside the name.
#pragma once

#include <cstdint>
#include <cstring>

#include "title/core/records.h"

enum : guest_addr {
    // Object header as fighters use it.
    FR_IN_PLAY = 0,             // u8: 1 on point, 0 waiting
    FR_CHARACTER = 1,           // u8: character id 0-58
    FR_SIDE = 2,                // u8
    FR_KIND = 3,                // u8: object kind byte
    FR_LINED_UP = 4,            // u8
    FR_MOVE_PHASE = 5,          // u8: 0 free, 1 grabbing, 2 held, 3 hit reaction
    FR_STEP = 6,                // u8: step of the current state
    FR_SUB_STEP = 7,            // u8: index into the sub-step table
    FR_STATE_TIMER = 28,        // u16
    FR_WORD_30 = 30,            // u16
    FR_VARIANT = 32,            // u8: state variant byte
    FR_DIRECTION_CODE = 34,     // u8
    FR_DRAW_ORDER = 36,         // u8: record number + 1
    FR_SELECTION_COPY = 37,     // u8
    FR_BYTE_49 = 49,            // u8
    FR_X = 52,                  // f32
    FR_Y = 56,                  // f32
    FR_Z = 60,                  // f32
    FR_DEPTH_OFFSET = 72,       // s32
    FR_DEPTH_ADJUST = 78,       // s16
    FR_SCALE_X = 80,            // f32 (three)
    FR_VEL_X = 92,              // f32
    FR_VEL_Y = 96,              // f32
    FR_VEL_Z = 100,             // f32
    FR_ACC_X = 104,             // f32
    FR_ACC_Y = 108,             // f32
    FR_ACC_Z = 112,             // f32
    FR_ONES = 116,              // f32 x 4: 1.0 after initialisation
    FR_DISPLAY_280 = 280,       // f32
    FR_DISPLAY_ACTIVE = 316,    // u8
    FR_DISPLAY_317 = 317,       // u8
    FR_DISPLAY_FACING = 320,    // s16
    FR_CHAR_BYTES = 332,        // u8 x 4
    FR_FRAME = 336,             // 20-byte copy of the current frame record
    FR_FRAME_CONTROL = 336,     // u8
    FR_FRAME_TAG = 337,         // u8
    FR_FRAME_ADVANCE = 338,     // u8
    FR_FRAME_CLASS = 346,       // u8: bits 5-7 class, bit 7 attack active
    FR_FRAME_PLACEMENT = 352,   // s8
    FR_FRAME_PTR = 356,         // u32
    FR_ANIM_INDEX = 360,        // u8
    FR_ANIM_GROUP = 361,        // u8
    FR_PLACEMENT_APPLIED = 362, // u8
    FR_BOX_SETS = 380,          // u32
    FR_BOXES = 384,             // u32
    FR_ATTACKS = 388,           // u32: AttackEntry table
    FR_PLACEMENTS = 392,        // u32
    FR_HIT_CLASSES = 432,       // u8 x 2: attack and defend class
    FR_HIT_433 = 433,           // u8
    FR_CONTACT = 434,           // u8: contact flags of the current attack
    FR_HITSTOP = 436,           // u8
    FR_ATTACK_NUMBER = 437,     // u8
    FR_RECORD_INDEX = 440,      // u8: k of record 0x5FA2C0 + 1472 k
    FR_ATTACK_LEVEL = 443,      // u8
    FR_ATTACK_WORDS = 448,      // s16 x 2
    FR_HIT_TARGET = 452,        // u32: record the current attack hit
    FR_HIT_BY = 456,            // u32: the record that hit this one
    FR_LAST_ATTACKER = 460,     // u32: the record that last hit this fighter
    FR_BOX_SET = 468,           // u32: current BoxSetEntry
    FR_LINK = 476,              // u32
    FR_LINK2 = 480,             // u32

    // The fighter's own fields.
    FR_STATE = 484,             // u8
    FR_PREV_STATE = 485,        // u8
    FR_FACING = 486,            // u8
    FR_TRAVEL = 487,            // s8: 0 forward, 1 back, -1 none
    FR_AIR_488 = 488,           // u8
    FR_AIR_ACTION_USED = 489,   // u8
    FR_AIR_NIBBLES = 490,       // u8
    FR_AIR_DAMPED = 491,        // u8
    FR_AIR_FRAMES = 492,        // s8
    FR_AIR_JUMPS = 493,         // u8
    FR_REACTION_494 = 494,      // u8
    FR_REACTION_495 = 495,      // u8
    FR_KO_DONE = 496,           // u8: 255 once the knock-out sound played
    FR_GUARD_ALLOWANCE = 497,   // s8
    FR_GUARD_ANIM = 498,        // u8
    FR_STUN_GUARD = 499,        // u8
    FR_STUN_COUNTER = 501,      // u8
    FR_COUNTDOWN_503 = 503,     // u8
    FR_WORD_504 = 504,          // s16
    FR_WORD_506 = 506,          // s16
    FR_GRABBER = 510,           // u8
    FR_RECOVERY = 513,          // u8
    FR_AUTO_GUARD = 515,        // u8
    FR_NO_GUARD = 516,          // u8
    FR_NO_TEAM = 517,           // u8
    FR_NO_ACT = 518,            // u8
    FR_INPUT_LOCK = 519,        // u8
    FR_CLAMP_SUSPEND = 520,     // u8
    FR_PUSH_EXEMPT = 521,       // u8
    FR_HOLD_STATE = 522,        // u8
    FR_HOLD_FLAGS = 523,        // u8
    FR_GROUND = 525,            // u8: 0 standing, 1 crouching, 2 airborne, 3 lying
    FR_ATTACK_DIRS = 526,       // u16
    FR_JUMP_PHASE = 528,        // u8: 0 none, 1 rising, 2 falling
    FR_EDGE_CONTACT = 529,      // u8: 1 right edge, 2 left edge
    FR_BUTTON_ROW = 530,        // u8
    FR_POSTURE = 531,           // u8
    FR_TIMED_MODE = 532,        // u8
    FR_OVER_FIGHTER = 533,      // u8
    FR_ARMOUR = 534,            // u8: bit 7 heavy
    FR_SAVED_FLOOR_ON = 535,    // u8
    FR_WEIGHT = 539,            // u8
    FR_SAVED_Y = 540,           // f32
    FR_OPPONENT = 544,          // u32
    FR_AIR_GUARDS = 548,        // u8
    FR_GUARD_COUNT = 549,       // u8
    FR_HIT_EFFECT_KIND = 574,   // u8
    FR_HIT_EFFECT_PREV = 575,   // u8
    FR_ATTACK_WORD_576 = 576,   // u16
    FR_DRIFT_ON = 584,          // u8: input drift enabled
    FR_JUGGLE = 585,            // u8
    FR_WINDOW = 586,            // s8
    FR_GRAB_COUNT = 591,        // u8
    FR_DIRS_THIS_FRAME = 592,   // u8
    FR_BYTE_593 = 593,          // u8
    FR_BYTE_594 = 594,          // u8
    FR_SUPER_SIDES = 604,       // u8
    FR_SUPER_COLOUR = 605,      // u8
    FR_SPECIAL_MARKER = 616,    // u8
    FR_ACTION_KIND = 617,       // u8
    FR_CALLED_PARTNER = 619,    // u8
    FR_MASH_COUNT = 624,        // s16: button-mash countdown
    FR_MASH_RELOAD = 626,       // s16: its reload value
    FR_SUBSTEP_COUNTDOWN = 652, // s16
    FR_STATE21_PERMIT = 654,    // s8
    FR_SCALE_RESTORE = 664,     // u32 x 3
    FR_GAP = 684,               // f32: gap to the opponent's hurt boxes
    FR_STAND_REQUEST = 689,     // u8
    FR_AIR_MOTION_DONE = 690,   // u8
    FR_REGEN_DELAY = 692,       // s16
    FR_CLAMP_ALT = 824,         // u8: countdown of the alternate view clamp
    FR_CHAR_825 = 825,          // u8
    FR_INPUT_HELD = 852,        // u16: absolute directions
    FR_INPUT_HELD_HI = 853,     // u8
    FR_INPUT_PREV = 854,        // u16: raw input one frame back
    FR_INPUT_PRESSED = 860,     // u16
    FR_INPUT_PRESSED_HI = 861,  // u8
    FR_INPUT_REL = 862,         // u16: relative to facing
    FR_INPUT_REL_HI = 863,      // u8
    FR_INPUT_REL_PREV = 864,    // u16
    FR_INPUT_REL_PRESSED = 866, // u16
    FR_ATTACK_BUTTONS_A = 868,  // u16
    FR_ATTACK_BUTTONS_B = 870,  // u16
    FR_DASH_DIRECTION = 876,    // u8
    FR_DASH_REQUEST = 877,      // u8
    FR_TAP_ARMED = 880,         // u32 (dword cleared when grabbed)
    FR_TAP_884 = 884,           // u32
    FR_TAP_RESULT = 885,        // u8
    FR_INPUT_SLOTS = 888,       // 13 x 8 bytes
    FR_DRAIN_COUNT = 1031,      // s8: drain countdown
    FR_METER_LEVEL_LAST = 1060, // s8
    FR_TEAM_POSITION = 1061,    // u8
    FR_CHAR_MASK_LO = 1064,     // u32
    FR_CHAR_MASK_HI = 1068,     // u32
    FR_FLOOR = 1072,            // f32
    FR_HEALTH = 1076,           // s16
    FR_RECOVERABLE = 1080,      // s16: recoverable health limit
    FR_REGEN_COUNT = 1082,      // s16: regeneration countdown
    FR_HANDLERS = 1084,         // u32: FighterHandlerTable
    FR_AI_REQUEST = 1210,       // u8: computer-control request bits
    FR_PUSH_ROW = 1245,         // s8
    FR_COMPUTER = 1345,         // u8: computer-controlled
    FR_SELECTION = 1352,        // u8: selected character id
    FR_SELECTION_2 = 1353,      // u8: second selection byte
};

enum : uint32_t {
    FR_INPUT_SLOT_COUNT = 13,
    FR_INPUT_SLOT_SIZE = 8,

    // Input bits (absolute: toward larger x, toward smaller x; relative:
    // back, forward).
    INPUT_RIGHT = 0x0400,
    INPUT_LEFT = 0x0800,
    INPUT_BACK = 0x0400,
    INPUT_FORWARD = 0x0800,
    INPUT_HORIZONTAL = 0x0C00,
    INPUT_DOWN = 0x1000,
    INPUT_UP = 0x2000,
    INPUT_HI_DOWN = 0x10, // the same bits in the word's high byte
    INPUT_HI_UP = 0x20,

    GROUND_STANDING = 0,
    GROUND_CROUCHING = 1,
    GROUND_AIRBORNE = 2,
    GROUND_LYING = 3,

    ACTION_KIND_KEPT = 8, // survives the end of a move
    TRAVEL_NONE = 0xFF,
    ARMOUR_HEAVY = 0x80,

    // Handler-table slots (dword index).
    HANDLER_SLOT_STATE = 0,
    HANDLER_SLOT_1 = 1,
    HANDLER_SLOT_NORMAL_ATTACK = 2,
    HANDLER_SLOT_GRAB = 10,
    HANDLER_SLOT_PARTNER_JOIN = 13,
    HANDLER_SLOT_SWITCH_IN = 23,
};

// The states the library enters or tests.
enum : uint8_t {
    FSTATE_STAND = 0,
    FSTATE_WALK = 1,
    FSTATE_JUMP = 2,
    FSTATE_AIR_NEUTRAL = 3,
    FSTATE_LANDING = 4,
    FSTATE_CROUCH = 5,
    FSTATE_CROUCH_HOLD = 6,
    FSTATE_STAND_UP = 7,
    FSTATE_TURN_GROUND = 8,
    FSTATE_TURN_AIR = 9,
    FSTATE_DASH_FORWARD = 10,
    FSTATE_DASH_BACK = 11,
    FSTATE_FOLLOW_UP = 13,
    FSTATE_AIR_FALL = 14,
    FSTATE_GUARD = 18,
    FSTATE_AIR_GUARD = 19,
    FSTATE_NORMAL_ATTACK = 20,
    FSTATE_SPECIAL = 21,
    FSTATE_KEEP_REACTION = 23,
    FSTATE_OVER_FIGHTER = 24,
    FSTATE_EDGE_JUMP = 25,
    FSTATE_AIR_ACTION = 26,
    FSTATE_27 = 27,
    FSTATE_PARTNER_CALL = 28,
    FSTATE_SUPER = 29,
    FSTATE_GRABBING = 30,
    FSTATE_GRABBED = 31,
    FSTATE_HIT = 32,
    FSTATE_34 = 34,
};

// Team-control globals (the match record's bytes by address) and title data.
inline constexpr guest_addr MATCH_PHASE_BYTE = 0x5F8EC0;        // u8: 4 and above is fighting
inline constexpr guest_addr MATCH_FLAGS_BYTE = 0x5F8EC1;        // u8
inline constexpr guest_addr MATCH_GRABBED_MASK = 0x5F8EC4;      // u8: bit k, record k grabbed
inline constexpr guest_addr MATCH_STATE_CHANGED = 0x5F8EC5;     // u8
inline constexpr guest_addr MATCH_SUPER_MEMBERS = 0x5F8F0A;     // u8 + side
inline constexpr guest_addr MATCH_SUPER_COUNT = 0x5F8F34;       // u8 + side
inline constexpr guest_addr MATCH_SUPER_LEVEL = 0x5F8F48;       // u8 + side
inline constexpr guest_addr CAMERA_SHAKE_REQUEST = 0x5C9E45;    // u8
inline constexpr guest_addr CAMERA_SHAKE_RESTART = 0x5C9E46;    // u8
inline constexpr guest_addr FIGHTER_HANDLER_BUFFERS = 0x5E93A0; // 128 bytes per record

// Title-image tables and constants, read at run time.
inline constexpr guest_addr FLIB_STATE_ENTRY_TABLE = 0x2EE668; // u32 x 35
inline constexpr guest_addr FLIB_ZERO = 0x2C7B70;              // f32 of the comparisons
inline constexpr guest_addr FLIB_TURN_MARGIN_0 = 0x2CFD50;     // f32, facing 0
inline constexpr guest_addr FLIB_TURN_MARGIN_1 = 0x2CFD4C;     // f32, facing 1
inline constexpr guest_addr FLIB_STATE34_BUTTONS = 0x2EC368;   // s16 per character

enum : uint32_t {
    FLIB_STATE_ENTRY_COUNT = 35,
    FLIB_MATCH_FIGHTING = 4,
    FLIB_FLAG_STAND_WHILE_DOWN = 0x02,
    FLIB_GRAVITY_BITS = 0xBF4DB6DB, // -0.8035714
    FLIB_ATTACK_ENTRY_SIZE = 28,
    FLIB_CHARS_24_26 = 0x07000000,
};

// A guest function whose body returns its result, written to eax once on
// the way out, whatever guest calls the body made before it returned.
#define FLIB_RESULT_FUNCTION(name)                               \
    static uint32_t name##_result();                             \
    GUEST_FUNCTION(name) { guest_cpu()->eax = name##_result(); } \
    static uint32_t name##_result()

// Fighter record k and a fighter's handler slot.
inline guest_addr flib_record(uint32_t k) { return fighter_record_at(k); }
inline guest_addr flib_handler(guest_addr fighter, uint32_t slot)
{
    return guest_ld32(guest_ld32(fighter + FR_HANDLERS) + 4 * slot);
}
inline float flib_bits_float(uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// The kit names some of the same fields; they must agree.
static_assert((guest_addr)FR_STATE == (guest_addr)FIGHTER_STATE &&
                  (guest_addr)FR_OPPONENT == (guest_addr)FIGHTER_OPPONENT &&
                  (guest_addr)FR_HEALTH == (guest_addr)FIGHTER_HEALTH &&
                  (guest_addr)FR_HANDLERS == (guest_addr)FIGHTER_HANDLER_TABLE &&
                  (guest_addr)FR_TEAM_POSITION == (guest_addr)FIGHTER_TEAM_POSITION_USED &&
                  (guest_addr)FR_MOVE_PHASE == (guest_addr)FIGHTER_BUSY,
              "fighter record offsets");
