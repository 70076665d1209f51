// The fight-scene camera: its block and work globals, the fight camera that
// follows the two point fighters (requests, horizontal and vertical
// behaviours, shake, screen edges), the sequence camera that plays the
// scripted moves of match and round set-up (four motion channels), the
// hand-off to the graphics layer and a few vector routines beside it.
//
// The eye and the look-at point are kept three times: as drawn (the block's
// eye and look-at), as smoothing state (the globals' current points) and as
// goal. Behaviours move the goals, smoothing moves the current points toward
// them and copies the result into the drawn points.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/game/entries/camera.h"

// ---- Camera block --------------------------------------------------------------

inline constexpr guest_addr CAM_BLOCK = 0x5C9E40; // 368 bytes; scene_reset clears 92 words

enum : guest_addr {
    CAM_MODE = 0x00,          // s8: 0 fight camera, 1 sequence camera
    CAM_REQ_X = 0x01,         // u8 0-12: horizontal behaviour
    CAM_REQ_Y = 0x02,         // u8 0-12: vertical behaviour
    CAM_SUPER_REQ_X = 0x03,   // s8
    CAM_SUPER_REQ_Y = 0x04,   // s8
    CAM_SHAKE_REQ = 0x05,     // u8 strength 1-3
    CAM_SHAKE_RESTART = 0x06, // u8
    CAM_PHASE = 0x07,         // s8: 0 not started, 1 running, 2+ finished
    CAM_SEQUENCE = 0x08,      // s8
    CAM_STEP = 0x09,          // s8
    CAM_BYTE_0A = 0x0A,       // u8
    CAM_EYE = 0x0C,           // 3 x f32
    CAM_DRAWN_EYE = 0x18,     // 3 x f32
    CAM_LOOK = 0x54,          // 3 x f32
    CAM_DRAWN_LOOK = 0x60,    // 3 x f32
    CAM_VIEW_ANGLE = 0x6C,    // f32 degrees
    CAM_WORD_70 = 0x70,       // f32
    CAM_HEIGHT_EXCESS = 0x78, // f32
    CAM_VIEW_SHIFT = 0x80,    // f32
    CAM_ROLL = 0x84,          // u32: 16-bit angle
    CAM_EDGE_LEFT = 0x88,     // f32
    CAM_EDGE_RIGHT = 0x8C,    // f32
    CAM_EDGE_TOP = 0x90,      // f32
    CAM_EDGE_BOTTOM = 0x94,   // f32
    CAM_STAGE_LEFT = 0x98,    // f32
    CAM_STAGE_RIGHT = 0x9C,   // f32
    CAM_CEILING = 0xA0,       // f32
    CAM_WORD_A4 = 0xA4,       // f32
    CAM_CENTRE_Y = 0xA8,      // f32
    CAM_GOAL_EYE = 0xAC,      // 3 x f32
    CAM_GOAL_LOOK = 0xB8,     // 3 x f32
    CAM_ORBIT_TARGET = 0xC4,  // 3 x f32
    CAM_TURN_TARGET = 0xD0,   // 3 x f32
    CAM_EYE_STEP = 0xDC,      // 3 x f32
    CAM_LOOK_STEP = 0xE8,     // 3 x f32
    CAM_CHANNELS = 0xF4,      // u8 x 4: eye move, look-at move, orbit, turn
    CAM_FIGHT_STARTED = 0xF8, // u8
    CAM_FOCUS_SIDE = 0xF9,    // u8
    CAM_BLOCK_BYTES = 368,
};

// Channel states, in the order the sequence camera runs the channels.
inline constexpr guest_addr CAM_CH_EYE = 0;
inline constexpr guest_addr CAM_CH_LOOK = 1;
inline constexpr guest_addr CAM_CH_ORBIT = 2;
inline constexpr guest_addr CAM_CH_TURN = 3;

// ---- Work globals -----------------------------------------------------------------

enum : guest_addr {
    CAMG_BYTE_20 = 0x334F20,         // u8
    CAMG_SHAKE_B_SIGN = 0x334F24,    // s32
    CAMG_CUR_LOOK = 0x334F28,        // 3 x f32
    CAMG_TURN_COUNTER = 0x334F34,    // s32
    CAMG_ORBIT_COUNTER = 0x334F38,   // s32
    CAMG_EYE_COUNTER = 0x334F3C,     // s32
    CAMG_SHAKE_A_LEFT = 0x334F40,    // s32
    CAMG_TURN_DY = 0x334F44,         // f32
    CAMG_CUR_EYE = 0x334F48,         // 3 x f32
    CAMG_SHAKE_B_DEC = 0x334F54,     // f32
    CAMG_TURN_BASE = 0x334F58,       // 3 x f32
    CAMG_SHAKE_A_DEC = 0x334F64,     // f32
    CAMG_ORBIT_DY = 0x334F68,        // f32, then dz at 0x334F6C
    CAMG_ORBIT_DZ = 0x334F6C,        // f32
    CAMG_LOOK_COUNTER = 0x334F70,    // s32
    CAMG_TURN_DZ = 0x334F74,         // f32
    CAMG_SHAKE_ACTIVE = 0x334F78,    // u8
    CAMG_FIGHTER_B = 0x334F7C,       // u32: tracked fighter of side 1
    CAMG_ORBIT_BASE = 0x334F80,      // 3 x f32
    CAMG_ORBIT_DX = 0x334F8C,        // f32
    CAMG_SHAKE_B_LEFT = 0x334F90,    // s32
    CAMG_TURN_DX = 0x334F94,         // f32
    CAMG_SHAKE_A_SIGN = 0x334F98,    // s32
    CAMG_TURN_STEP = 0x334F9C,       // 3 x f32
    CAMG_BYTE_A8 = 0x334FA8,         // u8
    CAMG_SHAKE_AMPLITUDE = 0x334FAC, // f32
    CAMG_FIGHTER_A = 0x334FB0,       // u32: tracked fighter of side 0
    CAMG_ORBIT_STEP = 0x334FB4,      // 3 x f32
};

// ---- Title data and neighbours' globals -----------------------------------------

enum : guest_addr {
    CAM_MODE_TABLE = 0x2E0754,      // 2 routine addresses
    CAM_X_TABLE = 0x2E06E4,         // 13 routine addresses
    CAM_Y_TABLE = 0x2E0718,         // 13 routine addresses
    CAM_SHAKE_KIND = 0x2C7BAB,      // u8 per strength
    CAM_SHAKE_TABLE = 0x2E074C,     // 2 routine addresses
    CAM_SHAKE_AMP = 0x2C7B90,       // f32 per strength (+4v)
    CAM_SHAKE_LEN = 0x2C7B9C,       // s32 per strength (+4v)
    CAM_SEQ_STEPS = 0x2E06A8,       // per sequence: step list
    CAM_SEQ_POSES = 0x2E06BC,       // per sequence: 24-byte pose records
    CAM_SEQ_ANGLES = 0x2E06D0,      // per sequence: 24-byte angle records
    CAM_K_ZERO = 0x2C7B70,          // f32
    CAM_K_FLAT = 0x2C7B74,          // f32
    CAM_ANGLE_D3 = 0x2C7B78,        // f64
    CAM_ANGLE_D2 = 0x2C7B80,        // f64
    CAM_ANGLE_D1 = 0x2C7B88,        // f64
    CAM_K_RIGHT = 0x2C7B90,         // f32
    CAM_K_H = 0x2C7BB0,             // f32: half the visible width
    CAM_K_HIGH = 0x2C7BB4,          // f32
    CAM_K_LOW = 0x2C7BB8,           // f32
    CAM_K_V = 0x2C7BBC,             // f32: half the visible height
    CAM_K_C = 0x2C7BC0,             // f32: eye y to vertical centre
    CAM_K_EASE = 0x2C7BC4,          // f32
    CAM_K_MID = 0x2C7BC8,           // f32
    CAM_K_FAR = 0x2C7BCC,           // f32
    CAM_K_DEAD = 0x2C7BD0,          // f32
    CAM_K_SOFT = 0x2C7BD4,          // f32
    CAM_K_TOP = 0x2C7BD8,           // f32
    CAM_K_UNIT = 0x2C7BDC,          // f32
    CAM_POINT_FIGHTER_0 = 0x5F8ED8, // u32
    CAM_POINT_FIGHTER_1 = 0x5F8EE4, // u32
    CAM_MATCH_PHASE = 0x5F8EC0,     // u8
    CAM_SCENE_COMMAND = 0x5FC914,   // u8: low five bits the scene
};

enum : uint32_t {
    CAM_MODE_COUNT = 2,
    CAM_BEHAVIOUR_COUNT = 13,
    CAM_REQUEST_KEEP = 13,
    CAM_SHAKE_KINDS = 2,
    CAM_SHAKE_MAX = 3,
    CAM_HALF_VIEW_ANGLE = 3914, // 21.5 degrees as a 16-bit angle
    CAM_SPECIAL_CHARACTER = 26,
};

// Fighter record bytes the camera reads.
enum : guest_addr {
    CF_CHARACTER = 1,        // u8
    CF_SIDE = 2,             // u8
    CF_MOVE_PHASE = 5,       // u8: 1 grabbing, 2 held, 3 hit reaction
    CF_X = 52,               // f32
    CF_Y = 56,               // f32
    CF_HEIGHT_UNITS = 332,   // u8
    CF_HIT_STOP = 436,       // u8
    CF_ACTION_STATE = 484,   // u8
    CF_PAIRED_HIT = 585,     // u8
    CF_SUPER_START = 604,    // u8
    CF_CRUMPLE = 691,        // u8
    CF_REQUEST_BLOCK = 1061, // u8
};

// Mid-routine entries the title's tables name without a registered name.
#define TITLE_CAMERA_AT_FUNCTIONS(FN)                \
    FN(camera_pick_y_held_entry2, 0x13E83, CDECL, 1) \
    FN(camera_pick_y_held_entry3, 0x13E88, CDECL, 1)
TITLE_CAMERA_AT_FUNCTIONS(GUEST_DECLARE_AT)

// Block, requests, frame step, hand-off and shake. All cdecl unless noted.
#define TITLE_CAMERA_FIGHT_FUNCTIONS(FN)                                  \
    FN(camera_reset, CDECL, 0)                                            \
    FN(camera_set_mode, CDECL, 1)        /* al 0 (sequence number) */     \
    FN(camera_fighter_request, CDECL, 3) /* (fighter, rx, ry) */          \
    FN(camera_update_mode, CDECL, 0)     /* al: the automatic value */    \
    FN(camera_update_mode_x, CDECL, 0)                                    \
    FN(camera_update_mode_y, CDECL, 0)                                    \
    FN(camera_auto_request_check, CDECL, 0) /* al 0 or 1 */               \
    FN(camera_track_point_fighters, CDECL, 0)                             \
    FN(camera_mode_fight, CDECL, 0)                                       \
    FN(camera_fight_frame, CDECL, 0)                                      \
    FN(camera_run_behaviours, CDECL, 0)                                   \
    FN(camera_update_screen_edges, CDECL, 0)                              \
    FN(camera_copy_view, CDECL, 0)                                        \
    FN(camera_apply_view, CDECL, 0)                                       \
    FN(camera_apply_view_far, CDECL, 0)                                   \
    FN(camera_apply_view_tail, CDECL, 2) /* (flag, far) already pushed */ \
    FN(camera_apply_view_alt1, CDECL, 0)                                  \
    FN(camera_apply_view_alt2, CDECL, 0)                                  \
    FN(camera_apply_view_alt3, CDECL, 0)                                  \
    FN(camera_shake_a, CDECL, 1) /* (strength) */                         \
    FN(camera_shake_b, CDECL, 1)
TITLE_CAMERA_FIGHT_FUNCTIONS(GUEST_DECLARE)

// Horizontal and vertical behaviours: one stack word each (a divisor or a
// value not read) unless noted.
#define TITLE_CAMERA_BEHAVIOUR_FUNCTIONS(FN)                                 \
    FN(camera_clamp_x, REGISTER, 0) /* ecx goal eye x, edx goal look-at x */ \
    FN(camera_follow_x_both, CDECL, 1)                                       \
    FN(camera_follow_x_side0, CDECL, 1)                                      \
    FN(camera_follow_x_side1, CDECL, 1)                                      \
    FN(camera_ease_x, CDECL, 1)                                              \
    FN(camera_hold_x, CDECL, 1)                                              \
    FN(camera_center_x, CDECL, 1)                                            \
    FN(camera_pick_x_hit, CDECL, 1)                                          \
    FN(camera_pick_x_held, CDECL, 1)                                         \
    FN(camera_pick_x_grab, CDECL, 1)                                         \
    FN(camera_pick_x_grab_entry2, CDECL, 1) /* eax: side-0 fighter */        \
    FN(camera_pick_x_char26, CDECL, 1)                                       \
    FN(camera_follow_y_both, CDECL, 1)                                       \
    FN(camera_follow_y_side0, CDECL, 1)                                      \
    FN(camera_follow_y_side1, CDECL, 1)                                      \
    FN(camera_follow_y_side1_tail, CDECL, 1) /* ecx: the fighter */          \
    FN(camera_hold_y, CDECL, 1)                                              \
    FN(camera_settle_y, CDECL, 1)                                            \
    FN(camera_rest_y, CDECL, 1)                                              \
    FN(camera_smooth_eye_yz, CDECL, 2)     /* (not read, n) */               \
    FN(camera_smooth_look_at_yz, CDECL, 2) /* (not read, n) */               \
    FN(camera_follow_y_lower, CDECL, 1)                                      \
    FN(camera_follow_y_lower_entry2, CDECL, 1) /* eax: side-0 fighter */     \
    FN(camera_pick_y_hit, CDECL, 1)                                          \
    FN(camera_pick_y_held, CDECL, 1)                                         \
    FN(camera_pick_y_grab, CDECL, 1)                                         \
    FN(camera_pick_y_super, CDECL, 1)                                        \
    FN(camera_pick_y_char26, CDECL, 1)
TITLE_CAMERA_BEHAVIOUR_FUNCTIONS(GUEST_DECLARE)

// Sequence camera: the start, the frame, and the four motion channels, each
// (not read, N frames).
#define TITLE_CAMERA_SEQUENCE_FUNCTIONS(FN)                                               \
    FN(camera_mode_sequence, CDECL, 0)                                                    \
    FN(camera_sequence_start, CDECL, 0)                                                   \
    FN(camera_sequence_start_entry2, CDECL, 0) /* from the angle record's second float */ \
    FN(camera_sequence_frame, CDECL, 0)                                                   \
    FN(camera_sequence_update, CDECL, 1)                                                  \
    FN(camera_move_eye, CDECL, 2)                                                         \
    FN(camera_move_look_at, CDECL, 2)                                                     \
    FN(camera_move_look_at_entry2, CDECL, 2) /* st0 y step, st1 y difference */           \
    FN(camera_move_look_at_entry3, CDECL, 2) /* st0 y difference */                       \
    FN(camera_turn_look_at, CDECL, 2)                                                     \
    FN(camera_turn_look_at_entry2, CDECL, 2) /* st0 angle 1 value, [esp+12] t */          \
    FN(camera_orbit_eye, CDECL, 2)                                                        \
    FN(camera_orbit_eye_entry2, CDECL, 2) /* st0 dy x c(a1) */                            \
    FN(camera_orbit_eye_entry3, CDECL, 2) /* eax angle 1, [esp+20] u */
TITLE_CAMERA_SEQUENCE_FUNCTIONS(GUEST_DECLARE)

// Vector routines beside the camera.
#define TITLE_CAMERA_TRIG_FUNCTIONS(FN)                                          \
    FN(camera_sphere_point, CDECL, 4)      /* (out, r, a, b) */                  \
    FN(camera_trig_eval, CDECL, 4)         /* eax out (out, r, elev, azimuth) */ \
    FN(camera_vector_angles, CDECL, 4)     /* (v, len, pitch, heading) */        \
    FN(camera_apply_orientation, CDECL, 3) /* (from, to, roll) */
TITLE_CAMERA_TRIG_FUNCTIONS(GUEST_DECLARE)

extern const GuestFunctionList title_game_camera_fight_functions;
extern const GuestFunctionList title_game_camera_behaviour_functions;
extern const GuestFunctionList title_game_camera_sequence_functions;
extern const GuestFunctionList title_game_camera_trig_functions;
extern const GuestFunctionList title_game_camera_at_functions;

// ---- Shared host helpers --------------------------------------------------------

// x87 arithmetic under the guest's precision control.
double cam_round(double x);
double cam_add(double a, double b);
double cam_sub(double a, double b);
double cam_mul(double a, double b);
double cam_div(double a, double b);
float cam_ldf(guest_addr a);
void cam_stf(guest_addr a, double v);
// The eye distance D: H over the tangent of half the view angle.
float cam_eye_distance();
// The 16-bit angle of a value in the sequence tables' unit.
uint32_t cam_angle_from_units(double v);
double cam_sin(uint32_t angle);
double cam_cos(uint32_t angle);
