// Fighter 4's visual effects. Type 0 (id 0x300): the trail of 15 sprites
// that swirl back toward points around the fighter, and the pair that
// circles it and fires its projectiles, both for one special move and both
// in list 4 (they run through the freeze).
#pragma once

#include "runtime/core/dispatch.h"
#include "title/effects/entries/visual_01_12.h"

// Title data of type 0.
inline constexpr guest_addr F04FX0_VARIANT_TABLE = 0x2EED60;   // 2 code addresses by +0x20
inline constexpr guest_addr F04FX0_SWIRL_STATES = 0x2EED68;    // by +0x04
inline constexpr guest_addr F04FX0_ORBIT_STATES = 0x2EEE54;    // by +0x04
inline constexpr guest_addr F04FX0_SWIRL_SUBSTATES = 0x2EEE4C; // by +0x05
inline constexpr guest_addr F04FX0_ORBIT_SUBSTATES = 0x2EEE64; // by +0x05
inline constexpr guest_addr F04FX0_TARGETS = 0x2EED78;         // 15 x {s16 x, s16 y}
inline constexpr guest_addr F04FX0_STARTS = 0x2EEDB8;          // 15 x {s16 x, s16 y, s16 angle}
inline constexpr guest_addr F04FX0_TINT = 0x2EEE14;            // u32 colour index by colour set
inline constexpr guest_addr F04FX0_STEP_COUNTS = 0x2EEE2C;     // s16 by speed level
inline constexpr guest_addr F04FX0_TINT_BASE = 0x2EEE34;       // u32 by colour set
inline constexpr guest_addr F04FX0_SCALE_X = 0x2CFCFC;         // f32
inline constexpr guest_addr F04FX0_SCALE_Y = 0x2CFD00;         // f32
inline constexpr guest_addr F04FX0_UNIT = 0x2C7BC8;            // f32 displacement per speed unit
inline constexpr guest_addr F04FX0_ORBIT_HEIGHT = 0x2CDFE8;    // f32

enum : guest_addr {
    F04FX0_OFF_X = 0x88, // f32 offset from the owner (trail)
    F04FX0_OFF_Y = 0x8C,
    F04FX0_TARGET_X = 0x90, // f32 target relative to the owner (trail)
    F04FX0_TARGET_Y = 0x94,
    F04FX0_SEEN_WORD = 0x98, // u16 the owner's animation word
    F04FX0_ANGLE = 0x9C,     // s32
    F04FX0_TURN = 0xA0,      // s32 last target angle (trail) or turn per step (pair)
    F04FX0_LEVEL = 0xA4,     // s8 speed level
    F04_OWNER_STATE = 0x1E4, // u8 fighter state
    F04_OWNER_FAST_TURN = 0x2CB,
    F04_MOVE_STATE = 29,
};

#define TITLE_FIGHTER04_FXA_FUNCTIONS(FN)                                 \
    FN(fighter04_fxa_spawn_1, CDECL, 1)          /* (fighter): the trail */ \
    FN(fighter04_fxa_spawn_2, CDECL, 1)          /* (fighter): the pair */  \
    FN(fighter04_fxa_0_dispatch, CDECL, 1)       /* (object) */             \
    FN(fighter04_fxa_0_swirl_dispatch, CDECL, 2) /* (object, owner) */      \
    FN(fighter04_fxa_0_orbit_dispatch, CDECL, 2)                            \
    FN(fighter04_fxa_0_swirl_init, CDECL, 2)                                \
    FN(fighter04_fxa_0_swirl_gate, CDECL, 2)                                \
    FN(fighter04_fxa_0_swirl, CDECL, 2)                                     \
    FN(fighter04_fxa_0_swirl_tint, CDECL, 2)                                \
    FN(fighter04_fxa_0_steer, REGISTER, 0)   /* object in esi, owner in eax */ \
    FN(fighter04_fxa_0_advance, REGISTER, 0) /* object in esi, owner in edi */ \
    FN(fighter04_fxa_0_orbit_init, CDECL, 2)                                \
    FN(fighter04_fxa_0_orbit_gate, CDECL, 2)                                \
    FN(fighter04_fxa_0_orbit_hold, CDECL, 2)                                \
    FN(fighter04_fxa_0_orbit, CDECL, 2)                                     \
    FN(fighter04_fxa_0_fade_count, CDECL, 1)
TITLE_FIGHTER04_FXA_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_effects_fighter04_fxa_functions;

// Type 1 (id 0x301): the chain thrown at the opponent, one link at a time
// from the fighter's hand, that grabs the opponent and retracts. List 3;
// each new link is placed beside its parent.
inline constexpr guest_addr F04FX1_VARIANT_TABLE = 0x2EEE70;  // by +0x20: the two state stubs
inline constexpr guest_addr F04FX1_STATES_A = 0x2EEE78;       // by +0x04
inline constexpr guest_addr F04FX1_SUBSTATES_A = 0x2EEE88;    // by +0x05
inline constexpr guest_addr F04FX1_STATES_B = 0x2EEE94;       // by +0x04
inline constexpr guest_addr F04FX1_SUBSTATES_B = 0x2EEEA4;    // by +0x05
inline constexpr guest_addr F04FX1_HAND_X = 0x2CFD88;         // f32
inline constexpr guest_addr F04FX1_HAND_Y = 0x2CFD84;         // f32
inline constexpr guest_addr F04FX1_LIMIT = 0x2CFD10;          // f32 distance a link travels
inline constexpr guest_addr F04FX1_FIXED_SCALE = 0x2CFD8C;    // f32
inline constexpr guest_addr F04FX1_FIXED_SCALE_B = 0x2CFCFC;  // f32
inline constexpr guest_addr F04FX1_COMPARE = 0x2C7B70;        // f32

enum : guest_addr {
    F04FX1_DISTANCE = 0x68,  // f32 distance the link travelled
    F04FX1_RELEASE = 0x80,   // bit of +0x21
    F04_OWNER_OPPONENT = 0x1DC,
    F04_OWNER_GRAB_FLAG = 0x2D3,
    F04_OPP_NO_CHAIN = 0x211,
    F04_OPP_LINKED = 0x1E0,
    F04_OPP_HOLDER = 0x1C8,
    F04_OPP_THROWN = 0x20A,
    F04_OPP_GROUND = 0x20D,
    F04_OPP_ATTACK = 0x1B5,
};

#define TITLE_FIGHTER04_FXA_CHAIN_FUNCTIONS(FN)                                     \
    FN(fighter04_fxa_spawn_3, CDECL, 1) /* (fighter): the head */                   \
    FN(fighter04_fxa_spawn_4, CDECL, 1) /* (parent link): the next link, or 0 */    \
    FN(fighter04_fxa_1_dispatch, CDECL, 1)                                          \
    FN(fighter04_fxa_1_state_a_dispatch, CDECL, 2)                                  \
    FN(fighter04_fxa_1_state_b_dispatch, CDECL, 2)                                  \
    FN(fighter04_fxa_1_substate_a_dispatch, CDECL, 2)                               \
    FN(fighter04_fxa_1_substate_b_dispatch, CDECL, 2)                               \
    FN(fighter04_fxa_1_head_init, CDECL, 2)                                         \
    FN(fighter04_fxa_1_link_init, CDECL, 2)                                         \
    FN(fighter04_fxa_1_extend, CDECL, 2)                                            \
    FN(fighter04_fxa_1_arrive, CDECL, 2)                                            \
    FN(fighter04_fxa_1_arrive_b, CDECL, 2)                                          \
    FN(fighter04_fxa_1_latch, CDECL, 2)                                             \
    FN(fighter04_fxa_1_hold, CDECL, 1)                                              \
    FN(fighter04_fxa_1_retract, CDECL, 1)                                           \
    FN(fighter04_fxa_1_release, CDECL, 2)                                           \
    FN(fighter04_fxa_1_grab, REGISTER, 0) /* object in ebx, fighter in edi */
TITLE_FIGHTER04_FXA_CHAIN_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_effects_fighter04_fxa_chain_functions;

// Type 2 (id 0x302): the eight companions that live beside the fighter for
// the whole fight, each running a mode (a group of handlers) chosen by the
// fighter's state and its mode request. The frame, modes and shared
// routines; the groups' handlers live beside them.
inline constexpr guest_addr F04FX2_STATES = 0x2EFC10;      // by +0x04
inline constexpr guest_addr F04FX2_MODES = 0x2EFC20;       // 14, by +0x88 & 15
inline constexpr guest_addr F04FX2_STATE_MODES = 0x2EFD70; // s8 by the owner's state; negative: the request
inline constexpr guest_addr F04FX2_RISE_SPEEDS = 0x2EFD94; // s16 x 4
inline constexpr guest_addr F04FX2_LIVES_A = 0x2EFD9C;     // u16 x 16
inline constexpr guest_addr F04FX2_LIVES_B = 0x2EFDBC;     // u16 x 16
inline constexpr guest_addr F04FX2_SCALE_X = 0x2CFCFC;     // f32
inline constexpr guest_addr F04FX2_SCALE_Y = 0x2CFD00;     // f32
inline constexpr guest_addr F04FX2_SPARK_DROP = 0x2CFCD8;  // f32
// Sub-state tables of the groups, by +0x05.
inline constexpr guest_addr F04FX2_SPARKS_A_TABLE = 0x2EFC58;
inline constexpr guest_addr F04FX2_PATH_TABLE = 0x2EFCA0;
inline constexpr guest_addr F04FX2_STANCE_TABLE = 0x2EFCB8;
inline constexpr guest_addr F04FX2_INTRO_TABLE = 0x2EFCFC;
inline constexpr guest_addr F04FX2_SPARKS_B_TABLE = 0x2EFD04;
inline constexpr guest_addr F04FX2_POSE_TABLE = 0x2EFD0C;
inline constexpr guest_addr F04FX2_FOLLOW_TABLE = 0x2EFD14;
inline constexpr guest_addr F04FX2_VOLLEY_TABLE = 0x2EFD1C;
inline constexpr guest_addr F04FX2_PAIR_TABLE = 0x2EFD28;
inline constexpr guest_addr F04FX2_MIRROR_A_TABLE = 0x2EFD30;
inline constexpr guest_addr F04FX2_MIRROR_B_TABLE = 0x2EFD38;
inline constexpr guest_addr F04FX2_CHARGE_LEAD_TABLE = 0x2EFD58; // object 0
inline constexpr guest_addr F04FX2_CHARGE_TABLE = 0x2EFD68;      // objects 1-7

enum : guest_addr {
    F04FX2_WANTED_MODE = 0x88,
    F04FX2_MODE = 0x89,
    F04_OWNER_MOVE_ID = 0x1FD,
};

#define TITLE_FIGHTER04_FXA_COMPANION_FUNCTIONS(FN)                                      \
    FN(fighter04_fxa_spawn_5, CDECL, 1) /* (owner): the eight companions */             \
    FN(fighter04_fxa_2_dispatch, CDECL, 1)                                               \
    FN(fighter04_fxa_2_init, CDECL, 2)                                                   \
    FN(fighter04_fxa_2_mode_dispatch, CDECL, 2)                                          \
    FN(fighter04_fxa_2_mode_pick, CDECL, 2)                                              \
    FN(fighter04_fxa_2_show_or_cancel, REGISTER, 0) /* owner in eax, object in ecx */    \
    FN(fighter04_fxa_2_spark_scatter, CDECL, 1)     /* object in esi, (owner) */         \
    FN(fighter04_fxa_2_spark_reset_a, CDECL, 1)     /* object in eax, (owner) */         \
    FN(fighter04_fxa_2_spark_reset_b, CDECL, 1)                                          \
    FN(fighter04_fxa_2_sparks_a_dispatch, CDECL, 2)                                      \
    FN(fighter04_fxa_2_path_dispatch, CDECL, 2)                                          \
    FN(fighter04_fxa_2_stance_dispatch, CDECL, 2)                                        \
    FN(fighter04_fxa_2_intro_dispatch, CDECL, 2)                                         \
    FN(fighter04_fxa_2_sparks_b_dispatch, CDECL, 2)                                      \
    FN(fighter04_fxa_2_pose_dispatch, CDECL, 2)                                          \
    FN(fighter04_fxa_2_follow_dispatch, CDECL, 2)                                        \
    FN(fighter04_fxa_2_volley_dispatch, CDECL, 2)                                        \
    FN(fighter04_fxa_2_pair_dispatch, CDECL, 2)                                          \
    FN(fighter04_fxa_2_mirror_a_dispatch, CDECL, 2)                                      \
    FN(fighter04_fxa_2_mirror_b_dispatch, CDECL, 2)                                      \
    FN(fighter04_fxa_2_charge_dispatch, CDECL, 2)
TITLE_FIGHTER04_FXA_COMPANION_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_effects_fighter04_fxa_companion_functions;

// The mode pick of the mode-0 handler, shared with the groups' run
// handlers: the mode the owner wants now.
uint8_t f04fx2_pick_mode(guest_addr obj, guest_addr owner);
// Show or cancel (the register routine), as the groups call it.
void f04fx2_show_or_cancel(guest_addr obj, guest_addr owner);

// The companions' idle and stance groups: two spark groups, the pose,
// path, stance and intro groups.
inline constexpr guest_addr F04FX2_PATHS = 0x2EFC60;        // 4 x 16 bytes by object index
inline constexpr guest_addr F04FX2_STANCE_OFFSETS = 0x2EFCA8; // 4 x {s16 x, s16 y}
inline constexpr guest_addr F04FX2_INTRO_OFFSETS = 0x2EFCC0;  // 8 x 6 bytes
inline constexpr guest_addr F04FX2_INTRO_SPEEDS = 0x2EF7B8;   // 8 x six s32
inline constexpr guest_addr F04FX2_POSES = 0x2EF878;          // 6 bytes by index + 4 x cue
inline constexpr guest_addr F04FX2_INTRO_PHASES = 0x2EFCF0;   // by +0x06
inline constexpr guest_addr F04FX2_SPEED_X = 0x2CFD8C;        // f32
inline constexpr guest_addr F04FX2_SPEED_Y = 0x2CFD90;        // f32
inline constexpr guest_addr F04FX2_FLOOR_HIGH = 0x2CFD94;     // f32
inline constexpr guest_addr F04FX2_FLOOR_LOW = 0x2CE70C;      // f32

enum : guest_addr {
    F04FX2_FLIP = 0x8B,       // u8 0xFF: flip keyframe y
    F04FX2_KEY = 0x8C,        // s16 keyframe index
    F04FX2_KEY_LIST = 0x90,   // u32
    F04FX2_KEY_STEP = 0x94,   // u16
    F04FX2_KEY_MASK = 0x96,   // u16
    F04FX2_SLOW_X = 0x98,     // f32
    F04FX2_SLOW_Y = 0x9C,     // f32
    F04FX2_BASE_X = 0xA0,     // f32
    F04FX2_BASE_Y = 0xA4,     // f32
    F04_INTRO_ANIM = 18,
};

#define TITLE_FIGHTER04_FXA_IDLE_FUNCTIONS(FN)                                       \
    FN(fighter04_fxa_2_sparks_a_init, CDECL, 2)                                      \
    FN(fighter04_fxa_2_sparks_a_run, CDECL, 2)                                       \
    FN(fighter04_fxa_2_sparks_a_move, REGISTER, 0) /* object in esi, owner in edi */ \
    FN(fighter04_fxa_2_sparks_b_init, CDECL, 2)                                      \
    FN(fighter04_fxa_2_sparks_b_run, CDECL, 2)                                       \
    FN(fighter04_fxa_2_sparks_b_move, REGISTER, 0)                                   \
    FN(fighter04_fxa_2_pose_init, CDECL, 2)                                          \
    FN(fighter04_fxa_2_pose_run, CDECL, 2)                                           \
    FN(fighter04_fxa_2_path_init, CDECL, 2)                                          \
    FN(fighter04_fxa_2_path_run, CDECL, 2)                                           \
    FN(fighter04_fxa_2_stance_init, CDECL, 2)                                        \
    FN(fighter04_fxa_2_stance_run, CDECL, 2)                                         \
    FN(fighter04_fxa_2_intro_init, CDECL, 2)                                         \
    FN(fighter04_fxa_2_intro_phase_dispatch, CDECL, 2)                               \
    FN(fighter04_fxa_2_intro_wait_launch, CDECL, 2)                                  \
    FN(fighter04_fxa_2_intro_fly, CDECL, 2)                                          \
    FN(fighter04_fxa_2_intro_linger, CDECL, 2)
TITLE_FIGHTER04_FXA_IDLE_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_effects_fighter04_fxa_idle_functions;

// The companions' groups of single moves: follow, pair and the two mirrors.
inline constexpr guest_addr F04FX2_FOLLOW_OFFSETS = 0x2EFA10;  // 4 x 6 bytes
inline constexpr guest_addr F04FX2_PAIR_LAUNCHES = 0x2EFA40;   // 2 x 16 bytes
inline constexpr guest_addr F04FX2_MIRROR_A_OFFSETS = 0x2EFA60; // 6 bytes at 9 x index + cue
inline constexpr guest_addr F04FX2_MIRROR_B_OFFSETS = 0x2EFB38; // 6 bytes at 5 x index + cue

enum : guest_addr {
    F04FX2_START_WORD = 0xA8, // u16 the owner's animation word at the mirror's start
};

#define TITLE_FIGHTER04_FXA_MOVE_GROUP_FUNCTIONS(FN) \
    FN(fighter04_fxa_2_follow_init, CDECL, 2)        \
    FN(fighter04_fxa_2_follow_run, CDECL, 2)         \
    FN(fighter04_fxa_2_pair_launch, CDECL, 2)        \
    FN(fighter04_fxa_2_pair_fly, CDECL, 2)           \
    FN(fighter04_fxa_2_mirror_a_init, CDECL, 2)      \
    FN(fighter04_fxa_2_mirror_a_run, CDECL, 2)       \
    FN(fighter04_fxa_2_mirror_b_init, CDECL, 2)      \
    FN(fighter04_fxa_2_mirror_b_run, CDECL, 2)
TITLE_FIGHTER04_FXA_MOVE_GROUP_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_effects_fighter04_fxa_move_group_functions;

// The companions' volley and charge groups: launched, flown, then swung
// around a point that keeps its offset from the fighter.
inline constexpr guest_addr F04FX2_VOLLEY_SPEEDS = 0x2EF950; // 8 x six s32
inline constexpr guest_addr F04FX2_CHARGE_SPEEDS = 0x2EFB98; // 5 x six s32
inline constexpr guest_addr F04FX2_CHARGE_TINT = 0x2EFD40;   // u32 by colour variant
inline constexpr guest_addr F04FX2_CHARGE_PHASES = 0x2EFD60; // by +0x06
inline constexpr guest_addr F04FX2_ZERO = 0x2C7B70;          // f32 the swing's comparison value

enum : guest_addr {
    F04FX2_POINT_X = 0x98, // f32 swing point (flight: the extra's reduction)
    F04FX2_POINT_Y = 0x9C,
    F04FX2_POINT_OFF_X = 0xA0,
    F04FX2_POINT_OFF_Y = 0xA4,
};

#define TITLE_FIGHTER04_FXA_SWING_FUNCTIONS(FN)       \
    FN(fighter04_fxa_2_volley_launch, CDECL, 2)       \
    FN(fighter04_fxa_2_volley_fly, CDECL, 2)          \
    FN(fighter04_fxa_2_volley_orbit, CDECL, 2)        \
    FN(fighter04_fxa_2_charge_lead_init, CDECL, 2)    \
    FN(fighter04_fxa_2_charge_lead_run, CDECL, 2)     \
    FN(fighter04_fxa_2_charge_launch, CDECL, 2)       \
    FN(fighter04_fxa_2_charge_phase_dispatch, CDECL, 2) \
    FN(fighter04_fxa_2_charge_fly, CDECL, 2)          \
    FN(fighter04_fxa_2_charge_orbit, CDECL, 2)
TITLE_FIGHTER04_FXA_SWING_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_effects_fighter04_fxa_swing_functions;

// Type 3 (id 0x303): one piece beside the fighter that drops and slides
// (variant 0), hops and flies off (1) or sinks (2).
inline constexpr guest_addr F04FX3_STATES = 0x2EFDDC;       // by +0x04
inline constexpr guest_addr F04FX3_INITS = 0x2EFDEC;        // by +0x20
inline constexpr guest_addr F04FX3_VARIANTS = 0x2EFDF8;     // by +0x20
inline constexpr guest_addr F04FX3_TINT = 0x2EFE04;         // u32 by colour variant
inline constexpr guest_addr F04FX3_DROP_STEPS = 0x2EFE1C;   // by +0x05
inline constexpr guest_addr F04FX3_HOP_STEPS = 0x2EFE2C;    // by +0x05
inline constexpr guest_addr F04FX3_SINK_STEPS = 0x2EFE38;   // by +0x05
inline constexpr guest_addr F04FX3_SIDE_X = 0x2CFCE0;       // f32 variants 0 and 2
inline constexpr guest_addr F04FX3_DROP_HEIGHT = 0x2CFD98;  // f32
inline constexpr guest_addr F04FX3_HOP_X = 0x2CFD9C;        // f32
inline constexpr guest_addr F04FX3_SINK_HEIGHT = 0x2CFDA0;  // f32
inline constexpr guest_addr F04FX3_SINK_STEP = 0x2CFDA4;    // f32

// Type 4 (id 0x304): a one-shot flash with the fighter's look, at the
// fighter or at another effect.
inline constexpr guest_addr F04FX4_STATES = 0x2EFE40;   // by +0x04
inline constexpr guest_addr F04FX4_INITS = 0x2EFE50;    // by +0x20
inline constexpr guest_addr F04FX4_VARIANTS = 0x2EFE6C; // by +0x20

#define TITLE_FIGHTER04_FXA_PIECE_FUNCTIONS(FN)                                                   \
    FN(fighter04_fxa_spawn_6, CDECL, 2) /* (owner, variant): the piece, or 0 */                   \
    FN(fighter04_fxa_3_dispatch, CDECL, 1)                                                        \
    FN(fighter04_fxa_3_init, CDECL, 2)                                                            \
    FN(fighter04_fxa_3_variant_dispatch, CDECL, 2)                                                \
    FN(fighter04_fxa_3_drop_init, CDECL, 2)                                                       \
    FN(fighter04_fxa_3_hop_init, CDECL, 2)                                                        \
    FN(fighter04_fxa_3_descend_init, CDECL, 2)                                                    \
    FN(fighter04_fxa_3_drop_dispatch, CDECL, 2)                                                   \
    FN(fighter04_fxa_3_hop_dispatch, CDECL, 2)                                                    \
    FN(fighter04_fxa_3_descend_dispatch, CDECL, 2)                                                \
    FN(fighter04_fxa_spawn_7, CDECL, 2)         /* (owner, variant): the flash, or 0 */           \
    FN(fighter04_fxa_spawn_7_tail, REGISTER, 0) /* object in eax, owner in ecx, variant in dl */  \
    FN(fighter04_fxa_spawn_8, CDECL, 2)         /* (parent effect, variant) */                    \
    FN(fighter04_fxa_4_dispatch, CDECL, 1)                                                        \
    FN(fighter04_fxa_4_start, CDECL, 2)                                                           \
    FN(fighter04_fxa_4_variant_dispatch, CDECL, 2)                                                \
    FN(fighter04_fxa_4_init_owner_a, CDECL, 2)                                                    \
    FN(fighter04_fxa_4_init_parent_a, CDECL, 2)                                                   \
    FN(fighter04_fxa_4_init_owner_b, CDECL, 2)                                                    \
    FN(fighter04_fxa_4_init_parent_b, CDECL, 2)                                                   \
    FN(fighter04_fxa_4_play, CDECL, 2)
TITLE_FIGHTER04_FXA_PIECE_FUNCTIONS(GUEST_DECLARE)
// The piece's sub-state routines, reached only through its tables.
#define TITLE_FIGHTER04_FXA_PIECE_STEPS(FN)                    \
    FN(fighter04_fxa_3_drop_fall, 0x67140, CDECL, 2)           \
    FN(fighter04_fxa_3_drop_settle, 0x671A0, CDECL, 2)         \
    FN(fighter04_fxa_3_drop_wait_owner, 0x671F0, CDECL, 2)     \
    FN(fighter04_fxa_3_drop_slide, 0x67220, CDECL, 2)          \
    FN(fighter04_fxa_3_hop_fall, 0x672B0, CDECL, 2)            \
    FN(fighter04_fxa_3_hop_launch, 0x67310, CDECL, 2)          \
    FN(fighter04_fxa_3_hop_fly, 0x67360, CDECL, 2)             \
    FN(fighter04_fxa_3_descend_run, 0x673D0, CDECL, 2)
TITLE_FIGHTER04_FXA_PIECE_STEPS(GUEST_DECLARE_AT)
extern const GuestFunctionList title_effects_fighter04_fxa_piece_functions;
extern const GuestFunctionList title_effects_fighter04_fxa_piece_steps;
