// Point sampling of texture stage 0 for the rasteriser's modulate path, fast
// for the common swizzled 32-bit textures: the image range is checked once
// per texture and the swizzle comes from per-axis tables, so a texel costs a
// mask and a load. Other textures go through nv2a_texel_fetch; both give the
// same texel.
#include "runtime/gpu/nv2a_raster.h"
#include "runtime/gpu/nv2a_tex.h"
#include "runtime/kernel/memory/guest_range.h"

enum : uint32_t {
    RT_TEX_MAX = 4096
};

struct RasterTexFast {
    bool usable;
    guest_addr address;
    uint32_t format, width, height, address_u, address_v;
    const uint8_t* host;
    uint32_t alpha_or; // 0xFF000000 for X8R8G8B8
    uint32_t x_offset[RT_TEX_MAX], y_offset[RT_TEX_MAX];
};

static RasterTexFast rt_fast;

static bool rt_pow2(uint32_t n) { return n && n <= RT_TEX_MAX && !(n & (n - 1)); }
// Wrap and clamp only: mirror and the border colour take the general fetch.
static bool rt_simple_mode(uint32_t mode) { return mode != 2 && mode != 4; }

int nv2a_raster_tex_prepare(void)
{
    const TextureStage& t = nv2a_pgraph()->stages[0];
    RasterTexFast& f = rt_fast;
    if (f.host && f.address == t.address && f.format == t.format && f.width == t.width && f.height == t.height &&
        f.address_u == t.address_u && f.address_v == t.address_v)
        return f.usable;
    // Queued triangles sample the texture the tables describe: draw them first.
    nv2a_raster_parallel();
    f.address = t.address, f.format = t.format, f.width = t.width, f.height = t.height;
    f.address_u = t.address_u, f.address_v = t.address_v;
    f.usable = false;
    f.host = nullptr;
    if (!t.valid || (t.format != 0x06 && t.format != 0x07) || !rt_pow2(t.width) || !rt_pow2(t.height) ||
        !rt_simple_mode(t.address_u) || !rt_simple_mode(t.address_v))
        return 0;
    f.host = guest_range_host(t.address, (uint64_t)t.width * t.height * 4, GUEST_WIN_MEMORY);
    if (!f.host)
        return 0; // the general fetch refuses texel by texel
    f.alpha_or = t.format == 0x07 ? 0xFF000000u : 0;
    uint32_t xm, ym;
    nv2a_swizzle_masks(t.width, t.height, &xm, &ym);
    for (uint32_t x = 0; x < t.width; ++x)
        f.x_offset[x] = 4 * nv2a_swizzle_index(x, 0, xm, ym);
    for (uint32_t y = 0; y < t.height; ++y)
        f.y_offset[y] = 4 * nv2a_swizzle_index(0, y, xm, ym);
    f.usable = true;
    return 1;
}

static inline uint32_t rt_axis(int32_t v, uint32_t mode, uint32_t n)
{
    if (mode == 1)
        return (uint32_t)v & (n - 1);
    return v < 0 ? 0 : ((uint32_t)v >= n ? n - 1 : (uint32_t)v);
}

uint32_t nv2a_raster_tex_fetch(int32_t x, int32_t y)
{
    const RasterTexFast& f = rt_fast;
    const uint8_t* p =
        f.host + f.x_offset[rt_axis(x, f.address_u, f.width)] + f.y_offset[rt_axis(y, f.address_v, f.height)];
    uint32_t v;
    __builtin_memcpy(&v, p, 4);
    return v | f.alpha_or;
}

void nv2a_raster_tex_view(RasterTexView* out)
{
    const RasterTexFast& f = rt_fast;
    *out = RasterTexView{f.usable ? f.host : nullptr,
                         (uint64_t)f.width * f.height * 4,
                         f.alpha_or,
                         f.address_u,
                         f.address_v,
                         f.width,
                         f.height,
                         f.x_offset,
                         f.y_offset};
}

void nv2a_raster_tex_reset_for_test(void) { rt_fast.host = nullptr; }
