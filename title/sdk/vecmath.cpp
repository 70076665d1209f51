// The console's vector-maths routines the title calls: 4 x 4 row-major
// matrices with row vectors (v' = v x M), in single precision. Every routine
// returns its out pointer; out may be one of the inputs.
#include <cmath>
#include <cstring>

#include "title/sdk/vecmath.h"

#include "title/sdk/sdk_common.h"

SDK_PLAN_XGMATH(GUEST_DECLARE)

namespace {

float vm_arg_float(int i)
{
    const uint32_t w = guest_arg32(i);
    float f;
    std::memcpy(&f, &w, 4);
    return f;
}

struct Mat {
    float m[4][4];
};

Mat vm_load(guest_addr a)
{
    Mat r;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            r.m[i][j] = guest_ldf32(a + 16 * i + 4 * j);
    return r;
}

void vm_store(guest_addr a, const Mat& r)
{
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            guest_stf32(a + 16 * i + 4 * j, r.m[i][j]);
}

void vm_load3(guest_addr a, float v[3])
{
    for (int i = 0; i < 3; i++)
        v[i] = guest_ldf32(a + 4 * i);
}

void vm_store3(guest_addr a, const float v[3])
{
    for (int i = 0; i < 3; i++)
        guest_stf32(a + 4 * i, v[i]);
}

float vm_dot3(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void vm_cross(const float a[3], const float b[3], float out[3])
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

// A zero-length vector stays zero.
void vm_normalise(float v[3])
{
    const float len = std::sqrt(vm_dot3(v, v));
    for (int i = 0; i < 3; i++)
        v[i] = len > 0.0f ? v[i] / len : 0.0f;
}

// The determinant of the 3 x 3 minor without row r and column c.
float vm_minor(const Mat& a, int r, int c)
{
    float s[3][3];
    for (int i = 0, si = 0; i < 4; i++) {
        if (i == r)
            continue;
        for (int j = 0, sj = 0; j < 4; j++) {
            if (j == c)
                continue;
            s[si][sj++] = a.m[i][j];
        }
        si++;
    }
    return s[0][0] * (s[1][1] * s[2][2] - s[1][2] * s[2][1]) - s[0][1] * (s[1][0] * s[2][2] - s[1][2] * s[2][0]) +
           s[0][2] * (s[1][0] * s[2][1] - s[1][1] * s[2][0]);
}

} // namespace

// ---- Typed routines (tests aim here too) -------------------------------------------

// 1 and the inverse in *out (determinant in *det when given); 0 and nothing
// written when 1/det is not finite.
int vecmath_inverse(const float in[16], float out[16], float* det)
{
    Mat a;
    for (int i = 0; i < 16; i++)
        a.m[i / 4][i % 4] = in[i];
    float cof[4][4];
    float d = 0.0f;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            cof[i][j] = ((i + j) & 1 ? -1.0f : 1.0f) * vm_minor(a, i, j);
    for (int j = 0; j < 4; j++)
        d += a.m[0][j] * cof[0][j];
    const float inv = 1.0f / d;
    if (!std::isfinite(inv))
        return 0;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            out[4 * i + j] = cof[j][i] * inv; // adjugate = transposed cofactors
    if (det)
        *det = d;
    return 1;
}

// ---- Guest entries ----------------------------------------------------------------------

GUEST_FUNCTION(sdk_xgmath_matrix_multiply)
{
    const guest_addr out = guest_arg32(0), pa = guest_arg32(1), pb = guest_arg32(2);
    const Mat a = vm_load(pa), b = vm_load(pb);
    Mat r;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
    vm_store(out, r);
    guest_cpu()->eax = out;
}

GUEST_FUNCTION(sdk_xgmath_matrix_transpose)
{
    const guest_addr out = guest_arg32(0), pm = guest_arg32(1);
    const Mat a = vm_load(pm);
    Mat r;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            r.m[i][j] = a.m[j][i];
    vm_store(out, r);
    guest_cpu()->eax = out;
}

GUEST_FUNCTION(sdk_xgmath_matrix_inverse)
{
    const guest_addr out = guest_arg32(0), pdet = guest_arg32(1), pm = guest_arg32(2);
    float in[16], inv[16], det = 0.0f;
    for (int i = 0; i < 16; i++)
        in[i] = guest_ldf32(pm + 4 * i);
    uint32_t result = 0;
    if (vecmath_inverse(in, inv, &det)) {
        for (int i = 0; i < 16; i++)
            guest_stf32(out + 4 * i, inv[i]);
        if (pdet)
            guest_stf32(pdet, det);
        result = out;
    }
    guest_cpu()->eax = result;
}

// Left-handed: z towards the target, x = up x z, y = z x x.
GUEST_FUNCTION(sdk_xgmath_look_at)
{
    const guest_addr out = guest_arg32(0), peye = guest_arg32(1), pat = guest_arg32(2), pup = guest_arg32(3);
    float eye[3], at[3], up[3], x[3], y[3], z[3];
    vm_load3(peye, eye);
    vm_load3(pat, at);
    vm_load3(pup, up);
    for (int i = 0; i < 3; i++)
        z[i] = at[i] - eye[i];
    vm_normalise(z);
    vm_cross(up, z, x);
    vm_normalise(x);
    vm_cross(z, x, y);
    const Mat r = {{{x[0], y[0], z[0], 0.0f},
                    {x[1], y[1], z[1], 0.0f},
                    {x[2], y[2], z[2], 0.0f},
                    {-vm_dot3(x, eye), -vm_dot3(y, eye), -vm_dot3(z, eye), 1.0f}}};
    vm_store(out, r);
    guest_cpu()->eax = out;
}

// Left-handed field-of-view projection: depth 0 at near, 1 at far.
GUEST_FUNCTION(sdk_xgmath_perspective)
{
    const guest_addr out = guest_arg32(0);
    const float fovy = vm_arg_float(1), aspect = vm_arg_float(2), zn = vm_arg_float(3), zf = vm_arg_float(4);
    const float ys = 1.0f / std::tan(fovy * 0.5f), xs = ys / aspect, q = zf / (zf - zn);
    const Mat r = {
        {{xs, 0.0f, 0.0f, 0.0f}, {0.0f, ys, 0.0f, 0.0f}, {0.0f, 0.0f, q, 1.0f}, {0.0f, 0.0f, -zn * q, 0.0f}}};
    vm_store(out, r);
    guest_cpu()->eax = out;
}

GUEST_FUNCTION(sdk_xgmath_normalize)
{
    const guest_addr out = guest_arg32(0), pv = guest_arg32(1);
    float v[3];
    vm_load3(pv, v);
    vm_normalise(v);
    vm_store3(out, v);
    guest_cpu()->eax = out;
}

GUEST_FUNCTION(sdk_xgmath_vec3_transform_normal)
{
    const guest_addr out = guest_arg32(0), pv = guest_arg32(1), pm = guest_arg32(2);
    float v[3], r[3];
    vm_load3(pv, v);
    const Mat m = vm_load(pm);
    for (int j = 0; j < 3; j++)
        r[j] = v[0] * m.m[0][j] + v[1] * m.m[1][j] + v[2] * m.m[2][j];
    vm_store3(out, r);
    guest_cpu()->eax = out;
}

GUEST_FUNCTION(sdk_xgmath_vec4_transform)
{
    const guest_addr out = guest_arg32(0), pv = guest_arg32(1), pm = guest_arg32(2);
    float v[4], r[4];
    for (int i = 0; i < 4; i++)
        v[i] = guest_ldf32(pv + 4 * i);
    const Mat m = vm_load(pm);
    for (int j = 0; j < 4; j++)
        r[j] = v[0] * m.m[0][j] + v[1] * m.m[1][j] + v[2] * m.m[2][j] + v[3] * m.m[3][j];
    for (int i = 0; i < 4; i++)
        guest_stf32(out + 4 * i, r[i]);
    guest_cpu()->eax = out;
}

GUEST_MODULE_LIST(title_sdk_vecmath_functions, "title/sdk/vecmath", SDK_PLAN_XGMATH);
