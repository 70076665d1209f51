// Fighter 3's move module: its command chain and checks, normal-attack
// starts and selectors, switch stubs and table calls, launches and air
// phases, leaps, attack and motion states, supers, the leaping grab, throws
// and requested moves. Every routine is reached through the fighter's
// handler table or the module's jump tables in the title image, so each is
// registered at its guest entry.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/fighters/entries/fighters_01_03.h"

// The module's data in the title image.
enum : guest_addr {
    F03_HANDLER_SOURCE = 0x2F5DF8,
    // Command records.
    F03_CMD_MOVE_0 = 0x2F5D78,
    F03_CMD_MOVE_1 = 0x2F5D88,
    F03_CMD_MOVE_2 = 0x2F5D98,
    F03_CMD_MOVE_3 = 0x2F5DA8,
    F03_CMD_MOVE_4 = 0x2F5DB8,
    F03_CMD_MOVE_7 = 0x2F5DC8,
    F03_MOVE_2_HEIGHT = 0x2CF85C, // float above the floor
    // Move-data words, three per start (by strength).
    F03_DATA_KIND0 = 0x2F5D30,
    F03_DATA_KIND1 = 0x2F5D3C,
    F03_DATA_AIR0 = 0x2F5D48,
    F03_DATA_AIR1 = 0x2F5D54,
    F03_DATA_JUMP0 = 0x2F5D60,
    F03_DATA_JUMP1 = 0x2F5D6C,
    // Opponent distance thresholds (floats).
    F03_NEAR_1_0 = 0x2F5E68,
    F03_NEAR_3_0 = 0x2F5E74,
    F03_NEAR_3_2 = 0x2F5E7C,
    // Jump tables.
    F03_TABLE_MOVES = 0x2F5F00,
    F03_TABLE_47 = 0x2F5EA8,
    F03_TABLE_48 = 0x2F5EB0,
    F03_TABLE_49 = 0x2F5EBC,
    F03_TABLE_51 = 0x2F5ED8,
    F03_TABLE_52 = 0x2F5EF4,
    F03_TABLE_60 = 0x2F5F84,
    F03_TABLE_61 = 0x2F5F8C,
    F03_TABLE_GROUND_63 = 0x2F5FC0,
    F03_TABLE_THROW_64 = 0x2F5FD0,
    F03_TABLE_THROW_65 = 0x2F5FE0,
    F03_TABLE_66 = 0x2F5FF0,
    F03_TABLE_THROW_67 = 0x2F5FFC,
    F03_TABLE_69 = 0x2F5ECC,
    F03_TABLE_71 = 0x2F5F20,
    F03_TABLE_74 = 0x2F5F48,
    F03_TABLE_75 = 0x2F5F70,
    F03_TABLE_SELECT_77 = 0x2F5E80,
    F03_TABLE_83 = 0x2F5F28,
    F03_TABLE_84 = 0x2F5F38,
    F03_TABLE_SELECT_85 = 0x2F5E90,
    F03_TABLE_POSE_70 = 0x2F5EE0,
    F03_TABLE_CALL_81 = 0x2F5F94,
    F03_VARIANT_0x60 = 0x2F5EA0, // word: routine for the strength mark 0x60
    F03_VARIANT_0x61 = 0x2F5EA4, // word: routine for the strength mark 0x61
    // Launch records: vx, ax, vy, ay by strength 0 and 1.
    F03_LAUNCH_RECORDS = 0x2F5DD8,
    F03_LAUNCH_AX_CUT = 0x2CFD40,
    F03_VELOCITY_REF = 0x2C7B70,
    // Hop velocities.
    F03_HOP_AX_FACING1 = 0x2CFF40,
    F03_HOP_AX_FACING0 = 0x2CFF44,
    F03_HOP_VX_FACING0 = 0x2CFF48,
    F03_HOP_VX_FACING1 = 0x2CFF4C,
    // Slides.
    F03_SLIDE_VX_FACING0 = 0x2CFF4C,
    F03_SLIDE_VX_FACING1 = 0x2CFF48,
    F03_SLIDE_AX_A = 0x2D2060,
    F03_SLIDE_AX_B = 0x2D2064,
    F03_SLIDE_END_AX_FACING0 = 0x2D2068,
    F03_SLIDE_END_AX_FACING1 = 0x2D206C,
    F03_LAND_SLIDE_VX_FACING0 = 0x2CB8E8,
    F03_LAND_SLIDE_VX_FACING1 = 0x2CC4E8,
    F03_POSE_CASES = 0xA880C, // four case addresses
    // Supers.
    F03_REARM_ENTRIES = 0x2F5F68, // byte per tag pair
    // Leaping grab.
    F03_LEAP_VX_FACING0 = 0x2CFEA8,
    F03_LEAP_VX_FACING1 = 0x2CB6C4,
    F03_WINDOW_VX_FACTOR = 0x2C7BC8,
    F03_CAUGHT_VX_FACTOR = 0x2CB718,
    F03_CARRY_LIFT = 0x2D2070,
    F03_CARRY_END_VX_FACTOR = 0x2C7BD4,
    F03_SCREEN_LEFT = 0x5C9EC8,
    F03_SCREEN_RIGHT = 0x5C9ECC,
    F03_EDGE_REACH = 0x2CFD14,
    F03_EDGE_PUT_BACK = 0x2CFD80,
    F03_CARRY_X_FACING0 = 0x2D2074,
    F03_CARRY_X_FACING1 = 0x2CB818,
    // Throws and the jump attack.
    F03_THROW_HEIGHT = 0x2CDFE8,
    F03_SLAM_LOW = 0x2D0434,
    F03_JUMP_VX_FACING0 = 0x2CFD7C,
    F03_JUMP_VX_FACING1 = 0x2CDFDC,
};

// Commands, starts, selectors, the copier, switch stubs and table calls.
#define FIGHTER03_COMMAND_FUNCTIONS(FN)                                            \
    FN(fighter03_try_move_0, REGISTER, 0) /* fighter in esi; al 1 when started */  \
    FN(fighter03_try_move_1, REGISTER, 0)                                          \
    FN(fighter03_try_move_2, REGISTER, 0)                                          \
    FN(fighter03_try_move_3, REGISTER, 0)                                          \
    FN(fighter03_try_move_4, REGISTER, 0)                                          \
    FN(fighter03_try_move_7, REGISTER, 0)                                          \
    FN(fighter03_try_move_5, REGISTER, 0)     /* any fighter in esi; eax 1 or 0 */ \
    FN(fighter03_super_check_1, REGISTER, 0)  /* fighter in esi; eax 1 or 0 */     \
    FN(fighter03_normal_start_1, REGISTER, 0) /* fighter in esi */                 \
    FN(fighter03_normal_start_2, REGISTER, 0)                                      \
    FN(fighter03_normal_start_3, REGISTER, 0)                                      \
    FN(fighter03_normal_start_4, REGISTER, 0)                                      \
    FN(fighter03_normal_start_5, REGISTER, 0)                                      \
    FN(fighter03_normal_start_6, REGISTER, 0)                                      \
    FN(fighter03_command_chain, CDECL, 1)                                          \
    FN(fighter03_super_check_44, CDECL, 1)                                         \
    FN(fighter03_normal_select_45, CDECL, 1)                                       \
    FN(fighter03_normal_select_46, CDECL, 1)                                       \
    FN(fighter03_normal_select_68, CDECL, 1)                                       \
    FN(fighter03_install_handler_table, CDECL, 1)                                  \
    FN(fighter03_move_dispatch, CDECL, 1)                                          \
    FN(fighter03_switch_47, CDECL, 1)                                              \
    FN(fighter03_switch_48, CDECL, 1)                                              \
    FN(fighter03_switch_49, CDECL, 1)                                              \
    FN(fighter03_switch_51, CDECL, 1)                                              \
    FN(fighter03_switch_52, CDECL, 1)                                              \
    FN(fighter03_switch_60, CDECL, 1)                                              \
    FN(fighter03_switch_61, CDECL, 1)                                              \
    FN(fighter03_switch_63, CDECL, 1)                                              \
    FN(fighter03_switch_64, CDECL, 1)                                              \
    FN(fighter03_switch_65, CDECL, 1)                                              \
    FN(fighter03_switch_66, CDECL, 1)                                              \
    FN(fighter03_switch_67, CDECL, 1)                                              \
    FN(fighter03_switch_69, CDECL, 1)                                              \
    FN(fighter03_switch_71, CDECL, 1)                                              \
    FN(fighter03_switch_74, CDECL, 1)                                              \
    FN(fighter03_switch_75, CDECL, 1)                                              \
    FN(fighter03_switch_77, CDECL, 1)                                              \
    FN(fighter03_switch_83, CDECL, 1)                                              \
    FN(fighter03_switch_84, CDECL, 1)                                              \
    FN(fighter03_switch_85, CDECL, 1)                                              \
    FN(fighter03_pose_call_70, CDECL, 1)                                           \
    FN(fighter03_substate_call_81, CDECL, 1)
FIGHTER03_COMMAND_FUNCTIONS(GUEST_DECLARE)

// Launches, air phases, leaps and hops, ground attack and motion states.
#define FIGHTER03_MOVE_FUNCTIONS(FN)                                                 \
    FN(fighter03_entry_79, CDECL, 1)                                                 \
    FN(fighter03_entry_80, CDECL, 1)                                                 \
    FN(fighter03_entry_76, CDECL, 1)                                                 \
    FN(fighter03_launch_72, CDECL, 1)                                                \
    FN(fighter03_launch_73, CDECL, 1)                                                \
    FN(fighter03_launch_62, CDECL, 1)                                                \
    FN(fighter03_air_phase_54, CDECL, 1)                                             \
    FN(fighter03_air_phase_55, CDECL, 1)                                             \
    FN(fighter03_move_step_78, CDECL, 1)                                             \
    FN(fighter03_trail_step_82, CDECL, 1)                                            \
    FN(fighter03_leap_takeoff_57, CDECL, 1)                                          \
    FN(fighter03_leap_56, CDECL, 1)                                                  \
    FN(fighter03_leap_rise_58, CDECL, 1)                                             \
    FN(fighter03_hop_50, CDECL, 1)                                                   \
    FN(fighter03_entry_53, CDECL, 1)                                                 \
    FN(fighter03_entry_59, CDECL, 1)                                                 \
    FN(fighter03_attack_step_2, REGISTER, 0) /* fighter in esi */                    \
    FN(fighter03_air_dash_launch_3, CDECL, 1)                                        \
    FN(fighter03_hop_launch_4, CDECL, 1)                                             \
    FN(fighter03_air_land_5, CDECL, 1)                                               \
    FN(fighter03_dash_attack_6, CDECL, 1)                                            \
    FN(fighter03_dash_attack_end_7, UNDECLARED, 0) /* esi, al; saved esi on stack */ \
    FN(fighter03_slide_start_8, CDECL, 1)                                            \
    FN(fighter03_slide_9, CDECL, 1)                                                  \
    FN(fighter03_stop_on_tag_10, CDECL, 1)                                           \
    FN(fighter03_stop_on_tag_end_11, REGISTER, 0) /* fighter in eax, value in ecx */ \
    FN(fighter03_fall_land_slide_12, CDECL, 1)                                       \
    FN(fighter03_random_pose_13, CDECL, 1)                                           \
    FN(fighter03_shot_step_14, CDECL, 1)
FIGHTER03_MOVE_FUNCTIONS(GUEST_DECLARE)

// Super states, the leaping grab, throws, the jump attack and requested moves.
#define FIGHTER03_SUPER_FUNCTIONS(FN)                                        \
    FN(fighter03_super_rush_start_15, CDECL, 1)                              \
    FN(fighter03_super_flash_16, CDECL, 1)                                   \
    FN(fighter03_super_fall_land_17, CDECL, 1)                               \
    FN(fighter03_hit_rearm_18, REGISTER, 0) /* fighter in eax */             \
    FN(fighter03_super_flash_19, CDECL, 1)                                   \
    FN(fighter03_super_object_step_20, CDECL, 1)                             \
    FN(fighter03_super_countdown_21, CDECL, 1)                               \
    FN(fighter03_super_strike_start_22, CDECL, 1)                            \
    FN(fighter03_super_flash_b_23, CDECL, 1)                                 \
    FN(fighter03_super_land_24, CDECL, 1)                                    \
    FN(fighter03_super_flash_26, CDECL, 1)                                   \
    FN(fighter03_leap_grab_start_25, CDECL, 2) /* fighter, work area */      \
    FN(fighter03_leap_grab_flight_27, CDECL, 1)                              \
    FN(fighter03_leap_grab_carry_28, CDECL, 2) /* fighter, work area */      \
    FN(fighter03_air_fall_land_29, CDECL, 1)                                 \
    FN(fighter03_air_volley_30, CDECL, 1)                                    \
    FN(fighter03_throw_check_31, CDECL, 1) /* eax: the thrown record or 0 */ \
    FN(fighter03_throw_start_32, CDECL, 1)                                   \
    FN(fighter03_throw_start_33, CDECL, 1)                                   \
    FN(fighter03_throw_start_34, CDECL, 1)                                   \
    FN(fighter03_throw_start_35, CDECL, 1)                                   \
    FN(fighter03_throw_release_36, CDECL, 1)                                 \
    FN(fighter03_throw_release_37, CDECL, 1)                                 \
    FN(fighter03_throw_release_38, CDECL, 1)                                 \
    FN(fighter03_throw_slam_39, CDECL, 1)                                    \
    FN(fighter03_jump_attack_start_40, CDECL, 1)                             \
    FN(fighter03_request_move_41, CDECL, 1)                                  \
    FN(fighter03_request_move_42, CDECL, 1)                                  \
    FN(fighter03_request_move_43, CDECL, 1)
FIGHTER03_SUPER_FUNCTIONS(GUEST_DECLARE)

extern const GuestFunctionList title_fighters_fighter03_command_functions;
extern const GuestFunctionList title_fighters_fighter03_super_functions;
extern const GuestFunctionList title_fighters_fighter03_move_functions;
