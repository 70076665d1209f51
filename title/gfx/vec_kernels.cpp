#include "title/gfx/vec_kernels.h"

#include <cmath>

#include "runtime/core/insn_helpers.h"

namespace {

// One x87 arithmetic step at the precision the title's control word selects.
double fr(double v) { return x87_round_to_float(v); }

struct Mat {
    float e[GFX_MATRIX_FLOATS];
};

// Element by element: guest addresses wrap inside the window.
Mat mat_load(guest_addr m)
{
    Mat r;
    for (uint32_t i = 0; i < GFX_MATRIX_FLOATS; i++)
        r.e[i] = guest_ldf32(m + 4 * i);
    return r;
}

void mat_store(guest_addr m, const Mat& v)
{
    for (uint32_t i = 0; i < GFX_MATRIX_FLOATS; i++)
        guest_stf32(m + 4 * i, v.e[i]);
}

float kconst(guest_addr a) { return guest_ldf32(a); }

// Element (r, c) of a product of rows of a with columns of b over n terms.
double dot(const float* a_row, const Mat& b, int c, int n)
{
    double s = fr((double)a_row[0] * b.e[c]);
    for (int k = 1; k < n; k++)
        s = fr(s + fr((double)a_row[k] * b.e[4 * k + c]));
    return s;
}

// The row rotation of one axis on a three-float vector in guest memory.
// Both affected coordinates are read before either is written.
void vec3_rotate(guest_addr v, int axis, float a)
{
    // The affected pair (p, q): x: (y, z); y: (z, x); z: (x, y). Each axis
    // maps (p, q) -> (p cos - q sin, q cos + p sin) in that order.
    static const uint32_t P[3] = {4, 8, 0};
    static const uint32_t Q[3] = {8, 0, 4};
    const guest_addr pa = v + P[axis], qa = v + Q[axis];
    const double p = guest_ldf32(pa), q = guest_ldf32(qa);
    if ((double)a == (double)kconst(GFX_KERNEL_Z1)) {
        const double k = kconst(GFX_KERNEL_K1);
        guest_stf32(pa, (float)fr(p * k));
        guest_stf32(qa, (float)fr(q * k));
        return;
    }
    const double s = x87_fsin(a), c = x87_fcos(a);
    guest_stf32(pa, (float)fr(fr(p * c) - fr(q * s)));
    guest_stf32(qa, (float)fr(fr(q * c) + fr(p * s)));
}

} // namespace

void gfx_kernel_identity(guest_addr m)
{
    Mat r = {};
    r.e[0] = r.e[5] = r.e[10] = r.e[15] = 1.0f;
    mat_store(m, r);
}

void gfx_kernel_copy(guest_addr dst, guest_addr src)
{
    for (uint32_t i = 0; i < GFX_MATRIX_FLOATS; i++)
        guest_st32(dst + 4 * i, guest_ld32(src + 4 * i));
}

static void kernel_mul(guest_addr out, guest_addr a, guest_addr b, int n)
{
    // Each element is stored as soon as it is formed, as the title's kernel
    // does; callers keep out apart from a and b.
    const Mat bm = mat_load(b);
    for (int r = 0; r < n; r++) {
        float row[4];
        for (int k = 0; k < n; k++)
            row[k] = guest_ldf32(a + 16 * r + 4 * k);
        for (int c = 0; c < n; c++)
            guest_stf32(out + 16 * r + 4 * c, (float)dot(row, bm, c, n));
    }
}

void gfx_kernel_mul3_inplace(guest_addr m, guest_addr r)
{
    const Mat a = mat_load(m), b = mat_load(r);
    for (int i = 0; i < 3; i++)
        for (int c = 0; c < 3; c++)
            guest_stf32(m + 16 * i + 4 * c, (float)dot(&a.e[4 * i], b, c, 3));
}

void gfx_kernel_rotate(guest_addr m, int axis, float a)
{
    for (uint32_t row = 0; row < 3; row++)
        vec3_rotate(m + 16 * row, axis, a);
}

uint32_t gfx_kernel_normalize(guest_addr v)
{
    const double x = guest_ldf32(v), y = guest_ldf32(v + 4), z = guest_ldf32(v + 8);
    const double len = fr(std::sqrt(fr(fr(fr(z * z) + fr(y * y)) + fr(x * x))));
    if (len == (double)kconst(GFX_KERNEL_Z2)) {
        for (uint32_t i = 0; i < 3; i++)
            guest_stf32(v + 4 * i, 0.0f);
        return 0;
    }
    const double r = fr(kconst(GFX_KERNEL_K2) / len);
    guest_stf32(v, (float)fr(x * r));
    guest_stf32(v + 4, (float)fr(y * r));
    guest_stf32(v + 8, (float)fr(z * r));
    return 1;
}

static void vec4_transform(guest_addr out, const float v[4], guest_addr m)
{
    const Mat mm = mat_load(m);
    for (int c = 0; c < 4; c++)
        guest_stf32(out + 4 * c, (float)dot(v, mm, c, 4));
}

uint32_t gfx_kernel_point_project(guest_addr out, guest_addr p, guest_addr m)
{
    const float v[4] = {guest_ldf32(p), guest_ldf32(p + 4), guest_ldf32(p + 8), 1.0f};
    vec4_transform(out, v, m);
    const double w = guest_ldf32(out + 12);
    if (w == (double)kconst(GFX_KERNEL_Z2)) {
        for (uint32_t i = 0; i < 4; i++)
            guest_stf32(out + 4 * i, 0.0f);
        return 0;
    }
    const double r = fr(kconst(GFX_KERNEL_K2) / w);
    for (uint32_t i = 0; i < 3; i++)
        guest_stf32(out + 4 * i, (float)fr(guest_ldf32(out + 4 * i) * r));
    return 1;
}

GUEST_FUNCTION(gfx_matrix_identity) { gfx_kernel_identity(guest_arg32(0)); }

GUEST_FUNCTION(gfx_matrix_identity_translate)
{
    const guest_addr m = guest_arg32(0);
    const uint32_t x = guest_arg32(1), y = guest_arg32(2), z = guest_arg32(3);
    gfx_kernel_identity(m);
    guest_st32(m + 48, x);
    guest_st32(m + 52, y);
    guest_st32(m + 56, z);
}

GUEST_FUNCTION(gfx_matrix_set_translation)
{
    const guest_addr m = guest_arg32(0);
    const uint32_t x = guest_arg32(1), y = guest_arg32(2), z = guest_arg32(3);
    guest_st32(m + 48, x);
    guest_st32(m + 52, y);
    guest_st32(m + 56, z);
    guest_cpu()->eax = m;
}

GUEST_FUNCTION(gfx_matrix_set_rotation_xyz)
{
    const guest_addr m = guest_arg32(0);
    const float ax = guest_argf32(1), ay = guest_argf32(2), az = guest_argf32(3);
    const double sx = x87_fsin(ax), cx = x87_fcos(ax);
    const double sy = x87_fsin(ay), cy = x87_fcos(ay);
    const double sz = x87_fsin(az), cz = x87_fcos(az);
    const double sxsy = fr(sx * sy), cxsy = fr(cx * sy);
    const double rows[3][3] = {
        {fr(cy * cz), fr(cy * sz), -sy},
        {fr(fr(sxsy * cz) - fr(cx * sz)), fr(fr(sxsy * sz) + fr(cx * cz)), fr(sx * cy)},
        {fr(fr(cxsy * cz) + fr(sx * sz)), fr(fr(cxsy * sz) - fr(sx * cz)), fr(cx * cy)},
    };
    for (uint32_t r = 0; r < 3; r++)
        for (uint32_t c = 0; c < 3; c++)
            guest_stf32(m + 16 * r + 4 * c, (float)rows[r][c]);
    guest_cpu()->eax = m;
}

GUEST_FUNCTION(gfx_matrix_mul4)
{
    const guest_addr out = guest_arg32(0), a = guest_arg32(1), b = guest_arg32(2);
    kernel_mul(out, a, b, 4);
}

GUEST_FUNCTION(gfx_matrix_mul3)
{
    const guest_addr out = guest_arg32(0), a = guest_arg32(1), b = guest_arg32(2);
    kernel_mul(out, a, b, 3);
}

GUEST_FUNCTION(gfx_matrix_mul3_inplace)
{
    const guest_addr m = guest_arg32(0), r = guest_arg32(1);
    gfx_kernel_mul3_inplace(m, r);
}

GUEST_FUNCTION(gfx_matrix_scale_kernel)
{
    const guest_addr m = guest_arg32(0);
    const float s[3] = {guest_argf32(1), guest_argf32(2), guest_argf32(3)};
    // m.diag(s): column j of the 3 x 3 part times s_j.
    for (uint32_t r = 0; r < 3; r++)
        for (uint32_t c = 0; c < 3; c++) {
            const guest_addr e = m + 16 * r + 4 * c;
            guest_stf32(e, (float)fr((double)guest_ldf32(e) * s[c]));
        }
}

GUEST_FUNCTION(gfx_matrix_inverse_affine)
{
    const guest_addr out = guest_arg32(0), m = guest_arg32(1);
    const Mat a = mat_load(m);
    const double k2 = kconst(GFX_KERNEL_K2);
    Mat r = {};
    const double t0 = -(double)a.e[12], t1 = -(double)a.e[13], t2 = -(double)a.e[14];
    for (int i = 0; i < 3; i++) {
        const float* row = &a.e[4 * i];
        // No zero test: a zero-length row gives infinities, as on the console.
        const double len = fr(
            std::sqrt(fr(fr(fr((double)row[0] * row[0]) + fr((double)row[1] * row[1])) + fr((double)row[2] * row[2]))));
        const double s = fr(k2 / len);
        double q[3];
        for (int j = 0; j < 3; j++) {
            q[j] = fr(row[j] * s);
            r.e[4 * j + i] = (float)fr(q[j] * s);
        }
        r.e[12 + i] = (float)fr(fr(fr(fr(t0 * q[0]) + fr(q[1] * t1)) + fr(t2 * q[2])) * s);
    }
    r.e[15] = 1.0f;
    mat_store(out, r);
    guest_cpu()->eax = out;
}

GUEST_FUNCTION(gfx_matrix_copy)
{
    const guest_addr dst = guest_arg32(0), src = guest_arg32(1);
    gfx_kernel_copy(dst, src);
}

GUEST_FUNCTION(gfx_matrix_rotate_x)
{
    const guest_addr m = guest_arg32(0);
    gfx_kernel_rotate(m, 0, guest_argf32(1));
}

GUEST_FUNCTION(gfx_matrix_rotate_y)
{
    const guest_addr m = guest_arg32(0);
    gfx_kernel_rotate(m, 1, guest_argf32(1));
}

GUEST_FUNCTION(gfx_matrix_rotate_z)
{
    const guest_addr m = guest_arg32(0);
    gfx_kernel_rotate(m, 2, guest_argf32(1));
}

GUEST_FUNCTION(gfx_matrix_rotate_xyz)
{
    const guest_addr m = guest_arg32(0);
    const float ax = guest_argf32(1), ay = guest_argf32(2), az = guest_argf32(3);
    gfx_kernel_rotate(m, 0, ax);
    gfx_kernel_rotate(m, 1, ay);
    gfx_kernel_rotate(m, 2, az);
}

GUEST_FUNCTION(gfx_vec3_rotate_x) { vec3_rotate(guest_arg32(0), 0, guest_argf32(1)); }
GUEST_FUNCTION(gfx_vec3_rotate_y) { vec3_rotate(guest_arg32(0), 1, guest_argf32(1)); }
GUEST_FUNCTION(gfx_vec3_rotate_z) { vec3_rotate(guest_arg32(0), 2, guest_argf32(1)); }

GUEST_FUNCTION(gfx_vec3_normalize) { guest_cpu()->eax = gfx_kernel_normalize(guest_arg32(0)); }

GUEST_FUNCTION(gfx_vec4_transform)
{
    const guest_addr out = guest_arg32(0), v = guest_arg32(1), m = guest_arg32(2);
    const float vv[4] = {guest_ldf32(v), guest_ldf32(v + 4), guest_ldf32(v + 8), guest_ldf32(v + 12)};
    vec4_transform(out, vv, m);
}

GUEST_FUNCTION(gfx_point_project_kernel)
{
    const guest_addr out = guest_arg32(0), p = guest_arg32(1), m = guest_arg32(2);
    guest_cpu()->eax = gfx_kernel_point_project(out, p, m);
}

GUEST_MODULE_LIST(title_gfx_kernel_functions, "title/gfx/vec_kernels", TITLE_GFX_KERNEL_FUNCTIONS);
GUEST_MODULE_LIST(title_gfx_vec_kernels_planned_functions, "title/gfx/vec_kernels", TITLE_GFX_KERNEL_PLANNED_FUNCTIONS);
