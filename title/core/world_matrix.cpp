#include "title/core/world_matrix.h"

#include "title/core/callees.h"
#include "title/core/draw_common.h"
#include "title/core/x87_math.h"
#include "title/core/records.h"

TITLE_CALLEE(gfx_matrix_rotate_xyz);

namespace {

// One step matrix S, applied as M := M x S.
void apply(guest_addr m, guest_addr s) { guest_call_cdecl(gfn::gfx_matrix_multiply, {m, m, s}); }

void identity(guest_addr m) { guest_call_cdecl(gfn::gfx_matrix_identity_fwd, {m}); }

void scale_step(guest_addr m, guest_addr s, uint32_t sx, uint32_t sy, uint32_t sz)
{
    identity(s);
    guest_call_cdecl(gfn::gfx_matrix_scale, {s, sx, sy, sz});
    apply(m, s);
}

// atan of a float argument, returned on the x87 stack.
float arctangent(float x)
{
    guest_call_cdecl(gfn::gfx_atanf, {f32_bits(x)});
    return title_x87_to_f32(guest_fpop());
}

float angle_radians(uint32_t word) { return title_x87_to_f32((double)(word & 0xFFFF) * guest_ldf64(ANGLE_TO_RADIANS)); }

bool squashed_list(uint8_t list) { return list == 13 || list == 14 || list == 18; }

} // namespace

GUEST_FUNCTION(object_project)
{
    const guest_addr obj = guest_cpu()->esi;
    const uint8_t list = (uint8_t)guest_arg32(0);
    const uint32_t flags = guest_ld32(obj + OBJ_DISPLAY_FLAGS);
    GuestLocals locals(3 * MATRIX_BYTES);
    const guest_addr m = locals.at(0);
    const guest_addr s = locals.at(MATRIX_BYTES);
    const guest_addr previous = locals.at(2 * MATRIX_BYTES);
    guest_copy(previous, obj + OBJ_MATRIX, MATRIX_BYTES);

    identity(m);
    if (flags & OBJ_FLAG_SCALE)
        scale_step(m, s, guest_ld32(obj + OBJ_SCALE), guest_ld32(obj + OBJ_SCALE + 4), guest_ld32(obj + OBJ_SCALE + 8));

    if (flags & (OBJ_FLAG_ROTATE_X | OBJ_FLAG_ROTATE_Y | OBJ_FLAG_ROTATE_Z)) {
        const uint32_t ax = (flags & OBJ_FLAG_ROTATE_X) ? guest_ld32(obj + OBJ_ROT) : 0;
        const uint32_t ay = (flags & OBJ_FLAG_ROTATE_Y) ? guest_ld32(obj + OBJ_ROT + 4) : 0;
        const uint32_t az = (flags & OBJ_FLAG_ROTATE_Z) ? guest_ld32(obj + OBJ_ROT + 8) : 0;
        guest_st32(LAST_ANGLE_X, ax);
        guest_st32(LAST_ANGLE_Y, ay);
        guest_st32(LAST_ANGLE_Z, az);
        identity(s);
        title_callee_call(callee_gfx_matrix_rotate_xyz, GUEST_CONV_CDECL,
                          {s, f32_bits(angle_radians(ax)), f32_bits(angle_radians(ay)), f32_bits(angle_radians(az))});
        apply(m, s);
    }

    // Camera-facing turns. The depth difference is not guarded: 0 gives an
    // infinite or NaN quotient, whose arctangent the graphics layer takes.
    if (flags & OBJ_FLAG_FACE_X) {
        const double a = (double)guest_ldf32(CAMERA_POSITION_Y) - guest_ldf32(obj + OBJ_POS + 4);
        const double b = (double)guest_ldf32(CAMERA_POSITION_Z) - guest_ldf32(obj + OBJ_POS + 8);
        const float angle = arctangent(title_x87_to_f32(-title_x87_div(a, b)));
        identity(s);
        guest_call_cdecl(gfn::gfx_matrix_rotation_fwd_c, {s, f32_bits(angle)});
        apply(m, s);
    }
    if (flags & OBJ_FLAG_FACE_Y) {
        const double a = (double)guest_ldf32(CAMERA_POSITION_X) - guest_ldf32(obj + OBJ_POS);
        const double b = (double)guest_ldf32(CAMERA_POSITION_Z) - guest_ldf32(obj + OBJ_POS + 8);
        const float angle = arctangent(title_x87_to_f32(title_x87_div(a, b)));
        identity(s);
        guest_call_cdecl(gfn::gfx_matrix_rotation_fwd_b, {s, f32_bits(angle)});
        apply(m, s);
    }

    if ((flags & OBJ_FLAG_TRANSLATE) && list >= TRANSLATION_FIRST_LIST && list <= TRANSLATION_LAST_LIST) {
        // A rule byte past the three rules (the title would jump through
        // whatever follows its table) translates nothing.
        const uint8_t rule = guest_ld8(TRANSLATION_RULES + (list - TRANSLATION_FIRST_LIST));
        if (rule == TRANSLATE_POSITION || rule == TRANSLATE_SCALED) {
            float x = guest_ldf32(obj + OBJ_POS), y = guest_ldf32(obj + OBJ_POS + 4),
                  z = guest_ldf32(obj + OBJ_POS + 8);
            if (rule == TRANSLATE_SCALED) {
                const double k = guest_ldf32(POSITION_SCALE);
                x = title_x87_to_f32(x * k);
                y = title_x87_to_f32(y * k);
                z = title_x87_to_f32(z * k);
            }
            identity(s);
            guest_call_cdecl(gfn::gfx_matrix_translate, {s, f32_bits(x), f32_bits(y), f32_bits(z)});
            apply(m, s);
        }
    }

    if (guest_ld32(SQUASH_SWITCH) == 1 && (flags & OBJ_FLAG_SQUASH) && squashed_list(list) &&
        guest_ld32(obj + OBJ_EXTRA_MATRIX) == 0)
        scale_step(m, s, SQUASH_X_BITS, SQUASH_Y_BITS, f32_bits(1.0f));

    if (flags & OBJ_FLAG_PREVIOUS)
        apply(m, previous);
    const guest_addr parent = guest_ld32(obj + OBJ_EXTRA_MATRIX);
    if (parent != 0)
        apply(m, parent);
    guest_copy(obj + OBJ_MATRIX, m, MATRIX_BYTES);
}

float vec3_max_component(guest_addr v)
{
    float current = guest_ldf32(v);
    const float second = guest_ldf32(v + 4);
    const float third = guest_ldf32(v + 8);
    if (current < second)
        current = second;
    if (current < third)
        current = third;
    return current;
}

GUEST_MODULE_LIST(title_core_world_matrix_functions, "title/core/world_matrix", TITLE_WORLD_MATRIX_FUNCTIONS);
