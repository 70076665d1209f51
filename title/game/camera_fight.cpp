// The camera block's reset, the requests, the fight camera's frame step and
// screen edges, the view hand-off and the shake.
#include "runtime/core/insn_helpers.h"
#include "title/game/camera.h"
#include "title/game/entries/screens.h"
#include "title/gfx/gfx_plan.h"

#include <bit>

namespace {

constexpr float REST_HEIGHT = 95.0f;
constexpr float VIEW_ANGLE = 43.0f;
constexpr float VIEW_SHIFT = -0.41f;
constexpr float STAGE_BOUND = 1280.0f;
constexpr float CEILING = 1238.4f;
constexpr float WORD_A4 = -46.6f;
constexpr float FAR_WIDE = 2200000.0f;
constexpr float FAR_NORMAL = 120000.0f;
constexpr uint32_t BEHAVIOUR_ARG = 8;
constexpr uint32_t CRUMPLE_ARG = 2;
constexpr uint32_t PAIRED_X_ARG = 2;
constexpr uint32_t PAIRED_Y_ARG = 4;
constexpr uint8_t REQ_AUTO = 0;
constexpr uint8_t REQ_FOCUS = 1;
constexpr uint8_t REQ_HOLD = 2;
constexpr uint8_t REQ_NO_FOCUS = 8;
constexpr uint8_t AUTO_SIDE1_SPECIAL = 3;
constexpr uint8_t AUTO_SIDE0_SPECIAL = 4;
constexpr uint8_t PHASE_HIT = 3;
constexpr uint8_t MATCH_PHASE_LAST_QUIET = 3;
constexpr uint8_t STATE_LIMIT = 21;
constexpr uint8_t STATE_HIT = 32;
constexpr uint8_t SCENE_WIDE_A = 1;
constexpr uint8_t SCENE_WIDE_B = 10;

guest_addr cb(guest_addr off) { return CAM_BLOCK + off; }
guest_addr fighter_a() { return guest_ld32(CAMG_FIGHTER_A); }
guest_addr fighter_b() { return guest_ld32(CAMG_FIGHTER_B); }

void set3(guest_addr a, float x, float y, float z)
{
    guest_stf32(a, x);
    guest_stf32(a + 4, y);
    guest_stf32(a + 8, z);
}

void copy3(guest_addr dst, guest_addr src)
{
    for (uint32_t i = 0; i < 3; i++)
        guest_st32(dst + 4 * i, guest_ld32(src + 4 * i));
}

void clear_channels()
{
    for (uint32_t i = 0; i < 4; i++)
        guest_st8(cb(CAM_CHANNELS + i), 0);
}

uint8_t auto_value()
{
    if (guest_ld8(fighter_a() + CF_CHARACTER) == CAM_SPECIAL_CHARACTER)
        return AUTO_SIDE0_SPECIAL;
    if (guest_ld8(fighter_b() + CF_CHARACTER) == CAM_SPECIAL_CHARACTER)
        return AUTO_SIDE1_SPECIAL;
    return 0;
}

void update_both()
{
    const uint8_t v = auto_value();
    guest_st8(cb(CAM_REQ_X), v);
    guest_st8(cb(CAM_REQ_Y), v);
}

void update_one(guest_addr off)
{
    if (guest_ld8(cb(off)) != REQ_HOLD)
        guest_st8(cb(off), auto_value());
}

bool auto_check()
{
    if (guest_ld8(CAM_MATCH_PHASE) <= MATCH_PHASE_LAST_QUIET)
        return false;
    const uint8_t rx = guest_ld8(cb(CAM_REQ_X)), ry = guest_ld8(cb(CAM_REQ_Y));
    const guest_addr a = fighter_a(), b = fighter_b();
    if ((rx == REQ_FOCUS || ry == REQ_FOCUS) && rx != REQ_NO_FOCUS && ry != REQ_NO_FOCUS) {
        const guest_addr f = guest_ld8(cb(CAM_FOCUS_SIDE)) == 0 ? a : b;
        if (guest_ld8(f + CF_MOVE_PHASE) == PHASE_HIT)
            return true;
    }
    const uint8_t pa = guest_ld8(a + CF_MOVE_PHASE), pb = guest_ld8(b + CF_MOVE_PHASE);
    if (pa != pb)
        return false;
    if (rx == REQ_HOLD || ry == REQ_HOLD)
        return false;
    if (pa != 0)
        return true;
    const uint8_t sa = guest_ld8(a + CF_ACTION_STATE), sb = guest_ld8(b + CF_ACTION_STATE);
    if (guest_ld8(a + CF_CHARACTER) == CAM_SPECIAL_CHARACTER)
        return sb < STATE_LIMIT;
    if (guest_ld8(b + CF_CHARACTER) == CAM_SPECIAL_CHARACTER)
        return sa < STATE_LIMIT;
    return (sa < STATE_LIMIT || sa == STATE_HIT) && (sb < STATE_LIMIT || sb == STATE_HIT);
}

// A behaviour routine by its request; a request past the 13-entry table runs
// nothing, since the bytes after the table are not routines.
void run_behaviour(guest_addr table, int32_t index, uint32_t arg)
{
    if (index < 0 || index >= (int32_t)CAM_BEHAVIOUR_COUNT)
        return;
    guest_call_indirect(guest_ld32(table + 4 * (uint32_t)index), GUEST_CONV_CDECL, {arg});
}

void clamp_goal_x()
{
    GuestCpuState* c = guest_cpu();
    const uint32_t ecx = c->ecx, edx = c->edx;
    c->ecx = cb(CAM_GOAL_EYE);
    c->edx = cb(CAM_GOAL_LOOK);
    guest_call(gfn::camera_clamp_x, GUEST_CONV_REGISTER, {});
    c->ecx = ecx;
    c->edx = edx;
}

void run_behaviours()
{
    const guest_addr a = fighter_a(), b = fighter_b();
    if (guest_ld8(a + CF_SUPER_START) != 0 || guest_ld8(b + CF_SUPER_START) != 0) {
        const int32_t x = guest_ld8(cb(CAM_REQ_X)) == REQ_FOCUS ? 1 : (int8_t)guest_ld8(cb(CAM_SUPER_REQ_X));
        run_behaviour(CAM_X_TABLE, x, BEHAVIOUR_ARG);
        run_behaviour(CAM_Y_TABLE, (int8_t)guest_ld8(cb(CAM_SUPER_REQ_Y)), BEHAVIOUR_ARG);
        return;
    }
    if (guest_ld8(a + CF_CRUMPLE) != 0 || guest_ld8(b + CF_CRUMPLE) != 0) {
        guest_st8(cb(CAM_CHANNELS + CAM_CH_EYE), 0);
        guest_st8(cb(CAM_CHANNELS + CAM_CH_LOOK), 0);
        clamp_goal_x();
        guest_st32(cb(CAM_GOAL_LOOK), guest_ld32(cb(CAM_GOAL_EYE)));
        run_behaviour(CAM_Y_TABLE, 0, CRUMPLE_ARG);
        return;
    }
    const uint8_t pa = guest_ld8(a + CF_PAIRED_HIT), pb = guest_ld8(b + CF_PAIRED_HIT);
    const uint8_t ha = guest_ld8(a + CF_HIT_STOP), hb = guest_ld8(b + CF_HIT_STOP);
    if ((pa != 0 || pb != 0) && (ha != hb || ha == 0)) {
        if (pa != 0) {
            guest_call_cdecl(gfn::camera_follow_x_side0, {PAIRED_X_ARG});
            guest_call_cdecl(gfn::camera_follow_y_side0, {PAIRED_Y_ARG});
        } else {
            guest_call_cdecl(gfn::camera_follow_x_side1, {PAIRED_X_ARG});
            guest_call_cdecl(gfn::camera_follow_y_side1, {PAIRED_Y_ARG});
        }
        return;
    }
    run_behaviour(CAM_X_TABLE, (int8_t)guest_ld8(cb(CAM_REQ_X)), BEHAVIOUR_ARG);
    run_behaviour(CAM_Y_TABLE, (int8_t)guest_ld8(cb(CAM_REQ_Y)), BEHAVIOUR_ARG);
}

void copy_view()
{
    copy3(cb(CAM_DRAWN_EYE), cb(CAM_EYE));
    copy3(cb(CAM_DRAWN_LOOK), cb(CAM_LOOK));
}

void screen_edges()
{
    const double h = cam_ldf(CAM_K_H);
    const double ex = cam_ldf(cb(CAM_EYE)), ey = cam_ldf(cb(CAM_EYE + 4));
    cam_stf(cb(CAM_EDGE_RIGHT), cam_add(ex, h));
    cam_stf(cb(CAM_EDGE_LEFT), cam_sub(ex, h));
    cam_stf(cb(CAM_CENTRE_Y), cam_add(ey, cam_ldf(CAM_K_C)));
    const double centre = cam_ldf(cb(CAM_CENTRE_Y)), v = cam_ldf(CAM_K_V);
    cam_stf(cb(CAM_EDGE_TOP), cam_add(centre, v));
    cam_stf(cb(CAM_EDGE_BOTTOM), cam_sub(centre, v));
}

void shake_call()
{
    const uint8_t v = guest_ld8(cb(CAM_SHAKE_REQ));
    if (v == 0)
        return;
    if (guest_ld8(cb(CAM_SHAKE_RESTART)) != 0) {
        guest_st8(cb(CAM_SHAKE_RESTART), 0);
        guest_st8(CAMG_SHAKE_ACTIVE, 0);
    }
    // Strengths past the three of the title's tables select no routine.
    if (v > CAM_SHAKE_MAX)
        return;
    const uint8_t kind = guest_ld8(CAM_SHAKE_KIND + v);
    if (kind >= CAM_SHAKE_KINDS)
        return;
    guest_call_indirect(guest_ld32(CAM_SHAKE_TABLE + 4u * kind), GUEST_CONV_CDECL, {v});
}

void fight_frame()
{
    copy_view();
    guest_stf32(cb(CAM_HEIGHT_EXCESS), 0.0f);
    guest_stf32(cb(CAM_GOAL_EYE + 8), cam_eye_distance());
    if (guest_ld8(cb(CAM_FIGHT_STARTED)) == 0) {
        guest_st8(cb(CAM_FIGHT_STARTED), 1);
        return;
    }
    if (auto_check())
        update_both();
    run_behaviours();
    shake_call();
    screen_edges();
}

void apply_view(uint32_t flag, float far)
{
    guest_call_cdecl(gfn::screen_scroll_update, {CAM_BLOCK, flag, std::bit_cast<uint32_t>(far)});
    guest_call_cdecl(gfn::gfx_transform_flag_set, {0, guest_ld32(cb(CAM_VIEW_SHIFT))});
}

void apply_view_fixed(GuestEntry build, bool shift)
{
    guest_call_cdecl(build, {CAM_BLOCK});
    guest_call_cdecl(gfn::gfx_transform_flag_set, {0, shift ? guest_ld32(cb(CAM_VIEW_SHIFT)) : 0u});
}

// One frame of a shake on the routine's own sign, counter and decrement.
void shake(guest_addr sign_at, guest_addr left_at, guest_addr dec_at)
{
    const uint32_t v = guest_arg32(0) & 0xFF;
    const auto stop = [] {
        guest_st8(CAMG_SHAKE_ACTIVE, 0);
        guest_st8(cb(CAM_SHAKE_REQ), 0);
    };
    // The strength tables hold three entries.
    if (v == 0 || v > CAM_SHAKE_MAX) {
        stop();
        return;
    }
    if (guest_ld8(CAMG_SHAKE_ACTIVE) == 0) {
        const int32_t len = (int32_t)guest_ld32(CAM_SHAKE_LEN + 4 * v);
        guest_st32(left_at, (uint32_t)len);
        guest_st32(CAMG_SHAKE_AMPLITUDE, guest_ld32(CAM_SHAKE_AMP + 4 * v));
        guest_st32(sign_at, 1);
        guest_st8(CAMG_SHAKE_ACTIVE, 1);
        // A length of 0 ends the shake below; its decrement is never used.
        const double amp = cam_ldf(CAMG_SHAKE_AMPLITUDE);
        cam_stf(dec_at, len == 0 ? 0.0 : cam_div(amp, (double)len));
    }
    const int32_t left = (int32_t)guest_ld32(left_at);
    // A negative count would otherwise run for billions of frames.
    if (left <= 0) {
        stop();
        return;
    }
    const int32_t sign = (int32_t)guest_ld32(sign_at);
    const double offset = cam_mul((double)sign, cam_ldf(CAMG_SHAKE_AMPLITUDE));
    guest_st32(left_at, (uint32_t)(left - 1));
    guest_st32(sign_at, (uint32_t)-sign);
    cam_stf(cb(CAM_EYE + 4), cam_add(cam_ldf(cb(CAM_EYE + 4)), offset));
    guest_st32(cb(CAM_LOOK + 4), guest_ld32(cb(CAM_EYE + 4)));
    cam_stf(CAMG_SHAKE_AMPLITUDE, cam_sub(cam_ldf(CAMG_SHAKE_AMPLITUDE), cam_ldf(dec_at)));
}

} // namespace

GUEST_FUNCTION(camera_reset)
{
    guest_st8(cb(CAM_MODE), 0);
    guest_st8(cb(CAM_PHASE), 0);
    guest_st8(cb(CAM_SEQUENCE), 0);
    guest_st8(cb(CAM_STEP), 0);
    guest_st8(cb(CAM_BYTE_0A), 0);
    set3(cb(CAM_EYE), 0.0f, REST_HEIGHT, cam_eye_distance());
    guest_stf32(cb(CAM_WORD_70), REST_HEIGHT);
    guest_stf32(cb(CAM_HEIGHT_EXCESS), 0.0f);
    guest_stf32(cb(CAM_VIEW_ANGLE), VIEW_ANGLE);
    set3(cb(CAM_LOOK), 0.0f, REST_HEIGHT, 0.0f);
    guest_stf32(cb(CAM_VIEW_SHIFT), VIEW_SHIFT);
    clear_channels();
    set3(cb(CAM_GOAL_EYE), 0.0f, REST_HEIGHT, cam_eye_distance());
    guest_stf32(cb(CAM_GOAL_LOOK), 0.0f);
    for (guest_addr off = CAM_ORBIT_TARGET; off < CAM_CHANNELS; off += 4)
        guest_st32(cb(off), 0);
    guest_st8(CAMG_BYTE_A8, 0);
    guest_st8(CAMG_BYTE_20, 0);
    set3(CAMG_CUR_EYE, 0.0f, REST_HEIGHT, cam_eye_distance());
    guest_st8(cb(CAM_FIGHT_STARTED), 0);
    guest_st8(cb(CAM_FOCUS_SIDE), 0);
    set3(CAMG_CUR_LOOK, 0.0f, REST_HEIGHT, 0.0f);
    set3(CAMG_TURN_BASE, 0.0f, 0.0f, 0.0f);
    set3(CAMG_ORBIT_BASE, 0.0f, 0.0f, 0.0f);
    guest_stf32(cb(CAM_STAGE_LEFT), -STAGE_BOUND);
    guest_stf32(cb(CAM_STAGE_RIGHT), STAGE_BOUND);
    guest_stf32(cb(CAM_CEILING), CEILING);
    guest_stf32(cb(CAM_WORD_A4), WORD_A4);
    guest_call_cdecl(gfn::screen_scroll_reset);
}

GUEST_FUNCTION(camera_set_mode)
{
    const uint8_t sequence = (uint8_t)guest_arg32(0);
    guest_st8(cb(CAM_SEQUENCE), sequence);
    guest_st8(cb(CAM_PHASE), 1);
    guest_st8(cb(CAM_STEP), 0);
    clear_channels();
    guest_cpu()->eax &= ~0xFFu;
}

GUEST_FUNCTION(camera_fighter_request)
{
    const guest_addr fighter = guest_arg32(0);
    const uint8_t rx = (uint8_t)guest_arg32(1), ry = (uint8_t)guest_arg32(2);
    if (fighter == 0) {
        guest_st8(cb(CAM_REQ_X), rx);
        guest_st8(cb(CAM_REQ_Y), ry);
        return;
    }
    if (guest_ld8(fighter + CF_REQUEST_BLOCK) != 0)
        return;
    if (rx != CAM_REQUEST_KEEP) {
        guest_st8(cb(CAM_REQ_X), rx);
        if (rx == REQ_AUTO)
            update_one(CAM_REQ_X);
    }
    if (ry != CAM_REQUEST_KEEP) {
        guest_st8(cb(CAM_REQ_Y), ry);
        if (ry == REQ_AUTO)
            update_one(CAM_REQ_Y);
    }
    if (rx == REQ_FOCUS || ry == REQ_FOCUS)
        guest_st8(cb(CAM_FOCUS_SIDE), guest_ld8(fighter + CF_SIDE));
}

GUEST_FUNCTION(camera_update_mode)
{
    update_both();
    guest_cpu()->eax = (guest_cpu()->eax & ~0xFFu) | guest_ld8(cb(CAM_REQ_X));
}

GUEST_FUNCTION(camera_update_mode_x) { update_one(CAM_REQ_X); }
GUEST_FUNCTION(camera_update_mode_y) { update_one(CAM_REQ_Y); }

GUEST_FUNCTION(camera_auto_request_check)
{
    const uint32_t r = auto_check() ? 1 : 0;
    guest_cpu()->eax = (guest_cpu()->eax & ~0xFFu) | r;
}

GUEST_FUNCTION(camera_track_point_fighters)
{
    guest_st32(CAMG_FIGHTER_A, guest_ld32(CAM_POINT_FIGHTER_0));
    guest_st32(CAMG_FIGHTER_B, guest_ld32(CAM_POINT_FIGHTER_1));
    const int32_t mode = (int8_t)guest_ld8(cb(CAM_MODE));
    // Only modes 0 and 1 have routines; any other mode leaves the camera
    // alone, as an unresolved routine would.
    if (mode < 0 || mode >= (int32_t)CAM_MODE_COUNT) {
        guest_cpu()->eax = 0;
        return;
    }
    guest_call_indirect(guest_ld32(CAM_MODE_TABLE + 4 * (uint32_t)mode), GUEST_CONV_CDECL, {});
}

GUEST_FUNCTION(camera_mode_fight)
{
    const int8_t phase = (int8_t)guest_ld8(cb(CAM_PHASE));
    if (phase == 0) {
        guest_call_cdecl(gfn::camera_reset);
        guest_lock_add8(cb(CAM_PHASE), 1);
    } else if (phase != 1) {
        return;
    }
    fight_frame();
}

GUEST_FUNCTION(camera_fight_frame) { fight_frame(); }
GUEST_FUNCTION(camera_run_behaviours) { run_behaviours(); }
GUEST_FUNCTION(camera_update_screen_edges) { screen_edges(); }
GUEST_FUNCTION(camera_copy_view) { copy_view(); }

GUEST_FUNCTION(camera_apply_view)
{
    const uint8_t scene = guest_ld8(CAM_SCENE_COMMAND) & 0x1F;
    apply_view(1, scene == SCENE_WIDE_A || scene == SCENE_WIDE_B ? FAR_WIDE : FAR_NORMAL);
}

GUEST_FUNCTION(camera_apply_view_far) { apply_view(1, FAR_WIDE); }

GUEST_FUNCTION(camera_apply_view_tail)
{
    const uint32_t flag = guest_arg32(0);
    const float far = guest_argf32(1);
    apply_view(flag, far);
}

GUEST_FUNCTION(camera_apply_view_alt1) { apply_view_fixed(gfn::screen_view_build_a, true); }
GUEST_FUNCTION(camera_apply_view_alt2) { apply_view_fixed(gfn::screen_view_build_b, false); }
GUEST_FUNCTION(camera_apply_view_alt3) { apply_view_fixed(gfn::screen_view_build_c, false); }

GUEST_FUNCTION(camera_shake_a) { shake(CAMG_SHAKE_A_SIGN, CAMG_SHAKE_A_LEFT, CAMG_SHAKE_A_DEC); }
GUEST_FUNCTION(camera_shake_b) { shake(CAMG_SHAKE_B_SIGN, CAMG_SHAKE_B_LEFT, CAMG_SHAKE_B_DEC); }

GUEST_MODULE_LIST(title_game_camera_fight_functions, "title/game/camera_fight", TITLE_CAMERA_FIGHT_FUNCTIONS);
