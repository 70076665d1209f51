// The title's shared guest records, laid out as the console holds them: the
// object record and its display block, the game-state block, the match record
// and the fighter record's header. Every module of the title reads them
// through guest memory with the offsets below (guest_ld32(obj + OBJ_NEXT));
// the structs fix the layout, so an offset that drifts fails to compile.
//
// Only the fields that the title's shared code names are spelled out; the
// other bytes are padding here and belong to the code that owns them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/core/guest_mem.h"

// ---- Fixed blocks ----------------------------------------------------------------

// Addresses as constants (not enumerators), so that arithmetic with the
// offset enumerators below stays plain integer arithmetic.
inline constexpr guest_addr OBJECT_POOL = 0x5CAD80;        // 256 object records back to back
inline constexpr guest_addr GAME_STATE_PTR = 0x6555A0;     // u32: the game-state block's address
inline constexpr guest_addr GAME_STATE_BLOCK = 0x6555E0;   // where the start-up puts it
inline constexpr guest_addr MATCH_RECORD = 0x5F8EC0;       // the match record
inline constexpr guest_addr MATCH_RECORD_PTR = 0x5C9FB8;   // u32: its address, as most readers take it
inline constexpr guest_addr MODE_HANDLER_TABLE = 0x311584; // title data: a routine per top-level mode
inline constexpr guest_addr FIGHTER_RECORDS = 0x5FA2C0;    // six fighter records; record k: side k & 1, member k >> 1

enum : uint32_t {
    OBJECT_POOL_RECORDS = 256,
    FIGHTER_RECORD_COUNT = 6,
};

#pragma pack(push, 1)

// The 196-byte display block inside every object record (+0xEC .. +0x1AF):
// what the display transform, the animation stepping and the colour slots
// work on, and what effects copy from their parent.
struct DisplayState {
    uint32_t word_ec;
    float x, y;    // +0xF0 display position (screen units)
    float depth;   // +0xF8
    float scale_x; // +0xFC
    float scale_y; // +0x100
    uint8_t pad_104[0x114 - 0x104];
    uint32_t angle; // +0x114, 65536 per turn (low 16 bits count)
    float opacity;  // +0x118
    uint32_t pad_11c;
    uint32_t mirror; // +0x120, not 0 = mirrored
    uint8_t pad_124[0x13C - 0x124];
    uint8_t active;      // +0x13C, cleared by object_free
    uint8_t use_slot;    // +0x13D, 1 = draw with the object's colour slot
    int16_t first_slot;  // +0x13E, first colour-effect slot
    uint16_t facing;     // +0x140
    uint16_t anim_table; // +0x142, offset of the animation table in the bank
    int16_t anchor_x;    // +0x144
    int16_t anchor_y;    // +0x146
    uint32_t pad_148;
    uint8_t extent_v[2]; // +0x14C e, +0x14D d
    uint8_t extent_h[2]; // +0x14E a, +0x14F b
    // +0x150: copy of the current animation frame record (8 or 20 bytes).
    uint8_t frame_b0, frame_b1;
    uint8_t frame_time;  // +0x152, remaining time
    uint8_t frame_flags; // +0x153, bit 7: the next record is a jump
    uint32_t cell;       // +0x154, cell id; 0xFFFFFFFF draws nothing
    uint32_t frame_w2;   // +0x158
    uint8_t frame_event; // +0x15C
    uint8_t frame_b13;   // +0x15D
    uint16_t frame_h14;  // +0x15E
    uint16_t frame_h16;  // +0x160
    uint16_t box_index;  // +0x162
    uint32_t frame_ptr;  // +0x164, guest address of the current record
    uint8_t sub_anim;    // +0x168
    uint8_t anim;        // +0x169
    uint8_t pad_16a[0x170 - 0x16A];
    uint8_t sheet; // +0x170, sprite sheet record index
    uint8_t pad_171[3];
    uint32_t palette_bank; // +0x174
    uint32_t bank;         // +0x178, animation bank
    uint32_t box_sets;     // +0x17C, box-set table
    uint8_t pad_180[0x1B0 - 0x180];
};

// The 484-byte object record (pool of 256 at OBJECT_POOL). Offsets are the
// record's own; DisplayState sits at +0xEC.
struct ObjectRecord {
    uint8_t flag0;
    uint8_t character; // +0x01, fighter character 1-59
    uint8_t side;      // +0x02 (fighter records)
    uint8_t list;      // +0x03, object list 0-91
    uint8_t pad_04[4];
    uint32_t prev;    // +0x08; on the free list: the next free record
    uint32_t next;    // +0x0C
    uint32_t routine; // +0x10, called by object_list_run with the object
    uint32_t fighter; // +0x14, bound fighter record
    uint32_t parent;  // +0x18
    uint8_t pad_1c[6];
    uint8_t direction; // +0x22, 32 steps
    uint8_t pad_23;
    int8_t layer;          // +0x24, draw layer 0-15
    uint8_t palette_group; // +0x25
    uint8_t pad_26[2];
    uint32_t display_routine; // +0x28
    uint32_t pad_2c;
    int8_t slot_count; // +0x30, colour slots used
    int8_t priority;   // +0x31, draw priority inside the layer
    uint8_t pad_32[2];
    float pos[3];   // +0x34
    int32_t rot[3]; // +0x40
    uint32_t pad_4c;
    float scale[3];     // +0x50
    float vel_x, vel_y; // +0x5C
    uint32_t pad_64;
    float base_vel_x, base_vel_y; // +0x68
    uint32_t pad_70;
    float alpha;           // +0x74
    float colour[3];       // +0x78 red, green, blue factors
    uint32_t descriptor;   // +0x84, display descriptor
    float matrix[16];      // +0x88 world matrix
    uint32_t extra_matrix; // +0xC8
    int16_t part;          // +0xCC, part or sprite number
    uint8_t pad_ce[2];
    uint32_t display_flags; // +0xD0
    uint8_t pad_d4[0xEC - 0xD4];
    DisplayState display; // +0xEC
    uint8_t pad_1b0[8];
    uint8_t canonical_slot; // +0x1B8
    uint8_t pad_1b9[0x1D4 - 0x1B9];
    uint32_t box_set; // +0x1D4, current hit-box set
    uint8_t pad_1d8[0x1E4 - 0x1D8];
};

// The game-state block (GAME_STATE_BLOCK, through GAME_STATE_PTR); the part
// that the platform, loading, drawing and match code share.
struct GameState {
    uint8_t mode;             // +0x00, top-level mode (signed index of the mode table)
    uint8_t sub_mode;         // +0x01
    uint8_t step;             // +0x02
    uint8_t sub_step;         // +0x03
    uint8_t sub_state[4];     // +0x04
    uint16_t screen_words[4]; // +0x08
    uint32_t frames;          // +0x10, +1 per frame
    uint32_t play_type;       // +0x14
    uint8_t human_sides;      // +0x18
    uint8_t scene_byte;       // +0x19
    uint8_t skip_mode;        // +0x1A, set by mode code: skip the next mode step
    uint8_t option_1b;        // +0x1B
    uint32_t mode_frames;     // +0x1C
    uint32_t phase;           // +0x20, +80 per frame, below 0x10000
    uint32_t sprites_drawn;   // +0x24
    uint8_t pad_28;
    uint8_t byte_29;   // +0x29
    uint8_t screen_2a; // +0x2A
    uint8_t byte_2b;   // +0x2B
    uint8_t pad_2c[2];
    uint8_t flags_2e; // +0x2E, bit 0: scene overlay
    uint8_t byte_2f;  // +0x2F
    uint32_t word_30; // +0x30
    uint32_t word_34; // +0x34
    uint8_t pad_38[8];
    uint8_t variant_40;     // +0x40
    uint8_t passes_started; // +0x41
    uint8_t pause_option;   // +0x42
    uint8_t options_43[9];  // +0x43 .. +0x4B
    int8_t mode_kind;       // +0x4C
    uint8_t option_4d;      // +0x4D
    uint8_t byte_4e;        // +0x4E
    uint8_t option_4f;      // +0x4F
    uint8_t pad_50[2];
    uint8_t screen_52[6]; // +0x52 .. +0x57
    uint8_t single_play;  // +0x58
    uint8_t byte_59;      // +0x59
    uint8_t pad_5a[2];
    uint8_t music_check;  // +0x5C
    uint8_t screen_5d[2]; // +0x5D, +0x5E
    uint8_t pad_5f[0x89 - 0x5F];
    uint8_t side_marker; // +0x89
    uint8_t request_8a;  // +0x8A
    uint8_t pad_8b[2];
    uint8_t pose_hold;   // +0x8D
    int8_t team_setting; // +0x8E
    uint8_t pad_8f;
    uint8_t two_player;     // +0x90
    uint8_t back_lists_off; // +0x91, bit 0
    uint8_t pulse_hold;     // +0x92
    int8_t pass_a_suppress; // +0x93
    uint8_t first_member;   // +0x94
    uint8_t pad_95[7];
    uint32_t pool_half;   // +0x9C
    uint8_t no_back_draw; // +0xA0
    uint8_t pad_a1[2];
    int8_t side_a3; // +0xA3
    uint8_t pad_a4[0xAE - 0xA4];
    uint8_t menu_close; // +0xAE
    uint8_t pad_af[0xB5 - 0xAF];
    uint8_t team_variant; // +0xB5
    uint8_t pad_b6[4];
    uint8_t text_row_y; // +0xBA
    uint8_t pad_bb[0x10A - 0xBB];
    uint16_t word_10a; // +0x10A
    uint16_t word_10c; // +0x10C
    uint8_t pad_10e[2];
};

// The 192-byte match record at MATCH_RECORD.
struct MatchRecord {
    uint8_t phase;     // +0x00, round phase 0-9 (4 = fighting)
    uint8_t announce;  // +0x01
    uint8_t byte_02;   // +0x02
    uint8_t time_over; // +0x03
    uint8_t pad_04[2];
    uint8_t hold;           // +0x06, clock stands and attacks do not register
    uint8_t finish_move;    // +0x07
    uint32_t finish_attack; // +0x08
    uint32_t finish_by;     // +0x0C
    uint8_t pad_10[2];
    int16_t phase_timer;  // +0x12
    int16_t settle_timer; // +0x14
    uint8_t pad_16[2];
    uint32_t team[2][3];    // +0x18, fighter records by side and position
    uint8_t team_setting;   // +0x30
    uint8_t team_31;        // +0x31
    uint8_t team_32;        // +0x32
    uint8_t flag_a;         // +0x33
    uint8_t on_screen[2];   // +0x34
    uint8_t knocked_out[2]; // +0x36
    uint8_t team_finish;    // +0x38
    uint8_t pad_39[2];
    uint8_t slow_bit;    // +0x3B
    uint16_t end_marker; // +0x3C, 0xAAAA after a knock-out
    int8_t winner;       // +0x3E, 0, 1 or -1 (draw)
    uint8_t pose_early;  // +0x3F
    uint8_t seconds;     // +0x40
    uint8_t tick_frames; // +0x41
    uint8_t pad_42[3];
    uint8_t rounds_played; // +0x45
    uint8_t round_ended;   // +0x46
    uint8_t pad_47;
    uint8_t scene_kind; // +0x48
    uint8_t pad_49[0x61 - 0x49];
    uint8_t flag_b; // +0x61
    uint8_t pad_62[2];
    uint32_t finish_bonus; // +0x64
    uint32_t word_68;      // +0x68
    uint8_t pad_6c[0x76 - 0x6C];
    uint8_t byte_76; // +0x76
    uint8_t pad_77;
    int16_t side_value[2]; // +0x78
    uint8_t pad_7c[0x84 - 0x7C];
    uint8_t finisher_delay_on; // +0x84
    uint8_t finisher_delay;    // +0x85
    uint8_t seconds2;          // +0x86
    uint8_t tick_length;       // +0x87
    uint8_t pad_88[2];
    uint8_t active_index[2]; // +0x8A
    uint8_t result_kind;     // +0x8C
    uint8_t pad_8d[0x9A - 0x8D];
    uint8_t wins[2];    // +0x9A
    uint8_t streaks[2]; // +0x9C, at most 99
    uint8_t pad_9e[0xC0 - 0x9E];
};

// The 1472-byte fighter record: it begins with an object record's header
// (so the draw layers and lists take it), the rest is the fighter code's.
struct FighterRecord {
    ObjectRecord object;
    uint8_t rest[0x5C0 - 0x1E4];
};

#pragma pack(pop)

static_assert(sizeof(DisplayState) == 196, "display block");
static_assert(sizeof(ObjectRecord) == 484, "object record");
static_assert(offsetof(ObjectRecord, display) == 0xEC, "display block in the object record");
static_assert(sizeof(GameState) == 0x110, "game-state block as far as it is shared");
static_assert(sizeof(MatchRecord) == 192, "match record");
static_assert(sizeof(FighterRecord) == 1472, "fighter record");

// ---- Offsets, as code uses them ----------------------------------------------------

#define TITLE_OBJ_FIELD(f) ((guest_addr)offsetof(ObjectRecord, f))
#define TITLE_DS_FIELD(f)  ((guest_addr)(offsetof(ObjectRecord, display) + offsetof(DisplayState, f)))

enum : guest_addr {
    OBJECT_RECORD_SIZE = sizeof(ObjectRecord),
    OBJ_CHARACTER = TITLE_OBJ_FIELD(character),
    OBJ_SIDE = TITLE_OBJ_FIELD(side),
    OBJ_LIST = TITLE_OBJ_FIELD(list),
    OBJ_PREV = TITLE_OBJ_FIELD(prev),
    OBJ_NEXT = TITLE_OBJ_FIELD(next),
    OBJ_ROUTINE = TITLE_OBJ_FIELD(routine),
    OBJ_FIGHTER = TITLE_OBJ_FIELD(fighter),
    OBJ_PARENT = TITLE_OBJ_FIELD(parent),
    OBJ_DIRECTION = TITLE_OBJ_FIELD(direction),
    OBJ_LAYER = TITLE_OBJ_FIELD(layer),
    OBJ_PALETTE_GROUP = TITLE_OBJ_FIELD(palette_group),
    OBJ_DISPLAY_ROUTINE = TITLE_OBJ_FIELD(display_routine),
    OBJ_SLOT_COUNT = TITLE_OBJ_FIELD(slot_count),
    OBJ_PRIORITY = TITLE_OBJ_FIELD(priority),
    OBJ_POS = TITLE_OBJ_FIELD(pos),
    OBJ_ROT = TITLE_OBJ_FIELD(rot),
    OBJ_SCALE = TITLE_OBJ_FIELD(scale),
    OBJ_VEL_X = TITLE_OBJ_FIELD(vel_x),
    OBJ_VEL_Y = TITLE_OBJ_FIELD(vel_y),
    OBJ_BASE_VEL_X = TITLE_OBJ_FIELD(base_vel_x),
    OBJ_BASE_VEL_Y = TITLE_OBJ_FIELD(base_vel_y),
    OBJ_ALPHA = TITLE_OBJ_FIELD(alpha),
    OBJ_COLOUR = TITLE_OBJ_FIELD(colour),
    OBJ_DESCRIPTOR = TITLE_OBJ_FIELD(descriptor),
    OBJ_MATRIX = TITLE_OBJ_FIELD(matrix),
    OBJ_EXTRA_MATRIX = TITLE_OBJ_FIELD(extra_matrix),
    OBJ_PART = TITLE_OBJ_FIELD(part),
    OBJ_DISPLAY_FLAGS = TITLE_OBJ_FIELD(display_flags),
    OBJ_DISPLAY = TITLE_OBJ_FIELD(display),
    OBJ_CANONICAL_SLOT = TITLE_OBJ_FIELD(canonical_slot),
    OBJ_BOX_SET = TITLE_OBJ_FIELD(box_set),

    DS_X = TITLE_DS_FIELD(x),
    DS_Y = TITLE_DS_FIELD(y),
    DS_DEPTH = TITLE_DS_FIELD(depth),
    DS_SCALE_X = TITLE_DS_FIELD(scale_x),
    DS_SCALE_Y = TITLE_DS_FIELD(scale_y),
    DS_ANGLE = TITLE_DS_FIELD(angle),
    DS_OPACITY = TITLE_DS_FIELD(opacity),
    DS_MIRROR = TITLE_DS_FIELD(mirror),
    OBJ_ACTIVE = TITLE_DS_FIELD(active),
    DS_USE_SLOT = TITLE_DS_FIELD(use_slot),
    DS_FIRST_SLOT = TITLE_DS_FIELD(first_slot),
    DS_FACING = TITLE_DS_FIELD(facing),
    DS_ANIM_TABLE = TITLE_DS_FIELD(anim_table),
    DS_ANCHOR_X = TITLE_DS_FIELD(anchor_x),
    DS_ANCHOR_Y = TITLE_DS_FIELD(anchor_y),
    DS_EXTENT_V = TITLE_DS_FIELD(extent_v),
    DS_EXTENT_H = TITLE_DS_FIELD(extent_h),
    DS_FRAME = TITLE_DS_FIELD(frame_b0),
    DS_FRAME_TIME = TITLE_DS_FIELD(frame_time),
    DS_FRAME_FLAGS = TITLE_DS_FIELD(frame_flags),
    DS_CELL = TITLE_DS_FIELD(cell),
    DS_FRAME_EVENT = TITLE_DS_FIELD(frame_event),
    DS_BOX_INDEX = TITLE_DS_FIELD(box_index),
    DS_FRAME_PTR = TITLE_DS_FIELD(frame_ptr),
    DS_SUB_ANIM = TITLE_DS_FIELD(sub_anim),
    DS_ANIM = TITLE_DS_FIELD(anim),
    DS_SHEET = TITLE_DS_FIELD(sheet),
    DS_PALETTE_BANK = TITLE_DS_FIELD(palette_bank),
    DS_BANK = TITLE_DS_FIELD(bank),
    DS_BOX_SETS = TITLE_DS_FIELD(box_sets),
};

#define TITLE_GS_FIELD(f) ((guest_addr)offsetof(GameState, f))
enum : guest_addr {
    GS_MODE = TITLE_GS_FIELD(mode),
    GS_SUB_MODE = TITLE_GS_FIELD(sub_mode),
    GS_STEP = TITLE_GS_FIELD(step),
    GS_SUB_STEP = TITLE_GS_FIELD(sub_step),
    GS_SUB_STATE = TITLE_GS_FIELD(sub_state),
    GS_SCREEN_WORDS = TITLE_GS_FIELD(screen_words),
    GS_FRAMES = TITLE_GS_FIELD(frames),
    GS_PLAY_TYPE = TITLE_GS_FIELD(play_type),
    GS_HUMAN_SIDES = TITLE_GS_FIELD(human_sides),
    GS_SCENE_BYTE = TITLE_GS_FIELD(scene_byte),
    GS_SKIP_MODE = TITLE_GS_FIELD(skip_mode),
    GS_OPTION_1B = TITLE_GS_FIELD(option_1b),
    GS_MODE_FRAMES = TITLE_GS_FIELD(mode_frames),
    GS_PHASE = TITLE_GS_FIELD(phase),
    GS_SPRITES_DRAWN = TITLE_GS_FIELD(sprites_drawn),
    GS_BYTE_29 = TITLE_GS_FIELD(byte_29),
    GS_SCREEN_2A = TITLE_GS_FIELD(screen_2a),
    GS_BYTE_2B = TITLE_GS_FIELD(byte_2b),
    GS_FLAGS_2E = TITLE_GS_FIELD(flags_2e),
    GS_BYTE_2F = TITLE_GS_FIELD(byte_2f),
    GS_WORD_30 = TITLE_GS_FIELD(word_30),
    GS_WORD_34 = TITLE_GS_FIELD(word_34),
    GS_VARIANT_40 = TITLE_GS_FIELD(variant_40),
    GS_PASSES_STARTED = TITLE_GS_FIELD(passes_started),
    GS_PAUSE_OPTION = TITLE_GS_FIELD(pause_option),
    GS_MODE_KIND = TITLE_GS_FIELD(mode_kind),
    GS_BYTE_4E = TITLE_GS_FIELD(byte_4e),
    GS_SINGLE_PLAY = TITLE_GS_FIELD(single_play),
    GS_BYTE_59 = TITLE_GS_FIELD(byte_59),
    GS_MUSIC_CHECK = TITLE_GS_FIELD(music_check),
    GS_SIDE_MARKER = TITLE_GS_FIELD(side_marker),
    GS_REQUEST_8A = TITLE_GS_FIELD(request_8a),
    GS_POSE_HOLD = TITLE_GS_FIELD(pose_hold),
    GS_TEAM_SETTING = TITLE_GS_FIELD(team_setting),
    GS_TWO_PLAYER = TITLE_GS_FIELD(two_player),
    GS_BACK_LISTS_OFF = TITLE_GS_FIELD(back_lists_off),
    GS_PULSE_HOLD = TITLE_GS_FIELD(pulse_hold),
    GS_PASS_A_SUPPRESS = TITLE_GS_FIELD(pass_a_suppress),
    GS_FIRST_MEMBER = TITLE_GS_FIELD(first_member),
    GS_POOL_HALF = TITLE_GS_FIELD(pool_half),
    GS_NO_BACK_DRAW = TITLE_GS_FIELD(no_back_draw),
    GS_SIDE_A3 = TITLE_GS_FIELD(side_a3),
    GS_MENU_CLOSE = TITLE_GS_FIELD(menu_close),
    GS_TEAM_VARIANT = TITLE_GS_FIELD(team_variant),
    GS_TEXT_ROW_Y = TITLE_GS_FIELD(text_row_y),
    GS_WORD_10A = TITLE_GS_FIELD(word_10a),
    GS_WORD_10C = TITLE_GS_FIELD(word_10c),
};

#define TITLE_MR_FIELD(f) ((guest_addr)offsetof(MatchRecord, f))
enum : guest_addr {
    MR_PHASE = TITLE_MR_FIELD(phase),
    MR_ANNOUNCE = TITLE_MR_FIELD(announce),
    MR_BYTE_02 = TITLE_MR_FIELD(byte_02),
    MR_TIME_OVER = TITLE_MR_FIELD(time_over),
    MR_HOLD = TITLE_MR_FIELD(hold),
    MR_FINISH_MOVE = TITLE_MR_FIELD(finish_move),
    MR_FINISH_ATTACK = TITLE_MR_FIELD(finish_attack),
    MR_FINISH_BY = TITLE_MR_FIELD(finish_by),
    MR_PHASE_TIMER = TITLE_MR_FIELD(phase_timer),
    MR_SETTLE_TIMER = TITLE_MR_FIELD(settle_timer),
    MR_TEAM = TITLE_MR_FIELD(team), // + 12 * side + 4 * position
    MR_TEAM_SETTING = TITLE_MR_FIELD(team_setting),
    MR_TEAM_31 = TITLE_MR_FIELD(team_31),
    MR_TEAM_32 = TITLE_MR_FIELD(team_32),
    MR_FLAG_A = TITLE_MR_FIELD(flag_a),
    MR_ON_SCREEN = TITLE_MR_FIELD(on_screen),
    MR_KNOCKED_OUT = TITLE_MR_FIELD(knocked_out),
    MR_TEAM_FINISH = TITLE_MR_FIELD(team_finish),
    MR_SLOW_BIT = TITLE_MR_FIELD(slow_bit),
    MR_END_MARKER = TITLE_MR_FIELD(end_marker),
    MR_WINNER = TITLE_MR_FIELD(winner),
    MR_POSE_EARLY = TITLE_MR_FIELD(pose_early),
    MR_SECONDS = TITLE_MR_FIELD(seconds),
    MR_TICK_FRAMES = TITLE_MR_FIELD(tick_frames),
    MR_ROUNDS_PLAYED = TITLE_MR_FIELD(rounds_played),
    MR_ROUND_ENDED = TITLE_MR_FIELD(round_ended),
    MR_SCENE_KIND = TITLE_MR_FIELD(scene_kind),
    MR_FLAG_B = TITLE_MR_FIELD(flag_b),
    MR_FINISH_BONUS = TITLE_MR_FIELD(finish_bonus),
    MR_WORD_68 = TITLE_MR_FIELD(word_68),
    MR_BYTE_76 = TITLE_MR_FIELD(byte_76),
    MR_SIDE_VALUE = TITLE_MR_FIELD(side_value),
    MR_FINISHER_DELAY_ON = TITLE_MR_FIELD(finisher_delay_on),
    MR_FINISHER_DELAY = TITLE_MR_FIELD(finisher_delay),
    MR_SECONDS2 = TITLE_MR_FIELD(seconds2),
    MR_TICK_LENGTH = TITLE_MR_FIELD(tick_length),
    MR_ACTIVE_INDEX = TITLE_MR_FIELD(active_index),
    MR_RESULT_KIND = TITLE_MR_FIELD(result_kind),
    MR_WINS = TITLE_MR_FIELD(wins),
    MR_STREAKS = TITLE_MR_FIELD(streaks),
};

// Fighter-only fields that the shared code of the title names (widths as
// the fighter code gives them; the header's fields are the OBJ_* above).
enum : guest_addr {
    FIGHTER_RECORD_SIZE = sizeof(FighterRecord),
    FIGHTER_IN_PLAY = 0x00,        // u8
    FIGHTER_BUSY = 0x05,           // u8
    FIGHTER_PALETTE_BYTE = 0x30,   // u8
    FIGHTER_DATA_POINTERS = 0x16C, // u32 .. +0x1AC
    FIGHTER_FRAME_TABLE = 0x178,   // 16-byte frame entries
    FIGHTER_SECOND_FILE = 0x194,   // u32
    FIGHTER_HIT_CLASS = 0x1B1,     // u8
    FIGHTER_STATE = 0x1E4,
    FIGHTER_OPPONENT = 0x220, // u32
    FIGHTER_POSE_COUNTDOWN = 0x33A,
    FIGHTER_TEAM_POSITION_USED = 0x425, // u8
    FIGHTER_FLAG_WORD = 0x428,
    FIGHTER_HEALTH = 0x434,        // 0-144
    FIGHTER_HANDLER_TABLE = 0x43C, // u32
    FIGHTER_PICTURE_INDEX = 0x4DD, // s8
    FIGHTER_SCORE = 0x4E8,         // 8 bytes, packed decimal
    FIGHTER_INPUT_WORD = 0x4F0,
    FIGHTER_RECORD_INDEX = 0x540,   // s8 0-5
    FIGHTER_COMPUTER = 0x541,       // u8
    FIGHTER_CHARACTER_DATA = 0x544, // u32
    FIGHTER_CHARACTER = 0x548,      // u8 1-59
    FIGHTER_PALETTE_GROUP = 0x549,  // s8
    FIGHTER_TEAM_POSITION = 0x55B,  // u8, order byte 0-2
    FIGHTER_ELAPSED = 0x574,        // u32
    FIGHTER_BUFFER_SLOT = 0x578,    // u8 0-5
};

// Address helpers.
inline guest_addr object_record_at(uint32_t n) { return OBJECT_POOL + OBJECT_RECORD_SIZE * n; }
inline guest_addr fighter_record_at(uint32_t k) { return FIGHTER_RECORDS + FIGHTER_RECORD_SIZE * k; }
inline guest_addr game_state() { return guest_ld32(GAME_STATE_PTR); }
