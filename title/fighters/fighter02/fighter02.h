// Fighter 2's move module: its command chain and checks (two modes, kept in
// the mode byte), the normal-attack starts and their selectors, and the
// switch stubs that lead to the move states. Every routine is reached
// through the fighter's handler table or the module's jump tables in the
// title image, so each is registered at its guest entry.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/fighters/entries/fighters_01_03.h"

// The module's data in the title image.
enum : guest_addr {
    F02_HANDLER_SOURCE = 0x2F5868,
    // Command records.
    F02_CMD_MOVE_2 = 0x2F57D4,
    F02_CMD_MOVE_3 = 0x2F57E4,
    F02_CMD_MOVE_4 = 0x2F57F0,
    F02_CMD_MOVE_5 = 0x2F5804,
    F02_CMD_MOVE_6 = 0x2F5810,
    F02_CMD_MOVE_17 = 0x2F5820,
    F02_CMD_MOVE_18 = 0x2F582C,
    F02_CMD_MOVE_19 = 0x2F583C,
    F02_CMD_MOVE_20 = 0x2F584C,
    F02_CMD_THROW = 0x2F5858,
    // Move-data words of the normal attacks, by strength.
    F02_DATA_KIND0_GROUND = 0x2F578C, // three words
    F02_DATA_KIND1_GROUND = 0x2F5798,
    F02_DATA_KIND0_AIR = 0x2F57A4,
    F02_DATA_KIND1_AIR = 0x2F57B0,
    F02_DATA_KIND0_AIR_LATE = 0x2F57BC, // jump phase other than 0
    F02_DATA_KIND1_AIR_LATE = 0x2F57C8,
    // Jump tables.
    F02_TABLE_150 = 0x2F58F8,
    F02_TABLE_151 = 0x2F5904,
    F02_TABLE_152 = 0x2F5998,
    F02_TABLE_153 = 0x2F59A0,
    F02_TABLE_154 = 0x2F59B0,
    F02_TABLE_155 = 0x2F59B8,
    F02_TABLE_156 = 0x2F59C0,
    F02_TABLE_GRAB_160 = 0x2F5A9C,
    F02_TABLE_GRAB_162 = 0x2F5ADC,
    F02_TABLE_GRAB_166 = 0x2F5B10,
    F02_TABLE_167 = 0x2F5B50,
    F02_TABLE_168 = 0x2F5B84,
    F02_TABLE_169 = 0x2F5B90,
    F02_TABLE_GRAB_173 = 0x2F5BD0,
    F02_TABLE_174 = 0x2F5C20,
    F02_TABLE_175 = 0x2F5C2C,
    F02_TABLE_176 = 0x2F5C3C,
    F02_TABLE_177 = 0x2F5C50,
    F02_TABLE_178 = 0x2F5C58,
    F02_TABLE_THROW_179 = 0x2F5CF8,
    F02_TABLE_180 = 0x2F5990,
    F02_TABLE_181 = 0x2F59A8,
    F02_TABLE_182 = 0x2F59DC,
    F02_TABLE_183 = 0x2F5A18,
    F02_TABLE_184 = 0x2F5A58,
    F02_TABLE_185 = 0x2F5AF4,
    F02_TABLE_186 = 0x2F5B98,
    F02_TABLE_187 = 0x2F59D4,
    F02_TABLE_MOVES = 0x2F5938,
    // Colour tables (32-bit words): by palette in each mode, by mash count.
    F02_COLOUR_BY_PALETTE = 0x2F5714,
    F02_COLOUR_BY_PALETTE_SECOND = 0x2F572C,
    F02_COLOUR_BY_MASH = 0x2F56D0,
    F02_COLOUR_BY_MASH_LONG = 0x2F5748,
    F02_TABLE_SWITCH_7 = 0x2F58D8,
    F02_TABLE_SWITCH_20 = 0x2F58E8,
    F02_MOVE_STEP_X = 0x2CFE78, // float: the strong moving attack's step
    F02_TABLE_26 = 0x2F590C,
    F02_TABLE_28 = 0x2F5914,
    F02_TABLE_29 = 0x2F591C,
    F02_TAIL_ROUTINES = 0x2F5924, // per-record routines of the state tail, by +32
    // Grab-rush velocity and acceleration, by mode and facing.
    F02_GRAB_RUSH_VX_0_FACING0 = 0x2D2058,
    F02_GRAB_RUSH_AX_0_FACING0 = 0x2CFF40,
    F02_GRAB_RUSH_VX_0_FACING1 = 0x2D205C,
    F02_GRAB_RUSH_AX_0_FACING1 = 0x2CFF44,
    F02_GRAB_RUSH_VX_1_FACING0 = 0x2CFF24,
    F02_GRAB_RUSH_AX_1_FACING0 = 0x2D2050,
    F02_GRAB_RUSH_VX_1_FACING1 = 0x2CFF28,
    F02_GRAB_RUSH_AX_1_FACING1 = 0x2D2054,
    F02_SHOT_SPEEDS = 0x2F59C4,     // s16 by (command strength + 2 x tag)
    F02_SHOT_SCALE = 0x2CFCFC,      // float
    F02_LEAP_ROWS_FIRST = 0x2F5A00, // s32 (vx, vy, ay) per command strength
    F02_LEAP_ROWS_SECOND = 0x2F5A40,
    F02_LEAP_SCALE_X = 0x2CFD8C,  // float
    F02_LEAP_SCALE_Y = 0x2CFD90,  // float
    F02_LEAP_TURN_X = 0x2C7B70,   // float: from here on the leap goes back
    F02_MISS_SCALE_VX = 0x2CB718, // floats: a missed grab's velocity scales
    F02_MISS_SCALE_VY = 0x2C7BC4,
    F02_MISS_SCALE_AY = 0x2CECEC,
    F02_DASH_TIMERS = 0x2F5A70,        // u16 per button, first mode
    F02_DASH_TIMERS_SECOND = 0x2F5A74, // u16 per button, second mode
    F02_THROW_ROWS_FIRST = 0x2F5A78,   // s32 (kx, kax, ky, kay) per button
    F02_THROW_ROWS_SECOND = 0x2F5ABC,
    F02_THROW_DESCENT = 0x2F5A98,      // s16 per button
    F02_DESCENT_SCALE = 0x2CFCFC,      // float
    F02_APEX_VY = 0x2C7B70,            // float
    F02_THROW_SHIFT = 0x2CB810,        // float: forward shift after a throw hit
    F02_RELEASE_ROWS = 0x2F5B04,       // (reaction, attack) by a quarter of the mash count
    F02_CATCH_LIFT = 0x2CFE84,         // float
    F02_CATCH_REACH = 0x2CFD78,        // float
    F02_JUMP_GRAB_TIMERS = 0x2F5B80,   // u16 per button
    F02_JUMP_GRAB_ROWS = 0x2F5B60,     // s32 (kx, kax) by button + 2 x mode bit 7
    F02_SUPER_RELEASE_ROWS = 0x2F5BAC, // (reaction, attack) by the mash count
    F02_TABLE_THROW_START = 0x2F5C64,  // 14 routines by throw id & 0x3F
    F02_TABLE_THROW = 0x2F5CC0,
    F02_TABLE_134 = 0x2F5C9C,
    F02_TABLE_138 = 0x2F5CA8,
    F02_TABLE_141 = 0x2F5CB4,
    F02_MASH_COUNT_FIRST = 0x338BD8,  // u8 globals: the thrower's mash events
    F02_MASH_COUNT_SECOND = 0x338BD9, // since the last hit of each hold
    // Camera effect bytes.
    F02_CAMERA_EFFECT = 0x5C9E45,
    F02_CAMERA_RESTART = 0x5C9E46,
};

// Record fields only this module reads or writes.
enum : uint32_t {
    F02_MODE = 534,      // u8: 0, or 0x80 in the second mode
    F02_HIT_VALUE = 537, // u8 read by the library's hit computation
    F02_INPUT = 862,
    F02_HELD = 852,               // u16 input word the walking attacks steer by        // u16 current input word
    F02_THROW_MARK_B = 513,       // u8
    F02_THROW_MARK_C = 521,       // u8
    F02_THROW_MARK_D = 518,       // u8
    F02_PALETTE = 37,             // u8 palette byte of the object header
    F02_FRAME_TIME = 338,         // u8 remaining time of the animation frame
    F02_VOICE_ONCE = 700,         // u8: the moving attack's voice played
    F02_DASH_EDGE = 30,           // u16: the dash met the screen edge ahead
    F02_EDGES = 529,              // u8: screen-edge contact bits
    F02_COUNTDOWN = 1016,         // u16 countdown the dashes hold at 2
    F02_OBJECT_DONE = 699,        // u8: the attack object has reported back
    F02_MASH_SWITCH_INDEX = 1344, // s8 game-state word index of the second hold
    F02_TURN_LOCK = 487,          // u8
    F02_MASH = 698,               // s8 mash count, in the move work area
};

enum : uint8_t {
    F02_MODE_SECOND = 0x80,
    F02_THROW_COMMAND = 0xC9, // throw id of the command throw
};

// Direction bits of the latched word +526 and the input word +862.
enum : uint16_t {
    F02_DIR_FORWARD = 0x0400,
    F02_DIR_BACK = 0x0800,
    F02_DIR_DOWN = 0x1000,
    F02_DIR_UP = 0x2000,
};

// Commands, the super test, starts and selectors.
#define FIGHTER02_COMMAND_FUNCTIONS(FN)                                            \
    FN(fighter02_try_move_17, REGISTER, 0) /* fighter in esi; al 1 when started */ \
    FN(fighter02_try_move_20, REGISTER, 0)                                         \
    FN(fighter02_try_move_5, REGISTER, 0)                                          \
    FN(fighter02_try_move_0_air, REGISTER, 0)                                      \
    FN(fighter02_try_move_0_ground, REGISTER, 0)                                   \
    FN(fighter02_try_move_1_air, REGISTER, 0)                                      \
    FN(fighter02_try_move_1_ground, REGISTER, 0)                                   \
    FN(fighter02_try_move_3, REGISTER, 0)                                          \
    FN(fighter02_try_move_18, REGISTER, 0)                                         \
    FN(fighter02_try_move_4, REGISTER, 0)                                          \
    FN(fighter02_try_move_2, REGISTER, 0)                                          \
    FN(fighter02_try_move_6, REGISTER, 0)                                          \
    FN(fighter02_try_move_19, REGISTER, 0)                                         \
    FN(fighter02_try_throw, REGISTER, 0)                                           \
    FN(fighter02_try_move_21, REGISTER, 0)                                         \
    FN(fighter02_try_move_9, REGISTER, 0)                                          \
    FN(fighter02_command_chain, CDECL, 1)                                          \
    FN(fighter02_super_check_2, CDECL, 1)                                          \
    FN(fighter02_hit_value_reset_3, CDECL, 1)                                      \
    FN(fighter02_install_handler_table, CDECL, 1)
FIGHTER02_COMMAND_FUNCTIONS(GUEST_DECLARE)

#define FIGHTER02_NORMAL_FUNCTIONS(FN)                             \
    FN(fighter02_normal_start_1, REGISTER, 0) /* fighter in esi */ \
    FN(fighter02_normal_start_2, REGISTER, 0)                      \
    FN(fighter02_normal_start_3, REGISTER, 0)                      \
    FN(fighter02_normal_start_4, REGISTER, 0)                      \
    FN(fighter02_normal_start_5, REGISTER, 0)                      \
    FN(fighter02_normal_start_6, REGISTER, 0)                      \
    FN(fighter02_normal_select_4, CDECL, 1)                        \
    FN(fighter02_normal_select_5, CDECL, 1)                        \
    FN(fighter02_normal_select_6, CDECL, 1)
FIGHTER02_NORMAL_FUNCTIONS(GUEST_DECLARE)

// Switch stubs: each jumps through a jump table of the image on one byte.
#define FIGHTER02_SWITCH_FUNCTIONS(FN)      \
    FN(fighter02_switch_150, CDECL, 1)      \
    FN(fighter02_switch_151, CDECL, 1)      \
    FN(fighter02_switch_152, CDECL, 1)      \
    FN(fighter02_switch_153, CDECL, 1)      \
    FN(fighter02_switch_154, CDECL, 1)      \
    FN(fighter02_switch_155, CDECL, 1)      \
    FN(fighter02_switch_156, CDECL, 1)      \
    FN(fighter02_switch_167, CDECL, 1)      \
    FN(fighter02_switch_168, CDECL, 1)      \
    FN(fighter02_switch_169, CDECL, 1)      \
    FN(fighter02_switch_174, CDECL, 1)      \
    FN(fighter02_switch_175, CDECL, 1)      \
    FN(fighter02_switch_176, CDECL, 1)      \
    FN(fighter02_switch_177, CDECL, 1)      \
    FN(fighter02_switch_178, CDECL, 1)      \
    FN(fighter02_switch_179, CDECL, 1)      \
    FN(fighter02_switch_180, CDECL, 1)      \
    FN(fighter02_switch_181, CDECL, 1)      \
    FN(fighter02_switch_182, CDECL, 1)      \
    FN(fighter02_switch_183, CDECL, 1)      \
    FN(fighter02_switch_184, CDECL, 1)      \
    FN(fighter02_switch_185, CDECL, 1)      \
    FN(fighter02_switch_186, CDECL, 1)      \
    FN(fighter02_switch_187, CDECL, 1)      \
    FN(fighter02_move_dispatch, CDECL, 1)   \
    FN(fighter02_grab_switch_160, CDECL, 1) \
    FN(fighter02_grab_switch_162, CDECL, 1) \
    FN(fighter02_grab_switch_166, CDECL, 1) \
    FN(fighter02_grab_switch_173, CDECL, 1)
FIGHTER02_SWITCH_FUNCTIONS(GUEST_DECLARE)

// The airborne phases of the grabs, until the floor.
#define FIGHTER02_GRAB_FALL_FUNCTIONS(FN)                                        \
    FN(fighter02_grab_fall_157, CDECL, 1)                                        \
    FN(fighter02_grab_fall_158, CDECL, 1)                                        \
    FN(fighter02_grab_fall_159, CDECL, 1)                                        \
    FN(fighter02_grab_fall_161, CDECL, 1)                                        \
    FN(fighter02_grab_fall_163, CDECL, 1)                                        \
    FN(fighter02_grab_fall_164, CDECL, 1)                                        \
    FN(fighter02_grab_fall_165, UNDECLARED, 0) /* esi; new y on the x87 stack */ \
    FN(fighter02_grab_fall_172, CDECL, 1)                                        \
    FN(fighter02_grab_slam_170, CDECL, 1)                                        \
    FN(fighter02_grab_slam_171, CDECL, 1)
FIGHTER02_GRAB_FALL_FUNCTIONS(GUEST_DECLARE)

// The moving-attack and jump families.
#define FIGHTER02_MOVE_FUNCTIONS(FN)                               \
    FN(fighter02_switch_7, CDECL, 1)                               \
    FN(fighter02_move_variant_8, REGISTER, 0) /* fighter in esi */ \
    FN(fighter02_move_variant_9, REGISTER, 0)                      \
    FN(fighter02_move_variant_10, REGISTER, 0)                     \
    FN(fighter02_move_variant_11, REGISTER, 0)                     \
    FN(fighter02_move_body_12, CDECL, 1)                           \
    FN(fighter02_dive_start_13, REGISTER, 0) /* fighter in esi */  \
    FN(fighter02_dive_land_14, REGISTER, 0)                        \
    FN(fighter02_turn_body_15, REGISTER, 0)                        \
    FN(fighter02_jump_body_16, REGISTER, 0) /* fighter in eax */   \
    FN(fighter02_jump_body_17, REGISTER, 0) /* fighter in esi */   \
    FN(fighter02_jump_state_18, CDECL, 1)                          \
    FN(fighter02_air_normal_state, CDECL, 1)                       \
    FN(fighter02_move_state_19, CDECL, 1)                          \
    FN(fighter02_switch_20, CDECL, 1)
FIGHTER02_MOVE_FUNCTIONS(GUEST_DECLARE)

// The rush, the grab rush, sub-state entries and the state tail.
#define FIGHTER02_RUSH_FUNCTIONS(FN)           \
    FN(fighter02_rush_state_21, CDECL, 1)      \
    FN(fighter02_grab_rush_start_22, CDECL, 1) \
    FN(fighter02_grab_rush_23, CDECL, 1)       \
    FN(fighter02_substate_anim_24, CDECL, 1)   \
    FN(fighter02_substate_anim_25, CDECL, 1)   \
    FN(fighter02_switch_26, CDECL, 1)          \
    FN(fighter02_substate_anim_27, CDECL, 1)   \
    FN(fighter02_switch_28, CDECL, 1)          \
    FN(fighter02_switch_29, CDECL, 1)          \
    FN(fighter02_frame_tail_30, CDECL, 1)      \
    FN(fighter02_frame_tail_31, UNDECLARED, 0) /* esi, eax; saved esi on the stack */
FIGHTER02_RUSH_FUNCTIONS(GUEST_DECLARE)

// Attack phase entries and attack frames.
#define FIGHTER02_ATTACK_FUNCTIONS(FN)                                                   \
    FN(fighter02_attack_start_32, CDECL, 1)                                              \
    FN(fighter02_attack_walk_33, CDECL, 1)                                               \
    FN(fighter02_jump_attack_start_34, CDECL, 1)                                         \
    FN(fighter02_attack_start_35, CDECL, 1)                                              \
    FN(fighter02_attack_start_36, UNDECLARED, 0) /* esi; voice and 4 words, saved esi */ \
    FN(fighter02_attack_walk_37, CDECL, 1)                                               \
    FN(fighter02_jump_attack_start_38, CDECL, 1)                                         \
    FN(fighter02_air_fall_39, CDECL, 1)                                                  \
    FN(fighter02_attack_start_40, CDECL, 1)                                              \
    FN(fighter02_shot_state_41, CDECL, 1)
FIGHTER02_ATTACK_FUNCTIONS(GUEST_DECLARE)

// Two grab-and-throw sequences on the second sub-state.
#define FIGHTER02_THROW_FUNCTIONS(FN)       \
    FN(fighter02_grab_start_42, CDECL, 1)   \
    FN(fighter02_grab_try_43, CDECL, 1)     \
    FN(fighter02_throw_hold_44, CDECL, 1)   \
    FN(fighter02_throw_leap_45, CDECL, 1)   \
    FN(fighter02_throw_leap_46, CDECL, 1)   \
    FN(fighter02_throw_strike_47, CDECL, 1) \
    FN(fighter02_throw_end_48, CDECL, 1)    \
    FN(fighter02_grab_start_49, CDECL, 1)   \
    FN(fighter02_grab_try_50, CDECL, 1)     \
    FN(fighter02_throw_hold_51, CDECL, 1)   \
    FN(fighter02_throw_leap_52, CDECL, 1)   \
    FN(fighter02_throw_leap_53, CDECL, 1)   \
    FN(fighter02_throw_strike_54, CDECL, 1)
FIGHTER02_THROW_FUNCTIONS(GUEST_DECLARE)

// The command strength as a row index of the module's two-row tables: the
// library can latch 2 (buttons without the high bit), which has no row of
// its own, so it takes the last row rather than the next table's data.
uint32_t f02_button_row(guest_addr fighter);

// The dash grab and the throw that follows it.
#define FIGHTER02_DASH_FUNCTIONS(FN)           \
    FN(fighter02_air_land_55, CDECL, 1)        \
    FN(fighter02_air_recover_56, CDECL, 1)     \
    FN(fighter02_landing_57, CDECL, 1)         \
    FN(fighter02_grab_dash_start_58, CDECL, 1) \
    FN(fighter02_grab_dash_run_59, CDECL, 1)   \
    FN(fighter02_throw_hold_60, CDECL, 1)      \
    FN(fighter02_throw_hit_61, CDECL, 1)       \
    FN(fighter02_throw_launch_62, CDECL, 1)    \
    FN(fighter02_throw_rise_63, CDECL, 1)      \
    FN(fighter02_throw_hop_64, CDECL, 1)       \
    FN(fighter02_air_land_65, CDECL, 1)        \
    FN(fighter02_anim_next_66, CDECL, 1)       \
    FN(fighter02_throw_launch_67, CDECL, 1)    \
    FN(fighter02_throw_hit_68, CDECL, 1)
FIGHTER02_DASH_FUNCTIONS(GUEST_DECLARE)

// The super dash grab and the hold after it.
#define FIGHTER02_SUPER_DASH_FUNCTIONS(FN)      \
    FN(fighter02_super_dash_start_69, CDECL, 1) \
    FN(fighter02_super_dash_run_70, CDECL, 1)   \
    FN(fighter02_hold_next_71, CDECL, 1)        \
    FN(fighter02_hold_hit_72, CDECL, 1)         \
    FN(fighter02_hold_hit_73, CDECL, 1)         \
    FN(fighter02_hold_jump_74, CDECL, 1)        \
    FN(fighter02_hold_hit_75, CDECL, 1)         \
    FN(fighter02_hold_hit_76, CDECL, 1)         \
    FN(fighter02_hold_tag_77, CDECL, 1)         \
    FN(fighter02_air_catch_78, CDECL, 1)        \
    FN(fighter02_anim_next_79, CDECL, 1)        \
    FN(fighter02_hold_impact_80, CDECL, 1)      \
    FN(fighter02_hold_release_81, CDECL, 1)     \
    FN(fighter02_air_land_82, CDECL, 1)         \
    FN(fighter02_move_end_83, CDECL, 1)
FIGHTER02_SUPER_DASH_FUNCTIONS(GUEST_DECLARE)

// The jumping grab, the advancing attack and the super grab.
#define FIGHTER02_SUPER_GRAB_FUNCTIONS(FN)      \
    FN(fighter02_jump_grab_start_84, CDECL, 1)  \
    FN(fighter02_jump_grab_rise_85, CDECL, 1)   \
    FN(fighter02_jump_grab_air_86, CDECL, 1)    \
    FN(fighter02_jump_grab_hit_87, CDECL, 1)    \
    FN(fighter02_advance_start_88, CDECL, 1)    \
    FN(fighter02_advance_run_89, CDECL, 1)      \
    FN(fighter02_advance_stop_90, CDECL, 1)     \
    FN(fighter02_super_grab_start_91, CDECL, 1) \
    FN(fighter02_super_grab_flash_92, CDECL, 1) \
    FN(fighter02_super_grab_93, CDECL, 1)       \
    FN(fighter02_anim_next_94, CDECL, 1)        \
    FN(fighter02_super_grab_jump_95, CDECL, 1)  \
    FN(fighter02_super_grab_rise_96, CDECL, 1)
FIGHTER02_SUPER_GRAB_FUNCTIONS(GUEST_DECLARE)

// The super grab's later steps.
#define FIGHTER02_SUPER_THROW_FUNCTIONS(FN) \
    FN(fighter02_throw_turn_97, CDECL, 1)   \
    FN(fighter02_slam_hit_98, CDECL, 1)     \
    FN(fighter02_throw_jump_99, CDECL, 1)   \
    FN(fighter02_throw_turn_100, CDECL, 1)  \
    FN(fighter02_throw_toss_101, CDECL, 1)  \
    FN(fighter02_air_regrab_102, CDECL, 1)  \
    FN(fighter02_anim_next_103, CDECL, 1)   \
    FN(fighter02_throw_dive_104, CDECL, 1)  \
    FN(fighter02_slam_land_105, CDECL, 1)   \
    FN(fighter02_throw_release_106, CDECL, 1)
FIGHTER02_SUPER_THROW_FUNCTIONS(GUEST_DECLARE)

// Phases of the specials and supers.
#define FIGHTER02_PHASE_FUNCTIONS(FN)                \
    FN(fighter02_mode_super_entry_107, CDECL, 1)     \
    FN(fighter02_mode_super_start_108, CDECL, 1)     \
    FN(fighter02_object_special_entry_109, CDECL, 1) \
    FN(fighter02_object_special_spawn_110, CDECL, 1) \
    FN(fighter02_object_special_wait_111, CDECL, 1)  \
    FN(fighter02_rising_super_entry_112, CDECL, 1)   \
    FN(fighter02_rising_super_start_113, CDECL, 1)   \
    FN(fighter02_rising_super_flight_114, CDECL, 1)  \
    FN(fighter02_air_land_115, CDECL, 1)             \
    FN(fighter02_flash_super_entry_116, CDECL, 1)    \
    FN(fighter02_flash_super_117, CDECL, 1)          \
    FN(fighter02_leap_entry_118, CDECL, 1)           \
    FN(fighter02_air_land_119, CDECL, 1)
FIGHTER02_PHASE_FUNCTIONS(GUEST_DECLARE)

// The throw check, the throw starts and the two throw switches.
#define FIGHTER02_THROW_START_FUNCTIONS(FN)                                          \
    FN(fighter02_throw_check_120, CDECL, 1)                                          \
    FN(fighter02_throw_start_121, CDECL, 1)                                          \
    FN(fighter02_throw_start_122, CDECL, 1)                                          \
    FN(fighter02_throw_start_123, CDECL, 1)                                          \
    FN(fighter02_throw_start_124, CDECL, 1)                                          \
    FN(fighter02_throw_start_125, CDECL, 1)                                          \
    FN(fighter02_throw_start_126, UNDECLARED, 0) /* esi, eax; saved esi, 3 locals */ \
    FN(fighter02_throw_start_127, CDECL, 1)                                          \
    FN(fighter02_throw_start_switch_128, CDECL, 1)                                   \
    FN(fighter02_throw_switch_144, CDECL, 1)
FIGHTER02_THROW_START_FUNCTIONS(GUEST_DECLARE)

// The normal throws' states, the mash holds and the follow-up choice.
#define FIGHTER02_THROW_STATE_FUNCTIONS(FN)                                                         \
    FN(fighter02_throw_hit_129, CDECL, 1)                                                           \
    FN(fighter02_throw_finish_130, CDECL, 1)                                                        \
    FN(fighter02_mash_hold_131, CDECL, 1)                                                           \
    FN(fighter02_mash_hold_132, UNDECLARED, 0) /* esi; thrower, saved esi, 3 locals on the stack */ \
    FN(fighter02_mash_hold_setup_133, CDECL, 1)                                                     \
    FN(fighter02_substate_switch_134, CDECL, 1)                                                     \
    FN(fighter02_throw_finish_135, CDECL, 1)                                                        \
    FN(fighter02_mash_hold_136, CDECL, 1)                                                           \
    FN(fighter02_mash_hold_setup_137, CDECL, 1)                                                     \
    FN(fighter02_substate_switch_138, CDECL, 1)                                                     \
    FN(fighter02_throw_choice_139, CDECL, 1)                                                        \
    FN(fighter02_throw_hit_140, CDECL, 1)                                                           \
    FN(fighter02_substate_switch_141, CDECL, 1)                                                     \
    FN(fighter02_throw_hit_142, CDECL, 1)                                                           \
    FN(fighter02_throw_hit_143, CDECL, 1)
FIGHTER02_THROW_STATE_FUNCTIONS(GUEST_DECLARE)

// Requested moves, the opponent attachment and the attack-number test.
#define FIGHTER02_REQUEST_FUNCTIONS(FN)            \
    FN(fighter02_attach_to_opponent_145, CDECL, 1) \
    FN(fighter02_request_move_146, CDECL, 1)       \
    FN(fighter02_request_move_147, CDECL, 1)       \
    FN(fighter02_request_move_148, CDECL, 1)       \
    FN(fighter02_attack_index_test_149, CDECL, 1)
FIGHTER02_REQUEST_FUNCTIONS(GUEST_DECLARE)
