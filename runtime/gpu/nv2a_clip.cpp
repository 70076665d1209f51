// The primitive-to-triangle split and the clip of one triangle against
// w >= 0.001 and, when on, the near depth plane (Sutherland-Hodgman on
// homogeneous copies).
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "runtime/core/switches.h"
#include "runtime/gpu/nv2a_draw.h"
#include "runtime/gpu/nv2a_xform.h"

enum : uint32_t {
    CLIP_MAX = 8
};

static const float CLIP_W_MIN = 0.001f;
static int clip_near_switch = -1;

float nv2a_xform_near_depth(void);

uint32_t nv2a_primitive_triangles(uint32_t primitive, uint32_t n, nv2a_index_triangle_fn fn, void* ctx)
{
    uint32_t count = 0;
    switch (primitive) {
    case 5:
        for (uint32_t i = 0; i + 2 < n; i += 3, ++count)
            fn(i, i + 1, i + 2, i, ctx);
        break;
    case 6: // every triangle in the same vertex order
        for (uint32_t i = 0; i + 2 < n; ++i, ++count)
            fn(i, i + 1, i + 2, i, ctx);
        break;
    case 8:
        for (uint32_t i = 0; i + 3 < n; i += 4, count += 2) {
            fn(i, i + 1, i + 2, i, ctx);
            fn(i, i + 2, i + 3, i, ctx);
        }
        break;
    case 9:
        for (uint32_t i = 0; i + 3 < n; i += 2, count += 2) {
            fn(i, i + 1, i + 3, i, ctx);
            fn(i, i + 3, i + 2, i, ctx);
        }
        break;
    case 7:
    case 10:
        for (uint32_t i = 2; i < n; ++i, ++count)
            fn(0, i - 1, i, 0, ctx);
        break;
    default:
        break;
    }
    return count;
}

void nv2a_vertex_lerp(const TransformedVertex* a, const TransformedVertex* b, float t, TransformedVertex* out)
{
    float fa[32], fb[32], fo[32];
    std::memcpy(fa, a, sizeof fa);
    std::memcpy(fb, b, sizeof fb);
    for (int i = 0; i < 32; ++i)
        fo[i] = fa[i] + (fb[i] - fa[i]) * t;
    std::memcpy(out, fo, sizeof fo);
}

static bool clip_near_on(void)
{
    if (clip_near_switch < 0) {
        clip_near_switch = switch_flag(SW_CLIP_NEAR_Z) ? 1 : 0;
    }
    return clip_near_switch != 0;
}

// Distance of a homogeneous vertex from a plane: w - 0.001, or z - zn w.
static float clip_distance(const TransformedVertex& v, int plane, float zn)
{
    return plane == 0 ? v.pos[3] - CLIP_W_MIN : v.pos[2] - zn * v.pos[3];
}

// One Sutherland-Hodgman pass; returns the new vertex count.
static uint32_t clip_pass(const TransformedVertex* in, uint32_t n, TransformedVertex* out, int plane, float zn)
{
    uint32_t m = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const TransformedVertex& s = in[i];
        const TransformedVertex& e = in[(i + 1) % n];
        const float ds = clip_distance(s, plane, zn), de = clip_distance(e, plane, zn);
        if (ds >= 0.0f && m < CLIP_MAX)
            out[m++] = s;
        if ((ds >= 0.0f) != (de >= 0.0f) && m < CLIP_MAX) {
            nv2a_vertex_lerp(&s, &e, ds / (ds - de), &out[m]);
            if (plane == 0)
                out[m].pos[3] = CLIP_W_MIN;
            else
                out[m].pos[2] = zn * out[m].pos[3];
            ++m;
        }
    }
    return m;
}

void nv2a_clip_triangle_to(const TransformedVertex* a, const TransformedVertex* b, const TransformedVertex* c,
                           nv2a_triangle_sink sink, void* ctx)
{
    const bool near_on = clip_near_on();
    const float zn = nv2a_xform_near_depth();
    TransformedVertex poly[2][CLIP_MAX];
    const TransformedVertex* src[3] = {a, b, c};
    bool inside = true;
    for (int i = 0; i < 3; ++i) {
        TransformedVertex& h = poly[0][i];
        h = *src[i];
        const float w = h.pos[3];
        h.pos[0] *= w;
        h.pos[1] *= w;
        h.pos[2] *= w;
        const float d0 = clip_distance(h, 0, zn);
        const float d1 = near_on ? clip_distance(h, 1, zn) : 0.0f;
        if (!std::isfinite(d0) || !std::isfinite(d1))
            return;
        inside = inside && d0 >= 0.0f && d1 >= 0.0f;
    }
    if (inside) {
        sink(a, b, c, ctx);
        return;
    }
    uint32_t n = clip_pass(poly[0], 3, poly[1], 0, zn);
    const TransformedVertex* out = poly[1];
    if (near_on) {
        n = clip_pass(poly[1], n, poly[0], 1, zn);
        out = poly[0];
    }
    if (n < 3) {
        ++nv2a_draw_counters()->behind_eye;
        return;
    }
    TransformedVertex fan[CLIP_MAX];
    for (uint32_t i = 0; i < n; ++i) {
        fan[i] = out[i];
        const float w = fan[i].pos[3];
        fan[i].pos[0] /= w;
        fan[i].pos[1] /= w;
        fan[i].pos[2] /= w;
    }
    for (uint32_t i = 2; i < n; ++i)
        sink(&fan[0], &fan[i - 1], &fan[i], ctx);
}

static void clip_to_setup(const TransformedVertex* a, const TransformedVertex* b, const TransformedVertex* c, void*)
{
    nv2a_triangle_setup(a, b, c);
}

void nv2a_clip_triangle(const TransformedVertex* a, const TransformedVertex* b, const TransformedVertex* c)
{
    nv2a_clip_triangle_to(a, b, c, clip_to_setup, nullptr);
}

void nv2a_clip_reset_for_test(void) { clip_near_switch = -1; }
