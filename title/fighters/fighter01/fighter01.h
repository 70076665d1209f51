// Fighter 1's move module: its command chain and checks, normal-attack
// starts and frames, switch stubs, travel and pose phases, and its jumps,
// supers and throws. Every routine is reached through the fighter's handler
// table or the module's jump tables in the title image, so each is
// registered at its guest entry.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/fighters/entries/fighters_01_03.h"

// The module's data in the title image.
enum : guest_addr {
    F01_HANDLER_SOURCE = 0x2F54E8,
    // Command records.
    F01_CMD_MOVE_0 = 0x2F5468,
    F01_CMD_MOVE_1 = 0x2F5478,
    F01_CMD_MOVE_2 = 0x2F5488,
    F01_CMD_MOVE_3 = 0x2F5498,
    F01_CMD_MOVE_4 = 0x2F54A8,
    F01_CMD_MOVE_5 = 0x2F54B8,
    F01_CMD_MOVE_6 = 0x2F54C8,
    F01_CMD_MOVE_11 = 0x2F54D8,
    // Move-data words (three per start, by strength).
    F01_DATA_STANDING = 0x2F5420,
    F01_DATA_CROUCHING = 0x2F542C,
    F01_DATA_KIND0_GROUND = 0x2F5438,
    F01_DATA_KIND1_GROUND = 0x2F5444,
    F01_DATA_KIND0_AIR = 0x2F5450,
    F01_DATA_KIND1_AIR = 0x2F545C,
    // Jump tables.
    F01_TABLE_SELECT_82 = 0x2F5558,
    F01_TABLE_SELECT_87 = 0x2F5568,
    F01_TABLE_84 = 0x2F5578,
    F01_TABLE_88 = 0x2F5588,
    F01_TABLE_58 = 0x2F5598,
    F01_TABLE_MOVES = 0x2F55B0,
    F01_TABLE_CALL_61 = 0x2F55E8,
    F01_TABLE_CALL_62 = 0x2F55F4,
    F01_TABLE_63 = 0x2F5608,
    F01_TABLE_64 = 0x2F561C,
    F01_TABLE_CALL_65 = 0x2F562C,
    F01_TABLE_CALL_66 = 0x2F5638,
    F01_TABLE_67 = 0x2F564C,
    F01_TABLE_86 = 0x2F566C,
    F01_TABLE_75 = 0x2F5688,
    F01_TABLE_GROUND_76 = 0x2F5690,
    F01_TABLE_THROW_START_77 = 0x2F56A0,
    F01_TABLE_THROW_78 = 0x2F56AC,
    F01_TABLE_THROW_80 = 0x2F56B8,
    F01_TABLE_81 = 0x2F56C4,
    // Byte tables.
    F01_POSE_RANDOM = 0x2F55A0, // eight sub-indices
    F01_POSE_BY_REQUEST = 0x2F55A8,
    F01_LEAP_COUNTERS = 0x2F55F0, // two bytes per strength
    // Constants.
    F01_THRESHOLD = 0x2CB8B0,    // double
    F01_LOW_HEIGHT = 0x2CFE14,   // float
    F01_STEP_FACING0 = 0x2CFE60, // forward shift, facing 0
    F01_STEP_FACING1 = 0x2CFE94, // forward shift, facing non-zero
    F01_HOP_VX_FACING0 = 0x2D2014,
    F01_HOP_VX_FACING1 = 0x2D2018,
    F01_TRAVEL_VX_FACING0 = 0x2CFDD0,
    F01_TRAVEL_VX_FACING1 = 0x2CE288,
    F01_TRAVEL_AX_FACING0 = 0x2D201C,
    F01_TRAVEL_AX_FACING1 = 0x2D2020,
    F01_COAST_AX_A = 0x2D2024,
    F01_COAST_AX_B = 0x2D2028,
    F01_COAST_VX_A = 0x2D202C,
    F01_COAST_VX_B = 0x2D2030,
    F01_TRAVEL2_VX_FACING0 = 0x2D2048,
    F01_TRAVEL2_VX_FACING1 = 0x2D204C,
    F01_OFFSET_X = 0x2C80A4,
    F01_OFFSET_Y = 0x2CB814,
    F01_LAUNCH_X_FACING0 = 0x2CFE5C,
    F01_LAUNCH_X_FACING1 = 0x2CB800,
    F01_LAUNCH_VX_FACING0 = 0x2CFD68,
    F01_LAUNCH_VX_FACING1 = 0x2CDE90,
    F01_APEX_VY = 0x2C7B70, // float
    F01_LEAP_VX_0 = 0x2C80A4,
    F01_LEAP_VX_1 = 0x2D0440,
    F01_LEAP_AX_FACING0 = 0x2D2034,
    F01_LEAP_AX_FACING1 = 0x2D2038,
    F01_SPIN_VX_0 = 0x2D2030,
    F01_SPIN_VX_1 = 0x2D203C,
    F01_AIR_SPIN_BOOST_0 = 0x2D2040,
    F01_AIR_SPIN_BOOST_1 = 0x2D2030,
    F01_SHOT_VX = 0x2CB718,
    F01_SHOT_VY = 0x2C7BC4,
    F01_SHOT_AY = 0x2CECEC,
    F01_HOVER_DROP = 0x2D2044,
    F01_AIR_THROW_VY = 0x2C7BC8,
    F01_AIR_THROW_HEIGHT = 0x2CFE68,
};

// Commands, starts and selectors.
#define FIGHTER01_COMMAND_FUNCTIONS(FN)                                            \
    FN(fighter01_try_move_0, REGISTER, 0) /* fighter in esi; al 1 when started */  \
    FN(fighter01_try_move_1, REGISTER, 0)                                          \
    FN(fighter01_try_move_2, REGISTER, 0)                                          \
    FN(fighter01_try_move_3, REGISTER, 0)                                          \
    FN(fighter01_try_move_4, REGISTER, 0)                                          \
    FN(fighter01_try_move_5, REGISTER, 0)                                          \
    FN(fighter01_try_move_6, REGISTER, 0)                                          \
    FN(fighter01_try_move_11, REGISTER, 0)                                         \
    FN(fighter01_return_true_1, REGISTER, 0)                                       \
    FN(fighter01_try_move_13, REGISTER, 0)    /* any fighter in esi; eax 1 or 0 */ \
    FN(fighter01_try_move_8, REGISTER, 0)     /* any fighter in esi; eax 1 or 0 */ \
    FN(fighter01_normal_start_1, REGISTER, 0) /* fighter in esi */                 \
    FN(fighter01_normal_start_2, REGISTER, 0)                                      \
    FN(fighter01_normal_start_3, REGISTER, 0)                                      \
    FN(fighter01_normal_start_4, REGISTER, 0)                                      \
    FN(fighter01_normal_start_5, REGISTER, 0)                                      \
    FN(fighter01_normal_start_6, REGISTER, 0)                                      \
    FN(fighter01_command_chain, CDECL, 1)                                          \
    FN(fighter01_normal_select_51, CDECL, 1)                                       \
    FN(fighter01_normal_select_52, CDECL, 1)                                       \
    FN(fighter01_normal_select_53, CDECL, 1)                                       \
    FN(fighter01_super_check_79, CDECL, 1)                                         \
    FN(fighter01_install_handler_table, CDECL, 1)
FIGHTER01_COMMAND_FUNCTIONS(GUEST_DECLARE)

// Normal-attack frames, travel, pose and the switch stubs.
#define FIGHTER01_GROUND_FUNCTIONS(FN)                                 \
    FN(fighter01_ground_frame_2, REGISTER, 0) /* any fighter in esi */ \
    FN(fighter01_ground_frame_3, REGISTER, 0)                          \
    FN(fighter01_air_frame_4, REGISTER, 0)                             \
    FN(fighter01_moving_attack_5, CDECL, 1)                            \
    FN(fighter01_travel_start_6, CDECL, 1)                             \
    FN(fighter01_travel_run_7, CDECL, 1)                               \
    FN(fighter01_travel_stop_8, CDECL, 1)                              \
    FN(fighter01_shot_frame_9, CDECL, 1)                               \
    FN(fighter01_ground_normal_54, CDECL, 1)                           \
    FN(fighter01_air_normal_55, CDECL, 1)                              \
    FN(fighter01_travel_entry_56, CDECL, 1)                            \
    FN(fighter01_travel_step_57, CDECL, 1)                             \
    FN(fighter01_switch_58, CDECL, 1)                                  \
    FN(fighter01_pose_59, CDECL, 1)                                    \
    FN(fighter01_pose_frame_60, CDECL, 1)                              \
    FN(fighter01_substate_call_61, CDECL, 1)                           \
    FN(fighter01_substate_call_62, CDECL, 1)                           \
    FN(fighter01_switch_63, CDECL, 1)                                  \
    FN(fighter01_switch_64, CDECL, 1)                                  \
    FN(fighter01_offset_substate_call_65, CDECL, 1)                    \
    FN(fighter01_substate_call_66, CDECL, 1)                           \
    FN(fighter01_switch_67, CDECL, 1)                                  \
    FN(fighter01_switch_75, CDECL, 1)                                  \
    FN(fighter01_ground_switch_76, CDECL, 1)                           \
    FN(fighter01_throw_start_switch_77, CDECL, 1)                      \
    FN(fighter01_throw_switch_78, CDECL, 1)                            \
    FN(fighter01_throw_switch_80, CDECL, 1)                            \
    FN(fighter01_switch_81, CDECL, 1)                                  \
    FN(fighter01_select_switch_82, CDECL, 1)                           \
    FN(fighter01_ground_normal_frame_83, CDECL, 1)                     \
    FN(fighter01_air_normal_state, CDECL, 1)                           \
    FN(fighter01_switch_84, CDECL, 1)                                  \
    FN(fighter01_travel_entry_85, CDECL, 1)                            \
    FN(fighter01_switch_86, CDECL, 1)                                  \
    FN(fighter01_select_switch_87, CDECL, 1)                           \
    FN(fighter01_switch_88, CDECL, 1)                                  \
    FN(fighter01_move_dispatch, CDECL, 1)
FIGHTER01_GROUND_FUNCTIONS(GUEST_DECLARE)

// Jumps and air attacks, throws, the hop and short actions.
#define FIGHTER01_AIR_FUNCTIONS(FN)                                           \
    FN(fighter01_leap_entry_10, CDECL, 2) /* fighter, move work area */       \
    FN(fighter01_leap_takeoff_11, CDECL, 2)                                   \
    FN(fighter01_leap_rise_12, CDECL, 1)                                      \
    FN(fighter01_leap_land_13, CDECL, 1)                                      \
    FN(fighter01_tag_rearm_14, REGISTER, 0) /* fighter in eax */              \
    FN(fighter01_spin_entry_15, CDECL, 1)                                     \
    FN(fighter01_spin_rise_16, CDECL, 1)                                      \
    FN(fighter01_spin_loop_17, CDECL, 1)                                      \
    FN(fighter01_spin_land_18, CDECL, 1)                                      \
    FN(fighter01_tag_rearm_19, REGISTER, 0) /* fighter in eax */              \
    FN(fighter01_air_spin_entry_20, CDECL, 1)                                 \
    FN(fighter01_air_spin_loop_21, CDECL, 1)                                  \
    FN(fighter01_air_shot_entry_22, CDECL, 1)                                 \
    FN(fighter01_air_shot_fire_23, CDECL, 1)                                  \
    FN(fighter01_air_shot_end_24, CDECL, 1)                                   \
    FN(fighter01_single_anim_39, CDECL, 1)                                    \
    FN(fighter01_single_anim_40, UNDECLARED, 0) /* esi, saved esi on stack */ \
    FN(fighter01_throw_entry_43, CDECL, 1)                                    \
    FN(fighter01_air_throw_entry_44, CDECL, 1)                                \
    FN(fighter01_throw_release_45, CDECL, 1)                                  \
    FN(fighter01_air_throw_release_46, CDECL, 1)                              \
    FN(fighter01_grab_attach_47, CDECL, 1)                                    \
    FN(fighter01_super_select_48, CDECL, 1)                                   \
    FN(fighter01_hop_entry_49, CDECL, 1)                                      \
    FN(fighter01_hop_land_50, CDECL, 1)
FIGHTER01_AIR_FUNCTIONS(GUEST_DECLARE)

// Super moves.
#define FIGHTER01_SUPER_FUNCTIONS(FN)                                              \
    FN(fighter01_hold_super_entry_25, CDECL, 2) /* fighter, move work area */      \
    FN(fighter01_super_flash_26, CDECL, 1)                                         \
    FN(fighter01_hold_super_fire_27, CDECL, 1)                                     \
    FN(fighter01_hold_super_fire_28, UNDECLARED, 0) /* esi; 8 bytes + esi built */ \
    FN(fighter01_hold_super_hold_29, CDECL, 2)                                     \
    FN(fighter01_super_recover_30, CDECL, 1)                                       \
    FN(fighter01_frame_arm_31, REGISTER, 0) /* fighter in eax */                   \
    FN(fighter01_rising_super_entry_32, CDECL, 1)                                  \
    FN(fighter01_super_flash_33, CDECL, 1)                                         \
    FN(fighter01_rising_super_takeoff_34, CDECL, 1)                                \
    FN(fighter01_rising_super_rise_35, CDECL, 1)                                   \
    FN(fighter01_rising_super_hover_36, CDECL, 1)                                  \
    FN(fighter01_rising_super_descend_37, CDECL, 1)                                \
    FN(fighter01_rising_super_land_38, CDECL, 1)                                   \
    FN(fighter01_dash_super_entry_41, CDECL, 1)                                    \
    FN(fighter01_dash_super_42, CDECL, 1)                                          \
    FN(fighter01_super_entry_68, CDECL, 1)                                         \
    FN(fighter01_super_flash_69, CDECL, 1)                                         \
    FN(fighter01_super_strike_70, CDECL, 1)                                        \
    FN(fighter01_super_launch_71, CDECL, 1)                                        \
    FN(fighter01_super_rise_72, CDECL, 1)                                          \
    FN(fighter01_super_fall_73, CDECL, 1)                                          \
    FN(fighter01_super_land_74, CDECL, 1)
FIGHTER01_SUPER_FUNCTIONS(GUEST_DECLARE)

extern const GuestFunctionList title_fighters_fighter01_command_functions;
extern const GuestFunctionList title_fighters_fighter01_ground_functions;
extern const GuestFunctionList title_fighters_fighter01_air_functions;
extern const GuestFunctionList title_fighters_fighter01_super_functions;
