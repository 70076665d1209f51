#include "title/core/screen_motion.h"

#include <bit>

#include "title/core/callees.h"
#include "title/core/entries/unassigned.h"
#include "title/core/guest_locals.h"
#include "title/core/x87_math.h"
#include "title/game/entries/camera.h"
#include "title/game/entries/stages.h"

TITLE_CALLEE(gfx_world_transform_reset);
TITLE_CALLEE(gfx_projection_set);

namespace {

double r(double x) { return title_x87_round(x); }
double f32(guest_addr a) { return guest_ldf32(a); }
uint32_t bits(float v) { return std::bit_cast<uint32_t>(v); }

struct ScreenPoint {
    double sx, sy;
};

// The current camera's view, then the world point through the projection.
void project(float x, float y, float z, guest_addr out_x, guest_addr out_y, guest_addr out_depth)
{
    guest_call_cdecl(gfn::camera_apply_view);
    title_callee_call(callee_gfx_world_transform_reset, GUEST_CONV_CDECL, {SCREEN_WIDTH_F32, SCREEN_HEIGHT_F32});
    title_callee_call(callee_gfx_projection_set, GUEST_CONV_CDECL,
                      {bits(x), bits(y), bits(z), out_x, out_y, out_depth});
}

ScreenPoint project_object(guest_addr obj)
{
    GuestLocals out(12);
    project(guest_ldf32(obj + OBJ_POS), guest_ldf32(obj + OBJ_POS + 4), guest_ldf32(obj + OBJ_POS + 8), out.at(0),
            out.at(4), out.at(8));
    return {f32(out.at(0)), f32(out.at(4))};
}

// The box's extents in screen units: a, b horizontal, d, e vertical.
struct Extents {
    double a, b, d, e;
};

Extents extents(guest_addr obj)
{
    const double sx = f32(obj + OBJ_SCALE), sy = f32(obj + OBJ_SCALE + 4);
    const double kx = f32(SCREEN_UNIT_X), ky = f32(SCREEN_UNIT_Y);
    auto scaled = [](uint8_t n, double scale, double unit) { return r(r(n * scale) * unit); };
    return {scaled(guest_ld8(obj + DS_EXTENT_H), sx, kx), scaled(guest_ld8(obj + DS_EXTENT_H + 1), sx, kx),
            scaled(guest_ld8(obj + DS_EXTENT_V + 1), sy, ky), scaled(guest_ld8(obj + DS_EXTENT_V), sy, ky)};
}

bool low16_within(double value, double limit)
{
    return (uint16_t)title_x87_trunc32(value) <= (uint16_t)title_x87_trunc32(limit);
}

bool horizontal(guest_addr obj, const ScreenPoint& p, const Extents& x)
{
    const double c = guest_ld16(obj + DS_FACING) != 0 ? x.a : x.b;
    const double limit = r(r(r(x.b + x.a) + f32(SCREEN_H1)) + f32(SCREEN_H2));
    return low16_within(r(r(p.sx + f32(SCREEN_H0)) + c), limit);
}

bool vertical(const ScreenPoint& p, const Extents& x)
{
    const double limit = r(r(r(x.e + x.d) + f32(SCREEN_V0)) + f32(SCREEN_V2));
    return low16_within(r(p.sy + r(x.d + f32(SCREEN_V1))), limit);
}

// (8 - direction) mod 32 steps of 1/32 turn, as a signed 16-bit angle.
int32_t polar_angle(guest_addr obj)
{
    const uint32_t steps = (POLAR_ZERO_DIRECTION - guest_ld8(obj + OBJ_DIRECTION)) & (POLAR_DIRECTIONS - 1);
    return (int16_t)(uint16_t)(steps * POLAR_ANGLE_STEP);
}

double angle_fn(GuestEntry fn, int32_t angle)
{
    guest_call_cdecl(fn, {(uint32_t)angle});
    return guest_fpop(); // the result on the x87 stack, popped by the caller
}

// The offset of a move of `speed` along the object's direction.
void polar_offset(guest_addr obj, int16_t speed, double* ox, double* oy)
{
    const double v = r(speed * f32(POLAR_SPEED));
    const int32_t angle = polar_angle(obj);
    const double cs = angle_fn(gfn::gfx_angle_cos, angle);
    const double sn = angle_fn(gfn::gfx_angle_sin, angle);
    const double c = f32(POLAR_C), p = f32(POLAR_P);
    *ox = r(r(r(r(r(cs * c) * v) * f32(POLAR_QX)) * p) * f32(SCREEN_UNIT_X));
    *oy = r(r(r(r(r(sn * c) * v) * f32(POLAR_QY)) * p) * f32(SCREEN_UNIT_Y));
}

} // namespace

GUEST_FUNCTION(object_screen_project)
{
    const guest_addr point = guest_arg32(0);
    const guest_addr out = guest_arg32(1);
    GuestLocals depth(4);
    project(guest_ldf32(point), guest_ldf32(point + 4), guest_ldf32(point + 8), out, out + 4, depth.at(0));
}

GUEST_FUNCTION(object_screen_pos_scaled)
{
    const guest_addr obj = guest_arg32(0);
    const ScreenPoint p = project_object(obj);
    const Extents x = extents(obj);
    guest_cpu()->eax = horizontal(obj, p, x) && vertical(p, x);
}

GUEST_FUNCTION(object_screen_pos)
{
    const guest_addr obj = guest_arg32(0);
    const ScreenPoint p = project_object(obj);
    guest_cpu()->eax = horizontal(obj, p, extents(obj));
}

GUEST_FUNCTION(object_screen_pos_offset)
{
    const guest_addr obj = guest_arg32(0);
    const ScreenPoint p = project_object(obj);
    guest_cpu()->eax = vertical(p, extents(obj));
}

// The one-sided tests: an unordered comparison counts as on screen.
GUEST_FUNCTION(object_screen_top_test)
{
    const guest_addr obj = guest_arg32(0);
    const ScreenPoint p = project_object(obj);
    const double y = r(p.sy + r(extents(obj).d + f32(SCREEN_V1)));
    guest_cpu()->eax = !(y < f32(SCREEN_TOP));
}

GUEST_FUNCTION(object_screen_edge_test)
{
    const guest_addr obj = guest_arg32(0);
    const double y = r(f32(obj + OBJ_POS + 4) + r(extents(obj).d - f32(SCREEN_V1)));
    guest_cpu()->eax = !(y > f32(CAMERA_EDGE_VALUE));
}

GUEST_FUNCTION(object_screen_edge_test_b)
{
    const guest_addr obj = guest_arg32(0);
    const ScreenPoint p = project_object(obj);
    const double y = r(p.sy - r(extents(obj).e + f32(SCREEN_V1)));
    guest_cpu()->eax = !(y > f32(SCREEN_V2));
}

GUEST_FUNCTION(object_direction_to)
{
    const guest_addr from = guest_arg32(0);
    const guest_addr to = guest_arg32(1);
    const float dx = title_x87_to_f32(f32(to) - f32(from));
    const float dy = title_x87_to_f32(f32(to + 4) - f32(from + 4));
    const uint32_t a = guest_call_cdecl(gfn::gfx_float_to_int_c, {bits(dy), bits(dx)});
    guest_cpu()->eax = (64 - a) & 0xFF;
}

GUEST_FUNCTION(object_move_polar)
{
    const guest_addr obj = guest_arg32(0);
    const int16_t speed = (int16_t)guest_arg32(1);
    double ox, oy;
    polar_offset(obj, speed, &ox, &oy);
    const float vx = title_x87_to_f32(f32(obj + OBJ_BASE_VEL_X) + ox);
    const float vy = title_x87_to_f32(f32(obj + OBJ_BASE_VEL_Y) + oy);
    guest_stf32(obj + OBJ_VEL_X, vx);
    guest_stf32(obj + OBJ_VEL_Y, vy);
    guest_stf32(obj + OBJ_POS, title_x87_to_f32(f32(obj + OBJ_POS) + vx));
    guest_stf32(obj + OBJ_POS + 4, title_x87_to_f32(f32(obj + OBJ_POS + 4) + vy));
}

GUEST_FUNCTION(object_place_polar)
{
    const guest_addr obj = guest_arg32(0);
    const int16_t distance = (int16_t)guest_arg32(1);
    double ox, oy;
    polar_offset(obj, distance, &ox, &oy);
    guest_stf32(obj + OBJ_POS, title_x87_to_f32(f32(obj + OBJ_POS) + ox));
    guest_stf32(obj + OBJ_POS + 4, title_x87_to_f32(f32(obj + OBJ_POS + 4) + oy));
}

GUEST_MODULE_LIST(title_core_screen_motion_functions, "title/core/screen_motion", TITLE_SCREEN_MOTION_FUNCTIONS);
