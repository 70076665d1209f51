// Fighter-record fields and match bytes of the common states that the
// fighter library's record header does not name (decimal offsets, as the
// fighter code counts them).
#pragma once

#include "title/fighters/lib/fighter_record.h"

enum : guest_addr {
    FS_STEP_INDEX = 4,        // u8: entry of the fighter-step table
    FS_MOVE_STEP = 6,         // u8: state phase
    FS_SUB_STEP = 7,          // u8
    FS_ANIM_BYTE = 344,       // u8: animation byte of the current frame
    FS_FRAME_FLAG_337 = 337,  // u8: walk stop mark
    FS_FRAME_FLAG_347 = 347,  // u8: walk camera mark
    FS_ATTACHED = 696,        // u32 x 32: attached objects
    FS_COUNT_500 = 500,       // u8 countdown
    FS_STUN_MARK = 501,       // u8: 80 when +502 runs out
    FS_COUNT_502 = 502,       // u8 countdown of the dispatcher
    FS_COUNT_511 = 511,       // u8 countdown
    FS_NO_ATTACK = 512,       // u8 countdown: attacks may not connect
    FS_COUNT_514 = 514,       // u8 countdown
    FS_LINKED_FLAG = 521,     // u8
    FS_REACTION_572 = 572,    // u8: cleared every frame
    FS_COUNT_587 = 587,       // u8 countdown
    FS_REACTION_590 = 590,    // u8
    FS_COUNT_595 = 595,       // u8 countdown
    FS_BLOCKS_PARTNER = 604,  // u8: read on the opponent
    FS_PHASE_618 = 618,       // u8: index of one phase switch
    FS_COLOUR_827 = 827,      // u8
    FS_COLOUR_COUNT = 828,    // s8 countdown of +827
    FS_INPUT_PREV2 = 856,     // u16
    FS_INPUT_PREV3 = 858,     // u16
    FS_TIMED_COUNT = 1016,    // u16: timed-effect countdown
    FS_COUNT_1018 = 1018,     // u16
    FS_COUNT_1020 = 1020,     // u16
    FS_SPEED_COUNT_A = 1022,  // s16
    FS_SPEED_COUNT_B = 1024,  // s16
    FS_FLAG_1026 = 1026,      // u8, cleared when +1018 runs out
    FS_FLAG_1027 = 1027,      // u8, cleared when +1020 runs out
    FS_ANIM_ONLY_GATE = 1028, // u8, cleared when +1029 runs out
    FS_COUNT_1029 = 1029,     // s8
    FS_TIMED_STATE = 1030,    // u8: 1 running, 0 run out, 2 by the game option
    FS_COUNT_1036 = 1036,     // s8
    FS_PARTNER_CHECK = 1037,  // u8: asks for the partner check
    FS_RAW_INPUT = 1264,      // u16: raw input word of the frame
};

enum : uint32_t {
    FS_INPUT_MASK = 0xBFF2, // drops 0x0001, 0x0004, 0x0008 and 0x4000
    FS_INPUT_KEPT = 0x8000, // survives the match's input block
    FS_RAPID_A = 0x0200,
    FS_RAPID_B = 0x0040,
    FS_LAYER_FIXED = 7,     // draw layer of characters 24-26
    FS_PRIORITY_FIXED = 20, // draw priority of characters 24-26
    FS_LAYER_SOLO = 29,     // draw layer set by the frame update for them
    FS_HIT_ENABLE = 0x80,
};

// Match-record bytes by address.
inline constexpr guest_addr MATCH_FREEZE_SIDES = 0x5F8EC6;   // u8: bit 1 << side
inline constexpr guest_addr MATCH_SIDE_INPUT_OFF = 0x5F8EF8; // u8: bit 1 << side
inline constexpr guest_addr MATCH_PUSHED_MASK = 0x5F8F0C;    // u8: bit 1 << record index
