// The fighter-record and match-record fields that team control, the team
// requests and the super-freeze steps share (fighter offsets from the
// record's start, match offsets from MATCH_RECORD).
#pragma once

#include "title/core/records.h"

enum : guest_addr {
    TF_PRESENT = FIGHTER_IN_PLAY,     // u8
    TF_SIDE = OBJ_SIDE,               // u8 0/1
    TF_ROUTINE = 0x004,               // u8 frame-routine selector; 1 = ordinary frame
    TF_HOLD_ROLE = FIGHTER_BUSY,      // u8 0 free, 1 holding, 2 held by a throw, 3 (freeze release)
    TF_BYTE_006 = 0x006,              // u8
    TF_BYTE_007 = 0x007,              // u8
    TF_NEXT = OBJ_NEXT,               // u32 next record of a frame list
    TF_POS = OBJ_POS,                 // 3 x f32
    TF_VEL_X = OBJ_VEL_X,             // f32
    TF_VEL_Y = OBJ_VEL_Y,             // f32
    TF_ACCEL_X = OBJ_BASE_VEL_X,      // f32
    TF_ACCEL_Y = 0x06C,               // f32
    TF_DISPLAY = OBJ_ACTIVE,          // u8
    TF_DISPLAY_FACING = DS_FACING,    // u16
    TF_BYTE_159 = 0x159,              // u8
    TF_HIT_CLASS = FIGHTER_HIT_CLASS, // u8 +0x1B1
    TF_STOP_COUNTER = 0x1B4,          // u8
    TF_INDEX = OBJ_CANONICAL_SLOT,    // u8 record index 0-5
    TF_STATE = FIGHTER_STATE,         // u8
    TF_FACING = 0x1E6,                // u8
    TF_JUMP_1E7 = 0x1E7,              // u8 .. +0x1ED: jump-in bytes
    TF_JUMP_1E8 = 0x1E8,
    TF_JUMP_1E9 = 0x1E9,
    TF_JUMP_1EA = 0x1EA,
    TF_JUMP_1ED = 0x1ED,
    TF_COUNTER_1FF = 0x1FF,         // u8
    TF_COUNTER_201 = 0x201,         // u8
    TF_REVIVE_205 = 0x205,          // u8
    TF_BYTE_206 = 0x206,            // u8
    TF_BYTE_208 = 0x208,            // u8
    TF_GROUND = 0x20D,              // u8, 2 = airborne
    TF_BYTE_211 = 0x211,            // u8
    TF_OPPONENT = FIGHTER_OPPONENT, // u32
    TF_FREEZE_REQUEST = 0x25C,      // u8 bit 1 << side
    TF_REQUEST = 0x268,             // u8 pending team request code
    TF_MOVE_KIND = 0x269,           // u8 team-move kind
    TF_PARTNER_MODE = 0x26A,        // u8 read by the partner action state
    TF_PARTNER_POS = 0x26B,         // u8 chosen partner position 1 or 2
    TF_PARTICIPANTS = 0x26D,        // s8 participants still to finish
    TF_JOIN = 0x2B0,                // u8 join request of a point fighter
    TF_COOLDOWN = 0x2B4,            // u16 call-in cooldown
    TF_SWITCH_DISPLAY = 0x33C,      // u8
    TF_PARTICIPANT_MASK = 0x33D,    // u8: bit m = member m (record index >> 1) takes part
    TF_INPUT_CUR = 0x354,           // u16 x 8 input words +0x354 .. +0x363
    TF_INPUT_PREV = 0x356,
    TF_KEEP_RUNNING = 0x404, // u8 runs through its own side's freeze
    TF_BYTE_405 = 0x405,     // u8
    TF_BYTE_40C = 0x40C,
    TF_BYTE_40D = 0x40D,
    TF_TEAM_POS = FIGHTER_TEAM_POSITION_USED, // u8 0 point, 1, 2
    TF_FLOOR = 0x430,                         // f32
    TF_HEALTH = FIGHTER_HEALTH,               // s16
    TF_HANDLERS = FIGHTER_HANDLER_TABLE,      // u32
    TF_INPUT_DECODED = FIGHTER_INPUT_WORD,    // u16
};

// Match-record fields of team control (kit names where the kit has them).
enum : guest_addr {
    MR_PENDING_FRAMES = 0x04,      // u8 bit k: fighter k has not run its frame yet
    MR_STATE_ENTERED = 0x05,       // u8 set when a fighter enters a state
    MR_FREEZE = MR_HOLD,           // u8 bit s: side s froze the other side
    MR_TEAM_MOVE = MR_TEAM_FINISH, // u8 bit s: a member of side s has kind 4 or 5
    MR_KIND8 = 0x39,               // u8 bit s: a member of side s has kind 8
    MR_SLOW_MASK = MR_END_MARKER,  // u16 bit (+0x3B): frame skipped
    MR_FOCUS_SIDE = MR_WINNER,     // u8 side whose positions are reset
    MR_PARTICIPANT_FLAGS = 0x42,   // u8 per side: positions taking part in the team move
    MR_SWITCH_SHOWN = MR_BYTE_76,  // u8 team-switch display flag
};

// Game-state fields of team control.
enum : guest_addr {
    GS_SWITCH_SHOWN = GS_NO_BACK_DRAW, // u8 +0xA0, mirror of MR_SWITCH_SHOWN
    GS_METER_BOOST = 0xB2,             // u8: point fighters gain meter every fight frame
};

enum : uint32_t {
    TEAM_SIDES = 2,
    TEAM_POSITIONS = 3,
    FIGHTER_STATE_PARTNER = 28,
    TEAM_ENTRY_STATE = 3, // the jump-in from the edge
};

inline guest_addr team_entry_at(uint32_t side, uint32_t pos) { return MATCH_RECORD + MR_TEAM + 12 * side + 4 * pos; }
inline guest_addr team_member(uint32_t side, uint32_t pos) { return guest_ld32(team_entry_at(side, pos)); }
inline uint8_t side_bit(uint8_t side) { return (uint8_t)(1u << (side & 31)); }
