// The fight camera's horizontal behaviours (goal eye x inside the stage,
// drawn x eased or divided toward it) and vertical behaviours (goal height
// from the tracked head height between two limits, drawn y and z moved toward
// the goals). The request bytes pick one of each through the title's tables.
#include "title/game/camera.h"
#include "title/game/entries/stages.h"

#include <bit>
#include <initializer_list>

namespace {

constexpr float REST_HEIGHT = 95.0f;
constexpr float TOP_HEIGHT = 900.0f;
constexpr uint32_t PICK_DIVISOR = 16;
constexpr uint32_t SPECIAL_DIVISOR = 2;
constexpr int32_t Y_DIVISOR = 4;
constexpr int32_t Y_SPECIAL_DIVISOR = 2;
constexpr uint8_t PHASE_GRAB = 1;
constexpr uint8_t PHASE_HELD = 2;
constexpr uint8_t PHASE_HIT = 3;
constexpr uint8_t FLAT_CHARACTER_FIRST = 24; // 24-26 contribute no height
constexpr uint8_t FLAT_CHARACTER_LAST = 26;

guest_addr cb(guest_addr off) { return CAM_BLOCK + off; }
guest_addr fighter_a() { return guest_ld32(CAMG_FIGHTER_A); }
guest_addr fighter_b() { return guest_ld32(CAMG_FIGHTER_B); }
uint8_t phase_of(guest_addr f) { return guest_ld8(f + CF_MOVE_PHASE); }
bool special(guest_addr f) { return guest_ld8(f + CF_CHARACTER) == CAM_SPECIAL_CHARACTER; }

// A divisor of 0 from a caller snaps to the goal, as a divisor of 1 does,
// instead of filling the camera with infinities.
double divisor(int32_t n) { return n == 0 ? 1.0 : (double)n; }

double float_abs(double v)
{
    guest_call_cdecl(gfn::float_abs, {std::bit_cast<uint32_t>((float)v)});
    return guest_fpop();
}

void clamp_x(guest_addr eye_x, guest_addr look_x)
{
    const double h = cam_ldf(CAM_K_H);
    const double left = cam_ldf(cb(CAM_STAGE_LEFT)), right = cam_ldf(cb(CAM_STAGE_RIGHT));
    if (cam_add(cam_ldf(eye_x), h) > right) {
        cam_stf(eye_x, cam_sub(right, h));
        cam_stf(look_x, cam_sub(right, h));
    }
    if (cam_sub(cam_ldf(eye_x), h) < left) {
        cam_stf(eye_x, cam_add(left, h));
        cam_stf(look_x, cam_add(left, h));
    }
}

void clamp_and_copy()
{
    clamp_x(cb(CAM_GOAL_EYE), cb(CAM_GOAL_LOOK));
    guest_st32(cb(CAM_GOAL_LOOK), guest_ld32(cb(CAM_GOAL_EYE)));
}

// point := current + k (goal - current); current := point.
void ease(guest_addr point, guest_addr current, guest_addr goal, double k)
{
    const double cur = cam_ldf(current);
    cam_stf(point, cam_add(cur, cam_mul(k, cam_sub(cam_ldf(goal), cur))));
    guest_st32(current, guest_ld32(point));
}

// point := current + (goal - current) / n; current := point.
void divide(guest_addr point, guest_addr current, guest_addr goal, int32_t n)
{
    const double cur = cam_ldf(current);
    cam_stf(point, cam_add(cur, cam_div(cam_sub(cam_ldf(goal), cur), divisor(n))));
    guest_st32(current, guest_ld32(point));
}

void ease_x()
{
    const double k = cam_ldf(CAM_K_EASE);
    ease(cb(CAM_EYE), CAMG_CUR_EYE, cb(CAM_GOAL_EYE), k);
    ease(cb(CAM_LOOK), CAMG_CUR_LOOK, cb(CAM_GOAL_EYE), k);
}

void follow_x(guest_addr fighter, int32_t n)
{
    guest_st32(cb(CAM_GOAL_EYE), guest_ld32(fighter + CF_X));
    clamp_and_copy();
    divide(cb(CAM_EYE), CAMG_CUR_EYE, cb(CAM_GOAL_EYE), n);
    divide(cb(CAM_LOOK), CAMG_CUR_LOOK, cb(CAM_GOAL_EYE), n);
}

// A selector: its own stack word becomes the divisor, then the follow.
void pick_x(bool side0, uint32_t n)
{
    guest_st32(guest_arg_slot(guest_cpu()->esp, 0), n);
    follow_x(side0 ? fighter_a() : fighter_b(), (int32_t)n);
}

double head_height(guest_addr f)
{
    const uint8_t character = guest_ld8(f + CF_CHARACTER);
    const double y = cam_ldf(f + CF_Y);
    if (character >= FLAT_CHARACTER_FIRST && character <= FLAT_CHARACTER_LAST)
        return cam_add(y, 0.0);
    return cam_add(y, cam_mul((double)guest_ld8(f + CF_HEIGHT_UNITS), cam_ldf(CAM_K_UNIT)));
}

void goal_height(double t)
{
    const double top = cam_ldf(CAM_K_TOP), low = cam_ldf(CAM_K_LOW);
    if (t > top)
        cam_stf(cb(CAM_HEIGHT_EXCESS), cam_sub(t, top));
    cam_stf(cb(CAM_GOAL_EYE + 4), cam_add(low, cam_ldf(cb(CAM_HEIGHT_EXCESS))));
    const double goal = cam_ldf(cb(CAM_GOAL_EYE + 4));
    if (goal < low)
        guest_stf32(cb(CAM_GOAL_EYE + 4), REST_HEIGHT);
    else if (!(goal < cam_ldf(CAM_K_HIGH)))
        guest_stf32(cb(CAM_GOAL_EYE + 4), TOP_HEIGHT);
    guest_st32(cb(CAM_GOAL_LOOK + 4), guest_ld32(cb(CAM_GOAL_EYE + 4)));
}

void smooth_yz(guest_addr point, guest_addr current, guest_addr goal, int32_t n)
{
    const double cy = cam_ldf(current + 4), cz = cam_ldf(current + 8);
    cam_stf(point + 4, cam_add(cy, cam_div(cam_sub(cam_ldf(goal + 4), cy), divisor(n))));
    cam_stf(point + 8, cam_add(cz, cam_div(cam_sub(cam_ldf(goal + 8), cz), divisor(n))));
    guest_st32(current + 4, guest_ld32(point + 4));
    guest_st32(current + 8, guest_ld32(point + 8));
}

void smooth_calls(guest_addr fighter)
{
    const uint32_t n = (uint32_t)(special(fighter) ? Y_SPECIAL_DIVISOR : Y_DIVISOR);
    guest_call_cdecl(gfn::camera_smooth_eye_yz, {0, n});
    guest_call_cdecl(gfn::camera_smooth_look_at_yz, {0, n});
}

void follow_y(guest_addr fighter)
{
    goal_height(head_height(fighter));
    smooth_calls(fighter);
}

// The soft smoothing of y and z; eye_y_goal replaces the goal eye y in the
// eye and look-at heights.
void soft_yz(guest_addr eye_y_goal)
{
    const double k = cam_ldf(CAM_K_SOFT);
    ease(cb(CAM_EYE + 4), CAMG_CUR_EYE + 4, eye_y_goal, k);
    ease(cb(CAM_EYE + 8), CAMG_CUR_EYE + 8, cb(CAM_GOAL_EYE + 8), k);
    ease(cb(CAM_LOOK + 4), CAMG_CUR_LOOK + 4, eye_y_goal, k);
    ease(cb(CAM_LOOK + 8), CAMG_CUR_LOOK + 8, cb(CAM_GOAL_LOOK + 8), k);
}

void clear_moves()
{
    guest_st8(cb(CAM_CHANNELS + CAM_CH_EYE), 0);
    guest_st8(cb(CAM_CHANNELS + CAM_CH_LOOK), 0);
}

} // namespace

GUEST_FUNCTION(camera_clamp_x)
{
    const GuestCpuState* c = guest_cpu();
    clamp_x(c->ecx, c->edx);
}

GUEST_FUNCTION(camera_follow_x_both)
{
    const guest_addr a = fighter_a(), b = fighter_b();
    const double xa = cam_ldf(a + CF_X), xb = cam_ldf(b + CF_X);
    double g = cam_ldf(cb(CAM_GOAL_EYE));
    const double dead = cam_ldf(CAM_K_DEAD);
    double da = cam_sub(float_abs(cam_sub(xa, g)), dead);
    if (da < 0)
        da = 0;
    double db = cam_sub(float_abs(cam_sub(xb, g)), dead);
    if (db < 0)
        db = 0;
    if (float_abs(cam_sub(xa, xb)) > cam_ldf(CAM_K_FAR)) {
        g = cam_mul(cam_ldf(CAM_K_MID), cam_add(xa, xb));
    } else if (da > db) {
        if (da > 0)
            g = xa > g ? cam_add(g, da) : cam_sub(g, da);
    } else if (db > 0) {
        g = xb > g ? cam_add(g, db) : cam_sub(g, db);
    }
    cam_stf(cb(CAM_GOAL_EYE), g);
    clamp_and_copy();
    ease_x();
}

GUEST_FUNCTION(camera_follow_x_side0) { follow_x(fighter_a(), (int32_t)guest_arg32(0)); }
GUEST_FUNCTION(camera_follow_x_side1) { follow_x(fighter_b(), (int32_t)guest_arg32(0)); }

GUEST_FUNCTION(camera_ease_x)
{
    clamp_and_copy();
    ease_x();
}

GUEST_FUNCTION(camera_hold_x)
{
    clear_moves();
    clamp_and_copy();
}

GUEST_FUNCTION(camera_center_x)
{
    for (guest_addr a : std::initializer_list<guest_addr>{cb(CAM_GOAL_EYE), cb(CAM_GOAL_LOOK), CAMG_CUR_EYE,
                                                          CAMG_CUR_LOOK, cb(CAM_EYE), cb(CAM_LOOK)})
        guest_stf32(a, 0.0f);
}

GUEST_FUNCTION(camera_pick_x_hit) { pick_x(phase_of(fighter_a()) == PHASE_HIT, PICK_DIVISOR); }
GUEST_FUNCTION(camera_pick_x_held) { pick_x(phase_of(fighter_a()) == PHASE_HELD, PICK_DIVISOR); }

GUEST_FUNCTION(camera_pick_x_grab)
{
    pick_x(phase_of(fighter_a()) == PHASE_GRAB || phase_of(fighter_b()) == PHASE_HELD, PICK_DIVISOR);
}

GUEST_FUNCTION(camera_pick_x_grab_entry2)
{
    const guest_addr a = guest_cpu()->eax;
    pick_x(phase_of(a) == PHASE_GRAB || phase_of(fighter_b()) == PHASE_HELD, PICK_DIVISOR);
}

GUEST_FUNCTION(camera_pick_x_char26) { pick_x(special(fighter_a()), SPECIAL_DIVISOR); }

GUEST_FUNCTION(camera_follow_y_both)
{
    const double ta = head_height(fighter_a()), tb = head_height(fighter_b());
    goal_height(ta > tb ? ta : tb);
    soft_yz(cb(CAM_GOAL_EYE + 4));
}

GUEST_FUNCTION(camera_follow_y_side0) { follow_y(fighter_a()); }
GUEST_FUNCTION(camera_follow_y_side1) { follow_y(fighter_b()); }
GUEST_FUNCTION(camera_follow_y_side1_tail) { smooth_calls(guest_cpu()->ecx); }

GUEST_FUNCTION(camera_hold_y)
{
    clear_moves();
    const double goal = cam_ldf(cb(CAM_GOAL_EYE + 4));
    if (goal < cam_ldf(CAM_K_LOW))
        guest_st32(cb(CAM_GOAL_EYE + 4), guest_ld32(CAM_K_LOW));
    else if (!(goal < cam_ldf(CAM_K_HIGH)))
        guest_st32(cb(CAM_GOAL_EYE + 4), guest_ld32(CAM_K_HIGH));
    guest_st32(cb(CAM_GOAL_LOOK + 4), guest_ld32(cb(CAM_GOAL_EYE + 4)));
}

GUEST_FUNCTION(camera_settle_y)
{
    guest_stf32(cb(CAM_GOAL_EYE + 4), REST_HEIGHT);
    guest_stf32(cb(CAM_GOAL_LOOK + 4), REST_HEIGHT);
    soft_yz(CAM_K_LOW);
}

GUEST_FUNCTION(camera_rest_y)
{
    for (guest_addr a : std::initializer_list<guest_addr>{cb(CAM_GOAL_EYE), cb(CAM_GOAL_LOOK), CAMG_CUR_EYE,
                                                          CAMG_CUR_LOOK, cb(CAM_EYE), cb(CAM_LOOK)})
        guest_stf32(a + 4, REST_HEIGHT);
}

GUEST_FUNCTION(camera_smooth_eye_yz)
{
    const int32_t n = (int32_t)guest_arg32(1);
    smooth_yz(cb(CAM_EYE), CAMG_CUR_EYE, cb(CAM_GOAL_EYE), n);
}

GUEST_FUNCTION(camera_smooth_look_at_yz)
{
    const int32_t n = (int32_t)guest_arg32(1);
    smooth_yz(cb(CAM_LOOK), CAMG_CUR_LOOK, cb(CAM_GOAL_LOOK), n);
}

// The vertical selectors leave their stack word alone: no follow routine
// reads it.
namespace {
void pick_y(bool side0) { follow_y(side0 ? fighter_a() : fighter_b()); }
// a: the side-0 record the choice is made on; the follow itself reads the
// tracked record.
void follow_lower(guest_addr a) { pick_y(!(cam_ldf(a + CF_Y) >= cam_ldf(fighter_b() + CF_Y))); }
} // namespace

GUEST_FUNCTION(camera_follow_y_lower) { follow_lower(fighter_a()); }
GUEST_FUNCTION(camera_follow_y_lower_entry2) { follow_lower(guest_cpu()->eax); }
GUEST_FUNCTION(camera_pick_y_hit) { pick_y(phase_of(fighter_a()) == PHASE_HIT); }
GUEST_FUNCTION(camera_pick_y_held) { pick_y(phase_of(fighter_a()) == PHASE_HELD); }
GUEST_FUNCTION(camera_pick_y_held_entry2) { pick_y(true); }
GUEST_FUNCTION(camera_pick_y_held_entry3) { pick_y(false); }

GUEST_FUNCTION(camera_pick_y_grab)
{
    pick_y(phase_of(fighter_a()) == PHASE_GRAB || phase_of(fighter_b()) == PHASE_HELD);
}

GUEST_FUNCTION(camera_pick_y_super) { pick_y(guest_ld8(fighter_a() + CF_SUPER_START) != 0); }
GUEST_FUNCTION(camera_pick_y_char26) { pick_y(special(fighter_a())); }

GUEST_MODULE_LIST(title_game_camera_behaviour_functions, "title/game/camera_behaviours",
                  TITLE_CAMERA_BEHAVIOUR_FUNCTIONS);
GUEST_MODULE_LIST(title_game_camera_at_functions, "title/game/camera_behaviours", TITLE_CAMERA_AT_FUNCTIONS);
