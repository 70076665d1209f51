// The sequence camera: a scripted path of poses from the title's sequence
// tables, played by four motion channels a frame (eye move, look-at move, eye
// orbit, look-at turn). Each channel starts a run when its state is 0, counts
// the step's N frames and then holds its end pose in state 2; the step moves
// on once no channel runs and at least one has finished.
#include "runtime/core/insn_helpers.h"
#include "title/core/guest_locals.h"
#include "title/game/camera.h"

namespace {

constexpr uint8_t RUNNING = 1;
constexpr uint8_t FINISHED = 2;
constexpr uint32_t POSE_BYTES = 24;

guest_addr cb(guest_addr off) { return CAM_BLOCK + off; }

int32_t sequence() { return (int8_t)guest_ld8(cb(CAM_SEQUENCE)); }
guest_addr table_entry(guest_addr table, int32_t k) { return guest_ld32(table + 4 * (uint32_t)k); }

// Signed comparison of the counter with N - 1, as the title's code makes it.
bool before_last(int32_t counter, int32_t n) { return counter < (int32_t)((uint32_t)n - 1); }

// ---- Sequence start and step ---------------------------------------------------------

enum class StartFrom {
    Top,
    SecondOrbitFloat
};

void sequence_start(StartFrom from)
{
    const int32_t k = sequence();
    const guest_addr pose = table_entry(CAM_SEQ_POSES, k), angles = table_entry(CAM_SEQ_ANGLES, k);
    uint32_t first_angle = 1;
    if (from == StartFrom::Top) {
        guest_lock_add8(cb(CAM_PHASE), 1);
        for (uint32_t i = 0; i < 4; i++)
            guest_st8(cb(CAM_CHANNELS + i), 0);
        for (uint32_t i = 0; i < 3; i++) {
            guest_st32(cb(CAM_EYE + 4 * i), guest_ld32(pose + 4 * i));
            guest_st32(cb(CAM_LOOK + 4 * i), guest_ld32(pose + 12 + 4 * i));
        }
        first_angle = 0;
    }
    for (uint32_t i = first_angle; i < 6; i++)
        guest_st32(cb(CAM_ORBIT_TARGET + 4 * i), guest_ld32(angles + 4 * i));
    for (uint32_t i = 0; i < 3; i++) {
        guest_st32(CAMG_CUR_EYE + 4 * i, guest_ld32(pose + 4 * i));
        guest_st32(CAMG_CUR_LOOK + 4 * i, guest_ld32(pose + 12 + 4 * i));
    }
    guest_st8(cb(CAM_STEP), 1);
}

bool all_zero(guest_addr targets)
{
    const float zero = guest_ldf32(CAM_K_ZERO);
    for (uint32_t i = 0; i < 3; i++)
        if (!(guest_ldf32(targets + 4 * i) == zero))
            return false;
    return true;
}

void sequence_update()
{
    const int32_t k = sequence();
    int32_t s = (int8_t)guest_ld8(cb(CAM_STEP));
    const guest_addr steps = table_entry(CAM_SEQ_STEPS, k);
    const int32_t last = (int32_t)guest_ld32(steps);
    uint32_t n;
    if (s < last) {
        uint8_t states = 0;
        for (uint32_t i = 0; i < 4; i++)
            states |= guest_ld8(cb(CAM_CHANNELS + i));
        if (states == FINISHED) {
            s++;
            for (uint32_t i = 0; i < 4; i++)
                guest_st8(cb(CAM_CHANNELS + i), 0);
            guest_st8(cb(CAM_STEP), (uint8_t)s);
        }
        n = guest_ld32(steps + 4 * (uint32_t)(1 + s));
    } else {
        n = guest_ld32(steps + 4 * (uint32_t)last);
        guest_lock_add8(cb(CAM_PHASE), 1);
    }
    const guest_addr pose = table_entry(CAM_SEQ_POSES, k) + POSE_BYTES * (uint32_t)s;
    const guest_addr angles = table_entry(CAM_SEQ_ANGLES, k) + POSE_BYTES * (uint32_t)s;
    for (uint32_t i = 0; i < 6; i++) {
        guest_st32(cb(CAM_GOAL_EYE + 4 * i), guest_ld32(pose + 4 * i));
        guest_st32(cb(CAM_ORBIT_TARGET + 4 * i), guest_ld32(angles + 4 * i));
    }
    guest_call_cdecl(gfn::camera_move_eye, {0, n});
    guest_call_cdecl(gfn::camera_move_look_at, {0, n});
    if (!all_zero(cb(CAM_ORBIT_TARGET)))
        guest_call_cdecl(gfn::camera_orbit_eye, {0, n});
    if (!all_zero(cb(CAM_TURN_TARGET)))
        guest_call_cdecl(gfn::camera_turn_look_at, {0, n});
}

void copy_view()
{
    for (uint32_t i = 0; i < 3; i++) {
        guest_st32(cb(CAM_DRAWN_EYE + 4 * i), guest_ld32(cb(CAM_EYE + 4 * i)));
        guest_st32(cb(CAM_DRAWN_LOOK + 4 * i), guest_ld32(cb(CAM_LOOK + 4 * i)));
    }
}

void sequence_frame()
{
    copy_view();
    guest_call_cdecl(gfn::camera_sequence_update, {(uint32_t)sequence()});
}

// ---- Eye and look-at moves -----------------------------------------------------------

struct MoveFields {
    guest_addr point, goal, step, current, counter, state;
};

const MoveFields EYE_MOVE = {cb(CAM_EYE),  cb(CAM_GOAL_EYE), cb(CAM_EYE_STEP),
                             CAMG_CUR_EYE, CAMG_EYE_COUNTER, cb(CAM_CHANNELS + CAM_CH_EYE)};
const MoveFields LOOK_MOVE = {cb(CAM_LOOK),  cb(CAM_GOAL_LOOK), cb(CAM_LOOK_STEP),
                              CAMG_CUR_LOOK, CAMG_LOOK_COUNTER, cb(CAM_CHANNELS + CAM_CH_LOOK)};

void move_step_of(const MoveFields& m, uint32_t i, int32_t n)
{
    const double diff = cam_sub(cam_ldf(m.goal + 4 * i), cam_ldf(m.current + 4 * i));
    if (diff == (double)guest_ldf32(CAM_K_ZERO))
        guest_st32(m.step + 4 * i, 0);
    else
        cam_stf(m.step + 4 * i, cam_div(diff, (double)n));
}

// first: the coordinate the run's start continues with (2, z, when a start
// entered in its middle has handled x and y).
void move(const MoveFields& m, int32_t n, bool starting, uint32_t first)
{
    if (starting) {
        for (uint32_t i = first; i < 3; i++)
            move_step_of(m, i, n);
    }
    const int32_t counter = (int32_t)guest_ld32(m.counter);
    if (before_last(counter, n)) {
        guest_st32(m.counter, (uint32_t)(counter + 1));
        for (uint32_t i = 0; i < 3; i++) {
            cam_stf(m.point + 4 * i, cam_add(cam_ldf(m.current + 4 * i), cam_ldf(m.step + 4 * i)));
            guest_st32(m.current + 4 * i, guest_ld32(m.point + 4 * i));
        }
    } else {
        for (uint32_t i = 0; i < 3; i++) {
            guest_st32(m.point + 4 * i, guest_ld32(m.goal + 4 * i));
            guest_st32(m.current + 4 * i, guest_ld32(m.goal + 4 * i));
        }
        guest_st8(m.state, FINISHED);
    }
}

void move_call(const MoveFields& m)
{
    const int32_t n = (int32_t)guest_arg32(1);
    const bool starting = guest_ld8(m.state) == 0;
    if (starting) {
        guest_st32(m.counter, 0);
        guest_st8(m.state, RUNNING);
    }
    move(m, n, starting, 0);
}

// ---- Angles ---------------------------------------------------------------------------

// A step duration of 0 is taken as 1 frame: the run finishes at once on its
// targets instead of stepping by infinities.
int32_t duration(int32_t n) { return n == 0 ? 1 : n; }

double angle_value(guest_addr base, guest_addr step, uint32_t k, int32_t counter)
{
    return cam_add(cam_ldf(base + 4 * k), cam_mul(cam_ldf(step + 4 * k), (double)counter));
}

double kept(const GuestLocals& frame, uint32_t off, double v)
{
    cam_stf(frame.at(off), v);
    return cam_ldf(frame.at(off));
}

void start_run(guest_addr base, guest_addr step, guest_addr target, guest_addr counter_at, uint32_t carried, int32_t n)
{
    const int32_t counter = (int32_t)guest_ld32(counter_at);
    for (uint32_t k = 0; k < carried; k++)
        cam_stf(base + 4 * k, angle_value(base, step, k, counter));
    guest_st32(counter_at, 0);
    for (uint32_t k = 0; k < 3; k++)
        cam_stf(step + 4 * k, cam_div(cam_sub(cam_ldf(target + 4 * k), cam_ldf(base + 4 * k)), (double)n));
}

// ---- Look-at turn ---------------------------------------------------------------------

enum : uint32_t {
    TURN_T = 12, // the kept y-z partial sum
    TURN_U = 16,
    TURN_FRAME = 24,
};

// The two turns of the look-at point about the eye. With t_in the first
// turn's partial sum is given (the second entry) instead of computed.
void turn_pair(const GuestLocals& frame, double a1v, double a2v, const double* t_in)
{
    const guest_addr e = cb(CAM_EYE), a = cb(CAM_LOOK);
    double t;
    if (t_in == nullptr) {
        cam_stf(CAMG_TURN_DY, cam_sub(cam_ldf(a + 4), cam_ldf(e + 4)));
        cam_stf(CAMG_TURN_DZ, cam_sub(cam_ldf(a + 8), cam_ldf(e + 8)));
        const double dy = cam_ldf(CAMG_TURN_DY);
        t = kept(frame, TURN_T, cam_add(cam_ldf(e + 4), cam_mul(dy, cam_cos(cam_angle_from_units(a1v)))));
    } else {
        t = *t_in;
    }
    double dy = cam_ldf(CAMG_TURN_DY), dz = cam_ldf(CAMG_TURN_DZ);
    cam_stf(a + 4, cam_sub(t, cam_mul(dz, cam_sin(cam_angle_from_units(a1v)))));
    double u = kept(frame, TURN_U, cam_mul(dz, cam_cos(cam_angle_from_units(a1v))));
    cam_stf(a + 8, cam_add(cam_ldf(e + 8), cam_add(u, cam_mul(dy, cam_sin(cam_angle_from_units(a1v))))));

    cam_stf(CAMG_TURN_DX, cam_sub(cam_ldf(a), cam_ldf(e)));
    cam_stf(CAMG_TURN_DZ, cam_sub(cam_ldf(a + 8), cam_ldf(e + 8)));
    const double dx = cam_ldf(CAMG_TURN_DX);
    dz = cam_ldf(CAMG_TURN_DZ);
    u = kept(frame, TURN_U, cam_mul(dx, cam_cos(cam_angle_from_units(a2v))));
    cam_stf(a, cam_add(cam_ldf(e), cam_add(u, cam_mul(dz, cam_sin(cam_angle_from_units(a2v))))));
    t = kept(frame, TURN_T, cam_sub(cam_ldf(e + 8), cam_mul(dx, cam_sin(cam_angle_from_units(a2v)))));
    cam_stf(a + 8, cam_add(t, cam_mul(dz, cam_cos(cam_angle_from_units(a2v)))));
}

// The rest of the stepping branch after the turns: the roll steps, the
// counter counts.
void turn_step_roll()
{
    const double roll = cam_add(cam_ldf(CAMG_TURN_BASE + 8), cam_ldf(CAMG_TURN_STEP + 8));
    cam_stf(CAMG_TURN_BASE + 8, roll);
    guest_st32(cb(CAM_ROLL), cam_angle_from_units(roll));
    guest_lock_add32(CAMG_TURN_COUNTER, 1);
}

void turn_call()
{
    const int32_t n = duration((int32_t)guest_arg32(1));
    GuestLocals frame(TURN_FRAME);
    const guest_addr state = cb(CAM_CHANNELS + CAM_CH_TURN);
    if (guest_ld8(state) == 0) {
        start_run(CAMG_TURN_BASE, CAMG_TURN_STEP, cb(CAM_TURN_TARGET), CAMG_TURN_COUNTER, 2, n);
        guest_st8(state, RUNNING);
    }
    const int32_t counter = (int32_t)guest_ld32(CAMG_TURN_COUNTER);
    const double a1v = angle_value(CAMG_TURN_BASE, CAMG_TURN_STEP, 0, counter);
    if (!before_last(counter, n)) {
        guest_st32(CAMG_TURN_BASE + 8, guest_ld32(cb(CAM_TURN_TARGET + 8)));
        guest_st8(state, FINISHED);
        guest_st32(cb(CAM_ROLL), cam_angle_from_units(cam_ldf(CAMG_TURN_BASE + 8)));
        turn_pair(frame, a1v, angle_value(CAMG_TURN_BASE, CAMG_TURN_STEP, 1, counter), nullptr);
        return;
    }
    turn_pair(frame, a1v, angle_value(CAMG_TURN_BASE, CAMG_TURN_STEP, 1, counter), nullptr);
    turn_step_roll();
}

// ---- Eye orbit ------------------------------------------------------------------------

enum : uint32_t {
    ORBIT_T = 16,
    ORBIT_U = 20, // the kept partial product of the first turn's z
    ORBIT_FRAME = 32,
};

enum class OrbitFrom {
    Top,
    FirstY,
    FirstZ
};

void orbit_differences()
{
    const guest_addr e = cb(CAM_EYE), a = cb(CAM_LOOK);
    cam_stf(CAMG_ORBIT_DX, cam_sub(cam_ldf(e), cam_ldf(a)));
    cam_stf(CAMG_ORBIT_DY, cam_sub(cam_ldf(e + 4), cam_ldf(a + 4)));
    cam_stf(CAMG_ORBIT_DZ, cam_sub(cam_ldf(e + 8), cam_ldf(a + 8)));
}

struct OrbitResume {
    OrbitFrom from = OrbitFrom::Top;
    double product = 0; // FirstY: dy x c(a1)
    uint32_t angle = 0; // FirstZ: the converted first angle
    double u = 0;       // FirstZ: dz x c(a1)
};

// The three turns of the eye about the look-at point.
void orbit_turns(const GuestLocals& frame, int32_t counter, const OrbitResume& r)
{
    const guest_addr e = cb(CAM_EYE), a = cb(CAM_LOOK);
    const double a1v = angle_value(CAMG_ORBIT_BASE, CAMG_ORBIT_STEP, 0, counter);
    double dx, dy = cam_ldf(CAMG_ORBIT_DY), dz = cam_ldf(CAMG_ORBIT_DZ);
    double t, u;
    if (r.from != OrbitFrom::FirstZ) {
        const double product = r.from == OrbitFrom::Top ? cam_mul(dy, cam_cos(cam_angle_from_units(a1v))) : r.product;
        t = kept(frame, ORBIT_T, cam_add(cam_ldf(a + 4), product));
        cam_stf(e + 4, cam_sub(t, cam_mul(dz, cam_sin(cam_angle_from_units(a1v)))));
        u = kept(frame, ORBIT_U, cam_mul(dz, cam_cos(cam_angle_from_units(a1v))));
        cam_stf(e + 8, cam_add(cam_ldf(a + 8), cam_add(u, cam_mul(dy, cam_sin(cam_angle_from_units(a1v))))));
    } else {
        cam_stf(e + 8, cam_add(cam_ldf(a + 8), cam_add(r.u, cam_mul(dy, cam_sin(r.angle)))));
    }

    orbit_differences();
    const double a2v = angle_value(CAMG_ORBIT_BASE, CAMG_ORBIT_STEP, 1, counter);
    dx = cam_ldf(CAMG_ORBIT_DX), dy = cam_ldf(CAMG_ORBIT_DY), dz = cam_ldf(CAMG_ORBIT_DZ);
    t = kept(frame, ORBIT_T, cam_add(cam_ldf(a), cam_mul(dx, cam_cos(cam_angle_from_units(a2v)))));
    cam_stf(e, cam_sub(t, cam_mul(dz, cam_sin(cam_angle_from_units(a2v)))));
    // The title takes the y difference here, not x.
    t = kept(frame, ORBIT_T, cam_sub(cam_ldf(a + 8), cam_mul(dy, cam_sin(cam_angle_from_units(a2v)))));
    cam_stf(e + 8, cam_add(t, cam_mul(dz, cam_cos(cam_angle_from_units(a2v)))));

    orbit_differences();
    const double a3v = angle_value(CAMG_ORBIT_BASE, CAMG_ORBIT_STEP, 2, counter);
    dx = cam_ldf(CAMG_ORBIT_DX), dy = cam_ldf(CAMG_ORBIT_DY);
    // The third turn adds to the eye itself: at angle 0 it doubles the eye's
    // x and y offsets from the look-at point, as the title does.
    u = kept(frame, ORBIT_U, cam_mul(dy, cam_cos(cam_angle_from_units(a3v))));
    const double ex = cam_ldf(e);
    cam_stf(e + 4, cam_add(cam_ldf(e + 4), cam_add(u, cam_mul(dx, cam_sin(cam_angle_from_units(a3v))))));
    t = kept(frame, ORBIT_T, cam_add(ex, cam_mul(dx, cam_cos(cam_angle_from_units(a3v)))));
    cam_stf(e, cam_sub(t, cam_mul(dy, cam_sin(cam_angle_from_units(a3v)))));
}

void orbit_call()
{
    const int32_t n = duration((int32_t)guest_arg32(1));
    GuestLocals frame(ORBIT_FRAME);
    const guest_addr state = cb(CAM_CHANNELS + CAM_CH_ORBIT);
    if (guest_ld8(state) == 0) {
        start_run(CAMG_ORBIT_BASE, CAMG_ORBIT_STEP, cb(CAM_ORBIT_TARGET), CAMG_ORBIT_COUNTER, 3, n);
        guest_st8(state, RUNNING);
    }
    orbit_differences();
    const int32_t counter = (int32_t)guest_ld32(CAMG_ORBIT_COUNTER);
    if (before_last(counter, n)) {
        orbit_turns(frame, counter, {});
        guest_st32(CAMG_ORBIT_COUNTER, (uint32_t)(counter + 1));
    } else {
        guest_st32(CAMG_ORBIT_COUNTER, (uint32_t)n);
        guest_st8(state, FINISHED);
        orbit_turns(frame, n, {});
    }
}

void orbit_resume(const OrbitResume& r)
{
    GuestLocals frame(ORBIT_FRAME);
    const int32_t counter = (int32_t)guest_ld32(CAMG_ORBIT_COUNTER);
    orbit_turns(frame, counter, r);
    guest_st32(CAMG_ORBIT_COUNTER, (uint32_t)(counter + 1));
}

} // namespace

GUEST_FUNCTION(camera_mode_sequence)
{
    switch ((int8_t)guest_ld8(cb(CAM_PHASE))) {
    case 0:
        guest_call_cdecl(gfn::camera_sequence_start);
        sequence_frame();
        break;
    case 1:
        sequence_frame();
        break;
    case 2:
        copy_view();
        break;
    default:
        break;
    }
}

GUEST_FUNCTION(camera_sequence_start) { sequence_start(StartFrom::Top); }
GUEST_FUNCTION(camera_sequence_start_entry2) { sequence_start(StartFrom::SecondOrbitFloat); }
GUEST_FUNCTION(camera_sequence_frame) { sequence_frame(); }
GUEST_FUNCTION(camera_sequence_update) { sequence_update(); }
GUEST_FUNCTION(camera_move_eye) { move_call(EYE_MOVE); }
GUEST_FUNCTION(camera_move_look_at) { move_call(LOOK_MOVE); }

GUEST_FUNCTION(camera_move_look_at_entry2)
{
    const int32_t n = (int32_t)guest_arg32(1);
    cam_stf(LOOK_MOVE.step + 4, guest_fpop());
    guest_fpop();
    move(LOOK_MOVE, n, true, 2);
}

GUEST_FUNCTION(camera_move_look_at_entry3)
{
    const int32_t n = (int32_t)guest_arg32(1);
    guest_fpop();
    move(LOOK_MOVE, n, true, 2);
}

GUEST_FUNCTION(camera_turn_look_at) { turn_call(); }

GUEST_FUNCTION(camera_turn_look_at_entry2)
{
    const double t = guest_argf32(2); // the kept partial sum at [esp+12]
    const double a1v = guest_fpop();
    GuestLocals frame(TURN_FRAME);
    const int32_t counter = (int32_t)guest_ld32(CAMG_TURN_COUNTER);
    turn_pair(frame, a1v, angle_value(CAMG_TURN_BASE, CAMG_TURN_STEP, 1, counter), &t);
    turn_step_roll();
}

GUEST_FUNCTION(camera_orbit_eye) { orbit_call(); }

GUEST_FUNCTION(camera_orbit_eye_entry2)
{
    OrbitResume r;
    r.from = OrbitFrom::FirstY;
    r.product = guest_fpop();
    orbit_resume(r);
}

GUEST_FUNCTION(camera_orbit_eye_entry3)
{
    OrbitResume r;
    r.from = OrbitFrom::FirstZ;
    r.angle = guest_cpu()->eax;
    r.u = guest_argf32(4); // the kept partial product at [esp+20]
    orbit_resume(r);
}

GUEST_MODULE_LIST(title_game_camera_sequence_functions, "title/game/camera_sequence", TITLE_CAMERA_SEQUENCE_FUNCTIONS);
