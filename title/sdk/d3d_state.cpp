// Render state: the lazy flush of the dirty groups the title marks in the
// library's words (stage filters and addressing, the combiner programme from
// the stage operations, fog), the states the title sets by call (cull,
// depth, fog colour, lights, transforms, viewport, screen offset) and the
// fixed-function pixel path.
#include <atomic>

#include "title/sdk/d3d.h"

enum : uint32_t {
    D3D_TOP_DISABLE = 1,
    D3D_TOP_SELECT_ARG1 = 2,
    D3D_TOP_SELECT_ARG2 = 3,
    D3D_TOP_MODULATE = 4,
    D3D_TOP_ADD = 7,
    D3D_TA_DIFFUSE = 0,
    D3D_TA_CURRENT = 1,
    D3D_TA_TEXTURE = 2,
    // Combiner input registers.
    D3D_CR_ZERO = 0x0,
    D3D_CR_DIFFUSE = 0x4,
    D3D_CR_TEXTURE0 = 0x8,
    D3D_CR_R0 = 0xC,
    D3D_CR_ALPHA = 0x10,
    D3D_CR_INVERT = 0x20, // unsigned invert: zero becomes one
    D3D_DEPTH_UNITS = 0xFFFFFF,
};

static uint32_t d3d_stage_word(uint32_t s, uint32_t k)
{
    return guest_ld32(D3D_STAGE_WORDS + D3D_STAGE_STRIDE * s + 4 * k);
}

void d3d_stage_words_flush(uint32_t s)
{
    const uint32_t m = 0x1B00 + 0x40 * s;
    const uint32_t u = d3d_stage_word(s, D3D_TSS_ADDRESS_U) & 0xF, v = d3d_stage_word(s, D3D_TSS_ADDRESS_V) & 0xF;
    uint32_t mag = d3d_stage_word(s, D3D_TSS_MAG_FILTER) & 0xFF, min = d3d_stage_word(s, D3D_TSS_MIN_FILTER) & 0xFF;
    mag = mag ? mag : 1;
    min = min ? min : 1;
    d3d_push(m + 0x08, {u | (v << 8)});
    d3d_push(m + 0x14, {(min << 16) | (mag << 24)});
}

static uint32_t d3d_arg_register(uint32_t s, uint32_t arg, bool alpha)
{
    uint32_t r;
    switch (arg & 0xF) {
    case D3D_TA_DIFFUSE:
        r = D3D_CR_DIFFUSE;
        break;
    case D3D_TA_TEXTURE:
        // A stage without a texture is ignored: its texture argument reads
        // as the current colour.
        if (d3d_device()->texture[s]) {
            r = D3D_CR_TEXTURE0 + s;
            break;
        }
        [[fallthrough]];
    case D3D_TA_CURRENT:
    default:
        r = s == 0 ? D3D_CR_DIFFUSE : D3D_CR_R0;
        break;
    }
    return r | (alpha ? D3D_CR_ALPHA : 0);
}

// One general stage: inputs A, B, C, D (bytes from the top) and the output
// word, result to r0. Colour words go to 0x0AC0/0x1E40, alpha words to
// 0x0260/0x0AA0.
static void d3d_stage_program(uint32_t s, uint32_t op, uint32_t a1, uint32_t a2, bool alpha, uint32_t* in,
                              uint32_t* out)
{
    const uint32_t one = D3D_CR_ZERO | D3D_CR_INVERT | (alpha ? D3D_CR_ALPHA : 0);
    const uint32_t r1 = d3d_arg_register(s, a1, alpha), r2 = d3d_arg_register(s, a2, alpha);
    uint32_t a = r1, b = one, c = 0, d = 0;
    *out = D3D_CR_R0 << 4; // AB to r0
    switch (op) {
    case D3D_TOP_SELECT_ARG2:
        a = r2;
        break;
    case D3D_TOP_MODULATE:
        b = r2;
        break;
    case D3D_TOP_ADD:
        c = r2;
        d = one;
        *out = D3D_CR_R0 << 8; // AB + CD to r0
        break;
    default:
        break;
    }
    *in = (a << 24) | (b << 16) | (c << 8) | d;
}

void d3d_combiners_flush(void)
{
    uint32_t stages = 0;
    for (uint32_t s = 0; s < 4; s++) {
        const uint32_t cop = d3d_stage_word(s, D3D_TSS_COLOUR_OP), aop = d3d_stage_word(s, D3D_TSS_ALPHA_OP);
        if (cop == D3D_TOP_DISABLE || cop == 0)
            break;
        uint32_t cin, cout, ain, aout;
        d3d_stage_program(s, cop, d3d_stage_word(s, D3D_TSS_COLOUR_ARG1), d3d_stage_word(s, D3D_TSS_COLOUR_ARG2), false,
                          &cin, &cout);
        const uint32_t aop_used = aop == D3D_TOP_DISABLE || aop == 0 ? D3D_TOP_SELECT_ARG1 : aop;
        const uint32_t aa1 =
            aop == D3D_TOP_DISABLE || aop == 0 ? D3D_TA_CURRENT : d3d_stage_word(s, D3D_TSS_ALPHA_ARG1);
        d3d_stage_program(s, aop_used, aa1, d3d_stage_word(s, D3D_TSS_ALPHA_ARG2), true, &ain, &aout);
        d3d_push(0x0AC0 + 4 * s, {cin});
        d3d_push(0x0260 + 4 * s, {ain});
        d3d_push(0x1E40 + 4 * s, {cout});
        d3d_push(0x0AA0 + 4 * s, {aout});
        stages++;
    }
    if (!stages) {
        // Nothing enabled: the diffuse colour passes through.
        d3d_push(0x0AC0, {(D3D_CR_DIFFUSE << 24) | ((D3D_CR_ZERO | D3D_CR_INVERT) << 16)});
        d3d_push(0x0260,
                 {((D3D_CR_DIFFUSE | D3D_CR_ALPHA) << 24) | ((D3D_CR_ZERO | D3D_CR_INVERT | D3D_CR_ALPHA) << 16)});
        d3d_push(0x1E40, {D3D_CR_R0 << 4});
        d3d_push(0x0AA0, {D3D_CR_R0 << 4});
        stages = 1;
    }
    d3d_push(0x0288, {D3D_CR_R0});                       // final: D = r0
    d3d_push(0x028C, {(D3D_CR_R0 | D3D_CR_ALPHA) << 8}); // G = r0 alpha
    d3d_push(0x1E60, {stages});
}

static void d3d_fog_flush(void)
{
    const uint32_t mode = guest_ld32(D3D_FOG_MODE);
    const uint32_t nv_mode = mode == 1 ? 0x0800 : mode == 2 ? 0x0801 : 0x2601;
    d3d_push(0x02A4, {guest_ld32(D3D_FOG_ENABLE) ? 1u : 0u});
    d3d_push(0x029C, {nv_mode});
    d3d_push(0x09C0, {guest_ld32(D3D_FOG_BIAS), guest_ld32(D3D_FOG_SCALE)});
}

void d3d_flush_lazy_state(void)
{
    if (!d3d_device())
        return;
    const uint32_t dirty = guest_ld32(D3D_DIRTY);
    if (!dirty)
        return;
    for (uint32_t s = 0; s < 4; s++)
        if (dirty & (1u << s))
            d3d_stage_words_flush(s);
    if (dirty & D3D_DIRTY_COMBINERS)
        d3d_combiners_flush();
    if (dirty & D3D_DIRTY_FOG)
        d3d_fog_flush();
    // The fixed-function groups (texture-coordinate transform, lighting
    // switches, ambient colour) feed nothing the title's draws use: their
    // words stay as the title wrote them.
    guest_st32(D3D_DIRTY, guest_ld32(D3D_DIRTY) & ~dirty);
}

// Viewport constants in surface pixels and 24-bit depth units, the screen
// offset added, plus the depth clip range.
static void d3d_viewport_flush(void)
{
    const D3dDevice* d = d3d_device();
    const D3dViewport& v = d->viewport;
    const float hw = (float)v.w * 0.5f, hh = (float)v.h * 0.5f;
    const float zs = (v.max_z - v.min_z) * (float)D3D_DEPTH_UNITS, zo = v.min_z * (float)D3D_DEPTH_UNITS;
    d3d_push(0x0AF0, {d3d_u(hw), d3d_u(-hh), d3d_u(zs), 0});
    d3d_push(0x0A20, {d3d_u((float)v.x + hw + d->screen_x), d3d_u((float)v.y + hh + d->screen_y), d3d_u(zo), 0});
    d3d_push(0x0394, {d3d_u(zo), d3d_u(v.max_z * (float)D3D_DEPTH_UNITS)});
}

// ---- Guest entries ----------------------------------------------------------------------

GUEST_FUNCTION(sdk_d3d_set_render_state_cull)
{
    const uint32_t mode = guest_arg32(0);
    SdkLockGuard lock(SDK_LOCK_D3D);
    guest_st32(D3D_CULL_MODE, mode);
    if (!d3d_device())
        return;
    if (mode == 0x900 || mode == 0x901) {
        d3d_push(0x0308, {1});
        d3d_push(0x039C, {0x405}); // back faces
        d3d_push(0x03A0, {mode});
    } else {
        d3d_push(0x0308, {0});
    }
}

GUEST_FUNCTION(sdk_d3d_set_zenable)
{
    const uint32_t on = guest_arg32(0);
    SdkLockGuard lock(SDK_LOCK_D3D);
    if (d3d_device())
        d3d_push(0x030C, {on ? 1u : 0u});
}

GUEST_FUNCTION(sdk_d3d_light_enable)
{
    const uint32_t index = guest_arg32(0), on = guest_arg32(1);
    SdkLockGuard lock(SDK_LOCK_D3D);
    D3dDevice* d = d3d_device();
    if (!d || index > 7)
        return;
    d->lights = on ? d->lights | (1u << index) : d->lights & ~(1u << index);
}

GUEST_FUNCTION(sdk_d3d_set_fog_colour)
{
    const uint32_t argb = guest_arg32(0);
    SdkLockGuard lock(SDK_LOCK_D3D);
    // The processor takes the fog colour as R, G, B, A from the low byte up.
    const uint32_t abgr = (argb & 0xFF00FF00) | ((argb >> 16) & 0xFF) | ((argb & 0xFF) << 16);
    if (d3d_device())
        d3d_push(0x02A8, {abgr});
}

GUEST_FUNCTION(sdk_d3d_set_screen_offset)
{
    const uint32_t x = guest_arg32(0), y = guest_arg32(1);
    SdkLockGuard lock(SDK_LOCK_D3D);
    D3dDevice* d = d3d_device();
    if (!d)
        return;
    const float base = guest_ldf32(D3D_SCREEN_OFFSET_BASE);
    d->screen_x = d3d_f(x) + base;
    d->screen_y = d3d_f(y) + base;
    d3d_viewport_flush();
}

GUEST_FUNCTION(sdk_d3d_set_transform)
{
    const uint32_t which = guest_arg32(0);
    const guest_addr m = guest_arg32(1);
    SdkLockGuard lock(SDK_LOCK_D3D);
    D3dDevice* d = d3d_device();
    if (!d || which > 1)
        return;
    for (uint32_t k = 0; k < 16; k++)
        d->transforms[which][k] = guest_ldf32(m + 4 * k);
    guest_write(d->transform_va[which], d->transforms[which], 64);
}

GUEST_FUNCTION(sdk_d3d_get_transform)
{
    const uint32_t which = guest_arg32(0);
    const D3dDevice* d = d3d_device();
    guest_cpu()->eax = d && which <= 1 ? d->transform_va[which] : 0;
}

GUEST_FUNCTION(sdk_d3d_set_viewport)
{
    const guest_addr rec = guest_arg32(0);
    SdkLockGuard lock(SDK_LOCK_D3D);
    D3dDevice* d = d3d_device();
    if (!d)
        return;
    D3dViewport v{guest_ld32(rec),      guest_ld32(rec + 4),   guest_ld32(rec + 8),
                  guest_ld32(rec + 12), guest_ldf32(rec + 16), guest_ldf32(rec + 20)};
    if (v.w > 4096 || v.h > 4096 || v.x > 4096 || v.y > 4096)
        return;
    d->viewport = v;
    d3d_viewport_flush();
}

GUEST_FUNCTION(sdk_d3d_get_viewport)
{
    const guest_addr rec = guest_arg32(0);
    const D3dDevice* d = d3d_device();
    uint32_t result = 0x8876086C;
    if (d) {
        const D3dViewport& v = d->viewport;
        guest_st32(rec, v.x);
        guest_st32(rec + 4, v.y);
        guest_st32(rec + 8, v.w);
        guest_st32(rec + 12, v.h);
        guest_stf32(rec + 16, v.min_z);
        guest_stf32(rec + 20, v.max_z);
        result = 0;
    }
    guest_cpu()->eax = result;
}

// Only handle 0 occurs: back to the fixed-function combiners built from the
// stage words.
GUEST_FUNCTION(sdk_d3d_set_pixel_shader)
{
    SdkLockGuard lock(SDK_LOCK_D3D);
    if (d3d_device())
        guest_st32(D3D_DIRTY, guest_ld32(D3D_DIRTY) | D3D_DIRTY_COMBINERS);
}

// The title's one pixel shader (the font's) is never drawn with: creating it
// hands out a handle and keeps nothing, so there is nothing to free.
GUEST_FUNCTION(sdk_d3d_create_pixel_shader)
{
    const guest_addr definition = guest_arg32(0), out = guest_arg32(1);
    static std::atomic<uint32_t> next_handle{1};
    uint32_t result = 0x8876086C;
    if (definition && out) {
        guest_st32(out, next_handle.fetch_add(1) << 1);
        result = 0;
    }
    guest_cpu()->eax = result;
}

GUEST_FUNCTION(sdk_d3d_delete_pixel_shader) {}

GUEST_FUNCTION(sdk_d3d_flush_transforms) {}

// No call site (the title writes the stage words itself); kept for the
// words it would write.
GUEST_FUNCTION(sdk_d3d_set_texture_stage_state)
{
    const uint32_t stage = guest_arg32(0), state = guest_arg32(1), value = guest_arg32(2);
    if (stage > 3 || state >= D3D_STAGE_STRIDE / 4)
        return;
    guest_st32(D3D_STAGE_WORDS + D3D_STAGE_STRIDE * stage + 4 * state, value);
    guest_st32(D3D_DIRTY, guest_ld32(D3D_DIRTY) | (1u << stage) | D3D_DIRTY_COMBINERS);
}
