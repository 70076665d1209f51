// The camera's arithmetic helpers (the guest's x87 arithmetic, the eye
// distance, the angle conversion of the sequence tables) and four vector
// routines beside the camera: a point on a sphere from two angles, and the
// angles of a direction with the matching rotation of the graphics matrix.
#include "title/core/guest_locals.h"
#include "title/core/x87_math.h"
#include "title/game/camera.h"
#include "title/game/entries/stages.h"
#include "title/core/entries/unassigned.h"
#include "title/gfx/gfx_plan.h"

#include <bit>
#include <cmath>

double cam_round(double x) { return title_x87_round(x); }
double cam_add(double a, double b) { return cam_round(a + b); }
double cam_sub(double a, double b) { return cam_round(a - b); }
double cam_mul(double a, double b) { return cam_round(a * b); }
double cam_div(double a, double b) { return cam_round(title_x87_div(a, b)); }
float cam_ldf(guest_addr a) { return guest_ldf32(a); }
void cam_stf(guest_addr a, double v) { guest_stf32(a, title_x87_to_f32(v)); }

float cam_eye_distance()
{
    guest_call_cdecl(gfn::gfx_angle_tan, {CAM_HALF_VIEW_ANGLE});
    const double tangent = guest_fpop();
    return title_x87_to_f32(cam_div(cam_ldf(CAM_K_H), tangent));
}

uint32_t cam_angle_from_units(double v)
{
    double t = cam_mul(v, guest_ldf64(CAM_ANGLE_D1));
    t = cam_mul(t, guest_ldf64(CAM_ANGLE_D2));
    t = cam_add(t, guest_ldf64(CAM_ANGLE_D3));
    guest_fpush(t);
    return guest_call(gfn::guest_crt_ftol, GUEST_CONV_REGISTER, {}) & 0xFFFF;
}

double cam_sin(uint32_t angle)
{
    guest_call_cdecl(gfn::gfx_angle_sin, {angle});
    return guest_fpop();
}

double cam_cos(uint32_t angle)
{
    guest_call_cdecl(gfn::gfx_angle_cos, {angle});
    return guest_fpop();
}

namespace {

constexpr uint32_t QUARTER_TURN = 0x4000;

uint32_t fbits(double v) { return std::bit_cast<uint32_t>(title_x87_to_f32(v)); }

double float_abs(double v)
{
    guest_call_cdecl(gfn::float_abs, {fbits(v)});
    return guest_fpop();
}

// The cosine and sine of a degree value, forced to exactly 0 at the title's
// right and flat angles.
double cos_or_zero(double deg)
{
    if (float_abs(deg) == (double)cam_ldf(CAM_K_RIGHT))
        return 0.0;
    return cam_cos(cam_angle_from_units(deg));
}

double sin_or_zero(double deg)
{
    if (float_abs(deg) == (double)cam_ldf(CAM_K_FLAT))
        return 0.0;
    return cam_sin(cam_angle_from_units(deg));
}

uint32_t atan2_angle(double a, double b) { return guest_call_cdecl(gfn::gfx_angle_from_xy, {fbits(a), fbits(b)}); }

} // namespace

GUEST_FUNCTION(camera_sphere_point)
{
    const guest_addr out = guest_arg32(0);
    const double r = guest_argf32(1), a = guest_argf32(2), b = guest_argf32(3);
    const double ca = cos_or_zero(a), cb = cos_or_zero(b);
    const double sa = sin_or_zero(a), sb = sin_or_zero(b);
    cam_stf(out, cam_mul(cam_mul(sb, sa), r));
    cam_stf(out + 4, cam_mul(ca, r));
    cam_stf(out + 8, cam_mul(cam_mul(sa, cb), r));
}

GUEST_FUNCTION(camera_trig_eval)
{
    const guest_addr out = guest_arg32(0);
    const uint32_t r = guest_arg32(1);
    const double elevation = guest_argf32(2);
    const uint32_t azimuth = guest_arg32(3);
    GuestLocals local(12);
    const double a = cam_sub(cam_ldf(CAM_K_RIGHT), elevation);
    guest_call_cdecl(gfn::camera_sphere_point, {local.at(0), r, fbits(a), azimuth});
    for (uint32_t i = 0; i < 3; i++)
        guest_st32(out + 4 * i, guest_ld32(local.at(4 * i)));
    guest_cpu()->eax = out;
}

GUEST_FUNCTION(camera_vector_angles)
{
    const guest_addr v = guest_arg32(0), len = guest_arg32(1), pitch = guest_arg32(2), heading = guest_arg32(3);
    const double x = cam_ldf(v), y = cam_ldf(v + 4), z = cam_ldf(v + 8);
    const double zero = cam_ldf(CAM_K_ZERO);
    const double h2 = cam_add(cam_mul(z, z), cam_mul(x, x));
    cam_stf(len, h2);
    const double h = cam_round(std::sqrt(h2));
    guest_st32(pitch, h == zero && y == zero ? 0 : atan2_angle(h, y));
    cam_stf(len, cam_round(std::sqrt(cam_add(cam_ldf(len), cam_mul(y, y)))));
    guest_st32(heading, x == zero && z == zero ? 0 : atan2_angle(x, z));
}

GUEST_FUNCTION(camera_apply_orientation)
{
    const guest_addr from = guest_arg32(0), to = guest_arg32(1);
    const uint32_t roll = guest_arg32(2);
    enum : uint32_t {
        D = 0,
        LEN = 12,
        PITCH = 16,
        HEADING = 20
    };
    GuestLocals local(24);
    for (uint32_t i = 0; i < 3; i++)
        cam_stf(local.at(D + 4 * i), cam_sub(cam_ldf(to + 4 * i), cam_ldf(from + 4 * i)));
    guest_call_cdecl(gfn::camera_vector_angles, {local.at(D), local.at(LEN), local.at(PITCH), local.at(HEADING)});
    const uint32_t p = guest_ld32(local.at(PITCH)), h = guest_ld32(local.at(HEADING));
    guest_call_cdecl(gfn::gfx_matrix_rotate_a, {roll});
    guest_call_cdecl(gfn::gfx_matrix_rotate_c, {p - QUARTER_TURN});
    guest_call_cdecl(gfn::gfx_matrix_rotate_b, {h});
}

GUEST_MODULE_LIST(title_game_camera_trig_functions, "title/game/camera_trig", TITLE_CAMERA_TRIG_FUNCTIONS);
